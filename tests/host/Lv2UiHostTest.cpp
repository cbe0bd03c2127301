// Opens the LV2 bundle's UI in a real LV2 UI host, jalv's GTK front end on JACK's dummy driver, on
// the X display xvfb-run gives: the editor is embedded at its size, and a knob dragged there
// changes the host's control port (read back from the state the host saves).
#include "ParameterPorts.h"
#include "SanitizedBuild.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace
{
const juce::String pluginUri = KESTRO_LV2_URI;
const juce::String windowTitle = "Quorvel Kestro Compressor";
constexpr int editorWidth = 700;
constexpr int editorHeight = 400;

// The threshold knob's centre in the editor, and the drag that turns it down: 250 pixels of
// vertical drag cover its whole travel.
constexpr int thresholdKnobX = 70;
constexpr int thresholdKnobY = 110;
constexpr int dragPixels = 60;
constexpr float startingThreshold = -20.0f;

struct Finished
{
    bool ok = false;
    juce::String output;
};

Finished RunCommand (const juce::StringArray& command, int timeoutMs = 30000)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { false, "cannot start " + command[0] };
    const auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return { false, command.joinIntoString (" ") + " timed out\n" + output };
    }
    return { process.getExitCode() == 0, output };
}

bool WaitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (100);
    }
    return true;
}

// One line of `xwininfo -root -tree`: a window, how deep it sits and its size.
struct WindowLine
{
    int depth = 0;
    juce::String id;
    int width = 0, height = 0;
};

std::optional<WindowLine> ReadWindowLine (const juce::String& line)
{
    const auto trimmed = line.trimStart();
    if (! trimmed.startsWith ("0x"))
        return std::nullopt;
    WindowLine window;
    window.depth = line.length() - trimmed.length();
    window.id = trimmed.upToFirstOccurrenceOf (" ", false, false);
    // "...)  700x400+0+25  +0+25": the size follows the last ')'.
    const auto geometry = trimmed.fromLastOccurrenceOf (")", false, false).trim().upToFirstOccurrenceOf ("+", false, false);
    window.width = geometry.upToFirstOccurrenceOf ("x", false, false).getIntValue();
    window.height = geometry.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    return window;
}

// The windows inside the host's top-level window, outermost first.
std::vector<WindowLine> WindowsInside (const juce::String& tree, const juce::String& title)
{
    std::vector<WindowLine> inside;
    std::optional<int> topDepth;
    for (const auto& line : juce::StringArray::fromLines (tree))
    {
        const auto window = ReadWindowLine (line);
        if (! window)
            continue;
        if (! topDepth)
        {
            if (line.contains ("\"" + title + "\""))
                topDepth = window->depth;
            continue;
        }
        if (window->depth <= *topDepth)
            break;
        inside.push_back (*window);
    }
    return inside;
}

// The embedded editor is the deepest window in the host's; its host widget is the one it sits in.
struct Embedding
{
    WindowLine editor, container;
};

std::optional<Embedding> FindEmbedding (const std::vector<WindowLine>& inside)
{
    if (inside.empty())
        return std::nullopt;
    const auto deepest = std::max_element (inside.begin(), inside.end(),
                                           [] (const auto& a, const auto& b) { return a.depth < b.depth; });
    for (auto it = std::make_reverse_iterator (deepest); it != inside.rend(); ++it)
        if (it->depth < deepest->depth)
            return Embedding { *deepest, *it };
    return std::nullopt;
}

// The value a saved state gives a control port: `lv2:symbol "thresh" ; pset:value -12.0`.
std::optional<float> SavedPortValue (const juce::String& state, const juce::String& symbol)
{
    const auto after = state.fromFirstOccurrenceOf ("lv2:symbol \"" + symbol + "\"", false, false);
    if (after.isEmpty())
        return std::nullopt;
    const auto value = after.fromFirstOccurrenceOf ("pset:value", false, false).trimStart();
    return value.isEmpty() ? std::nullopt : std::optional<float> (value.getFloatValue());
}

