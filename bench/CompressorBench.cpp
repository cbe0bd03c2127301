// The whole processor per host frame against its floor, JUCE's oversampler alone measured in
// the same run; beside it the processor's own oversampler at each vector width, the packaged
// VST3 through JUCE's hosting, and peer plug-ins from the system's LV2 folders on the same input.
#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AudioThreadProbe.h"
#include "Oversampler.h"
#include "PerformanceReport.h"
#include "PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace juce
{
// The message loop's own step (juce_events), for delivering a hosted plug-in's messages.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

//==============================================================================
namespace
{
constexpr double referenceRate = 48000.0;
constexpr int referenceBlock = 512;
constexpr int signalLength = 65536; // host frames; every block size divides it
constexpr int warmUpFrames = 24000; // past mode 2's start-up hold and the gains' fade-in

enum class InputKind
{
    Normal,
    Denormal,
    Silent
};

// A loud/quiet programme: two tones and noise under a slow level swing of about 30 dB, from
// -33 to -3 dBFS, so that the cases at -20 dB and the level-following modes compress and
// release in turn (at the default threshold of 0 dB the detector stays below it).
juce::AudioBuffer<float> MakeProgramme()
{
    juce::AudioBuffer<float> signal (2, signalLength);
    juce::Random random (7);
    for (int i = 0; i < signalLength; ++i)
    {
        const double t = i / referenceRate;
        const double swing = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1.5 * t);
        const double level = std::pow (10.0, (-33.0 + 30.0 * swing) / 20.0);
        const double tones = 0.6 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                             + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 1234.5 * t);
        for (int c = 0; c < 2; ++c)
        {
            const double noise = 0.1 * (2.0 * random.nextDouble() - 1.0);
            signal.setSample (c, i, (float) (level * (tones * (c == 0 ? 1.0 : 0.8) + noise)));
        }
    }
    return signal;
}

juce::AudioBuffer<float> MakeDenormals()
{
    juce::AudioBuffer<float> signal (2, signalLength);
    juce::Random random (11);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signalLength; ++i)
            signal.setSample (c, i, 1.0e-39f * (2.0f * random.nextFloat() - 1.0f)); // below FLT_MIN
    return signal;
}

const juce::AudioBuffer<float>& Signal (InputKind kind)
{
    static const auto programme = MakeProgramme();
    static const auto denormals = MakeDenormals();
    static const auto silence = [] {
        juce::AudioBuffer<float> zeros (2, signalLength);
        zeros.clear();
        return zeros;
    }();

    switch (kind)
    {
        case InputKind::Denormal: return denormals;
        case InputKind::Silent: return silence;
        case InputKind::Normal: break;
    }
    return programme;
}

// A run of consecutive host blocks of a looped signal, filled before the run is timed, so
// that only the processing is measured. Channels past the second stay silent.
class Burst
{
public:
    Burst (InputKind kind, int channels, int blockSize, int blocks)
        : source (Signal (kind)), blockLength (blockSize), audio (channels, blockSize * blocks)
    {
        audio.clear();
    }

    int Blocks() const noexcept { return audio.getNumSamples() / blockLength; }

    void Refill() noexcept
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockLength)
        {
            for (int c = 0; c < juce::jmin (audio.getNumChannels(), source.getNumChannels()); ++c)
                audio.copyFrom (c, start, source, c, position, blockLength);
            position = (position + blockLength) % signalLength;
        }
    }

    // The block as a host hands it over: a buffer referring to its part of the run.
    juce::AudioBuffer<float> Block (int index) noexcept
    {
        return { audio.getArrayOfWritePointers(), audio.getNumChannels(), index * blockLength, blockLength };
    }

private:
    const juce::AudioBuffer<float>& source;
    const int blockLength;
    juce::AudioBuffer<float> audio;
    int position = 0;
};

//==============================================================================
// One block up and down, as inside the processor base's processBlock (denormals flushed); the
// upsampled block is kept alive so that nothing of the up stage is optimised away. For JUCE's
// oversampler and ours alike.
template <typename AnyOversampler>
void RunUpAndDown (AnyOversampler& oversampler, juce::AudioBuffer<float>& buffer) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    juce::dsp::AudioBlock<float> block (buffer);
    auto upsampled = oversampler.processSamplesUp (block);
    benchmark::DoNotOptimize (upsampled.getChannelPointer (0));
    benchmark::ClobberMemory();
    oversampler.processSamplesDown (block);
}

