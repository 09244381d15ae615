// Desktop entries are outside input: any bytes must parse without crashing, and a
// listed name must survive the JSON wire form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/app_index/desktop_entry.h"
#include "core/app_index/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string> locales = {"zh_CN", "zh"};
  auto entry = lumo::app_index::parse_desktop_entry(text, locales);
  if (entry) {
    std::string path = lumo::app_index::utf8_lossy(entry->name);
    lumo::app_index::AppEntry e{path, path, path, "app"};
    (void)lumo::app_index::to_json({e}).dump();
    (void)lumo::app_index::is_excluded(path, path);
  }
  return 0;
}