// A parameter's normalised value in the processor's own settings, which the saved state holds
// (base64) beside the ports: `thresh="0.5600"` in the settings block.
std::optional<float> SavedSettingsValue (const juce::String& state, const juce::String& parameterId)
{
    const auto encoded = state.fromFirstOccurrenceOf ("#settings> \"\"\"", false, false)
                             .upToFirstOccurrenceOf ("\"\"\"", false, false)
                             .removeCharacters ("\r\n");
    juce::MemoryOutputStream decoded;
    if (encoded.isEmpty() || ! juce::Base64::convertFromBase64 (decoded, encoded))
        return std::nullopt;
    // The XML follows a short binary header.
    const auto* bytes = static_cast<const char*> (decoded.getData());
    const auto* end = bytes + decoded.getDataSize();
    const auto* xml = std::find (bytes, end, '<');
    const auto text = juce::String::fromUTF8 (xml, (int) (end - xml));
    const auto attribute = " " + parameterId + "=\"";
    if (! text.contains (attribute))
        return std::nullopt;
    return text.fromFirstOccurrenceOf (attribute, false, false).getFloatValue();
}

//==============================================================================
class Lv2UiHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display to open the UI on: run the host tests under xvfb-run";
        // jalv is built without the sanitizers and cannot load a sanitizer build's module; there
        // the editor in an LV2 host is checked through JUCE's (HostedEditorTest).
        if (KESTRO_SANITIZED_BUILD)
            GTEST_SKIP() << "jalv cannot load a sanitizer build's module";
        ASSERT_TRUE (juce::File (KESTRO_LV2_PATH).getChildFile ("ui.ttl").existsAsFile()) << "the LV2 bundle declares no UI";

        directory = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kestro-lv2-ui", "", false);
        ASSERT_TRUE (directory.getChildFile ("lv2").createDirectory());
        ASSERT_TRUE (juce::File (KESTRO_LV2_PATH).createSymbolicLink (directory.getChildFile ("lv2/kestro-compressor.lv2"), true));
    }

    void TearDown() override
    {
        // The session ends its host and JACK server itself (a killed server would leave its entry
        // in JACK's shared registry); the kill is for a session that does not.
        if (directory.exists())
        {
            directory.getChildFile ("stop").create();
            if (! session.waitForProcessToFinish (20000))
                session.kill();
            directory.deleteRecursively();
        }
    }

    // jalv's GTK front end with the plug-in's own UI and these control settings, on a JACK server
    // of its own (dummy driver), started in the test's folder, where its save dialog opens. Where
    // the system allows, the session gets a /dev/shm of its own, so that the JACK servers others
    // run (or left behind) on the machine cannot fill its registry.
    void StartHost (const juce::String& controls)
    {
        const auto script = "cd \"$1\" && export LV2_PATH=\"$1/lv2\" HOME=\"$1\" JACK_DEFAULT_SERVER=kestro-ui\n"
                            "jackd --no-realtime -d dummy -r 48000 -p 512 >jack.log 2>&1 & jack=$!\n"
                            "jack_wait -w -t 20 >>jack.log 2>&1 || { kill $jack; exit 1; }\n"
                            "jalv.gtk3 "
                            + controls + " " + pluginUri + " >host.log 2>&1 & host=$!\n"
                                                           "while [ ! -e stop ] && kill -0 $host 2>/dev/null; do sleep 0.2; done\n"
                                                           // A host in a modal dialog may not answer TERM.
                                                           "kill $host; for i in 1 2 3 4 5 6 7 8 9 10; do kill -0 $host 2>/dev/null || break; sleep 0.3; done\n"
                                                           "kill -9 $host 2>/dev/null; kill $jack; wait\n";
        juce::StringArray command { "sh", "-c", script, "session", directory.getFullPathName() };
        if (RunCommand ({ "unshare", "--mount", "sh", "-c", "mount -t tmpfs tmpfs /dev/shm" }).ok)
            command = juce::StringArray { "unshare", "--mount", "sh", "-c", "mount -t tmpfs tmpfs /dev/shm && exec sh -c \"$0\" \"$@\"",
                                          script, "session", directory.getFullPathName() };
        ASSERT_TRUE (session.start (command));
    }

    juce::String HostLog() const
    {
        return directory.getChildFile ("host.log").loadFileAsString() + directory.getChildFile ("jack.log").loadFileAsString();
    }

    std::optional<Embedding> WaitForEmbedding()
    {
        std::optional<Embedding> found;
        WaitUntil ([&] {
            found = FindEmbedding (WindowsInside (RunCommand ({ "xwininfo", "-root", "-tree" }).output, windowTitle));
            // The editor's window has its size from the start; the host's widget takes it when
            // the host has handled the UI's resize request.
            return found && found->editor.width == editorWidth && found->editor.height == editorHeight
                   && found->container.width == editorWidth && found->container.height == editorHeight;
        },
                   20000);
        return found;
    }

    static std::pair<int, int> ScreenPosition (const juce::String& window)
    {
        const auto info = RunCommand ({ "xwininfo", "-id", window }).output;
        const auto read = [&] (const char* label) {
            return info.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).getIntValue();
        };
        return { read ("Absolute upper-left X:"), read ("Absolute upper-left Y:") };
    }

    // The first viewable window whose name matches, or an empty text.
    static juce::String VisibleWindow (const juce::String& namePattern)
    {
        return RunCommand ({ "xdotool", "search", "--onlyvisible", "--name", namePattern }).output.trim().upToFirstOccurrenceOf ("\n", false, false);
    }

    // A point of a window given from its bottom right corner, as the window's own coordinates.
    static juce::StringArray FromBottomRight (const juce::String& window, int left, int up)
    {
        const auto geometry = RunCommand ({ "xdotool", "getwindowgeometry", "--shell", window }).output;
        const auto read = [&] (const char* label) {
            return geometry.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).getIntValue();
        };
        return { juce::String (read ("WIDTH=") - left), juce::String (read ("HEIGHT=") - up) };
    }

    // Saves the host's state with its Save command (Ctrl+S, then a dialog that names a new
    // folder) and returns the state's Turtle, or an empty text.
    //
    // No window manager gives a window the keyboard here: the test focuses the window it types
    // to, with the pointer over it (keys go to the window under the pointer, which would
    // otherwise be the editor). The dialog's Save button takes a click only a moment after the
    // name is typed, so the click is repeated until the state is written; a dialog that has not
    // saved by then (the name went astray) is cancelled and the save tried again in a new folder.
    juce::String SaveHostState()
    {
        const juce::String dialogName = "^Save State$";
        for (int attempt = 1; attempt <= 3; ++attempt)
        {
            const auto name = "saved-" + juce::String (attempt);
            const auto state = directory.getChildFile (name).getChildFile ("state.ttl");
            const auto saved = [&] { return state.existsAsFile() && state.loadFileAsString().contains ("pset:value"); };

            const auto top = VisibleWindow ("^" + windowTitle + "$");
            if (top.isEmpty())
                return {};
            RunCommand ({ "xdotool", "mousemove", "--window", top, "19", "12", "windowfocus", "--sync", top, "key", "ctrl+s" });
            juce::String dialog;
            if (! WaitUntil ([&] { return (dialog = VisibleWindow (dialogName)).isNotEmpty(); }, 10000))
                continue;

            RunCommand ({ "xdotool", "mousemove", "--window", dialog, "100", "25", "windowfocus", "--sync", dialog,
                          "type", "--delay", "20", name });
            // Adwaita's dialog buttons sit at the bottom right: Save last, Cancel before it.
            const auto saveButton = FromBottomRight (dialog, 50, 25);
            const auto deadline = juce::Time::getMillisecondCounter() + 15000;
            while (! saved() && VisibleWindow (dialogName).isNotEmpty() && juce::Time::getMillisecondCounter() < deadline)
            {
                RunCommand ({ "xdotool", "mousemove", "--window", dialog, saveButton[0], saveButton[1], "sleep", "0.1", "click", "1" });
                WaitUntil (saved, 500);
            }
            if (WaitUntil (saved, 10000))
                return state.loadFileAsString();

            if (VisibleWindow (dialogName).isNotEmpty())
            {
                const auto cancelButton = FromBottomRight (dialog, 140, 25);
                RunCommand ({ "xdotool", "mousemove", "--window", dialog, cancelButton[0], cancelButton[1], "sleep", "0.1", "click", "1" });
                WaitUntil ([&] { return VisibleWindow (dialogName).isEmpty(); }, 5000);
            }
        }
        return {};
    }

    juce::File directory;
    juce::ChildProcess session;
};

