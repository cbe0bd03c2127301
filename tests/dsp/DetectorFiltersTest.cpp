// The detector's filters (bass cut, peaking bands, Butterworth low-pass): responses measured
// with sines, stability, and the rounding of each step.
#include <gtest/gtest.h>

#include "DetectorFilters.h"
#include "Maths.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Repeatable white noise in [-1, 1).
struct Noise
{
    // A fixed seed makes every Noise start the same sequence, so the exact comparisons below
    // repeat from run to run.
    std::uint32_t state = 0x2545f491u;

    // The state steps by a linear congruence that wraps modulo 2^32. Its top 24 bits (0 to
    // 16777215), divided by 2^23 and less 1, give -1 up to 1 - 2^-23, values a float holds
    // exactly.
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};

// Level in dB of the component at `frequency` relative to `amplitude`; the signal must hold
// a whole number of its periods.
template <typename Sample>
double componentGainDb (const std::vector<Sample>& signal, double frequency, double sampleRate, double amplitude)
{
    // A sine of amplitude A at exactly this frequency sums to a magnitude of A N / 2 over N
    // samples, so 2 |sum| / N / amplitude is its gain, and components that also fit whole periods
    // cancel out. Example: an output amplitude of 0.25 for an input amplitude of 0.5 gives -6.02
    // dB.
    std::complex<double> sum;
    for (size_t n = 0; n < signal.size(); ++n)
        sum += (double) signal[n] * std::polar (1.0, -2.0 * pi * frequency * (double) n / sampleRate);

    return 20.0 * std::log10 (2.0 * std::abs (sum) / (double) signal.size() / amplitude);
}

double sine (double amplitude, double frequency, double sampleRate, int n)
{
    return amplitude * std::sin (2.0 * pi * frequency * (double) n / sampleRate);
}
} // namespace

//==============================================================================
// Bass cut

namespace
{
// Per call the low-pass rounds twice to float (the product, then the sum), each by at most
// half an ulp of about |u|, and each call removes only the fraction 1 - |1 - k| of an earlier
// error: the settled output stays within 2^-23 |u| / min (k, 2 - k) of 0, not at 0.
float settledBound (float input, float coefficient)
{
    // Example: input 1 with coefficient 0.0034149 gives 2^-23 / 0.0034149, about 3.5e-5. At the
    // cap of 1.88 the divisor is 2 - 1.88 = 0.12, about 9.9e-7 per unit of input.
    return (float) (std::ldexp (1.0, -23) * std::abs (input) / std::min (coefficient, 2.0f - coefficient));
}
} // namespace

// The output is the input less its low-pass, so a constant input should drive it toward zero. The
// cases cover low and high corners, both signs and an input above 1, and the second channel is fed
// the negated input.
TEST (BassCutFilter, ConstantInputSettlesToZeroWithinFloatResolution)
{
    struct Case
    {
        float corner;
        float input;
    };
    const Case cases[] = { { 16.0f, 1.0f }, { 100.399f, 1.0f }, { 100.399f, -0.7f }, { 630.0f, 0.3f }, { 630.0f, 25.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "corner " << c.corner << " Hz, input " << c.input);
        BassCutFilter filter;
        filter.Setup (c.corner, 176400.0f);

        // With coefficient k, each call leaves about (1 - k) of the remaining error, so 40 / k
        // calls leave about e^-40 of it. At 100.399 Hz, k = 6 x 100.399 / 176400 = 0.0034149, and
        // the loop runs 11713 calls.
        const int settlingCalls = (int) (40.0f / filter.coefficient);
        float left = 0.0f, right = 0.0f;
        for (int n = 0; n < settlingCalls; ++n)
            filter.ProcessOne (c.input, -c.input, left, right);

        EXPECT_LE (std::abs (left), settledBound (c.input, filter.coefficient));
        EXPECT_LE (std::abs (right), settledBound (c.input, filter.coefficient));
    }
}

