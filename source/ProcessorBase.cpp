// The processor base: oversampled per-sample driver, settings block and preset list.
#include "ProcessorBase.h"

#include "NumberFormat.h"
#include "NumberReader.h"
#include "PlatformServices.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ctime>

namespace juce
{

namespace
{
constexpr uint32 settingsMagic = 0x21324356; // "VC2!" little-endian, the framework's XML block

// A sample that is not a number would poison every recursive state for ever: it reads as 0.
// Written as a max, a min and a mask (value == value is false only for not-a-number), the
// forms that vectorise.
inline float LimitInput (float value, float lowest, float highest) noexcept
{
    const float raised = value > lowest ? value : lowest;
    const float limited = highest < raised ? highest : raised;
    return value == value ? limited : 0.0f;
}

// Keeps a function out of line and out of constant propagation (GCC's noipa; other compilers
// only keep it out of line).
#if defined (__GNUC__) && ! defined (__clang__)
 #define KESTRO_OPAQUE_FUNCTION [[gnu::noipa]]
#else
 #define KESTRO_OPAQUE_FUNCTION [[gnu::noinline]]
#endif

// The limits depend on nothing but the sample, so a whole run is limited in one vectorised
// pass before the samples are processed one by one. The limits stay run-time values: with the
// constants folded in, GCC replaces the min and max instructions by longer compare-and-blend
// sequences.
KESTRO_OPAQUE_FUNCTION void LimitInputs (float* samples, size_t count, float lowest, float highest) noexcept
{
    for (size_t i = 0; i < count; ++i)
        samples[i] = LimitInput (samples[i], lowest, highest);
}

uint32 ReadLittleEndian32 (const uint8* bytes) noexcept
{
    return (uint32) bytes[0] | ((uint32) bytes[1] << 8) | ((uint32) bytes[2] << 16) | ((uint32) bytes[3] << 24);
}

// UTF-8 as the standard defines it: shortest forms only, no surrogates, nothing above
// U+10FFFF. The framework's own check also lets through overlong forms ("\xc1\x87" for "G"),
// which its strings decode as one character but count and copy as another: such a name came
// out of a save cut in the middle of its bytes, and the save no longer loaded.
bool IsStrictUtf8 (const uint8* text, int length) noexcept
{
    for (int i = 0; i < length;)
    {
        const uint8 lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        uint8 low = 0x80, high = 0xbf; // the allowed range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)       extra = 1;
        else if (lead == 0xe0)                  { extra = 2; low = 0xa0; }
        else if (lead == 0xed)                  { extra = 2; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  extra = 2;
        else if (lead == 0xf0)                  { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  extra = 3;
        else if (lead == 0xf4)                  { extra = 3; high = 0x8f; }
        else                                    return false;

        if (length - i <= extra || text[i + 1] < low || text[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

std::unique_ptr<XmlElement> ParseSettingsBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    auto* bytes = static_cast<const uint8*> (data);
    if (ReadLittleEndian32 (bytes) != settingsMagic)
        return {};

    // The framework reads the length as a signed int: from 2^31 on it is negative and the
    // block applies nothing.
    const auto declaredLength = ReadLittleEndian32 (bytes + 4);
    if (declaredLength < 1 || declaredLength > (uint32) std::numeric_limits<int32>::max())
        return {};

    const auto available = (uint32) (sizeInBytes - 8);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);

    // The text ends at its first zero byte, as the block's terminating zero ends it. The
    // framework's UTF-8 check stops there too, but its string would keep the bytes behind it,
    // and its parser steps over a zero after an unfinished character reference.
    const auto textLength = (int) strnlen (text, (size_t) jmin (declaredLength, available));
    if (textLength < 1)
        return {};

    // Bytes that are not UTF-8 are no XML text; the framework's string would read past them.
    if (! IsStrictUtf8 (reinterpret_cast<const uint8*> (text), textLength))
        return {};

    // Only the document element's tag and attributes carry settings, so its content is not
    // parsed: the framework's parser recurses once per nested element and never returns from
    // some malformed content, and a damaged or hostile block must not crash or hang the host.
    // The framework's parser also steps over the character after an unfinished character
    // reference ("&#x" with no ";"), past the end when the text ends there: trailing
    // whitespace, which XML ignores after the document, keeps that step inside the text.
    return XmlDocument (String::fromUTF8 (text, textLength) + " ").getDocumentElement (true);
}

String FormatNormalised (float value)
{
    // A negative zero, which a host may give a switch, prints as 0.0000.
    char text[64];
    NumberFormat::Print (text, sizeof (text), "%.4f", value == 0.0f ? 0.0 : (double) value);
    return text;
}

// A stored parameter value. Earlier versions formatted values with the host's locale, so a
// host running under a comma-decimal locale saved "0,3000", which reads as 0 (output gain off,
// the track silent). Exactly that form, digits, a comma and the writer's four decimals, is
// read with the comma as the decimal point; anything else is read as a decimal number.
double ReadStoredValue (const String& text)
{
    auto p = text.getCharPointer();
    if (*p == '-')
        ++p;

    int wholeDigits = 0;
    for (; p.isDigit(); ++p)
        ++wholeDigits;

    if (wholeDigits > 0 && *p == ',')
    {
        int decimals = 0;
        for (++p; p.isDigit(); ++p)
            ++decimals;
        if (decimals == 4 && p.isEmpty())
            return NumberReader::ReadDecimal (text.replaceCharacter (',', '.'));
    }
    return NumberReader::ReadDecimal (text);
}

String CurrentUtcTime()
{
    const std::time_t now = std::time (nullptr);
    std::tm utc {};
    gmtime_r (&now, &utc);
    char text[30];
    std::strftime (text, sizeof (text), "%FT%TZ", &utc);
    return text;
}
} // namespace

AudioProcessorQuorvel::AudioProcessorQuorvel()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", AudioChannelSet::stereo(), true)
                          .withOutput ("Output", AudioChannelSet::stereo(), true)),
      presetStateBlock (65536, true),
      scratchA (PlatformServices::AllocateZeroedFloats (ScratchLength)),
      scratchB (PlatformServices::AllocateZeroedFloats (ScratchLength))
{
}

AudioProcessorQuorvel::~AudioProcessorQuorvel()
{
    if (listeningToParameters)
    {
        listeningToParameters = false;
        for (auto* parameter : getParameters())
            if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
                withId->removeListener (this);
    }
}

void AudioProcessorQuorvel::ProcessPerBuffer (AudioBuffer<float>&, int) {}

void AudioProcessorQuorvel::parameterValueChanged (int, float) { RequestPreCalculate(); }

void AudioProcessorQuorvel::parameterGestureChanged (int, bool) {}

double AudioProcessorQuorvel::GetProcessingSampleRate()
{
    const double hostRate = getSampleRate();
    if (hostRate > 999.0 && hostRate < 10000000001.0)
        lastValidSampleRate = hostRate;
    return lastValidSampleRate * oversamplingFactor.load();
}

void AudioProcessorQuorvel::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    maxBlockSize = (size_t) jmax (1, maximumExpectedSamplesPerBlock);
    RequestPreCalculate();
    RegisterAsParameterListener();
    PrepareOversampling();
}

void AudioProcessorQuorvel::releaseResources() {}

void AudioProcessorQuorvel::RegisterAsParameterListener()
{
    if (listeningToParameters)
        return;

    listeningToParameters = true;
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            withId->addListener (this);
}

bool AudioProcessorQuorvel::OversamplerMatches (int factor, int channelCount) const noexcept
{
    if ((int) builtOversamplingFactor != factor)
        return false;
    return oversampler == nullptr || builtOversamplerChannels == channelCount;
}

void AudioProcessorQuorvel::PrepareOversampling()
{
    const int channelCount = jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    if (channelCount < 1)
        return;

    // processBlock may be running: replace the oversampler only between two blocks.
    const ScopedLock lock (getCallbackLock());
    const int factor = oversamplingFactor;
    if (! OversamplerMatches (factor, channelCount))
        BuildOversampler (factor, channelCount);
}

void AudioProcessorQuorvel::BuildOversampler (int factor, int channelCount)
{
    builtOversamplingFactor = (float) factor;
    oversampler.reset();

    size_t stages = 0;
    for (int remaining = factor; remaining >= 2; remaining /= 2)
        ++stages;

    oversampler = std::make_unique<Oversampler> ((size_t) channelCount, stages);
    oversampler->reset();
    oversampler->initProcessing (maxBlockSize);
    builtOversamplerChannels = channelCount;
    oversamplerBlockSize = maxBlockSize;
    setLatencySamples ((int) oversampler->getLatencyInSamples());
}

void AudioProcessorQuorvel::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    const ScopedNoDenormals noDenormals;

    const int inputChannels = getTotalNumInputChannels();
    const int outputChannels = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    const int factor = oversamplingFactor;

    if (buffer.getNumChannels() < 1)
        return;

    if (! OversamplerMatches (factor, buffer.getNumChannels()))
        BuildOversampler (factor, buffer.getNumChannels());

    for (int channel = inputChannels; channel < jmin (outputChannels, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    RegisterAsParameterListener();

    // Longer blocks than the oversampler was prepared for go through in chunks; the
    // oversampler's filters run on, so the result is the same as for smaller blocks.
    const bool throughOversampler = factor != 1 && oversampler != nullptr;
    const int chunkLimit = throughOversampler ? (int) oversamplerBlockSize : jmax (1, numSamples);

    int start = 0;
    do
    {
        const int count = jmin (numSamples - start, chunkLimit);
        ProcessChunk (buffer, start, count);
        start += count;
    } while (start < numSamples);
}

void AudioProcessorQuorvel::ProcessChunk (AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int factor = oversamplingFactor;
    const bool stereo = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;
    const int processingCount = jmin (roundToInt ((double) numSamples * factor), ScratchLength);

    ProcessPerBuffer (buffer, processingCount);

    if (numSamples == 0)
        return;

    if (processingCount == numSamples || oversampler == nullptr)
    {
        float* left = buffer.getWritePointer (0, startSample);
        float* right = stereo ? buffer.getWritePointer (1, startSample) : left;
        ProcessPairs (left, right, (size_t) numSamples, stereo);
        return;
    }

    dsp::AudioBlock<float> block (buffer);
    auto chunk = block.getSubBlock ((size_t) startSample, (size_t) numSamples);
    auto upsampled = oversampler->processSamplesUp (chunk);
    float* left = upsampled.getChannelPointer (0);
    float* right = stereo ? upsampled.getChannelPointer (1) : left;
    ProcessPairs (left, right, upsampled.getNumSamples(), stereo);
    oversampler->processSamplesDown (chunk);
}

void AudioProcessorQuorvel::ProcessPairs (float* left, float* right, size_t count, bool stereo) noexcept
{
    RunPairs (left, right, count, stereo, [this] (StereoSample in) { return ProcessPerSample (in); });
}

void AudioProcessorQuorvel::LimitRun (float* left, float* right, size_t count, bool stereo) noexcept
{
    LimitInputs (left, count, -30.0f, 20.0f);
    if (stereo)
        LimitInputs (right, count, -20.0f, 20.0f);
}

//==============================================================================
String AudioProcessorQuorvel::HostNameFromPath (const String& executablePath)
{
    const String path = executablePath.replaceCharacter ('\\', '/');

    StringArray components;
    int begin = 0;
    for (;;)
    {
        const int slash = path.indexOfChar (begin, '/');
        if (slash < 0)
        {
            components.add (path.substring (begin));
            break;
        }
        components.add (path.substring (begin, slash));
        begin = slash + 1;
    }

    const int count = components.size();
    if (count < 2)
        return {};

    const int first = jmax (1, count / 2);
    return components.joinIntoString ("/", first, count - first);
}

void AudioProcessorQuorvel::getStateInformation (MemoryBlock& destData)
{
    XmlElement settings ("settings");

    extraAttributes["plugin"] = getName();
    extraAttributes["pluginversion"] = String (VersionNumber);
    extraAttributes["date_modified"] = CurrentUtcTime();
    extraAttributes["daw"] = HostNameFromPath (File::getSpecialLocation (File::hostApplicationPath).getFullPathName());
    extraAttributes["samplerate"] = String ((int64) getSampleRate());
    extraAttributes["username"] = PlatformServices::UserFullName();

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            settings.setAttribute (withId->paramID, FormatNormalised (withId->getValue()));
            extraAttributes.erase (withId->paramID);
        }
    }

    for (const auto& [name, text] : extraAttributes)
        settings.setAttribute (name, text);

    copyXmlToBinary (settings, destData);
}

void AudioProcessorQuorvel::setStateInformation (const void* data, int sizeInBytes)
{
    const auto settings = ParseSettingsBlock (data, sizeInBytes);
    if (settings == nullptr || ! settings->getTagName().equalsIgnoreCase ("settings"))
    {
        RequestPreCalculate();
        return;
    }

    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;

        float value = withId->getValue();
        if (settings->hasAttribute (withId->paramID))
            value = (float) ReadStoredValue (settings->getStringAttribute (withId->paramID));

        // 0..1; not-a-number and negative zero (which a switch would keep) become 0.
        value = std::isnan (value) || value == 0.0f ? 0.0f : jlimit (0.0f, 1.0f, value);
        withId->setValue (value);
    }

