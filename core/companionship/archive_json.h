#pragma once
// The JSON form of the archive and its parts: keys in declared order, `pendingUi`
// written only when present, two-space indentation for files.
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

Json to_json(const ActiveInterval& v);
Json to_json(const Session& v);
Json to_json(const Record& v);
Json to_json(const SessionSettlement& v);
Json to_json(const AffinityRule& v);
Json to_json(const Archive& v);

Result<Session> session_from_json(const Json& j);
Result<Record> record_from_json(const Json& j);
Result<SessionSettlement> settlement_from_json(const Json& j);
// The whole archive, including the schemaVersion / profileId check.
Result<Archive> archive_from_json(const Json& j);

// Text → archive: syntax errors give the parser's message; then archive_from_json.
Result<Archive> parse_archive(std::string_view text);
// Archive → file text (two-space indentation, no trailing newline).
std::string serialize_archive(const Archive& archive);
// The same text written into `out`, replacing its content and reusing its capacity.
void serialize_archive_to(const Archive& archive, std::string& out);

}  // namespace lumo::companionship
