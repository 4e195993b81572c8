/*
 * Decodes the two forms of time a ZIP member can carry. dosTimeToUnixSeconds unpacks the MS-DOS
 * bit fields, checks them against the calendar and counts days from 1970, while
 * readExtendedTimestamp walks the extra field block by block and fills only the times it finds.
 * The two share no state.
 */
#include "archive/zip_times.h"

#include "package/little_endian.h"

namespace gbsetup {
namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t daysSinceEpoch(int year, int month, int day) {
    // Years are counted from March, so a leap day comes last and January and February belong to
    // the year before. 1 March 2000 is day 0 of era 5: 5 * 146097 - 719468 = 11017.
    year -= month <= 2 ? 1 : 0;
    const int era = year / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

}  // namespace

bool dosTimeToUnixSeconds(std::uint16_t dosDate, std::uint16_t dosTime, std::int64_t& seconds) {
    const int year = 1980 + (dosDate >> 9);
    const int month = (dosDate >> 5) & 0x0F;
    const int day = dosDate & 0x1F;
    const int hour = dosTime >> 11;
    const int minute = (dosTime >> 5) & 0x3F;
    const int second = (dosTime & 0x1F) * 2;
    // The month is tested first because daysInMonth uses it as an index. Seconds come in steps of
    // two, so field values 30 and 31 give 60 and 62 and are refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return false;
    }
    seconds = daysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

void readExtendedTimestamp(ByteView localExtraField, MemberTimes& times) {
    const std::uint8_t* p = localExtraField.data();
    std::size_t remaining = localExtraField.size();
    while (remaining >= 4) {
        const std::uint32_t id = readLe16(p);
        const std::size_t dataSize = readLe16(p + 2);
        if (dataSize > remaining - 4) return;
        const std::uint8_t* data = p + 4;
        if (id == 0x5455) {
            if (dataSize < 1) return;
            const std::uint8_t flags = data[0];
            std::size_t offset = 1;
            bool* present[3] = {&times.hasLastWrite, &times.hasLastAccess, &times.hasCreation};
            std::int64_t* value[3] = {&times.lastWrite, &times.lastAccess, &times.creation};
            // Values are packed in bit order and an absent one takes no room: flags 5 puts the
            // last write at offset 1 and the creation at offset 5. A block cut short keeps the
            // values already read.
            for (int bit = 0; bit < 3; ++bit) {
                if ((flags & (1 << bit)) == 0) continue;
                if (offset + 4 > dataSize) return;
                *value[bit] = static_cast<std::int32_t>(readLe32(data + offset));
                *present[bit] = true;
                offset += 4;
            }
            return;
        }
        p += 4 + dataSize;
        remaining -= 4 + dataSize;
    }
}

}  // namespace gbsetup
