// Finding a processor's parameter by its ID, as settings, tests and the render tool name them.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parameter with this ID, or nullptr.
inline juce::AudioProcessorParameterWithID* FindParameterById (const juce::AudioProcessor& processor, juce::StringRef id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->paramID == id)
            return withId;
    return nullptr;
}
