#pragma once

#include <type_traits>

// The detector's filters: each processes one left/right pair per call at the processing rate.
// Where a step runs in single or double precision is part of the result, so every widening
// and rounding below is written out.

//==============================================================================
// Bass cut: a one-pole low-pass of a two-tap average of the input, subtracted from the input.
struct BassCutFilter
{
    static constexpr double maxCoefficient = 1.88; // keeps the state recursion's factor at -0.88

    float coefficient = 1.88f;   // weight of the new input in the low-pass
    float complement = -0.88f;   // 1 - coefficient
    float lowLeft = 0.0f;
    float lowRight = 0.0f;
    float previousLeft = 0.0f;
    float previousRight = 0.0f;

    // coefficient = frequency * 6 / sampleRate, limited to [0, 1.88].
    void Setup (float frequency, float sampleRate) noexcept;

    // Takes the detector input pair and returns it with its low-passed part removed.
    void ProcessOne (float inputLeft, float inputRight, float& outputLeft, float& outputRight) noexcept;
};

//==============================================================================
// Peaking equalizer, one biquad per channel, with a set-up that is skipped when nothing changed.
// The set-up runs in single precision whatever T is; T is the type of the stored state.
template <typename T>
class QuorvelEqualizer
{
    static_assert (std::is_floating_point_v<T>, "QuorvelEqualizer needs a floating-point type");

public:
    static constexpr float activityThresholdDb = 0.02f; // smaller gains leave the band bypassed
    static constexpr double maxAngle = 3.12;             // rad, keeps bands near Nyquist stable
    static constexpr double maxBandwidthTerm = 0.99;     // cap on the sinh argument

    struct ChannelHistory
    {
        T inputHistory[3] {};  // current input, previous, the one before
        T outputHistory[2] {}; // previous output, the one before
    };

    // Coefficients as designed, not normalised by a0.
    T b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;
    ChannelHistory leftChannel, rightChannel;
    T cachedSampleRate = -1, cachedFrequency = -1, cachedGainDb = -1, cachedBandwidth = -1;
    bool active = false;

    // sampleRate and frequency in Hz, gainDb in dB, bandwidth in octaves.
    void Setup (T sampleRate, T frequency, T gainDb, T bandwidth) noexcept;

    // Filters the pair in place; does nothing while the band is inactive.
    void ProcessOne (T* left, T* right) noexcept;

private:
    T FilterSample (ChannelHistory& history, T input) const noexcept;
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
    static constexpr int tableWidth = 12;                  // slot 0 unused, sections in 1 ... 11
    static constexpr int maxSections = tableWidth - 1;
    static constexpr int maxEvenOrder = 2 * maxSections;   // 22
    static constexpr int maxOddOrder = 2 * maxSections - 1; // 21: its first-order section needs a slot too
    static constexpr double cutoffTolerance = 0.01;         // Hz; smaller changes keep the coefficients
    static constexpr int refreshPeriod = 65536;             // calls between unconditional refreshes
    static constexpr T noHoldStep = T (1e20);

    enum CoefficientRow { rowA, rowB, rowC, rowD, rowG, coefficientRows };
    enum StateRow { rowS1, rowS2, stateRows };

    struct Channel
    {
        T filtered = 0;      // output of the section cascade
        T output = 0;        // slew-limited output handed back
        T step = 0;          // largest change of output per call
        int appliedOrder = 0;
        T appliedCutoff = 0;
        T cachedCutoff = 0;  // cutoff the coefficients were last computed for
        double coefficients[coefficientRows][tableWidth] {};
        double state[stateRows][tableWidth] {};
        int sectionCount = 0;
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
    void UpdateHoldStep() noexcept;
    static void RunCascade (Channel& channel, T input) noexcept;
    static T FollowCascade (Channel& channel) noexcept;
};

extern template class QuorvelEqualizer<float>;
extern template class QuorvelEqualizer<double>;
extern template class QuorvelButterworthLowpass<float>;
extern template class QuorvelButterworthLowpass<double>;
