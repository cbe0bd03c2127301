// The compressor: parameters, coefficient pre-calculation and the per-sample gain computer.
#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "Maths.h"
#include "ParameterTable.h"
#include "SameBits.h"
#include "SwitchParameter.h"
#include "ValueLaws.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

using Translation = juce::AudioParameterFloatQuorvel::ValueTranslation;

namespace
{
constexpr float halfPi = 1.5707964f; // the limiter's sine reaches its top here
constexpr float limiterCeiling = 0.9885f;
constexpr double lowpassCutoffLimit = (double) 0.499f;

// The threshold law reads the threshold knob's range in dB.
constexpr float thresholdBottomDb = ParameterTable::Get (ParameterTable::threshold).normal.atZero;
constexpr float thresholdSpanDb = ParameterTable::Get (ParameterTable::threshold).normal.atOne - thresholdBottomDb;

// The bass-cut corner runs from 16 Hz to 630 Hz geometrically: e^(v * ln (630/16) + ln 16), with
// these two rounded constants and a rounding after the product. The knob's text shows the same
// law through ValueLaws::GeometricValue, which fuses the product and the sum; the two corners
// differ in the last bit at about one position in six. Neither is to be moved onto the other:
// saved sessions would no longer sound, or read, as they did.
constexpr float bassCornerLogSpan = 3.673131f;    // ln (630 / 16)
constexpr float bassCornerLogBottom = 2.7725887f; // ln 16

// The mean-square low-passes run from 30 Hz down to 1 Hz: e^((1 - v) * ln 30).
constexpr float lowpassCutoffLogTop = 3.4011974f; // ln 30

// Attack and release rates become one-pole smoothing coefficients as rate^2 * 50000, the scale
// at which the rate laws give the intended times at the processing rate.
constexpr float smoothingScale = 50000.0f;

// The sine-shaping modes scale the input before the sine: small enough that ordinary levels
// stay on the sine's near-linear part (0.012 for the magnitudes mode, 0.03 for the energies).
constexpr float magnitudesSineScale = 0.012f;
constexpr float energiesSineScale = 0.03f;

// The detector's bands: centres in Hz and their width in octaves.
constexpr float lowBandCentre = 150.0f;
constexpr float midBandCentre = 800.0f;
constexpr float highBandCentre = 9000.0f;
constexpr float bandOctaves = 4.0f;

// How long a changed setting takes to reach the sound once audio has run. Its filters settle in
// about 10 ms (the bass cut at its 16 Hz corner, the bands at +-20 dB): a corner or band gain
// moving over four times that stays near their steady response, and the output gain and the
// switches crossfade over far longer than the downsampler rings. None then sounds louder while it
// moves than held where it starts or ends (over 20 ms, the extreme switch or listen, moved alone
// every 64 samples, still came 0.1 % above).
constexpr double settingChangeSeconds = 0.04;

// The level the meter shows for a bypassed sample: limited to +-30, and a sample that is not a
// number reads as 0, as on the processed path; it would stay in the meter's mean square for good.
inline float BypassedLevel (float sample) noexcept
{
    return std::isnan (sample) ? 0.0f : juce::jlimit (-30.0f, 30.0f, sample);
}

// A stereo pair travels to and from the per-sample call packed in one SSE register. Taking it
// apart and putting it together as a vector spares GCC's round trip through general-purpose
// registers at every sample; the bits are only moved.
using StereoSample = juce::AudioProcessorQuorvel::StereoSample;
typedef float FloatPair __attribute__ ((vector_size (8)));

inline StereoSample Unpacked (StereoSample pair) noexcept
{
#if KESTRO_BASS_CUT_SSE2
    const __m128 packed = _mm_castpd_ps (_mm_set_sd (__builtin_bit_cast(double, pair)));
    return { _mm_cvtss_f32 (packed), _mm_cvtss_f32 (_mm_shuffle_ps (packed, packed, _MM_SHUFFLE (1, 1, 1, 1))) };
#else
    return pair;
#endif
}

inline StereoSample Packed (float left, float right) noexcept
{
    const FloatPair pair = { left, right };
    return __builtin_bit_cast(StereoSample, pair);
}

// The root of the low-passed mean squares. Their sum dips below 0 when the low-passes ring;
// the root is then not a number, which the gain law (a max with the threshold) turns into no
// reduction, exactly as it does a level of 0. Returning 0 there keeps the library's error
// handling for the root of a negative number out of the sample loop.
inline float MeanSquareLevel (float sum) noexcept
{
    return sum < 0.0f ? 0.0f : std::sqrt (sum);
}

// Both channels' gain^exponent. x^1 == x and x^0 == 1 hold exactly for every x, so the ratios
// that give these exponents (1:1 and the default full law) need no powf.
inline Maths::FloatPair ApplyRatio (float left, float right, const Maths::PowerLaw& power, RatioLaw law) noexcept
{
    switch (law)
    {
        case RatioLaw::identity: return { left, right };
        case RatioLaw::unity: return { 1.0f, 1.0f };
        case RatioLaw::power: break;
    }
    return power.Pair (left, right);
}

Translation TranslationOf (ParameterTable::Kind kind) noexcept
{
    switch (kind)
    {
        case ParameterTable::Kind::Mode: return Translation::Modes;
        case ParameterTable::Kind::Decibels: return Translation::Bipolar;
        case ParameterTable::Kind::Ratio: return Translation::Ratio;
        case ParameterTable::Kind::Time: return Translation::Duration;
        case ParameterTable::Kind::Frequency: return Translation::Frequency;
        case ParameterTable::Kind::OutputGain: return Translation::CubicGainTo18dB;
        case ParameterTable::Kind::Switch: break;
    }
    return Translation::Linear;
}

// A parameter as the table describes it: a knob with its law, range and unit, the mode switch
// with its named positions, or an on/off switch.
juce::AudioProcessorParameter* MakeParameter (const ParameterTable::Parameter& description,
                                              const std::vector<std::string>& modeNames)
{
    using Parameter = juce::AudioParameterFloatQuorvel;
    const auto& range = description.normal;
    switch (description.kind)
    {
        case ParameterTable::Kind::Mode:
            return new Parameter (description.id, description.name, range.atZero, range.atOne,
                                  ValueLaws::ModeIndex (description.defaultNormalised, ParameterTable::modePositions),
                                  modeNames, ParameterTable::modePositions);
        case ParameterTable::Kind::Switch:
            return new SwitchParameter ({ description.id, 0 }, description.name, IsOn (description.defaultNormalised));
        case ParameterTable::Kind::Decibels:
        case ParameterTable::Kind::Ratio:
        case ParameterTable::Kind::Time:
        case ParameterTable::Kind::Frequency:
        case ParameterTable::Kind::OutputGain: break;
    }
    return new Parameter (description.id, description.name, range.atZero, range.atOne, description.defaultNormalised,
                          TranslationOf (description.kind), description.unit);
}

// The bass-cut corner in Hz for the knob's position.
inline float BassCorner (float position) noexcept
{
    return Maths::ExpF (position * bassCornerLogSpan + bassCornerLogBottom);
}

// The sample a crossfade gives: a while the weight is 0, b when it has reached 1.
inline float Crossfaded (float a, float b, float weight) noexcept
{
    return a + (b - a) * weight;
}
} // namespace

