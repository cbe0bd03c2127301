// The attributes a saved setting carries to describe where it was made: the plug-in and its
// version, the date (UTC), the host, the sample rate and the user's name.
#include "ProcessorBase.h"

#include "PlatformServices.h"

#include <cstdio>
#include <ctime>

namespace juce
{
namespace
{
constexpr int64 secondsPerDay = 86400;

struct CivilDate
{
    int64 year;
    int month; // 1 to 12
    int day;   // 1 to 31
};

// The proleptic Gregorian date of a day counted from 1970-01-01, through 400-year eras of
// 146097 days whose years start on 1 March, so that the leap day ends the year.
CivilDate CivilDateFromDays (int64 days)
{
    days += 719468; // days from 0000-03-01 to 1970-01-01
    const int64 era = (days >= 0 ? days : days - 146096) / 146097;
    const int64 dayOfEra = days - era * 146097;
    const int64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = (int) (dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = (int) (monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
}
} // namespace

String AudioProcessorQuorvel::UtcDateText (int64 secondsSinceEpoch)
{
    const int64 days = (secondsSinceEpoch >= 0 ? secondsSinceEpoch : secondsSinceEpoch - (secondsPerDay - 1)) / secondsPerDay;
    const int64 secondOfDay = secondsSinceEpoch - days * secondsPerDay;
    const CivilDate date = CivilDateFromDays (days);

    char text[64];
    std::snprintf (text, sizeof (text), "%04lld-%02d-%02dT%02d:%02d:%02dZ", (long long) date.year, date.month, date.day,
                   (int) (secondOfDay / 3600), (int) (secondOfDay / 60 % 60), (int) (secondOfDay % 60));
    return text;
}

String AudioProcessorQuorvel::HostNameFromPath (const String& executablePath)
{
    const String path = executablePath.replaceCharacter ('\\', '/');

    StringArray components;
    int begin = 0;
    for (;;)
    {
        const int slash = path.indexOfChar (begin, '/');
        if (slash < 0)
        {
            components.add (path.substring (begin));
            break;
        }
        components.add (path.substring (begin, slash));
        begin = slash + 1;
    }

    const int count = components.size();
    if (count < 2)
        return {};

    const int first = jmax (1, count / 2);
    return components.joinIntoString ("/", first, count - first);
}

void AudioProcessorQuorvel::RecordDescriptiveAttributes()
{
    extraAttributes["plugin"] = getName();
    extraAttributes["pluginversion"] = String (VersionNumber);
    extraAttributes["date_modified"] = UtcDateText ((int64) std::time (nullptr));
    extraAttributes["daw"] = HostNameFromPath (File::getSpecialLocation (File::hostApplicationPath).getFullPathName());
    extraAttributes["samplerate"] = String ((int64) getSampleRate());
    extraAttributes["username"] = PlatformServices::UserFullName();
}
} // namespace juce
