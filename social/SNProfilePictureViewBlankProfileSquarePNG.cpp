/*
 * Returns the square blank profile picture through SNImageResourceLoader by resource name, with
 * the embedded bytes used when no bundle supplies one.
 */
#include "social/SNProfilePictureViewBlankProfileSquarePNG.h"

#include "social/SNEmbeddedImages.h"
#include "social/SNImageResourceLoader.h"

std::shared_ptr<UIImage> SNProfilePictureViewBlankProfileSquarePNG::image() {
    return SNImageResourceLoader::imageNamed(
        "SocialSDKImages/SNProfilePictureViewBlankProfileSquare.png",
        kSNProfilePictureViewBlankProfileSquarePNG.bytes, kSNProfilePictureViewBlankProfileSquarePNG.length, nullptr, 0);
}
