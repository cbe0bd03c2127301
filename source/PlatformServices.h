#pragma once

#include <juce_core/juce_core.h>

// What the plug-in asks of the operating system and the desktop, in one place.
namespace PlatformServices
{
// The logged-in user's full name (the password database's full-name field), or the login
// name when no full name is recorded.
juce::String UserFullName();

// The full-name part of a password-database comment field: the text before the first comma.
juce::String FullNameFromGecos (const char* gecos);
} // namespace PlatformServices
