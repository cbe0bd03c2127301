// The operating-system layer: user name, zeroed pages, installed typefaces. The only file that
// knows which system it runs on.
#include "PlatformServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#ifdef _WIN32
 #ifndef SECURITY_WIN32
  #define SECURITY_WIN32
 #endif
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <security.h>
#else
 #include <pwd.h>
 #include <sys/mman.h>
 #include <unistd.h>
#endif

#include <new>

#include <vector>

namespace PlatformServices
{
#ifdef _WIN32
// MEM_RELEASE takes a size of 0 and frees the whole region that VirtualAlloc reserved for this
// pointer.
void ZeroedPagesRelease::operator() (float* floats) const noexcept
{
    if (floats != nullptr)
        VirtualFree (floats, 0, MEM_RELEASE);
}

// The byte count is kept in the deleter for release. Failure throws std::bad_alloc, as operator
// new would.
ZeroedFloats AllocateZeroedFloats (size_t count)
{
    const size_t bytes = count * sizeof (float);
    // Committed pages read as zeros; the system gives them memory on first touch.
    void* pages = VirtualAlloc (nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr)
        throw std::bad_alloc();
    return ZeroedFloats (static_cast<float*> (pages), ZeroedPagesRelease { bytes });
}

namespace
{
// GetUserNameExW's name in the given format, or empty.
juce::String UserNameIn (EXTENDED_NAME_FORMAT format)
{
    // A first call with no buffer reports the needed length in characters; a length of zero means
    // there is no name to fetch.
    ULONG length = 0;
    GetUserNameExW (format, nullptr, &length);
    if (length == 0)
        return {};
    std::vector<wchar_t> name (length + 1);
    if (! GetUserNameExW (format, name.data(), &length))
        return {};
    // Trims surrounding whitespace, so a name made only of spaces becomes empty and the caller
    // falls back.
    return juce::String (name.data()).trim();
}
} // namespace

// Prefers the display name, and falls back to JUCE's logon name when that is empty or cannot be
// read.
juce::String UserFullName()
{
    const auto displayName = UserNameIn (NameDisplay);
    if (displayName.isNotEmpty())
        return displayName;
    return juce::SystemStats::getLogonName();
}
#else
void ZeroedPagesRelease::operator() (float* floats) const noexcept
{
    if (floats != nullptr)
        munmap (floats, bytes);
}

ZeroedFloats AllocateZeroedFloats (size_t count)
{
    const size_t bytes = count * sizeof (float);
    // Anonymous private mappings start zero-filled. mmap reports failure as MAP_FAILED, not null,
    // hence the comparison.
    void* pages = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return ZeroedFloats (static_cast<float*> (pages), ZeroedPagesRelease { bytes });
}
#endif

// Keeps only the text before the first comma, so "Full Name,Room,Phone" gives "Full Name"; a null
// field gives an empty string.
juce::String FullNameFromGecos (const char* gecos)
{
    if (gecos == nullptr)
        return {};
    return juce::String::fromUTF8 (gecos).upToFirstOccurrenceOf (",", false, false).trim();
}

#ifndef _WIN32
// Looks up the current user's entry reentrantly, into a 16384-byte buffer. If the lookup fails, or
// the entry has neither a full name nor a login name, JUCE's logon name is returned.
juce::String UserFullName()
{
    passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> storage (16384);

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
#endif

namespace
{
// One requested family and the installed families that may stand in for it.
struct TypefaceStandIns
{
    const char* requested;
    std::vector<const char*> families; // best first
};

// Families drawn with the same widths as the requested one, as free font packages ship them.
const TypefaceStandIns standIns[] = {
    { "Helvetica", { "Nimbus Sans", "Nimbus Sans L", "TeX Gyre Heros", "Liberation Sans", "Arimo", "FreeSans" } },
};

// Resolves JUCE's default sans-serif name to the concrete typeface the framework would draw with;
// the result is empty if none is found.
juce::String FrameworkDefaultSansSerif()
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::plain);
    if (auto typeface = juce::Font::getDefaultTypefaceForFont (font))
        return typeface->getName();
    return {};
}
} // namespace

juce::String ResolveTypefaceName (const juce::String& requested,
                                  const juce::StringArray& installedFamilies,
                                  const juce::String& fallback)
{
    if (installedFamilies.contains (requested))
        return requested;

    for (const auto& entry : standIns)
        if (requested.equalsIgnoreCase (entry.requested))
            for (const auto* family : entry.families)
                if (installedFamilies.contains (family))
                    return family;

    return fallback;
}

// Resolves against every installed family, with the framework's default sans-serif as the
// fallback.
juce::String ResolveTypefaceName (const juce::String& requested)
{
    return ResolveTypefaceName (requested, juce::Font::findAllTypefaceNames(), FrameworkDefaultSansSerif());
}

// Does nothing when nothing resolves or the requested family is installed under its own name.
// Otherwise the resolved family becomes the look-and-feel's default sans-serif.
void UseInstalledDefaultSansSerif (juce::LookAndFeel& lookAndFeel, const juce::String& typefaceName)
{
    const auto family = ResolveTypefaceName (typefaceName);
    if (family.isEmpty() || family == typefaceName)
        return;

    // Another editor of this process may have put it in place already.
    if (auto current = lookAndFeel.getTypefaceForFont (juce::Font()); current != nullptr && current->getName() == family)
        return;

    // A regular-style typeface of the resolved family; the 16-point size matches the font used
    // above to find the framework default.
    lookAndFeel.setDefaultSansSerifTypeface (juce::Typeface::createSystemTypefaceFor (juce::Font (family, "Regular", 16.0f)));
}
} // namespace PlatformServices
