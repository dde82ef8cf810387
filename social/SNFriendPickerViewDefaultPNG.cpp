/*
 * Returns the friend picker's default picture, letting a bundled resource found under this path
 * replace the embedded image bytes.
 */
#include "social/SNFriendPickerViewDefaultPNG.h"

#include "social/SNEmbeddedImages.h"
#include "social/SNImageResourceLoader.h"

std::shared_ptr<UIImage> SNFriendPickerViewDefaultPNG::image() {
    return SNImageResourceLoader::imageNamed(
        "SocialSDKImages/SNFriendPickerViewDefault.png",
        kSNFriendPickerViewDefaultPNG.bytes, kSNFriendPickerViewDefaultPNG.length, nullptr, 0);
}
