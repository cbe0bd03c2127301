// The meters' drawing: the output level and the gain reductions the processor's meter ballistics hold.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "MeterBallistics.h"

// Draws one of the processor's meters, level or gain reduction, as the editor ticks it. The
// editor adds the view as a child for its bounds, title and accessibility, and draws it from
// its own paint with PaintGfx; the view only reads the ballistics it is given.
class MeterView : public juce::Component
{
public:
    explicit MeterView (const MeterBallistics& ballisticsToShow);
    ~MeterView() override;

    const MeterBallistics& ballistics;

    // Draws into the editor's graphics at this view's bounds within the editor.
    void PaintGfx (juce::Graphics& g) const;

    // The held level or reduction as the readout shows it ("-3.21 dB" for the level,
    // "-4.5 dB" for a reduction), empty while no readout is drawn. Screen readers get it as
    // the meter's value.
    juce::String ReadoutText() const;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterView)
};
