// The hostile-input corpus (see HostileInputs.h).
#include "HostileInputs.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace HostileInputs
{

namespace
{
// With 16-bit stereo samples, 4410 frames give 17640 bytes of sample data (4 bytes a frame).
constexpr int frames = 4410; // 0.1 s at 44.1 kHz: long enough to render, short enough for a checker
// The sine's phase step and the AIFF default rate use this value; the WAV default writes its own
// integer 44100.
constexpr double rate = 44100.0;

// Bytes appended in either byte order.
class Bytes
{
public:
    // The byte order set here applies only to U16, U32 and Extended. Text and Raw append their
    // bytes unchanged.
    explicit Bytes (bool bigEndian) : big (bigEndian) {}

    // strlen leaves out the terminating NUL, so a four-letter chunk id adds exactly four bytes.
    Bytes& Text (const char* text)
    {
        data.append (text, std::strlen (text));
        return *this;
    }
    // Only the low 16 bits are written, so 0x12345 would be written as 0x2345.
    Bytes& U16 (unsigned value) { return Unsigned (value, 2); }
    // Only the low 32 bits of the 64-bit value are written; callers may pass products that are
    // wider than this.
    Bytes& U32 (juce::uint64 value) { return Unsigned (value, 4); }
    Bytes& Raw (const juce::MemoryBlock& block)
    {
        data.append (block.getData(), block.getSize());
        return *this;
    }

    // An 80-bit IEEE extended number, as AIFF gives its rate (big-endian).
    Bytes& Extended (double value)
    {
        // A value of 0.0 leaves both fields at zero, which gives ten zero bytes.
        unsigned exponent = 0;
        juce::uint64 mantissa = 0;
        if (std::isnan (value))
        {
            // The exponent is all ones and the mantissa's top two bits are set: the explicit
            // integer bit and the quiet bit of the extended format.
            exponent = 0x7fff;
            mantissa = 0xc000000000000000ull;
        }
        else if (value != 0.0)
        {
            int binaryExponent = 0;
            // For 44100, frexp gives 0.6729... and e = 16. The exponent becomes 16 - 1 + 16383 =
            // 16398 (0x400E). Because the fraction is at least 0.5, scaling it by 2^64 puts its
            // leading 1 in bit 63, the format's explicit integer bit.
            const double fraction = std::frexp (value, &binaryExponent); // value = fraction * 2^e, fraction in [0.5, 1)
            exponent = (unsigned) (binaryExponent - 1 + 16383);
            mantissa = (juce::uint64) std::ldexp (fraction, 64);
        }
        // The result is 2 exponent bytes followed by 8 mantissa bytes, the high word first. Each
        // part uses the big-endian order of the AIFF Bytes, so the 10 bytes come out in big-endian
        // order.
        U16 (exponent);
        return Unsigned (mantissa >> 32, 4).Unsigned (mantissa & 0xffffffffu, 4);
    }

    // The field is public so that builders can read the assembled bytes or Raw-append them into an
    // enclosing chunk.
    juce::MemoryBlock data;

private:
    // The most significant byte goes first when big is set. For example, 0x0102 in 2 bytes is
    // written as 01 02, or as 02 01 in little-endian order.
    Bytes& Unsigned (juce::uint64 value, int size)
    {
        for (int i = 0; i < size; ++i)
        {
            const int shift = 8 * (big ? size - 1 - i : i);
            const auto byte = (char) ((value >> shift) & 0xff);
            data.append (&byte, 1);
        }
        return *this;
    }

    bool big;
};

// A 16-bit stereo sine, in either byte order.
juce::MemoryBlock Samples16 (int count, bool bigEndian)
{
    Bytes samples (bigEndian);
    for (int i = 0; i < count; ++i)
    {
        // The cast to short and then to unsigned sign-extends negative samples, and the mask keeps
        // 16 bits, so -1 is written as 0xFFFF. The amplitude of 8000 is about -12 dBFS of the
        // 16-bit full scale.
        const auto value = (unsigned) (short) std::lround (8000.0 * std::sin (2.0 * M_PI * 440.0 * i / rate));
        // Both channels get the same sample, so count frames take count * 4 bytes.
        samples.U16 (value & 0xffff).U16 (value & 0xffff);
    }
    return samples.data;
}

// Float samples, with the values given repeated over a stereo file.
juce::MemoryBlock FloatSamples (int count, const std::vector<float>& values)
{
    // The bytes are always little-endian, as a WAV float file stores them.
    Bytes samples (false);
    for (int i = 0; i < count * 2; ++i)
    {
        juce::uint32 bits;
        // The values cycle across interleaved samples, not across frames. With the nine values
        // given below, the left channel of frame 0 gets 0.25, its right channel gets -0.25, and
        // frame 1 starts at 0.5.
        const float value = values[(size_t) i % values.size()];
        // memcpy copies the float's bit pattern into the integer, so U32 writes the IEEE bytes
        // unchanged.
        std::memcpy (&bits, &value, sizeof (bits));
        samples.U32 (bits);
    }
    return samples.data;
}

// The defaults build a correct 16-bit stereo 44.1 kHz PCM WAV. Each hostile case below changes one
// field.
struct WavFields
{
    // A format tag of 1 means integer PCM; the float cases set 3, IEEE float.
    unsigned formatTag = 1;
    unsigned channels = 2;
    juce::uint64 sampleRate = 44100;
    unsigned bits = 16;
    // This is the size declared in the chunk header. The sixteen bytes of format fields are
    // written only when it is at least 16, so 0 gives a chunk with an empty body.
    juce::uint64 fmtSize = 16;
    bool fmtChunk = true, dataChunk = true, dataFirst = false;
    juce::int64 dataSize = -1; // -1: the samples' size
    juce::MemoryBlock samples = Samples16 (frames, false);
};

juce::MemoryBlock Wav (const WavFields& fields)
{
    // For the defaults this is 2 * 16 / 8 = 4 bytes. With 65535 channels it is 131070; for 32-bit
    // float stereo it is 8.
    const unsigned blockAlign = fields.channels * fields.bits / 8;
    Bytes fmt (false);
    fmt.Text ("fmt ").U32 (fields.fmtSize);
    if (fields.fmtSize >= 16)
        fmt.U16 (fields.formatTag).U16 (fields.channels).U32 (fields.sampleRate).U32 (fields.sampleRate * blockAlign).U16 (blockAlign).U16 (fields.bits);

    Bytes data (false);
    // The declared size can differ from the bytes that follow, but all the samples are always
    // appended.
    data.Text ("data").U32 (fields.dataSize >= 0 ? (juce::uint64) fields.dataSize : fields.samples.getSize()).Raw (fields.samples);

    Bytes body (false);
    body.Text ("WAVE");
    // Data comes before fmt only when dataFirst is set. A chunk whose flag is off is left out
    // entirely.
    if (fields.dataFirst && fields.dataChunk)
        body.Raw (data.data);
    if (fields.fmtChunk)
        body.Raw (fmt.data);
    if (! fields.dataFirst && fields.dataChunk)
        body.Raw (data.data);

    Bytes file (false);
    // The RIFF size counts the body, from "WAVE" on. For the defaults that is 4 + 24 + 17648 =
    // 17676, which makes a 17684-byte file.
    file.Text ("RIFF").U32 (body.data.getSize()).Raw (body.data);
    return file.data;
}

// The defaults describe a correct 16-bit stereo AIFF of 4410 frames at 44.1 kHz.
struct AiffFields
{
    // 18 bytes are 2 for channels, 4 for frames, 2 for the bit depth and 10 for the extended rate.
    juce::uint64 commSize = 18;
    unsigned channels = 2;
    juce::uint64 frameCount = frames;
    double sampleRate = rate;
};

juce::MemoryBlock Aiff (const AiffFields& fields)
{
    Bytes comm (true);
    comm.Text ("COMM").U32 (fields.commSize);
    if (fields.commSize >= 18)
        comm.U16 (fields.channels).U32 (fields.frameCount).U16 (16).Extended (fields.sampleRate);

    // The sample data always holds 4410 frames, whatever frameCount says. A frameCount of 3 *
    // frames therefore declares 0.3 s with only 0.1 s present.
    const auto samples = Samples16 (frames, true);
    Bytes ssnd (true);
    // The size adds 8 bytes for the offset and block-size fields, both written as 0.
    ssnd.Text ("SSND").U32 (samples.getSize() + 8).U32 (0).U32 (0).Raw (samples);

    Bytes body (true);
    body.Text ("AIFF").Raw (comm.data).Raw (ssnd.data);
    Bytes file (true);
    file.Text ("FORM").U32 (body.data.getSize()).Raw (body.data);
    return file.data;
}

// A size beyond the block copies the whole block, so a cut can never read past its source.
juce::MemoryBlock Cut (const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock (block.getData(), std::min (size, block.getSize()));
}

// The block holds only the characters, without a terminating NUL.
juce::MemoryBlock Text (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}
} // namespace

std::vector<Case> MakeCorpus()
{
    // These two correct files are the base for the cut, misnamed and well-formed cases.
    const auto wav = Wav ({});
    const auto aiff = Aiff ({});
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    WavFields floats;
    floats.formatTag = 3;
    floats.bits = 32;
    floats.samples = FloatSamples (frames, { 0.25f, -0.25f, 0.5f, -0.5f, 0.1f, -0.1f, 0.2f, -0.2f, 0.3f });
    // The copy keeps the float tag and 32 bits and changes only the samples. Infinity lands in the
    // right channel of frame 0 and NaN in the right channel of frame 1.
    auto nonFinite = floats;
    nonFinite.samples = FloatSamples (frames, { 0.25f, infinity, -0.25f, nan, 0.1f, 0.2f, -0.1f, 0.3f, 0.4f, -0.3f });

    // Each of these starts from the correct defaults and gets one change below.
    WavFields emptyFmt, noData, noFmt, dataFirst, emptyData, manyChannels, rateZero, rateHuge, badTag, hugeData;
    emptyFmt.fmtSize = 0;
    noData.dataChunk = false;
    noFmt.fmtChunk = false;
    dataFirst.dataFirst = true;
    emptyData.samples = {};
    manyChannels.channels = 65535;
    rateZero.sampleRate = 0;
    rateHuge.sampleRate = 4000000000u;
    badTag.formatTag = 0x9999;
    // The header declares 0x7ffffff0 bytes, nearly 2 GiB, while only 17640 bytes follow.
    hugeData.dataSize = 0x7ffffff0;

    AiffFields commEmpty, allFrames, threeTimesTheFrames, aiffRateZero, aiffRateHuge, aiffRateNan, aiffManyChannels;
    commEmpty.commSize = 0;
    allFrames.frameCount = 0xffffffffu;
    threeTimesTheFrames.frameCount = 3 * frames;
    aiffRateZero.sampleRate = 0.0;
    aiffRateHuge.sampleRate = 4.0e9;
    // Extended writes its own fixed NaN pattern, whatever NaN is passed.
    aiffRateNan.sampleRate = std::nan ("");
    aiffManyChannels.channels = 65535;

    // The expected texts are parts of the first error line, so a shared prefix like this one can
    // stand alone.
    const std::string malformed = "damaged or malformed";
    const std::string noRate = malformed + ": its header gives no usable sample rate or channel count";
    const std::string notAudio = "not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file";
    // Status 0 together with a non-empty text is a case that must succeed but still print a notice
    // on its first error line.
    return {
        { "a WAV as it should be", "in.wav", wav, 0, "" },
        { "a float WAV as it should be", "float.wav", Wav (floats), 0, "" },
        { "an AIFF as it should be", "in.aiff", aiff, 0, "" },
        { "a WAV cut in its samples", "cut.wav", Cut (wav, wav.getSize() / 2), 0, "the audio data end" },
        { "a data chunk larger than the file", "huge-data.wav", Wav (hugeData), 0, "the audio data end" },
        { "an AIFF cut in its samples", "cut.aiff", Cut (aiff, aiff.getSize() / 2), 0, "the audio data end" },
        { "a WAV cut in its header", "header.wav", Cut (wav, 30), 1, malformed + ": Error in WAV file. No 'data' chunk marker" },
        { "an AIFF cut in its header", "header.aiff", Cut (aiff, 30), 1, malformed },
        { "an empty file", "empty.wav", {}, 1, notAudio },
        { "text named .wav", "text.wav", Text ("not audio at all, only words\n"), 1, notAudio },
        { "a 0-byte fmt chunk", "empty-fmt.wav", Wav (emptyFmt), 1, malformed + ": Error in WAV/W64/RF64 file. Short 'fmt ' chunk" },
        { "no fmt chunk", "no-fmt.wav", Wav (noFmt), 1, malformed },
        { "no data chunk", "no-data.wav", Wav (noData), 1, malformed + ": Error in WAV file. No 'data' chunk marker" },
        { "the data chunk before the fmt chunk", "data-first.wav", Wav (dataFirst), 1, malformed },
        { "a data chunk of 0 bytes", "no-samples.wav", Wav (emptyData), 1, "holds no audio samples" },
        { "an unknown sample coding", "coding.wav", Wav (badTag), 1, malformed + ": Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk" },
        { "65535 channels in a WAV", "channels.wav", Wav (manyChannels), 1, malformed + ": Too many channels specified" },
        { "a WAV at 0 Hz", "rate-0.wav", Wav (rateZero), 1, noRate },
        { "a WAV at 4e9 Hz", "rate-4e9.wav", Wav (rateHuge), 1, noRate },
        { "a 0-byte COMM chunk", "comm-empty.aiff", Aiff (commEmpty), 1, malformed + ": Bad channel count" },
        { "an AIFF frame count of 0xFFFFFFFF", "all-frames.aiff", Aiff (allFrames), 0, "its header declares; rendering the 0.100 s present" },
        { "an AIFF frame count beyond its samples", "more-frames.aiff", Aiff (threeTimesTheFrames), 0,
          "the audio data end 0.200 s before the 0.300 s its header declares; rendering the 0.100 s present" },
        { "65535 channels in an AIFF", "channels.aiff", Aiff (aiffManyChannels), 1, malformed + ": Bad channel count" },
        { "an AIFF at 0 Hz", "rate-0.aiff", Aiff (aiffRateZero), 1, "rate-0.aiff: sample rate 0 Hz is outside 8000 to 384000 Hz" },
        { "an AIFF at 4e9 Hz", "rate-4e9.aiff", Aiff (aiffRateHuge), 1, "rate-4e9.aiff: sample rate 4e+09 Hz is outside 8000 to 384000 Hz" },
        { "an AIFF at NaN Hz", "rate-nan.aiff", Aiff (aiffRateNan), 1, "rate-nan.aiff: sample rate not a number (NaN) is outside" },
        { "a WAV named .flac", "wav.flac", wav, 0, "" },
        { "an AIFF named .mp3", "aiff.mp3", aiff, 0, "" },
        { "a WAV named .aiff", "wav.aiff", wav, 0, "" },
        { "text named .mp3", "text.mp3", Text ("ID3 but nothing after it"), 1, notAudio },
        { "inf and NaN in a float WAV", "non-finite.wav", Wav (nonFinite), 1, "samples are not finite (inf or NaN)" },
    };
}

} // namespace HostileInputs
