// The oversampler's half-band filter taps: JUCE's design, as exact constants (generated, do not edit).
//
// Written by tests/dsp/OversamplerTest.cpp, which holds the design's parameters and checks these
// taps, bit for bit, against juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod
// on the build machine. To write them again, from the repository's root:
//   KESTRO_WRITE_OVERSAMPLER_TAPS=source/dsp/OversamplerTaps.h build/tests/OversamplerTest --gtest_filter='OversamplerTaps.*'
#pragma once

#include <cstddef>

// clang-format off
namespace OversamplerTaps
{
struct Filter
{
    const float* taps;
    std::size_t length;
};

struct Stage
{
    Filter up, down;
};

//==============================================================================
// Stage 1, at 2 times the host rate.

// Up: transition width 0x1.99999ap-5f (0.05), stopband -90 dB, 119 taps.
inline constexpr float stage1Up[] = {
    -0x1.e3a44p-17f, -0x0p+0f, 0x1.ad9dfp-16f, -0x0p+0f,
    -0x1.8f3634p-15f, -0x0p+0f, 0x1.547ecp-14f, -0x0p+0f,
    -0x1.115d8ap-13f, -0x0p+0f, 0x1.a3389p-13f, -0x0p+0f,
    -0x1.35e228p-12f, -0x0p+0f, 0x1.bc7eb4p-12f, -0x0p+0f,
    -0x1.36c386p-11f, -0x0p+0f, 0x1.a91d9p-11f, -0x0p+0f,
    -0x1.1d477ap-10f, -0x0p+0f, 0x1.78857ap-10f, -0x0p+0f,
    -0x1.e9a73p-10f, -0x0p+0f, 0x1.3a40eap-9f, -0x0p+0f,
    -0x1.8ebe9ep-9f, -0x0p+0f, 0x1.f4df82p-9f, -0x0p+0f,
    -0x1.37db74p-8f, -0x0p+0f, 0x1.8186bp-8f, -0x0p+0f,
    -0x1.d9da18p-8f, -0x0p+0f, 0x1.22031cp-7f, -0x0p+0f,
    -0x1.6239ccp-7f, -0x0p+0f, 0x1.b0c1f6p-7f, -0x0p+0f,
    -0x1.093be4p-6f, -0x0p+0f, 0x1.4799d6p-6f, -0x0p+0f,
    -0x1.9a459ap-6f, -0x0p+0f, 0x1.070f78p-5f, -0x0p+0f,
    -0x1.5f6954p-5f, -0x0p+0f, 0x1.fa3f4ap-5f, -0x0p+0f,
    -0x1.adf8d4p-4f, -0x0p+0f, 0x1.458e26p-2f, 0x1p-1f,
    0x1.458e26p-2f, -0x0p+0f, -0x1.adf8d4p-4f, -0x0p+0f,
    0x1.fa3f4ap-5f, -0x0p+0f, -0x1.5f6954p-5f, -0x0p+0f,
    0x1.070f78p-5f, -0x0p+0f, -0x1.9a459ap-6f, -0x0p+0f,
    0x1.4799d6p-6f, -0x0p+0f, -0x1.093be4p-6f, -0x0p+0f,
    0x1.b0c1f6p-7f, -0x0p+0f, -0x1.6239ccp-7f, -0x0p+0f,
    0x1.22031cp-7f, -0x0p+0f, -0x1.d9da18p-8f, -0x0p+0f,
    0x1.8186bp-8f, -0x0p+0f, -0x1.37db74p-8f, -0x0p+0f,
    0x1.f4df82p-9f, -0x0p+0f, -0x1.8ebe9ep-9f, -0x0p+0f,
    0x1.3a40eap-9f, -0x0p+0f, -0x1.e9a73p-10f, -0x0p+0f,
    0x1.78857ap-10f, -0x0p+0f, -0x1.1d477ap-10f, -0x0p+0f,
    0x1.a91d9p-11f, -0x0p+0f, -0x1.36c386p-11f, -0x0p+0f,
    0x1.bc7eb4p-12f, -0x0p+0f, -0x1.35e228p-12f, -0x0p+0f,
    0x1.a3389p-13f, -0x0p+0f, -0x1.115d8ap-13f, -0x0p+0f,
    0x1.547ecp-14f, -0x0p+0f, -0x1.8f3634p-15f, -0x0p+0f,
    0x1.ad9dfp-16f, -0x0p+0f, -0x1.e3a44p-17f,
};

// Down: transition width 0x1.eb851ep-5f (0.06), stopband -75 dB, 79 taps.
inline constexpr float stage1Down[] = {
    -0x1.b01e02p-14f, -0x0p+0f, 0x1.85a354p-13f, -0x0p+0f,
    -0x1.6ab81p-12f, -0x0p+0f, 0x1.349df8p-11f, -0x0p+0f,
    -0x1.ecee3ep-11f, -0x0p+0f, 0x1.7740c4p-10f, -0x0p+0f,
    -0x1.13138cp-9f, -0x0p+0f, 0x1.87245ep-9f, -0x0p+0f,
    -0x1.0f380ep-8f, -0x0p+0f, 0x1.70877cp-8f, -0x0p+0f,
    -0x1.ecacaap-8f, -0x0p+0f, 0x1.4553f2p-7f, -0x0p+0f,
    -0x1.aa4fb4p-7f, -0x0p+0f, 0x1.169de4p-6f, -0x0p+0f,
    -0x1.6dd37ep-6f, -0x0p+0f, 0x1.e793fep-6f, -0x0p+0f,
    -0x1.4fb352p-5f, -0x0p+0f, 0x1.ee997p-5f, -0x0p+0f,
    -0x1.aa5bb6p-4f, -0x0p+0f, 0x1.4535aep-2f, 0x1p-1f,
    0x1.4535aep-2f, -0x0p+0f, -0x1.aa5bb6p-4f, -0x0p+0f,
    0x1.ee997p-5f, -0x0p+0f, -0x1.4fb352p-5f, -0x0p+0f,
    0x1.e793fep-6f, -0x0p+0f, -0x1.6dd37ep-6f, -0x0p+0f,
    0x1.169de4p-6f, -0x0p+0f, -0x1.aa4fb4p-7f, -0x0p+0f,
    0x1.4553f2p-7f, -0x0p+0f, -0x1.ecacaap-8f, -0x0p+0f,
    0x1.70877cp-8f, -0x0p+0f, -0x1.0f380ep-8f, -0x0p+0f,
    0x1.87245ep-9f, -0x0p+0f, -0x1.13138cp-9f, -0x0p+0f,
    0x1.7740c4p-10f, -0x0p+0f, -0x1.ecee3ep-11f, -0x0p+0f,
    0x1.349df8p-11f, -0x0p+0f, -0x1.6ab81p-12f, -0x0p+0f,
    0x1.85a354p-13f, -0x0p+0f, -0x1.b01e02p-14f,
};

//==============================================================================
// Stage 2, at 4 times the host rate.

// Up: transition width 0x1.99999ap-4f (0.1), stopband -80 dB, 51 taps.
inline constexpr float stage2Up[] = {
    0x1.8e480ep-14f, 0x0p+0f, -0x1.416556p-12f, 0x0p+0f,
    0x1.90c29ap-11f, 0x0p+0f, -0x1.a8945ap-10f, 0x0p+0f,
    0x1.938ea4p-9f, 0x0p+0f, -0x1.62affp-8f, 0x0p+0f,
    0x1.263378p-7f, 0x0p+0f, -0x1.d456eep-7f, 0x0p+0f,
    0x1.6bce58p-6f, 0x0p+0f, -0x1.19f48ap-5f, 0x0p+0f,
    0x1.c4eecap-5f, 0x0p+0f, -0x1.9d2e1ep-4f, 0x0p+0f,
    0x1.441bcp-2f, 0x1p-1f, 0x1.441bcp-2f, 0x0p+0f,
    -0x1.9d2e1ep-4f, 0x0p+0f, 0x1.c4eecap-5f, 0x0p+0f,
    -0x1.19f48ap-5f, 0x0p+0f, 0x1.6bce58p-6f, 0x0p+0f,
    -0x1.d456eep-7f, 0x0p+0f, 0x1.263378p-7f, 0x0p+0f,
    -0x1.62affp-8f, 0x0p+0f, 0x1.938ea4p-9f, 0x0p+0f,
    -0x1.a8945ap-10f, 0x0p+0f, 0x1.90c29ap-11f, 0x0p+0f,
    -0x1.416556p-12f, 0x0p+0f, 0x1.8e480ep-14f,
};

// Down: transition width 0x1.eb851ep-4f (0.12), stopband -65 dB, 35 taps.
inline constexpr float stage2Down[] = {
    0x1.b9eea4p-12f, 0x0p+0f, -0x1.7b358cp-10f, 0x0p+0f,
    0x1.e4ad84p-9f, 0x0p+0f, -0x1.044006p-7f, 0x0p+0f,
    0x1.f5b7fcp-7f, 0x0p+0f, -0x1.c6684ep-6f, 0x0p+0f,
    0x1.96eb08p-5f, 0x0p+0f, -0x1.8dc638p-4f, 0x0p+0f,
    0x1.42b25p-2f, 0x1p-1f, 0x1.42b25p-2f, 0x0p+0f,
    -0x1.8dc638p-4f, 0x0p+0f, 0x1.96eb08p-5f, 0x0p+0f,
    -0x1.c6684ep-6f, 0x0p+0f, 0x1.f5b7fcp-7f, 0x0p+0f,
    -0x1.044006p-7f, 0x0p+0f, 0x1.e4ad84p-9f, 0x0p+0f,
    -0x1.7b358cp-10f, 0x0p+0f, 0x1.b9eea4p-12f,
};

//==============================================================================
// Stage 3, at 8 times the host rate.

// Up: transition width 0x1.99999ap-4f (0.1), stopband -70 dB, 47 taps.
inline constexpr float stage3Up[] = {
    -0x1.62b18ep-13f, -0x0p+0f, 0x1.0e4faap-11f, -0x0p+0f,
    -0x1.456e28p-10f, -0x0p+0f, 0x1.4f34b8p-9f, -0x0p+0f,
    -0x1.375c82p-8f, -0x0p+0f, 0x1.0cc8e2p-7f, -0x0p+0f,
    -0x1.b8b614p-7f, -0x0p+0f, 0x1.5df4fap-6f, -0x0p+0f,
    -0x1.13a2f6p-5f, -0x0p+0f, 0x1.bfd82p-5f, -0x0p+0f,
    -0x1.9b8362p-4f, -0x0p+0f, 0x1.43f1cep-2f, 0x1p-1f,
    0x1.43f1cep-2f, -0x0p+0f, -0x1.9b8362p-4f, -0x0p+0f,
    0x1.bfd82p-5f, -0x0p+0f, -0x1.13a2f6p-5f, -0x0p+0f,
    0x1.5df4fap-6f, -0x0p+0f, -0x1.b8b614p-7f, -0x0p+0f,
    0x1.0cc8e2p-7f, -0x0p+0f, -0x1.375c82p-8f, -0x0p+0f,
    0x1.4f34b8p-9f, -0x0p+0f, -0x1.456e28p-10f, -0x0p+0f,
    0x1.0e4faap-11f, -0x0p+0f, -0x1.62b18ep-13f,
};

// Down: transition width 0x1.eb851ep-4f (0.12), stopband -55 dB, 31 taps.
inline constexpr float stage3Down[] = {
    -0x1.b84a3cp-11f, -0x0p+0f, 0x1.5eb4c6p-9f, -0x0p+0f,
    -0x1.ad12c4p-8f, -0x0p+0f, 0x1.bf7064p-7f, -0x0p+0f,
    -0x1.aa5628p-6f, -0x0p+0f, 0x1.8a8b0ep-5f, -0x0p+0f,
    -0x1.89713p-4f, -0x0p+0f, 0x1.4235e6p-2f, 0x1p-1f,
    0x1.4235e6p-2f, -0x0p+0f, -0x1.89713p-4f, -0x0p+0f,
    0x1.8a8b0ep-5f, -0x0p+0f, -0x1.aa5628p-6f, -0x0p+0f,
    0x1.bf7064p-7f, -0x0p+0f, -0x1.ad12c4p-8f, -0x0p+0f,
    0x1.5eb4c6p-9f, -0x0p+0f, -0x1.b84a3cp-11f,
};

//==============================================================================
// Stage 4, at 16 times the host rate.

// Up: transition width 0x1.99999ap-4f (0.1), stopband -60 dB, 39 taps.
inline constexpr float stage4Up[] = {
    -0x1.1c34fap-11f, -0x0p+0f, 0x1.7f5446p-10f, -0x0p+0f,
    -0x1.ae0534p-9f, -0x0p+0f, 0x1.a39ccap-8f, -0x0p+0f,
    -0x1.767f2cp-7f, -0x0p+0f, 0x1.3beec6p-6f, -0x0p+0f,
    -0x1.03cf2ep-5f, -0x0p+0f, 0x1.b2e308p-5f, -0x0p+0f,
    -0x1.972ceap-4f, -0x0p+0f, 0x1.43740ep-2f, 0x1p-1f,
    0x1.43740ep-2f, -0x0p+0f, -0x1.972ceap-4f, -0x0p+0f,
    0x1.b2e308p-5f, -0x0p+0f, -0x1.03cf2ep-5f, -0x0p+0f,
    0x1.3beec6p-6f, -0x0p+0f, -0x1.767f2cp-7f, -0x0p+0f,
    0x1.a39ccap-8f, -0x0p+0f, -0x1.ae0534p-9f, -0x0p+0f,
    0x1.7f5446p-10f, -0x0p+0f, -0x1.1c34fap-11f,
};

// Down: transition width 0x1.eb851ep-4f (0.12), stopband -45 dB, 23 taps.
inline constexpr float stage4Down[] = {
    -0x1.c03d74p-9f, -0x0p+0f, 0x1.31f3d4p-7f, -0x0p+0f,
    -0x1.5cb35ap-6f, -0x0p+0f, 0x1.66b5ap-5f, -0x0p+0f,
    -0x1.7c32b4p-4f, -0x0p+0f, 0x1.404122p-2f, 0x1p-1f,
    0x1.404122p-2f, -0x0p+0f, -0x1.7c32b4p-4f, -0x0p+0f,
    0x1.66b5ap-5f, -0x0p+0f, -0x1.5cb35ap-6f, -0x0p+0f,
    0x1.31f3d4p-7f, -0x0p+0f, -0x1.c03d74p-9f,
};

// Stage 1 first.
inline constexpr Stage stages[] = {
    { { stage1Up, sizeof (stage1Up) / sizeof (float) }, { stage1Down, sizeof (stage1Down) / sizeof (float) } },
    { { stage2Up, sizeof (stage2Up) / sizeof (float) }, { stage2Down, sizeof (stage2Down) / sizeof (float) } },
    { { stage3Up, sizeof (stage3Up) / sizeof (float) }, { stage3Down, sizeof (stage3Down) / sizeof (float) } },
    { { stage4Up, sizeof (stage4Up) / sizeof (float) }, { stage4Down, sizeof (stage4Down) / sizeof (float) } },
};
} // namespace OversamplerTaps
// clang-format on