// Six times 60 kHz over 176.4 kHz is 2.04. Above 2 the factor |1 - k| kept from each earlier error
// would exceed 1 and errors would grow; the cap of 1.88 keeps that factor at 0.88.
TEST (BassCutFilter, CoefficientCappedAt188StaysStable)
{
    BassCutFilter filter;
    filter.Setup (60000.0f, 176400.0f); // 6 f / fs = 2.04

    EXPECT_EQ (filter.coefficient, 1.88f);
    EXPECT_EQ (filter.complement, 1.0f - 1.88f);

    Noise noise;
    float left = 0.0f, right = 0.0f, largest = 0.0f;
    for (int n = 0; n < 100000; ++n)
    {
        filter.ProcessOne (noise.next(), noise.next(), left, right);
        largest = std::max ({ largest, std::abs (left), std::abs (right) });
    }
    // The low-pass stays within about 15.7, so the output, which is the input less the low-pass,
    // stays within about 16.7.
    EXPECT_LT (largest, 20.0f); // |low| <= 1.88 / (1 - 0.88) for inputs in [-1, 1]

    // At 1.88 each call keeps 0.88 of the error, and 0.88^400 is about e^-51, so 400 calls of
    // constant input settle it.
    for (int n = 0; n < 400; ++n)
        filter.ProcessOne (0.5f, -0.25f, left, right);

    EXPECT_LE (std::abs (left), settledBound (0.5f, filter.coefficient));
    EXPECT_LE (std::abs (right), settledBound (-0.25f, filter.coefficient));
}

// The coefficient is 6 x corner / rate held between 0 and 1.88. A negative corner gives 0, and 6 x
// 55566 / 176400 = 1.89 is cut to the cap. The complement is 1 minus the resulting coefficient.
TEST (BassCutFilter, SetupLimitsCoefficientAndComplementFollows)
{
    struct Case
    {
        float corner;
        float sampleRate;
        float expected;
    };
    const Case cases[] = {
        { 100.399f, 176400.0f, 0.0034149f },
        { -5.0f, 176400.0f, 0.0f },
        { 55566.0f, 176400.0f, 1.88f }, // 1.89
        { 1.0e6f, 44100.0f, 1.88f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "corner " << c.corner << " Hz at " << c.sampleRate << " Hz");
        BassCutFilter filter;
        filter.Setup (c.corner, c.sampleRate);
        // The expected values are rounded decimals: 602.394 / 176400 is 0.00341493..., within 1e-7
        // of 0.0034149.
        EXPECT_NEAR (filter.coefficient, c.expected, 1.0e-7f);
        EXPECT_EQ (filter.complement, 1.0f - filter.coefficient);
    }
}

namespace
{
// Reference low-pass step, with its precision as a parameter so the fixture below can show
// that it tells the required mix apart from plain float or plain double arithmetic.
enum class BlendPrecision
{
    floatProductDoubleBlend,
    allFloat,
    allDouble
};

// The step is low x (1 - k) + k x (0.53 u + 0.47 previous). The three precisions differ only in
// where rounding to float happens: the mixed one rounds the product low x complement to float,
// adds the blend in double, then rounds once more.
float referenceLowPass (float low, float u, float previous, float k, float complement, BlendPrecision precision)
{
    switch (precision)
    {
        case BlendPrecision::floatProductDoubleBlend:
            return (float) ((double) (low * complement) + (double) k * (0.53 * (double) u + 0.47 * (double) previous));
        case BlendPrecision::allFloat:
            return low * complement + k * (0.53f * u + 0.47f * previous);
        case BlendPrecision::allDouble:
            return (float) ((double) low * (double) complement + (double) k * (0.53 * (double) u + 0.47 * (double) previous));
    }
    return 0.0f;
}

// Each output is the input less the running low-pass. Low and previous start at zero, so the first
// call blends the input with a zero previous sample.
std::vector<float> referenceBassCut (const std::vector<float>& input, float k, BlendPrecision precision)
{
    std::vector<float> output;
    float low = 0.0f, previous = 0.0f;
    for (float u : input)
    {
        low = referenceLowPass (low, u, previous, k, 1.0f - k, precision);
        previous = u;
        output.push_back (u - low);
    }
    return output;
}
} // namespace

// The filter must reproduce the mixed-precision reference bit for bit on both channels. The right
// channel gets -u and its output is negated back, and this matches exactly because
// round-to-nearest treats both signs alike.
TEST (BassCutFilter, RoundsWhereTheDesignRounds)
{
    const float corner = 100.399f, sampleRate = 176400.0f;
    // This is formed in float as corner x 6 / rate; Setup must reach the same float, or the exact
    // comparison fails.
    const float k = corner * 6.0f / sampleRate;

    Noise noise;
    std::vector<float> input (4000);
    for (auto& u : input)
        u = noise.next();

    BassCutFilter filter;
    filter.Setup (corner, sampleRate);
    std::vector<float> left, right;
    for (float u : input)
    {
        float l = 0.0f, r = 0.0f;
        filter.ProcessOne (u, -u, l, r);
        left.push_back (l);
        right.push_back (-r);
    }

    const auto expected = referenceBassCut (input, k, BlendPrecision::floatProductDoubleBlend);
    EXPECT_EQ (left, expected);
    EXPECT_EQ (right, expected);

    // The fixture is sensitive to the rounding points.
    EXPECT_NE (referenceBassCut (input, k, BlendPrecision::allFloat), expected);
    EXPECT_NE (referenceBassCut (input, k, BlendPrecision::allDouble), expected);
}

