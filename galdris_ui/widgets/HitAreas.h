#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace galdris_ui
{
// Invisible named buttons over zones a panel paints itself, so the zones take clicks and carry
// their labels as button text and accessibility title.
struct HitAreas
{
    struct Target
    {
        juce::String label;
        juce::Rectangle<float> bounds; // in the owner's coordinates
        std::function<void()> action;
    };

    class Hit : public juce::Button
    {
    public:
        Hit();

        std::function<void()> action;

    protected:
        void clicked() override;
        void paintButton(juce::Graphics&, bool, bool) override {}
    };

    // Makes the hits match the targets: creates the missing ones as children of `parent`, reuses
    // the rest, and hides the surplus with empty actions (hits are never removed).
    static void sync(std::vector<std::unique_ptr<Hit>>& hits, juce::Component& parent, const std::vector<Target>& targets);
};
} // namespace galdris_ui
