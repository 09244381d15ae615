#pragma once
// The program's modules, in registration order, over the shared services built here:
// the one archive store (saves announced on the host's bus), the system clock and the
// local data folder. Adding a module means adding one line to app_modules().

#include <vector>

#include "core/host/host.h"
#include "core/module/module.h"

namespace lumo {

// `host` must outlive the modules.
std::vector<Module> app_modules(Host& host);

}  // namespace lumo
