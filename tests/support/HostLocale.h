// Runs a test inside a process whose locale a host has set to a comma-decimal one, as Qt-based
// hosts do with setlocale (LC_ALL, ""): the plug-in's numbers must not follow it.
#pragma once

#include <clocale>
#include <string>

class ScopedHostLocale
{
public:
    // The comma-decimal locale the tests use; scripts/setup.sh installs it (Debian's locales-all).
    static constexpr const char* commaDecimal = "de_DE.UTF-8";

    explicit ScopedHostLocale (const char* name = commaDecimal)
        : previous (std::setlocale (LC_ALL, nullptr)),
          active (std::setlocale (LC_ALL, name) != nullptr)
    {
    }

    ~ScopedHostLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    // False when the locale is not installed on this machine.
    bool IsActive() const noexcept { return active; }

    // The decimal sign the C library now prints.
    static char DecimalSign() { return *std::localeconv()->decimal_point; }

    ScopedHostLocale (const ScopedHostLocale&) = delete;
    ScopedHostLocale& operator= (const ScopedHostLocale&) = delete;

private:
    std::string previous;
    bool active;
};
