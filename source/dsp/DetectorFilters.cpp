// The detector's filters: bass cut, peaking equalizer bands and the Butterworth low-pass.
#include "DetectorFilters.h"

#include "Maths.h"
#include "SameBits.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr double halfLn2 = 0.34657359027997; // ln 2 / 2, octaves to the natural-log bandwidth
} // namespace

//==============================================================================
void BassCutFilter::Setup (float frequency, float sampleRate) noexcept
{
    // Example: 100 Hz at 48000 Hz gives 100 * 6 / 48000 = 0.0125, so complement is 0.9875. A
    // negative frequency gives 0, and with complement 1 the low-pass then only holds its state.
    coefficient = frequency * 6.0f / sampleRate;

    // The comparison is done in double. A value above 1.88 is replaced by 1.88 rounded to float,
    // which is the value the fields start with.
    if ((double) coefficient > maxCoefficient)
        coefficient = (float) maxCoefficient;

    if (coefficient < 0.0f)
        coefficient = 0.0f;

    complement = 1.0f - coefficient;

#if KESTRO_BASS_CUT_SSE2
    // ProcessPairSse2 reads only these lanes and never the scalar fields, so without this copy the
    // vector path would keep the default factors.
    lanes.coefficient[0] = lanes.coefficient[1] = (double) coefficient;
    for (float& lane : lanes.complement)
        lane = complement;
#endif
}

