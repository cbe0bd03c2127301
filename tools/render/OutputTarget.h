// Where the render tool's output files go, opened as careful command-line tools open them: a
// read-only file is refused, a symbolic link is followed, a device or a FIFO is written in
// place and never replaced, and "-" stands for standard output.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace KestroRender
{

// An output as the command line names it: a path, or "-" for standard output.
struct OutputTarget
{
    juce::File file; // unused for standard output
    bool isStandardOutput = false;

    // "-", or a path taken from the working directory.
    static OutputTarget FromArgument (const juce::String& argument);

    // The full path, or "standard output", for messages and the summary.
    juce::String GetName() const;
};

// An output opened for writing, at its start.
//
// A regular file (new, or existing and writable) is written into a new temporary file beside
// it, which takes its place at Commit with the old file's permissions (a new file gets the
// usual 0666 less the umask). A symbolic link is followed to the file it names, which receives
// the result; the link stays. An existing file without any write bit in its mode is refused,
// for root too. Anything else that opens for writing (standard output, a FIFO, a character
// device such as /dev/null) is written in place in one pass, and never replaced or removed.
//
// Errors throw RenderError: "cannot write NAME: REASON", with the system's message for a
// failed call and the fix where there is one.
class OutputChannel
{
public:
    // With noClobber an existing target (or one that appears before Commit) is refused.
    explicit OutputChannel (const OutputTarget& target, bool noClobber = false);
    ~OutputChannel(); // without Commit a temporary file is removed: the target stays as it was

    // Only a temporary file can go back, to rewrite a header once the sizes are known.
    bool CanSeek() const noexcept { return ! temporaryPath.empty(); }

    // Buffered. False once anything has failed; Commit then throws the first failure.
    bool Write (const void* data, size_t size);
    bool Seek (juce::int64 position);
    juce::int64 GetPosition() const noexcept { return position; }

    // Records a failure found by the caller (the first one is kept).
    void Fail (const juce::String& reason);
    bool HasFailed() const noexcept { return failure.isNotEmpty(); }
    [[noreturn]] void ThrowFailure() const;

    // Sends what is buffered and, for a temporary file, puts it in the target's place.
    void Commit();

    const juce::String& GetName() const noexcept { return name; }

private:
    void OpenInPlace (const std::string& path);
    void OpenTemporary (const std::string& path, const struct stat* existing);
    bool Flush();
    void PlaceWithoutReplacing();
    void FailWithErrno (const juce::String& what, int error);
    [[noreturn]] void Throw (const juce::String& reason) const;

    juce::String name;         // for messages: the path as given (and where a link leads)
    std::string finalPath;     // the file a temporary file replaces
    std::string temporaryPath; // empty when writing in place
    int temporarySlot = -1;    // where the signal handlers find it (see TemporaryFiles.h)
    int descriptor = -1;
    bool ownsDescriptor = false;
    bool committed = false;
    bool keepsExisting = false; // --no-clobber
    juce::int64 position = 0;   // where the next byte goes
    juce::int64 flushedTo = 0;  // the descriptor's own position
    std::vector<char> pending;
    juce::String failure;
};

// Writes a whole file's bytes through an OutputChannel. Throws RenderError.
void WriteWholeFile (const OutputTarget& target, const void* data, size_t size);

} // namespace KestroRender
