#pragma once

#include "galdris_ui/Accent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace galdris_ui
{
// The small card on the face that saves, renames or deletes a user preset. It only collects
// the input; the face carries the action out.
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

    void open(Kind kind, const juce::String& presetName, const juce::String& initialText);
    void commit();
    void close();
    void showError(const juce::String& message);

    Kind kind() const { return shownKind; }
    const juce::String& errorText() const { return error; }

    void paint(juce::Graphics& g) override;

private:
    Accent accent;
    Kind shownKind = Kind::save;
    juce::String presetName;
    juce::String error;
    juce::String typed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetPanel)
};
} // namespace galdris_ui
