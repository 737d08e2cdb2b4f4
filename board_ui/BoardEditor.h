#pragma once

#include "board/EngineSpec.h"
#include "board_ui/BoardFocus.h"
#include "board_ui/ChainOrder.h"
#include "board_ui/sheets/Acknowledgements.h"
#include "board_ui/sheets/BuiltInMicJudgement.h"
#include "board_ui/sheets/MicNotice.h"
#include "board_ui/sheets/TunerCoach.h"
#include "board_ui/sheets/TunerSheet.h"
#include "board_ui/widgets/AmpTile.h"
#include "board_ui/widgets/BoardTile.h"
#include "board_ui/widgets/HousePill.h"
#include "board_ui/widgets/InJack.h"
#include "board_ui/widgets/MasterFader.h"
#include "board_ui/widgets/NoticesLink.h"
#include "tovrel/TovrelUpdates.h"
#include "tovrel/UpdateChip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class BoardProcessor;
struct BoardHooks;

// The board's editor window: the cork board in a 1120 x 700 design space, scaled into a
// fixed 1.6 aspect window (1280 x 800, resizable between 880 x 550 and 2016 x 1260).
// Message thread only; it paints in paint() and never touches the audio thread's state.
class BoardEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 800;
    static constexpr int kMinWidth = 880;
    static constexpr int kMinHeight = 550;
    static constexpr int kMaxWidth = 2016;
    static constexpr int kMaxHeight = 1260;
    static constexpr float kDesignWidth = 1120.0f;
    static constexpr float kDesignHeight = 700.0f;
    static constexpr int kSlots = 8;

    // What a snapshot run carries from the constructor to the picture.
    struct SnapshotRequest
    {
        juce::Component::SafePointer<BoardEditor> editor;
        juce::String folder;
        int focusKind = -1;
        bool focusOnAmp = false;
        bool tuner = false;
        bool coachShown = false;
        std::shared_ptr<juce::MemoryBlock> savedState; // null when the state is not restored
    };

    explicit BoardEditor(BoardProcessor& boardProcessor);
    ~BoardEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    float getScale() const { return scale; }
    float getOffsetX() const { return offsetX; }
    float getOffsetY() const { return offsetY; }

    // A design rectangle in editor pixels, each of the four values rounded.
    juce::Rectangle<int> toEditor(juce::Rectangle<float> design) const;
    // Slot s's tile rectangle in design units.
    static juce::Rectangle<float> tileBounds(int slot);
    // The grid slot whose drop box holds the point (editor pixels), or -1.
    int tileIndexAt(juce::Point<int> point) const;

    // The pedal kind each slot shows, from the raw values of the eight position parameters
    // (a missing one shows its own position's pedal; others are truncated and clamped).
    static std::array<int, kSlots> slotKinds(const std::array<std::optional<float>, kSlots>& positionValues);
    // Re-reads the chain order from the processor and places the tiles by it.
    void layoutTiles();
    int kindInSlot(int slot) const { return slotKind[static_cast<size_t>(juce::jlimit(0, kSlots - 1, slot))]; }

    int getDropSlot() const { return dropSlot; }
    BoardTile& getTile(int kind) { return *tiles[static_cast<size_t>(juce::jlimit(0, kSlots - 1, kind))]; }
    HousePill& getHousePill() { return house; }
    board::AmpTile& getAmpTile() { return ampTile; }
    tovrel::UpdateChip& getUpdateChip() { return chip; }
    board::InJack& getJack() { return jack; }
    board::TunerCoach& getCoach() { return coach; }
    board::TunerSheet& getTunerSheet() { return tunerSheet; }

    // The tuner over the whole editor; a visible first-run coach counts as seen.
    void openTuner();
    // The coach beside the jack: the first-run card (sticky) or the hover hint.
    void showCoach(bool sticky);
    BoardFocus& getFocus() { return focus; }
    MasterFader* getFader() { return fader.get(); } // null when the processor has no "master"

    // The focus view over the whole editor: one effect pedal large (kinds outside 0..7 do
    // nothing), or the amp-capture pedal's own editor.
    void showFocus(int kind);
    void showAmpFace();

    // The end of a tile's drag at a point in editor pixels: the dragged pedal swaps places with
    // the one in the slot there, unless either is pinned.
    void dropTile(BoardTile& tile, juce::Point<int> point);
    // Every unpinned pedal back into table order around the pinned ones.
    void resetHouseChain();
    const juce::Image& getCorkImage() const { return corkImage; }

    // The open-source notices sheet over the whole editor, with the keyboard focus.
    void showAcknowledgements();
    board::Acknowledgements& getAcknowledgements() { return acknowledgements; }
    board::NoticesLink& getNoticesLink() { return noticesLink; }

    // The microphone watch: judges the input about once a second (every fourth call), then
    // shows or hides the notice by the processor's guard and the user's dismissal.
    void updateMicNotice();
    // The notice at design (350, 241, 420, 178), drawn at the editor's scale.
    void layoutMicNotice();
    board::MicNotice& getMicNotice() { return micNotice; }
    int getMicTicks() const { return micTicks; }
    bool isMicDismissed() const { return micDismissed; }
    // Test seam: where the standalone audio state and the microphone probe come from; the next
    // updateMicNotice judges again.
    void setMicSourcesForTesting(std::function<StandaloneAudioState()> state, board::MicProbe probe);

    // The screenshot run: the view is chosen, then the picture written and the state put back.
    void takeSnapshot(const SnapshotRequest& request);
    void writeSnapshot(const SnapshotRequest& request, const juce::String& fileName);

private:
    void paintBoard(juce::Graphics& g);
    void paintSignalFlow(juce::Graphics& g);
    enum class Direction
    {
        right,
        left,
        down
    };
    static void drawFlowArrow(juce::Graphics& g, float x, float y, Direction direction);
    static void drawJack(juce::Graphics& g, float x, float y, const juce::String& label);
    board::chain::Order readChainOrder() const;
    board::chain::Pins readPins() const;
    void writeChainOrder(const board::chain::Order& order);
    void restoreChildOrder(BoardTile& tile);
    void applyStateHooks(const BoardHooks& hooks);
    void startSnapshotRun(std::shared_ptr<juce::MemoryBlock> savedState, const BoardHooks& hooks);

    BoardProcessor& board;
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    juce::Image corkImage;
    std::array<std::unique_ptr<BoardTile>, kSlots> tiles; // indexed by pedal kind
    HousePill house;
    tovrel::TovrelUpdates updates { "quorvane-board", "1.2.13" };
    tovrel::UpdateChip chip { { { 0xFFD4A95A, 0xFFF2D08E, 0xFFEFE3C8 } } };
    int dropSlot = -1;
    std::array<int, kSlots> slotKind { 0, 1, 2, 3, 7, 6, 5, 4 };
    std::unique_ptr<MasterFader> fader;
    board::AmpTile ampTile;
    board::InJack jack;
    board::TunerCoach coach;
    BoardFocus focus;
    board::TunerSheet tunerSheet;
    board::Acknowledgements acknowledgements;
    board::NoticesLink noticesLink;

    // A timer that calls one stored function.
    class MicWatch : public juce::Timer
    {
    public:
        std::function<void()> tick;
        void timerCallback() override
        {
            if (tick)
                tick();
        }
    };
    board::MicNotice micNotice;
    MicWatch micWatch;
    int micTicks = 0;
    bool micDismissed = false;
    board::MicFakes micFakes;
    std::function<StandaloneAudioState()> audioStateSource;
    board::MicProbe micProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardEditor)
};
