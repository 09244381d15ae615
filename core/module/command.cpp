/*
 * Turns the raw JSON arguments of a call into the object a body may rely on. decode_args walks the
 * declared keys, not the received ones, and returns at the first problem with a text that names
 * it. For example, {"activityId":"work","targetSeconds":1500,"extra":true} decoded for two
 * declared keys yields those two, and "extra" is never looked at.
 */
#include "core/module/command.h"

#include <cstdint>

namespace lumo {
namespace {

const char* type_name(ArgType t) {
  switch (t) {
    case ArgType::Bool: return "a boolean";
    case ArgType::String: return "a string";
    case ArgType::Number: return "a number";
    case ArgType::Integer: return "an unsigned integer";
    case ArgType::Object: return "an object";
    case ArgType::Any: return "a value";
  }
  return "?";
}

// For Integer the unsigned test comes first, so 18446744073709551615 is accepted without being
// converted to a signed type.
bool has_type(const Json& v, ArgType t) {
  switch (t) {
    case ArgType::Bool: return v.is_boolean();
    case ArgType::String: return v.is_string();
    case ArgType::Number: return v.is_number();
    // The reader stores non-negative whole numbers as unsigned; anything else
    // (negative, fractional, beyond 2^64-1 which parses as a float) is refused.
    case ArgType::Integer: return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    case ArgType::Object: return v.is_object();
    case ArgType::Any: return true;
  }
  return false;
}

}  // namespace

// Null `args` counts as an object without keys: it passes when every declared key is optional and
// otherwise fails on the first required one.
Result<Json> decode_args(std::string_view what, const std::vector<ArgSpec>& spec, const Json& args) {
  const std::string cmd(what);
  if (!args.is_null() && !args.is_object())
    return Err{"invalid args for command `" + cmd + "`: the arguments must be an object"};
  Json out = Json::object();
  for (const auto& a : spec) {
    const std::string key(a.key);
    const Json* v = nullptr;
    if (args.is_object()) {
      auto it = args.find(key);
      if (it != args.end()) v = &*it;
    }
    // Null is handled before the type check, so a required key refuses null even when its type is
    // Any.
    if (!v || v->is_null()) {
      if (!a.optional) return Err{"invalid args `" + key + "` for command `" + cmd + "`: missing required key " + key};
      out[key] = nullptr;
      continue;
    }
    if (!has_type(*v, a.type))
      return Err{"invalid args `" + key + "` for command `" + cmd + "`: expected " + type_name(a.type) +
                 ", found " + v->dump()};
    out[key] = *v;
  }
  return out;
}

}  // namespace lumo
