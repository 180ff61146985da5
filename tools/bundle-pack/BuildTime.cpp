/*
 * Converts moments between seconds since the epoch and the packed DOS date and time of ZIP
 * headers. buildDosDateTime takes SOURCE_DATE_EPOCH or the clock and passes it through the
 * clamping conversion; the last two functions unpack the same bit fields to test or print them.
 */
#include "BuildTime.h"

#include "Bytes.h"
#include "QuotedInput.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bundlepack
{

namespace
{

// 1980-01-01 00:00:00 UTC and 2107-12-31 23:59:58 UTC.
constexpr std::int64_t kDosEpochFirst = 315532800;
constexpr std::int64_t kDosEpochLast = 4354819198;

} // namespace

DosDateTime dosDateTimeFromEpoch(std::int64_t secondsSinceEpoch)
{
    std::int64_t seconds = secondsSinceEpoch;
    if (seconds < kDosEpochFirst)
    {
        seconds = kDosEpochFirst;
    }
    if (seconds > kDosEpochLast)
    {
        seconds = kDosEpochLast;
    }
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&moment, &parts) == nullptr)
    {
        throw Error("cannot convert the time " + std::to_string(secondsSinceEpoch) + " to UTC");
    }
    DosDateTime result;
    // Hours, minutes and half seconds are packed from the top bit down: 13:45:30 gives 26624 +
    // 1440 + 15 = 28079.
    result.time = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) |
                                             (parts.tm_sec / 2));
    // tm_year counts from 1900 and DOS from 1980; tm_mon starts at 0. So 2024-03-05 gives (44 <<
    // 9) + (3 << 5) + 5 = 22629.
    result.date = static_cast<std::uint16_t>(((parts.tm_year - 80) << 9) |
                                             ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    return result;
}

std::optional<std::int64_t> parseSourceDateEpoch(const char* value)
{
    if (value == nullptr)
    {
        return std::nullopt;
    }
    const std::string text(value);
    // At most 18 digits keeps std::stoll from overflowing. An empty value is refused, not treated
    // as unset.
    bool digitsOnly = !text.empty() && text.size() <= 18;
    for (const char c : text)
    {
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
    }
    if (!digitsOnly)
    {
        throw Error("SOURCE_DATE_EPOCH must be a decimal number of seconds, not " +
                    velasupport::quoted(text));
    }
    return std::stoll(text);
}

DosDateTime buildDosDateTime()
{
    if (const auto epoch = parseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH")))
    {
        return dosDateTimeFromEpoch(*epoch);
    }
    return dosDateTimeFromEpoch(static_cast<std::int64_t>(std::time(nullptr)));
}

bool isValidDosDateTime(DosDateTime when)
{
    const unsigned hour = when.time >> 11;
    const unsigned minute = (when.time >> 5) & 0x3Fu;
    const unsigned second = (when.time & 0x1Fu) * 2;
    const unsigned month = (when.date >> 5) & 0x0Fu;
    const unsigned day = when.date & 0x1Fu;
    // The day needs no upper test, since its five bits end at 31.
    return hour < 24 && minute < 60 && second < 60 && month >= 1 && month <= 12 && day >= 1;
}

std::string describeDosDateTime(DosDateTime when)
{
    char text[32];
    // Fields out of range are printed as they stand, for example month 00.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (when.date >> 9),
                  (when.date >> 5) & 0x0Fu, when.date & 0x1Fu, when.time >> 11u,
                  (when.time >> 5) & 0x3Fu, (when.time & 0x1Fu) * 2);
    return text;
}

} // namespace bundlepack
