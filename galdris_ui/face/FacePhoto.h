#pragma once

#include <juce_graphics/juce_graphics.h>

namespace galdris_ui
{
// The face's body photograph, compiled in and decoded once per process through JUCE's image
// cache; a null image when it does not decode.
juce::Image facePhoto();

// The compiled-in JPEG bytes.
const char* facePhotoData(int& size);

// Test seam: while set, the photograph's bytes are replaced by bytes that do not decode.
void setFacePhotoUndecodableForTesting(bool undecodable);
} // namespace galdris_ui
