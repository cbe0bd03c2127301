// Lv2Engine: drives the processor from the LV2 ports: control ports in knob units through the
// value laws, host bypass through the processor's own bypass path, the latency report, state.
#include "Lv2Engine.h"

#include "Lv2Ports.h"
#include "ParameterPorts.h"
#include "PluginProcessor.h"
#include "ProcessorBase.h"
#include "SameBits.h"
#include "SwitchParameter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
// A meter's magnitude in dB as the editor's readouts give it, within the meter ports' range.
float MeterDecibels (float magnitude, float ceiling) noexcept
{
    if (! (magnitude > 0.0f))
        return Lv2Ports::meterFloorDecibels;
    return std::clamp (20.0f * std::log10 (magnitude), Lv2Ports::meterFloorDecibels, ceiling);
}

void WriteTo (float* port, float value) noexcept
{
    if (port != nullptr)
        *port = value;
}
} // namespace

struct Lv2Engine::Impl
{
    Impl (double rate, int maxBlockLength);

    void Prepare (int channels);
    void ApplyControls() noexcept;
    bool ReadParameterPort (size_t index) noexcept;
    bool ApplyPortValue (size_t index, float portValue) noexcept;
    void Process (uint32_t sampleCount) noexcept;
    void ProcessBuffer (float* const* channels, int channelCount, int sampleCount, bool bypassed) noexcept;

    struct AudioPorts
    {
        const float* inputLeft;
        const float* inputRight;
        float* outputLeft;
        float* outputRight;
    };
    void ProcessPiece (const AudioPorts& audio, uint32_t start, uint32_t count, bool bypassed) noexcept;
    bool IsBypassed() const noexcept;
    void WriteMeterPorts() noexcept;

    template <typename T>
    T* PortData (uint32_t index) const noexcept
    {
        return static_cast<T*> (ports[index]);
    }

    const std::vector<ParameterPorts::Port>& table = ParameterPorts::GetPorts();
    const size_t extremeIndex = ParameterPorts::ExtremeIndex();
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorQuorvel* base = nullptr;
    KestroCompressorAudioProcessor* compressor = nullptr; // the same processor, for its meters
    std::array<juce::AudioProcessorParameter*, Lv2Ports::parameterCount> parameters {};

    // The port values last read; NaN until a port is first read (and again after a state restore),
    // so that its value is looked at.
    std::array<float, Lv2Ports::parameterCount> lastPortValues {};
    // The extreme state the port conversions use. A change (from its port, the editor or a
    // restore) is followed by converting the range-dependent ports again, so the values they
    // show in ms and dB are the ones heard.
    std::atomic<bool> portsExtreme { false };
    // Parameter ports (one bit each) that a UI applied between runs: the next run converts them
    // again, in case the UI converted in ranges an extreme toggle has since changed.
    std::atomic<uint32_t> portsToRecheck { 0 };
    static_assert (Lv2Ports::parameterCount <= 32);

    std::array<void*, Lv2Ports::count> ports {};
    double sampleRate;
    int blockLength;
    int preparedChannels = 0;
    // The block's input while it is processed, so that no output is written before every input
    // is read; sized once for the prepared block length.
    std::array<std::vector<float>, 2> scratch;
    juce::MidiBuffer midi;
};

Lv2Engine::Impl::Impl (double rate, int maxBlockLength)
    : processor (createPluginFilter()),
      sampleRate (rate),
      blockLength (std::max (1, maxBlockLength))
{
    base = dynamic_cast<juce::AudioProcessorQuorvel*> (processor.get());
    compressor = dynamic_cast<KestroCompressorAudioProcessor*> (processor.get());
    const auto& all = processor->getParameters();
    if (base == nullptr || compressor == nullptr || table.size() != Lv2Ports::parameterCount || (size_t) all.size() != table.size())
        throw std::logic_error ("the processor's parameters do not match the LV2 ports");

    std::copy (all.begin(), all.end(), parameters.begin());
    lastPortValues.fill (std::numeric_limits<float>::quiet_NaN());
    for (auto& channel : scratch)
        channel.assign ((size_t) blockLength, 0.0f);
    Prepare (2);
}

void Lv2Engine::Impl::Prepare (int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = processor->getBusesLayout();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    if (layout != processor->getBusesLayout())
        processor->setBusesLayout (layout);

    processor->setRateAndBufferSizeDetails (sampleRate, blockLength);
    processor->prepareToPlay (sampleRate, blockLength);
    preparedChannels = channels;
}

