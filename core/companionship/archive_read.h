#pragma once
// Reading the archive out of a larger JSON document that is being iterated with
// simdjson's On-Demand API (the backup bundle embeds one). A whole archive file is
// read with parse_archive (archive_json.h).

#include <simdjson.h>

#include <optional>
#include <string_view>

#include "core/companionship/archive_json.h"

namespace lumo::companionship {

// `value` must be a value of a document that has already passed a full JSON syntax
// check: syntax errors found on the way are reported without their place.
Result<Archive> read_archive(simdjson::ondemand::value value, const ArchiveChecks& checks);

// The text of `value` as it stands in the document, without the whitespace after it;
// the value is consumed. Nothing when the document's structure is broken there.
std::optional<std::string_view> value_text(simdjson::ondemand::value& value);

// The most brackets open at once in JSON text (a quick look, before any parsing).
int json_nesting(std::string_view text);

}  // namespace lumo::companionship
