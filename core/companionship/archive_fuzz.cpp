// libFuzzer target over the archive reader: any bytes must give an archive or an
// error text, never a crash or a hang; an accepted archive must survive a write and
// a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/companionship/archive_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumo::companionship;
  auto archive = parse_archive(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!archive) return 0;
  auto again = parse_archive(serialize_archive(*archive));
  if (!again || !(*again == *archive)) std::abort();
  return 0;
}
