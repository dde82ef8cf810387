// Draws the social-network client's built-in pictures and writes them, PNG
// encoded, as byte arrays into one C++ source that the social library
// compiles in, so the client shows them without any resource files:
//   - the web dialog's close button: a white diagonal cross in a white circle
//     on a transparent ground, 29 x 29 pixels and a 58 x 59 high-resolution
//     variant (RGBA);
//   - the friend picker's placeholder: a grey-blue head and shoulders on a
//     pale blue-grey square, 50 x 50 (RGBA);
//   - the place picker's placeholder: a white map pin on a pale blue square,
//     50 x 50 (8-bit palette);
//   - the profile picture view's blank silhouettes, 200 x 240 and 200 x 200
//     (RGB);
//   - the login button's tile and its pressed variant: a rounded blue square
//     with a white letter-mark near its left edge, 46 x 46 and 92 x 92 (RGBA).
// Each picture is declared in social/SNEmbeddedImages.h under the name given
// in the table at the end of this file.
//
// Usage: social_art <output.cpp>
#include <cairo.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Format { RGBA, RGB, Palette };

struct Picture {
    const char* symbol;  // the array's name in social/SNEmbeddedImages.h
    int width;
    int height;
    double scale;  // pixels per point the drawing is made at
    Format format;
    std::function<void(cairo_t*, double width, double height)> draw;  // in points
};

// One unpremultiplied 8-bit channel of a premultiplied Cairo pixel.
uint8_t unpremultiply(uint32_t channel, uint32_t alpha) {
    if (alpha == 0) return 0;
    return static_cast<uint8_t>(std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
}

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The surface's pixels as a PNG of the picture's format; empty on failure.
std::vector<uint8_t> encode(cairo_surface_t* surface, const Picture& picture) {
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::vector<uint8_t>> rows(picture.height);
    std::vector<png_color> palette;
    std::map<uint32_t, uint8_t> paletteIndex;
    for (int y = 0; y < picture.height; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(pixels + y * stride);
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t argb = line[x];
            const uint32_t a = argb >> 24;
            const uint8_t r = unpremultiply((argb >> 16) & 0xff, a);
            const uint8_t g = unpremultiply((argb >> 8) & 0xff, a);
            const uint8_t b = unpremultiply(argb & 0xff, a);
            switch (picture.format) {
            case Format::RGBA:
                rows[y].insert(rows[y].end(), {r, g, b, static_cast<uint8_t>(a)});
                break;
            case Format::RGB:
                rows[y].insert(rows[y].end(), {r, g, b});
                break;
            case Format::Palette: {
                const uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
                auto found = paletteIndex.find(key);
                if (found == paletteIndex.end()) {
                    if (palette.size() == 256) {
                        std::fprintf(stderr, "social_art: %s has more than 256 colours\n", picture.symbol);
                        return {};
                    }
                    found = paletteIndex.emplace(key, static_cast<uint8_t>(palette.size())).first;
                    palette.push_back(png_color{r, g, b});
                }
                rows[y].push_back(found->second);
                break;
            }
            }
        }
    }

    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fprintf(stderr, "social_art: cannot encode %s\n", picture.symbol);
        return {};
    }
    png_set_write_fn(png, &out, appendToVector, nullptr);
    const int colorType = picture.format == Format::RGBA  ? PNG_COLOR_TYPE_RGB_ALPHA
                          : picture.format == Format::RGB ? PNG_COLOR_TYPE_RGB
                                                          : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, picture.width, picture.height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.format == Format::Palette) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_set_compression_level(png, 9);
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows) rowPointers.push_back(row.data());
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> render(const Picture& picture) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, picture.scale, picture.scale);
    picture.draw(cr, picture.width / picture.scale, picture.height / picture.scale);
    cairo_destroy(cr);
    auto bytes = encode(surface, picture);
    cairo_surface_destroy(surface);
    return bytes;
}

// The close button in a 29-point square: a dark disc for contrast on light
// pages, ringed in white, with a white cross.
void drawClose(cairo_t* cr, double, double) {
    const double centre = 14.5, radius = 12.5;
    cairo_arc(cr, centre, centre, radius, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.12, 0.12, 0.12, 0.85);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    const double arm = 5.2;
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, centre - arm, centre - arm);
    cairo_line_to(cr, centre + arm, centre + arm);
    cairo_move_to(cr, centre + arm, centre - arm);
    cairo_line_to(cr, centre - arm, centre + arm);
    cairo_stroke(cr);
}

// A head and shoulders centred in the picture, cut off at its bottom edge.
void drawSilhouette(cairo_t* cr, double width, double height, double groundRed, double groundGreen,
                    double groundBlue, double figureRed, double figureGreen, double figureBlue) {
    cairo_set_source_rgb(cr, groundRed, groundGreen, groundBlue);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, figureRed, figureGreen, figureBlue);
    const double unit = std::min(width, height);
    const double head = unit * 0.38;
    cairo_save(cr);
    cairo_translate(cr, width / 2, height - unit * 0.86 + head * 0.55);
    cairo_scale(cr, 1, 1.1);
    cairo_arc(cr, 0, 0, head / 2, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    const double shoulders = unit * 0.78;
    cairo_save(cr);
    cairo_translate(cr, width / 2, height - unit * 0.38 + unit * 0.35);
    cairo_scale(cr, shoulders / 2, unit * 0.35);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
}

