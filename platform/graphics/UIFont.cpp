/*
 * Resolves font names to shared FontFace records and scales their metrics by a point size. Each
 * lookup goes through faceNamed, which caches by key under TextLock. On a miss, fontconfig finds
 * the face by PostScript name or family, its family, weight, slant and width become a Pango
 * description, and Pango loads the font. HarfBuzz then reads the names and em-relative metrics
 * from the font's tables. UIFont multiplies each metric by pointSize_.
 */
#include "platform/graphics/UIFont.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "platform/foundation/ProcessLifetime.h"
#include "platform/graphics/TextEngine.h"

// The description belongs to the face once loadFace has stored it there.
FontFace::~FontFace() {
    if (description) pango_font_description_free(description);
}

namespace {

struct FaceQuery {
    std::vector<std::string> families;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int width = FC_WIDTH_NORMAL;
};

// Reads the first value of a pattern property as an integer, accepting a double and rounding it
// (80.4 gives 80), and returns fallback when neither form is present.
int patternInteger(FcPattern* pattern, const char* object, int fallback) {
    int value = 0;
    if (FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch) return value;
    double real = 0;
    if (FcPatternGetDouble(pattern, object, 0, &real) == FcResultMatch) return int(std::lround(real));
    return fallback;
}

// The installed face whose PostScript name is exactly name.
std::optional<FaceQuery> queryPostScriptName(const std::string& name) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    // Lists fonts whose PostScript name equals name exactly; only the first match is used, but all
    // of its family names are collected because one face can be listed under several.
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::optional<FaceQuery> result;
    if (fonts && fonts->nfont > 0) {
        FcPattern* font = fonts->fonts[0];
        FaceQuery query;
        FcChar8* family = nullptr;
        for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
            query.families.emplace_back(reinterpret_cast<const char*>(family));
        query.weight = patternInteger(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
        query.slant = patternInteger(font, FC_SLANT, FC_SLANT_ROMAN);
        query.width = patternInteger(font, FC_WIDTH, FC_WIDTH_NORMAL);
        // A match without a family cannot be described to Pango, so it counts as no match.
        if (!query.families.empty()) result = query;
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return result;
}

bool familyInstalled(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Buckets a fontconfig width into a Pango stretch: for example 100 falls in the ≤106 band and
// gives PANGO_STRETCH_NORMAL, and 110 gives PANGO_STRETCH_SEMI_EXPANDED.
PangoStretch stretchForWidth(int width) {
    if (width <= 56) return PANGO_STRETCH_ULTRA_CONDENSED;
    if (width <= 68) return PANGO_STRETCH_EXTRA_CONDENSED;
    if (width <= 81) return PANGO_STRETCH_CONDENSED;
    if (width <= 93) return PANGO_STRETCH_SEMI_CONDENSED;
    if (width <= 106) return PANGO_STRETCH_NORMAL;
    if (width <= 118) return PANGO_STRETCH_SEMI_EXPANDED;
    if (width <= 137) return PANGO_STRETCH_EXPANDED;
    if (width <= 175) return PANGO_STRETCH_EXTRA_EXPANDED;
    return PANGO_STRETCH_ULTRA_EXPANDED;
}

// Returns a new description that the caller owns and loadFace takes over. The weight goes through
// FcWeightToOpenTypeDouble to reach the OpenType scale that Pango weights use, and slants other
// than italic and oblique become normal.
PangoFontDescription* describe(const std::string& family, const FaceQuery& query) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_weight(description, PangoWeight(int(FcWeightToOpenTypeDouble(query.weight))));
    pango_font_description_set_style(description, query.slant == FC_SLANT_ITALIC    ? PANGO_STYLE_ITALIC
                                                  : query.slant == FC_SLANT_OBLIQUE ? PANGO_STYLE_OBLIQUE
                                                                                    : PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(description, stretchForWidth(query.width));
    return description;
}

// Loads the face Pango picks for the description and reads its name and
// metrics from the font's own tables.
std::shared_ptr<FontFace> loadFace(PangoFontDescription* description) {
    PangoContext* context = SharedPangoContext();
    // Pango needs a size to load a font, so a sized copy is loaded and freed; the stored
    // description stays unsized, and this size does not reach the metrics, which are read unscaled
    // below.
    PangoFontDescription* sized = pango_font_description_copy(description);
    pango_font_description_set_absolute_size(sized, 12 * PANGO_SCALE);
    PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(context), context, sized);
    pango_font_description_free(sized);
    if (!font) {
        // Ownership of description came in with the call, so it is freed on failure.
        pango_font_description_free(description);
        return nullptr;
    }
    auto face = std::make_shared<FontFace>();
    face->description = description;
    hb_font_t* hbFont = pango_font_get_hb_font(font);
    hb_face_t* hbFace = hb_font_get_face(hbFont);
    char name[256] = {0};
    unsigned length = sizeof name;
    if (hb_ot_name_get_utf8(hbFace, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name) > 0)
        face->postScriptName = name;
    // hb_ot_name_get_utf8 writes back the length it used, so the length is reset before the second
    // name is read.
    length = sizeof name;
    name[0] = 0;
    if (hb_ot_name_get_utf8(hbFace, HB_OT_NAME_ID_FONT_FAMILY, HB_LANGUAGE_INVALID, &length, name) > 0)
        face->familyName = name;
    if (face->familyName.empty()) face->familyName = pango_font_description_get_family(description);

    const double upem = hb_face_get_upem(hbFace);
    // Dividing font-unit positions by upem gives fractions of an em: an ascender of 1900 in a
    // 2048-unit em is about 0.928, which UIFont turns into about 15.8 at 17 points.
    hb_font_t* unscaled = hb_font_create(hbFace);  // scale = units per em
    auto metric = [&](hb_ot_metrics_tag_t tag) {
        hb_position_t value = 0;
        hb_ot_metrics_get_position_with_fallback(unscaled, tag, &value);
        return value / upem;
    };
    face->ascender = metric(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    face->descender = metric(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    face->lineGap = metric(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
    face->capHeight = metric(HB_OT_METRICS_TAG_CAP_HEIGHT);
    face->xHeight = metric(HB_OT_METRICS_TAG_X_HEIGHT);
    face->underlinePosition = metric(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    face->underlineThickness = metric(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
    face->strikeoutPosition = metric(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
    face->strikeoutThickness = metric(HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
    hb_font_destroy(unscaled);
    g_object_unref(font);
    return face;
}

// Tries the name as a PostScript name first. If no installed face has it, the name is tried as a
// family and that family's default regular, roman, normal-width face is loaded; otherwise the
// result is nullptr.
std::shared_ptr<const FontFace> resolvePostScriptName(const std::string& name) {
    if (auto query = queryPostScriptName(name)) {
        // Try each family the face is listed under until the face Pango
        // loads is the one asked for ("Lato" + Black, else "Lato Black").
        std::shared_ptr<FontFace> first;
        for (const std::string& family : query->families) {
            auto face = loadFace(describe(family, *query));
            if (!face) continue;
            if (face->postScriptName == name) return face;
            if (!first) first = face;
        }
        // No family produced the exact face, so the first face that loaded at all is returned.
        if (first) return first;
    }
    if (familyInstalled(name)) return loadFace(describe(name, FaceQuery{}));
    return nullptr;
}

std::shared_ptr<const FontFace> faceNamed(const std::string& key, bool system, bool bold) {
    // Never destroyed: fonts are asked for on any thread, also while the process exits.
    static ProcessLifetime<std::map<std::string, std::shared_ptr<const FontFace>>> loaded;
    auto& faces = *loaded;
    // TextLock is recursive and shared with the text engine, so a lookup may run while the same
    // thread already holds it.
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    if (auto found = faces.find(key); found != faces.end()) return found->second;
    std::shared_ptr<const FontFace> face;
    if (system) {
        FaceQuery query;
        query.weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
        // The system faces come from the generic sans-serif family at regular or bold weight, each
        // cached under its own key.
        face = loadFace(describe("sans-serif", query));
    } else {
        face = resolvePostScriptName(key);
    }
    // Failures are cached as nullptr too, so an unknown name is resolved only once.
    faces[key] = face;
    return face;
}

}  // namespace

UIFont::UIFont(std::shared_ptr<const FontFace> face, CGFloat pointSize) : face_(std::move(face)), pointSize_(pointSize) {}

std::shared_ptr<UIFont> UIFont::fontWithName(const std::string& name, CGFloat pointSize) {
    // An empty name, or a size of zero or below, gives nullptr rather than a default.
    if (name.empty() || pointSize <= 0) return nullptr;
    auto face = faceNamed(name, false, false);
    return face ? std::make_shared<UIFont>(face, pointSize) : nullptr;
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat pointSize) {
    auto face = faceNamed("\x01system", true, false);
    // System fonts accept any size, and zero or negative sizes become 12 points.
    return face ? std::make_shared<UIFont>(face, pointSize > 0 ? pointSize : 12) : nullptr;
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat pointSize) {
    auto face = faceNamed("\x01system-bold", true, true);
    return face ? std::make_shared<UIFont>(face, pointSize > 0 ? pointSize : 12) : nullptr;
}

std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat pointSize) const {
    // A size of zero or below keeps the current size; the face is shared, not reloaded.
    return std::make_shared<UIFont>(face_, pointSize > 0 ? pointSize : pointSize_);
}

const std::string& UIFont::fontName() const { return face_->postScriptName; }
const std::string& UIFont::familyName() const { return face_->familyName; }
CGFloat UIFont::ascender() const { return face_->ascender * pointSize_; }
CGFloat UIFont::descender() const { return face_->descender * pointSize_; }
CGFloat UIFont::leading() const { return face_->lineGap * pointSize_; }
// With ascender 0.9, descender −0.2 and line gap 0.1 em at 10 points, this gives 9 + 2 + 1 = 12
// points.
CGFloat UIFont::lineHeight() const { return ascender() - descender() + leading(); }
CGFloat UIFont::capHeight() const { return face_->capHeight * pointSize_; }
CGFloat UIFont::xHeight() const { return face_->xHeight * pointSize_; }
// The font's underline offset is negative below the baseline, so negating it gives a positive
// distance below.
CGFloat UIFont::underlinePosition() const { return -face_->underlinePosition * pointSize_; }
CGFloat UIFont::underlineThickness() const { return face_->underlineThickness * pointSize_; }
CGFloat UIFont::strikethroughPosition() const { return face_->strikeoutPosition * pointSize_; }
CGFloat UIFont::strikethroughThickness() const { return face_->strikeoutThickness * pointSize_; }

bool UIFont::isEqual(const NSObject& other) const {
    auto* font = dynamic_cast<const UIFont*>(&other);
    // Faces match when they are the same object or share a PostScript name, and the sizes must be
    // exactly equal.
    return font && (font->face_ == face_ || font->fontName() == fontName()) && font->pointSize_ == pointSize_;
}

std::string UIFont::description() const {
    return "<UIFont: font-family: \"" + familyName() + "\"; font-name: \"" + fontName() + "\"; font-size: " +
           NSNumberDescription(pointSize_) + "pt>";
}
