// Draws the screens' own images into a bundle folder:
// - "favorite-on" and "favorite-off" (24 x 22 points): a heart, filled red
//   for a favourite, a light outline otherwise;
// - "vantled" (22 x 18 points): the eye beside a card's view count;
// - the guide pictures "navgestures_portrait", "gestures_portrait",
//   "navgestures_landscape" and "gestures_landscape" (1024 x 1024 points): a
//   dark sheet with a short explanation and a drawn button lying under the
//   frame where the guide places its invisible button:
//     portrait navigation (520, 815, 235, 100), portrait gestures (525, 440, 210, 100),
//     landscape navigation (765, 540, 235, 100), landscape gestures (780, 550, 210, 100);
// - the grid header's button glyphs (22 x 22 points, white strokes on
//   transparency): "header-423-sort-ascending", "header-11-clock",
//   "header-06-magnify", "header-410-page", "header-categories",
//   "header-29-heart", "header-share", "header-loggedin", "header-loggedout"
//   and "header-home";
// - the embedded browser's bar glyphs, in the same style: "browser-39-back",
//   "browser-40-forward", "browser-reload", "browser-stop" and "browser-share";
// - the share popover's row icons (22 x 22 points, white on transparency):
//   "global-stumbleupon", "global-facebook" and "global-twitter" (the
//   network's initial in a rounded square), "global-email" (an envelope) and
//   "global-more" (three dots);
// - the site menu's row icons, in the header glyphs' style: the profile rows
//   "hamburger-logout" (a door with an arrow, for login too),
//   "hamburger-homepage", "hamburger-savedpages" (a bookmark),
//   "hamburger-submissions" (an upload into a tray), "hamburger-favorites",
//   "hamburger-profile" (a person), "hamburger-register" (a person and a
//   plus), "hamburger-forgot" (a key); the about rows "hamburger-gesture" (a
//   fingertip and its swipe), "hamburger-about" (an i in a ring), "hamburger-team"
//   (two people), "hamburger-faqs" (a question in a speech bubble),
//   "hamburger-contact" (an envelope), "hamburger-badges" (a medal),
//   "hamburger-advertise" (a loudspeaker); the social rows
//   "hamburger-facebook", "hamburger-twitter", "hamburger-pinterest" (the
//   network's initial in a rounded square) and "hamburger-iphone" (a phone);
//   the family's sites "hamburger-tamberlin", "hamburger-haskemont",
//   "hamburger-quorvane", "hamburger-brevilane", "hamburger-ostrevale" (the
//   site's initial in a ring) and "hamburger-blog" (a pencil on a line);
// - "logo-title" (150 x 30 points): the site's word mark, dark on
//   transparency (the header turns it into a white mask);
// - the error overlay's picture "error" (128 x 128 points): a light ring with
//   an exclamation mark, and its link backgrounds "tap" and "tap-selected"
//   (280 x 56 points): a rounded frame, filled a little lighter when pressed;
// - the account forms' close button "modal-close" (44 x 44 points): a grey
//   cross on transparency, centred so it fills the top row's square.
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

// The eye beside a card's view count (22 x 18 points): a grey almond with
// a dark pupil.
bool drawEye(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 22, 18);
    cairo_t* cr = cairo_create(surface);
    cairo_move_to(cr, 1.5, 9);
    cairo_curve_to(cr, 6, 2, 16, 2, 20.5, 9);
    cairo_curve_to(cr, 16, 16, 6, 16, 1.5, 9);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, 11, 9, 3.5, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_fill(cr);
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

// A 22 x 22 header glyph: `draw` traces it, stroked in white.
bool drawGlyph(const std::string& path, void (*draw)(cairo_t*)) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 22, 22);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    draw(cr);
    cairo_destroy(cr);
    return write(surface, path);
}

void sortGlyph(cairo_t* cr) {
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 3, 5 + 6 * i);
        cairo_line_to(cr, 7 + 4 * i, 5 + 6 * i);
    }
    cairo_move_to(cr, 17, 19);
    cairo_line_to(cr, 17, 3);
    cairo_move_to(cr, 13, 7);
    cairo_line_to(cr, 17, 3);
    cairo_line_to(cr, 21, 7);
    cairo_stroke(cr);
}

