// The detector's filters: bass cut, peaking equalizer bands and the Butterworth low-pass, one
// stereo pair per call at the processing rate.
#pragma once

#include <cstddef>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
 #define KESTRO_BASS_CUT_SSE2 1
 #include <emmintrin.h>
#else
 #define KESTRO_BASS_CUT_SSE2 0
#endif

// The detector's filters: each processes one left/right pair per call at the processing rate.
// Where a step runs in single or double precision is part of the result, so every widening
// and rounding below is written out.

//==============================================================================
// Bass cut: a one-pole low-pass of a two-tap average of the input, subtracted from the input.
struct BassCutFilter
{
    static constexpr double maxCoefficient = 1.88; // keeps the state recursion's factor at -0.88

    float coefficient = 1.88f; // weight of the new input in the low-pass
    float complement = -0.88f; // 1 - coefficient
    float lowLeft = 0.0f;
    float lowRight = 0.0f;
    float previousLeft = 0.0f;
    float previousRight = 0.0f;

#if KESTRO_BASS_CUT_SSE2
    // The factors as both lanes use them, kept next to the state so that the multiplications
    // read them from memory (as visible constants GCC rebuilds each pair from a scalar per call).
    // Setup writes the coefficient's and the complement's lanes.
    struct Lanes
    {
        alignas (16) double inputWeight[2] { 0.53, 0.53 };
        alignas (16) double previousWeight[2] { 0.47, 0.47 };
        alignas (16) double coefficient[2] { 1.88f, 1.88f }; // widened exactly
        alignas (16) float complement[4] { -0.88f, -0.88f, -0.88f, -0.88f };
    };
    Lanes lanes;
#endif

    // coefficient = frequency * 6 / sampleRate, limited to [0, 1.88].
    void Setup (float frequency, float sampleRate) noexcept;

    // Takes the detector input pair and returns it with its low-passed part removed.
    // Runs once per processed sample, so it is defined here, where the caller can inline it.
    void ProcessOne (float inputLeft, float inputRight, float& outputLeft, float& outputRight) noexcept
    {
#if KESTRO_BASS_CUT_SSE2
        ProcessPairSse2 (inputLeft, inputRight, outputLeft, outputRight);
#else
        lowLeft = NextLowPass (lowLeft, inputLeft, previousLeft);
        previousLeft = inputLeft;
        outputLeft = inputLeft - lowLeft;

        lowRight = NextLowPass (lowRight, inputRight, previousRight);
        previousRight = inputRight;
        outputRight = inputRight - lowRight;
#endif
    }

private:
    // The decay is a single-precision product; the input blend and the sum are double and
    // rounded once, on storing.
    float NextLowPass (float low, float input, float previousInput) const noexcept
    {
        const float decayed = low * complement;
        const double blend = 0.53 * (double) input + 0.47 * (double) previousInput;
        return (float) ((double) decayed + (double) coefficient * blend);
    }

#if KESTRO_BASS_CUT_SSE2
    // NextLowPass for both channels at once: each lane takes exactly the single- and
    // double-precision steps above (a packed widening or rounding is the scalar one per lane),
    // with one packed conversion where the scalar code needs two. The left and right fields
    // are read and written as adjacent pairs.
    void ProcessPairSse2 (float inputLeft, float inputRight, float& outputLeft, float& outputRight) noexcept
    {
        const __m128 input = _mm_setr_ps (inputLeft, inputRight, 0.0f, 0.0f);
        const __m128 previous = LoadPair (&previousLeft);
        const __m128 decayed = _mm_mul_ps (LoadPair (&lowLeft), _mm_load_ps (lanes.complement));

        const __m128d blend = _mm_add_pd (_mm_mul_pd (_mm_load_pd (lanes.inputWeight), _mm_cvtps_pd (input)),
                                          _mm_mul_pd (_mm_load_pd (lanes.previousWeight), _mm_cvtps_pd (previous)));
        const __m128 low = _mm_cvtpd_ps (_mm_add_pd (_mm_cvtps_pd (decayed),
                                                     _mm_mul_pd (_mm_load_pd (lanes.coefficient), blend)));
        const __m128 output = _mm_sub_ps (input, low);

        StorePair (&lowLeft, low);
        StorePair (&previousLeft, input);
        outputLeft = _mm_cvtss_f32 (output);
        outputRight = _mm_cvtss_f32 (_mm_shuffle_ps (output, output, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    static __m128 LoadPair (const float* left) noexcept
    {
        return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (left)));
    }

    static void StorePair (float* left, __m128 pair) noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (left), _mm_castps_pd (pair));
    }
#endif
};

#if KESTRO_BASS_CUT_SSE2
static_assert (offsetof (BassCutFilter, lowRight) == offsetof (BassCutFilter, lowLeft) + sizeof (float)
                   && offsetof (BassCutFilter, previousRight) == offsetof (BassCutFilter, previousLeft) + sizeof (float),
               "the SSE2 bass cut reads and writes the left/right fields as pairs");
#endif

//==============================================================================
// Peaking equalizer, one biquad per channel, with a set-up that is skipped when nothing changed.
// The set-up runs in single precision whatever T is; T is the type of the stored state.
template <typename T>
class QuorvelEqualizer
{
    static_assert (std::is_floating_point_v<T>, "QuorvelEqualizer needs a floating-point type");

public:
    static constexpr float activityThresholdDb = 0.02f; // smaller gains leave the band bypassed
    static constexpr double maxAngle = 3.12;            // rad, keeps bands near Nyquist stable
    static constexpr double maxBandwidthTerm = 0.99;    // cap on the sinh argument

