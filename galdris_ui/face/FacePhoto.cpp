/*
 * Supplies the compiled-in JPEG either as an image from JUCE's shared cache or as raw bytes. An
 * atomic flag switches the image lookup to bytes that match no picture format; the raw bytes are
 * not affected by it.
 */
#include "galdris_ui/face/FacePhoto.h"

#include "GaldrisFacePhoto.h"

#include <atomic>

namespace galdris_ui
{
namespace
{
std::atomic<bool> photoUndecodable { false };
const char notAPicture[] = "not a picture of any format";
} // namespace

juce::Image facePhoto()
{
    if (photoUndecodable.load())
        return juce::ImageCache::getFromMemory(notAPicture, static_cast<int>(sizeof(notAPicture)));
    return juce::ImageCache::getFromMemory(galdris_face_photo::galdrisface_jpg, galdris_face_photo::galdrisface_jpgSize);
}

const char* facePhotoData(int& size)
{
    size = galdris_face_photo::galdrisface_jpgSize;
    return galdris_face_photo::galdrisface_jpg;
}

void setFacePhotoUndecodableForTesting(bool undecodable) { photoUndecodable.store(undecodable); }
} // namespace galdris_ui