//==============================================================================
void BypassDelay::Remember (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = buffer.getNumChannels();
    const int length = buffer.getNumSamples();
    if (channels < 1 || length < 1)
        return;

    // Only the last Capacity samples can ever be read back.
    const int kept = juce::jmin (length, Capacity);
    const int skipped = length - kept;
    writeIndex = (writeIndex + skipped) & mask;
    const float* sources[2] = { buffer.getReadPointer (0, skipped),
                                buffer.getReadPointer (juce::jmin (1, channels - 1), skipped) };

    // Copied in at most two runs: up to the end of the ring, then from its start.
    const int firstRun = juce::jmin (kept, Capacity - writeIndex);
    for (int channel = 0; channel < 2; ++channel)
    {
        std::copy (sources[channel], sources[channel] + firstRun, history[channel] + writeIndex);
        std::copy (sources[channel] + firstRun, sources[channel] + kept, history[channel]);
    }
    writeIndex = (writeIndex + kept) & mask;
}

void BypassDelay::Delay (juce::AudioBuffer<float>& buffer, int latency) noexcept
{
    const int channels = buffer.getNumChannels();
    if (channels < 1)
        return;

    latency = juce::jlimit (0, Capacity - 1, latency);
    float* left = buffer.getWritePointer (0);
    float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const int readIndex = (writeIndex - latency) & mask;
        history[0][writeIndex] = left[i];
        history[1][writeIndex] = right != nullptr ? right[i] : left[i];
        left[i] = history[0][readIndex];
        if (right != nullptr)
            right[i] = history[1][readIndex];
        writeIndex = (writeIndex + 1) & mask;
    }
}