    struct ChannelHistory
    {
        T inputHistory[3] {};  // current input, previous, the one before
        T outputHistory[2] {}; // previous output, the one before
    };

    // Coefficients as designed, not normalised by a0.
    T b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;

    // The quotients by a0 that the filter runs on, worked out once per set-up.
    struct Normalised
    {
        T b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    } normalised;

    ChannelHistory leftChannel, rightChannel;
    T cachedSampleRate = -1, cachedFrequency = -1, cachedGainDb = -1, cachedBandwidth = -1;
    bool active = false;

    // What the rate, centre and width give, kept for the set-ups that change only the gain (a gain
    // on its way to a new setting takes one at every sample).
    struct Shape
    {
        float rate = -1, centre = -1, octaves = -1;
        float cosW0 = 0, alpha = 0;
    } shape;

    // sampleRate and frequency in Hz, gainDb in dB, bandwidth in octaves. New coefficients
    // restart the band's part of the output from rest (a band switched on: the whole filter);
    // the input history is kept.
    void Setup (T sampleRate, T frequency, T gainDb, T bandwidth) noexcept;

    // Filters the pair in place; does nothing while the band is inactive. Defined here so that
    // an inactive band costs the caller one flag test.
    void ProcessOne (T* left, T* right) noexcept
    {
        if (! active)
            return;

        *left = FilterSample (leftChannel, *left);
        *right = FilterSample (rightChannel, *right);
    }

private:
    void UpdateShape (float rate, float centre, float octaves) noexcept;
    void RestartBand (bool wasActive, T previousBandFactor) noexcept;

    T FilterSample (ChannelHistory& history, T input) const noexcept
    {
        auto& x = history.inputHistory;
        auto& y = history.outputHistory;

        x[0] = input;
        const auto& c = normalised;
        const T output = c.b0 * x[0] + c.b1 * x[1] + c.b2 * x[2] - c.a1 * y[0] - c.a2 * y[1];

        x[2] = x[1];
        x[1] = x[0];
        y[1] = y[0];
        y[0] = output;
        return output;
    }
};

//==============================================================================
// Butterworth low-pass of up to 11 cascaded sections per channel, with coefficient caches,
// a slew-limited output and a start-up hold. The owner sets cutoff, order, sampleRate and
// maxCutoff directly between calls.
template <typename T>
class QuorvelButterworthLowpass
{
    static_assert (std::is_floating_point_v<T>, "QuorvelButterworthLowpass needs a floating-point type");

public:
    static constexpr int tableWidth = 12; // slot 0 unused, sections in 1 ... 11
    static constexpr int maxSections = tableWidth - 1;
    static constexpr int maxEvenOrder = 2 * maxSections;    // 22
    static constexpr int maxOddOrder = 2 * maxSections - 1; // 21: its first-order section needs a slot too
    static constexpr double cutoffTolerance = 0.01;         // Hz; smaller changes keep the coefficients
    static constexpr int refreshPeriod = 65536;             // calls between unconditional refreshes
    static constexpr T noHoldStep = T (1e20);

    enum CoefficientRow
    {
        rowA,
        rowB,
        rowC,
        rowD,
        rowG,
        coefficientRows
    };
    enum StateRow
    {
        rowS1,
        rowS2,
        stateRows
    };

    struct Channel
    {
        T filtered = 0; // output of the section cascade
        T output = 0;   // slew-limited output handed back
        T step = 0;     // largest change of output per call
        int appliedOrder = 0;
        T appliedCutoff = 0;
        T cachedCutoff = 0; // cutoff the coefficients were last computed for
        double coefficients[coefficientRows][tableWidth] {};
        double state[stateRows][tableWidth] {};
        int sectionCount = 0;
        bool secondOrderSectionsOnly = false; // an even order: C = 2 and D = 1 in every section
    };

    T cutoff = 630;
    int order = 4;
    T sampleRate = 96000;
    T maxCutoff = T (96000) * T (0.499f);
    int updateCounter = 0;
    T rampTime = T (0.05);
    int rampCountdown = 6000;
    bool resetPending = true;
    Channel channels[2];

    // Writes the section coefficients of a Butterworth low-pass (bilinear transform with
    // pre-warping) into rows A, B, C, D, G of the table, and the number of sections used.
    // Orders above 22 (odd: 21) are limited to those; orders below 1 give no sections.
    static void InitInternal (double cutoffHz, double samplePeriod, int filterOrder,
                              double (*coefficients)[tableWidth], int* sectionCount) noexcept;

    // Filters one value of each channel in place.
    void ProcessOne (T* first, T* second) noexcept;

private:
    static int LimitOrderToTable (int filterOrder) noexcept;
    void UpdateCoefficients (Channel& channel) noexcept;
    void RecomputeCoefficients (Channel& channel) noexcept;
    void UpdateHoldStep() noexcept;
    static void RunCascade (Channel& channel, T input) noexcept;
    static T FollowCascade (Channel& channel) noexcept;
};

extern template class QuorvelEqualizer<float>;
extern template class QuorvelEqualizer<double>;
extern template class QuorvelButterworthLowpass<float>;
extern template class QuorvelButterworthLowpass<double>;
