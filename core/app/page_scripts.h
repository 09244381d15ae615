#pragma once
// Scripts the host injects at document start in every page: the host object (the
// host flag, the message transport and the event listeners the glue builds on) and
// the link opener. Their text is kept and tested as page sources
// (pages/shared/host_bridge.js, pages/shared/link_opener.js); the build embeds it.

#include <string>

namespace lumo {

// `automation` exposes the page's invoke/emit to test scenarios.
std::string host_bridge_script(bool automation);
std::string link_opener_script();

}  // namespace lumo
