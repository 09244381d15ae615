#pragma once
// Calendar arithmetic in the system's local time zone, as the C library sees it
// (TZ, else /etc/localtime). A zone changed while the program runs is seen: TZ is
// read on every call, /etc/localtime looked at once a second at most (its file,
// modification time and link target), and on a change the zone is loaded again.
// The identifier and the offsets a call answers always come from the same zone.
// Any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace lumo {

// The local calendar date of an instant, "YYYY-MM-DD".
std::string local_day(std::uint64_t instant_ms);

// The local offset from UTC at an instant, "+hh:mm" / "-hh:mm".
std::string utc_offset_text(std::uint64_t instant_ms);

// The IANA identifier of the local zone: from $TZ (":" prefix allowed; a POSIX rule
// string such as "EST5EDT,M3.2.0,M11.1.0" is not an identifier), else the target of
// /etc/localtime below a zoneinfo folder, else the first line of /etc/timezone.
std::optional<std::string> time_zone_id();

// time_zone_id(), else utc_offset_text(instant_ms).
std::string time_zone_text(std::uint64_t instant_ms);

// The instant of a local wall-clock time (for tests and tools; the C library decides
// how a skipped or repeated hour maps). Seconds past the epoch × 1000.
std::uint64_t local_instant(int year, int month, int day, int hour, int minute, int second);

}  // namespace lumo
