#pragma once
// One command row: its name, its arguments with their types, where it runs, and its
// body. A module declares its rows next to their bodies; the registry merges them.
// A body receives exactly the declared keys (absent optional keys are null) and
// returns its JSON answer or an error text. Bodies must not throw.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "core/util/result.h"

namespace lumo {

enum class ArgType {
  Bool,
  String,
  Number,   // any JSON number
  Integer,  // a whole number in 0 ..= 2^64-1 (no fraction, no sign, no string)
  Object,
  Any,      // any JSON value
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional = false;  // may be absent or null
};

enum class RunMode {
  Inline,      // on the UI thread, inside the dispatcher
  Background,  // on the host's background pool
  Blocking,    // on one of the host's blocking workers
};

using CommandBody = std::function<Result<Json>(const Json& args)>;

struct CommandRow {
  std::string_view name;
  std::vector<ArgSpec> args;
  RunMode mode = RunMode::Background;
  CommandBody body;
};

// Checks every declared argument in `args` and returns an object holding exactly the
// declared keys (absent optional keys become null). Unknown keys are ignored. A
// missing required key or a wrongly typed value gives the decoding message, which
// names the key and `what` (a command or host operation name).
Result<Json> decode_args(std::string_view what, const std::vector<ArgSpec>& spec, const Json& args);
inline Result<Json> decode_args(const CommandRow& row, const Json& args) { return decode_args(row.name, row.args, args); }

// The text a body received under `key`, or nothing when it was absent or null.
inline std::optional<std::string> string_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace lumo