// The floor: the oversampler configuration of the processor base, up then down, in place.
class Floor
{
public:
    explicit Floor (int blockSize)
        : oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false)
    {
        oversampler.reset();
        oversampler.initProcessing ((size_t) blockSize);
    }

    void Process (juce::AudioBuffer<float>& buffer) noexcept { RunUpAndDown (oversampler, buffer); }

private:
    juce::dsp::Oversampling<float> oversampler;
};

// CPU time of this thread: time the scheduler gives to other processes is not counted.
double ThreadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// Bursts of at least 8192 frames: the clock is read once per burst, and the cache refills
// after a switch between floor and subject are a small part of either.
int BurstBlocks (int blockSize) { return juce::jmax (16, 8192 / blockSize); }

// Times the subject in bursts of blocks and, before each burst, a burst of floor blocks of
// the same length on the same signal, so that the ratio compares the two under the same
// conditions (the machine's load and clock change from one second to the next). The floor
// always runs in blocks of 512, so that the ratios of two block sizes compare the subject
// alone. Each benchmark iteration is one burst; the benchmark's time is the subject's alone.
template <typename ProcessBlock>
void MeasureAgainstFloor (benchmark::State& state, int blockSize, InputKind inputKind, int channels,
                          ProcessBlock&& processBlock)
{
    const int blocks = BurstBlocks (blockSize);
    Floor floor (referenceBlock);
    Burst floorInput (inputKind, 2, referenceBlock, blocks * blockSize / referenceBlock),
        input (inputKind, channels, blockSize, blocks);
    double subjectSeconds = 0.0, floorSeconds = 0.0;

    for (auto _ : state)
    {
        floorInput.Refill();
        input.Refill();

        const double floorStart = ThreadSeconds();
        for (int i = 0; i < floorInput.Blocks(); ++i)
        {
            auto block = floorInput.Block (i);
            floor.Process (block);
        }
        const double subjectStart = ThreadSeconds();
        for (int i = 0; i < blocks; ++i)
        {
            auto block = input.Block (i);
            processBlock (block);
            benchmark::ClobberMemory();
        }
        const double subjectEnd = ThreadSeconds();

        floorSeconds += subjectStart - floorStart;
        subjectSeconds += subjectEnd - subjectStart;
        state.SetIterationTime (subjectEnd - subjectStart);
    }

    const auto frames = (double) state.iterations() * blocks * blockSize;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["ns_per_frame"] = subjectSeconds * 1.0e9 / frames;
    state.counters["floor_ns_per_frame"] = floorSeconds * 1.0e9 / frames;
    state.counters["ratio_to_floor"] = subjectSeconds / floorSeconds;
}

// The processor base's own oversampler at one vector width, stereo, up then down, in place,
// against the floor it reproduces.
void OversamplerAlone (benchmark::State& state, Oversampler::InstructionSet instructionSet)
{
    if (! Oversampler::IsAvailable (instructionSet))
    {
        state.SkipWithError ("skipped: this processor lacks the instruction set");
        return;
    }

    Oversampler oversampler (2, Oversampler::defaultStages, instructionSet);
    oversampler.initProcessing ((size_t) referenceBlock);
    MeasureAgainstFloor (state, referenceBlock, InputKind::Normal, 2,
                         [&] (juce::AudioBuffer<float>& buffer) { RunUpAndDown (oversampler, buffer); });
}

// The floor on its own, for the absolute figures.
void FloorAlone (benchmark::State& state, int blockSize)
{
    const int blocks = BurstBlocks (blockSize);
    Floor floor (blockSize);
    Burst input (InputKind::Normal, 2, blockSize, blocks);

    double seconds = 0.0;
    for (auto _ : state)
    {
        input.Refill();
        const double start = ThreadSeconds();
        for (int i = 0; i < blocks; ++i)
        {
            auto block = input.Block (i);
            floor.Process (block);
        }
        const double elapsed = ThreadSeconds() - start;
        seconds += elapsed;
        state.SetIterationTime (elapsed);
    }

    const auto frames = (double) state.iterations() * blocks * blockSize;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["ns_per_frame"] = seconds * 1.0e9 / frames;
}

//==============================================================================
// A setting as a host makes it: a parameter found by name, set from a text.
struct HostedSetting
{
    juce::String parameter; // the parameter's name as the plug-in shows it
    juce::String text;      // the wanted position: a scale point's label, or a number in the port's unit
    bool gain = false;      // a linear gain, also shown in dB
    float value = -1.0f;    // when not negative, the normalised value, set as is (several of this
                            // plug-in's modes share one name)
};

