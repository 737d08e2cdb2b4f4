#pragma once

#include "galdris_ui/look/Accent.h"
#include "galdris_ui/widgets/PillButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace galdris_ui
{
// The small card on the face that saves, renames or deletes a user preset. It only collects
// the input; the face carries the action out and reports a failure back with showError.
class PresetPanel : public juce::Component
{
public:
    enum class Kind
    {
        save = 0,
        rename = 1,
        remove = 2,
    };

    explicit PresetPanel(Accent accent);
    ~PresetPanel() override;

    std::function<void(Kind, juce::String presetName, juce::String typedName)> onCommit;
    std::function<void()> onClose;

    // Shows the card for that kind: one action button, and a name field for save and rename.
    void open(Kind kind, const juce::String& presetName, const juce::String& initialText);
    // Hands the kind, the preset's name and the typed text (empty without a field) to onCommit.
    void commit();
    // Drops the field and its text, hides the card and calls onClose.
    void close();
    void showError(const juce::String& message);

    Kind kind() const { return shownKind; }
    const juce::String& errorText() const { return error; }
    const juce::String& getPresetName() const { return presetName; }
    // The name field, or null for delete and while closed.
    juce::TextEditor* nameEditor() const { return editor.get(); }
    PillButton& cancelButton() { return cancelPill; }
    PillButton& actionButton(Kind which) { return actionPills[static_cast<size_t>(which)]; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    // Takes the field off the card now and deletes it on the next message-loop turn: close and
    // commit run inside the field's own Return and Escape callbacks.
    void dropEditor();

    Accent accent;
    Kind shownKind = Kind::save;
    juce::String presetName;
    juce::String error;
    std::unique_ptr<juce::TextEditor> editor;
    PillButton cancelPill;
    std::array<PillButton, 3> actionPills;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetPanel)
};
} // namespace galdris_ui