//==============================================================================
KestroCompressorAudioProcessor::KestroCompressorAudioProcessor()
{
    modeChoices.assign (ParameterTable::modeLabels.begin(), ParameterTable::modeLabels.begin() + ParameterTable::namedModePositions);

    highBandEqualizer = std::make_unique<QuorvelEqualizer<float>>();
    midBandEqualizer = std::make_unique<QuorvelEqualizer<float>>();
    lowBandEqualizer = std::make_unique<QuorvelEqualizer<float>>();
    bassCut = std::make_unique<BassCutFilter>();
    rmsAttackLowpass = std::make_unique<QuorvelButterworthLowpass<double>>();
    rmsReleaseLowpass = std::make_unique<QuorvelButterworthLowpass<double>>();

    for (const auto& description : ParameterTable::parameters)
        addParameter (MakeParameter (description, modeChoices));

    const auto knob = [this] (ParameterTable::Index index) {
        return static_cast<juce::AudioParameterFloatQuorvel*> (getParameters()[(int) index]);
    };
    const auto toggle = [this] (ParameterTable::Index index) {
        return static_cast<juce::AudioParameterBool*> (getParameters()[(int) index]);
    };
    modeParam = knob (ParameterTable::mode);
    thresholdParam = knob (ParameterTable::threshold);
    ratioParam = knob (ParameterTable::ratio);
    attackParam = knob (ParameterTable::attack);
    releaseParam = knob (ParameterTable::release);
    sensBassParam = knob (ParameterTable::bass);
    sensLowParam = knob (ParameterTable::lows);
    sensMidParam = knob (ParameterTable::mids);
    sensHighParam = knob (ParameterTable::highs);
    outputGainParam = knob (ParameterTable::output);
    linkParam = toggle (ParameterTable::link);
    limiterParam = toggle (ParameterTable::limiter);
    listenParam = toggle (ParameterTable::listen);
    extremeParam = toggle (ParameterTable::extreme);

    // The knobs, in the table's order, are the parameters the per-sample polling watches.
    size_t polled = 0;
    for (size_t i = 0; i < ParameterTable::count; ++i)
        if (ParameterTable::IsKnob (ParameterTable::parameters[i]))
            polledParameters[polled++] = knob ((ParameterTable::Index) i);
    jassert (polled == std::size (polledParameters));

    RequestPreCalculate();
}

KestroCompressorAudioProcessor::~KestroCompressorAudioProcessor()
{
    highBandEqualizer.reset();
    midBandEqualizer.reset();
    lowBandEqualizer.reset();
    bassCut.reset();
    rmsAttackLowpass.reset();
    rmsReleaseLowpass.reset();
    modeChoices.clear();
}

const juce::String KestroCompressorAudioProcessor::getName() const { return PluginName; }

bool KestroCompressorAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* KestroCompressorAudioProcessor::createEditor()
{
    return new KestroCompressorAudioProcessorEditor (*this);
}

bool KestroCompressorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses[0];
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses[0];
    return input == output;
}

//==============================================================================
void KestroCompressorAudioProcessor::prepareToPlay (double, int)
{
    audioSincePrepare = false;
    oversamplingFactor = 4;
    RequestPreCalculate();
    PrepareOversampling();
}

void KestroCompressorAudioProcessor::releaseResources() {}

void KestroCompressorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    bypassDelay.Remember (buffer);
    AudioProcessorQuorvel::processBlock (buffer, midi);
    PublishMeters();
}

void KestroCompressorAudioProcessor::PublishMeters() noexcept
{
    outputLevelMeter.Publish();
    compressorReductionMeter.Publish();
    limiterReductionMeter.Publish();
}

void KestroCompressorAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int channels = buffer.getNumChannels();
    if (channels < 1)
        return;

    const bool stereo = getTotalNumInputChannels() >= 2 && channels >= 2;
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (stereo ? 1 : 0);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        outputLevelMeter.FeedPair (BypassedLevel (left[i]), BypassedLevel (right[i]));
        compressorReductionMeter.FeedUnityGains();
        limiterReductionMeter.FeedUnityGains();
    }
    PublishMeters();

    bypassDelay.Delay (buffer, getLatencySamples());
}

//==============================================================================
void KestroCompressorAudioProcessor::SetExtremeRanges (bool extreme) noexcept
{
    for (size_t i = 0; i < ParameterTable::count; ++i)
    {
        const auto& description = ParameterTable::parameters[i];
        if (! description.FollowsExtreme())
            continue;
        auto* parameter = static_cast<juce::AudioParameterFloatQuorvel*> (getParameters()[(int) i]);
        parameter->minimum = description.RangeFor (extreme).atZero;
        parameter->maximum = description.RangeFor (extreme).atOne;
    }
}

void KestroCompressorAudioProcessor::PreCalculate()
{
    // The knobs' values from here on are acted on, so the per-sample polling finds nothing new
    // in them: a change the listener already announced is set up once, not a second time.
    for (auto* parameter : polledParameters)
        parameter->lastSeenValue = parameter->get();

    const bool extreme = IsOn (*extremeParam);
    if (extreme != extremeOn)
    {
        extremeOn = extreme;
        SetExtremeRanges (extreme);
    }

    const double fs = GetProcessingSampleRate();
    const float fsf = (float) fs;
    processingRate = fsf;
    changeSteps = std::max (1, (int) (settingChangeSeconds * fs));

    auto setUpLowpass = [fs] (QuorvelButterworthLowpass<double>& lowpass, float value) {
        lowpass.cutoff = (double) Maths::ExpF ((1.0f - value) * lowpassCutoffLogTop);
        lowpass.sampleRate = fs;
        lowpass.order = 4;
        lowpass.maxCutoff = fs * lowpassCutoffLimit;
    };
    setUpLowpass (*rmsAttackLowpass, attackParam->get());
    setUpLowpass (*rmsReleaseLowpass, releaseParam->get());

    SetUpBassCutAndBands();

    const float timeLaw = extreme ? 6.0f : 4.0f;
    const float attackExp = Maths::ExpF (timeLaw * attackParam->get());
    const float releaseExp = Maths::ExpF (timeLaw * releaseParam->get());

    thresholdLinear = Maths::PowF (10.0f, (thresholdParam->get() * thresholdSpanDb + thresholdBottomDb) / 20.0f);
    ratioExponent = std::sqrt (ratioParam->get());
    ratioPower = Maths::PowerLaw (ratioExponent);
    ratioLaw = ratioExponent == 1.0f   ? RatioLaw::identity
               : ratioExponent == 0.0f ? RatioLaw::unity
                                       : RatioLaw::power;
    const float output = outputGainParam->get();
    const float outputFactor = output * output * output * 8.0f;
    if (! Follow (outputGain, outputFactor))
        outputGainFactor = outputFactor;

    const float fullScale = Maths::ExpF (timeLaw);
    attackRate = (float) (((double) (fullScale / attackExp) / fs) * 2.0);
    releaseRate = (float) (((double) (fullScale / releaseExp) / fs) * 0.5);
    attackCoefficient = attackRate * attackRate * smoothingScale;
    attackComplement = 1.0f - attackCoefficient;
    releaseCoefficient = releaseRate * releaseRate * smoothingScale;
    releaseComplement = 1.0f - releaseCoefficient;

    const bool hasModes = modeParam->translation == Translation::Modes && modeParam->steps >= 2;
    mode = hasModes ? modeParam->GetModeIndex (modeParam->get()) : 0;

    linkOn = IsOn (*linkParam);
    listenOn = IsOn (*listenParam);
    limiterOn = IsOn (*limiterParam);
    detectsOutput = mode == softMode && ! listenOn;
    Follow (listenMix, listenOn ? 1.0f : 0.0f);
    Follow (limiterMix, limiterOn ? 1.0f : 0.0f);
    Follow (detectorHearsOutput, detectsOutput ? 1.0f : 0.0f);

    // Modes 3 and 4 leave an envelope of 1 or more in the gains. The mode 0/1 law (and listen)
    // never raises a gain above 1, and the mode changes only here, so limiting the gains once on
    // the way in equals limiting them at every sample of the law.
    if (mode == softMode || mode == hardMode)
    {
        gainLeft = std::min (gainLeft, 1.0f);
        gainRight = std::min (gainRight, 1.0f);
    }

    outputLevelMeter.Configure (fsf);
    compressorReductionMeter.Configure (fsf);
    limiterReductionMeter.Configure (fsf);
}