//==============================================================================
// Equalizer

TEST (QuorvelEqualizer, ActiveOnlyAboveTwoHundredthsOfADb)
{
    struct Case
    {
        float gainDb;
        bool active;
    };
    // The band switches on only for a gain magnitude strictly above 0.02 dB: 0.02 and -0.02 stay
    // off, while the next float above 0.02 is on.
    const Case cases[] = {
        { 0.0f, false },
        { 0.02f, false },
        { -0.02f, false },
        { std::nextafter (0.02f, 1.0f), true },
        { 0.03f, true },
        { -0.03f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "gain " << c.gainDb << " dB");
        QuorvelEqualizer<float> band;
        band.Setup (176400.0f, 800.0f, c.gainDb, 4.0f);
        EXPECT_EQ (band.active, c.active);

        Noise noise;
        bool anyChanged = false;
        for (int n = 0; n < 2000; ++n)
        {
            const float inLeft = noise.next(), inRight = noise.next();
            float left = inLeft, right = inRight;
            band.ProcessOne (&left, &right);
            // Samples are compared as bits, so even a last-place change in any sample counts as
            // the band having run.
            anyChanged = anyChanged || std::memcmp (&left, &inLeft, sizeof (float)) != 0
                         || std::memcmp (&right, &inRight, sizeof (float)) != 0;
        }
        EXPECT_EQ (anyChanged, c.active);

        if (! c.active)
        {
            // The history slot would hold a past input if the inactive band had filtered, so a
            // zero shows that ProcessOne skipped the band rather than passing samples through a
            // unity filter.
            EXPECT_EQ (band.leftChannel.inputHistory[1], 0.0f) << "an inactive band must not run at all";
        }
    }
}

