#pragma once
// The one list of commands the pages may call: names, argument keys and types, and
// where each runs. Bodies are registered separately by the module that owns them.

#include <span>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/result.h"

namespace lumo {

enum class ArgType {
  Bool,
  String,
  Number,   // any JSON number
  Integer,  // a whole number in 0 ..= 2^64-1 (no fraction, no sign, no string)
  Object,
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
  bool optional;  // may be absent or null
};

enum class RunMode {
  Inline,      // on the UI thread, inside the dispatcher
  Background,  // on the host's background pool
  Blocking,    // on one of the host's blocking workers
};

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
  RunMode mode;
};

// Exact, case-sensitive lookup; nullptr when the name is not a command.
const CommandSpec* find_command(std::string_view name);

// All commands, in table order.
std::span<const CommandSpec> all_commands();

// Checks every declared argument of `spec` in `args` and returns an object holding
// exactly the declared keys (absent optional keys become null). Unknown keys are
// ignored. A missing required key or a wrongly typed value gives the decoding message,
// which names the key and the command.
Result<Json> decode_args(const CommandSpec& spec, const Json& args);

}  // namespace lumo
