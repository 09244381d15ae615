#pragma once
// Accelerator spellings reduced to one form, so that "<Ctrl><Shift>space",
// "<Control><Shift>Space" and "Ctrl+Shift+Space" compare equal.

#include <string>
#include <string_view>

namespace lumo {

// The modifiers in a fixed order joined by "+" and the key in lower case
// ("ctrl+shift+space"). Lock, NumLock (Mod2) and the release flag are dropped: they
// do not make a different grab. Any other text passes through in lower case.
std::string normalize_accelerator(std::string_view accelerator);

bool same_accelerator(std::string_view a, std::string_view b);

}  // namespace lumo
