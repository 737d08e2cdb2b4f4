#pragma once

#include "tools/faceshot/FaceOptions.h"

namespace faceshot
{
// Runs a JUCE application that shows, in a window of the options' size, the face of one
// processor prepared from the options (with the demo library when asked). The face's own test
// hooks act as in any face, so a snapshot folder gives a picture and then the program quits.
// The program's exit code.
int runFaceHost(int argc, char** argv, const FaceOptions& options);
} // namespace faceshot