// Overwriting all six coefficients with a marker after the first Setup shows whether the second
// Setup recomputed them. Only an active band with all four arguments unchanged keeps the markers,
// while the cached arguments follow the second call in every case.
TEST (QuorvelEqualizer, SetupCacheSkipsOnlyAnUnchangedActiveBand)
{
    struct Arguments
    {
        float sampleRate, frequency, gainDb, bandwidth;
    };
    struct Case
    {
        const char* name;
        Arguments first, second;
        bool recomputes;
    };

    const Arguments base { 176400.0f, 9000.0f, 6.0f, 4.0f };
    const Case cases[] = {
        { "identical, active", base, base, false },
        { "other sample rate", base, { 192000.0f, 9000.0f, 6.0f, 4.0f }, true },
        { "other frequency", base, { 176400.0f, 800.0f, 6.0f, 4.0f }, true },
        { "other gain", base, { 176400.0f, 9000.0f, -6.0f, 4.0f }, true },
        { "other bandwidth", base, { 176400.0f, 9000.0f, 6.0f, 0.5f }, true },
        { "identical, inactive", { 176400.0f, 9000.0f, 0.0f, 4.0f }, { 176400.0f, 9000.0f, 0.0f, 4.0f }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuorvelEqualizer<float> band;
        band.Setup (c.first.sampleRate, c.first.frequency, c.first.gainDb, c.first.bandwidth);

        constexpr float marker = 12345.0f; // a value no set-up produces
        band.b0 = band.b1 = band.b2 = band.a0 = band.a1 = band.a2 = marker;
        band.Setup (c.second.sampleRate, c.second.frequency, c.second.gainDb, c.second.bandwidth);

        for (float coefficient : { band.b0, band.b1, band.b2, band.a0, band.a1, band.a2 })
            EXPECT_EQ (coefficient != marker, c.recomputes);

        EXPECT_EQ (band.cachedSampleRate, c.second.sampleRate);
        EXPECT_EQ (band.cachedFrequency, c.second.frequency);
        EXPECT_EQ (band.cachedGainDb, c.second.gainDb);
        EXPECT_EQ (band.cachedBandwidth, c.second.bandwidth);
    }
}

// The angle is 2 pi x 9000 / 176400 = 0.3206, recovered from b1 = -2 cos w0. The bandwidth term, 4
// x 0.3206 / sin 0.3206 x ln 2 / 2, is about 1.41 and is cut to 0.99, so b0 - 1 = sin w0 sinh
// 0.99. At 0 dB the a row equals the b row.
TEST (QuorvelEqualizer, HighBandAt176400HzHasDesignAngleAndCappedBandwidth)
{
    QuorvelEqualizer<float> band;
    band.Setup (176400.0f, 9000.0f, 0.0f, 4.0f); // at 0 dB, A = 1: b0 = 1 + alpha

    const double w0 = std::acos (-(double) band.b1 / 2.0);
    EXPECT_NEAR (w0, 0.3206, 1.0e-4);
    EXPECT_NEAR ((double) band.b0 - 1.0, std::sin (w0) * std::sinh (0.99), 1.0e-6);
    EXPECT_EQ (band.a1, band.b1);
    EXPECT_EQ (band.a0, band.b0);
    EXPECT_EQ (band.a2, band.b2);
}

namespace
{
struct PeakingCoefficients
{
    float b0, b1, b2, a0, a1, a2;
    bool operator== (const PeakingCoefficients& o) const
    {
        return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a0 == o.a0 && a1 == o.a1 && a2 == o.a2;
    }
};

// Single precision except the angle and the ln 2 / 2 product, each formed in double and
// rounded once; the flags move those two steps to float to show the fixture can tell.
PeakingCoefficients referencePeaking (float rate, float frequency, float gainDb, float octaves,
                                      bool floatAngle = false, bool floatBandwidthProduct = false)
{
    // A = 10^(gain / 40), the square root of the linear gain: 6 dB gives about 1.41 and -20 dB
    // about 0.316.
    const float amplitude = Maths::PowF (10.0f, gainDb / 40.0f);
    float w0 = floatAngle ? (float) (2.0 * pi) * (frequency / rate)
                          : (float) (2.0 * pi * (double) frequency / (double) rate);
    w0 = std::min (w0, 3.12f);
    const float s = Maths::SinF (w0), c = Maths::CosF (w0);
    float x = floatBandwidthProduct ? octaves * w0 / s * 0.34657359f
                                    : (float) ((double) (octaves * w0 / s) * 0.34657359027997);
    x = std::min (x, 0.99f);
    const float alpha = s * Maths::SinhF (x);
    // The coefficients are left unnormalised: b0 = 1 + alpha A, b2 = 1 - alpha A, a0 = 1 + alpha /
    // A, a2 = 1 - alpha / A, and a1 equals b1 = -2 cos w0.
    return { 1.0f + alpha * amplitude, -2.0f * c, 1.0f - alpha * amplitude,
             1.0f + alpha / amplitude, -2.0f * c, 1.0f - alpha / amplitude };
}
} // namespace

// Four rates, three frequencies, three bandwidths and two gains give 72 cases. Each must equal the
// design bit for bit, and at least one case must differ when the angle is formed in float, and one
// when the bandwidth product is.
TEST (QuorvelEqualizer, CoefficientsRoundWhereTheDesignRounds)
{
    struct Case
    {
        float rate, frequency, octaves, gainDb;
    };
    std::vector<Case> cases;
    for (float rate : { 176400.0f, 192000.0f, 352800.0f, 384000.0f })
        for (float frequency : { 150.0f, 800.0f, 9000.0f })
            for (float octaves : { 4.0f, 1.4f, 0.3f })
                for (float gainDb : { -20.0f, 6.0f })
                    cases.push_back ({ rate, frequency, octaves, gainDb });

    int anglePrecisionShows = 0, bandwidthPrecisionShows = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz at " << c.rate << " Hz, "
                                         << c.octaves << " octaves, " << c.gainDb << " dB");
        QuorvelEqualizer<float> band;
        band.Setup (c.rate, c.frequency, c.gainDb, c.octaves);

        const PeakingCoefficients actual { band.b0, band.b1, band.b2, band.a0, band.a1, band.a2 };
        EXPECT_TRUE (actual == referencePeaking (c.rate, c.frequency, c.gainDb, c.octaves));

        if (! (actual == referencePeaking (c.rate, c.frequency, c.gainDb, c.octaves, true, false)))
            ++anglePrecisionShows;
        if (! (actual == referencePeaking (c.rate, c.frequency, c.gainDb, c.octaves, false, true)))
            ++bandwidthPrecisionShows;
    }

    EXPECT_GT (anglePrecisionShows, 0);
    EXPECT_GT (bandwidthPrecisionShows, 0);
}

