#pragma once

#include "galdris/t3k/Session.h"
#include "galdris_ui/look/Accent.h"
#include "t3k/records/Tone.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace galdris_ui
{
// One tone in the TONE3000 panel's lists: thumbnail with the logo badge, title, gear and format,
// creator, and the number of captures. The list box reuses rows for other tones; a row asks the
// session for its tone's picture once and keeps it only while it shows that tone.
class ToneRow : public juce::Component
{
public:
    static constexpr int height = 58;
    static constexpr int pictureSize = 160;

    using AvatarPainter = std::function<void(juce::Graphics&, const juce::String& name, const juce::String& address,
                                             juce::Rectangle<float> area)>;

    // The session and the badge's logo belong to the panel, which outlives its rows.
    ToneRow(galdris::t3k::Session& session, Accent accent, const juce::Drawable* badgeLogo);

    std::function<void(int toneId)> onOpen; // a click that did not drag, or the accessibility press
    AvatarPainter drawAvatar;               // the panel's circular user pictures

    // Another tone id drops the picture, so the row asks again for the new one.
    void setTone(const ::t3k::ui::Tone& tone);
    const ::t3k::ui::Tone& getTone() const noexcept { return tone; }
    const juce::Image& getPicture() const noexcept { return picture; }
    bool pictureRequested() const noexcept { return requested; }

    // The count at the top right: NAM gives a2_models_count, "ir" the raw "irs_count" when it
    // is there and not negative, else models_count, as for every other format.
    static int captureCount(const ::t3k::ui::Tone& tone);
    static juce::String countCaption(int count);
    // Gear label and upper-cased format.
    static juce::String detailLine(const ::t3k::ui::Tone& tone);

    // Panel layout of the painted parts, in row coordinates.
    juce::Rectangle<float> thumbnailBounds() const;
    juce::Rectangle<float> avatarBounds() const;

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void open();
    void askPicture();

    galdris::t3k::Session& session;
    Accent accent;
    const juce::Drawable* badgeLogo;
    ::t3k::ui::Tone tone;
    juce::Image picture;
    bool requested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToneRow)
};
} // namespace galdris_ui
