#pragma once
// Starting a program the way the desktop does. May be called from any thread except
// that it must not be the UI thread of a GTK host while it is blocked (it may talk to
// the session bus).

#include <string>

#include "core/util/result.h"

namespace lumo {

// A ".desktop" file (extension in any letter case) is launched as that desktop entry:
// its Exec line expanded by GIO, no shell involved, the child detached from us.
// Any other path is opened with the default handler for its content type, the way a
// file manager's "open" would (an executable is never run directly from here).
// Success means the program was started; its own later failures are not seen.
Status launch_path(const std::string& path);

}  // namespace lumo
