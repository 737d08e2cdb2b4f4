/*
 * Builds and runs the editor of an amp processor: four capture plates, three knobs, two foot
 * switches, a preset bar and the panels that open over them. The constructor wires the controls to
 * the processor's parameters and slots. Clicks on a plate change the processor first and then call
 * syncPlates, which takes a new snapshot into info and passes names, pictures and enabled states
 * on to the children. Drawing that seldom changes sits in cachedFace, which must be emptied before
 * a repaint that should show new content. Children are placed in design coordinates and scaled to
 * the window by a transform.
 */
#include "galdris_ui/Face.h"

#include "board_ui/look/Glyphs.h"
#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/face/FacePhoto.h"
#include "galdris_ui/face/FaceStrings.h"
#include "platform/text/Utf8Text.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
// Indexed by slot, in the order of the plates: amp, cabinet, second amp, second cabinet.
constexpr std::array<const char*, 4> powerIds { "ampon", "cabon", "amponb", "cabonb" };
constexpr Accent brassAccent { { 0xFFF0D596, 0xFFC39B46, 0xFF6F5320 } };
constexpr float dimAlpha = 0.35f;

juce::String creatorOf(const galdris::SourceInfo& source)
{
    // The display name wins, and the plain creator field stands in when it is empty.
    return platform::textFromUtf8(source.creatorName.empty() ? source.creator : source.creatorName);
}

// Sets the alpha only when its byte changes, so a sync that changes nothing repaints nothing.
void setAlphaByte(juce::Component& component, float alpha)
{
    // A component stores its alpha as a byte: 0.35 becomes 89 and reads back as about 0.349, so
    // comparing the floats would find a difference at every sync.
    if (juce::roundToInt(component.getAlpha() * 255.0f) != juce::roundToInt(alpha * 255.0f))
        component.setAlpha(alpha);
}

void setEnabledIfDifferent(juce::Component& component, bool enabled)
{
    if (component.isEnabled() != enabled)
        component.setEnabled(enabled);
}
} // namespace

