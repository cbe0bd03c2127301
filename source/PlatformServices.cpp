/*
 * Gets the current user's display name from the password database, preferring the comment field's
 * full name, then the account name, then the framework's login name.
 */
#include "PlatformServices.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace PlatformServices
{
juce::String FullNameFromGecos (const char* gecos)
{
    if (gecos == nullptr)
        return {};
    // For example "Full Name,Room,," yields "Full Name".
    return juce::String::fromUTF8 (gecos).upToFirstOccurrenceOf (",", false, false).trim();
}

juce::String UserFullName()
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> storage (16384);

    // If an entry needs more than this buffer, the call fails and the login name is used.
    if (getpwuid_r (getuid(), &entry, storage.data(), storage.size(), &found) == 0 && found != nullptr)
    {
        const auto fullName = FullNameFromGecos (found->pw_gecos);
        if (fullName.isNotEmpty())
            return fullName;
        if (found->pw_name != nullptr && *found->pw_name != 0)
            return juce::String::fromUTF8 (found->pw_name);
    }

    return juce::SystemStats::getLogonName();
}
} // namespace PlatformServices
