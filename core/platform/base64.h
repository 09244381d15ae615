#pragma once
// Base64 with the standard alphabet (A-Z a-z 0-9 + /) and '=' padding. Any thread.
#include <string>
#include <string_view>

namespace lumo {
std::string base64_encode(std::string_view bytes);
}  // namespace lumo
