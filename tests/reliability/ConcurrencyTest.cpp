// The three threads of a session at once, as a host drives them: the audio thread processes
// block after block; the host's thread automates every parameter, saves and restores settings,
// selects programs and asks for value texts; the message thread (this test's main thread) ticks
// and paints the meters, then opens, paints and closes the editor. Built with ThreadSanitizer
// this finds any data race; in every build the audio must stay finite.

#include "CompressorFixture.h"
#include "Meters.h"
#include "MessagePump.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

struct Progress
{
    std::atomic<long> audioBlocks { 0 }, nonFiniteSamples { 0 }, hostRounds { 0 };
};

// Block after block, under the callback lock as the plug-in client holds it, now and then
// bypassed; odd block sizes included.
void RunAudio (KestroCompressorAudioProcessor& processor, const std::atomic<bool>& stop, Progress& progress)
{
    static constexpr int sizes[] = { 512, 480, 64, 1, 1024, 7, 512 };
    const auto source = TestRender::Noise (2, 1024, 1.0f, 21);
    juce::AudioBuffer<float> block (2, 1024);
    juce::MidiBuffer midi;

    for (long n = 0; ! stop; ++n)
    {
        const int size = sizes[n % (long) std::size (sizes)];
        const float level = 0.1f + 1.9f * (float) (n % 50) / 50.0f; // quiet to hot
        juce::AudioBuffer<float> buffer (block.getArrayOfWritePointers(), 2, 0, size);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), source.getReadPointer (c), level, size);

        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            if (n % 11 == 10)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    ++progress.nonFiniteSamples;
        ++progress.audioBlocks;
    }
}

// The host's own thread: automation of every parameter (extreme switch included), value texts,
// settings saved and restored, programs.
void RunHost (KestroCompressorAudioProcessor& processor, const std::atomic<bool>& stop, Progress& progress)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    for (long round = 0; ! stop; ++round)
    {
        for (auto* parameter : processor.getParameters())
        {
            const float value = parameter->isBoolean() ? (unit (random) < 0.5f ? 0.0f : 1.0f) : unit (random);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
            parameter->getText (unit (random), 100);
            parameter->getCurrentValueAsText();
        }

        processor.extremeParam->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.0f);

        if (round % 3 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            saved = state;
        }

        processor.setCurrentProgram (processor.getNumPrograms() - 1);
        processor.getProgramName (processor.getCurrentProgram());
        ++progress.hostRounds;
    }
}

void TickMeters (KestroCompressorAudioProcessor& processor)
{
    processor.outputLevelMeter.Tick();
    processor.compressorReductionMeter.Tick();
    processor.limiterReductionMeter.Tick();
}

// Repeats the message thread's work until it has run the given number of times and the other
// threads have done some work of their own meanwhile; bounded so that a stuck thread fails the
// test instead of hanging it.
template <typename MessageWork>
void RunMessageThreadAlongside (Progress& progress, int minimumRepeats, MessageWork&& work)
{
    const long blocksBefore = progress.audioBlocks, roundsBefore = progress.hostRounds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (3);

    for (int repeat = 0; std::chrono::steady_clock::now() < deadline; ++repeat)
    {
        const bool othersProgressed = progress.audioBlocks - blocksBefore >= 100 && progress.hostRounds - roundsBefore >= 10;
        if (repeat >= minimumRepeats && othersProgressed)
            break;
        work();
    }
}
} // namespace

