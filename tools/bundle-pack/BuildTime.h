#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bundlepack
{

// An MS-DOS date and time as ZIP headers store them (two-second resolution).
struct DosDateTime
{
    std::uint16_t time = 0;
    std::uint16_t date = 0;

    bool operator==(const DosDateTime& other) const
    {
        return time == other.time && date == other.date;
    }
};

// Seconds since the epoch, in UTC, as a DOS date and time. Moments that DOS cannot represent are
// clamped to its range, 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
DosDateTime dosDateTimeFromEpoch(std::int64_t secondsSinceEpoch);

// Reads SOURCE_DATE_EPOCH as given (nullopt when unset): a decimal count of seconds. Throws
// Error naming the variable and the value when it is anything else.
std::optional<std::int64_t> parseSourceDateEpoch(const char* value);

// The entry time of a build: SOURCE_DATE_EPOCH when it is set, so that builds reproduce,
// otherwise the current time.
DosDateTime buildDosDateTime();

// A DOS date and time as "YYYY-MM-DD hh:mm:ss", for messages; says when a field is out of range.
std::string describeDosDateTime(DosDateTime when);
bool isValidDosDateTime(DosDateTime when);

} // namespace bundlepack