void clockGlyph(cairo_t* cr) {
    cairo_arc(cr, 11, 11, 9, 0, 2 * M_PI);
    cairo_move_to(cr, 11, 5);
    cairo_line_to(cr, 11, 11);
    cairo_line_to(cr, 15, 13);
    cairo_stroke(cr);
}

void magnifyGlyph(cairo_t* cr) {
    cairo_arc(cr, 9, 9, 6.5, 0, 2 * M_PI);
    cairo_move_to(cr, 14, 14);
    cairo_line_to(cr, 20, 20);
    cairo_stroke(cr);
}

void pageGlyph(cairo_t* cr) {
    cairo_move_to(cr, 5, 2);
    cairo_line_to(cr, 13, 2);
    cairo_line_to(cr, 18, 7);
    cairo_line_to(cr, 18, 20);
    cairo_line_to(cr, 5, 20);
    cairo_close_path(cr);
    cairo_move_to(cr, 8, 11);
    cairo_line_to(cr, 15, 11);
    cairo_move_to(cr, 8, 15);
    cairo_line_to(cr, 15, 15);
    cairo_stroke(cr);
}

void categoriesGlyph(cairo_t* cr) {
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) roundedRect(cr, 3 + 9 * column, 3 + 9 * row, 7, 7, 1.5);
    cairo_stroke(cr);
}

void heartGlyph(cairo_t* cr) {
    cairo_translate(cr, 1.5, 2);
    cairo_scale(cr, 19.0 / 24, 19.0 / 24);
    heartPath(cr);
    cairo_identity_matrix(cr);
    cairo_stroke(cr);
}

void backGlyph(cairo_t* cr) {
    cairo_move_to(cr, 14, 4);
    cairo_line_to(cr, 7, 11);
    cairo_line_to(cr, 14, 18);
    cairo_stroke(cr);
}

void forwardGlyph(cairo_t* cr) {
    cairo_move_to(cr, 8, 4);
    cairo_line_to(cr, 15, 11);
    cairo_line_to(cr, 8, 18);
    cairo_stroke(cr);
}

void reloadGlyph(cairo_t* cr) {
    cairo_arc(cr, 11, 11, 7, -M_PI / 3, 1.6 * M_PI);
    cairo_move_to(cr, 18, 3);
    cairo_line_to(cr, 18, 7.5);
    cairo_line_to(cr, 13.5, 7.5);
    cairo_stroke(cr);
}

void stopGlyph(cairo_t* cr) {
    cairo_move_to(cr, 5, 5);
    cairo_line_to(cr, 17, 17);
    cairo_move_to(cr, 17, 5);
    cairo_line_to(cr, 5, 17);
    cairo_stroke(cr);
}

void shareGlyph(cairo_t* cr) {
    cairo_move_to(cr, 7, 9);
    cairo_line_to(cr, 4, 9);
    cairo_line_to(cr, 4, 20);
    cairo_line_to(cr, 18, 20);
    cairo_line_to(cr, 18, 9);
    cairo_line_to(cr, 15, 9);
    cairo_move_to(cr, 11, 14);
    cairo_line_to(cr, 11, 2);
    cairo_move_to(cr, 7, 6);
    cairo_line_to(cr, 11, 2);
    cairo_line_to(cr, 15, 6);
    cairo_stroke(cr);
}

// Three bars, and a person's head and shoulders beside them when logged in.
void menuBars(cairo_t* cr, double length) {
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 2, 5 + 6 * i);
        cairo_line_to(cr, 2 + length, 5 + 6 * i);
    }
    cairo_stroke(cr);
}

void loggedOutGlyph(cairo_t* cr) { menuBars(cr, 18); }

void loggedInGlyph(cairo_t* cr) {
    menuBars(cr, 9);
    cairo_arc(cr, 16.5, 7, 3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 16.5, 19, 5, M_PI, 2 * M_PI);
    cairo_fill(cr);
}

void homeGlyph(cairo_t* cr) {
    cairo_move_to(cr, 2, 11);
    cairo_line_to(cr, 11, 3);
    cairo_line_to(cr, 20, 11);
    cairo_move_to(cr, 5, 9);
    cairo_line_to(cr, 5, 20);
    cairo_line_to(cr, 17, 20);
    cairo_line_to(cr, 17, 9);
    cairo_move_to(cr, 9, 20);
    cairo_line_to(cr, 9, 14);
    cairo_line_to(cr, 13, 14);
    cairo_line_to(cr, 13, 20);
    cairo_stroke(cr);
}

