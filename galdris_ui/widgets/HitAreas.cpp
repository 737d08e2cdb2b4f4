#include "galdris_ui/widgets/HitAreas.h"

#include <cmath>

namespace galdris_ui
{
HitAreas::Hit::Hit() : juce::Button({})
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

void HitAreas::Hit::clicked()
{
    // A copy runs: the action may re-sync the hits and so replace this very function.
    if (action)
    {
        const auto run = action;
        run();
    }
}

void HitAreas::sync(std::vector<std::unique_ptr<Hit>>& hits, juce::Component& parent, const std::vector<Target>& targets)
{
    while (hits.size() < targets.size())
    {
        hits.push_back(std::make_unique<Hit>());
        parent.addChildComponent(*hits.back());
    }
    // Half to even (the default rounding mode), as the panels' layouts expect.
    const auto nearest = [](float v) { return static_cast<int>(std::nearbyint(v)); };
    for (size_t i = 0; i < hits.size(); ++i)
    {
        auto& hit = *hits[i];
        if (i < targets.size())
        {
            const auto& target = targets[i];
            hit.setButtonText(target.label);
            hit.setTitle(target.label);
            hit.setBounds(nearest(target.bounds.getX()), nearest(target.bounds.getY()), nearest(target.bounds.getWidth()),
                          nearest(target.bounds.getHeight()));
            hit.action = target.action;
            hit.setVisible(true);
            hit.toFront(false);
        }
        else
        {
            hit.action = nullptr;
            hit.setVisible(false);
        }
    }
}
} // namespace galdris_ui
