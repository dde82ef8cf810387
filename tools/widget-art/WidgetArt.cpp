// Draws the widgets' images into a bundle folder: the popover's stretchable
// background (40 x 40 points: a dark rounded body inset by the 6-point
// background margins, with a soft edge in the margins; caps of 15 points
// stay unstretched) and its four arrows (29 x 13 points pointing up or
// down, 13 x 29 pointing left or right), whose base meets the body's edge
// when the arrow overlaps the background margin.
//
// Usage: widget_art <folder>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr double kBodyRed = 0.16, kBodyGreen = 0.18, kBodyBlue = 0.22;

void roundedRect(cairo_t* cr, double x, double y, double width, double height, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool write(cairo_surface_t* surface, const std::string& path) {
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) std::fprintf(stderr, "widget_art: cannot write %s\n", path.c_str());
    return ok;
}

bool drawBackground(const std::string& path) {
    constexpr int size = 40;
    constexpr double margin = 6;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // A soft dark edge fading out through the margin.
    for (int ring = 0; ring < 4; ++ring) {
        const double inset = margin - 1.5 * (ring + 1) + 1.5;
        roundedRect(cr, inset, inset, size - 2 * inset, size - 2 * inset, 9 + ring);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
        cairo_fill(cr);
    }
    roundedRect(cr, margin, margin, size - 2 * margin, size - 2 * margin, 8);
    cairo_set_source_rgb(cr, kBodyRed, kBodyGreen, kBodyBlue);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return write(surface, path);
}

// A triangle whose base lies on one side of the image and whose tip touches the opposite side.
bool drawArrow(const std::string& path, char direction) {
    const bool vertical = direction == 'u' || direction == 'd';
    const int width = vertical ? 29 : 13, height = vertical ? 13 : 29;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    switch (direction) {
    case 'u':
        cairo_move_to(cr, 0, height);
        cairo_line_to(cr, width / 2.0, 0);
        cairo_line_to(cr, width, height);
        break;
    case 'd':
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, width / 2.0, height);
        cairo_line_to(cr, width, 0);
        break;
    case 'l':
        cairo_move_to(cr, width, 0);
        cairo_line_to(cr, 0, height / 2.0);
        cairo_line_to(cr, width, height);
        break;
    default:
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, width, height / 2.0);
        cairo_line_to(cr, 0, height);
        break;
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, kBodyRed, kBodyGreen, kBodyBlue);
    cairo_fill(cr);
    cairo_destroy(cr);
    return write(surface, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: widget_art <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = drawBackground(folder + "/popoverBgSimple.png");
    ok = drawArrow(folder + "/popoverArrowUpSimple.png", 'u') && ok;
    ok = drawArrow(folder + "/popoverArrowDownSimple.png", 'd') && ok;
    ok = drawArrow(folder + "/popoverArrowLeftSimple.png", 'l') && ok;
    ok = drawArrow(folder + "/popoverArrowRightSimple.png", 'r') && ok;
    return ok ? 0 : 1;
}