TEST (QuorvelEqualizer, AngleCappedAt312NearNyquistAndStable)
{
    const float sampleRate = 176400.0f;
    struct Case
    {
        float frequencyRatio;
        bool capped;
    };
    // 2 pi x 0.4965 = 3.1196 stays below the 3.12 cap, while 2 pi x 0.4966 = 3.1202 is cut to it.
    // A ratio of 0.6 lies above Nyquist and is capped as well.
    const Case cases[] = { { 0.49f, false }, { 0.4965f, false }, { 0.4966f, true }, { 0.6f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "frequency " << c.frequencyRatio << " x rate");
        QuorvelEqualizer<float> band;
        band.Setup (sampleRate, c.frequencyRatio * sampleRate, 20.0f, 4.0f);
        EXPECT_EQ (band.b1 == -2.0f * Maths::CosF (3.12f), c.capped);

        Noise noise;
        float largest = 0.0f;
        for (int n = 0; n < 20000; ++n)
        {
            float left = noise.next(), right = noise.next();
            band.ProcessOne (&left, &right);
            largest = std::max ({ largest, std::abs (left), std::abs (right) });
        }
        // The limit of 100 is ten times the band's 20 dB amplitude gain, so it flags output that
        // grows rather than a loud band.
        EXPECT_LT (largest, 100.0f);
    }
}

// A 0.5 sine at the centre must come out at the set gain within 0.01 dB. The right channel, fed
// zeros, must stay exactly 0, showing that no state passes between channels.
TEST (QuorvelEqualizer, GainAtCentreFrequencyMatchesSettingAndChannelsStayApart)
{
    const double sampleRate = 176400.0;
    struct Case
    {
        float frequency;
        float gainDb;
    };
    const Case cases[] = { { 150.0f, 10.0f }, { 800.0f, -10.0f }, { 9000.0f, 20.0f }, { 9000.0f, -20.0f }, { 800.0f, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, " << c.gainDb << " dB");
        QuorvelEqualizer<float> band;
        band.Setup ((float) sampleRate, c.frequency, c.gainDb, 4.0f);

        // Example: one second holds 150 periods of 150 Hz and 9000 periods of 9000 Hz.
        const int settling = (int) sampleRate / 2, window = (int) sampleRate; // whole periods of each band
        std::vector<float> measured;
        for (int n = 0; n < settling + window; ++n)
        {
            float left = (float) sine (0.5, c.frequency, sampleRate, n), right = 0.0f;
            band.ProcessOne (&left, &right);
            ASSERT_EQ (right, 0.0f);
            if (n >= settling)
                measured.push_back (left);
        }
        EXPECT_NEAR (componentGainDb (measured, c.frequency, sampleRate, 0.5), c.gainDb, 0.01);
    }
}

//==============================================================================
// Butterworth low-pass

namespace
{
// The fields are set directly. maxCutoff is the rate times 0.499 as a float, the same expression
// the tolerance test uses for its clamp case.
QuorvelButterworthLowpass<double> makeLowpass (double cutoff, double sampleRate, int order)
{
    QuorvelButterworthLowpass<double> filter;
    filter.cutoff = cutoff;
    filter.sampleRate = sampleRate;
    filter.order = order;
    filter.maxCutoff = sampleRate * (double) 0.499f;
    return filter;
}

using Lowpass = QuorvelButterworthLowpass<double>;
} // namespace

// Order 4 splits into two second-order sections with pole cosines cos(pi/8) and cos(3pi/8). Order
// 3 gives one second-order section at cos(pi/3) plus a first-order section.
TEST (QuorvelButterworthLowpass, SectionCoefficientsForOrdersFourAndThree)
{
    // At 1 Hz and 176.4 kHz the sections sit close to z = 1, where a float design would be far off.
    struct Case
    {
        int order;
        std::vector<double> poleCosines;
        bool firstOrderSection;
    };
    const Case cases[] = {
        { 4, { std::cos (pi / 8.0), std::cos (3.0 * pi / 8.0) }, false },
        { 3, { std::cos (pi / 3.0) }, true },
    };

    const double sampleRate = 176400.0;
    // a = tan(pi x 1 / 176400), about 1.78e-5.
    const double a = std::tan (pi / sampleRate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order);
        auto filter = makeLowpass (1.0, sampleRate, c.order);
        double first = 0.0, second = 0.0;
        // The coefficients are read after one ProcessOne call, which the test relies on to fill
        // the table.
        filter.ProcessOne (&first, &second);

        for (const auto& channel : filter.channels)
        {
            const auto& t = channel.coefficients;
            const int secondOrderCount = (int) c.poleCosines.size();
            EXPECT_EQ (channel.sectionCount, secondOrderCount + (c.firstOrderSection ? 1 : 0));

            for (int k = 1; k <= secondOrderCount; ++k)
            {
                SCOPED_TRACE (testing::Message() << "section " << k);
                const double A = t[Lowpass::rowA][k], B = t[Lowpass::rowB][k], G = t[Lowpass::rowG][k];
                // Rows C and D are fixed for each kind of section: 2 and 1 here, 1 and 0 for the
                // first-order section.
                EXPECT_EQ (t[Lowpass::rowC][k], 2.0);
                EXPECT_EQ (t[Lowpass::rowD][k], 1.0);
                // For 1 - A z^-1 - B z^-2 from (a^2 + 2ac + 1): 1 + B = 4ac / D and 1 + A - B = 4 / D.
                EXPECT_NEAR ((1.0 + B) / ((1.0 + A - B) * a), c.poleCosines[(size_t) k - 1], 1.0e-9);
                EXPECT_NEAR (G / ((1.0 + A - B) * a * a / 4.0), 1.0, 1.0e-12);
            }

            if (c.firstOrderSection)
            {
                const int k = secondOrderCount + 1;
                const double A = t[Lowpass::rowA][k], G = t[Lowpass::rowG][k];
                EXPECT_EQ (t[Lowpass::rowB][k], 0.0);
                EXPECT_EQ (t[Lowpass::rowC][k], 1.0);
                EXPECT_EQ (t[Lowpass::rowD][k], 0.0);
                // For a first-order section 1 - A z^-1 this means A = (1 - a) / (1 + a) and G = a
                // / (1 + a).
                EXPECT_NEAR ((1.0 - A) / (1.0 + A) / a, 1.0, 1.0e-9);
                EXPECT_NEAR (G * (1.0 + a) / a, 1.0, 1.0e-12);
            }

            // Slot 0 and every slot past the last section stay zero in every row.
            for (int row = 0; row < Lowpass::coefficientRows; ++row)
            {
                EXPECT_EQ (t[row][0], 0.0);
                for (int k = channel.sectionCount + 1; k < Lowpass::tableWidth; ++k)
                    EXPECT_EQ (t[row][k], 0.0);
            }
        }
    }
}

