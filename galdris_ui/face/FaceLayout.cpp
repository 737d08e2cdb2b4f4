/*
 * Takes the smaller of the two size ratios and centres the canvas: 760 x 752 gives scale 1 and
 * offsetX 190.
 */
#include "galdris_ui/face/FaceLayout.h"

namespace galdris_ui
{
FaceLayout faceLayout() { return FaceLayout {}; }

FaceFit fitFace(const FaceLayout& layout, float width, float height)
{
    FaceFit fit;
    fit.scale = juce::jmin(height / layout.designHeight, width / layout.designWidth);
    // Written as a negation so that NaN is caught too.
    if (! (fit.scale > 0.0f))
        fit.scale = 1.0f;
    fit.offsetX = (width - layout.designWidth * fit.scale) / 2.0f;
    fit.offsetY = (height - layout.designHeight * fit.scale) / 2.0f;
    return fit;
}
} // namespace galdris_ui
