/*
 * Renders a card's picture and encodes it as a minimal PNG by hand. A SeededRandom seeded from the
 * seed and card id picks two gradient colours and four discs in a fixed order. Each pixel blends a
 * diagonal gradient with the discs, and encodePng filters nothing, compresses the rows with zlib
 * and wraps them in header, data and end chunks, each with its length and CRC.
 */
#include "tools/demo-site/CardPicture.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "tools/demo-site/Catalogue.h"

namespace demosite {
namespace {

// Channels are doubles so the blending keeps fractions; they are clamped to 0–255 only when
// stored.
struct Colour {
    double r = 0, g = 0, b = 0;
};

// Each channel uses one byte of `bits`, mapping 0 to 40 and 255 to 244; bits above the lowest 24
// are ignored.
Colour colourFrom(std::uint64_t bits) {
    // Keep every channel away from black so the shapes show on any background.
    auto channel = [&](int shift) { return 40.0 + static_cast<double>((bits >> shift) & 0xFF) * 0.8; };
    return Colour{channel(0), channel(8), channel(16)};
}

// Writes the most significant byte first, so 480 becomes the bytes 00 00 01 E0.
void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data only, while the CRC covers the 4-byte type plus the data, which is
// why they are joined in `typed`. `type` must have at least four characters.
void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string typed(type, 4);
    typed += data;
    out += typed;
    const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// Throws when the buffer does not hold exactly width*height*3 bytes; a 2x1 picture needs 6.
std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    if (width <= 0 || height <= 0 || rgb.size() != rowBytes * static_cast<std::size_t>(height))
        throw std::invalid_argument("picture size does not match its pixels");
    // Every row starts with filter type 0 (none).
    std::string raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }
    // compressBound is the worst-case size, so compress2 always has room; it then sets packedSize
    // to the real length, which the resize keeps.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw std::runtime_error("cannot compress a picture");
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

// The seed fills the high 32 bits and the card id the low ones, so each (seed, id) pair starts a
// different stream. The draws go top, bottom, then x, y, radius and colour for each disc; changing
// that order changes every picture.
std::string drawCardPicture(int cardId, std::uint32_t seed) {
    SeededRandom random((static_cast<std::uint64_t>(seed) << 32) ^ static_cast<std::uint64_t>(cardId));
    const Colour top = colourFrom(random.next());
    const Colour bottom = colourFrom(random.next());
    struct Disc {
        double x, y, radius;
        Colour colour;
    };
    std::array<Disc, 4> discs{};
    for (auto& disc : discs) {
        disc.x = static_cast<double>(random.below(kPictureWidth));
        disc.y = static_cast<double>(random.below(kPictureHeight));
        // The radius is 30 plus random.below(90).
        disc.radius = 30.0 + static_cast<double>(random.below(90));
        disc.colour = colourFrom(random.next());
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 3);
    std::size_t at = 0;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            // t is 0 at the top-left and approaches 1 at the bottom-right; the centre pixel
            // (240,180) gets 0.5.
            const double t = (static_cast<double>(y) / kPictureHeight + static_cast<double>(x) / kPictureWidth) / 2;
            Colour pixel{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                         top.b + (bottom.b - top.b) * t};
            for (const auto& disc : discs) {
                const double distance = std::hypot(x - disc.x, y - disc.y);
                // A soft edge over the outer eighth of the radius.
                const double cover = std::clamp((disc.radius - distance) / (disc.radius / 8), 0.0, 1.0) * 0.7;
                pixel.r += (disc.colour.r - pixel.r) * cover;
                pixel.g += (disc.colour.g - pixel.g) * cover;
                pixel.b += (disc.colour.b - pixel.b) * cover;
            }
            rgb[at++] = static_cast<std::uint8_t>(std::clamp(pixel.r, 0.0, 255.0));
            rgb[at++] = static_cast<std::uint8_t>(std::clamp(pixel.g, 0.0, 255.0));
            rgb[at++] = static_cast<std::uint8_t>(std::clamp(pixel.b, 0.0, 255.0));
        }
    }
    return encodePng(kPictureWidth, kPictureHeight, rgb);
}

}  // namespace demosite
