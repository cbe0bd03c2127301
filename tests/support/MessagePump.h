// Running the framework's message loop from a test, as a host's idle time does: timers fire,
// async updates and repaints are delivered. The one declaration of the framework's internal step.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The message loop's own step (juce_events); the modal dispatch loops are compiled out.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace MessagePump
{
// Delivers what is queued now, at most `limit` messages, without waiting.
inline void DispatchPending (int limit = 1000)
{
    for (int i = 0; i < limit && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Runs the loop until the condition holds or the time is up; returns the condition's last answer.
inline bool RunUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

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
