// The attributes a saved setting carries to describe where it was made: the plug-in and its
// version, the date (UTC), the host, the sample rate and the user's name.
#include "ProcessorBase.h"

#include "PlatformServices.h"

#include <ctime>

namespace juce
{
namespace
{
String CurrentUtcTime()
{
    const std::time_t now = std::time (nullptr);
    std::tm utc {};
    gmtime_r (&now, &utc);
    char text[30];
    std::strftime (text, sizeof (text), "%FT%TZ", &utc);
    return text;
}
} // namespace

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
    extraAttributes["date_modified"] = CurrentUtcTime();
    extraAttributes["daw"] = HostNameFromPath (File::getSpecialLocation (File::hostApplicationPath).getFullPathName());
    extraAttributes["samplerate"] = String ((int64) getSampleRate());
    extraAttributes["username"] = PlatformServices::UserFullName();
}
} // namespace juce
