#pragma once

#include "galdris/CaptureInfo.h"
#include "galdris_ui/face/FaceLayout.h"
#include "galdris_ui/look/Accent.h"
#include "galdris_ui/look/BrassLookAndFeel.h"
#include "galdris_ui/look/Skin.h"
#include "galdris_ui/presets/PresetBox.h"
#include "galdris_ui/presets/PresetMenuLook.h"
#include "galdris_ui/presets/PresetPanel.h"
#include "galdris_ui/presets/SecondMenu.h"
#include "galdris_ui/tray/LibraryTray.h"
#include "galdris_ui/widgets/FootSwitch.h"
#include "galdris_ui/widgets/GateChip.h"
#include "galdris_ui/widgets/Nameplate.h"
#include "galdris_ui/widgets/PillButton.h"
#include "galdris_ui/widgets/PowerDot.h"
#include "galdris_ui/widgets/TypeableSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace galdris
{
class GaldrisProcessor;
enum class Slot : int;
} // namespace galdris

namespace galdris_ui
{
// The amp-capture pedal's own editor: knobs, slot plates, gate chip, foot switches, the SECOND
// GUITARIST door and the preset bar on a painted enclosure of 380 x 752 design units, scaled
// as a whole into whatever bounds it gets. It holds no audio state: it follows the processor by
// polling every 33 ms. The processor keeps no pointer to it and must outlive it. Message thread.
class Face : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    Face(galdris::GaldrisProcessor& processor, Skin skin);
    ~Face() override;

    struct Ripple
    {
        float age = 2.0f;      // 0 at birth; 1 or more: finished
        float strength = 0.0f; // 0.25 to 1
    };

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;

    // Takes a fresh snapshot of the slots and brings the plates, the enabling, the preset box and
    // the painted face up to date.
    void syncPlates();
    // Enables and disables the controls from the loaded state and the second-amp mode.
    void syncEnabled(bool captureLoaded);
    // The plain value of the processor's parameter with that id; 0 when there is none.
    float paramValue(const juce::String& id) const;

    // Gives the child the design rectangle (face coordinates, rounded) and the face's transform.
    void placeChild(juce::Component& child, juce::Rectangle<float> faceRect);

    // Renders the static layer into the cached picture at pixel scale p.
    void renderFaceCache(float pixelScale);
    // The body's static (true) or live (false) layer, in body coordinates.
    void drawFace(juce::Graphics& g, bool staticLayer);
    void drawBadge(juce::Graphics& g);
    void drawRipples(juce::Graphics& g, juce::Point<float> centre, float k, bool loaded, bool engaged);
    void drawLamp(juce::Graphics& g, juce::Point<float> centre, bool lit);

    // Starts one ripple in the place of the oldest.
    void spawnRipple(float strength);
    // One tick of the ripple animation from the output level; whether a ripple is young.
    bool tickRipples();

    // Whether a point in the face's pixels lies on the badge.
    bool overBadge(juce::Point<float> point) const;