TEST (Concurrency, AudioHostAndMessageThreadsShareTheProcessorWithoutRaces)
{
    CompressorFixture fixture (sampleRate);
    auto& processor = *fixture.processor;

    std::atomic<bool> stop { false };
    Progress progress;
    std::thread audio ([&] { RunAudio (processor, stop, progress); });
    std::thread host ([&] { RunHost (processor, stop, progress); });

    // Without an editor: the meters ticked and drawn by views of their own.
    MeterView levelView (processor.outputLevelMeter), compressorView (processor.compressorReductionMeter),
        limiterView (processor.limiterReductionMeter);
    levelView.setBounds (600, 30, 50, 330);
    compressorView.setBounds (540, 30, 50, 330);
    limiterView.setBounds (480, 30, 50, 330);
    juce::Image canvas (juce::Image::ARGB, 700, 400, true);
    long meterTicks = 0;
    RunMessageThreadAlongside (progress, 60, [&] {
        TickMeters (processor);
        juce::Graphics g (canvas);
        for (const auto* view : { &levelView, &compressorView, &limiterView })
            view->PaintGfx (g);
        ++meterTicks;
        MessagePump::RunFor (4);
    });

    // With the editor: its own timer ticks the meters; it is painted and its knobs are read, and
    // the host closes and reopens it now and then.
    long editorPaints = 0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    RunMessageThreadAlongside (progress, 30, [&] {
        if (editor == nullptr)
            editor.reset (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        MessagePump::RunFor (16);
        juce::Graphics g (canvas);
        editor->paintEntireComponent (g, true);
        for (auto* child : editor->getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                slider->getTextFromValue (slider->getValue());

        if (++editorPaints % 8 == 0)
            editor.reset();
    });
    editor.reset();

    stop = true;
    audio.join();
    host.join();

    std::printf ("[ figure   ] %ld audio blocks, %ld host rounds, %ld meter ticks, %ld editor paints\n",
                 progress.audioBlocks.load(), progress.hostRounds.load(), meterTicks, editorPaints);
    EXPECT_EQ (progress.nonFiniteSamples.load(), 0);
    EXPECT_GE (progress.audioBlocks.load(), 200);
    EXPECT_GE (progress.hostRounds.load(), 20);
    EXPECT_GE (meterTicks, 60);
    EXPECT_GE (editorPaints, 30);
}

//==============================================================================
namespace
{
constexpr int instanceCount = 16;
constexpr int audioThreadCount = 4;
constexpr int signalLength = 48000;
constexpr int blockSizes[] = { 512, 128, 7, 1024, 333 };

// Settings that differ from instance to instance, with values that a four-decimal save keeps
// exactly, so a save and restore mid-stream changes nothing audible.
void ApplyInstanceSettings (CompressorFixture& fixture, int instance)
{
    fixture.SetMode (instance % 2); // "Soft" or "Hard": a save keeps the position
    fixture.Parameter ("thresh").setValue (0.25f * (float) (instance % 4));
    fixture.Parameter ("ratio").setValue (0.5f);
    fixture.Parameter ("senslow").setValue (instance % 3 == 0 ? 0.25f : 0.5f);
    fixture.Parameter ("limiter").setValue (instance % 4 == 3 ? 1.0f : 0.0f);
    fixture.Parameter ("extreme").setValue (instance % 8 == 5 ? 1.0f : 0.0f);
    fixture.processor->RequestPreCalculate();
}

juce::AudioBuffer<float> InstanceSignal (int instance)
{
    auto signal = TestRender::Noise (2, signalLength, 0.3f, 100 + instance);
    const auto sine = TestRender::Sine (2, signalLength, 110.0 * (1 + instance % 5), sampleRate, 0.5f);
    for (int c = 0; c < 2; ++c)
        signal.addFrom (c, 0, sine, c, 0, signalLength);
    return signal;
}

// One instance's whole signal, fed in the block sizes the test uses; `block` says which block
// comes next, so several instances can be interleaved on one thread.
struct InstanceRun
{
    std::unique_ptr<CompressorFixture> fixture;
    juce::AudioBuffer<float> signal;
    int position = 0;
    int block = 0;

    bool Done() const noexcept { return position >= signal.getNumSamples(); }

    void ProcessNextBlock()
    {
        const int size = std::min (blockSizes[block++ % (int) std::size (blockSizes)], signal.getNumSamples() - position);
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, position, size);
        juce::MidiBuffer midi;
        const juce::ScopedLock lock (fixture->processor->getCallbackLock());
        fixture->processor->processBlock (view, midi);
        position += size;
    }
};

InstanceRun StartInstance (int instance)
{
    InstanceRun run { std::make_unique<CompressorFixture> (sampleRate), InstanceSignal (instance) };
    ApplyInstanceSettings (*run.fixture, instance);
    return run;
}

bool SameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// A session with many instances: sixteen compressors processed by four audio threads at once,
// while a host thread saves and restores each one's settings and the message thread opens,
// paints and closes their editors. Shared state (typefaces, the look and feel, statics) must
// not race, and each instance must sound as it does alone.
TEST (Concurrency, SixteenInstancesOnFourAudioThreadsSoundAsEachAlone)
{
    std::vector<juce::AudioBuffer<float>> alone;
    for (int i = 0; i < instanceCount; ++i)
    {
        auto run = StartInstance (i);
        while (! run.Done())
            run.ProcessNextBlock();
        alone.push_back (run.signal);
    }

    std::vector<InstanceRun> runs;
    for (int i = 0; i < instanceCount; ++i)
        runs.push_back (StartInstance (i));

    std::atomic<int> audioThreadsRunning { audioThreadCount };
    std::atomic<long> blocks { 0 }, saves { 0 };
    std::vector<std::thread> audioThreads;
    for (int t = 0; t < audioThreadCount; ++t)
        audioThreads.emplace_back ([&, t] {
            for (bool anyLeft = true; anyLeft;)
            {
                anyLeft = false;
                for (int i = t; i < instanceCount; i += audioThreadCount)
                    if (! runs[(size_t) i].Done())
                    {
                        runs[(size_t) i].ProcessNextBlock();
                        ++blocks;
                        anyLeft = true;
                    }
            }
            --audioThreadsRunning;
        });

    std::thread host ([&] {
        for (int round = 0; audioThreadsRunning > 0; ++round)
        {
            auto& processor = *runs[(size_t) (round % instanceCount)].fixture->processor;
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            processor.getParameters()[round % 14]->getCurrentValueAsText();
            ++saves;
        }
    });

    juce::Image canvas (juce::Image::ARGB, 700, 400, true);
    long editorsOpened = 0;
    for (int i = 0; audioThreadsRunning > 0 || editorsOpened < instanceCount; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (runs[(size_t) (i % instanceCount)].fixture->processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        MessagePump::RunFor (10);
        juce::Graphics g (canvas);
        editor->paintEntireComponent (g, true);
        ++editorsOpened;
    }

    for (auto& thread : audioThreads)
        thread.join();
    host.join();

    std::printf ("[ figure   ] %d instances on %d audio threads: %ld blocks, %ld settings saved and restored, %ld editors opened\n",
                 instanceCount, audioThreadCount, blocks.load(), saves.load(), editorsOpened);
    EXPECT_GT (saves.load(), instanceCount);
    for (int i = 0; i < instanceCount; ++i)
        EXPECT_TRUE (SameBits (runs[(size_t) i].signal, alone[(size_t) i])) << "instance " << i;
}