TEST (QuorvelButterworthLowpass, OrderFourResponseFollowsAnaloguePrototype)
{
    const double sampleRate = 192000.0, cutoff = 1000.0;
    // 0.1 s settles the filter, and 0.2 s holds 50, 100, 200 and 400 periods of the four
    // frequencies.
    const int settling = 19200, window = 38400; // whole periods of every test frequency

    for (double frequency : { 250.0, 500.0, 1000.0, 2000.0 })
    {
        SCOPED_TRACE (testing::Message() << frequency << " Hz");
        auto filter = makeLowpass (cutoff, sampleRate, 4);
        std::vector<double> first, second;

        for (int n = 0; n < settling + window; ++n)
        {
            double x1 = sine (0.5, frequency, sampleRate, n), x2 = sine (0.25, frequency, sampleRate, n);
            filter.ProcessOne (&x1, &x2);
            if (n >= settling)
            {
                first.push_back (x1);
                second.push_back (x2);
            }
        }

        // This is the analogue order-4 magnitude: -3.01 dB at the cutoff and about -24.1 dB at
        // 2000 Hz. Both channels, at different amplitudes, must follow it within 0.02 dB.
        const double analogueDb = -10.0 * std::log10 (1.0 + std::pow (frequency / cutoff, 8.0));
        EXPECT_NEAR (componentGainDb (first, frequency, sampleRate, 0.5), analogueDb, 0.02);
        EXPECT_NEAR (componentGainDb (second, frequency, sampleRate, 0.25), analogueDb, 0.02);
    }
}