// The members are wired first, then filled by syncPlates, and sized last. The gate chip is
// optional and stays null when its parameter is missing, so later uses test it.
Face::Face(galdris::GaldrisProcessor& p, Skin skin)
    : juce::AudioProcessorEditor(p),
      processor(p),
      faceSkin(std::move(skin)),
      layout(faceLayout()),
      accent(brassAccent),
      plainAccent(paletteAccent()),
      secondDoor(board::glyphs::secondGuitaristLabel()),
      tray(p, accent),
      presetLook(accent),
      previousButton(strings::previousPreset),
      nextButton(strings::nextPreset),
      menuButton(board::glyphs::presetsMenuLabel()),
      presetPanel(accent)
{
    // 3: the knob look's value box keeps no outline.
    brassKnobLook.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000));

    // 4: the gate chip is the one child that needs its parameter to exist.
    if (auto* gate = processor.parameters.getParameter("gate"))
        gateChip = std::make_unique<GateChip>(*gate);
    powerLamp.setClickingTogglesState(true);

    // 5.
    for (auto& plate : plates)
        plate.accent = accent;
    plates[1].isCabinet = true;
    plates[3].isCabinet = true;
    if (gateChip != nullptr)
        gateChip->accent = accent;

    // 6, 7.
    knobIds = { "input", "spread", "output" };
    photo = facePhoto();

    // 8.
    if (gateChip != nullptr)
        addAndMakeVisible(*gateChip);
    // Added hidden, as are the second card and the preset panel; they show only when opened.
    addChildComponent(tray);
    tray.onChange = [this] { syncPlates(); };
    tray.onClose = [this] { repaintFace(); };

    // 9, 10.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        // From 225 to 495 degrees clockwise from the top, a sweep of 270 degrees; true makes the
        // knob stop at its ends instead of wrapping round.
        knob.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        if (&knob.getLookAndFeel() != &brassKnobLook)
            knob.setLookAndFeel(&brassKnobLook);
        knob.onValueChange = [this] { repaintFace(); };
        addAndMakeVisible(knob);
        // Without its parameter a knob is still shown, but nothing is attached to it.
        if (processor.parameters.getParameter(knobIds[i]) != nullptr)
            knobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
                processor.parameters, knobIds[i], knob);
    }
    knobs[1].getProperties().set("hands", true);

    // 11, 12.
    for (int s = 0; s < 4; ++s)
    {
        auto& plate = plates[static_cast<size_t>(s)];
        // The slot number is captured by value, since the loop variable is gone when the click
        // comes.
        plate.onClick = [this, s] { tray.openForSlot(s); };
        plate.onClear = [this, s]
        {
            processor.clearSlot(s);
            syncPlates();
        };
        plate.onPower = powerCallback(powerIds[static_cast<size_t>(s)]);
        plate.onStep = stepCallback(static_cast<galdris::Slot>(s));
    }
    for (auto& plate : plates)
        addAndMakeVisible(plate);

    // 13.
    secondSwitch.setClickingTogglesState(false);
    secondSwitch.setName("foot:second");
    secondSwitch.onClick = [this] { cycleSecondMode(); };
    addAndMakeVisible(secondSwitch);
    secondDoor.palette = accent.colours;
    secondDoor.setName("door:second");
    secondDoor.onClick = [this] { openSecondCard(); };
    addAndMakeVisible(secondDoor);
    // The card is given brassKnobLook, which therefore has to outlive it; the destructor sees to
    // that.
    secondCard = std::make_unique<SecondMenu>(processor, brassKnobLook, accent);
    secondCard->onDone = [this]
    {
        secondCard->setVisible(false);
        repaintFace();
    };
    addChildComponent(*secondCard);

    // 14, 15.
    engageSwitch.setClickingTogglesState(true);
    engageSwitch.setName("foot:engaged");
    addAndMakeVisible(engageSwitch);
    powerLamp.accent = plainAccent;
    addAndMakeVisible(powerLamp);
    if (processor.parameters.getParameter("engaged") != nullptr)
    {
        // Switch and lamp are attached to one parameter, so a click on either moves both.
        engageAttachments[0] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
            processor.parameters, "engaged", engageSwitch);
        engageAttachments[1] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
            processor.parameters, "engaged", powerLamp);
    }

    // 16.
    presetBox.setName("preset:box");
    presetBox.setTextWhenNothingSelected(strings::manualPreset);
    presetBox.onShowPopup = [this] { showPresetMenu(); };
    previousButton.setName("preset:prev");
    nextButton.setName("preset:next");
    menuButton.setName("preset:menu");
    previousButton.onClick = [this] { stepPreset(-1); };
    nextButton.onClick = [this] { stepPreset(+1); };
    menuButton.onClick = [this] { showPresetMenu(); };
    presetLook.numberText = [](juce::ComboBox& box) { return presetNumberText(box.getSelectedId()); };
    for (juce::Component* control : std::initializer_list<juce::Component*> { &presetBox, &previousButton, &nextButton, &menuButton })
    {
        control->setLookAndFeel(&presetLook);
        addAndMakeVisible(*control);
    }

    // 17.
    presetPanel.onCommit = [this](PresetPanel::Kind kind, juce::String presetName, juce::String typedName)
    { commitPresetPanel(kind, presetName, typedName); };
    presetPanel.onClose = [this] { repaintFace(); };
    addChildComponent(presetPanel);

    // 18 to 21.
    runStartHooks();
    // Fills the plates before the first paint, and needs the tray, card and preset controls made
    // above.
    syncPlates();
    runSecondCardHook();
    readRippleSetting();

    // 22, 23.
    startTimer(timerPeriodMs);
    // Setting the size calls resized, which places every child, so it comes after they have all
    // been made.
    setSize(static_cast<int>(layout.designWidth), static_cast<int>(layout.designHeight));
}

