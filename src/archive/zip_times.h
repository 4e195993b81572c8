// The times an extracted file gets: the member's MS-DOS date and time, replaced by the
// values of the first extended-timestamp block ("UT") of its local extra field.
#pragma once

#include <cstdint>

#include "package/text.h"

namespace gbsetup {

struct MemberTimes {
    std::uint16_t dosDate = 0;
    std::uint16_t dosTime = 0;
    // Seconds since 1970-01-01 00:00:00 UTC, from the extended timestamp.
    bool hasLastWrite = false;
    bool hasLastAccess = false;
    bool hasCreation = false;
    std::int64_t lastWrite = 0;
    std::int64_t lastAccess = 0;
    std::int64_t creation = 0;
};

// The MS-DOS date and time read as UTC, in seconds since 1970; false for fields that
// DosDateTimeToFileTime refuses (month 0, 30 February, second 60, ...).
bool dosTimeToUnixSeconds(std::uint16_t dosDate, std::uint16_t dosTime, std::int64_t& seconds);

// Fills the times present in the first "UT" block of a local extra field. Each value is a
// signed 32-bit count of seconds, so times before 1970 are kept.
void readExtendedTimestamp(ByteView localExtraField, MemberTimes& times);

// FILETIME ticks are 100 ns since 1601-01-01 UTC.
inline constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

// FILETIME ticks of a count of seconds since 1970.
inline std::int64_t unixSecondsToFileTimeTicks(std::int64_t seconds) {
    return (seconds + kSecondsFrom1601To1970) * kFileTimeTicksPerSecond;
}

// Seconds since 1970 of FILETIME ticks, rounded down (towards the past).
inline std::int64_t fileTimeTicksToUnixSeconds(std::int64_t ticks) {
    const std::int64_t sinceEpoch = ticks - kSecondsFrom1601To1970 * kFileTimeTicksPerSecond;
    return sinceEpoch >= 0 ? sinceEpoch / kFileTimeTicksPerSecond
                           : -((-sinceEpoch + kFileTimeTicksPerSecond - 1) / kFileTimeTicksPerSecond);
}

}  // namespace gbsetup
