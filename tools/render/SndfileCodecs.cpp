// Reading every input and writing every output through libsndfile (see SndfileCodecs.h).
#include "SndfileCodecs.h"

#include "RenderErrors.h"
#include "UnitConversion.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <vector>

namespace KestroRender
{

namespace
{
// libsndfile's compression level of each lossy coding (0: best quality, 1: smallest file), for
// about 160 to 180 kbit/s on stereo music at 48 kHz.
constexpr double vorbisCompressionLevel = 0.3;
constexpr double opusCompressionLevel = 0.7;
constexpr double mp3CompressionLevel = 0.2;

constexpr sf_count_t countingFrames = 1 << 14;

// libsndfile keeps why a file did not open in one global, which every open on any thread resets:
// files rendered side by side take turns to open and to read that reason.
std::mutex& LibraryOpens()
{
    static std::mutex opens;
    return opens;
}

// A RIFF file's size field counts every byte after its first 8 in 32 bits; a larger WAV is
// written as RF64, whose ds64 chunk holds the sizes in 64 bits. The allowance is more than any
// header libsndfile writes before a WAV's samples here (88 bytes).
constexpr juce::int64 largestRiffBytes = 0xffffffffLL;
constexpr juce::int64 riffHeaderAllowance = 1024;

struct SndfileCloser
{
    void operator() (SNDFILE* file) const noexcept { sf_close (file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

//==============================================================================
// libsndfile's view of a JUCE stream: an output stream to write, or an input stream to read.
struct StreamIo
{
    juce::OutputStream* output = nullptr;
    juce::InputStream* input = nullptr;
    juce::int64 end = 0; // the furthest byte written

    static StreamIo& Of (void* user) { return *static_cast<StreamIo*> (user); }

    juce::int64 Position() const { return output != nullptr ? output->getPosition() : input->getPosition(); }

    static sf_count_t Length (void* user)
    {
        auto& io = Of (user);
        return io.input != nullptr ? io.input->getTotalLength() : io.end;
    }

    static sf_count_t Seek (sf_count_t offset, int whence, void* user)
    {
        auto& io = Of (user);
        const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? io.Position()
                                                                      : Length (user);
        const auto target = base + offset;
        const bool moved = target >= 0
                           && (io.output != nullptr ? io.output->setPosition (target) : io.input->setPosition (target));
        return moved ? target : -1;
    }

    static sf_count_t Read (void* destination, sf_count_t count, void* user)
    {
        auto& io = Of (user);
        return io.input != nullptr ? io.input->read (destination, (size_t) count) : 0;
    }

    static sf_count_t Write (const void* data, sf_count_t count, void* user)
    {
        auto& io = Of (user);
        if (io.output == nullptr || ! io.output->write (data, (size_t) count))
            return 0;
        io.end = std::max (io.end, io.output->getPosition());
        return count;
    }

    static sf_count_t Tell (void* user) { return Of (user).Position(); }

    SNDFILE* Open (int mode, SF_INFO& info)
    {
        SF_VIRTUAL_IO callbacks { Length, Seek, Read, Write, Tell };
        const std::lock_guard<std::mutex> turn (LibraryOpens());
        return sf_open_virtual (&callbacks, mode, &info, this);
    }
};

//==============================================================================
int SubtypeOf (const SampleFormat& format)
{
    if (format.companding == Companding::MuLaw)
        return SF_FORMAT_ULAW;
    if (format.companding == Companding::ALaw)
        return SF_FORMAT_ALAW;
    if (format.isFloat)
        return format.bitsPerSample == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
    switch (format.bitsPerSample)
    {
        case 16: return SF_FORMAT_PCM_16;
        case 24: return SF_FORMAT_PCM_24;
        default: return SF_FORMAT_PCM_32;
    }
}

// Whether a WAV of this many frames is too large for RIFF, whose sizes are 32-bit.
bool NeedsRf64 (const SampleFormat& format, int numChannels, juce::int64 frames)
{
    const juce::int64 bytesPerSample = std::max (1, format.bitsPerSample / 8);
    return frames * numChannels * bytesPerSample > largestRiffBytes - riffHeaderAllowance;
}

// The container and coding libsndfile writes the file in.
int SndfileFormatOf (const SampleFormat& format, int numChannels, juce::int64 frames)
{
    switch (format.format)
    {
        case FileFormat::Wav:
            return (NeedsRf64 (format, numChannels, frames) ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SubtypeOf (format);
        case FileFormat::Aiff: return SF_FORMAT_AIFF | SubtypeOf (format);
        case FileFormat::Flac: return SF_FORMAT_FLAC | SubtypeOf (format);
        case FileFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case FileFormat::OggOpus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case FileFormat::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

// The linear coding of a PCM, float or companded subtype.
std::optional<SampleFormat> PlainCodingOf (int subtype, FileFormat container)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_16: return SampleFormat { container, 16, false, Companding::None };
        case SF_FORMAT_PCM_24: return SampleFormat { container, 24, false, Companding::None };
        case SF_FORMAT_PCM_32: return SampleFormat { container, 32, false, Companding::None };
        case SF_FORMAT_FLOAT: return SampleFormat { container, 32, true, Companding::None };
        case SF_FORMAT_DOUBLE: return SampleFormat { container, 64, true, Companding::None };
        case SF_FORMAT_ULAW: return SampleFormat { container, 8, false, Companding::MuLaw };
        case SF_FORMAT_ALAW: return SampleFormat { container, 8, false, Companding::ALaw };
        default: return std::nullopt;
    }
}

juce::String SubtypeName (int subtype)
{
    if (subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8)
        return "8-bit";
    SF_FORMAT_INFO info {};
    info.format = subtype;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
        return info.name;
    return "unknown coding";
}

struct Coding
{
    std::optional<SampleFormat> format; // unset: not a format the tool reads through libsndfile
    juce::String unsupported;
};

Coding CodingOf (const SF_INFO& info)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;

    std::optional<FileFormat> container;
    switch (major)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: container = FileFormat::Wav; break;
        case SF_FORMAT_AIFF: container = FileFormat::Aiff; break;
        case SF_FORMAT_FLAC: container = FileFormat::Flac; break;
        case SF_FORMAT_OGG:
            if (subtype == SF_FORMAT_VORBIS)
                return { SampleFormat { FileFormat::OggVorbis, 0, false, Companding::None }, {} };
            if (subtype == SF_FORMAT_OPUS)
                return { SampleFormat { FileFormat::OggOpus, 0, false, Companding::None }, {} };
            return { std::nullopt, "Ogg with " + SubtypeName (subtype) };
        case SF_FORMAT_MPEG:
            if (subtype == SF_FORMAT_MPEG_LAYER_III)
                return { SampleFormat { FileFormat::Mp3, 0, false, Companding::None }, {} };
            return { std::nullopt, SubtypeName (subtype) };
        default: return {};
    }

    const auto coding = PlainCodingOf (subtype, *container);
    if (! coding)
        return { std::nullopt, SubtypeName (subtype) + " " + NameOf (*container) };
    return { coding, {} };
}

// What an AIFF's COMM chunk says of the frames and the rate. libsndfile counts the frames from
// the sample data instead, and rounds the rate, an 80-bit extended number, into an int (0 to 1,
// NaN to 2^26).
struct AiffCommonChunk
{
    juce::int64 frames = 0;
    double sampleRate = 0.0;
};

double ExtendedNumber (const unsigned char* extended)
{
    const int sign = (extended[0] & 0x80) != 0 ? -1 : 1;
    const int exponent = ((extended[0] & 0x7f) << 8) | extended[1];
    juce::uint64 mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | extended[i];
    if (exponent == 0x7fff)
        return (mantissa << 1) == 0 ? sign * HUGE_VAL : std::nan ("");
    return sign * std::ldexp ((double) mantissa, exponent - 16383 - 63);
}

// The COMM chunk as the file has it; nothing when it cannot be read.
std::optional<AiffCommonChunk> ReadAiffCommonChunk (SNDFILE* file)
{
    constexpr size_t framesOffset = 2; // after the channels
    constexpr size_t rateOffset = 8;   // after the channels, frames and bits
    constexpr size_t commBytes = 18;
    SF_CHUNK_INFO wanted {};
    std::strcpy (wanted.id, "COMM");
    wanted.id_size = 4;
    auto* chunk = sf_get_chunk_iterator (file, &wanted);
    SF_CHUNK_INFO found {};
    if (chunk == nullptr || sf_get_chunk_size (chunk, &found) != SF_ERR_NO_ERROR || found.datalen < commBytes)
        return std::nullopt;

    unsigned char bytes[commBytes] {};
    found.data = bytes;
    found.datalen = commBytes;
    if (sf_get_chunk_data (chunk, &found) != SF_ERR_NO_ERROR)
        return std::nullopt;

    juce::int64 frames = 0;
    for (size_t i = framesOffset; i < framesOffset + 4; ++i)
        frames = (frames << 8) | bytes[i];
    return AiffCommonChunk { frames, ExtendedNumber (bytes + rateOffset) };
}

// The frames the header of a WAV or AIFF file declares: from the size of its sample data chunk,
// and for an AIFF also from its COMM chunk, whichever promises more; 0 when neither can be found.
juce::int64 DeclaredFrames (SNDFILE* file, const SF_INFO& info, const SampleFormat& format,
                            const std::optional<AiffCommonChunk>& common)
{
    const bool aiff = format.format == FileFormat::Aiff;
    const juce::int64 promisedByCommon = common ? common->frames : 0;
    SF_CHUNK_INFO wanted {};
    std::strcpy (wanted.id, aiff ? "SSND" : "data");
    wanted.id_size = 4;

    SF_CHUNK_INFO found {};
    auto* chunk = sf_get_chunk_iterator (file, &wanted);
    if (chunk == nullptr || sf_get_chunk_size (chunk, &found) != SF_ERR_NO_ERROR)
        return promisedByCommon;

    constexpr juce::int64 aiffSampleDataPrefix = 8; // the SSND chunk's offset and block size
    const juce::int64 bytes = (juce::int64) found.datalen - (aiff ? aiffSampleDataPrefix : 0);
    const juce::int64 bytesPerFrame = (juce::int64) info.channels * std::max (1, format.bitsPerSample / 8);
    return std::max ({ (juce::int64) 0, bytes / bytesPerFrame, promisedByCommon });
}

juce::String RateText (double rate)
{
    return std::isnan (rate) ? juce::String ("not a number (NaN)") : FormatNumber (rate) + " Hz";
}

juce::int64 CountFrames (SNDFILE* file, int numChannels)
{
    std::vector<float> scratch ((size_t) (countingFrames * numChannels));
    juce::int64 frames = 0;
    for (sf_count_t got; (got = sf_readf_float (file, scratch.data(), countingFrames)) > 0;)
        frames += got;
    return frames;
}

//==============================================================================
constexpr const char* supportedInputs =
    "16, 24 or 32-bit integer, 32 or 64-bit float, mu-law or A-law WAV or AIFF; 16 or 24-bit FLAC; Ogg Vorbis; "
    "Opus; MP3";
constexpr size_t copyChunkBytes = 1 << 16;

[[noreturn]] void Refuse (const juce::String& name, const juce::String& reason)
{
    throw RenderError (("cannot read " + name + ": " + reason).toStdString());
}

juce::String SystemMessage (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

juce::int64 ModificationTime (const struct stat& status)
{
    return (juce::int64) status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec;
}

// Copies a pipe's bytes to its end into an unnamed temporary file (gone when closed, or when the
// process ends however it ends), and returns that file at its start.
int CopyToTemporaryFile (int source, const juce::String& name)
{
    std::unique_ptr<FILE, int (*) (FILE*)> temporary (std::tmpfile(), std::fclose);
    if (temporary == nullptr)
        Refuse (name, "cannot create a temporary file for its contents: " + SystemMessage (errno));
    const int copy = dup (fileno (temporary.get()));

    std::vector<char> chunk (copyChunkBytes);
    for (;;)
    {
        const auto got = read (source, chunk.data(), chunk.size());
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        const int error = errno;
        if (got < 0 || write (copy, chunk.data(), (size_t) got) != got)
        {
            close (copy);
            Refuse (name, got < 0 ? SystemMessage (error) : "cannot keep its contents in a temporary file: " + SystemMessage (errno));
        }
    }
    lseek (copy, 0, SEEK_SET);
    return copy;
}

// A descriptor of the input's bytes, which can seek.
int OpenInput (const juce::String& name)
{
    const auto path = name.toStdString();
    struct stat status;
    if (stat (path.c_str(), &status) != 0)
        Refuse (name, errno == ENOENT ? juce::String ("no such file") : SystemMessage (errno));
    if (S_ISDIR (status.st_mode))
        Refuse (name, "it is a directory");
    if (! S_ISREG (status.st_mode) && ! S_ISFIFO (status.st_mode))
        Refuse (name, "it is a device or another special file; give a file, a pipe or a FIFO");

    const int descriptor = open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        Refuse (name, SystemMessage (errno));
    if (S_ISREG (status.st_mode))
        return descriptor;

    const int copy = CopyToTemporaryFile (descriptor, name);
    close (descriptor);
    return copy;
}

// Why libsndfile could not open the file, from its last error.
juce::String OpeningFailure()
{
    const int error = sf_error (nullptr);
    if (error == SF_ERR_UNRECOGNISED_FORMAT)
        return "not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file";
    auto text = juce::String::fromUTF8 (sf_error_number (error)).trim();
    // What libsndfile says of a rate of 0 or beyond 2^31 Hz in a WAV header.
    if (text.contains ("SF_INFO struct incomplete"))
        return "damaged or malformed: its header gives no usable sample rate or channel count";
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    return "damaged or malformed: " + text;
}

// libsndfile's reader over a duplicate of the input's descriptor, which libsndfile owns: version
// 1.2 closes the descriptor it is given when an open fails, whatever it was told, and the input's
// own must stay open until it is closed, once. Nullptr, and why, when the file does not open.
SNDFILE* OpenReader (int descriptor, SF_INFO& info, juce::String& failure)
{
    const int duplicate = fcntl (descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
    {
        failure = SystemMessage (errno);
        return nullptr;
    }
    const std::lock_guard<std::mutex> turn (LibraryOpens());
    SNDFILE* file = sf_open_fd (duplicate, SFM_READ, &info, SF_TRUE);
    if (file == nullptr)
        failure = OpeningFailure();
    return file;
}

//==============================================================================
class SndfileWriter final : public juce::AudioFormatWriter
{
public:
    SndfileWriter (std::unique_ptr<juce::OutputStream> stream, const SampleFormat& format, double rate, int channels,
                   juce::int64 frames)
        : juce::AudioFormatWriter (stream.release(), Describe (format), rate, (unsigned int) channels,
                                   (unsigned int) format.bitsPerSample),
          companding (format.companding)
    {
        usesFloatingPointData = KeepsSamplesBeyondFullScale (format);
        io.output = output;

        SF_INFO info {};
        info.samplerate = juce::roundToInt (rate);
        info.channels = channels;
        info.format = SndfileFormatOf (format, channels, frames);
        file.reset (io.Open (SFM_WRITE, info));
        if (file != nullptr)
            Configure (format, info.format);
    }

    ~SndfileWriter() override
    {
        file.reset(); // finishes the file while its stream is still there
    }

    bool IsOpen() const noexcept { return file != nullptr; }

    bool write (const int** samples, int numSamples) override
    {
        const auto channels = (size_t) numChannels;
        interleaved.resize ((size_t) numSamples * channels);
        for (size_t channel = 0; channel < channels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                interleaved[(size_t) i * channels + channel] = samples[channel] != nullptr ? samples[channel][i] : 0;

        if (usesFloatingPointData)
            return sf_writef_float (file.get(), reinterpret_cast<const float*> (interleaved.data()), numSamples) == numSamples;

        // libsndfile's mu-law and A-law encoders give the most negative integer a positive sign;
        // one step above it is the same full-scale code with the right sign.
        if (companding != Companding::None)
            std::replace (interleaved.begin(), interleaved.end(), INT_MIN, -INT_MAX);
        return sf_writef_int (file.get(), interleaved.data(), numSamples) == numSamples;
    }

private:
    void Configure (const SampleFormat& format, int sndfileFormat)
    {
        // A float WAV's peak chunk holds the peaks and the time of writing: the header would
        // depend on the samples and could not be sent first. libsndfile adds one to a float WAV
        // as it opens it, and replaces it by a padding chunk when told to leave it out. An RF64
        // has none, and the same command would add one.
        if ((sndfileFormat & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64)
            sf_command (file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

        double level = -1.0;
        if (format.format == FileFormat::OggVorbis)
            level = vorbisCompressionLevel;
        if (format.format == FileFormat::OggOpus)
            level = opusCompressionLevel;
        if (format.format == FileFormat::Mp3)
            level = mp3CompressionLevel;
        if (level >= 0.0)
            sf_command (file.get(), SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
    }

    Companding companding;
    StreamIo io;
    SndfileHandle file;
    std::vector<int> interleaved; // integers, or floats bit for bit
};
} // namespace

//==============================================================================
// The input's descriptor and libsndfile's reader over a duplicate of it, closed together (also
// when the constructor gives up).
struct SndfileSource::Handle
{
    explicit Handle (int inputDescriptor) : descriptor (inputDescriptor) {}
    ~Handle()
    {
        file.reset();
        close (descriptor);
    }

    const int descriptor;
    SndfileHandle file;
};

SndfileSource::SndfileSource (const juce::File& fileToRead)
    : name (fileToRead.getFullPathName()), handle (std::make_unique<Handle> (OpenInput (name)))
{
    descriptor = handle->descriptor;
    struct stat status;
    fstat (descriptor, &status);
    sizeAtOpen = status.st_size;
    modifiedAtOpen = ModificationTime (status);

    SF_INFO info {};
    juce::String failure;
    handle->file.reset (OpenReader (descriptor, info, failure));
    if (handle->file == nullptr)
        Refuse (name, failure);

    const auto coding = CodingOf (info);
    if (! coding.format)
        Refuse (name, coding.unsupported.isNotEmpty() ? coding.unsupported + " is not supported (" + supportedInputs + ")"
                                                      : juce::String ("not a file the tool reads (") + supportedInputs + ")");
    format = *coding.format;
    sampleRate = info.samplerate;
    numChannels = info.channels;

    // Before any decoding, which needs room for a block of every channel.
    if (numChannels != 1 && numChannels != 2)
        throw RenderError ((name + " has " + juce::String (numChannels) + " channels: only mono and stereo are supported").toStdString());
    const auto common = format.format == FileFormat::Aiff ? ReadAiffCommonChunk (handle->file.get()) : std::nullopt;
    const double headerRate = common ? common->sampleRate : sampleRate;
    for (const double rate : { headerRate, sampleRate })
        if (! (rate >= MinimumSampleRate && rate <= MaximumSampleRate))
            throw RenderError ((name + ": sample rate " + RateText (rate) + " is outside 8000 to 384000 Hz").toStdString());
    readsIntegers = ! format.isFloat && ! IsLossy (format.format);

    if (format.format == FileFormat::Wav || format.format == FileFormat::Aiff)
    {
        presentLength = info.frames;
        declaredLength = std::max (DeclaredFrames (handle->file.get(), info, format, common), presentLength);
        return;
    }

    presentLength = CountFrames (handle->file.get(), info.channels);
    const bool announced = info.frames > 0 && info.frames < SF_COUNT_MAX;
    declaredLength = announced ? std::max ((juce::int64) info.frames, presentLength) : presentLength;
    Reopen(); // from the start again, as a fresh decoder reads it
}

SndfileSource::~SndfileSource() = default;

void SndfileSource::Reopen()
{
    handle->file.reset();
    SF_INFO info {};
    juce::String failure;
    if (lseek (descriptor, 0, SEEK_SET) == 0)
        handle->file.reset (OpenReader (descriptor, info, failure));
    if (handle->file == nullptr)
        Refuse (name, "it changed while it was read");
}

int SndfileSource::Read (juce::AudioBuffer<float>& buffer, int count)
{
    const auto channels = (size_t) numChannels;
    interleaved.resize ((size_t) count * channels);
    const auto got = (int) (readsIntegers ? sf_readf_int (handle->file.get(), interleaved.data(), count)
                                          : sf_readf_float (handle->file.get(), reinterpret_cast<float*> (interleaved.data()), count));

    for (size_t channel = 0; channel < channels && (int) channel < buffer.getNumChannels(); ++channel)
    {
        float* destination = buffer.getWritePointer ((int) channel);
        if (readsIntegers)
        {
            constexpr float integerScale = 1.0f / 2147483648.0f; // 2^-31
            for (int i = 0; i < got; ++i)
                destination[i] = (float) interleaved[(size_t) i * channels + channel] * integerScale;
        }
        else
        {
            for (int i = 0; i < got; ++i)
                std::memcpy (destination + i, &interleaved[(size_t) i * channels + channel], sizeof (float));
        }
    }
    return std::max (0, got);
}

bool SndfileSource::IsUnchanged() const
{
    struct stat status;
    return fstat (descriptor, &status) == 0 && status.st_size == sizeAtOpen && ModificationTime (status) == modifiedAtOpen;
}

std::unique_ptr<juce::AudioFormatWriter> CreateSndfileWriter (const SampleFormat& format,
                                                              std::unique_ptr<juce::OutputStream> stream,
                                                              double sampleRate, int numChannels, juce::int64 frames)
{
    auto writer = std::make_unique<SndfileWriter> (std::move (stream), format, sampleRate, numChannels, frames);
    if (! writer->IsOpen())
        return nullptr;
    return writer;
}

float StoredCompandedValue (Companding companding, int sample)
{
    constexpr int anyRate = 8000;
    const SampleFormat format { FileFormat::Wav, 8, false, companding };

    SF_INFO info {};
    info.samplerate = anyRate;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | SubtypeOf (format);

    juce::MemoryOutputStream encoded;
    {
        StreamIo io;
        io.output = &encoded;
        SndfileHandle writing (io.Open (SFM_WRITE, info));
        if (writing == nullptr)
            return 0.0f;
        if (sample == INT_MIN)
            sample = -INT_MAX; // as the writer passes it
        sf_write_int (writing.get(), &sample, 1);
    }

    juce::MemoryInputStream bytes (encoded.getData(), encoded.getDataSize(), false);
    StreamIo io;
    io.input = &bytes;
    SndfileHandle reading (io.Open (SFM_READ, info));
    int decoded = 0;
    if (reading == nullptr || sf_read_int (reading.get(), &decoded, 1) != 1)
        return 0.0f;
    return (float) decoded * (1.0f / 2147483648.0f); // the reading rule (see SndfileInput)
}

} // namespace KestroRender