bool Lv2Engine::Impl::ApplyPortValue (size_t index, float portValue) noexcept
{
    const auto& port = table[index];
    auto* parameter = parameters[index];
    const bool extreme = portsExtreme.load (std::memory_order_relaxed);

    // The declared default gives the exact default, also when a port comes back to it.
    const bool showsDefault = portValue == port.defaultValue && ! (extreme && port.FollowsExtreme());
    const float normalised = showsDefault ? port.defaultNormalised
                                          : ParameterPorts::ToNormalised (port, portValue, extreme);

    // A port whose value is the parameter's already (a restored one, say) changes nothing.
    if (std::isnan (normalised) || normalised == parameter->getValue())
        return false;

    // Without notification: the framework's listeners take a lock. The recalculation request
    // that a notification would have made follows in ApplyControls.
    parameter->setValue (normalised);
    return true;
}

bool Lv2Engine::Impl::ReadParameterPort (size_t index) noexcept
{
    const auto* data = PortData<const float> (Lv2Ports::firstParameter + (uint32_t) index);
    if (data == nullptr)
        return false;

    const float value = *data;
    if (SameBits (value, lastPortValues[index]))
        return false;

    lastPortValues[index] = value;
    return ApplyPortValue (index, value);
}

void Lv2Engine::Impl::ApplyControls() noexcept
{
    if (const auto recheck = portsToRecheck.exchange (0, std::memory_order_acquire); recheck != 0)
        for (size_t i = 0; i < table.size(); ++i)
            if ((recheck >> i) & 1u)
                lastPortValues[i] = std::numeric_limits<float>::quiet_NaN();

    // The extreme switch first: it sets the ranges the other ports are read in.
    bool changed = ReadParameterPort (extremeIndex);

    const bool extreme = IsOn (*parameters[extremeIndex]);
    if (extreme != portsExtreme.load (std::memory_order_relaxed))
    {
        portsExtreme.store (extreme, std::memory_order_relaxed);
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].FollowsExtreme())
                lastPortValues[i] = std::numeric_limits<float>::quiet_NaN();
    }

    for (size_t i = 0; i < table.size(); ++i)
        if (i != extremeIndex)
            changed = ReadParameterPort (i) || changed;

    if (changed)
        base->RequestPreCalculate();
}

bool Lv2Engine::Impl::IsBypassed() const noexcept
{
    const auto* enabled = PortData<const float> (Lv2Ports::enabled);
    return enabled != nullptr && ! (*enabled > 0.0f);
}

void Lv2Engine::Impl::ProcessBuffer (float* const* channels, int channelCount, int sampleCount, bool bypassed) noexcept
{
    juce::AudioBuffer<float> buffer (channels, channelCount, sampleCount);
    if (bypassed)
        processor->processBlockBypassed (buffer, midi);
    else
        processor->processBlock (buffer, midi);
}

// One piece of a block, no longer than the scratch channels. Both inputs are read into the
// scratch before either output is written: LV2 lets a host give any two audio ports the same
// memory (a channel swap in place connects the left input and the right output to one buffer).
void Lv2Engine::Impl::ProcessPiece (const AudioPorts& audio, uint32_t start, uint32_t count, bool bypassed) noexcept
{
    float* left = scratch[0].data();
    float* right = scratch[1].data();
    const bool stereoBlock = audio.inputRight != nullptr && audio.outputRight != nullptr;

    std::memcpy (left, audio.inputLeft + start, count * sizeof (float));
    if (stereoBlock)
        std::memcpy (right, audio.inputRight + start, count * sizeof (float));
    else
        std::memcpy (right, left, count * sizeof (float)); // a mono block: the one channel on both sides

    float* channels[] = { left, right };
    ProcessBuffer (channels, preparedChannels, (int) count, bypassed);

    // A connected right output of a block processed in mono carries the same signal.
    const float* rightResult = stereoBlock && preparedChannels == 2 ? right : left;
    std::memcpy (audio.outputLeft + start, left, count * sizeof (float));
    if (audio.outputRight != nullptr)
        std::memcpy (audio.outputRight + start, rightResult, count * sizeof (float));
}

