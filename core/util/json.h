#pragma once
// The one JSON type of the core. Ordered, so documents keep their declared key order
// when written (the archive and backup files depend on it).
#include <nlohmann/json.hpp>

namespace lumo {
using Json = nlohmann::ordered_json;
}
