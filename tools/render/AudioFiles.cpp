#include "AudioFiles.h"

#include "RenderErrors.h"

#include <optional>

namespace KestroRender
{

namespace
{
[[noreturn]] void Fail (const juce::String& message)
{
    throw RenderError (message.toStdString());
}

std::optional<FileFormat> FormatOfExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav" || extension == ".wave")
        return FileFormat::Wav;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return FileFormat::Aiff;
    return std::nullopt;
}

std::unique_ptr<juce::AudioFormat> MakeFormat (FileFormat format)
{
    if (format == FileFormat::Aiff)
        return std::make_unique<juce::AiffAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

// Tries both formats on the file's bytes, whatever its name says.
std::unique_ptr<juce::AudioFormatReader> OpenReader (const juce::File& file, FileFormat& format)
{
    for (const auto candidate : { FileFormat::Wav, FileFormat::Aiff })
    {
        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (! stream->openedOk())
            return {};

        if (auto reader = std::unique_ptr<juce::AudioFormatReader> (
                MakeFormat (candidate)->createReaderFor (stream.get(), false)))
        {
            stream.release(); // the reader owns it now
            format = candidate;
            return reader;
        }
    }
    return {};
}
} // namespace

juce::String Describe (const SampleFormat& format)
{
    return juce::String (format.bitsPerSample) + "-bit " + (format.isFloat ? "float " : "")
           + (format.format == FileFormat::Aiff ? "AIFF" : "WAV");
}

//==============================================================================
InputFile::InputFile (const juce::File& fileToRead) : file (fileToRead)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        Fail ("cannot read " + name + ": no such file");

    reader = OpenReader (file, sampleFormat.format);
    if (reader == nullptr)
        Fail ("cannot read " + name + ": not a WAV or AIFF file, or not readable");

    sampleFormat.bitsPerSample = (int) reader->bitsPerSample;
    sampleFormat.isFloat = reader->usesFloatingPointData;

    const bool supportedDepth = sampleFormat.isFloat ? sampleFormat.bitsPerSample == 32
                                                     : (sampleFormat.bitsPerSample == 16
                                                        || sampleFormat.bitsPerSample == 24
                                                        || sampleFormat.bitsPerSample == 32);
    if (! supportedDepth)
        Fail (name + ": " + Describe (sampleFormat)
              + " is not supported (16, 24 or 32-bit integer, or 32-bit float)");

    if (reader->numChannels != 1 && reader->numChannels != 2)
        Fail (name + " has " + juce::String (reader->numChannels) + " channels: only mono and stereo are supported");

    if (! (reader->sampleRate >= MinimumSampleRate && reader->sampleRate <= MaximumSampleRate))
        Fail (name + ": sample rate " + juce::String (reader->sampleRate) + " Hz is outside 8000 to 384000 Hz");
}

void InputFile::ReadNext (juce::AudioBuffer<float>& buffer, int count)
{
    if (! reader->read (&buffer, 0, count, position, true, true))
        Fail ("cannot read " + file.getFullPathName() + " at sample " + juce::String (position));
    position += count;
}

//==============================================================================
SampleFormat ChooseOutputFormat (const SampleFormat& input, const juce::File& output, bool floatOutput)
{
    SampleFormat format = input;
    format.format = FormatOfExtension (output).value_or (input.format);

    if (floatOutput || format.bitsPerSample == 32)
    {
        format.bitsPerSample = 32;
        format.isFloat = true;
    }

    if (format.format == FileFormat::Aiff && format.bitsPerSample == 32)
        Fail ("cannot write " + output.getFullPathName()
              + ": AIFF holds 16 or 24-bit samples here; name a .wav OUT for 32-bit float");

    return format;
}

//==============================================================================
OutputFile::OutputFile (const juce::File& targetFile, const SampleFormat& format, double sampleRate, int numChannels)
    : target (targetFile)
{
    const auto name = target.getFullPathName();
    if (target.isDirectory())
        Fail ("cannot write " + name + ": it is a directory");
    if (! target.getParentDirectory().isDirectory())
        Fail ("cannot write " + name + ": no such directory " + target.getParentDirectory().getFullPathName());

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (! stream->openedOk())
        Fail ("cannot write " + name + ": " + stream->getStatus().getErrorMessage());

    writer.reset (MakeFormat (format.format)->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                               format.bitsPerSample, {}, 0));
    if (writer == nullptr)
        Fail ("cannot write " + name + " as " + Describe (format));
    stream.release(); // the writer owns it now
}

OutputFile::~OutputFile()
{
    writer.reset(); // closes the temporary file before it is deleted
}

void OutputFile::Write (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    if (! writer->writeFromAudioSampleBuffer (buffer, startSample, count))
        Fail ("cannot write " + target.getFullPathName() + ": writing failed (disk full?)");
}

void OutputFile::Commit()
{
    writer.reset(); // writes the final header
    if (! temporary->overwriteTargetFileWithTemporary())
        Fail ("cannot write " + target.getFullPathName() + ": cannot replace it");
}

void WriteAudioFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, const SampleFormat& format,
                     double sampleRate)
{
    OutputFile output (target, format, sampleRate, buffer.getNumChannels());
    output.Write (buffer, 0, buffer.getNumSamples());
    output.Commit();
}

} // namespace KestroRender