// The initial of a network, centred in a rounded square outline.
void initialGlyph(cairo_t* cr, const char* initial) {
    roundedRect(cr, 2, 2, 18, 18, 4);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 13);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, initial, &extents);
    cairo_move_to(cr, 11 - extents.width / 2 - extents.x_bearing, 11 - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, initial);
}

void stumbleUponGlyph(cairo_t* cr) { initialGlyph(cr, "s"); }
void facebookGlyph(cairo_t* cr) { initialGlyph(cr, "f"); }
void twitterGlyph(cairo_t* cr) { initialGlyph(cr, "t"); }

void emailGlyph(cairo_t* cr) {
    cairo_rectangle(cr, 2, 5, 18, 12);
    cairo_move_to(cr, 2, 5);
    cairo_line_to(cr, 11, 12);
    cairo_line_to(cr, 20, 5);
    cairo_stroke(cr);
}

void moreGlyph(cairo_t* cr) {
    for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, 5 + 6 * i, 11, 1.8, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The site menu's icons.

void logoutGlyph(cairo_t* cr) {
    cairo_move_to(cr, 12, 3);
    cairo_line_to(cr, 4, 3);
    cairo_line_to(cr, 4, 19);
    cairo_line_to(cr, 12, 19);
    cairo_move_to(cr, 9, 11);
    cairo_line_to(cr, 20, 11);
    cairo_move_to(cr, 16, 7);
    cairo_line_to(cr, 20, 11);
    cairo_line_to(cr, 16, 15);
    cairo_stroke(cr);
}

void bookmarkGlyph(cairo_t* cr) {
    cairo_move_to(cr, 6, 3);
    cairo_line_to(cr, 16, 3);
    cairo_line_to(cr, 16, 19);
    cairo_line_to(cr, 11, 15);
    cairo_line_to(cr, 6, 19);
    cairo_close_path(cr);
    cairo_stroke(cr);
}

void uploadGlyph(cairo_t* cr) {
    cairo_move_to(cr, 3, 14);
    cairo_line_to(cr, 3, 19);
    cairo_line_to(cr, 19, 19);
    cairo_line_to(cr, 19, 14);
    cairo_move_to(cr, 11, 15);
    cairo_line_to(cr, 11, 3);
    cairo_move_to(cr, 7, 7);
    cairo_line_to(cr, 11, 3);
    cairo_line_to(cr, 15, 7);
    cairo_stroke(cr);
}

// Head and shoulders of a person standing on the glyph's floor.
void person(cairo_t* cr, double x, double headRadius, double shoulderRadius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, 4 + headRadius, headRadius, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, 20, shoulderRadius, M_PI, 2 * M_PI);
    cairo_stroke(cr);
}

void profileGlyph(cairo_t* cr) { person(cr, 11, 4, 7); }

void registerGlyph(cairo_t* cr) {
    person(cr, 8.5, 3.5, 6);
    cairo_move_to(cr, 17.5, 4);
    cairo_line_to(cr, 17.5, 10);
    cairo_move_to(cr, 14.5, 7);
    cairo_line_to(cr, 20.5, 7);
    cairo_stroke(cr);
}

void keyGlyph(cairo_t* cr) {
    cairo_arc(cr, 6.5, 11, 4, 0, 2 * M_PI);
    cairo_move_to(cr, 10.5, 11);
    cairo_line_to(cr, 20, 11);
    cairo_move_to(cr, 17, 11);
    cairo_line_to(cr, 17, 14.5);
    cairo_move_to(cr, 20, 11);
    cairo_line_to(cr, 20, 14.5);
    cairo_stroke(cr);
}

// A fingertip and the arc of its swipe, as the gestures guide sketches them.
void gestureGlyph(cairo_t* cr) {
    cairo_arc(cr, 11, 16, 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 11, 16, 9, -5 * M_PI / 6, -M_PI / 6);
    const double endX = 11 + 9 * std::cos(-M_PI / 6), endY = 16 + 9 * std::sin(-M_PI / 6);
    cairo_move_to(cr, endX - 4.5, endY - 1);
    cairo_line_to(cr, endX, endY);
    cairo_line_to(cr, endX + 0.5, endY - 4.5);
    cairo_stroke(cr);
}

