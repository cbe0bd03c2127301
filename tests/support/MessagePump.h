#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The message loop's own step (juce_events); the modal dispatch loops are compiled out.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace MessagePump
{
// Runs the message loop on the calling (message) thread for the given time, as a host's idle
// time does: timers fire, async updates and repaints are delivered.
inline void RunFor (int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace MessagePump