// The peaks the meters took in during the run, as the editor's readouts show them: the output
// level, and each gain reduction as the smallest gain applied (0 dB for none).
void Lv2Engine::Impl::WriteMeterPorts() noexcept
{
    const float level = compressor->outputLevelMeter.TakePublishedPeak();
    const float compressorReduction = compressor->compressorReductionMeter.TakePublishedPeak();
    const float limiterReduction = compressor->limiterReductionMeter.TakePublishedPeak();

    WriteTo (PortData<float> (Lv2Ports::outputLevel), MeterDecibels (level, Lv2Ports::outputLevelCeilingDecibels));
    WriteTo (PortData<float> (Lv2Ports::compressorReduction), MeterDecibels (1.0f - compressorReduction, 0.0f));
    WriteTo (PortData<float> (Lv2Ports::limiterReduction), MeterDecibels (1.0f - limiterReduction, 0.0f));
}

void Lv2Engine::Impl::Process (uint32_t sampleCount) noexcept
{
    const AudioPorts audio { PortData<const float> (Lv2Ports::inputLeft), PortData<const float> (Lv2Ports::inputRight),
                             PortData<float> (Lv2Ports::outputLeft), PortData<float> (Lv2Ports::outputRight) };

    if (audio.inputLeft == nullptr || audio.outputLeft == nullptr)
    {
        for (auto* output : { audio.outputLeft, audio.outputRight })
            if (output != nullptr)
                std::fill (output, output + sampleCount, 0.0f);
        return;
    }

    const bool bypassed = IsBypassed();
    const auto pieceLength = (uint32_t) scratch[0].size();
    for (uint32_t start = 0; start < sampleCount; start += pieceLength)
        ProcessPiece (audio, start, std::min (pieceLength, sampleCount - start), bypassed);
}

//==============================================================================
Lv2Engine::Lv2Engine (double sampleRate, int maxBlockLength)
    : impl (std::make_unique<Impl> (sampleRate, maxBlockLength))
{
}

Lv2Engine::~Lv2Engine() = default;

void Lv2Engine::ConnectPort (uint32_t index, void* data) noexcept
{
    if (index < Lv2Ports::count)
        impl->ports[index] = data;
}

void Lv2Engine::Activate()
{
    const auto& ports = impl->ports;
    const bool firstPairOnly = ports[Lv2Ports::inputLeft] != nullptr && ports[Lv2Ports::outputLeft] != nullptr
                               && (ports[Lv2Ports::inputRight] == nullptr || ports[Lv2Ports::outputRight] == nullptr);
    impl->Prepare (firstPairOnly ? 1 : 2);
}

void Lv2Engine::Run (uint32_t sampleCount) noexcept
{
    impl->ApplyControls();
    if (sampleCount > 0)
    {
        impl->Process (sampleCount);
        impl->WriteMeterPorts();
    }

    if (auto* latency = impl->PortData<float> (Lv2Ports::latency))
        *latency = (float) impl->processor->getLatencySamples();
}

std::vector<char> Lv2Engine::SaveState() const
{
    juce::MemoryBlock block;
    impl->processor->getStateInformation (block);
    const auto* bytes = static_cast<const char*> (block.getData());
    return std::vector<char> (bytes, bytes + block.getSize());
}

void Lv2Engine::RestoreState (const void* data, size_t size)
{
    impl->processor->setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    impl->portsExtreme.store (IsOn (*impl->parameters[impl->extremeIndex]), std::memory_order_relaxed);
    impl->base->RequestPreCalculate();

    // Every port is looked at in the next run. One whose value is the restored one changes nothing;
    // one that shows another value is the host's and applies, since LV2 control ports hold the
    // values in force. The settings block keeps four decimals, so a host that restores its ports
    // with the state gets exactly the values its ports show.
    impl->lastPortValues.fill (std::numeric_limits<float>::quiet_NaN());
}

void* Lv2Engine::GetProcessor() const noexcept
{
    return impl->processor.get();
}

float Lv2Engine::PortValueOf (uint32_t parameterIndex, float normalised) const noexcept
{
    if (parameterIndex >= impl->table.size())
        return 0.0f;
    // A run that sees the extreme switch changed reads the ports in the switch's new ranges.
    const bool extreme = IsOn (*impl->parameters[impl->extremeIndex]);
    return ParameterPorts::ToPortValue (impl->table[parameterIndex], normalised, extreme);
}

void Lv2Engine::ShowPortValue (uint32_t parameterIndex, float portValue) noexcept
{
    if (parameterIndex >= impl->table.size())
        return;
    if (impl->ApplyPortValue (parameterIndex, portValue))
        impl->base->RequestPreCalculate();
    impl->portsToRecheck.fetch_or (1u << parameterIndex, std::memory_order_release);
}
