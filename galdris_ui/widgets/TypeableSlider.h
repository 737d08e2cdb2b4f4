#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace galdris_ui
{
// The face's knob: a slider on which a double-click opens a small field for an exact value.
// Return or losing the focus commits, Escape cancels.
class TypeableSlider : public juce::Slider
{
public:
    TypeableSlider();
    ~TypeableSlider() override;

    void mouseDoubleClick(const juce::MouseEvent&) override;

    // Opens the field, as a double-click does; nothing while the knob is disabled.
    void showValueEditor();
    // The open field, or null.
    juce::TextEditor* valueEditor() const { return editor.get(); }

    // The value a typed text stands for on this knob's range.
    double typedValue(const juce::String& text) const;

private:
    void closeEditor(bool commit);

    std::unique_ptr<juce::TextEditor> editor;
};
} // namespace galdris_ui
