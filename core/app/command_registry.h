#pragma once
// Command bodies by name. A module registers the bodies of the commands it owns; the
// dispatcher decodes arguments against the command table and runs the body where the
// table says. A body receives exactly the declared keys (absent optional keys are null)
// and returns its JSON answer or an error text. Bodies must not throw.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/result.h"

namespace lumo {

using CommandBody = std::function<Result<Json>(const Json& args)>;

class CommandRegistry {
 public:
  // `name` must be a command of the table; registering twice replaces the body.
  void add(std::string_view name, CommandBody body);
  const CommandBody* find(std::string_view name) const;

 private:
  std::map<std::string, CommandBody, std::less<>> bodies_;
};

// The text a body received under `key`, or nothing when it was absent or null.
inline std::optional<std::string> string_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace lumo
