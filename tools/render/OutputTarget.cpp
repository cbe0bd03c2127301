// Opening, writing and putting in place the render tool's output files (see OutputTarget.h).
#include "OutputTarget.h"

#include "RenderErrors.h"
#include "TemporaryFiles.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace KestroRender
{

namespace
{
// Write sends its pending bytes once this many (64 KiB) have collected, and the constructor
// reserves this much up front.
constexpr size_t bufferCapacity = 1 << 16;
constexpr int linkHopLimit = 40; // the kernel's own limit (ELOOP)
// Only a name collision (EEXIST) moves on to another random name; any other open error throws at
// once.
constexpr int temporaryNameAttempts = 100;
constexpr mode_t newFileMode = 0666; // less the umask, as the shell's ">" creates files
// An existing regular file with none of these bits set is refused, even though root could still
// write it.
constexpr mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;

juce::String SystemMessage (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

// Keeps only the permission bits, in octal and padded to four digits: mode 0100444 gives "444",
// then "0444".
juce::String OctalMode (mode_t mode)
{
    char digits[8];
    const auto end = std::to_chars (digits, digits + sizeof (digits), (unsigned) (mode & 07777), 8).ptr;
    return juce::String (digits, (size_t) (end - digits)).paddedLeft ('0', 4);
}

// For example, "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives ".".
std::string DirectoryOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

// The path after following every symbolic link at its end; the links in its directories need
// no following, since the file is created and renamed through them. Sets error on failure.
std::string FollowLinks (std::string path, int& error)
{
    // A missing file or a non-link ends the walk, and the path is returned as it is for the
    // caller's stat to judge. A relative destination is read against the link's directory: the
    // link "out/x.wav" to "take.wav" becomes "out/take.wav".
    for (int hop = 0; hop < linkHopLimit; ++hop)
    {
        struct stat status;
        if (lstat (path.c_str(), &status) != 0 || ! S_ISLNK (status.st_mode))
            return path;

        // Sized from the link's recorded length with at least 255 bytes. readlink writes no
        // terminating NUL, so the text is taken by the returned length.
        std::vector<char> text ((size_t) std::max<off_t> (status.st_size, 255) + 1);
        const auto length = readlink (path.c_str(), text.data(), text.size());
        if (length < 0)
        {
            error = errno;
            return path;
        }
        const std::string destination (text.data(), (size_t) length);
        path = destination.front() == '/' ? destination : DirectoryOf (path) + "/" + destination;
    }
    error = ELOOP;
    return path;
}

// The name is hidden and in the same directory, so the final rename stays on one file system. For
// example, "/tmp/out.wav" with number 35 gives "/tmp/.out.wav.kestro-z", since base 36 runs 0-9
// then a-z.
std::string TemporaryNameBeside (const std::string& path, unsigned number)
{
    const auto slash = path.find_last_of ('/');
    const auto base = slash == std::string::npos ? path : path.substr (slash + 1);
    char digits[16];
    const auto end = std::to_chars (digits, digits + sizeof (digits), number, 36).ptr;
    return DirectoryOf (path) + "/." + base + ".kestro-" + std::string (digits, end);
}
} // namespace

//==============================================================================
OutputTarget OutputTarget::FromArgument (const juce::String& argument)
{
    // The file is left default-constructed, and GetName reports "standard output".
    if (argument == "-")
        return { {}, true };
    return { juce::File::getCurrentWorkingDirectory().getChildFile (argument), false };
}

juce::String OutputTarget::GetName() const
{
    return isStandardOutput ? juce::String ("standard output") : file.getFullPathName();
}

//==============================================================================
OutputChannel::OutputChannel (const OutputTarget& target, bool noClobber)
    : name (target.GetName()), keepsExisting (noClobber)
{
    pending.reserve (bufferCapacity);

    if (target.isStandardOutput)
    {
        // A terminal is refused before any byte of audio reaches it.
        if (isatty (STDOUT_FILENO))
            Throw ("it is a terminal; send it to a program (kestro-render IN - | aplay) or to a file");
        descriptor = STDOUT_FILENO;
        return;
    }

    const auto given = target.file.getFullPathName().toStdString();
    int error = 0;
    // The temporary file and the rename then act on the link's target, so the link itself stays.
    const auto path = FollowLinks (given, error);
    if (path != given)
        name += " (a link to " + juce::String::fromUTF8 (path.c_str()) + ")";
    // The link is added to the name first, so even this failure's message says where the link led.
    if (error != 0)
        Throw (SystemMessage (error));

    struct stat status;
    // ENOENT means a new file, which needs an existing parent directory; any other stat error is
    // reported as it is.
    if (stat (path.c_str(), &status) != 0)
    {
        if (errno != ENOENT)
            Throw (SystemMessage (errno));

        struct stat directory;
        const auto parent = DirectoryOf (path);
        if (stat (parent.c_str(), &directory) != 0 || ! S_ISDIR (directory.st_mode))
            Throw ("no such directory " + juce::String::fromUTF8 (parent.c_str()));
        // There is no old file whose mode could be copied, so the new file keeps 0666 less the
        // umask.
        OpenTemporary (path, nullptr);
        return;
    }

    if (S_ISDIR (status.st_mode))
        Throw ("it is a directory");
    // Only reached for an existing path that is not a directory, so no-clobber also refuses FIFOs
    // and devices.
    if (keepsExisting)
        Throw ("it exists, and --no-clobber keeps it");

    // A FIFO or device is written in place, never replaced by a renamed file.
    if (! S_ISREG (status.st_mode))
    {
        OpenInPlace (path);
        return;
    }

    // Root may write anything; the mode bits still say whether the owner meant the file to change.
    if ((status.st_mode & writeBits) == 0)
        Throw ("the file is read-only (mode " + OctalMode (status.st_mode)
               + "); make it writable (chmod u+w) or name another OUT");
    // Catches what the mode bits cannot show, such as a write bit for others only or a read-only
    // file system.
    if (access (path.c_str(), W_OK) != 0)
        Throw (SystemMessage (errno));
    OpenTemporary (path, &status);
}

OutputChannel::~OutputChannel()
{
    // Commit clears ownsDescriptor after closing, so the descriptor is never closed twice. Without
    // Commit the temporary file is removed and the target stays as it was.
    if (ownsDescriptor)
        close (descriptor);
    if (! committed && ! temporaryPath.empty())
        unlink (temporaryPath.c_str());
    ForgetTemporaryFile (temporarySlot);
}

void OutputChannel::OpenInPlace (const std::string& path)
{
    // No O_TRUNC or O_CREAT: a FIFO or a device is opened as it is, never made anew.
    descriptor = open (path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        Throw (SystemMessage (errno));
    ownsDescriptor = true;
}

void OutputChannel::OpenTemporary (const std::string& path, const struct stat* existing)
{
    std::random_device seed;
    // Each attempt takes a fresh random number, and the loop ends as soon as a descriptor is open.
    for (int attempt = 0; attempt < temporaryNameAttempts && descriptor < 0; ++attempt)
    {
        const auto candidate = TemporaryNameBeside (path, seed());
        const TemporaryFileCreation creation; // a signal finds the file noted, or no file
        // O_EXCL never opens an existing file, so a name already taken fails with EEXIST instead
        // of being overwritten.
        descriptor = open (candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        // Saved at once, because NoteTemporaryFile and the later calls may change errno.
        const int error = errno;
        if (descriptor >= 0)
        {
            temporaryPath = candidate;
            temporarySlot = NoteTemporaryFile (candidate);
        }
        else if (error != EEXIST)
            Throw ("cannot create a file in " + juce::String::fromUTF8 (DirectoryOf (path).c_str()) + ": "
                   + SystemMessage (error));
    }
    if (descriptor < 0)
        Throw ("cannot create a temporary file beside it");

    ownsDescriptor = true;
    finalPath = path;

    if (existing != nullptr)
    {
        // The replacement keeps the file's permissions, and for root its owner too (should that
        // fail, root owns the file, which leaves it usable).
        const bool ownerKept = geteuid() != 0 || fchown (descriptor, existing->st_uid, existing->st_gid) == 0;
        juce::ignoreUnused (ownerKept);
        // The constructor's destructor does not run when it throws, so the temporary file is
        // closed, removed and forgotten here by hand.
        if (fchmod (descriptor, existing->st_mode & 0777) != 0)
        {
            const int error = errno;
            close (descriptor);
            unlink (temporaryPath.c_str());
            ForgetTemporaryFile (temporarySlot);
            Throw (SystemMessage (error));
        }
    }
}

//==============================================================================
bool OutputChannel::Write (const void* data, size_t size)
{
    // After a failure, later data is dropped, and the first reason stays for Commit to throw.
    if (HasFailed())
        return false;

    const auto* bytes = static_cast<const char*> (data);
    pending.insert (pending.end(), bytes, bytes + size);
    // position counts buffered bytes too, while flushedTo moves only when Flush sends them.
    position += (juce::int64) size;
    return pending.size() < bufferCapacity || Flush();
}

bool OutputChannel::Flush()
{
    size_t sent = 0;
    // Partial writes continue from where they stopped, and EINTR retries. Any other error records
    // a failure and ends the loop; unsent bytes are then discarded and only the sent ones move
    // flushedTo.
    while (sent < pending.size() && ! HasFailed())
    {
        const auto written = write (descriptor, pending.data() + sent, pending.size() - sent);
        if (written >= 0)
            sent += (size_t) written;
        else if (errno != EINTR)
            FailWithErrno ({}, errno);
    }
    flushedTo += (juce::int64) sent;
    pending.clear();
    return ! HasFailed();
}

bool OutputChannel::Seek (juce::int64 newPosition)
{
    // Buffered bytes must land at the old position before the descriptor moves.
    if (! CanSeek() || ! Flush())
        return false;
    if (lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
    {
        FailWithErrno ({}, errno);
        return false;
    }
    position = flushedTo = newPosition;
    return true;
}

void OutputChannel::Fail (const juce::String& reason)
{
    if (failure.isEmpty())
        failure = reason;
}

void OutputChannel::FailWithErrno (const juce::String& what, int error)
{
    Fail ((what.isEmpty() ? juce::String() : what + ": ") + SystemMessage (error));
}

void OutputChannel::Commit()
{
    // The result is read through HasFailed below, after close has had its chance to add a failure.
    Flush();
    if (ownsDescriptor)
    {
        // Closing is where a network file system reports a write that failed.
        if (close (descriptor) != 0)
            FailWithErrno ({}, errno);
        // This is cleared even when close fails, so the destructor never closes the descriptor
        // again.
        ownsDescriptor = false;
    }
    // A failed write throws before any rename, so the target is untouched and the destructor
    // removes the temporary file.
    if (HasFailed())
        Throw (failure);

    if (! temporaryPath.empty())
    {
        // rename replaces an existing target in one step, while no-clobber needs link so that a
        // target created meanwhile is refused.
        if (keepsExisting)
            PlaceWithoutReplacing();
        else if (rename (temporaryPath.c_str(), finalPath.c_str()) != 0)
            Throw ("cannot put the new file in its place: " + SystemMessage (errno));
    }
    // This is set only after placement, so a throw above still lets the destructor remove the
    // temporary file.
    committed = true;
}

// A hard link, unlike a rename, fails when the target exists, even one created during the render.
void OutputChannel::PlaceWithoutReplacing()
{
    if (link (temporaryPath.c_str(), finalPath.c_str()) != 0)
    {
        const int error = errno;
        Throw (error == EEXIST ? juce::String ("it appeared during the render, and --no-clobber keeps it")
                               : "cannot put the new file in its place: " + SystemMessage (error));
    }
    // After the link, both names refer to the same file, so dropping the temporary name leaves
    // only the target.
    unlink (temporaryPath.c_str());
}

void OutputChannel::ThrowFailure() const
{
    Throw (failure.isNotEmpty() ? failure : juce::String ("writing failed"));
}

void OutputChannel::Throw (const juce::String& reason) const
{
    throw RenderError (("cannot write " + name + ": " + reason).toStdString());
}

//==============================================================================
void WriteWholeFile (const OutputTarget& target, const void* data, size_t size)
{
    OutputChannel channel (target);
    // Write's result is not checked, because Commit throws the first failure.
    channel.Write (data, size);
    channel.Commit();
}

} // namespace KestroRender
