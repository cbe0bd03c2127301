// The demo's test signal: drum-like transients over a swelling chord.
#include "DemoSignal.h"

#include <cmath>

namespace KestroRender
{

namespace
{
// Sets the buffer length (4 s at 48000 Hz is 192000 frames) and the point the chord's swell ramps
// towards and fades out at.
constexpr double demoSeconds = 4.0;
constexpr double beatSeconds = 0.5; // 120 beats per minute
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// 10^(-1/20) is about 0.891, the linear amplitude of -1 dBFS, which the mixed peak is scaled to at
// the end.
const double peakTarget = std::pow (10.0, -1.0 / 20.0); // -1 dBFS

// Deterministic noise from a fixed seed, so every run writes the same file.
class Noise
{
public:
    explicit Noise (juce::int64 seed) : random (seed) {}
    // Maps nextDouble's 0 to 1 onto -1 to 1.
    double Next() { return 2.0 * random.nextDouble() - 1.0; }

private:
    juce::Random random;
};

// A 0.6 s sine whose pitch falls from 155 Hz (45 + 110 at t = 0) towards 45 Hz with a 35 ms time
// constant; it stops early at the buffer's end.
void AddKick (std::vector<double>& mono, double start, double rate)
{
    double phase = 0.0;
    const auto first = (size_t) (start * rate);
    for (size_t i = first; i < mono.size() && i < first + (size_t) (0.6 * rate); ++i)
    {
        const double t = (double) (i - first) / rate;
        const double frequency = 45.0 + 110.0 * std::exp (-t / 0.035);
        // The phase is accumulated because the frequency changes every sample; sin(2π·f·t) with a
        // moving f would sweep the pitch wrongly.
        phase += twoPi * frequency / rate;
        mono[i] += 0.95 * std::exp (-t / 0.22) * std::sin (phase);
    }
}

void AddSnare (std::vector<double>& left, std::vector<double>& right, double start, double rate, Noise& noise)
{
    // The start is truncated to a frame: a snare at 0.5 s begins at frame 24000.
    const auto first = (size_t) (start * rate);
    double previous = 0.0;
    for (size_t i = first; i < left.size() && i < first + (size_t) (0.4 * rate); ++i)
    {
        const double t = (double) (i - first) / rate;
        const double white = noise.Next();
        const double bright = white - 0.6 * previous; // a gentle high-pass
        previous = white;
        const double value = 0.55 * std::exp (-t / 0.09) * bright
                             + 0.45 * std::exp (-t / 0.06) * std::sin (twoPi * 190.0 * t);
        left[i] += value;
        right[i] += value;
    }
}

void AddHat (std::vector<double>& left, std::vector<double>& right, double start, double rate, double level,
             Noise& noise)
{
    const auto first = (size_t) (start * rate);
    double previous = 0.0;
    for (size_t i = first; i < left.size() && i < first + (size_t) (0.08 * rate); ++i)
    {
        const double t = (double) (i - first) / rate;
        const double white = noise.Next();
        // A full first difference of the noise, brighter than the snare's 0.6-weighted one.
        const double value = level * std::exp (-t / 0.018) * (white - previous);
        previous = white;
        // The unequal weights place the hats right of centre.
        left[i] += 0.8 * value;
        right[i] += 1.2 * value;
    }
}

// A chord that swells in and grows louder towards the end, slightly wider than mono.
void AddChord (std::vector<double>& left, std::vector<double>& right, double rate)
{
    const double notes[] = { 110.0, 164.81, 220.0, 277.18 };
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) i / rate;
        // A 0.3 s fade-in, a rise from 0.35 to 1 across the four seconds, and a 50 ms fade-out: at
        // t = 2 s the swell is 1 × 0.675 × 1.
        const double swell = std::min (1.0, t / 0.3) * (0.35 + 0.65 * t / demoSeconds)
                             * std::min (1.0, (demoSeconds - t) / 0.05);
        double l = 0.0, r = 0.0;
        for (const double note : notes)
            for (int harmonic = 1; harmonic <= 4; ++harmonic)
            {
                const double amplitude = 0.05 / harmonic;
                l += amplitude * std::sin (twoPi * note * harmonic * t);
                // The right channel is detuned by 0.2% with a per-harmonic phase offset, which
                // widens the chord.
                r += amplitude * std::sin (twoPi * note * 1.002 * harmonic * t + 0.3 * harmonic);
            }
        left[i] += swell * l;
        right[i] += swell * r;
    }
}
} // namespace

juce::AudioBuffer<float> MakeDemoSignal()
{
    const double rate = DemoSampleRate;
    const auto length = (size_t) (demoSeconds * rate);
    // The kicks build up in their own buffer and go equally into both channels in the final loop,
    // so they sit in the centre.
    std::vector<double> left (length, 0.0), right (length, 0.0), kick (length, 0.0);
    // One generator feeds snares and hats in call order, so reordering the calls changes the noise
    // each one gets.
    Noise noise (20240613);

    // Kicks at 0, 1, 2 and 3 s; snares half a beat later, at 0.5, 1.5, 2.5 and 3.5 s.
    for (double beat = 0.0; beat < demoSeconds; beat += 2.0 * beatSeconds)
    {
        AddKick (kick, beat, rate);
        AddSnare (left, right, beat + beatSeconds, rate, noise);
    }
    // Starts at 1.75 s.
    AddKick (kick, 3.0 * beatSeconds + 0.25, rate); // a syncopated extra kick
    // 32 hats, one every 0.125 s, with the even ones louder.
    for (int hat = 0; hat * 0.125 < demoSeconds; ++hat)
        AddHat (left, right, hat * 0.125, rate, hat % 2 == 0 ? 0.22 : 0.12, noise);
    AddChord (left, right, rate);

    double peak = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        left[i] += kick[i];
        right[i] += kick[i];
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
    }

    juce::AudioBuffer<float> signal (2, (int) length);
    // One gain for both channels, so the louder channel's largest absolute sample lands on
    // peakTarget and the stereo balance is kept.
    const double gain = peakTarget / peak;
    for (size_t i = 0; i < length; ++i)
    {
        signal.setSample (0, (int) i, (float) (left[i] * gain));
        signal.setSample (1, (int) i, (float) (right[i] * gain));
    }
    return signal;
}

std::vector<SettingAssignment> GetDemoSettings()
{
    return { { "--threshold", "thresh", "-20dB" },
             { "--ratio", "ratio", "4" },
             { "--attack", "attack", "10ms" },
             { "--release", "release", "200ms" },
             { "--output", "output", "+3dB" } };
}

} // namespace KestroRender
