// The operating-system layer: user name, zero pages, installed typefaces, window-manager atoms.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace juce
{
class LookAndFeel;
}

// What the plug-in asks of the operating system and the desktop, in one place.
namespace PlatformServices
{
// Returns pages of zeros to the system; the count is kept to give the right length back.
struct ZeroedPagesRelease
{
    size_t bytes = 0;
    void operator() (float* floats) const noexcept;
};
using ZeroedFloats = std::unique_ptr<float[], ZeroedPagesRelease>;

// `count` floats, all zero, mapped from the system without touching their pages: memory is
// taken only for the pages that are later written. (A zeroing allocation may write its zeros
// into reused heap pages and make them all resident.) Throws std::bad_alloc on failure.
ZeroedFloats AllocateZeroedFloats (size_t count);

// The logged-in user's full name (on Linux the password database's full-name field, on Windows
// the account's display name), or the login name when no full name is recorded.
juce::String UserFullName();

// The full-name part of a password-database comment field: the text before the first comma.
juce::String FullNameFromGecos (const char* gecos);

// The typeface every default sans-serif text of the plug-in asks for: the editor's, and that of
// kestro-render's picture.
constexpr const char* PluginTypefaceName = "Helvetica";

// The installed family that draws a requested typeface: the family itself when installed,
// else the first installed stand-in with the same metrics, else `fallback`.
juce::String ResolveTypefaceName (const juce::String& requested,
                                  const juce::StringArray& installedFamilies,
                                  const juce::String& fallback);

// The same, asking the desktop's font system; the fallback is the framework's own sans-serif.
juce::String ResolveTypefaceName (const juce::String& requested);

// The framework matches family names exactly, so a default sans-serif typeface name with no
// installed family of that name draws no text at all. Given the name the look and feel was
// set to, this gives it the resolved family as its default sans-serif typeface; the name
// stays as it is.
void UseInstalledDefaultSansSerif (juce::LookAndFeel& lookAndFeel, const juce::String& typefaceName);

// While one exists, the window-manager atoms that the framework's windows need exist on the X
// server the framework opens, whether or not a window manager runs there. Create it before the
// framework first opens its display (before the first window), and keep it until that window
// is up: it holds its own connection meanwhile, since a server resets (forgetting its atoms)
// when its last client leaves. It does nothing where there is no X display or no libX11.
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace PlatformServices
