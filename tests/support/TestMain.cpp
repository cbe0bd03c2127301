// The tests' main: an isolated home folder and JUCE's message manager around GoogleTest.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>

namespace
{
// Tests must load the freshly built plug-ins, never copies the user installed in ~/.lv2 or
// ~/.vst3 (JUCE's LV2 host reads ~/.lv2 first), so they run with an empty home of their own.
struct IsolatedHome
{
    IsolatedHome()
    {
        char pattern[] = "/tmp/kestro-test-home-XXXXXX";
        if (const char* created = mkdtemp (pattern))
        {
            path = created;
            setenv ("HOME", created, 1);
        }
    }

    ~IsolatedHome()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    std::string path;
};
} // namespace

// Every test binary runs with JUCE initialised, as inside a host.
int main (int argc, char** argv)
{
    const IsolatedHome home;
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