TEST_F (Lv2UiHostTest, ShowsTheEditorAtItsSizeAndAKnobMovedThereSetsTheHostsPort)
{
    StartHost ("-c thresh=" + juce::String (startingThreshold));
    const auto embedding = WaitForEmbedding();
    ASSERT_TRUE (embedding.has_value()) << "no UI window in the host's\n"
                                        << HostLog();

    // The editor's window, and the host's widget around it, which took the size the UI asked for.
    EXPECT_EQ (embedding->editor.width, editorWidth) << HostLog();
    EXPECT_EQ (embedding->editor.height, editorHeight);
    EXPECT_EQ (embedding->container.width, editorWidth);
    EXPECT_EQ (embedding->container.height, editorHeight);

    // The knob starts where the host's port has it, and a drag down from there lowers the port.
    const auto origin = ScreenPosition (embedding->editor.id);
    const auto x = juce::String (origin.first + thresholdKnobX);
    RunCommand ({ "xdotool", "mousemove", x, juce::String (origin.second + thresholdKnobY), "sleep", "0.3", "mousedown", "1",
                  "sleep", "0.2", "mousemove", x, juce::String (origin.second + thresholdKnobY + dragPixels / 3), "sleep", "0.2",
                  "mousemove", x, juce::String (origin.second + thresholdKnobY + dragPixels), "sleep", "0.3", "mouseup", "1", "sleep", "0.5" });

    const auto state = SaveHostState();
    ASSERT_TRUE (state.isNotEmpty()) << "the host saved no state\n"
                                     << HostLog();
    const auto threshold = SavedPortValue (state, "thresh");
    ASSERT_TRUE (threshold.has_value()) << state;

    const auto& ports = ParameterPorts::GetPorts();
    const auto port = std::find_if (ports.begin(), ports.end(), [] (const auto& p) { return p.symbol == "thresh"; });
    ASSERT_NE (port, ports.end());
    EXPECT_LT (*threshold, startingThreshold - 1.0f) << "the drag did not reach the host's port";
    EXPECT_GE (*threshold, port->minimum);

    // The host's port and the processor agree (the settings block keeps four decimals).
    const auto processorValue = SavedSettingsValue (state, "thresh");
    ASSERT_TRUE (processorValue.has_value()) << state;
    EXPECT_NEAR (ParameterPorts::ToNormalised (*port, *threshold, false), *processorValue, 0.00006f);

    // The other ports are as the host started them: the UI wrote nothing back to them.
    for (const auto& other : ports)
    {
        const auto value = SavedPortValue (state, other.symbol);
        if (other.symbol != "thresh" && value.has_value())
        {
            EXPECT_NEAR (*value, other.defaultValue, 1.0e-6f * std::max (1.0f, std::abs (other.defaultValue))) << other.symbol;
        }
    }
}
} // namespace