void drawFriend(cairo_t* cr, double width, double height) {
    drawSilhouette(cr, width, height, 0.86, 0.88, 0.92, 0.55, 0.62, 0.74);
}

void drawBlankProfile(cairo_t* cr, double width, double height) {
    drawSilhouette(cr, width, height, 0.80, 0.82, 0.86, 0.97, 0.97, 0.97);
}

// A round-headed pin narrowing to a point, with a hole in its head.
void drawPlace(cairo_t* cr, double, double) {
    cairo_set_source_rgb(cr, 0.80, 0.87, 0.96);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 25, 20, 10, M_PI * 0.85, M_PI * 2.15);
    cairo_line_to(cr, 25, 42);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.80, 0.87, 0.96);
    cairo_arc(cr, 25, 20, 4, 0, 2 * M_PI);
    cairo_fill(cr);
}

// The login button's tile in a 46-point square: a rounded blue square
// (darker when pressed) with a white lower-case letter-mark near its left
// edge; the button stretches the tile's right part behind its caption.
void drawLoginButton(cairo_t* cr, double width, double height, double red, double green, double blue) {
    const double radius = 4, inset = 0.5;
    const double left = inset, top = inset, right = width - inset, bottom = height - inset;
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - radius, top + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, left + radius, bottom - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, left + radius, top + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A lighter line along the top edge gives the tile some depth.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_move_to(cr, left + radius, top + 1);
    cairo_line_to(cr, right - radius, top + 1);
    cairo_stroke(cr);
    // The letter-mark: a stem curving over to the right at the top, and a crossbar.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, 19.5, height - 6);
    cairo_line_to(cr, 19.5, 17);
    cairo_curve_to(cr, 19.5, 11, 22.5, 9.5, 28, 9.5);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 14, 22);
    cairo_line_to(cr, 27, 22);
    cairo_stroke(cr);
}

void drawLoginButtonNormal(cairo_t* cr, double width, double height) {
    drawLoginButton(cr, width, height, 0.27, 0.40, 0.67);
}

void drawLoginButtonPressed(cairo_t* cr, double width, double height) {
    drawLoginButton(cr, width, height, 0.18, 0.28, 0.50);
}

bool writeSource(const std::string& path, const std::vector<Picture>& pictures) {
    const std::string temporary = path + ".tmp";
    std::ofstream out(temporary, std::ios::trunc);
    out << "// Drawn by tools/social-art at build time; do not edit.\n"
           "#include \"social/SNEmbeddedImages.h\"\n\n";
    for (const auto& picture : pictures) {
        const auto bytes = render(picture);
        if (bytes.empty()) return false;
        out << "namespace {\nconst uint8_t " << picture.symbol << "Bytes[] = {";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i % 16 == 0) out << "\n   ";
            out << ' ' << unsigned(bytes[i]) << ',';
        }
        out << "\n};\n}  // namespace\nconst SNEmbeddedImage " << picture.symbol << "{" << picture.symbol
            << "Bytes, sizeof " << picture.symbol << "Bytes};\n\n";
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "social_art: cannot write %s\n", temporary.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::fprintf(stderr, "social_art: cannot write %s\n", path.c_str());
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: social_art <output.cpp>\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    std::error_code error;
    std::filesystem::create_directories(output.parent_path(), error);
    const std::vector<Picture> pictures = {
        {"kSNDialogClosePNG", 29, 29, 1, Format::RGBA, drawClose},
        // One pixel taller than twice the standard variant; its scale-2 image is 29 x 29.5 points.
        {"kSNDialogCloseRetinaPNG", 58, 59, 2, Format::RGBA, drawClose},
        {"kSNFriendPickerViewDefaultPNG", 50, 50, 1, Format::RGBA, drawFriend},
        {"kSNPlacePickerViewGenericPlacePNG", 50, 50, 1, Format::Palette, drawPlace},
        {"kSNProfilePictureViewBlankProfilePortraitPNG", 200, 240, 1, Format::RGB, drawBlankProfile},
        {"kSNProfilePictureViewBlankProfileSquarePNG", 200, 200, 1, Format::RGB, drawBlankProfile},
        {"kSNLoginViewButtonPNG", 46, 46, 1, Format::RGBA, drawLoginButtonNormal},
        {"kSNLoginViewButtonRetinaPNG", 92, 92, 2, Format::RGBA, drawLoginButtonNormal},
        {"kSNLoginViewButtonPressedPNG", 46, 46, 1, Format::RGBA, drawLoginButtonPressed},
        {"kSNLoginViewButtonPressedRetinaPNG", 92, 92, 2, Format::RGBA, drawLoginButtonPressed},
    };
    return writeSource(output.string(), pictures) ? 0 : 1;
}