struct Setting
{
    const char* id;
    float value;
};

struct ProcessorCase
{
    std::string name;
    std::vector<Setting> settings;
    bool bypassed = false;
    int blockSize = referenceBlock;
    InputKind input = InputKind::Normal;
};

std::unique_ptr<KestroCompressorAudioProcessor> MakeProcessor (const ProcessorCase& setup)
{
    std::unique_ptr<KestroCompressorAudioProcessor> processor (
        static_cast<KestroCompressorAudioProcessor*> (createPluginFilter()));
    processor->setRateAndBufferSizeDetails (referenceRate, setup.blockSize);
    processor->prepareToPlay (referenceRate, setup.blockSize);

    for (const auto& setting : setup.settings)
        for (auto* parameter : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (withId->paramID == setting.id)
                    parameter->setValueNotifyingHost (setting.value);
    return processor;
}

// The case's settings as the processor shows them, by parameter name: what the hosted form
// is set to, and the read-back the tables print.
std::vector<HostedSetting> TextsOf (KestroCompressorAudioProcessor& processor, const ProcessorCase& setup)
{
    std::vector<HostedSetting> texts;
    for (const auto& setting : setup.settings)
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (withId->paramID == setting.id)
                    texts.push_back ({ parameter->getName (100), parameter->getCurrentValueAsText(), false,
                                       parameter->getValue() });
    return texts;
}

juce::String Describe (const std::vector<HostedSetting>& texts)
{
    juce::StringArray shown;
    for (const auto& text : texts)
        shown.add (text.parameter + " = " + text.text + " (" + juce::String (text.value, 4) + ")");
    return shown.joinIntoString (", ");
}

void Process (KestroCompressorAudioProcessor& processor, juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::MidiBuffer midi;
    if (bypassed)
        processor.processBlockBypassed (buffer, midi);
    else
        processor.processBlock (buffer, midi);
}

void Processor (benchmark::State& state, const ProcessorCase& setup)
{
    auto processor = MakeProcessor (setup);
    state.SetLabel (Describe (TextsOf (*processor, setup)).toStdString());

    // The first blocks: polling catches up, the gains and the hold of mode 2 settle.
    Burst warmUp (InputKind::Normal, 2, setup.blockSize, warmUpFrames / setup.blockSize);
    warmUp.Refill();
    for (int i = 0; i < warmUp.Blocks(); ++i)
    {
        auto block = warmUp.Block (i);
        Process (*processor, block, setup.bypassed);
    }

    AudioThreadProbe::Reset();
    int64_t blocks = 0;
    MeasureAgainstFloor (state, setup.blockSize, setup.input, 2, [&] (juce::AudioBuffer<float>& block) {
        const AudioThreadProbe::Armed armed;
        Process (*processor, block, setup.bypassed);
        ++blocks;
    });
    state.counters["allocs_per_block"] = (double) AudioThreadProbe::allocations.load() / (double) juce::jmax ((int64_t) 1, blocks);
}

// One knob automated at every block, as a host's automation lane moves it, against the same
// processor with every knob still, the two timed in alternate bursts on the same signal. Each
// block of the automated one first sets the threshold to the next point of a slow ramp.
void AutomatedKnob (benchmark::State& state, int blockSize)
{
    ProcessorCase setup { "hard_defaults", {} };
    setup.blockSize = blockSize;
    auto still = MakeProcessor (setup), automated = MakeProcessor (setup);
    auto* knob = automated->thresholdParam;

    Burst warmUp (InputKind::Normal, 2, blockSize, warmUpFrames / blockSize);
    warmUp.Refill();
    for (int i = 0; i < warmUp.Blocks(); ++i)
        for (auto* processor : { still.get(), automated.get() })
        {
            auto block = warmUp.Block (i);
            Process (*processor, block, false);
        }

    const int blocks = BurstBlocks (blockSize);
    Burst stillInput (InputKind::Normal, 2, blockSize, blocks), automatedInput (InputKind::Normal, 2, blockSize, blocks);
    constexpr int rampSteps = 1000;
    int rampPosition = 0;
    double stillSeconds = 0.0, automatedSeconds = 0.0;

    for (auto _ : state)
    {
        stillInput.Refill();
        automatedInput.Refill();

        const double stillStart = ThreadSeconds();
        for (int i = 0; i < blocks; ++i)
        {
            auto block = stillInput.Block (i);
            Process (*still, block, false);
            benchmark::ClobberMemory();
        }
        const double automatedStart = ThreadSeconds();
        for (int i = 0; i < blocks; ++i)
        {
            rampPosition = (rampPosition + 1) % rampSteps;
            knob->setValueNotifyingHost (0.3f + 0.4f * (float) rampPosition / (float) rampSteps);
            auto block = automatedInput.Block (i);
            Process (*automated, block, false);
            benchmark::ClobberMemory();
        }
        const double automatedEnd = ThreadSeconds();

        stillSeconds += automatedStart - stillStart;
        automatedSeconds += automatedEnd - automatedStart;
        state.SetIterationTime (automatedEnd - automatedStart);
    }

    const auto frames = (double) state.iterations() * blocks * blockSize;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["ns_per_frame"] = automatedSeconds * 1.0e9 / frames;
    state.counters["still_ns_per_frame"] = stillSeconds * 1.0e9 / frames;
    state.counters["ratio_to_still"] = automatedSeconds / stillSeconds;
}

//==============================================================================
// Other plug-ins, hosted through JUCE's plug-in formats as a DAW hosts them: the peers (LV2
// plug-ins installed system-wide) and this plug-in's own packaged VST3.
struct PeerCase
{
    std::string name; // as the tables show it
    juce::String uri;
    std::vector<HostedSetting> settings;
};

juce::AudioProcessorParameter* FindParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// What the plug-in reads back: a scale point's label must be the wanted one, a number must
// be the wanted one to float precision (JUCE's LV2 hosting maps the normalised value
// linearly onto the port's range and back).
bool ReadsAsWanted (const HostedSetting& setting, const juce::String& readBack, float value)
{
    if (setting.value >= 0.0f && std::abs (value - setting.value) > 1.0e-6f)
        return false;
    if (readBack == setting.text)
        return true;
    if (! setting.text.containsOnly ("0123456789.-+eE"))
        return false;
    const double wanted = setting.text.getDoubleValue(), read = readBack.getDoubleValue();
    return std::abs (read - wanted) <= 1.0e-5 * juce::jmax (1.0, std::abs (wanted));
}

// Sets each parameter from its text. Returns an empty text, or what went wrong.
juce::String Apply (juce::AudioPluginInstance& instance, const std::vector<HostedSetting>& settings)
{
    for (const auto& setting : settings)
    {
        auto* parameter = FindParameter (instance, setting.parameter);
        if (parameter == nullptr)
            return "no parameter \"" + setting.parameter + "\"";
        parameter->setValueNotifyingHost (setting.value >= 0.0f ? setting.value
                                                                : parameter->getValueForText (setting.text));
    }
    return {};
}

// "name = text" for each setting as the plug-in reads it back, or what does not read as
// wanted.
juce::String ReadBack (juce::AudioPluginInstance& instance, const std::vector<HostedSetting>& settings,
                       juce::String& error)
{
    juce::StringArray texts;
    for (const auto& setting : settings)
    {
        auto* parameter = FindParameter (instance, setting.parameter);
        const auto readBack = parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String ("(missing)");
        const float value = parameter != nullptr ? parameter->getValue() : -1.0f;
        auto shown = setting.parameter + " = " + readBack;
        if (setting.gain)
            shown << " (" << juce::String (juce::Decibels::gainToDecibels (readBack.getDoubleValue(), -200.0), 1)
                  << " dB)";
        if (setting.value >= 0.0f)
            shown << " (" << juce::String (value, 4) << ")";
        texts.add (shown);
        if (! ReadsAsWanted (setting, readBack, value))
            error << setting.parameter << " reads " << readBack << ", not " << setting.text << "; ";
    }
    return texts.joinIntoString (", ");
}

// A VST3 reports its latency and parameter changes through the message loop, as a host's
// idle time would deliver them.
void DispatchPendingMessages()
{
    const auto end = juce::Time::getMillisecondCounter() + 200;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::AudioPluginFormatManager& Formats()
{
    // JUCE's LV2 format scans the default folders (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2)
    // as it is created; scanning them again only makes lilv warn about every plug-in.
    static juce::AudioPluginFormatManager formats;
    if (formats.getNumFormats() == 0)
    {
        formats.addFormat (new juce::LV2PluginFormat());
        formats.addFormat (new juce::VST3PluginFormat());
    }
    return formats;
}

// Creates the plug-in found under this identifier (an LV2 URI or a VST3 bundle), stereo in
// and out, prepared for 48 kHz and block 512. Nullptr and the reason when it fails.
std::unique_ptr<juce::AudioPluginInstance> Load (int formatIndex, const juce::String& identifier, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    Formats().getFormat (formatIndex)->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        error = identifier + " is not installed";
        return {};
    }

    auto instance = Formats().createPluginInstance (*found.getFirst(), referenceRate, referenceBlock, error);
    if (instance == nullptr)
        return {};

    instance->enableAllBuses();
    auto layout = instance->getBusesLayout();
    if (! layout.inputBuses.isEmpty() && ! layout.outputBuses.isEmpty())
    {
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        instance->setBusesLayout (layout);
    }

    // Before any setting: JUCE's LV2 hosting re-creates the plug-in here from its saved
    // state, in which the values set but not yet sent to its ports are still the old ones.
    instance->setRateAndBufferSizeDetails (referenceRate, referenceBlock);
    instance->prepareToPlay (referenceRate, referenceBlock);
    return instance;
}

// Sets the settings, plays the warm-up (which carries them to the plug-in), reads them back
// and times the plug-in against the floor. The benchmark's label shows the read-back
// settings and the latency the plug-in reports; a setting that does not read as wanted
// skips the case.
void MeasureHosted (benchmark::State& state, juce::AudioPluginInstance& instance,
                    const std::vector<HostedSetting>& settings, bool countAllocations)
{
    if (const auto error = Apply (instance, settings); error.isNotEmpty())
    {
        state.SkipWithError (("skipped: " + error).toRawUTF8());
        return;
    }

    const int channels = juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::MidiBuffer midi;
    Burst warmUp (InputKind::Normal, channels, referenceBlock, warmUpFrames / referenceBlock);
    warmUp.Refill();
    for (int i = 0; i < warmUp.Blocks(); ++i)
    {
        auto block = warmUp.Block (i);
        instance.processBlock (block, midi);
        midi.clear();
    }

    DispatchPendingMessages();
    juce::String error;
    auto label = ReadBack (instance, settings, error);
    if (error.isNotEmpty())
    {
        state.SkipWithError (("skipped: " + error).toRawUTF8());
        return;
    }
    label << (label.isEmpty() ? "" : "; ") << "latency " << instance.getLatencySamples() << " samples";
    state.SetLabel (label.toStdString());

    AudioThreadProbe::Reset();
    int64_t blocks = 0;
    MeasureAgainstFloor (state, referenceBlock, InputKind::Normal, channels, [&] (juce::AudioBuffer<float>& block) {
        const AudioThreadProbe::Armed armed;
        instance.processBlock (block, midi);
        midi.clear();
        ++blocks;
    });
    if (countAllocations)
        state.counters["allocs_per_block"] = (double) AudioThreadProbe::allocations.load()
                                             / (double) juce::jmax ((int64_t) 1, blocks);
    instance.releaseResources();
}

void Peer (benchmark::State& state, const PeerCase& peer)
{
    juce::String error;
    auto instance = Load (0, peer.uri, error);
    if (instance == nullptr)
    {
        state.SkipWithError (("skipped: " + error).toRawUTF8());
        return;
    }
    MeasureHosted (state, *instance, peer.settings, false);
}

// This plug-in as a host runs it: the packaged VST3 through JUCE's VST3 hosting, which adds
// the wrapper's work (parameter queues, bus copies) to the in-process figure.
void HostedVst3 (benchmark::State& state, const ProcessorCase& setup)
{
    juce::String error;
    auto instance = Load (1, KESTRO_VST3_PATH, error);
    if (instance == nullptr)
    {
        state.SkipWithError (("skipped: " + error).toRawUTF8());
        return;
    }
    MeasureHosted (state, *instance, TextsOf (*MakeProcessor (setup), setup), true);
}

//==============================================================================
std::vector<ProcessorCase> ModeCases()
{
    return {
        { "hard_defaults", {} },
        { "soft_4to1_minus20dB", { { "cmp_mode", 0.0f }, { "ratio", 0.5917f }, { "thresh", 0.4f } } },
        { "hard_4to1_minus20dB_bands6dB",
          { { "ratio", 0.5917f }, { "thresh", 0.4f }, { "senslow", 0.2f }, { "sensmid", 0.8f }, { "senshigh", 0.2f } } },
        { "mean_square", { { "cmp_mode", 2.0f / 9.0f } } },
        { "sine_magnitudes", { { "cmp_mode", 3.0f / 9.0f } } },
        { "sine_energies", { { "cmp_mode", 4.0f / 9.0f } } },
        { "pass_through", { { "cmp_mode", 7.0f / 9.0f } } },
        { "limiter_on", { { "limiter", 1.0f } } },
        { "extreme_on", { { "extreme", 1.0f } } },
        { "bypassed", {}, true },
    };
}

// The compressors at 4:1 and -20 dB (the threshold ports are linear gains: 0.1 is -20 dB) and
// the limiters at -20 dB with 4x oversampling, every other control at its default.
std::vector<PeerCase> PeerCases()
{
    return {
        { "LSP Compressor Stereo, 4:1, -20 dB", "http://lsp-plug.in/plugins/lv2/compressor_stereo", { { "Attack threshold", "0.1", true }, { "Ratio", "4" } } },
        { "Calf Compressor, 4:1, -20 dB", "http://calf.sourceforge.net/plugins/Compressor", { { "Threshold", "0.1", true }, { "Ratio", "4" } } },
        { "LSP Limiter Stereo, Full x4(3L), -20 dB", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "Threshold", "0.1", true }, { "Oversampling", "Full x4(3L)" } } },
        { "Calf Limiter, oversampling 4, -20 dB", "http://calf.sourceforge.net/plugins/Limiter", { { "Limit", "0.1", true }, { "Oversampling", "4" } } },
    };
}

