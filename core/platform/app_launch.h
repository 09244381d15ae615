#pragma once
// Starting a program the way the desktop does: with the environment the user gave
// this program (not the one it made for itself) and a start-up notification id, so
// that the program's window gets the focus.

#include <string>

#include "core/util/result.h"

namespace lumo {

// Call first thing in main(), before the program changes its own environment: the
// programs it launches get the environment it was started with, less the variables
// that are its own (LUMO_*, and the start-up notification id it was launched with).
// Without the call, the environment at the first launch serves.
void remember_start_environment();

// A ".desktop" file (extension in any letter case) is launched as that desktop entry:
// its Exec line expanded by GIO, no shell involved, the child detached from us.
// Any other path is opened with the default handler for its content type, the way a
// file manager's "open" would (an executable is never run directly from here).
// Success means the program was started; its own later failures are not seen.
//
// Thread: with a display open, the UI thread only (the desktop's launch context,
// which names the display and sends the start-up notification, lives there); without
// one, any thread.
Status launch_path(const std::string& path);

}  // namespace lumo
