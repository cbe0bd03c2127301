// ParameterTable: the fourteen parameters described once. The processor builds its parameters
// from it; the value texts, the LV2 ports and their Turtle, kestro-render's options and the
// editor's captions all read it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ParameterTable
{

// What a parameter's values are, in the units its knob shows.
enum class Kind
{
    Mode,       // a position of the gain-computer switch
    Decibels,   // linear in dB: the threshold and the band sensitivities
    Ratio,      // n of n:1; the knob's position is the square root of the normalised value
    Time,       // seconds, geometric in the position; shown and typed in ms
    Frequency,  // Hz, geometric in the position
    OutputGain, // dB by the cubic gain law up to +18 dB, OFF at the bottom
    Switch      // off or on
};

// The values a parameter shows at normalised 0 and 1 (a falling range reads high to low).
struct Range
{
    float atZero;
    float atOne;
};

struct Parameter
{
    const char* id;      // saved in settings, LV2 port symbol
    const char* name;    // as hosts list it
    const char* caption; // beside its control in the editor; none where the editor has no control
    Kind kind;
    Range normal;
    Range extreme;           // the range with the extreme switch on (normal where it does not widen)
    float defaultNormalised; // the mode: its default position's normalised value; a switch: 0 or 1
    const char* unit;        // shown after the value: "dB", ":1", "ms", "Hz"; none for modes and switches
    const char* option;      // kestro-render's option
    const char* example;     // the option's value in the usage text
    const char* purpose;     // what the option sets, for the usage text

    bool FollowsExtreme() const noexcept { return normal.atZero != extreme.atZero || normal.atOne != extreme.atOne; }
    const Range& RangeFor (bool extremeOn) const noexcept { return extremeOn ? extreme : normal; }
};

// Positions of the mode switch, and the label of each: the two named gain computers, the three
// reached only from a host, and pass-through from 5 on, numbered because hosts list an LV2 port's
// positions by label.
constexpr int modePositions = 10;
constexpr std::array<const char*, modePositions> modeLabels {
    "Soft", "Hard", "Mean square", "Sine of magnitudes", "Sine of energies",
    "Pass-through 5", "Pass-through 6", "Pass-through 7", "Pass-through 8", "Pass-through 9"
};
// The parameter's own value texts name this many positions; the others read as their number.
constexpr int namedModePositions = 2;

// Indices into `parameters`, in the order the processor declares them (the settings' order).
enum Index : std::size_t
{
    mode,
    threshold,
    ratio,
    attack,
    release,
    bass,
    lows,
    mids,
    highs,
    output,
    link,
    limiter,
    listen,
    extreme,
    count
};

constexpr Range unitRange { 0.0f, 1.0f };
constexpr Range normalBands { 10.0f, -10.0f };
constexpr Range extremeBands { 20.0f, -20.0f };

// clang-format off
constexpr std::array<Parameter, count> parameters { {
    { "cmp_mode", "Compressor mode",   "Mode",        Kind::Mode,       unitRange,               unitRange,                1.0f / 9.0f, "",   "--mode",      "soft|hard|2..9", "gain computer" },
    { "thresh",   "Threshold",         "Threshold",   Kind::Decibels,   { -40.0f, 10.0f },       { -40.0f, 10.0f },        0.8f,        "dB", "--threshold", "-12dB",          "" },
    { "ratio",    "Ratio",             "Ratio",       Kind::Ratio,      { 1.0f, 40.0f },         { 1.0f, 40.0f },          1.0f,        ":1", "--ratio",     "4",              "" },
    { "attack",   "Attack",            "Attack",      Kind::Time,       { 0.001001f, 0.5001f },  { 5.001e-05f, 0.5001f },  0.5f,        "ms", "--attack",    "10ms",           "" },
    { "release",  "Release",           "Release",     Kind::Time,       { 0.002001f, 2.0001f },  { 0.0002001f, 2.0001f },  0.5f,        "ms", "--release",   "200ms",          "" },
    { "sensbass", "Sensitivity bass",  "Bass",        Kind::Frequency,  { 16.0f, 630.0f },       { 16.0f, 630.0f },        0.5f,        "Hz", "--bass",      "100Hz",          "detector's bass cut" },
    { "senslow",  "Sensitivity lows",  "Lows",        Kind::Decibels,   normalBands,             extremeBands,             0.5f,        "dB", "--lows",      "+3dB",           "detector sensitivity at 150 Hz" },
    { "sensmid",  "Sensitivity mids",  "Mids",        Kind::Decibels,   normalBands,             extremeBands,             0.5f,        "dB", "--mids",      "0dB",            "detector sensitivity at 800 Hz" },
    { "senshigh", "Sensitivity highs", "Highs",       Kind::Decibels,   normalBands,             extremeBands,             0.5f,        "dB", "--highs",     "-6dB",           "detector sensitivity at 9 kHz" },
    { "output",   "Output gain",       "Output gain", Kind::OutputGain, unitRange,               unitRange,                0.5f,        "dB", "--output",    "+2dB",           "output gain" },
    { "link",     "Stereo link",       "Stereo link", Kind::Switch,     unitRange,               unitRange,                1.0f,        "",   "--link",      "on|off",         "stereo link" },
    { "limiter",  "Output limiter",    "Enable output limiter", Kind::Switch, unitRange,         unitRange,                0.0f,        "",   "--limiter",   "on|off",         "output limiter" },
    { "listen",   "Listen sidechain",  "Listen side chain", Kind::Switch, unitRange,             unitRange,                0.0f,        "",   "--listen",    "on|off",         "listen to the detector (side chain)" },
    { "extreme",  "Extreme mode",      "",            Kind::Switch,     unitRange,               unitRange,                0.0f,        "",   "--extreme",   "on|off",         "wider time and sensitivity ranges" },
} };
// clang-format on

constexpr const Parameter& Get (Index index) noexcept { return parameters[index]; }

// The parameter with this ID, or nullptr.
constexpr const Parameter* Find (std::string_view id) noexcept
{
    for (const auto& parameter : parameters)
        if (id == parameter.id)
            return &parameter;
    return nullptr;
}

constexpr bool IsKnob (const Parameter& parameter) noexcept { return parameter.kind != Kind::Switch; }

} // namespace ParameterTable
