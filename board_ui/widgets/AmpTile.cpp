#include "board_ui/widgets/AmpTile.h"

#include "board/BoardProcessor.h"
#include "board_ui/look/Palette.h"
#include "galdris/GaldrisProcessor.h"

#include <algorithm>

namespace board
{
namespace
{
namespace colours = palette::amp;

// The part of the face the miniature shows, in the face's own units: the face without its
// top strip, so one face unit is s / 360 pixels of the tile.
const juce::Rectangle<int> kFaceRegion(10, 60, 360, 686);
constexpr float kRegionWidth = 360.0f;
constexpr float kRegionHeight = 686.0f;
constexpr float kMargin = 0.14f; // of s, on every side
constexpr float kSmallestScale = 4.0f;
constexpr float kShadowAlpha = 0.55f;
constexpr float kNoDisplayScale = 2.0f;

// The values the face shows from its parameter tree; a change of any of them is a change.
constexpr std::array<const char*, AmpTile::kParameterCount> kWatchedParameters { "engaged", "input", "output", "mix", "gate" };
constexpr size_t kEngagedIndex = 0;
} // namespace

AmpTile::AmpTile(BoardProcessor& boardProcessor) : board(boardProcessor)
{
    setName("amp");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    if (board.galdrisProcessor != nullptr)
        face.reset(board.galdrisProcessor->createEditor());
    // Visible so that it paints into the snapshot; it never gets a parent or a window.
    if (face != nullptr)
        face->setVisible(true);
    startTimer(kWatchMs);
}

AmpTile::~AmpTile()
{
    // The timer first: a tick must never reach a face that is being deleted.
    stopTimer();
    face.reset();
}

juce::Rectangle<float> AmpTile::faceArea() const
{
    const float s = faceScale();
    return { kMargin * s, kMargin * s, s, s * kRegionHeight / kRegionWidth };
}

bool AmpTile::hitTest(int x, int y) { return faceArea().contains(static_cast<float>(x), static_cast<float>(y)); }

void AmpTile::mouseUp(const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && faceArea().contains(e.position) && onClick)
        onClick();
}

void AmpTile::resized() { refreshSnapshot(); }

void AmpTile::timerCallback()
{
    bool changed = false;
    auto* amp = board.galdrisProcessor.get();

    const int changeCount = amp != nullptr ? amp->captureInfo().changeCount : 0;
    if (changeCount != lastChangeCount)
    {
        changed = true;
        lastChangeCount = changeCount;
    }

    for (size_t i = 0; i < kWatchedParameters.size(); ++i)
    {
        float value = 0.0f;
        if (amp != nullptr)
            if (auto* raw = amp->parameters.getRawParameterValue(kWatchedParameters[i]))
                value = raw->load();
        if (value != parameterCache[i])
        {
            changed = true;
            parameterCache[i] = value;
        }
    }
    engaged = parameterCache[kEngagedIndex] > 0.5f;

    // A burst of changes renders once, when it has settled for two ticks.
    if (changed)
        countdown = kSettleTicks;
    else if (countdown > 0 && --countdown == 0)
        refreshSnapshot();
}

float AmpTile::displayScale() const
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
        return std::max(1.0f, static_cast<float>(display->scale));
    return kNoDisplayScale;
}

void AmpTile::refreshSnapshot()
{
    const float s = faceScale();
    if (face == nullptr || s < kSmallestScale)
        return;
    // At the display's pixel scale, so the miniature stays sharp on a dense screen.
    snapshot = face->createComponentSnapshot(kFaceRegion, true, s * displayScale() / kRegionWidth);
    ++renderCount;
    repaint();
}

void AmpTile::paint(juce::Graphics& g)
{
    const auto area = faceArea();
    const float s = faceScale();
    juce::Path outline;
    outline.addRoundedRectangle(area, cornerRadius());

    // A blur needs a radius of a pixel at least; a tile that small shows no shadow.
    const int shadowRadius = juce::roundToInt(7.0f * s / 45.0f);
    if (shadowRadius > 0)
        juce::DropShadow(juce::Colour(colours::shadow).withAlpha(kShadowAlpha), shadowRadius, { 0, juce::roundToInt(6.0f * s / 45.0f) })
            .drawForPath(g, outline);

    {
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(outline);
        if (snapshot.isValid())
        {
            g.setOpacity(1.0f); // images take the current colour's alpha: the shadow's would dim them
            g.drawImage(snapshot, area, juce::RectanglePlacement::stretchToFit);
        }
        else
        {
            g.setColour(juce::Colour(colours::empty));
            g.fillRect(area);
        }
    }

    if (! engaged)
    {
        g.setColour(juce::Colour(colours::bypassVeil));
        g.fillPath(outline);
    }
}
} // namespace board
