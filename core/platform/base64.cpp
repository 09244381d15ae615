#include "core/platform/base64.h"

#include <openssl/evp.h>

namespace lumo {

std::string base64_encode(std::string_view bytes) {
  // EVP_EncodeBlock writes the standard alphabet with '=' padding, no line breaks,
  // and a terminating NUL.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace lumo