    extraAttributes.clear();
    for (int i = 0; i < settings->getNumAttributes(); ++i)
    {
        const String name = settings->getAttributeName (i);
        const String text = settings->getAttributeValue (i);
        if (name.isNotEmpty() && text.isNotEmpty())
            extraAttributes.emplace (name, text);
    }

    RequestPreCalculate();
}

//==============================================================================
void AudioProcessorQuorvel::AddPreset (const char* name, const char* attributes)
{
    presets.push_back ({ String::fromUTF8 (name), String::fromUTF8 (attributes) });
}

int AudioProcessorQuorvel::getNumPrograms()
{
    if (presets.empty())
        AddPreset ("Default", "");
    return (int) presets.size();
}

int AudioProcessorQuorvel::getCurrentProgram() { return currentProgram; }

void AudioProcessorQuorvel::setCurrentProgram (int index)
{
    currentProgram = index;

    if (preCalculateRequested.load())
        return;
    if (getNumPrograms() < 2 || currentProgram == loadedProgram)
        return;
    if (! isPositiveAndBelow (index, (int) presets.size()))
        return;

    loadedProgram = currentProgram;

    const String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings "
                        + presets[(size_t) index].attributes + " />";
    const auto settings = parseXML (text);
    if (settings == nullptr)
        return; // a preset text that does not form a settings element applies nothing

    copyXmlToBinary (*settings, presetStateBlock);
    setStateInformation (presetStateBlock.getData(), (int) presetStateBlock.getSize());
}

const String AudioProcessorQuorvel::getProgramName (int index)
{
    if (presets.empty())
        AddPreset ("Default", "");
    return isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name : String();
}

void AudioProcessorQuorvel::changeProgramName (int, const String&)
{
    if (presets.empty())
        AddPreset ("Default", "");
}

} // namespace juce
