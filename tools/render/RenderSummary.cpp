// The render tool's summaries, as text and as JSON (see RenderSummary.h).
#include "RenderSummary.h"

#include "NumberFormat.h"

#include <cmath>

namespace KestroRender
{

namespace
{
// Loudness figures read with one decimal, as loudness meters show them.
juce::String LoudnessText (double value)
{
    // Minus infinity (silence) and any other non-finite value read "-inf". Values within ±0.05
    // print as 0 so that -0.04 shows "0.0" and not "-0.0".
    if (! std::isfinite (value))
        return "-inf";
    return juce::String (NumberFormat::Fixed (value > -0.05 && value < 0.05 ? 0.0 : value, 1));
}

// A plus sign only from 0.05 up, so a change shown as 0.0 has no sign; 1.23 reads "+1.2".
juce::String SignedLoudnessText (double value)
{
    return (value >= 0.05 ? "+" : "") + LoudnessText (value);
}

// When either loudness is minus infinity the difference is infinite or NaN; LoudnessLine then
// leaves the change out, and JsonNumber writes null.
double LoudnessChange (const RenderResult& result)
{
    return result.outputLoudness.integratedLufs - result.inputLoudness.integratedLufs;
}

// A length of 0 means no pre-roll ran: when one does run it takes at least one step of at least
// one sample.
juce::String PrerollText (const RenderResult& result, double sampleRate)
{
    if (result.prerollLength == 0)
        return "no pre-roll (--no-preroll): a fresh instance, whose gain rises from 0 at the start";
    return "pre-roll " + Seconds (result.prerollLength, sampleRate) + " of silence (" + juce::String (result.prerollLength)
           + " samples), " + (result.prerollSettled ? "the gain had settled" : "the gain was still moving at the limit");
}

juce::String LoudnessLine (const RenderResult& result)
{
    const auto& in = result.inputLoudness;
    const auto& out = result.outputLoudness;
    const double change = LoudnessChange (result);
    return LoudnessText (in.integratedLufs) + " LUFS -> " + LoudnessText (out.integratedLufs) + " LUFS"
           + (std::isfinite (change) ? " (" + SignedLoudnessText (change) + " LU)" : juce::String()) + ", range "
           + LoudnessText (in.rangeLu) + " -> " + LoudnessText (out.rangeLu) + " LU, true peak "
           + LoudnessText (in.truePeakDbtp) + " -> " + LoudnessText (out.truePeakDbtp) + " dBTP";
}

// What the latency line says: the whole samples a host compensates, and the fraction it cannot.
juce::String LatencyText (const RenderResult& result)
{
    // With an exact latency of 31.5 and 31 whole samples, the remainder 0.5 is reported as the
    // delay a host cannot compensate either. Without compensation the remainder is not mentioned.
    const double remainder = result.exactLatency - result.latency;
    const auto exact = juce::String (NumberFormat::Shortest (result.exactLatency));
    if (! result.latencyCompensated)
        return "latency " + exact + " samples, kept (output is longer by " + juce::String (result.latency) + " samples)";
    if (remainder == 0.0)
        return "latency " + exact + " samples, compensated";
    return "latency " + exact + " samples, " + juce::String (result.latency) + " compensated (the output stays "
           + juce::String (NumberFormat::Shortest (remainder)) + " samples late, as in a host)";
}

// A written peak of 0 gives minus infinity, which Decibels shows as "-inf" and JsonNumber as null.
double WrittenPeakDb (const RenderReport& report)
{
    return 20.0 * std::log10 ((double) report.written.peak);
}

//==============================================================================
juce::String JsonString (const juce::String& text)
{
    juce::String quoted ("\"");
    for (auto character = text.getCharPointer(); ! character.isEmpty(); ++character)
    {
        const auto c = *character;
        if (c == '"' || c == '\\')
            quoted << '\\' << juce::String::charToString (c);
        else if (c == '\n')
            quoted << "\\n";
        else if (c < 0x20)
            quoted << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            quoted << juce::String::charToString (c);
    }
    return quoted + "\"";
}

// JSON has no infinity or NaN, so these become null, as the header promises for silence.
juce::String JsonNumber (double value)
{
    return std::isfinite (value) ? juce::String (NumberFormat::Shortest (value)) : juce::String ("null");
}

juce::String JsonBool (bool value)
{
    return value ? "true" : "false";
}

// An object's members, in the order they were added.
class JsonObject
{
public:
    // json must already be JSON text; the key is quoted here. Keys are not checked, so a repeated
    // key appears twice.
    JsonObject& Raw (const char* key, const juce::String& json)
    {
        members.add (JsonString (key) + ":" + json);
        return *this;
    }
    JsonObject& Text (const char* key, const juce::String& text) { return Raw (key, JsonString (text)); }
    JsonObject& Number (const char* key, double value) { return Raw (key, JsonNumber (value)); }
    JsonObject& Count (const char* key, juce::int64 value) { return Raw (key, juce::String (value)); }
    JsonObject& Bool (const char* key, bool value) { return Raw (key, JsonBool (value)); }
    JsonObject& Object (const char* key, const JsonObject& object) { return Raw (key, object.ToString()); }

