#pragma once
// The JSON form of the archive and its parts, as archive_schema.h lists it: keys in
// declared order, `pendingUi` written only when present, two-space indentation for
// files.
//
// Reading is strict about types (a u64 field rejects negatives, fractions, strings
// and values above its range; u32 and u8 fields likewise) and lenient about
// presence only where a field has a documented default. Unknown keys are ignored.
// Error texts name the field and where it sits, e.g.
// "missing field `endedAt` at history[2].activeIntervals[0]".
//
// Pure functions; any thread.

#include <string>
#include <string_view>

#include "core/companionship/archive.h"
#include "core/util/result.h"

namespace lumo::companionship {

// The rejection of a well-formed archive whose schemaVersion is not 1 or whose
// profileId is empty.
inline constexpr std::string_view kInvalidArchiveText = "unsupported or invalid companionship archive";

// The shapes the commands answer with.
Json to_json(const ActiveInterval& v);
Json to_json(const Session& v);
Json to_json(const Record& v);
Json to_json(const SessionSettlement& v);
Json to_json(const AffinityRule& v);
Json to_json(const Archive& v);

// What a read refuses beyond the shape.
struct ArchiveChecks {
  // The answer for a schemaVersion other than 1. Such an archive is not read
  // further: another format version may have any shape.
  std::string_view foreign_version = kInvalidArchiveText;
  // Whether an empty profileId (kInvalidArchiveText) and repeated levels or
  // thresholds in the rule are refused. A backup's archive leaves them to the
  // backup validator, which has its own texts for them.
  bool content = true;
};

// Text → archive, as the store loads it: the shape, then the checks (by default
// everything the store must never load).
Result<Archive> parse_archive(std::string_view text, const ArchiveChecks& checks = {});
// The same through a JSON value.
Result<Archive> archive_from_json(const Json& j);
// Archive → file text (two-space indentation, no trailing newline).
std::string serialize_archive(const Archive& archive);
// The same text written into `out`, replacing its content and reusing its capacity.
void serialize_archive_to(const Archive& archive, std::string& out);

}  // namespace lumo::companionship
