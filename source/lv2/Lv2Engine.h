// Lv2Engine: the plug-in's processor behind the LV2 ports. Plain C++ at this boundary, so the
// LV2-facing half of the wrapper compiles against the system's LV2 headers without the framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Lv2Engine
{
public:
    // Prepares the processor for the host's rate and for blocks of up to maxBlockLength samples
    // (longer blocks still work: the processor goes through them in pieces).
    Lv2Engine (double sampleRate, int maxBlockLength);
    ~Lv2Engine();

    // A block length to prepare for when the host announces none.
    static constexpr int defaultMaxBlockLength = 4096;

    void ConnectPort (uint32_t index, void* data) noexcept;

    // Chooses the channel layout from the connected audio ports (stereo unless only the first
    // input and output are connected) and prepares for it. Not on the audio thread.
    void Activate();

    // Applies the control ports that changed, processes (or bypasses) the block and reports the
    // latency. Real-time safe: no allocation, no lock, no system call.
    void Run (uint32_t sampleCount) noexcept;

    // The processor's settings block, and its restore. A restore counts every parameter port
    // that equals the restored value as unchanged.
    std::vector<char> SaveState() const;
    void RestoreState (const void* data, size_t size);

    // The processor (a juce::AudioProcessor), for a UI in the same process.
    void* GetProcessor() const noexcept;

    // For a UI in the same process, on the host's UI thread. A parameter's normalised value as its
    // control port shows it, in the ranges the next run reads the ports in.
    float PortValueOf (uint32_t parameterIndex, float normalised) const noexcept;

    // Applies a parameter port's value the host reports to the UI at once, so that an editor that
    // follows the parameters shows it before the next run; that run converts the port again, so
    // what the ports hold decides.
    void ShowPortValue (uint32_t parameterIndex, float portValue) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