    // Members are joined with commas and no spaces, keeping the summary on one line.
    juce::String ToString() const { return "{" + members.joinIntoString (",") + "}"; }

private:
    juce::StringArray members;
};

JsonObject LevelsJson (const LevelSummary& levels, const LoudnessFigures& loudness)
{
    return JsonObject()
        .Number ("peak_dbfs", levels.PeakDb())
        .Number ("rms_dbfs", levels.RmsDb())
        .Number ("integrated_lufs", loudness.integratedLufs)
        .Number ("loudness_range_lu", loudness.rangeLu)
        .Number ("true_peak_dbtp", loudness.truePeakDbtp);
}

// Each knob's name becomes a key and its displayed text a string value, in the order the settings
// come.
JsonObject SettingsJson (const std::vector<KnobSetting>& settings)
{
    JsonObject object;
    for (const auto& setting : settings)
        object.Text (setting.name.toRawUTF8(), setting.text);
    return object;
}

// No warnings give "[]", so the field is always an array.
juce::String WarningsJson (const juce::StringArray& warnings)
{
    juce::StringArray quoted;
    for (const auto& warning : warnings)
        quoted.add (JsonString (warning));
    return "[" + quoted.joinIntoString (",") + "]";
}

// "-" names standard output, as on the command line.
juce::String OutputName (const OutputTarget& output)
{
    return output.isStandardOutput ? juce::String ("-") : output.file.getFullPathName();
}
} // namespace

//==============================================================================
juce::String Decibels (double db)
{
    // Values within ±0.005 print as 0.00 instead of "-0.00".
    if (std::isinf (db))
        return "-inf";
    return juce::String (NumberFormat::Fixed (db > -0.005 && db < 0.005 ? 0.0 : db, 2));
}

// 72000 samples at 48000 Hz read "1.500 s".
juce::String Seconds (juce::int64 samples, double sampleRate)
{
    return juce::String (NumberFormat::Fixed ((double) samples / sampleRate, 3)) + " s";
}

// Reads the result without looking at report.error, so it is meant only for a render that
// succeeded.
void PrintSummary (const RenderReport& report, std::ostream& out)
{
    const auto& result = report.result;
    const bool lossy = IsLossy (report.outputFormat.format);
    out << report.request.input.getFullPathName() << " -> " << report.request.output.GetName() << "\n"
        << "  " << FormatNumber (report.sampleRate) << " Hz, " << (report.numChannels == 1 ? "mono" : "stereo") << ", "
        << Describe (report.inputFormat) << " -> " << Describe (report.outputFormat) << ", "
        << Seconds (report.inputLength, report.sampleRate) << "\n"
        << "  settings: " << report.settingsText << "\n"
        << "  " << LatencyText (result) << "\n"
        << "  " << PrerollText (result, report.sampleRate) << "\n"
        << "  input:  peak " << Decibels (result.input.PeakDb()) << " dBFS, RMS " << Decibels (result.input.RmsDb())
        << " dBFS\n"
        << "  output: peak " << Decibels (result.output.PeakDb()) << " dBFS, RMS " << Decibels (result.output.RmsDb())
        << " dBFS\n"
        << "  loudness: " << LoudnessLine (result) << "\n"
        << "  written: peak " << Decibels (WrittenPeakDb (report)) << " dBFS" << (lossy ? " given to the encoder" : "")
        << ", " << juce::String (report.written.clippedSamples) << " samples clipped\n"
        << "  largest gain reduction: compressor " << Decibels (ReductionDb (result.compressorReduction))
        << " dB, limiter " << Decibels (ReductionDb (result.limiterReduction)) << " dB\n";
    // An empty juce::File() means no plot was asked for, and the line is left out.
    if (report.request.plot != juce::File())
        out << "  plot: " << report.request.plot.getFullPathName() << "\n";
}

// input, output and plot come first in every case; plot is null when none was asked for.
void PrintJsonSummary (const RenderReport& report, std::ostream& out)
{
    const auto& request = report.request;
    JsonObject summary;
    summary.Text ("input", request.input.getFullPathName())
        .Text ("output", OutputName (request.output))
        .Raw ("plot", request.plot == juce::File() ? juce::String ("null") : JsonString (request.plot.getFullPathName()));

    // A failed render adds only its error and warnings and ends there, so no numeric field appears
    // in its line.
    if (report.error.isNotEmpty())
    {
        summary.Text ("error", report.error).Raw ("warnings", WarningsJson (report.warnings));
        out << summary.ToString() << "\n";
        return;
    }

    const auto& result = report.result;
    const auto rate = report.sampleRate;
    summary.Number ("sample_rate", rate)
        .Count ("channels", report.numChannels)
        .Text ("input_format", Describe (report.inputFormat))
        .Text ("output_format", Describe (report.outputFormat))
        .Count ("input_samples", report.inputLength)
        .Count ("declared_input_samples", report.declaredLength)
        .Count ("output_samples", result.outputLength)
        .Number ("input_seconds", (double) report.inputLength / rate)
        .Number ("output_seconds", (double) result.outputLength / rate)
        .Object ("settings", SettingsJson (report.settings))
        .Count ("latency_samples", result.latency)
        .Number ("latency_exact_samples", result.exactLatency)
        .Bool ("latency_compensated", result.latencyCompensated)
        .Count ("preroll_samples", result.prerollLength)
        .Number ("preroll_seconds", (double) result.prerollLength / rate)
        .Bool ("preroll_settled", result.prerollSettled)
        .Object ("input_levels", LevelsJson (result.input, result.inputLoudness))
        .Object ("output_levels", LevelsJson (result.output, result.outputLoudness))
        .Number ("loudness_change_lu", LoudnessChange (result))
        .Object ("written", JsonObject()
                                .Number ("peak_dbfs", WrittenPeakDb (report))
                                .Count ("clipped_samples", report.written.clippedSamples)
                                .Bool ("lossy", IsLossy (report.outputFormat.format)))
        .Object ("gain_reduction_db", JsonObject()
                                          .Number ("compressor", ReductionDb (result.compressorReduction))
                                          .Number ("limiter", ReductionDb (result.limiterReduction)))
        .Raw ("warnings", WarningsJson (report.warnings));
    // One object per line, ended by a newline, so a batch of renders gives one line each.
    out << summary.ToString() << "\n";
}

} // namespace KestroRender