// The in-process cases also run as the packaged VST3.
std::vector<ProcessorCase> HostedCases()
{
    std::vector<ProcessorCase> hosted;
    for (const auto& mode : ModeCases())
        for (const char* name : { "hard_defaults", "soft_4to1_minus20dB", "mean_square", "limiter_on" })
            if (mode.name == name)
                hosted.push_back (mode);
    return hosted;
}

void RegisterAll()
{
    auto add = [] (const std::string& name, auto function) {
        benchmark::RegisterBenchmark (name.c_str(), function)->UseManualTime()->Unit (benchmark::kMicrosecond);
    };

    add ("floor/48000/512", [] (benchmark::State& s) { FloorAlone (s, referenceBlock); });
    add ("floor/44100/512", [] (benchmark::State& s) { FloorAlone (s, referenceBlock); });

    const std::pair<const char*, Oversampler::InstructionSet> widths[] = {
        { "avx512", Oversampler::InstructionSet::avx512 }, { "avx2", Oversampler::InstructionSet::avx2 }, { "sse2", Oversampler::InstructionSet::sse2 }, { "portable", Oversampler::InstructionSet::portable }
    };
    for (const auto& [name, instructionSet] : widths)
        add (std::string ("oversampler/") + name,
             [instructionSet = instructionSet] (benchmark::State& s) { OversamplerAlone (s, instructionSet); });

    for (const auto& mode : ModeCases())
        add ("processBlock/" + mode.name, [mode] (benchmark::State& s) { Processor (s, mode); });

    for (int blockSize : { 32, 128, 512, 2048 })
    {
        ProcessorCase blockCase { "hard_defaults", {} };
        blockCase.blockSize = blockSize;
        add ("block/hard_defaults/" + std::to_string (blockSize),
             [blockCase] (benchmark::State& s) { Processor (s, blockCase); });
    }

    add ("automation/threshold/64", [] (benchmark::State& s) { AutomatedKnob (s, 64); });

    const std::pair<const char*, InputKind> inputs[] = {
        { "normal", InputKind::Normal }, { "denormal", InputKind::Denormal }, { "silent", InputKind::Silent }
    };
    for (const auto& [name, kind] : inputs)
    {
        ProcessorCase inputCase { "hard_defaults", {} };
        inputCase.input = kind;
        add (std::string ("input/hard_defaults/") + name, [inputCase] (benchmark::State& s) { Processor (s, inputCase); });
    }

    for (const auto& hosted : HostedCases())
        add ("vst3/" + hosted.name, [hosted] (benchmark::State& s) { HostedVst3 (s, hosted); });

    for (const auto& peer : PeerCases())
        add ("peer/" + peer.name, [peer] (benchmark::State& s) { Peer (s, peer); });
}
} // namespace

//==============================================================================
// Benchmark options as usual; "--report <results.json> <docs folder>" instead writes the
// table and the chart from a finished run's JSON output.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 4 && std::string (argv[1]) == "--report")
        return PerformanceReport::Write (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                                         juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]))
                   ? 0
                   : 1;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
