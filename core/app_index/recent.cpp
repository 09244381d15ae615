#include "core/app_index/recent.h"

#include <algorithm>
#include <filesystem>

#include "core/module/app_config.h"
#include "core/platform/folders.h"
#include "core/platform/regular_file.h"
#include "core/util/json.h"

namespace lumo::app_index {

std::string icon_cache_dir() {
  auto dir = local_data_dir(config::kAppId);
  return dir ? *dir + "/" + kIconCacheFolder : std::string();
}

std::vector<std::string> read_recent(const std::string& cache_dir) {
  // Eight paths fit in far less; a file of that name that is large, a link or not a
  // file at all is not ours.
  auto text = read_regular_file(cache_dir + "/" + kRecentFile, {1 << 20, /*follow_links=*/false});
  if (!text) return {};
  Json doc = Json::parse(*text, nullptr, false);
  if (!doc.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& v : doc) {
    if (!v.is_string()) return {};
    out.push_back(v.get<std::string>());
  }
  return out;
}

void record_launch(const std::string& cache_dir, const std::string& path) {
  std::vector<std::string> list = read_recent(cache_dir);
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (list.size() > kRecentLimit) list.resize(kRecentLimit);

  std::error_code ec;
  std::filesystem::create_directories(cache_dir, ec);
  Json arr = Json::array();
  for (auto& p : list) arr.push_back(p);
  (void)write_new_file(cache_dir + "/" + kRecentFile, arr.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace lumo::app_index
