#pragma once
// Draws the picture of a card: a PNG of a colour gradient with a few soft shapes,
// its colours and layout drawn from the card id and the seed, so the same card
// always looks the same. Pure functions, safe on any thread; drawing one picture
// takes a few milliseconds, so the server caches them.

#include <cstdint>
#include <string>
#include <vector>

namespace demosite {

inline constexpr int kPictureWidth = 480;
inline constexpr int kPictureHeight = 360;

// The PNG file's bytes.
std::string drawCardPicture(int cardId, std::uint32_t seed);

// Encodes 8-bit RGB rows (width * 3 bytes each) as a PNG file.
std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace demosite
