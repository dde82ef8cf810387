/*
 * Supplies the login button's pressed background image by resource name, with the embedded
 * standard and scale-2 PNG bytes passed along with the name.
 */
#include "social/SNLoginViewButtonPressedPNG.h"

#include "social/SNEmbeddedImages.h"
#include "social/SNImageResourceLoader.h"

std::shared_ptr<UIImage> SNLoginViewButtonPressedPNG::image() {
    // Same loader call as the normal button: the standard bytes come first and the scale-2 bytes
    // second, so swapping the pairs would mix up the resolutions.
    return SNImageResourceLoader::imageNamed("SocialSDKImages/SNLoginViewButtonPressed.png", kSNLoginViewButtonPressedPNG.bytes, kSNLoginViewButtonPressedPNG.length,
                                             kSNLoginViewButtonPressedRetinaPNG.bytes, kSNLoginViewButtonPressedRetinaPNG.length);
}
