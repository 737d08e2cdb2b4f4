/*
 * Collects the editor's colours as raw 32-bit numbers instead of juce::Colour objects, which keeps
 * them compile-time constants; a painter wraps one in juce::Colour where it draws. Nested
 * namespaces group them by the part drawn and reuse short names such as shadow, label or ink with
 * different values, so a painter does best to alias the one namespace it needs. The top byte
 * decides how much of the ground shows through, from 0xFF for opaque to 0x00 for invisible. Equal
 * values in different groups are separate constants: changing one leaves its twins as they were.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The board editor's colours (0xAARRGGBB).
namespace board::palette
{
inline constexpr juce::uint32 backgroundTop = 0xFF221B15;
inline constexpr juce::uint32 backgroundMiddle = 0xFF120D09; // at 0.6 of the height
inline constexpr juce::uint32 backgroundBottom = 0xFF0A0705;
// Black at 0xBF, that is 191 of 255 or about 0.75 opacity, so the ground still shows through.
inline constexpr juce::uint32 boardShadow = 0xBF000000;
inline constexpr juce::uint32 corkFallback = 0xFF8A5A2C;
// Black at 26 of 255, about 0.10: it darkens what lies below only slightly.
inline constexpr juce::uint32 corkVeil = 0x1A000000;
inline constexpr juce::uint32 boardBorder = 0xE6140C06;
inline constexpr juce::uint32 emblemLight = 0xFFF2D489;
inline constexpr juce::uint32 emblemDark = 0xFF8A6A2E;
inline constexpr juce::uint32 makerInk = 0xFFEFE6D2;
inline constexpr juce::uint32 productInk = 0xFFCFC4AB;
// The RGB of emblemLight at 0x66, 102 of 255 or 0.4; retint the two together to keep them matched.
inline constexpr juce::uint32 dropOutline = 0x66F2D489;
inline constexpr juce::uint32 arrowHighlight = 0x59FFF4DC;
inline constexpr juce::uint32 arrowInk = 0xFF0D0A08;
inline constexpr juce::uint32 jackShadow = 0x8C000000;
// The three metal tones recur in foot as capLight, capMiddle and capDark; a new metal needs both
// sets changed.
inline constexpr juce::uint32 jackLight = 0xFFFDFDFD;
inline constexpr juce::uint32 jackMiddle = 0xFFB9BEC2;
inline constexpr juce::uint32 jackDark = 0xFF6A6F73;
inline constexpr juce::uint32 jackHole = 0xFF14100C;
inline constexpr juce::uint32 jackLabel = 0xFFEFE6D2;

// The pedal tiles.
namespace tile
{
inline constexpr juce::uint32 shadow = 0x8C000000;
inline constexpr juce::uint32 bodyTop = 0xFF2A2521;
inline constexpr juce::uint32 bodyBottom = 0xFF0D0B09;
inline constexpr juce::uint32 bodyEdge = 0xFF413A32;
// White at about 0.09 above and black at about 0.18 below, so the pair lightens the top of what it
// covers and darkens the bottom.
inline constexpr juce::uint32 veilTop = 0x16FFFFFF;
inline constexpr juce::uint32 veilBottom = 0x2E000000;
inline constexpr juce::uint32 faceOutline = 0xCC1C130B;
// The RGB of brass at 0.4 opacity.
inline constexpr juce::uint32 faceInnerLine = 0x66C39B46;
inline constexpr juce::uint32 brass = 0xFFC39B46;
inline constexpr juce::uint32 ledGlow = 0xFFFFD98A;
// The RGB of ledOnEdge with alpha 0, so a gradient that ends here fades out completely and leaves
// no visible rim.
inline constexpr juce::uint32 ledGlowEdge = 0x00FF9D2E;
inline constexpr juce::uint32 ledOnCentre = 0xFFFFD98A;
inline constexpr juce::uint32 ledOnEdge = 0xFFFF9D2E;
inline constexpr juce::uint32 ledOffCentre = 0xFF5A3A12;
inline constexpr juce::uint32 ledOffEdge = 0xFF2A1C08;
inline constexpr juce::uint32 plateTop = 0xFFF3EAD6;
inline constexpr juce::uint32 plateBottom = 0xFFE2D6BD;
inline constexpr juce::uint32 plateLine = 0xFFC3B590;
inline constexpr juce::uint32 plateName = 0xFF26332E;
inline constexpr juce::uint32 plateKind = 0xFF6A6252;
inline constexpr juce::uint32 pinOn = 0xFFF2D489;
// The RGB of plain makerInk at 89 of 255, about 0.35, where pinOn is opaque.
inline constexpr juce::uint32 pinOff = 0x59EFE6D2;

// Lettering inks on a dark face and on a light picture.
struct Inks
{
    // The order matters: the sets below are filled by position, and as all five fields share one
    // type, a swapped pair would compile without complaint.
    juce::uint32 title, secondary, label, accent, shadow;
};
// The lettering is light and its shadow dark; lightFaceInks turns this round. Both shadows have
// alpha 0x66, or 0.4.
inline constexpr Inks darkFaceInks { 0xFFEFE6D2, 0xFFB9B2A2, 0xFFE7ECE6, 0xFFD8CDB6, 0x66161006 };
inline constexpr juce::uint32 drawnFaceAccent = 0xFF9AB7AF;
// Title and label share one ink here, as do secondary and accent, so this set has two lettering
// tones where the dark one has four.
inline constexpr Inks lightFaceInks { 0xFF322616, 0xFF64513A, 0xFF322616, 0xFF64513A, 0x66FFF4DC };
} // namespace tile

// The brass knob and the footswitch.
namespace knob
{
// Dark ticks for a light ground and light ones for a dark ground, both at 200 of 255, about 0.78.
inline constexpr juce::uint32 tickOnLight = 0xC83A2812;
inline constexpr juce::uint32 tickOnDark = 0xC8E1CDA5;
inline constexpr juce::uint32 pointerShadow = 0x59000000;
inline constexpr juce::uint32 pointer = 0xEBECE4D0;
inline constexpr juce::uint32 rim = 0xFF181614;
inline constexpr juce::uint32 bodyLight = 0xFFF2D489;
inline constexpr juce::uint32 bodyMiddle = 0xFFC39B46;
inline constexpr juce::uint32 bodyDark = 0xFF6F5320;
inline constexpr juce::uint32 bodyEdge = 0xFF4C3A16;
inline constexpr juce::uint32 drawnTick = 0x995A451C;
inline constexpr juce::uint32 cap = 0x592A2113;
inline constexpr juce::uint32 drawnPointer = 0xFFEFE6D2;
// White at 34 of 255, about 0.13: a faint lift that leaves the brass below visible.
inline constexpr juce::uint32 sheen = 0x22FFFFFF;
} // namespace knob

namespace foot
{
// Black at 56 of 255, about 0.22, so it shades what is already drawn and does not replace it.
inline constexpr juce::uint32 pressShade = 0x38000000;
// The RGB of ring at 28 of 255, about 0.11; the two belong to one amber and should change
// together.
inline constexpr juce::uint32 glowRing = 0x1CFF9D2E;
inline constexpr juce::uint32 ring = 0xFFFF9D2E;
inline constexpr juce::uint32 glowCentre = 0x8CFFD98A;
// Amber at alpha 0: a glow running from glowCentre, at about 0.55, to this colour ends without an
// edge.
inline constexpr juce::uint32 glowEdge = 0x00FF9D2E;
inline constexpr juce::uint32 base = 0xFF0C1A17;
inline constexpr juce::uint32 capLight = 0xFFFDFDFD;
inline constexpr juce::uint32 capMiddle = 0xFFB9BEC2;
inline constexpr juce::uint32 capDark = 0xFF6A6F73;
// Amber at 0.9 opacity when on, against an opaque grey when off.
inline constexpr juce::uint32 capEdgeOn = 0xE6FF9D2E;
inline constexpr juce::uint32 capEdgeOff = 0xFF4A4E51;
inline constexpr juce::uint32 highlight = 0x80FFFFFF;
} // namespace foot

// The master fader.
namespace fader
{
inline constexpr juce::uint32 slotShadow = 0xB3000000;
// Darker above than below, the reverse of the tile body's gradient, which makes the slot look sunk
// into the board.
inline constexpr juce::uint32 slotTop = 0xFF0D0A08;
inline constexpr juce::uint32 slotBottom = 0xFF1B140D;
inline constexpr juce::uint32 slotEdge = 0x24FFF4DC;
inline constexpr juce::uint32 zeroTick = 0xCCC39B46;
inline constexpr juce::uint32 capShadow = 0x99000000;
// The same three brass tones as pill's light, middle and dark, defined separately in each group.
inline constexpr juce::uint32 capLight = 0xFFF2D489;
inline constexpr juce::uint32 capMiddle = 0xFFC39B46; // at 0.6
inline constexpr juce::uint32 capDark = 0xFF8A6A2E;
inline constexpr juce::uint32 capEdge = 0xFF4C3A16;
inline constexpr juce::uint32 grip = 0xFF241A08;
inline constexpr juce::uint32 caption = 0xFFEFE6D2;
inline constexpr juce::uint32 readout = 0xFFCFC4AB;
} // namespace fader

// The focus view.
namespace focus
{
// 209 of 255, about 0.82: the board behind stays faintly visible.
inline constexpr juce::uint32 veil = 0xD10A0704;
inline constexpr juce::uint32 backShadow = 0xCC000000;
inline constexpr juce::uint32 back = 0xFFEFE6D2;
} // namespace focus

// The house-chain pill.
namespace pill
{
inline constexpr juce::uint32 light = 0xFFF2D489;
inline constexpr juce::uint32 middle = 0xFFC39B46; // at 0.6
inline constexpr juce::uint32 dark = 0xFF8A6A2E;
// Both outlines have the same RGB; this one is opaque and the other is at 0.75.
inline constexpr juce::uint32 outlineOver = 0xFF4C3A16;
inline constexpr juce::uint32 outline = 0xBF4C3A16;
inline constexpr juce::uint32 label = 0xFF241A08;
} // namespace pill
// The tuner sheet, the input jack's button and the tuner coach.
namespace tuner
{
// Stored opaque: the painter has to apply the alpha noted beside it and on the next line, or the
// backdrop would hide the board altogether.
inline constexpr juce::uint32 backdropCentre = 0xFF0A0806; // at alpha 0.9
inline constexpr juce::uint32 backdropEdge = 0xFF14100C;   // at alpha 0.72
inline constexpr juce::uint32 glow = 0xFF58B56E;
inline constexpr juce::uint32 dialShadow = 0xFF000000;
inline constexpr juce::uint32 brassRing = 0xFFC7A24A;
inline constexpr juce::uint32 ink = 0xFF2A2016;
inline constexpr juce::uint32 faceLight = 0xFFF3E8CC;
inline constexpr juce::uint32 faceMiddle = 0xFFE6D3A6;
inline constexpr juce::uint32 faceDark = 0xFFC9AD72;
inline constexpr juce::uint32 inTune = 0xFF3F8A55;
inline constexpr juce::uint32 offTune = 0xFFB8402B;
inline constexpr juce::uint32 label = 0xFF6B5020;
inline constexpr juce::uint32 muted = 0xFFD0533A;
inline constexpr juce::uint32 mutedText = 0xFFF0A58F;
inline constexpr juce::uint32 chrome = 0xFFE8CF85;
inline constexpr juce::uint32 buttonFill = 0xFF15110D;
} // namespace tuner

namespace jack
{
// Opaque here as well, so the opacity must be set when drawing.
inline constexpr juce::uint32 shadow = 0xFF000000; // at alpha 0.6
inline constexpr juce::uint32 light = 0xFFF3E3B0;
inline constexpr juce::uint32 middle = 0xFFC7A24A;
inline constexpr juce::uint32 dark = 0xFF6B4F19;
inline constexpr juce::uint32 rim = 0x801A1611;
inline constexpr juce::uint32 icon = 0xFF2A2016;
} // namespace jack

namespace coach
{
inline constexpr juce::uint32 ink = 0xFF3B2D17;
inline constexpr juce::uint32 paperTop = 0xFFF3E6C4;
inline constexpr juce::uint32 paperBottom = 0xFFE8D4A4;
// Lies midway between paperTop and paperBottom, within one step per channel: red 0xED sits between
// 0xF3 and 0xE8. Recompute it when the paper changes, or the pointer will stand out from the card.
inline constexpr juce::uint32 pointer = 0xFFEDDDB3;
inline constexpr juce::uint32 pinLight = 0xFFF3E3B0;
inline constexpr juce::uint32 pinMiddle = 0xFFB8913A;
inline constexpr juce::uint32 pinDark = 0xFF5E4414;
inline constexpr juce::uint32 buttonLine = 0xFFB8913A;
inline constexpr juce::uint32 buttonText = 0xFF7A5B22;
} // namespace coach
namespace mic
{
// The RGB of backgroundMiddle at 240 of 255, about 0.94.
inline constexpr juce::uint32 card = 0xF0120D09;
inline constexpr juce::uint32 border = 0xFFC22A1F;
inline constexpr juce::uint32 warning = 0xFFE8604C;
inline constexpr juce::uint32 title = 0xFFEFE6D2;
inline constexpr juce::uint32 message = 0xFFCFC4AB;
inline constexpr juce::uint32 buttonLine = 0xFFC39B46;
inline constexpr juce::uint32 buttonText = 0xFFF2D489;
// Equal to warning, while the resting cross equals border, so the card has just two reds.
inline constexpr juce::uint32 crossHover = 0xFFE8604C;
inline constexpr juce::uint32 cross = 0xFFC22A1F;
} // namespace mic

namespace notices
{
// Black at 216 of 255, about 0.85, a little denser than the focus veil.
inline constexpr juce::uint32 veil = 0xD8000000;
inline constexpr juce::uint32 card = 0xFF1A1714;
inline constexpr juce::uint32 cardLine = 0xFF3A332B;
inline constexpr juce::uint32 text = 0xFFEFE6D2;
inline constexpr juce::uint32 doneText = 0xFF8D8577;
inline constexpr juce::uint32 link = 0xFFEFE6D2;
inline constexpr juce::uint32 linkShadow = 0x99000000;
} // namespace notices

// The amp tile's miniature.
namespace amp
{
inline constexpr juce::uint32 shadow = 0xFF000000; // drawn at alpha 0.55
inline constexpr juce::uint32 empty = 0xFF3A2A1C;  // before the first picture
// The RGB of backgroundBottom at 0.4, so the picture beneath is dimmed but still readable.
inline constexpr juce::uint32 bypassVeil = 0x660A0705;
} // namespace amp
} // namespace board::palette
