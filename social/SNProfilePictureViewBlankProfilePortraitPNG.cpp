/*
 * Returns the original-aspect blank profile picture through SNImageResourceLoader by resource
 * name, with the embedded bytes used when no bundle supplies one.
 */
#include "social/SNProfilePictureViewBlankProfilePortraitPNG.h"

#include "social/SNEmbeddedImages.h"
#include "social/SNImageResourceLoader.h"

std::shared_ptr<UIImage> SNProfilePictureViewBlankProfilePortraitPNG::image() {
    return SNImageResourceLoader::imageNamed(
        "SocialSDKImages/SNProfilePictureViewBlankProfilePortrait.png",
        kSNProfilePictureViewBlankProfilePortraitPNG.bytes, kSNProfilePictureViewBlankProfilePortraitPNG.length, nullptr, 0);
}