void aboutGlyph(cairo_t* cr) {
    cairo_arc(cr, 11, 11, 9, 0, 2 * M_PI);
    cairo_move_to(cr, 11, 10);
    cairo_line_to(cr, 11, 16);
    cairo_stroke(cr);
    cairo_arc(cr, 11, 6.5, 1.4, 0, 2 * M_PI);
    cairo_fill(cr);
}

void teamGlyph(cairo_t* cr) {
    person(cr, 7, 2.8, 5);
    person(cr, 15, 2.8, 5);
}

// A letter or sign, bold, centred on (x, y).
void centredText(cairo_t* cr, double x, double y, double size, const char* text) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_move_to(cr, x - extents.width / 2 - extents.x_bearing, y - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, text);
}

void faqsGlyph(cairo_t* cr) {
    roundedRect(cr, 2, 2, 18, 14, 3);
    cairo_move_to(cr, 6, 16);
    cairo_line_to(cr, 5, 20);
    cairo_line_to(cr, 10, 16);
    cairo_stroke(cr);
    centredText(cr, 11, 9, 11, "?");
}

void medalGlyph(cairo_t* cr) {
    cairo_arc(cr, 11, 8, 5.5, 0, 2 * M_PI);
    cairo_move_to(cr, 8, 12.5);
    cairo_line_to(cr, 6, 20);
    cairo_line_to(cr, 9, 18.5);
    cairo_move_to(cr, 14, 12.5);
    cairo_line_to(cr, 16, 20);
    cairo_line_to(cr, 13, 18.5);
    cairo_stroke(cr);
}

void loudspeakerGlyph(cairo_t* cr) {
    cairo_move_to(cr, 3, 8.5);
    cairo_line_to(cr, 7, 8.5);
    cairo_line_to(cr, 17, 3.5);
    cairo_line_to(cr, 17, 17.5);
    cairo_line_to(cr, 7, 12.5);
    cairo_line_to(cr, 3, 12.5);
    cairo_close_path(cr);
    cairo_move_to(cr, 6, 12.5);
    cairo_line_to(cr, 7.5, 19);
    cairo_move_to(cr, 20, 8.5);
    cairo_line_to(cr, 20, 12.5);
    cairo_stroke(cr);
}

void pinterestGlyph(cairo_t* cr) { initialGlyph(cr, "p"); }

void phoneGlyph(cairo_t* cr) {
    roundedRect(cr, 6, 2, 10, 18, 2.5);
    cairo_move_to(cr, 9.5, 5);
    cairo_line_to(cr, 12.5, 5);
    cairo_stroke(cr);
    cairo_arc(cr, 11, 16.5, 1.2, 0, 2 * M_PI);
    cairo_fill(cr);
}

// A site of the family: its initial in a ring.
void siteGlyph(cairo_t* cr, const char* initial) {
    cairo_arc(cr, 11, 11, 9, 0, 2 * M_PI);
    cairo_stroke(cr);
    centredText(cr, 11, 11, 12, initial);
}

void tamberlinGlyph(cairo_t* cr) { siteGlyph(cr, "t"); }
void haskemontGlyph(cairo_t* cr) { siteGlyph(cr, "h"); }
void quorvaneGlyph(cairo_t* cr) { siteGlyph(cr, "q"); }
void brevilaneGlyph(cairo_t* cr) { siteGlyph(cr, "b"); }
void ostrevaleGlyph(cairo_t* cr) { siteGlyph(cr, "o"); }

void blogGlyph(cairo_t* cr) {
    cairo_move_to(cr, 4, 18);
    cairo_line_to(cr, 5, 14);
    cairo_line_to(cr, 14, 5);
    cairo_line_to(cr, 17, 8);
    cairo_line_to(cr, 8, 17);
    cairo_close_path(cr);
    cairo_move_to(cr, 12, 7);
    cairo_line_to(cr, 15, 10);
    cairo_move_to(cr, 12, 20);
    cairo_line_to(cr, 20, 20);
    cairo_stroke(cr);
}

bool drawLogo(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 150, 30);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_arc(cr, 15, 15, 11, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 20);
    cairo_move_to(cr, 32, 22);
    cairo_show_text(cr, "quindara");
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

