#pragma once
// A desktop notification through the freedesktop notification service on the session
// bus (org.freedesktop.Notifications.Notify), for news the user must not miss while
// the pet is covered or on another workspace.

#include <functional>
#include <string>

#include "core/util/result.h"

namespace lumo {

// Sends a notification whose summary is `summary` (plain text: the service never reads
// markup in a summary) from the application `app_name`. Returns at once; `done` runs
// later with Ok once the service has taken it, or with the error when there is no
// session bus, no service, or the service refused.
//
// Thread: the UI thread (the answer arrives through its main loop).
void send_desktop_notification(const std::string& app_name, const std::string& summary,
                               std::function<void(Status)> done);

}  // namespace lumo