bool KestroCompressorAudioProcessor::Follow (SettingGlide& setting, float target) noexcept
{
    if (! audioSincePrepare)
    {
        setting.JumpTo (target);
        return false;
    }

    const bool moving = setting.GlideTo (target, changeSteps);
    glidesMoving = glidesMoving || moving;
    return moving;
}

void KestroCompressorAudioProcessor::SetUpBassCutAndBands() noexcept
{
    const float position = sensBassParam->get();
    if (! Follow (bassPosition, position))
        bassCut->Setup (BassCorner (position), processingRate);

    // A band's gain runs from the top of its knob's range at 0 to its bottom at 1.
    const float bandSpan = ParameterTable::Get (ParameterTable::lows).RangeFor (extremeOn).atZero;
    auto setUp = [this, bandSpan] (QuorvelEqualizer<float>& band, SettingGlide& gain, float centre,
                                   const juce::AudioParameterFloatQuorvel& parameter) {
        const float gainDb = (bandSpan * parameter.get()) * -2.0f + bandSpan;
        if (! Follow (gain, gainDb))
            band.Setup (processingRate, centre, gainDb, bandOctaves);
    };
    setUp (*lowBandEqualizer, lowBandGain, lowBandCentre, *sensLowParam);
    setUp (*midBandEqualizer, midBandGain, midBandCentre, *sensMidParam);
    setUp (*highBandEqualizer, highBandGain, highBandCentre, *sensHighParam);
    anyBandActive = lowBandEqualizer->active || midBandEqualizer->active || highBandEqualizer->active;
}

void KestroCompressorAudioProcessor::AdvanceGlides() noexcept
{
    bool moving = false;
    auto advance = [&moving] (SettingGlide& setting) {
        if (! setting.Moving())
            return false;
        setting.Advance();
        moving = moving || setting.Moving();
        return true;
    };

    if (advance (bassPosition))
        bassCut->Setup (BassCorner (bassPosition.value), processingRate);

    if (advance (highBandGain))
        highBandEqualizer->Setup (processingRate, highBandCentre, highBandGain.value, bandOctaves);
    if (advance (midBandGain))
        midBandEqualizer->Setup (processingRate, midBandCentre, midBandGain.value, bandOctaves);
    if (advance (lowBandGain))
        lowBandEqualizer->Setup (processingRate, lowBandCentre, lowBandGain.value, bandOctaves);
    anyBandActive = lowBandEqualizer->active || midBandEqualizer->active || highBandEqualizer->active;

    if (advance (outputGain))
        outputGainFactor = outputGain.value;

    advance (listenMix);
    advance (limiterMix);
    advance (detectorHearsOutput);
    glidesMoving = moving;
}

//==============================================================================
void KestroCompressorAudioProcessor::PollParameters() noexcept
{
    // Runs for every processed sample: unrolled, each check is one load and one integer compare
    // of the bits. Unlike a float compare, a value that is not a number matches itself, so it
    // requests one recalculation instead of one per sample.
#pragma GCC unroll 10
    for (auto* parameter : polledParameters)
    {
        const float current = parameter->get();
        if (! SameBits (parameter->lastSeenValue, current))
        {
            parameter->lastSeenValue = current;
            RequestPreCalculate();
            return;
        }
    }
}

// Inlined into ProcessPerSample: the two named modes are the ones that matter most.
forcedinline KestroCompressorAudioProcessor::GainPair
KestroCompressorAudioProcessor::HardOrSoftGains (float detectorLeft, float detectorRight) noexcept
{
    // Gains enter this law at most 1: PreCalculate limits them when the mode turns to 0 or 1.
    if (linkOn)
    {
        const float mean = (gainLeft + gainRight) * 0.5f;
        gainLeft = mean;
        gainRight = mean;
    }

    auto follow = [this] (float gain, float detector) {
        if (std::abs (detector * gain) > thresholdLinear)
            return gain / (std::abs (detector / thresholdLinear) * attackRate + 1.0f);

        const float released = releaseRate * (1.0f - gain) + gain;
        return released > 1.0f ? 1.0f : released;
    };
    gainLeft = follow (gainLeft, detectorLeft);
    gainRight = follow (gainRight, detectorRight);

    const Maths::FloatPair gains = ApplyRatio (gainLeft, gainRight, ratioPower, ratioLaw);
    return { gains.first, gains.second };
}

