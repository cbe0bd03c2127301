// The render tool's audio formats and the choice of OUT's format (see FileFormats.h).
#include "FileFormats.h"

#include "NumberFormat.h"
#include "RenderErrors.h"

#include <algorithm>
#include <initializer_list>

namespace KestroRender
{

namespace
{
// The rates each coding's encoder takes, in Hz; none of them resamples.
constexpr double opusRates[] = { 8000.0, 12000.0, 16000.0, 24000.0, 48000.0 };
// These are the MPEG-1, MPEG-2 and MPEG-2.5 audio sample rates.
constexpr double mp3Rates[] = { 8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0 };
// CheckRateFits' message states this limit in its own text, so a change here needs a change there
// too.
constexpr double highestVorbisRate = 200000.0; // the highest rate the Vorbis encoder has a set-up for

// The FormatOfExtension lookup runs through the table rows in order. An extension should appear in
// only one row.
struct FormatName
{
    FileFormat format;
    const char* name;
    std::initializer_list<const char*> extensions; // the first is the usual one
};

// Every FileFormat needs a row, because EntryOf dereferences its search result without checking
// for the end.
const FormatName formatNames[] = {
    { FileFormat::Wav, "WAV", { ".wav", ".wave" } },
    { FileFormat::Aiff, "AIFF", { ".aiff", ".aif", ".aifc" } },
    { FileFormat::Flac, "FLAC", { ".flac" } },
    { FileFormat::OggVorbis, "Ogg Vorbis", { ".ogg", ".oga" } },
    { FileFormat::OggOpus, "Opus", { ".opus" } },
    { FileFormat::Mp3, "MP3", { ".mp3" } },
};

const FormatName& EntryOf (FileFormat format)
{
    return *std::find_if (std::begin (formatNames), std::end (formatNames),
                          [format] (const FormatName& entry) { return entry.format == format; });
}

[[noreturn]] void Refuse (const juce::File& output, const juce::String& reason)
{
    // An empty juce::File stands for standard output, as ChooseOutputFormat's callers pass it. The
    // error is a UsageError because the command line asked for this coding.
    const auto name = output == juce::File() ? juce::String ("standard output") : output.getFullPathName();
    throw UsageError (("cannot write " + name + ": " + reason).toStdString());
}

bool IsInteger (const SampleFormat& coding, std::initializer_list<int> depths)
{
    // Only linear integer PCM counts. Float or companded codings fail whatever their depth: 8-bit
    // mu-law fails even though it has a depth.
    return ! coding.isFloat && coding.companding == Companding::None
           && std::find (depths.begin(), depths.end(), coding.bitsPerSample) != depths.end();
}

// The input's coding as the output format holds it, when no option names one.
SampleFormat DefaultCoding (const SampleFormat& input, FileFormat output)
{
    SampleFormat coding = input;
    coding.format = output;

    if (IsLossy (output))
        return { output, 0, false, Companding::None };

    if (IsLossy (input.format))
        coding = { output, 32, true, Companding::None };
    // As before 32-bit integer samples were written as 32-bit float.
    else if (output == FileFormat::Wav && IsInteger (input, { 32 }))
        coding.isFloat = true;

    // For example, a 32-bit float WAV written as .aiff becomes 24-bit, a mu-law input written as
    // .flac becomes 24-bit, and a 16-bit input written as .flac stays 16-bit.
    if ((output == FileFormat::Flac || output == FileFormat::Aiff) && ! IsInteger (coding, { 16, 24 }))
        coding = { output, 24, false, Companding::None };
    return coding;
}

// Why the format cannot hold the coding, or nothing when it can.
std::optional<juce::String> Unfit (const SampleFormat& coding)
{
    switch (coding.format)
    {
        case FileFormat::Wav:
            return std::nullopt; // every coding the tool knows
        case FileFormat::Aiff:
            if (IsInteger (coding, { 16, 24 }))
                return std::nullopt;
            return juce::String ("AIFF holds 16 or 24-bit samples here; give --bits 16 or 24, or name a .wav OUT for "
                                 "float, mu-law or A-law");
        case FileFormat::Flac:
            if (IsInteger (coding, { 16, 24 }))
                return std::nullopt;
            return juce::String ("FLAC holds 16 or 24-bit integer samples here (--bits 16 or 24); name a .wav OUT for "
                                 "32-bit or float samples");
        case FileFormat::OggVorbis:
        case FileFormat::OggOpus:
        case FileFormat::Mp3:
            // --bits always sets a depth and --float sets isFloat, so either option with a lossy
            // format is refused.
            if (coding.bitsPerSample == 0 && ! coding.isFloat && coding.companding == Companding::None)
                return std::nullopt;
            return NameOf (coding.format)
                   + juce::String (" is a lossy coding without a bit depth: leave out --bits and --float, or name a "
                                   ".wav or .flac OUT");
    }
    // This is reached only for a value outside the enum's listed formats.
    return std::nullopt;
}

template <size_t count>
juce::String RatesText (const double (&rates)[count])
{
    juce::StringArray texts;
    for (const auto rate : rates)
        texts.add (juce::String (NumberFormat::Significant (rate / 1000.0, 6)));
    const auto last = texts[texts.size() - 1];
    texts.remove (texts.size() - 1);
    // The last rate is set apart so the list reads "a, b or c kHz".
    return texts.joinIntoString (", ") + " or " + last + " kHz";
}

template <size_t count>
bool IsOneOf (double rate, const double (&rates)[count])
{
    // The comparison is exact: 44100.0 matches, while 44099.9 does not.
    return std::find (std::begin (rates), std::end (rates), rate) != std::end (rates);
}
} // namespace

juce::String NameOf (FileFormat format)
{
    return EntryOf (format).name;
}

bool IsLossy (FileFormat format) noexcept
{
    return format == FileFormat::OggVorbis || format == FileFormat::OggOpus || format == FileFormat::Mp3;
}

bool KeepsSamplesBeyondFullScale (const SampleFormat& format) noexcept
{
    return format.isFloat || IsLossy (format.format);
}

juce::String Describe (const SampleFormat& format)
{
    const auto name = NameOf (format.format);
    if (IsLossy (format.format))
        return name;
    if (format.companding != Companding::None)
        return (format.companding == Companding::MuLaw ? "mu-law " : "A-law ") + name;
    // For example, {Wav, 24, false} gives "24-bit WAV" and {Wav, 32, true} gives "32-bit float
    // WAV".
    return juce::String (format.bitsPerSample) + "-bit " + (format.isFloat ? "float " : "") + name;
}

std::optional<FileFormat> FormatOfExtension (const juce::File& file)
{
    // The extension includes its dot and is lower-cased, so ".WAV" matches. A file without an
    // extension yields an empty text and so no format.
    const auto extension = file.getFileExtension().toLowerCase();
    for (const auto& entry : formatNames)
        for (const auto* candidate : entry.extensions)
            if (extension == candidate)
                return entry.format;
    return std::nullopt;
}

juce::String ExtensionOf (FileFormat format)
{
    return *EntryOf (format).extensions.begin();
}

std::optional<FileFormat> FormatOfName (const juce::String& name)
{
    const auto typed = name.trim().toLowerCase();
    // These two aliases are not extensions. Every other name goes through the extension table via
    // a made-up file name, so "FLAC" becomes ".flac", and "wave" and "aifc" work too.
    if (typed == "aif")
        return FileFormat::Aiff;
    if (typed == "vorbis")
        return FileFormat::OggVorbis;
    return FormatOfExtension (juce::File ("/name." + typed));
}

std::optional<SampleFormat> CodingOfName (const juce::String& name)
{
    const auto typed = name.trim().toLowerCase();
    const auto microSign = juce::String (juce::CharPointer_UTF8 ("\xc2\xb5")); // U+00B5
    const auto greekMu = juce::String (juce::CharPointer_UTF8 ("\xce\xbc"));   // U+03BC

    if (typed == "16" || typed == "24" || typed == "32")
        return SampleFormat { FileFormat::Wav, typed.getIntValue(), false, Companding::None };
    // getIntValue reads the leading digits, so "32f" gives 32 and "64f" gives 64.
    if (typed == "32f" || typed == "64f")
        return SampleFormat { FileFormat::Wav, typed.getIntValue(), true, Companding::None };
    for (const auto& spelling : { juce::String ("mulaw"), juce::String ("mu-law"), juce::String ("ulaw"),
                                  juce::String ("u-law"), microSign + "-law", greekMu + "-law" })
        if (typed == spelling)
            return SampleFormat { FileFormat::Wav, 8, false, Companding::MuLaw };
    if (typed == "alaw" || typed == "a-law")
        return SampleFormat { FileFormat::Wav, 8, false, Companding::ALaw };
    return std::nullopt;
}

SampleFormat ChooseOutputFormat (const SampleFormat& input, const juce::File& output, const OutputFormatRequest& request)
{
    // The format comes from --format, else OUT's extension, else the input's format. Standard
    // output, which has no extension, takes the input's.
    const auto format = request.format ? *request.format : FormatOfExtension (output).value_or (input.format);

    SampleFormat coding = DefaultCoding (input, format);
    // Overrides apply in order, so --bits wins over --float: "--float --bits 16" gives 16-bit
    // integer.
    if (request.floatOutput)
        coding = { format, 32, true, Companding::None };
    if (request.coding)
    {
        coding = *request.coding;
        // The placeholder format that CodingOfName returns is replaced here.
        coding.format = format;
    }

    // The check runs after all overrides. For example, a .flac OUT with --float is refused with
    // FLAC's reason.
    if (const auto reason = Unfit (coding))
        Refuse (output, *reason);
    return coding;
}

SampleFormat ChooseOutputFormat (const SampleFormat& input, const juce::File& output, bool floatOutput)
{
    OutputFormatRequest request;
    request.floatOutput = floatOutput;
    return ChooseOutputFormat (input, output, request);
}

void CheckRateFits (const SampleFormat& format, double sampleRate, const juce::String& outputName)
{
    juce::String holds;
    // Rates are checked apart from the coding because this needs the input's rate. For example, a
    // 44.1 kHz input is refused for .opus but accepted for .mp3.
    if (format.format == FileFormat::OggOpus && ! IsOneOf (sampleRate, opusRates))
        holds = "Opus holds audio at " + RatesText (opusRates) + " only";
    else if (format.format == FileFormat::Mp3 && ! IsOneOf (sampleRate, mp3Rates))
        holds = "MP3 holds audio at " + RatesText (mp3Rates) + " only";
    else if (format.format == FileFormat::OggVorbis && sampleRate > highestVorbisRate)
        holds = "Ogg Vorbis holds audio at rates up to 200 kHz only";

    // The error is a UsageError because the command line chose the format.
    if (holds.isNotEmpty())
        throw UsageError (("cannot write " + outputName + ": " + holds + ", and IN is at "
                           + juce::String (NumberFormat::Significant (sampleRate / 1000.0, 6)) + " kHz; the tool does not resample: convert "
                           + "IN's rate first, or choose another format (e.g. .flac)")
                              .toStdString());
}

} // namespace KestroRender
