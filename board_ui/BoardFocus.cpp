/*
 * Covers the view with a veil and centres one full-height child on it, either a pedal tile or a
 * separate editor, never both. The two show methods drop the other child and lay out the new one,
 * and hiding the view deletes whichever is left. Leaving is only reported, through onBack, on a
 * click or Escape; the view does not hide itself.
 */
#include "board_ui/BoardFocus.h"

#include "board/BoardProcessor.h"
#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "board_ui/look/Palette.h"
#include "galdris/GaldrisProcessor.h"

namespace
{
namespace palette = board::palette::focus;
using board::fonts::Kind;

// The face is drawn 380 x 752, the tile 360 x 640; both fill the view's height.
constexpr float kFaceAspect = 380.0f / 752.0f;
constexpr float kTileAspect = 360.0f / 640.0f;
constexpr float kDesignHeight = 700.0f;
} // namespace

BoardFocus::BoardFocus(BoardProcessor& boardProcessor) : board(boardProcessor)
{
    setName("focus");
    setWantsKeyboardFocus(true);
}

BoardFocus::~BoardFocus() = default;

void BoardFocus::showEngine(int kind)
{
    // resized() looks at the face first, so a face left here would take the layout and the new
    // tile would get no bounds.
    face.reset();
    tile = std::make_unique<BoardTile>(board, kind);
    tile->setFocusMode();
    tile->onPinChanged = [this](BoardTile& changed) {
        if (onPinChanged)
            onPinChanged(changed.getEngineIndex());
    };
    addAndMakeVisible(*tile);
    // Adding a child does not resize this view, so the layout is run by hand.
    resized();
    repaint();
}

void BoardFocus::showFace()
{
    tile.reset();
    face.reset(); // the previous face goes before the new one is made
    // Without a processor, or when it makes no editor, face stays null and just the veil and the
    // label show.
    if (board.galdrisProcessor != nullptr)
        face.reset(board.galdrisProcessor->createEditor());
    if (face != nullptr)
        addAndMakeVisible(*face);
    resized();
    repaint();
}

void BoardFocus::resized()
{
    juce::Component* child = nullptr;
    float childWidth = 0.0f;
    const auto height = static_cast<float>(getHeight());
    if (face != nullptr)
    {
        child = face.get();
        childWidth = height * kFaceAspect;
    }
    else if (tile != nullptr)
    {
        child = tile.get();
        childWidth = height * kTileAspect;
    }
    if (child == nullptr)
        return;
    // In a 1280 x 800 view a tile is 800 * 360 / 640 = 450 wide and starts at x = (1280 - 450) / 2
    // = 415.
    child->setBounds(juce::roundToInt((static_cast<float>(getWidth()) - childWidth) / 2.0f), 0, juce::roundToInt(childWidth), getHeight());
}

void BoardFocus::paint(juce::Graphics& g)
{
    const float u = static_cast<float>(getHeight()) / kDesignHeight;
    g.fillAll(juce::Colour(palette::veil));

    const auto text = board::glyphs::backChevron() + board::strings::focusBack;
    g.setFont(board::fonts::forText(text, board::fonts::standard(Kind::sans, 12.0f * u), Kind::sans));
    g.setColour(juce::Colour(palette::backShadow));
    // Painted first and one design unit lower, so it shows as a shadow under the label.
    g.drawText(text, juce::Rectangle<float>(14.0f * u, 15.0f * u, 112.0f * u, 40.0f * u), juce::Justification::centredLeft, false);
    g.setColour(juce::Colour(palette::back));
    g.drawText(text, juce::Rectangle<float>(14.0f * u, 14.0f * u, 112.0f * u, 40.0f * u), juce::Justification::centredLeft, false);
}

void BoardFocus::mouseUp(const juce::MouseEvent& e)
{
    // Only the veil and the back label reach here; the tile and the face take their own clicks.
    if (! e.mouseWasDraggedSinceMouseDown() && onBack)
        onBack();
}

bool BoardFocus::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Returning false leaves the key unconsumed, so JUCE can offer it to the parent component.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    if (onBack)
        onBack();
    return true;
}

void BoardFocus::visibilityChanged()
{
    if (isVisible())
    {
        // Passing true also asks for the keyboard focus, which keyPressed() needs to receive
        // Escape.
        toFront(true);
        return;
    }
    tile.reset();
    face.reset();
}
