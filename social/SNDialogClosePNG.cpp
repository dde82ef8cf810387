/*
 * Returns the close button image from the resource loader, which is also given the embedded
 * standard and double-scale PNG bytes.
 */
#include "social/SNDialogClosePNG.h"

#include "social/SNEmbeddedImages.h"
#include "social/SNImageResourceLoader.h"

std::shared_ptr<UIImage> SNDialogClosePNG::image() {
    return SNImageResourceLoader::imageNamed(
        "SocialSDKImages/SNDialogClose.png",
        kSNDialogClosePNG.bytes, kSNDialogClosePNG.length, kSNDialogCloseRetinaPNG.bytes, kSNDialogCloseRetinaPNG.length);
}
