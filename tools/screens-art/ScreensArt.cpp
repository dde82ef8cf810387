// Draws the screens' own images into a bundle folder:
// - "favorite-on" and "favorite-off" (24 x 22 points): a heart, filled red
//   for a favourite, a light outline otherwise;
// - the guide pictures "navgestures_portrait", "gestures_portrait",
//   "navgestures_landscape" and "gestures_landscape" (1024 x 1024 points): a
//   dark sheet with a short explanation and a drawn button lying under the
//   frame where the guide places its invisible button:
//     portrait navigation (520, 815, 235, 100), portrait gestures (525, 440, 210, 100),
//     landscape navigation (765, 540, 235, 100), landscape gestures (780, 550, 210, 100);
// - the error overlay's picture "error" (128 x 128 points): a light ring with
//   an exclamation mark, and its link backgrounds "tap" and "tap-selected"
//   (280 x 56 points): a rounded frame, filled a little lighter when pressed.
//
// Usage: screens_art <folder>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool write(cairo_surface_t* surface, const std::string& path) {
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) std::fprintf(stderr, "screens_art: cannot write %s\n", path.c_str());
    return ok;
}

void roundedRect(cairo_t* cr, double x, double y, double width, double height, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A heart filling a 24 x 22 box.
void heartPath(cairo_t* cr) {
    cairo_move_to(cr, 12, 20);
    cairo_curve_to(cr, 4, 14, 1.5, 10, 1.5, 6.5);
    cairo_curve_to(cr, 1.5, 3, 4, 1.5, 6.5, 1.5);
    cairo_curve_to(cr, 9, 1.5, 11, 3, 12, 5);
    cairo_curve_to(cr, 13, 3, 15, 1.5, 17.5, 1.5);
    cairo_curve_to(cr, 20, 1.5, 22.5, 3, 22.5, 6.5);
    cairo_curve_to(cr, 22.5, 10, 20, 14, 12, 20);
    cairo_close_path(cr);
}

bool drawHeart(const std::string& path, bool on) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 22);
    cairo_t* cr = cairo_create(surface);
    heartPath(cr);
    if (on) {
        cairo_set_source_rgb(cr, 0.87, 0.16, 0.22);
        cairo_fill(cr);
    } else {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return write(surface, path);
}

struct Guide {
    const char* name;
    const char* title;
    std::vector<const char*> lines;
    double buttonX, buttonY, buttonWidth, buttonHeight;
    const char* buttonTitle;
};

void text(cairo_t* cr, double x, double y, double size, const char* line) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, line);
}

// A fingertip with a motion arrow, the sketch beside each explanation line.
void fingertip(cairo_t* cr, double x, double y) {
    cairo_arc(cr, x, y, 14, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
    cairo_move_to(cr, x + 24, y);
    cairo_line_to(cr, x + 70, y);
    cairo_move_to(cr, x + 60, y - 8);
    cairo_line_to(cr, x + 70, y);
    cairo_line_to(cr, x + 60, y + 8);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

bool drawGuide(const std::string& path, const Guide& guide) {
    constexpr int size = 1024;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.13, 0.14, 0.15);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    text(cr, 80, 120, 44, guide.title);
    double y = 220;
    for (const char* line : guide.lines) {
        fingertip(cr, 100, y - 10);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        text(cr, 200, y, 26, line);
        y += 80;
    }
    roundedRect(cr, guide.buttonX, guide.buttonY, guide.buttonWidth, guide.buttonHeight, 12);
    cairo_set_source_rgb(cr, 0.25, 0.65, 0.84);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 32);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, guide.buttonTitle, &extents);
    cairo_move_to(cr, guide.buttonX + (guide.buttonWidth - extents.width) / 2 - extents.x_bearing,
                  guide.buttonY + (guide.buttonHeight - extents.height) / 2 - extents.y_bearing);
    cairo_show_text(cr, guide.buttonTitle);
    cairo_destroy(cr);
    return write(surface, path);
}

// A ring with an exclamation mark, light on the overlay's dark grey.
bool drawErrorPicture(const std::string& path) {
    constexpr int size = 128;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.91);
    cairo_set_line_width(cr, 8);
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - 6, 0, 2 * M_PI);
    cairo_stroke(cr);
    roundedRect(cr, size / 2.0 - 7, 28, 14, 48, 7);
    cairo_fill(cr);
    cairo_arc(cr, size / 2.0, 94, 8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    return write(surface, path);
}

// The link's background: a white rounded frame; pressed, also a light fill.
bool drawTap(const std::string& path, bool pressed) {
    constexpr int width = 280, height = 56;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    roundedRect(cr, 1.5, 1.5, width - 3, height - 3, 10);
    if (pressed) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
        cairo_fill_preserve(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return write(surface, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screens_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::vector<const char*> navigation{"swipe left or right to turn the page",
                                              "tap the header to sort, filter and search",
                                              "tap the page number to jump to a page"};
    const std::vector<const char*> gestures{"tap a card to open its post", "double-tap a card to flip it",
                                            "tap with two fingers to favorite a card"};
    const Guide guides[] = {
        {"navgestures_portrait", "getting around", navigation, 520, 815, 235, 100, "next"},
        {"gestures_portrait", "card gestures", gestures, 525, 440, 210, 100, "got it"},
        {"navgestures_landscape", "getting around", navigation, 765, 540, 235, 100, "next"},
        {"gestures_landscape", "card gestures", gestures, 780, 550, 210, 100, "got it"},
    };
    bool ok = drawHeart(folder + "/favorite-on.png", true) && drawHeart(folder + "/favorite-off.png", false);
    for (const Guide& guide : guides) ok = drawGuide(folder + "/" + guide.name + ".png", guide) && ok;
    ok = drawErrorPicture(folder + "/error.png") && ok;
    ok = drawTap(folder + "/tap.png", false) && ok;
    ok = drawTap(folder + "/tap-selected.png", true) && ok;
    return ok ? 0 : 1;
}
