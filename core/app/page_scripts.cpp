#include "core/app/page_scripts.h"

#include <string_view>

namespace lumo {

namespace embedded {
// Generated at build time from the page sources named in page_scripts.h.
extern const char kHostBridgeScript[];
extern const char kLinkOpenerScript[];
}  // namespace embedded

std::string host_bridge_script(bool automation) {
  std::string script = embedded::kHostBridgeScript;
  constexpr std::string_view marker = "__AUTOMATION__";
  if (auto at = script.find(marker); at != std::string::npos) {
    script.replace(at, marker.size(), automation ? "true" : "false");
  }
  return script;
}

std::string link_opener_script() { return embedded::kLinkOpenerScript; }

}  // namespace lumo
