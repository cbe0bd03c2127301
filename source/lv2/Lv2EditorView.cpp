// Lv2EditorView: the processor's editor in an LV2 host's X11 window. The host's UI thread is the
// framework's message thread while a view is open; the host's idle calls run its message loop.
#include "Lv2EditorView.h"

#include "Lv2Engine.h"
#include "Lv2Ports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <bitset>
#include <stdexcept>

namespace juce
{
// One step of the framework's message loop on Linux (juce_events), which its own plug-in clients
// run from a host's idle calls too; the public dispatch loops either block until quit or are
// compiled out with the modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// An idle call delivers at most this many messages, so that a stream of them (a repaint per timer
// tick, say) cannot hold the host's UI thread.
constexpr int messagesPerIdle = 256;
} // namespace

struct Lv2EditorView::Impl : private juce::AudioProcessorListener
{
    Impl (Lv2Engine& engineToShow, std::uintptr_t parentWindow, Host hostToUse);
    ~Impl() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    // First in, last out: the framework's GUI singletons (the message manager, the X11 connection,
    // the timer thread) exist while any view does, and go with the last one, so that the host may
    // unload the binary afterwards.
    juce::ScopedJuceInitialiser_GUI framework;
    Lv2Engine& engine;
    juce::AudioProcessor& processor;
    Host host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // The parameters the user is dragging in the editor. A host that echoes the UI's own port
    // writes would otherwise pull such a knob back to a value it has already left.
    std::bitset<Lv2Ports::parameterCount> inGesture;
};

Lv2EditorView::Impl::Impl (Lv2Engine& engineToShow, std::uintptr_t parentWindow, Host hostToUse)
    : engine (engineToShow),
      processor (*static_cast<juce::AudioProcessor*> (engineToShow.GetProcessor())),
      host (std::move (hostToUse))
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    // One editor per processor: a second UI for the same instance is refused.
    if (processor.getActiveEditor() != nullptr)
        throw std::runtime_error ("the instance's editor is open already");
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        throw std::runtime_error ("the processor made no editor");

    // The editor takes no keyboard input; the host keeps the keys (and its own shortcuts).
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses, reinterpret_cast<void*> (parentWindow));
    editor->setVisible (true);
    if (editor->getPeer() == nullptr)
        throw std::runtime_error ("the editor has no window (no X display?)");

    processor.addListener (this);
    if (host.requestSize)
        host.requestSize (editor->getWidth(), editor->getHeight());
}

Lv2EditorView::Impl::~Impl()
{
    processor.removeListener (this);
    editor.reset();
}

// The editor's knob and switch moves, which it makes on this (the message) thread, go to the
// host as port values. Changes made elsewhere are not the editor's: the engine applies the host's
// ports without notifying, and a state restore is the host's own doing.
void Lv2EditorView::Impl::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    if (parameterIndex < 0 || (uint32_t) parameterIndex >= Lv2Ports::parameterCount || ! host.writePort
        || ! juce::MessageManager::existsAndIsCurrentThread())
        return;
    host.writePort (Lv2Ports::firstParameter + (uint32_t) parameterIndex,
                    engine.PortValueOf ((uint32_t) parameterIndex, newValue));
}

void Lv2EditorView::Impl::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (parameterIndex >= 0 && (uint32_t) parameterIndex < Lv2Ports::parameterCount
        && juce::MessageManager::existsAndIsCurrentThread())
        inGesture.set ((size_t) parameterIndex);
}

void Lv2EditorView::Impl::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (parameterIndex >= 0 && (uint32_t) parameterIndex < Lv2Ports::parameterCount
        && juce::MessageManager::existsAndIsCurrentThread())
        inGesture.reset ((size_t) parameterIndex);
}

//==============================================================================
Lv2EditorView::Lv2EditorView (Lv2Engine& engine, std::uintptr_t parentWindow, Host host)
    : impl (std::make_unique<Impl> (engine, parentWindow, std::move (host)))
{
}

Lv2EditorView::~Lv2EditorView() = default;

std::uintptr_t Lv2EditorView::GetWindow() const noexcept
{
    return reinterpret_cast<std::uintptr_t> (impl->editor->getWindowHandle());
}

void Lv2EditorView::PortEvent (uint32_t portIndex, float value) noexcept
{
    if (portIndex < Lv2Ports::firstParameter || portIndex >= Lv2Ports::firstParameter + Lv2Ports::parameterCount)
        return;
    const auto parameterIndex = portIndex - Lv2Ports::firstParameter;
    if (! impl->inGesture.test (parameterIndex))
        impl->engine.ShowPortValue (parameterIndex, value);
}

void Lv2EditorView::Idle()
{
    for (int i = 0; i < messagesPerIdle; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}