KestroCompressorAudioProcessor::GainPair KestroCompressorAudioProcessor::MeanSquareGains (float detectorLeft,
                                                                                          float detectorRight) noexcept
{
    double attackLeft = (double) (detectorLeft * detectorLeft);
    double attackRight = (double) (detectorRight * detectorRight);
    double releaseLeft = attackLeft;
    double releaseRight = attackRight;
    rmsAttackLowpass->ProcessOne (&attackLeft, &attackRight);
    rmsReleaseLowpass->ProcessOne (&releaseLeft, &releaseRight);

    const float levelLeft = MeanSquareLevel ((float) (attackLeft + releaseLeft));
    const float levelRight = MeanSquareLevel ((float) (attackRight + releaseRight));
    float left = thresholdLinear / std::max (thresholdLinear, levelLeft);
    float right = thresholdLinear / std::max (thresholdLinear, levelRight);
    if (linkOn)
    {
        const float mean = (left + right) * 0.5f;
        left = mean;
        right = mean;
    }
    const Maths::FloatPair gains = ApplyRatio (left, right, ratioPower, ratioLaw);
    return { gains.first, gains.second };
}

void KestroCompressorAudioProcessor::FollowEnvelope (float target) noexcept
{
    // A hot detector level overflows the exponential; an infinite envelope would never recover.
    target = std::min (target, FLT_MAX);
    if (target > gainLeft)
        gainLeft = gainLeft * attackComplement + target * attackCoefficient;
    else
        gainLeft = gainLeft * releaseComplement + target * releaseCoefficient;

    gainLeft = std::min (gainLeft, FLT_MAX);
    if (gainLeft < 1.0f)
        gainLeft = 1.0f;
}

juce::AudioProcessorQuorvel::StereoSample KestroCompressorAudioProcessor::ProcessPerSample (StereoSample pair)
{
    return ProcessPerSampleInline (pair);
}