// The 1e-11 tolerance lies between the double rounding of about 1e-13 and the float error of about
// 1e-8, so it fails if any step of the cascade runs in float.
TEST (QuorvelButterworthLowpass, PassesDirectCurrentAtUnityToDoublePrecision)
{
    // Inputs that float cannot hold: a single-precision step in the cascade is off by about 1e-8,
    // double coefficient rounding by about 1e-13.
    const double sampleRate = 176400.0, first = 1.0 / 3.0, second = -2.0 / 3.0;

    for (int order : { 3, 4, 9 })
    {
        SCOPED_TRACE (testing::Message() << "order " << order);
        auto filter = makeLowpass (630.0, sampleRate, order);
        double x1 = 0.0, x2 = 0.0;
        for (int n = 0; n < (int) sampleRate / 2; ++n)
        {
            x1 = first;
            x2 = second;
            filter.ProcessOne (&x1, &x2);
        }
        EXPECT_NEAR (x1, first, 1.0e-11);
        EXPECT_NEAR (x2, second, 1.0e-11);
    }
}

// Through call 5999 each output may move from the last by at most 0.05 (6000 - call) / rate^2,
// with 1e-9 relative added for rounding. Summed from call 1 these steps allow about 2.9e-5, under
// the 6e-5 limit. From call 6000 on, the output must equal an unheld filter's output exactly.
TEST (QuorvelButterworthLowpass, StartUpHoldKeepsOutputNearZeroUntilCall6000)
{
    const double sampleRate = 176400.0;

    for (double cutoff : { 630.0, 5.4772 })
    {
        SCOPED_TRACE (testing::Message() << "cutoff " << cutoff << " Hz");
        auto held = makeLowpass (cutoff, sampleRate, 4);
        auto unheld = makeLowpass (cutoff, sampleRate, 4);
        unheld.rampCountdown = 0; // no hold: its output is the cascade's

        double previousFirst = 0.0, previousSecond = 0.0;
        for (int call = 1; call <= 7000; ++call)
        {
            double first = 1.0, second = -0.5, unheldFirst = 1.0, unheldSecond = -0.5;
            held.ProcessOne (&first, &second);
            unheld.ProcessOne (&unheldFirst, &unheldSecond);

            if (call < 6000)
            {
                const double step = 0.05 * (6000 - call) / sampleRate / sampleRate;
                ASSERT_LE (std::abs (first - previousFirst), step * (1.0 + 1.0e-9)) << "call " << call;
                ASSERT_LE (std::abs (second - previousSecond), step * (1.0 + 1.0e-9)) << "call " << call;
                ASSERT_LT (std::abs (first), 6.0e-5);
                ASSERT_LT (std::abs (second), 6.0e-5);
            }
            else
            {
                ASSERT_EQ (first, unheldFirst) << "call " << call;
                ASSERT_EQ (second, unheldSecond) << "call " << call;
            }
            previousFirst = first;
            previousSecond = second;
        }
        EXPECT_EQ (held.rampCountdown, 0);
    }
}

// Coefficients change only when the cutoff moves by more than the tolerance: 0.01 Hz either way
// keeps them, and 0.0101 Hz replaces them. Two cutoffs above maxCutoff both clamp there, so moving
// between them changes nothing and cachedCutoff keeps the earlier value.
TEST (QuorvelButterworthLowpass, CoefficientsFollowCutoffOnlyBeyondTolerance)
{
    const double sampleRate = 176400.0, base = 10.0;
    const double maxCutoff = sampleRate * (double) 0.499f;
    struct Case
    {
        double from, to;
        bool recomputes;
    };
    const Case cases[] = {
        { base, base + 0.01, false },
        { base, base - 0.01, false },
        { base, base + 0.0101, true },
        { base, base + 0.011, true },
        { base, base - 0.011, true },
        { maxCutoff + 10.0, maxCutoff + 5000.0, false }, // both clamp to maxCutoff
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cutoff " << c.from << " -> " << c.to);
        auto filter = makeLowpass (c.from, sampleRate, 4);
        double first = 1.0, second = 1.0;
        filter.ProcessOne (&first, &second);
        const auto before = filter.channels[0];

        filter.cutoff = c.to;
        first = second = 1.0;
        filter.ProcessOne (&first, &second);

        for (const auto& channel : filter.channels)
        {
            const bool changed = std::memcmp (channel.coefficients, before.coefficients, sizeof (before.coefficients)) != 0;
            EXPECT_EQ (changed, c.recomputes);
            EXPECT_EQ (channel.cachedCutoff, c.recomputes ? c.to : before.cachedCutoff);
            EXPECT_NE (channel.state[Lowpass::rowS2][1], 0.0) << "a cutoff change keeps the section states";
        }
    }
}