Face::~Face()
{
    // Stopped first, so that no tick reaches a face half taken down.
    stopTimer();
    // No component may refer to a look when the looks go.
    for (auto& knob : knobs)
        if (&knob.getLookAndFeel() == &brassKnobLook)
            knob.setLookAndFeel(nullptr);
    for (juce::Component* control : std::initializer_list<juce::Component*> { &presetBox, &previousButton, &nextButton, &menuButton })
        control->setLookAndFeel(nullptr);
    // The preset menu's result callback then finds the face gone.
    juce::PopupMenu::dismissAllActiveMenus();
    // Destroyed here, while the knob look it was given still exists.
    secondCard.reset();
}

std::function<void()> Face::powerCallback(const juce::String& parameterId)
{
    // The id is captured by value because the callback outlives this call. The value flips about
    // the middle, 1.0 to 0.0 and 0.0 to 1.0, and the gesture marks it to the host as one user
    // edit.
    return [this, parameterId]
    {
        if (auto* parameter = processor.parameters.getParameter(parameterId))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(parameter->getValue() > 0.5f ? 0.0f : 1.0f);
            parameter->endChangeGesture();
        }
        syncPlates();
    };
}

std::function<void(int)> Face::stepCallback(galdris::Slot slot)
{
    return [this, slot](int direction)
    {
        // The library step changes the slot's capture, so the plates are read again right after
        // it.
        processor.stepLibrary(static_cast<int>(slot), direction);
        syncPlates();
    };
}

void Face::cycleSecondMode()
{
    auto* parameter = processor.parameters.getParameter("second");
    if (parameter == nullptr)
        return;
    // The stored value is normalised, so it is converted to a mode number and back. On a range of
    // 0 to 2, 0.5 is mode 1, the next is 2, sent as 1.0; from mode 2, (2 + 1) % 3 returns to 0.
    const auto& range = parameter->getNormalisableRange();
    const int current = juce::roundToInt(range.convertFrom0to1(parameter->getValue()));
    const int next = (current + 1) % 3;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(static_cast<float>(next))));
    parameter->endChangeGesture();
}

void Face::openSecondCard()
{
    if (secondCard == nullptr)
        return;
    // Brought up to date before it is shown, so the card does not open with old enabled states.
    secondCard->syncEnabled();
    secondCard->setVisible(true);
    secondCard->toFront(true);
}

float Face::paramValue(const juce::String& id) const
{
    // The raw value is in the parameter's own units, not normalised; an unknown id gives 0.
    // Relaxed order is enough for a single number that guards no other data.
    const auto* value = processor.parameters.getRawParameterValue(id);
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}

