/*
 * Keeps two logo drawings as SVG text inside the program and turns the chosen one into a drawable
 * on request. logoDocument picks the text, makeLogo parses it as XML and hands the tree to JUCE's
 * SVG reader. Nothing is cached, so a caller that paints often should keep the result.
 */
#include "galdris_ui/look/Logo.h"

namespace galdris_ui
{
namespace
{
// Our own drawing: a white ring with three coloured notes; the wide one adds the name.
constexpr const char* compactLogo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="94" height="32" viewBox="0 0 94 32">
  <circle cx="16" cy="16" r="12" fill="none" stroke="#FFFFFF" stroke-width="3"/>
  <rect x="10" y="10" width="3" height="12" rx="1.5" fill="#FF0000"/>
  <rect x="15" y="7" width="3" height="18" rx="1.5" fill="#FFFF00"/>
  <rect x="20" y="12" width="3" height="8" rx="1.5" fill="#0000FF"/>
  <path d="M36 9 H52 M44 9 V24" stroke="#FFFFFF" stroke-width="3" fill="none"/>
  <path d="M58 9 H70 L62 16 C72 15 72 25 58 24" stroke="#FFFFFF" stroke-width="3" fill="none"/>
  <path d="M78 9 V24 M90 9 L79 17 L90 24" stroke="#FFFFFF" stroke-width="3" fill="none"/>
</svg>)";

// The ring and the three bars repeat the compact drawing's coordinates, so a change to the mark
// has to be made in both. The raw string ends at the first closing bracket followed by a double
// quote, so an attribute such as transform="rotate(10)" would cut it short.
constexpr const char* wideLogo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="210" height="32" viewBox="0 0 210 32">
  <circle cx="16" cy="16" r="12" fill="none" stroke="#FFFFFF" stroke-width="3"/>
  <rect x="10" y="10" width="3" height="12" rx="1.5" fill="#FF0000"/>
  <rect x="15" y="7" width="3" height="18" rx="1.5" fill="#FFFF00"/>
  <rect x="20" y="12" width="3" height="8" rx="1.5" fill="#0000FF"/>
  <path d="M38 9 H52 M45 9 V24" stroke="#FFFFFF" stroke-width="3" fill="none"/>
  <circle cx="63" cy="16.5" r="7" fill="none" stroke="#FFFFFF" stroke-width="3"/>
  <path d="M76 24 V9 L88 24 V9" stroke="#FFFFFF" stroke-width="3" fill="none"/>
  <path d="M106 9 H95 V24 H106 M95 16.5 H103" stroke="#FFFFFF" stroke-width="3" fill="none"/>
  <path d="M114 9 H126 L118 16 C128 15 128 25 114 24" stroke="#FFFFFF" stroke-width="3" fill="none"/>
  <ellipse cx="142" cy="16.5" rx="6" ry="7.5" fill="none" stroke="#FFFFFF" stroke-width="3"/>
  <ellipse cx="162" cy="16.5" rx="6" ry="7.5" fill="none" stroke="#FFFFFF" stroke-width="3"/>
  <ellipse cx="182" cy="16.5" rx="6" ry="7.5" fill="none" stroke="#FFFFFF" stroke-width="3"/>
  <rect x="194" y="22" width="12" height="3" rx="1.5" fill="#FF0000"/>
</svg>)";
} // namespace

// Both strings have static storage: the pointer stays valid for the whole run and must not be
// freed.
const char* logoDocument(bool wide) { return wide ? wideLogo : compactLogo; }

std::unique_ptr<juce::Drawable> makeLogo(bool wide)
{
    const auto xml = juce::parseXML(juce::String::fromUTF8(logoDocument(wide)));
    // createFromSVG takes a reference, so a failed parse has to leave before the dereference.
    if (xml == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG(*xml);
}
} // namespace galdris_ui
