#pragma once
// SHA-256 (OpenSSL libcrypto). Any thread.
#include <string>
#include <string_view>

namespace lumo {
// The digest of `data` as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view data);
}  // namespace lumo