void Face::syncPlates()
{
    // Taken first, because the rest of this method and syncEnabled read the snapshot.
    info = processor.captureInfo();
    const auto entries = processor.library.entries(); // once for the four slots: it reads the folder
    const auto sourceOf = [&](const std::string& fileName)
    {
        for (const auto& entry : entries)
            if (entry.fileName == fileName)
                return entry.source;
        return processor.library.sourceOf(fileName); // a file gone from the folder keeps its record
    };

    for (size_t s = 0; s < 4; ++s)
    {
        juce::String creator, picture;
        // A previewed capture need not be in the library, so its creator and picture come from the
        // slot's state.
        if (info.preview[s])
        {
            const auto& state = processor.slotStates[s];
            creator = creatorOf(state.source);
            picture = state.picturePath;
        }
        else if (const auto& fileName = info.fileName(static_cast<int>(s)); fileName.isNotEmpty())
        {
            const auto source = sourceOf(fileName.toStdString());
            // Captures from elsewhere leave both strings empty.
            if (source.service == "tone3000")
            {
                creator = creatorOf(source);
                if (processor.library.hasPicture(source.toneId))
                    picture = juce::String::fromUTF8(galdris::utf8FromPath(processor.library.picturePath(source.toneId)).c_str());
            }
        }
        // Set for empty slots too, which clears what the previous capture left on the plate.
        plates[s].setCreator(creator);
        plates[s].setPicture(picture);
    }

    const auto notice = [this](int s) { return info.noticeSlot == s ? info.notice : juce::String(); };
    plates[0].setContent(info.ampDisplayName, strings::captureHint, info.ampLoaded, notice(0));
    // An empty cabinet plate tells why it is empty: either the amp capture brings its own cabinet
    // or there is none.
    plates[1].emptyText = info.ampLoaded && info.ampHasCab ? strings::inTheCapture : strings::noCabinet;
    plates[1].setContent(info.cabDisplayName, strings::cabinetHint, info.cabLoaded, notice(1));
    plates[2].emptyText = info.ampLoaded ? strings::sameAsYou : strings::noCaptureShort;
    plates[2].setContent(info.ampBDisplayName, strings::captureHint, info.ampBLoaded, notice(2));
    // Without a second rig the fourth plate follows the first guitarist; with one, the text
    // depends on whether the second amp's capture holds a cabinet.
    plates[3].emptyText = ! info.secondRig ? strings::sameAsYou : info.ampBHasCab ? strings::inTheCapture : strings::noCabinet;
    plates[3].setContent(info.cabBDisplayName, strings::cabinetHint, info.cabBLoaded, notice(3));

    const std::array<bool, 4> loaded { info.ampLoaded, info.cabLoaded, info.ampBLoaded, info.cabBLoaded };
    for (size_t s = 0; s < 4; ++s)
    {
        auto& plate = plates[s];
        const auto* power = processor.parameters.getParameter(powerIds[s]);
        // A missing power parameter counts as on.
        const bool on = power == nullptr || power->getValue() > 0.5f;
        // The second pair also needs a second rig: a loaded second cabinet alone leaves its power
        // button off limits.
        const bool powerEnabled = s < 2 ? loaded[s] : info.secondRig && loaded[s];
        if (on != plate.on || powerEnabled != plate.powerEnabled)
        {
            plate.on = on;
            plate.powerEnabled = powerEnabled;
            plate.repaint();
        }
        // The entries read above are passed along, so four slots do not mean four more reads of
        // the folder.
        const bool stepEnabled = processor.canStepLibrary(static_cast<int>(s), entries);
        if (stepEnabled != plate.stepEnabled)
        {
            plate.stepEnabled = stepEnabled;
            // The hover mark is dropped along with the change, as the zone it named may no longer
            // be offered.
            plate.hoverZone = 0;
            plate.repaint();
        }
    }

    syncEnabled(info.ampLoaded);
    syncPresetBox();
    // Emptied before the repaint, otherwise the old layer would be drawn again.
    cachedFace = {};
    repaintFace();
}