    // Preset bar operations.
    void syncPresetBox();
    // The preset menu as it opens now: its items, its options (width, item height, where it
    // opens) and the result callback, which holds the face only through a safe pointer. It
    // reloads the presets first and sets the look's popup scale.
    struct PresetMenu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void(int)> chosen;
    };
    PresetMenu buildPresetMenu();
    void showPresetMenu();
    void presetMenuChosen(int result);
    void stepPreset(int delta);
    void openPresetPanel(PresetPanel::Kind kind);
    void commitPresetPanel(PresetPanel::Kind kind, const juce::String& presetName, const juce::String& typedName);

    const Skin& skin() const { return faceSkin; }
    const FaceLayout& getLayout() const { return layout; }
    FaceFit fit() const { return { scale, offsetX, offsetY }; }
    const galdris::CaptureInfo& captureInfo() const { return info; }
    const Accent& getAccent() const { return accent; }

    TypeableSlider& getKnob(int index) { return knobs[static_cast<size_t>(index)]; }
    Nameplate& getPlate(int slot) { return plates[static_cast<size_t>(slot)]; }
    GateChip* getGateChip() const { return gateChip.get(); }
    FootSwitch& getEngageSwitch() { return engageSwitch; }
    FootSwitch& getSecondSwitch() { return secondSwitch; }
    PowerDot& getPowerLamp() { return powerLamp; }
    PillButton& getSecondDoor() { return secondDoor; }
    SecondMenu* getSecondCard() const { return secondCard.get(); }
    LibraryTray& getTray() { return tray; }
    PresetBox& getPresetBox() { return presetBox; }
    PresetPanel& getPresetPanel() { return presetPanel; }
    PresetMenuLook& getPresetLook() { return presetLook; }
    const std::array<Ripple, 8>& getRipples() const { return ripples; }
    int echoCountdownForTesting() const { return echoCountdown; }
    float echoStrengthForTesting() const { return echoStrength; }

    // Test seams: one timer tick now; the face rectangles (pixels) the last tick repainted; how
    // many times the static layer was rendered; ripple still set directly.
    void tickForTesting() { timerCallback(); }
    const std::vector<juce::Rectangle<int>>& lastTickRepaints() const { return tickRepaints; }
    int cacheRenderCount() const { return cacheRenders; }
    bool hasCachedFace() const { return cachedFace.isValid(); }
    void setRippleStillForTesting(bool still) { rippleStill = still; }
    bool isRippleStill() const { return rippleStill; }
    // How many times the snapshot asked the program to quit (also without an application).
    int quitRequestsForTesting() const { return quitRequests; }
    // The preset menu goes to this function instead of opening: a popup is a window of its own.
    void setPresetMenuSeamForTesting(std::function<void(PresetMenu&)> seam) { presetMenuSeam = std::move(seam); }

    static constexpr int timerPeriodMs = 33;

private:
    void timerCallback() override;

    // A repaint of the face, or of part of it (pixels), noted for the tick's record.
    void repaintFace();
    void repaintArea(juce::Rectangle<int> area);
    juce::Rectangle<int> badgeRepaintArea() const;

    // The test and screenshot hooks: construction steps (files, parameters, presets, the tray),
    // the second card, the stored ripple setting; the timer's preset hooks, and its switches,
    // cabinet-off and snapshot. Whether the snapshot file was written.
    void runStartHooks();
    void runSecondCardHook();
    void readRippleSetting();
    void runPresetHooks();
    void runTimerHooks();
    bool writeSnapshot(const juce::File& file);

    std::function<void()> powerCallback(const juce::String& parameterId);
    std::function<void(int)> stepCallback(galdris::Slot slot);
    void cycleSecondMode();
    void openSecondCard();
    void drawLatencyLine(juce::Graphics& g);
    void drawStaticLayer(juce::Graphics& g);
    void drawLiveLayer(juce::Graphics& g);
    juce::Path bodyShape() const;

    // Members in this order: it fixes the children's overlap and the tear-down.
    float scale = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
    galdris::GaldrisProcessor& processor;
    Skin faceSkin;
    FaceLayout layout;
    Accent accent;
    Accent plainAccent;
    BrassLookAndFeel brassKnobLook;
    juce::Image photo;
    galdris::CaptureInfo info;
    std::array<TypeableSlider, 3> knobs;
    std::array<juce::String, 3> knobIds;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> knobAttachments;
    std::array<Nameplate, 4> plates;
    std::unique_ptr<GateChip> gateChip;
    FootSwitch engageSwitch;
    FootSwitch secondSwitch;
    PowerDot powerLamp;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 2> engageAttachments;
    PillButton secondDoor;
    std::unique_ptr<SecondMenu> secondCard;
    std::array<Ripple, 8> ripples;
    float lastLevel = 0.0f;
    int echoCountdown = -1;
    float echoStrength = 0.0f;
    bool rippleStill = false;
    juce::Image cachedFace;
    float cachedPixelScale = 0.0f;
    int lastLatency = -1;
    int lastSecondMode = -1;
    bool lastMono = false;   // the mono flag the cached mode label was painted for
    bool polledMono = false; // the mono flag the last tick saw
    std::vector<float> parameterValues;
    int snapshotCounter = 0;
    LibraryTray tray;
    PresetMenuLook presetLook;
    PresetBox presetBox;
    juce::TextButton previousButton;
    juce::TextButton nextButton;
    juce::TextButton menuButton;
    PresetPanel presetPanel;
    int hookCounter = 0;

    std::vector<juce::Rectangle<int>> tickRepaints;
    int cacheRenders = 0;
    int quitRequests = 0;
    std::function<void(PresetMenu&)> presetMenuSeam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Face)
};
} // namespace galdris_ui
