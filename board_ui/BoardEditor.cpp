/*
 * Builds the pedalboard window and ties its child views to the processor. Places are given in a
 * fixed design space, which resized() scales and centres in the window and paint() reproduces with
 * a matching transform. The chain parameters hold the order of the tiles: a drop or a reset writes
 * them, then layoutTiles() reads them back and moves the tiles. A timer keeps the microphone
 * notice in step with the processor's mute state. Hooks from the environment can change the state
 * at construction and start a delayed run that writes a picture, puts the state back and quits the
 * standalone program.
 */
#include "board_ui/BoardEditor.h"

#include "board/BoardProcessor.h"
#include "board_ui/BoardHooks.h"
#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Palette.h"
#include "board_ui/look/Resources.h"
#include "board_ui/look/SnapshotPng.h"
#include "galdris/GaldrisProcessor.h"
#include "platform/system/BuiltInMicrophone.h"

#include <cmath>
#include <iostream>

namespace
{
namespace palette = board::palette;
using board::fonts::Kind;

constexpr int kSnapshotDelayMs = 1500;
constexpr int kSlowViewDelayMs = 900; // views that settle (the amp face, the tuner) wait this long
constexpr float kSnapshotScale = 2.0f;
constexpr int kSnapshotStreamBuffer = 16384;
constexpr const char* kCoachSeenKey = "tunerCoachSeen";
constexpr int kMicWatchMs = 250;
constexpr int kMicJudgeEvery = 4; // ticks: the input is judged about once a second

// Takes the value in the parameter's own range and normalises it, because setValueNotifyingHost()
// expects 0..1. A null parameter is skipped, so callers can pass a lookup's result straight in.
void setAnnounced(juce::RangedAudioParameter* parameter, float value)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// "-" empties the slot, an absolute path of an existing file loads it, anything else names a
// library entry; an unknown name leaves the slot as it was.
void applySlotHook(galdris::GaldrisProcessor& galdris, int slot, const juce::String& value)
{
    if (value == "-")
    {
        galdris.clearSlot(slot);
        return;
    }
    // The path test comes first because juce::File expects an absolute path. An absolute path
    // without a file falls through to the library lookup below.
    if (juce::File::isAbsolutePath(value) && juce::File(value).existsAsFile())
    {
        galdris.loadSlotFile(slot, juce::File(value));
        return;
    }
    if (galdris.loadFromLibraryByName(value, slot))
        galdris.commitSlot(slot);
}

// Writes the picture as "<folder>/<fileName>" through a temporary sibling, so a failed write
// leaves no file. Returns false when the folder is not an absolute, existing, writable folder
// or the write fails.
bool writePicture(const juce::Image& image, const juce::String& folder, const juce::String& fileName)
{
    // Tested on the string before a juce::File is made from it, as that class does not accept
    // relative paths.
    if (! juce::File::isAbsolutePath(folder))
        return false;
    const juce::File directory(folder);
    if (! directory.isDirectory())
        return false;

    // An older picture of the same name goes first, so after a failed write the name is absent
    // instead of showing an earlier result.
    const auto target = directory.getChildFile(fileName);
    if (target.exists() && ! target.deleteFile())
        return false;

    // Deletes its file when it goes out of scope, which covers the early returns below. Being a
    // sibling of the target, it can be renamed without crossing to another volume.
    juce::TemporaryFile temporary(target);
    {
        juce::FileOutputStream stream(temporary.getFile(), kSnapshotStreamBuffer);
        if (! stream.openedOk() || ! board::writeSnapshotPng(image, stream))
            return false;
        // Bytes may still sit in the stream's buffer, so a full disk can show up as late as this
        // flush; the status is read after it.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    } // closed before the rename
    return temporary.overwriteTargetFileWithTemporary();
}

// Gives the path for the failure message. A relative folder, which writePicture() refuses, is
// joined as text so that the message shows it as it was given.
juce::String picturePath(const juce::String& folder, const juce::String& fileName)
{
    if (juce::File::isAbsolutePath(folder))
        return juce::File(folder).getChildFile(fileName).getFullPathName();
    return folder + "/" + fileName;
}
} // namespace

BoardEditor::BoardEditor(BoardProcessor& boardProcessor)
    : juce::AudioProcessorEditor(boardProcessor), board(boardProcessor), ampTile(boardProcessor), focus(boardProcessor),
      tunerSheet(boardProcessor), audioStateSource(currentStandaloneAudioState),
      micProbe([](const juce::String& name) { return platform::isBuiltInMicrophone(name); })
{
    const auto hooks = BoardHooks::fromEnvironment();

    corkImage = board::resourceImage("cork-dark-landscape.png");

    // The tiles are indexed by kind, not by slot, and are the first children added. A tile's child
    // index therefore equals its kind, which restoreChildOrder() relies on; add no child before
    // this loop.
    for (int kind = 0; kind < kSlots; ++kind)
    {
        auto& tile = tiles[static_cast<size_t>(kind)];
        tile = std::make_unique<BoardTile>(board, kind);
        tile->onDragMove = [this](BoardTile&, juce::Point<int> point) {
            const int slot = tileIndexAt(point);
            // Repaints when the pointer enters another slot, not at every drag movement.
            if (slot != dropSlot)
            {
                dropSlot = slot;
                repaint();
            }
        };
        tile->onDrop = [this](BoardTile& dropped, juce::Point<int> point) { dropTile(dropped, point); };
        tile->onOpen = [this](BoardTile& opened) { showFocus(opened.getEngineIndex()); };
        addAndMakeVisible(*tile);
    }
    ampTile.onClick = [this] { showAmpFace(); };
    addAndMakeVisible(ampTile);
    jack.onClick = [this] { openTuner(); };
    // Hovering shows a passing coach that goes when the pointer leaves. A coach that is already
    // visible is left alone, so hovering does not turn a sticky one into a passing one.
    jack.onHover = [this](bool entering) {
        if (entering && ! coach.isVisible())
            showCoach(false);
        else if (! entering && ! coach.sticky)
            coach.setVisible(false);
    };
    coach.onGotIt = [this] {
        board.saveSetting(kCoachSeenKey, true);
        coach.setVisible(false);
    };
    jack.setName("jack");
    coach.setName("coach");
    tunerSheet.setName("tuner");
    addAndMakeVisible(jack);
    addChildComponent(coach);
    focus.onBack = [this] { focus.setVisible(false); };
    focus.onPinChanged = [this](int kind) { getTile(kind).refreshPinned(); };
    addChildComponent(focus);
    house.onClick = [this] { resetHouseChain(); };
    addAndMakeVisible(house);
    noticesLink.onClick = [this] { showAcknowledgements(); };
    addAndMakeVisible(noticesLink);
    addChildComponent(chip);
    // The chip was added after the focus view and would otherwise be drawn over it.
    chip.toBehind(&focus);
    // The result may come after the editor closed: only a safe pointer travels with it.
    updates.startAsync([editor = juce::Component::SafePointer<BoardEditor>(this)](tovrel::UpdateInfo info) {
        if (auto* live = editor.getComponent())
            live->chip.setInfo(std::move(info), [editor](const juce::String& version) {
                if (auto* owner = editor.getComponent())
                    owner->updates.snooze(version);
            });
    });
    // The made-up update gets an empty callback, so there is no snooze to store for it.
    if (hooks.updateChip)
    {
        tovrel::UpdateInfo madeUp;
        madeUp.available = true;
        madeUp.version = kMadeUpUpdateVersion;
        chip.setInfo(madeUp, {});
    }
    addChildComponent(tunerSheet);
    acknowledgements.setName("acknowledgements");
    acknowledgements.onDone = [this] { acknowledgements.setVisible(false); };
    addChildComponent(acknowledgements);
    micNotice.setName("micNotice");
    // Refreshes the notice at once instead of waiting for the next timer tick.
    micNotice.onUseAnyway = [this] {
        board.setMicOverride(true);
        updateMicNotice();
    };
    // The dismissal holds while the microphone stays muted; updateMicNotice() clears it once the
    // mute ends.
    micNotice.onDismiss = [this] {
        micDismissed = true;
        updateMicNotice();
    };
    addChildComponent(micNotice);
    micFakes.builtIn = hooks.fakeBuiltInMic;
    micFakes.notBuiltIn = hooks.fakeNotBuiltInMic;
    micWatch.tick = [this] { updateMicNotice(); };
    micWatch.startTimer(kMicWatchMs);
    // Without a "master" parameter the fader stays null, so code that uses it has to test for
    // that, as resized() does.
    if (auto* master = board.parameters.getParameter("master"))
    {
        fader = std::make_unique<MasterFader>(*master);
        addAndMakeVisible(*fader);
    }
    // Shown before setSize() below; resized() then finds the coach visible and places it again at
    // the real scale.
    if (! hooks.coachOff && ! board.getSettings().getBoolValue(kCoachSeenKey, false))
        showCoach(true);

    // The host may resize; JUCE's corner grip sits bottom right (hidden in full screen).
    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    if (auto* sizeRules = getConstrainer())
        sizeRules->setFixedAspectRatio(static_cast<double>(kDefaultWidth) / kDefaultHeight);
    // This leads to resized(), which dereferences every tile, so it has to follow the creation of
    // the children.
    setSize(kDefaultWidth, kDefaultHeight);

    std::shared_ptr<juce::MemoryBlock> savedState;
    // Copied before the hooks below change the parameters, so that writeSnapshot() can restore it.
    // With persist set nothing is copied and the hooks' changes stay.
    if (hooks.snapshot && ! hooks.persist)
    {
        savedState = std::make_shared<juce::MemoryBlock>();
        board.getStateInformation(*savedState);
    }
    // The hooks come before the notice update, so the notice reflects the state they leave behind.
    applyStateHooks(hooks);
    updateMicNotice();

    // Wins over both the stored "seen" setting and coachOff. It has to precede startSnapshotRun(),
    // which notes whether a sticky coach is showing and chooses the file name by it.
    if (hooks.coachForced)
        showCoach(true);
    if (hooks.snapshot)
        startSnapshotRun(std::move(savedState), hooks);
}

// The tick calls into this editor, so the timer stops before the members it uses are destroyed.
BoardEditor::~BoardEditor() { micWatch.stopTimer(); }

void BoardEditor::applyStateHooks(const BoardHooks& hooks)
{
    // The defaults go in first, so the amp, cabinet and engage hooks below act on top of them
    // instead of being wiped.
    if (hooks.snapshot && hooks.defaults)
    {
        // getDefaultValue() is already normalised, so it goes directly to the host call and not
        // through setAnnounced().
        for (auto* parameter : board.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                ranged->setValueNotifyingHost(ranged->getDefaultValue());
        resetHouseChain();
    }
    // The capture and cabinet hooks act at every construction, a snapshot run or not.
    if (board.galdrisProcessor != nullptr)
    {
        if (hooks.amp.has_value())
            applySlotHook(*board.galdrisProcessor, 0, *hooks.amp);
        if (hooks.cab.has_value())
            applySlotHook(*board.galdrisProcessor, 1, *hooks.cab);
        if (hooks.snapshot && hooks.ampOn)
            setAnnounced(board.galdrisProcessor->parameters.getParameter("engaged"), 1.0f);
    }
    // The range is checked before kEngineSpecs is indexed. The switch parameter's name is the
    // engine's id followed by "_on".
    if (hooks.snapshot && hooks.engage.has_value() && *hooks.engage >= 0 && *hooks.engage < kSlots)
        setAnnounced(board.parameters.getParameter(juce::String(kEngineSpecs[static_cast<size_t>(*hooks.engage)].id) + "_on"), 1.0f);
}

// Maps a design rectangle to window pixels. At scale 0.5 and offsetX 10, a design x of 154 lands
// at 87 and a width of 152 becomes 76. Place and size are rounded separately, so a right edge can
// differ by a pixel from the rounded design edge.
juce::Rectangle<int> BoardEditor::toEditor(juce::Rectangle<float> design) const
{
    return { juce::roundToInt(design.getX() * scale + offsetX), juce::roundToInt(design.getY() * scale + offsetY),
             juce::roundToInt(design.getWidth() * scale), juce::roundToInt(design.getHeight() * scale) };
}

// Slots count row by row, four to a row: slot 5 is column 1, row 1, which gives x = 374 and y =
// 354.
juce::Rectangle<float> BoardEditor::tileBounds(int slot)
{
    const int column = slot % 4, row = slot / 4;
    return { static_cast<float>(column * 220 + 154), static_cast<float>(row * 288 + 66), 152.0f, 270.0f };
}

int BoardEditor::tileIndexAt(juce::Point<int> point) const
{
    const auto x = static_cast<float>(point.x), y = static_cast<float>(point.y);
    for (int slot = 0; slot < kSlots; ++slot)
    {
        // The tile grown by 34 units left and right and 9 above and below: the boxes meet.
        const auto box = tileBounds(slot).expanded(34.0f, 9.0f);
        const float left = box.getX() * scale + offsetX, top = box.getY() * scale + offsetY;
        // The grown box measures 152 + 68 = 220 by 270 + 18 = 288, exactly the column and row
        // steps. Left and top edges are included, right and bottom ones are not, so a point on a
        // shared edge belongs to one slot.
        if (left <= x && x < left + box.getWidth() * scale && top <= y && y < top + box.getHeight() * scale)
            return slot;
    }
    return -1;
}

// Turns values stored by chain position into kinds stored by screen slot. Slot 4 shows position 7
// and slot 7 shows position 4, because the bottom row runs backwards.
std::array<int, BoardEditor::kSlots> BoardEditor::slotKinds(const std::array<std::optional<float>, kSlots>& positionValues)
{
    std::array<int, kSlots> kinds {};
    for (int slot = 0; slot < kSlots; ++slot)
    {
        // The top row runs left to right, the bottom row back right to left: a U-shaped chain.
        const int position = slot < 4 ? slot : 11 - slot;
        const auto& value = positionValues[static_cast<size_t>(position)];
        // A missing or non-finite value falls back to the position's own number. Others are
        // clamped and then cut, so 2.9 gives 2 and 9 gives 7, which keeps the result a valid tile
        // index.
        int kind = position;
        if (value.has_value() && std::isfinite(*value))
            kind = static_cast<int>(std::trunc(juce::jlimit(0.0f, 7.0f, *value)));
        kinds[static_cast<size_t>(slot)] = kind;
    }
    return kinds;
}

void BoardEditor::layoutTiles()
{
    std::array<std::optional<float>, kSlots> values;
    // A parameter that does not exist leaves its entry empty, and slotKinds() then applies its
    // fallback.
    for (int position = 0; position < kSlots; ++position)
        if (auto* raw = board.parameters.getRawParameterValue("pos" + juce::String(position)))
            values[static_cast<size_t>(position)] = raw->load();
    slotKind = slotKinds(values);
    for (int slot = 0; slot < kSlots; ++slot)
        tiles[static_cast<size_t>(slotKind[static_cast<size_t>(slot)])]->setBounds(toEditor(tileBounds(slot)));
}

// Returns the kinds by chain position, not by slot. The fallback, clamp and truncation have to
// match slotKinds(), or a drop would edit a different order from the one on screen.
board::chain::Order BoardEditor::readChainOrder() const
{
    board::chain::Order order {};
    for (int position = 0; position < kSlots; ++position)
    {
        int kind = position;
        if (auto* raw = board.parameters.getRawParameterValue("pos" + juce::String(position)))
        {
            const float value = raw->load();
            if (std::isfinite(value))
                kind = static_cast<int>(std::trunc(juce::jlimit(0.0f, 7.0f, value)));
        }
        order[static_cast<size_t>(position)] = kind;
    }
    return order;
}

// Indexed by kind, unlike the chain order, which is indexed by position.
board::chain::Pins BoardEditor::readPins() const
{
    board::chain::Pins pins {};
    for (int kind = 0; kind < kSlots; ++kind)
        pins[static_cast<size_t>(kind)] = board.isPinned(kind);
    return pins;
}

void BoardEditor::writeChainOrder(const board::chain::Order& order) { board.setChainOrder(order.data()); }

void BoardEditor::dropTile(BoardTile& tile, juce::Point<int> point)
{
    // Cleared first, so the repaint at the end removes the drop outline wherever the tile was let
    // go.
    dropSlot = -1;
    const int slot = tileIndexAt(point);
    if (slot >= 0)
    {
        const auto order = readChainOrder();
        // The slot under the pointer is converted to a chain position, as the order is kept that
        // way. An unchanged result is not written back.
        const auto next = board::chain::afterDrop(order, tile.getEngineIndex(), board::chain::positionOfSlot(slot), readPins());
        if (next != order)
            writeChainOrder(next);
    }
    // Runs for a drop outside the slots too: layoutTiles() then returns the tile to the slot its
    // parameters still give it.
    restoreChildOrder(tile);
    layoutTiles();
    repaint();
}

void BoardEditor::restoreChildOrder(BoardTile& tile)
{
    // A drag brought the tile to the front; it goes back behind whatever followed it.
    const int kind = tile.getEngineIndex();
    // With kind 2 at the front, the remaining tiles have closed up and child 2 is now tile 3;
    // going behind that one restores index 2.
    if (getIndexOfChildComponent(&tile) > kind)
        if (auto* follower = getChildComponent(kind))
            tile.toBehind(follower);
}

void BoardEditor::resetHouseChain()
{
    // The order is written first because layoutTiles() reads it back from the parameters. The
    // current order and the pins go in, so houseOrder() can take pinned pedals into account.
    writeChainOrder(board::chain::houseOrder(readChainOrder(), readPins()));
    layoutTiles();
    repaint();
}

void BoardEditor::resized()
{
    const auto width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    // The smaller ratio makes the whole design fit, and the offsets split the spare room evenly
    // between the two sides. These three values have to be set before the first toEditor() call
    // below.
    scale = std::min(height / kDesignHeight, width / kDesignWidth);
    offsetX = (width - kDesignWidth * scale) / 2.0f;
    offsetY = (height - kDesignHeight * scale) / 2.0f;
    layoutTiles();
    jack.setBounds(toEditor({ 33.5f, 162.5f, 77.0f, 77.0f }));
    ampTile.setBounds(toEditor({ 25.92f, 259.92f, 92.16f, 157.36f }));
    // Passing the current mode back places the coach anew without changing whether it is sticky.
    if (coach.isVisible())
        showCoach(coach.sticky);
    // Hidden full-window views are skipped here; the methods that show them set their bounds.
    if (tunerSheet.isVisible())
        tunerSheet.setBounds(getLocalBounds());
    if (acknowledgements.isVisible())
        acknowledgements.setBounds(getLocalBounds());
    layoutMicNotice();
    noticesLink.setBounds(toEditor({ 150.0f, 652.0f, 150.0f, 22.0f }));
    house.setBounds(toEditor({ 476.0f, 646.0f, 168.0f, 34.0f }));
    if (fader != nullptr)
        fader->setBounds(toEditor({ 988.0f, 66.0f, 120.0f, 618.0f }));
    {
        // Centred between the pill's right edge and the fader (or the editor's edge), and on the pill.
        const int w = juce::roundToInt(64.0f * scale), h = juce::roundToInt(28.0f * scale);
        // Reads the bounds just given to the pill and the fader, so this block has to stay after
        // both.
        const auto pill = house.getBounds();
        const int right = fader != nullptr ? fader->getX() : getWidth();
        chip.setBounds((pill.getRight() + right) / 2 - w / 2, pill.getY() + pill.getHeight() / 2 - h / 2, w, h);
    }
    if (focus.isVisible())
        focus.setBounds(getLocalBounds());
}

void BoardEditor::showFocus(int kind)
{
    if (kind < 0 || kind >= kSlots)
        return;
    // The view may have been hidden during earlier resizes, so its bounds are set before it is
    // shown.
    focus.setBounds(getLocalBounds());
    focus.showEngine(kind);
    focus.setVisible(true);
}

void BoardEditor::showAmpFace()
{
    // Hides a sticky coach too, but without saving it as seen, unlike openTuner().
    coach.setVisible(false);
    focus.setBounds(getLocalBounds());
    focus.showFace();
    focus.setVisible(true);
}

void BoardEditor::paint(juce::Graphics& g)
{
    const auto width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    // Drawn in window pixels before the transform, so it also fills the margins around the scaled
    // design.
    juce::ColourGradient background(juce::Colour(palette::backgroundTop), width / 2, 0.0f, juce::Colour(palette::backgroundBottom), width / 2, height, false);
    background.addColour(0.6, juce::Colour(palette::backgroundMiddle));
    g.setGradientFill(background);
    g.fillAll();

    // Scales first and then shifts, the same mapping as toEditor(), so painted parts line up with
    // the child components.
    juce::Graphics::ScopedSaveState designSpace(g);
    g.addTransform(juce::AffineTransform::scale(scale).translated(offsetX, offsetY));
    paintBoard(g);
    paintSignalFlow(g);
}

void BoardEditor::paintBoard(juce::Graphics& g)
{
    const juce::Rectangle<float> panel(28.0f, 8.0f, 1064.0f, 684.0f);
    constexpr float corner = 22.0f;

    g.setColour(juce::Colour(palette::boardShadow));
    g.fillRoundedRectangle(panel.translated(0.0f, 10.0f), corner);

    {
        juce::Graphics::ScopedSaveState clip(g);
        juce::Path outline;
        outline.addRoundedRectangle(panel, corner);
        g.reduceClipRegion(outline);
        if (corkImage.isValid())
        {
            g.setOpacity(1.0f); // images take the current colour's alpha: the shadow's would dim the cork
            // Keeps the picture's proportions while covering the panel; what sticks out is cut by
            // the rounded clip.
            g.drawImage(corkImage, panel, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        }
        else
        {
            g.setColour(juce::Colour(palette::corkFallback));
            g.fillRect(panel);
        }
        g.setColour(juce::Colour(palette::corkVeil));
        g.fillRect(panel);
    }

    // Drawn after the clip has ended, as half of the 2-unit stroke lies outside the outline and
    // would be cut off.
    g.setColour(juce::Colour(palette::boardBorder));
    g.drawRoundedRectangle(panel, corner, 2.0f);

    const auto makerFont = board::fonts::standard(Kind::serif, 21.0f);
    const auto productFont = board::fonts::standard(Kind::sans, 10.0f);
    const juce::String maker(board::strings::maker), product(board::strings::product);
    const float w1 = makerFont.getStringWidthFloat(maker), w2 = productFont.getStringWidthFloat(product);
    // Centres emblem, maker and product as one group on 560, the middle of the panel. With w1 =
    // 100 and w2 = 50 the group is 200 wide, so x is 460 and the product text ends at 660.
    const float x = 560.0f - (w1 + 35.0f + 15.0f + w2) / 2.0f;

    g.setGradientFill(juce::ColourGradient(juce::Colour(palette::emblemLight), x, 25.0f, juce::Colour(palette::emblemDark), x + 24.0f, 47.0f, false));
    g.drawEllipse(x + 2.0f, 26.0f, 20.0f, 20.0f, 3.4f);
    g.setColour(juce::Colour(palette::makerInk));
    g.setFont(makerFont);
    g.drawText(maker, juce::Rectangle<float>(x + 35.0f, 22.0f, w1, 28.0f), juce::Justification::centredLeft, false);
    g.setColour(juce::Colour(palette::productInk));
    g.setFont(productFont);
    g.drawText(product, juce::Rectangle<float>(x + 35.0f + w1 + 15.0f, 24.0f, w2, 24.0f), juce::Justification::centredLeft, false);

    if (dropSlot >= 0 && dropSlot < kSlots)
    {
        // The outline is the tile's rectangle grown by 5 units on each side: 154 - 5 = 149 and 152
        // + 10 = 162. Changes to tileBounds() have to be repeated here.
        const int column = dropSlot % 4, row = dropSlot / 4;
        g.setColour(juce::Colour(palette::dropOutline));
        g.drawRoundedRectangle(static_cast<float>(column * 220 + 149), static_cast<float>(row * 288 + 61), 162.0f, 280.0f, 10.0f, 3.0f);
    }
}

void BoardEditor::paintSignalFlow(juce::Graphics& g)
{
    // The arrows sit midway in the gaps between columns: the first tile ends at 306 and the next
    // starts at 374, giving 340. The lower row points left because the chain runs back along it.
    for (const float x : { 340.0f, 560.0f, 780.0f })
    {
        drawFlowArrow(g, x, 201.0f, Direction::right);
        drawFlowArrow(g, x, 489.0f, Direction::left);
    }
    drawFlowArrow(g, 890.0f, 345.0f, Direction::down);
    // Shares its centre with the clickable jack, whose bounds in resized() give 33.5 + 38.5 = 72
    // and 162.5 + 38.5 = 201. Move the two together.
    drawJack(g, 72.0f, 201.0f, board::strings::jackIn);
    drawFlowArrow(g, 116.0f, 201.0f, Direction::right);
    drawFlowArrow(g, 131.0f, 384.8364f, Direction::left);
    drawFlowArrow(g, 72.0f, 423.2f, Direction::down);
    drawJack(g, 72.0f, 489.0f, board::strings::jackOut);
}

void BoardEditor::drawFlowArrow(juce::Graphics& g, float x, float y, Direction direction)
{
    juce::Path arrow;
    // The tip lies 8.8 units ahead of the given point and the base 6.6 behind it, so a right arrow
    // at x = 340 spans 333.4 to 348.8.
    switch (direction)
    {
        case Direction::right: arrow.addTriangle(x - 6.6f, y - 11.0f, x - 6.6f, y + 11.0f, x + 8.8f, y); break;
        case Direction::left: arrow.addTriangle(x + 6.6f, y - 11.0f, x + 6.6f, y + 11.0f, x - 8.8f, y); break;
        case Direction::down: arrow.addTriangle(x - 11.0f, y - 6.6f, x + 11.0f, y - 6.6f, x, y + 8.8f); break;
    }
    // Engraved: a light copy just below, the dark arrow in place.
    g.setColour(juce::Colour(palette::arrowHighlight));
    g.fillPath(arrow, juce::AffineTransform::translation(0.0f, 1.6f));
    g.setColour(juce::Colour(palette::arrowInk));
    g.fillPath(arrow);
}

void BoardEditor::drawJack(juce::Graphics& g, float x, float y, const juce::String& label)
{
    g.setColour(juce::Colour(palette::jackShadow));
    g.fillEllipse(x - 15.0f, y - 12.0f, 30.0f, 30.0f);

    // The final true makes the gradient radial: it is centred up and left of the middle, and the
    // second point sets its radius.
    juce::ColourGradient metal(juce::Colour(palette::jackLight), x - 6.0f, y - 9.0f, juce::Colour(palette::jackDark), x + 7.5f, y + 15.0f, true);
    metal.addColour(0.55, juce::Colour(palette::jackMiddle));
    g.setGradientFill(metal);
    g.fillEllipse(x - 15.0f, y - 15.0f, 30.0f, 30.0f);
    g.setColour(juce::Colour(palette::jackHole));
    g.drawEllipse(x - 15.0f, y - 15.0f, 30.0f, 30.0f, 2.0f);
    g.fillEllipse(x - 6.3f, y - 6.3f, 12.6f, 12.6f);

    g.setColour(juce::Colour(palette::jackLabel));
    g.setFont(board::fonts::standard(Kind::sans, 9.0f, juce::Font::bold));
    g.drawText(label, juce::Rectangle<float>(x - 40.0f, y + 18.0f, 80.0f, 14.0f), juce::Justification::centred, false);
}

void BoardEditor::openTuner()
{
    // Tested before the coach is hidden, since it would no longer count as visible afterwards.
    // Opening the tuner from a passing coach does not mark it as seen.
    if (coach.isVisible() && coach.sticky)
        board.saveSetting(kCoachSeenKey, true);
    coach.setVisible(false);
    tunerSheet.setBounds(getLocalBounds());
    tunerSheet.open();
}

void BoardEditor::showCoach(bool sticky)
{
    // Also called while the coach is visible, to make it sticky or to place it again after a
    // resize.
    coach.sticky = sticky;
    coach.repaint();
    coach.setBounds(toEditor({ 93.57595f, 153.27847f, 330.9367f, 250.12659f }));
    coach.setVisible(true);
}

void BoardEditor::showAcknowledgements()
{
    acknowledgements.setBounds(getLocalBounds());
    // Made visible first, because a component has to be showing before it can take the keyboard
    // focus.
    acknowledgements.setVisible(true);
    acknowledgements.toFront(true);
    acknowledgements.grabKeyboardFocus();
}

void BoardEditor::setMicSourcesForTesting(std::function<StandaloneAudioState()> state, board::MicProbe probe)
{
    audioStateSource = std::move(state);
    micProbe = std::move(probe);
    // Makes the next updateMicNotice() judge with the new sources instead of waiting out the rest
    // of the four-tick round.
    micTicks = 0;
}

void BoardEditor::updateMicNotice()
{
    // Judges at ticks 0, 4, 8 and so on, while the notice itself is refreshed at every call. Calls
    // from the notice's buttons advance the count as well.
    if (micTicks % kMicJudgeEvery == 0)
    {
        const auto state = audioStateSource ? audioStateSource() : StandaloneAudioState {};
        const bool builtIn = board::judgeBuiltInMic(micFakes, state, micProbe);
        // Clearing the flag also forgets "use the mic anyway": the choice lasts while a
        // built-in input stays active.
        if (builtIn != board.isBuiltInMic())
            board.setBuiltInMic(builtIn);
    }
    ++micTicks;

    if (! board.isMicMuted())
    {
        // Forgets the dismissal, so the notice appears again the next time the microphone is
        // muted.
        micDismissed = false;
        if (micNotice.isVisible())
            micNotice.setVisible(false);
        return;
    }
    if (micDismissed)
    {
        if (micNotice.isVisible())
            micNotice.setVisible(false);
        return;
    }
    micNotice.setPedals(board.highGainNames());
    layoutMicNotice();
    // The false keeps the keyboard focus where it is; this runs at each tick while the notice is
    // due.
    micNotice.toFront(false);
    if (! micNotice.isVisible())
        micNotice.setVisible(true);
}

void BoardEditor::layoutMicNotice()
{
    // The notice gets the scale as well as scaled bounds. Its design rectangle is centred across
    // the board: 350 + 420 / 2 = 560.
    micNotice.setScale(scale);
    micNotice.repaint();
    micNotice.setBounds(toEditor({ 350.0f, 241.0f, 420.0f, 178.0f }));
}

void BoardEditor::startSnapshotRun(std::shared_ptr<juce::MemoryBlock> savedState, const BoardHooks& hooks)
{
    SnapshotRequest request;
    // The request is captured by value below, because the hooks it is filled from are a local of
    // the constructor and are gone when the timer fires.
    request.editor = this;
    request.folder = hooks.snapshotFolder;
    request.tuner = hooks.tuner;
    request.coachShown = coach.isVisible() && coach.sticky;
    request.focusKind = BoardHooks::focusKind(hooks.focus);
    request.focusOnAmp = BoardHooks::focusOnAmp(hooks.focus);
    request.savedState = std::move(savedState);
    // Only a safe pointer travels: an editor closed before the delay ends cancels the run.
    juce::Timer::callAfterDelay(kSnapshotDelayMs, [request] {
        if (auto* editor = request.editor.getComponent())
            editor->takeSnapshot(request);
    });
}

void BoardEditor::takeSnapshot(const SnapshotRequest& request)
{
    // Later choices replace earlier ones: the microphone notice overrides the coach or plain board
    // name, and an opened view overrides them all. Among the views, an engine comes before the amp
    // face, and that before the tuner.
    juce::String fileName = request.coachShown ? kCoachSnapshotFile : kBoardSnapshotFile;
    updateMicNotice();
    if (micNotice.isVisible())
        fileName = kMicBlockSnapshotFile;
    if (request.focusKind >= 0 && request.focusKind < kSlots)
    {
        showFocus(request.focusKind);
        fileName = kFocusSnapshotPrefix + juce::String(kEngineSpecs[static_cast<size_t>(request.focusKind)].id) + ".png";
    }
    else if (request.focusOnAmp)
    {
        showAmpFace();
        fileName = kAmpFaceSnapshotFile;
    }
    else if (request.tuner)
    {
        openTuner();
        fileName = kTunerSnapshotFile;
    }
    // Even a delay of 0 goes through the timer, so the picture is taken after this method has
    // returned.
    const int delay = (request.focusOnAmp || request.tuner) ? kSlowViewDelayMs : 0;
    juce::Timer::callAfterDelay(delay, [request, fileName] {
        if (auto* editor = request.editor.getComponent())
            editor->writeSnapshot(request, fileName);
    });
}

void BoardEditor::writeSnapshot(const SnapshotRequest& request, const juce::String& fileName)
{
    const auto image = createComponentSnapshot(getLocalBounds(), true, kSnapshotScale);
    const bool written = writePicture(image, request.folder, fileName);
    // A failed write is reported but does not return, so the state is still restored and the
    // program still quits.
    if (! written)
        std::cerr << kSnapshotWriteFailed << picturePath(request.folder, fileName) << std::endl;

    // Restored before the quit request, so the hooks' changes are undone while the processor is
    // still running. The pointer is null for a persisting run.
    if (request.savedState != nullptr && request.savedState->getSize() > 0)
        board.setStateInformation(request.savedState->getData(), static_cast<int>(request.savedState->getSize()));

    // Only the standalone program has an application object to quit; a plug-in stays open.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
    {
        // Set before quitting, so the process that started the program sees the failure in the
        // exit code.
        if (! written)
            application->setApplicationReturnValue(1);
        application->systemRequestedQuit();
    }
}