//==============================================================================
template <typename T>
void QuorvelEqualizer<T>::Setup (T sampleRate, T frequency, T gainDb, T bandwidth) noexcept
{
    // Only an active band can skip the set-up. An inactive one is set up again on every call, and
    // the cached fields start at -1, so the first call always goes through.
    if (active
        && cachedSampleRate == sampleRate && cachedFrequency == frequency
        && cachedGainDb == gainDb && cachedBandwidth == bandwidth)
        return;

    const float gain = (float) gainDb;
    const bool wasActive = active;
    // Example: 0.01 dB leaves the band bypassed, but its coefficients are still worked out below.
    active = std::abs (gain) > activityThresholdDb;
    cachedSampleRate = sampleRate;
    cachedFrequency = frequency;
    cachedGainDb = gainDb;
    cachedBandwidth = bandwidth;

    UpdateShape ((float) sampleRate, (float) frequency, (float) bandwidth);
    const float cosW0 = shape.cosW0;
    const float alpha = shape.alpha;
    // amplitude is 10^(gain/40). At the centre frequency the peaking biquad's magnitude is
    // amplitude squared, which is 10^(gain/20). Example: 6 dB gives about 1.4125.
    const float amplitude = Maths::PowF (10.0f, gain / 40.0f);

    b0 = (T) (1.0f + alpha * amplitude);
    b1 = (T) (-2.0f * cosW0);
    b2 = (T) (1.0f - alpha * amplitude);
    a0 = (T) (1.0f + alpha / amplitude);
    a1 = (T) (-2.0f * cosW0);
    a2 = (T) (1.0f - alpha / amplitude);

    // This has to be read before normalised is overwritten. With 0 dB, amplitude is 1 and b0
    // equals a0, so the factor is 0.
    const T previousBandFactor = normalised.b0 - 1;
    normalised = { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    RestartBand (wasActive, previousBandFactor);
}

template <typename T>
void QuorvelEqualizer<T>::UpdateShape (float rate, float centre, float octaves) noexcept
{
    if (SameBits (shape.rate, rate) && SameBits (shape.centre, centre) && SameBits (shape.octaves, octaves))
        return;

    // Example: 1000 Hz at 48000 Hz gives w0 of about 0.1309 rad. The cap of 3.12 rad lies just
    // under pi, which keeps sinW0 away from zero in the division below.
    float w0 = (float) (twoPi * (double) centre / (double) rate);
    if ((double) w0 > maxAngle)
        w0 = (float) maxAngle;

    const float sinW0 = Maths::SinF (w0);
    const float cosW0 = Maths::CosF (w0);

    // Example: 1 octave at w0 = 0.1309 gives a term of about 0.3476, sinh of about 0.3546, and
    // alpha = 0.1305 * 0.3546, about 0.0463.
    float bandwidthTerm = (float) ((double) (octaves * w0 / sinW0) * halfLn2);
    if ((double) bandwidthTerm > maxBandwidthTerm)
        bandwidthTerm = (float) maxBandwidthTerm;

    shape = { rate, centre, octaves, cosW0, sinW0 * Maths::SinhF (bandwidthTerm) };
}

template <typename T>
void QuorvelEqualizer<T>::RestartBand (bool wasActive, T previousBandFactor) noexcept
{
    // A band that was bypassed holds inputs from before: it starts as a fresh filter does.
    if (! wasActive || previousBandFactor == 0)
    {
        // A factor of 0 means the old filter added nothing, so the scale below would divide by
        // zero. Both channels' histories are zeroed in full.
        leftChannel = {};
        rightChannel = {};
        return;
    }

    // The output is the input plus the band's part, (b0 - 1) times a band-pass of the input. The
    // old outputs carry that part at the old filter's level: run through the new feedback as
    // they are, they ring far above what either filter gives. They go on at the new level.
    const T scale = (normalised.b0 - 1) / previousBandFactor;
    // inputHistory[i + 1] lines up with outputHistory[i] in time: index 1 is the previous input
    // and index 0 the previous output. Example: an old factor of 0.5 and a new one of 0.25 give a
    // scale of 0.5, halving each output's distance from its input.
    for (auto* history : { &leftChannel, &rightChannel })
        for (int i = 0; i < 2; ++i)
        {
            const T input = history->inputHistory[i + 1];
            history->outputHistory[i] = input + (history->outputHistory[i] - input) * scale;
        }
}

//==============================================================================
template <typename T>
int QuorvelButterworthLowpass<T>::LimitOrderToTable (int filterOrder) noexcept
{
    // Order 0 already yields no sections; negative orders are treated the same.
    const int highest = filterOrder % 2 == 0 ? maxEvenOrder : maxOddOrder;
    // Example: 25 becomes 21, 24 becomes 22, and -3 (whose remainder is -1, so it takes the odd
    // limit) becomes 0.
    return std::clamp (filterOrder, 0, highest);
}

template <typename T>
void QuorvelButterworthLowpass<T>::InitInternal (double cutoffHz, double samplePeriod, int filterOrder,
                                                 double (*coefficients)[tableWidth], int* sectionCount) noexcept
{
    filterOrder = LimitOrderToTable (filterOrder);

    // theta is half the normalised angular cutoff, the pre-warped argument of tan. Example: 630 Hz
    // at 96000 Hz gives about 0.02062. Wrapping by whole turns keeps theta's sign because it uses
    // trunc.
    double theta = pi * samplePeriod * cutoffHz;
    if (std::abs (theta) > twoPi)
        theta = theta - twoPi * std::trunc (theta / twoPi);

    const double a = Maths::Tan (theta);
    const double aSquared = a * a;

    const int half = filterOrder / 2;
    const int odd = filterOrder - 2 * half;
    *sectionCount = half + odd;
    // Even orders place the poles at (k - 0.5) pi / N and odd ones at k pi / N. Example: order 4
    // gives two sections, at pi/8 and 3pi/8.
    const double phi = odd == 0 ? 0.5 : 0.0;

    for (int k = 1; k <= half; ++k)
    {
        const double c = Maths::Cos (((double) k - phi) * pi / (double) filterOrder);
        const double denominator = aSquared + 2.0 * a * c + 1.0;

        // RunCascade works out w = x + A s1 + B s2 and y = G (w + C s1 + D s2). With C = 2 and D =
        // 1 each section's numerator is (1 + z^-1)^2, scaled by G.
        coefficients[rowA][k] = -2.0 * (aSquared - 1.0) / denominator;
        coefficients[rowB][k] = -(aSquared - 2.0 * a * c + 1.0) / denominator;
        coefficients[rowC][k] = 2.0;
        coefficients[rowD][k] = 1.0;
        coefficients[rowG][k] = aSquared / denominator;
    }

    // The odd order's first-order section sits after the biquads. B = D = 0 makes s2 irrelevant,
    // and C = 1 gives the numerator 1 + z^-1.
    if (odd == 1)
    {
        const int slot = half + 1;
        coefficients[rowA][slot] = (1.0 - a) / (1.0 + a);
        coefficients[rowB][slot] = 0.0;
        coefficients[rowC][slot] = 1.0;
        coefficients[rowD][slot] = 0.0;
        coefficients[rowG][slot] = a / (1.0 + a);
    }
}

template <typename T>
inline void QuorvelButterworthLowpass<T>::UpdateCoefficients (Channel& channel) noexcept
{
    channel.appliedOrder = order;
    channel.appliedCutoff = std::min (cutoff, maxCutoff);

    // Coefficients are recomputed when the counter has wrapped to 0 (once every 65536 calls), when
    // the capped cutoff has moved more than 0.01 Hz from the cached one, or while a reset is
    // pending.
    const bool cutoffMoved = std::abs ((double) (channel.appliedCutoff - channel.cachedCutoff)) > cutoffTolerance;

    if (updateCounter != 0 && ! cutoffMoved && ! resetPending)
        return;

    RecomputeCoefficients (channel);
}

template <typename T>
void QuorvelButterworthLowpass<T>::RecomputeCoefficients (Channel& channel) noexcept
{
    if (resetPending)
    {
        // Zeroing coefficients and state together restarts each section from rest.
        std::fill (&channel.coefficients[0][0], &channel.coefficients[0][0] + coefficientRows * tableWidth, 0.0);
        std::fill (&channel.state[0][0], &channel.state[0][0] + stateRows * tableWidth, 0.0);
    }

    channel.cachedCutoff = channel.appliedCutoff;
    InitInternal ((double) channel.appliedCutoff, 1.0 / (double) sampleRate, order,
                  channel.coefficients, &channel.sectionCount);
    // Order 0 counts as even with no sections, so RunCascade passes the input straight through.
    channel.secondOrderSectionsOnly = LimitOrderToTable (order) % 2 == 0;
}

template <typename T>
void QuorvelButterworthLowpass<T>::UpdateHoldStep() noexcept
{
    if (rampCountdown > 0)
        --rampCountdown;

    T holdStep = noHoldStep;

    if (rampCountdown != 0 && sampleRate > 0)
    {
        // The step shrinks as the countdown runs out. Example: with the defaults the first call
        // gives 0.05 * 5999 / 96000^2, about 3.3e-8. At zero, noHoldStep lets the output follow
        // the cascade exactly.
        const T rampStep = rampTime * (T) rampCountdown / sampleRate / sampleRate;
        if (rampStep > 0)
            holdStep = rampStep;
    }

    channels[0].step = holdStep;
    channels[1].step = holdStep;
}

template <typename T>
inline void QuorvelButterworthLowpass<T>::RunCascade (Channel& channel, T input) noexcept
{
    const auto& c = channel.coefficients;
    auto& s1 = channel.state[rowS1];
    auto& s2 = channel.state[rowS2];
    double x = (double) input;

    if (channel.secondOrderSectionsOnly)
    {
        // C is 2 and D is 1 in every section: the same products and sums, without reading them.
        for (int k = 1; k <= channel.sectionCount; ++k)
        {
            const double w = x + c[rowA][k] * s1[k] + c[rowB][k] * s2[k];
            const double y = c[rowG][k] * (w + 2.0 * s1[k] + s2[k]);
            s2[k] = s1[k];
            s1[k] = w;
            x = y;
        }
    }
    else
    {
        for (int k = 1; k <= channel.sectionCount; ++k)
        {
            const double w = x + c[rowA][k] * s1[k] + c[rowB][k] * s2[k];
            const double y = c[rowG][k] * (w + c[rowC][k] * s1[k] + c[rowD][k] * s2[k]);
            s2[k] = s1[k];
            s1[k] = w;
            x = y;
        }
    }

    channel.filtered = (T) x;
}

template <typename T>
inline T QuorvelButterworthLowpass<T>::FollowCascade (Channel& channel) noexcept
{
    // Example: output 0, filtered 0.5 and step 0.1 give 0.1. An equal value is left as it is.
    if (channel.output < channel.filtered)
        channel.output = std::min (channel.output + channel.step, channel.filtered);
    else if (channel.output > channel.filtered)
        channel.output = std::max (channel.output - channel.step, channel.filtered);

    return channel.output;
}

template <typename T>
void QuorvelButterworthLowpass<T>::ProcessOne (T* first, T* second) noexcept
{
    UpdateCoefficients (channels[0]);
    UpdateCoefficients (channels[1]);
    // This is cleared only after both channels have been updated, so both see the same reset.
    resetPending = false;
    // After the first call the counter is nonzero until it wraps, so wrapping forces the periodic
    // refresh.
    updateCounter = (updateCounter + 1) % refreshPeriod;

    UpdateHoldStep();

    RunCascade (channels[0], *first);
    RunCascade (channels[1], *second);

    *first = FollowCascade (channels[0]);
    *second = FollowCascade (channels[1]);
}

// These explicit instantiations match the extern declarations in the header, so other translation
// units use these definitions.
template class QuorvelEqualizer<float>;
template class QuorvelEqualizer<double>;
template class QuorvelButterworthLowpass<float>;
template class QuorvelButterworthLowpass<double>;
