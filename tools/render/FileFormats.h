// The audio file formats and sample codings the render tool reads and writes, their names on the
// command line, and the choice of OUT's format from its name, the options and the input.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace KestroRender
{

enum class FileFormat
{
    Wav,
    Aiff,
    Flac,
    OggVorbis,
    OggOpus,
    Mp3
};

// 8-bit logarithmic codings of telephone audio (G.711), stored in WAV.
enum class Companding
{
    None,
    MuLaw,
    ALaw
};

// The sample format of an audio file: 16, 24 or 32-bit integer, 32 or 64-bit float, mu-law or
// A-law, or a lossy coding (Ogg Vorbis, Opus, MP3), which has no bit depth (0).
struct SampleFormat
{
    FileFormat format = FileFormat::Wav;
    int bitsPerSample = 24;
    bool isFloat = false;
    Companding companding = Companding::None;
};

// "WAV", "AIFF", "FLAC", "Ogg Vorbis", "Opus", "MP3".
juce::String NameOf (FileFormat format);

bool IsLossy (FileFormat format) noexcept;

// Whether the file holds samples beyond full scale as they are (float and lossy files), or clips
// them at full scale (integer and companded files).
bool KeepsSamplesBeyondFullScale (const SampleFormat& format) noexcept;

juce::String Describe (const SampleFormat& format); // "24-bit WAV", "32-bit float WAV", "mu-law WAV", "MP3"

// Sample rates the tool accepts.
static constexpr double MinimumSampleRate = 8000.0;
static constexpr double MaximumSampleRate = 384000.0;

// The format an extension names (".wav", ".flac", ".ogg", ".opus", ".mp3", ...), any case.
std::optional<FileFormat> FormatOfExtension (const juce::File& file);
// The usual extension of a format: ".wav", ".aiff", ".flac", ".ogg", ".opus", ".mp3".
juce::String ExtensionOf (FileFormat format);

// A --format value: wav, aiff (aif), flac, ogg (vorbis), opus, mp3; any case.
std::optional<FileFormat> FormatOfName (const juce::String& name);

// A --bits value: 16, 24, 32 (integer), 32f, 64f (float), mulaw (ulaw, u-law, mu-law, µ-law),
// alaw (a-law); any case. The result's format field is unused.
std::optional<SampleFormat> CodingOfName (const juce::String& name);

// What the command line says about OUT's format; unset fields follow OUT's name and the input.
struct OutputFormatRequest
{
    std::optional<FileFormat> format;   // --format
    std::optional<SampleFormat> coding; // --bits
    bool floatOutput = false;           // --float: 32-bit float
};

// The format OUT is written in: --format, else the file type its extension names, else the
// input's; the coding --bits or --float ask for, else the input's where the format holds it:
//   WAV    16, 24, 32-bit integer, 32 or 64-bit float, mu-law, A-law. A 32-bit integer input
//          gives 32-bit float unless --bits 32 asks for integers; a lossy input gives 32-bit float.
//   AIFF, FLAC   16 or 24-bit integer; an input of another coding gives 24 bits.
//   Ogg Vorbis, Opus, MP3: lossy, no bit depth.
// A coding the format cannot hold throws UsageError naming what it holds (the command line asked
// for it). Standard output has
// no extension: pass juce::File().
SampleFormat ChooseOutputFormat (const SampleFormat& input, const juce::File& output, const OutputFormatRequest& request);
SampleFormat ChooseOutputFormat (const SampleFormat& input, const juce::File& output, bool floatOutput);

// Throws UsageError when the format the command line chose cannot hold audio at this rate (Opus: 8, 12, 16, 24 or
// 48 kHz; MP3: 8 to 48 kHz rates of MPEG audio; Ogg Vorbis: up to 200 kHz). The tool never
// resamples. outputName is the name used in the message.
void CheckRateFits (const SampleFormat& format, double sampleRate, const juce::String& outputName);

} // namespace KestroRender
