/*
 * Returns the generic place picture from SNImageResourceLoader under its resource name, passing
 * the embedded bytes for when no bundle overrides that name.
 */
#include "social/SNPlacePickerViewGenericPlacePNG.h"

#include "social/SNEmbeddedImages.h"
#include "social/SNImageResourceLoader.h"

std::shared_ptr<UIImage> SNPlacePickerViewGenericPlacePNG::image() {
    return SNImageResourceLoader::imageNamed(
        "SocialSDKImages/SNPlacePickerViewGenericPlace.png",
        kSNPlacePickerViewGenericPlacePNG.bytes, kSNPlacePickerViewGenericPlacePNG.length, nullptr, 0);
}
