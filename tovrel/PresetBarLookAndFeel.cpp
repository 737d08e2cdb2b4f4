/*
 * Defines the look's constructor and destructor, both defaulted.
 */
#include "tovrel/PresetBarLookAndFeel.h"

namespace tovrel::materials
{
PresetBarLookAndFeel::PresetBarLookAndFeel() = default;
PresetBarLookAndFeel::~PresetBarLookAndFeel() = default;
} // namespace tovrel::materials