void Face::syncEnabled(bool captureLoaded)
{
    const int mode = processor.secondMode();
    const bool mono = processor.engine.monoOutput.load(std::memory_order_relaxed);

    setEnabledIfDifferent(knobs[0], captureLoaded);
    setEnabledIfDifferent(knobs[2], captureLoaded);
    // Spread needs a second mode other than 0 as well as a capture, while input and output need
    // only the capture.
    setEnabledIfDifferent(knobs[1], captureLoaded && mode != 0);

    if (gateChip != nullptr && gateChip->active != captureLoaded)
    {
        gateChip->active = captureLoaded;
        gateChip->repaint();
    }

    setEnabledIfDifferent(secondSwitch, ! mono);
    // Set without notification: this mirrors the parameter and must not act like a click.
    if (secondSwitch.getToggleState() != (mode != 0))
        secondSwitch.setToggleState(mode != 0, juce::dontSendNotification);
    // The mode label lies in the cached layer and greys while the output is mono.
    if (mode != lastSecondMode || mono != lastMono)
    {
        lastSecondMode = mode;
        lastMono = mono;
        cachedFace = {};
    }
    const float alpha = mode != 0 ? 1.0f : dimAlpha;
    setAlphaByte(plates[2], alpha);
    setAlphaByte(plates[3], alpha);
    setAlphaByte(secondDoor, alpha);
    setEnabledIfDifferent(plates[2], mode != 0);
    // Despite its name this is for plates[3], the fourth plate: a second cabinet can be chosen
    // only once the second rig exists. The second amp's plate above needs only the mode.
    const bool thirdEnabled = mode != 0 && info.secondRig;
    setEnabledIfDifferent(plates[3], thirdEnabled);
    plates[3].setMouseCursor(thirdEnabled ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (secondCard != nullptr)
        secondCard->syncEnabled();
}

void Face::placeChild(juce::Component& child, juce::Rectangle<float> faceRect)
{
    // The bounds stay in design units, rounded to whole ones, so 10.4 becomes 10 and 20.6 becomes
    // 21. The transform alone does the scaling, and a child's own layout is the same at every
    // window size.
    child.setBounds(juce::roundToInt(faceRect.getX()), juce::roundToInt(faceRect.getY()), juce::roundToInt(faceRect.getWidth()),
                    juce::roundToInt(faceRect.getHeight()));
    child.setTransform(fit().transform());
}

void Face::resized()
{
    cachedFace = {};
    // Worked out once per resize, and stored before any child is placed.
    const auto fitted = fitFace(layout, static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    scale = fitted.scale;
    offsetX = fitted.offsetX;
    offsetY = fitted.offsetY;

    const auto origin = layout.bodyOrigin();
    // Plates, knobs, switches and the gate chip are laid out relative to the body and need its
    // origin added; the lamp, preset bar, panels and tray are already in face coordinates.
    const auto body = [origin](juce::Rectangle<float> r) { return r + origin; };
    const auto square = [this, &body](juce::Point<float> centre)
    {
        // The layout gives a switch by its centre: a centre of (100, 200) with size 40 becomes the
        // square from (80, 180).
        const float size = layout.footSwitchSize;
        return body({ centre.x - size / 2.0f, centre.y - size / 2.0f, size, size });
    };

    placeChild(plates[0], body(layout.plates[0]));
    placeChild(plates[1], body(layout.plates[1]));
    if (gateChip != nullptr)
        placeChild(*gateChip, body(layout.gateChip));
    for (size_t i = 0; i < knobs.size(); ++i)
        placeChild(knobs[i], body({ layout.knobCentreX[i] - layout.knobSize / 2.0f, layout.knobTop, layout.knobSize, layout.knobSize }));
    placeChild(engageSwitch, square(layout.engageSwitch));
    placeChild(plates[2], body(layout.plates[2]));
    placeChild(plates[3], body(layout.plates[3]));
    placeChild(secondSwitch, square(layout.secondSwitch));
    placeChild(secondDoor, body(layout.secondDoor));
    // The card covers the whole design area, not just the body.
    if (secondCard != nullptr)
        placeChild(*secondCard, { 0.0f, 0.0f, layout.designWidth, layout.designHeight });
    placeChild(powerLamp, layout.powerLamp);
    placeChild(previousButton, layout.previousButton);
    placeChild(presetBox, layout.presetBox);
    placeChild(nextButton, layout.nextButton);
    placeChild(menuButton, layout.menuButton);
    placeChild(presetPanel, layout.presetPanel);
    // The bar is no child component; the look gets its rectangle directly, in face coordinates.
    presetLook.barBounds = layout.presetBar;
    placeChild(tray, layout.tray);
}

void Face::repaintFace()
{
    // The area is noted in tickRepaints as well as repainted, so a repaint made directly would be
    // absent from that record.
    tickRepaints.push_back(getLocalBounds());
    repaint();
}

void Face::repaintArea(juce::Rectangle<int> area)
{
    // The area is in the editor's own pixels, not in design units.
    tickRepaints.push_back(area);
    repaint(area);
}
} // namespace galdris_ui