// A change within the tolerance waits for the periodic refresh. After refreshPeriod calls,
// updateCounter is back at 0 and both channels still hold 10 Hz; the next call applies 10.01 Hz to
// both.
TEST (QuorvelButterworthLowpass, SmallCutoffChangeAppliesWhenCounterWraps)
{
    auto filter = makeLowpass (10.0, 176400.0, 4);
    double first = 0.0, second = 0.0;
    filter.ProcessOne (&first, &second);

    filter.cutoff = 10.01;
    for (int call = 2; call <= Lowpass::refreshPeriod; ++call)
        filter.ProcessOne (&first, &second);

    EXPECT_EQ (filter.updateCounter, 0);
    EXPECT_EQ (filter.channels[0].cachedCutoff, 10.0);

    filter.ProcessOne (&first, &second);
    EXPECT_EQ (filter.channels[0].cachedCutoff, 10.01);
    EXPECT_EQ (filter.channels[1].cachedCutoff, 10.01);
}

// Orders are limited to 11 sections. 21, 23 and 41 give ten second-order sections and a
// first-order one in slot 11, 22 and 30 give eleven second-order sections, and 0 or -3 give none.
TEST (QuorvelButterworthLowpass, OrdersBeyondTableAreLimitedAndWriteNothingOutside)
{
    struct Case
    {
        int order;
        int sections;
        int firstOrderSlot;
    };
    const Case cases[] = { { 21, 11, 11 }, { 22, 11, 0 }, { 23, 11, 11 }, { 30, 11, 0 }, { 41, 11, 11 }, { 0, 0, 0 }, { -3, 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order);
        constexpr double guard = -777.0;
        // The rows pointer passed below starts one row in, so the first and last rows of guarded,
        // and slot 0 of each row, lie outside what InitInternal may write. Guard values there and
        // past the sections show it writes only slots 1 to sectionCount.
        double guarded[Lowpass::coefficientRows + 2][Lowpass::tableWidth];
        std::fill (&guarded[0][0], &guarded[0][0] + sizeof (guarded) / sizeof (double), guard);

        int sectionCount = -1;
        Lowpass::InitInternal (2000.0, 1.0 / 48000.0, c.order, guarded + 1, &sectionCount);
        EXPECT_EQ (sectionCount, c.sections);

        for (int k = 0; k < Lowpass::tableWidth; ++k)
        {
            EXPECT_EQ (guarded[0][k], guard);
            EXPECT_EQ (guarded[Lowpass::coefficientRows + 1][k], guard);
        }
        for (int row = 1; row <= Lowpass::coefficientRows; ++row)
        {
            EXPECT_EQ (guarded[row][0], guard);
            for (int k = 1; k < Lowpass::tableWidth; ++k)
                EXPECT_EQ (guarded[row][k] != guard, k <= c.sections) << "row " << row << ", slot " << k;
        }
        if (c.firstOrderSlot != 0)
        {
            EXPECT_EQ (guarded[1 + Lowpass::rowC][c.firstOrderSlot], 1.0);
        }
    }
}

// With the start-up hold off on both filters, a requested order must produce, sample for sample,
// what its limited order does: 23 as 21, 40 as 22, and -2 as 0, where the input passes unchanged.
TEST (QuorvelButterworthLowpass, OutOfRangeOrdersFilterLikeTheirLimit)
{
    struct Case
    {
        int requested;
        int equivalent;
    };
    const Case cases[] = { { 23, 21 }, { 40, 22 }, { -2, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.requested);
        auto requested = makeLowpass (2000.0, 48000.0, c.requested);
        auto equivalent = makeLowpass (2000.0, 48000.0, c.equivalent);
        requested.rampCountdown = equivalent.rampCountdown = 0;

        Noise noise;
        for (int n = 0; n < 4000; ++n)
        {
            const double x1 = noise.next(), x2 = noise.next();
            double r1 = x1, r2 = x2, e1 = x1, e2 = x2;
            requested.ProcessOne (&r1, &r2);
            equivalent.ProcessOne (&e1, &e2);
            ASSERT_EQ (r1, e1);
            ASSERT_EQ (r2, e2);
            ASSERT_TRUE (std::isfinite (r1) && std::isfinite (r2));
            if (c.equivalent == 0)
            {
                ASSERT_EQ (r1, x1) << "no sections pass the signal through";
                ASSERT_EQ (r2, x2);
            }
        }
    }
}