forcedinline juce::AudioProcessorQuorvel::StereoSample KestroCompressorAudioProcessor::ProcessPerSampleInline (StereoSample pair) noexcept
{
    const StereoSample in = Unpacked (pair);
    PollParameters();
    audioSincePrepare = true;
    if (glidesMoving)
        AdvanceGlides();

    float detectorLeft = 0.0f, detectorRight = 0.0f;
    if (detectorHearsOutput.Moving())
        bassCut->ProcessOne (Crossfaded (in.left, previousOutLeft, detectorHearsOutput.value),
                             Crossfaded (in.right, previousOutRight, detectorHearsOutput.value), detectorLeft, detectorRight);
    else
        bassCut->ProcessOne (detectsOutput ? previousOutLeft : in.left, detectsOutput ? previousOutRight : in.right,
                             detectorLeft, detectorRight);
    if (anyBandActive)
    {
        highBandEqualizer->ProcessOne (&detectorLeft, &detectorRight);
        midBandEqualizer->ProcessOne (&detectorLeft, &detectorRight);
        lowBandEqualizer->ProcessOne (&detectorLeft, &detectorRight);
    }

    // Listen and the pass-through modes apply exactly unity gains.
    GainPair applied { 1.0f, 1.0f };
    bool unityGains = true;
    StereoSample compressed = in;
    // While listen fades in or out the compressor runs, and its output is crossfaded with the side chain.
    const bool listenFading = listenMix.Moving();
    const bool listening = listenOn && ! listenFading;

    if (listening)
    {
        gainLeft = std::min (gainLeft + 0.01f, 1.0f);
        gainRight = std::min (gainRight + 0.01f, 1.0f);
        compressed = { detectorLeft, detectorRight };
    }
    else if (mode == softMode || mode == hardMode)
    {
        applied = HardOrSoftGains (detectorLeft, detectorRight);
        unityGains = false;
        compressed = { in.left * applied.left, in.right * applied.right };
    }
    else if (mode == meanSquareMode)
    {
        applied = MeanSquareGains (detectorLeft, detectorRight);
        unityGains = false;
        compressed = { in.left * applied.left, in.right * applied.right };
    }
    else if (mode == sineOfMagnitudesMode)
    {
        FollowEnvelope (Maths::ExpF (std::sqrt (std::abs (detectorLeft) + std::abs (detectorRight)) * 0.5f + 1e-06f));
        const float logGain = Maths::LogF (gainLeft);
        const float shaping = logGain * logGain;
        const Maths::FloatPair sines = Maths::SinFPair ((in.left / (shaping + 0.01f)) * magnitudesSineScale,
                                                        (in.right / (shaping + 0.01f)) * magnitudesSineScale);
        compressed = { sines.first, sines.second };
        applied = { shaping, shaping };
        unityGains = false;
    }
    else if (mode == sineOfEnergiesMode)
    {
        FollowEnvelope (Maths::ExpF ((detectorLeft * detectorLeft + detectorRight * detectorRight) * 0.5f + 1e-06f));
        const float spread = std::sqrt (Maths::LogF (gainLeft)) + 0.004f;
        const Maths::FloatPair sines =
            Maths::SinFPair ((in.left / spread) * energiesSineScale, (in.right / spread) * energiesSineScale);
        compressed = { sines.first, sines.second };
        applied = { gainLeft, gainLeft };
        unityGains = false;
    }

    // The soft detector's memory is the compressor's own output: while listening, the input at
    // the unity gains applied, never the side chain the listener hears (nor, while listen fades,
    // the crossfade). The side chain, boosted by the bands, would go round the detector's filters
    // again at the next soft sample, and switching listen quickly would feed it back without bound.
    previousOutLeft = listening ? in.left : compressed.left;
    previousOutRight = listening ? in.right : compressed.right;

    if (mode == softMode)
        compressed = { compressed.left * applied.left, compressed.right * applied.right };

    if (listenFading)
        compressed = { Crossfaded (compressed.left, detectorLeft, listenMix.value),
                       Crossfaded (compressed.right, detectorRight, listenMix.value) };

    StereoSample out { compressed.left * outputGainFactor, compressed.right * outputGainFactor };

    if (unityGains)
        compressorReductionMeter.FeedUnityGains();
    else
        compressorReductionMeter.FeedGains (applied.left, applied.right);

    // While the limiter switches, its output is crossfaded with what it takes in.
    const bool limiterFading = limiterMix.Moving();
    if (limiterOn || limiterFading)
    {
        const Maths::FloatPair sines =
            Maths::SinFPair (juce::jlimit (-halfPi, halfPi, out.left), juce::jlimit (-halfPi, halfPi, out.right));
        auto limit = [this, limiterFading] (float value, float sine, float& gain) {
            float limited = sine * limiterCeiling;
            if (limiterFading)
                limited = Crossfaded (value, limited, limiterMix.value);
            gain = value == 0.0f ? 1.0f : limited / value;
            return limited;
        };
        GainPair limiterGain {};
        out.left = limit (out.left, sines.first, limiterGain.left);
        out.right = limit (out.right, sines.second, limiterGain.right);
        limiterReductionMeter.FeedGains (limiterGain.left, limiterGain.right);
    }
    else
    {
        limiterReductionMeter.FeedUnityGains();
    }

    outputLevelMeter.FeedPair (out.left, out.right);

    return Packed (out.left, out.right);
}

// The base's loop with this class's ProcessPerSample called directly. A subclass that replaces
// ProcessPerSample (a test's probe) keeps the base's loop, which calls it through the virtual table.
void KestroCompressorAudioProcessor::ProcessPerSampleLoop (float* left, float* right, size_t count, bool stereo) noexcept
{
    if (typeid (*this) != typeid (KestroCompressorAudioProcessor))
        return AudioProcessorQuorvel::ProcessPerSampleLoop (left, right, count, stereo);

    RunPerSampleLoop (
        left, right, count, stereo,
        [this](StereoSample in) __attribute__ ((always_inline)) { return ProcessPerSampleInline (in); });
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Every client starts the instance with both buses on in their stereo default.
    auto* processor = new KestroCompressorAudioProcessor();
    processor->enableAllBuses();
    return processor;
}
