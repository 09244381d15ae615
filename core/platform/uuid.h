#pragma once
// Random (version 4) UUIDs from the operating system's random source, written in
// lowercase 8-4-4-4-12 hyphenated form. Any thread.

#include <string>

namespace lumo {

std::string new_uuid_v4();

}  // namespace lumo
