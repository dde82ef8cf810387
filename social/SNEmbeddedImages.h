#pragma once
// The client's built-in pictures as PNG bytes, drawn by tools/social-art at
// build time and compiled into the library. Static and never freed, so the
// image classes hand them to SNImageResourceLoader as they are.

#include <cstddef>
#include <cstdint>

struct SNEmbeddedImage {
    const uint8_t* bytes;
    std::size_t length;
};

// 29 × 29 and 58 × 59 pixels, RGBA: the web dialog's close button.
extern const SNEmbeddedImage kSNDialogClosePNG;
extern const SNEmbeddedImage kSNDialogCloseRetinaPNG;
// 50 × 50, RGBA: a friend row without a picture.
extern const SNEmbeddedImage kSNFriendPickerViewDefaultPNG;
// 50 × 50, palette: a place row without a picture.
extern const SNEmbeddedImage kSNPlacePickerViewGenericPlacePNG;
// 200 × 240 and 200 × 200, RGB: a profile picture view without an ID.
extern const SNEmbeddedImage kSNProfilePictureViewBlankProfilePortraitPNG;
extern const SNEmbeddedImage kSNProfilePictureViewBlankProfileSquarePNG;
// 46 × 46 and 92 × 92, RGBA: the login button's tile, normal and pressed.
extern const SNEmbeddedImage kSNLoginViewButtonPNG;
extern const SNEmbeddedImage kSNLoginViewButtonRetinaPNG;
extern const SNEmbeddedImage kSNLoginViewButtonPressedPNG;
extern const SNEmbeddedImage kSNLoginViewButtonPressedRetinaPNG;
