/*
 * Supplies the login button's normal background image by resource name, with the embedded standard
 * and scale-2 PNG bytes passed along with the name.
 */
#include "social/SNLoginViewButtonPNG.h"

#include "social/SNEmbeddedImages.h"
#include "social/SNImageResourceLoader.h"

std::shared_ptr<UIImage> SNLoginViewButtonPNG::image() {
    // The first byte pair is the standard-resolution image and the second is the scale-2 image;
    // each pointer goes with its own length.
    return SNImageResourceLoader::imageNamed("SocialSDKImages/SNLoginViewButton.png", kSNLoginViewButtonPNG.bytes, kSNLoginViewButtonPNG.length,
                                             kSNLoginViewButtonRetinaPNG.bytes, kSNLoginViewButtonRetinaPNG.length);
}