// The card grid's backdrop: a dark slate tile with a faint woven grain, so
// the white cards stand out and the tiling shows no seams.
bool drawBackgroundTexture(const std::string& path) {
    constexpr int kTile = 64;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTile, kTile);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.20, 0.24, 0.28);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1);
    for (int i = 0; i < kTile; i += 4) {
        cairo_set_source_rgba(cr, 1, 1, 1, (i / 4) % 2 ? 0.025 : 0.045);
        cairo_move_to(cr, 0, i + 0.5);
        cairo_line_to(cr, kTile, i + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, (i / 4) % 3 ? 0.04 : 0.07);
        cairo_move_to(cr, i + 0.5, 0);
        cairo_line_to(cr, i + 0.5, kTile);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return write(surface, path);
}

// The forms' close cross: two grey strokes 14 points across, round ends.
bool drawModalClose(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 44, 44);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 15, 15);
    cairo_line_to(cr, 29, 29);
    cairo_move_to(cr, 29, 15);
    cairo_line_to(cr, 15, 29);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return write(surface, path);
}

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
    bool ok = drawHeart(folder + "/favorite-on.png", true) && drawHeart(folder + "/favorite-off.png", false) &&
              drawEye(folder + "/vantled.png");
    for (const Guide& guide : guides) ok = drawGuide(folder + "/" + guide.name + ".png", guide) && ok;
    const struct {
        const char* name;
        void (*draw)(cairo_t*);
    } glyphs[] = {
        {"header-423-sort-ascending", sortGlyph}, {"header-11-clock", clockGlyph},
        {"header-06-magnify", magnifyGlyph},      {"header-410-page", pageGlyph},
        {"header-categories", categoriesGlyph},   {"header-29-heart", heartGlyph},
        {"header-share", shareGlyph},             {"header-loggedin", loggedInGlyph},
        {"header-loggedout", loggedOutGlyph},     {"header-home", homeGlyph},
        {"browser-39-back", backGlyph},           {"browser-40-forward", forwardGlyph},
        {"browser-reload", reloadGlyph},          {"browser-stop", stopGlyph},
        {"browser-share", shareGlyph},
        {"global-stumbleupon", stumbleUponGlyph}, {"global-facebook", facebookGlyph},
        {"global-twitter", twitterGlyph},         {"global-email", emailGlyph},
        {"global-more", moreGlyph},
        {"hamburger-logout", logoutGlyph},        {"hamburger-homepage", homeGlyph},
        {"hamburger-savedpages", bookmarkGlyph},  {"hamburger-submissions", uploadGlyph},
        {"hamburger-favorites", heartGlyph},      {"hamburger-profile", profileGlyph},
        {"hamburger-register", registerGlyph},    {"hamburger-forgot", keyGlyph},
        {"hamburger-gesture", gestureGlyph},      {"hamburger-about", aboutGlyph},
        {"hamburger-team", teamGlyph},            {"hamburger-faqs", faqsGlyph},
        {"hamburger-contact", emailGlyph},        {"hamburger-badges", medalGlyph},
        {"hamburger-advertise", loudspeakerGlyph},
        {"hamburger-facebook", facebookGlyph},    {"hamburger-twitter", twitterGlyph},
        {"hamburger-pinterest", pinterestGlyph},  {"hamburger-iphone", phoneGlyph},
        {"hamburger-tamberlin", tamberlinGlyph},  {"hamburger-haskemont", haskemontGlyph},
        {"hamburger-quorvane", quorvaneGlyph},    {"hamburger-brevilane", brevilaneGlyph},
        {"hamburger-ostrevale", ostrevaleGlyph},  {"hamburger-blog", blogGlyph},
    };
    for (const auto& glyph : glyphs) ok = drawGlyph(folder + "/" + glyph.name + ".png", glyph.draw) && ok;
    ok = drawLogo(folder + "/logo-title.png") && ok;
    ok = drawErrorPicture(folder + "/error.png") && ok;
    ok = drawTap(folder + "/tap.png", false) && ok;
    ok = drawTap(folder + "/tap-selected.png", true) && ok;
    ok = drawBackgroundTexture(folder + "/bg_texture.png") && ok;
    ok = drawModalClose(folder + "/modal-close.png") && ok;
    return ok ? 0 : 1;
}
