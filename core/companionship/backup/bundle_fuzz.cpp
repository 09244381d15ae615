// Backup files come from anywhere: reading one (size limit, JSON, full or legacy
// form, the Bundle's fields) and both validators must answer every input with a value
// or an error text, never crash. A file that reads must also survive being written
// back and read again unchanged, as a restored backup is exported later.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/companionship/backup/bundle.h"
#include "core/companionship/backup/validate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumo::backup;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = read_backup(text);
  if (!file) return 0;
  if (!validate_ui(file->ui).ok()) std::abort();
  if (!file->bundle) return 0;
  if (!validate_archive(file->bundle->companionship).ok()) std::abort();
  auto again_text = write_bundle(*file->bundle);
  if (!again_text) std::abort();
  auto again = read_backup(*again_text);
  if (!again || !again->bundle || again->bundle->companionship != file->bundle->companionship || again->ui != file->ui)
    std::abort();
  return 0;
}
