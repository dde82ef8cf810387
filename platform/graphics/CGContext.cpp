/*
 * Draws through a cairo_t while keeping the state cairo lacks in state_: fill and stroke colours,
 * alpha, blend mode, shadow, image mask and interpolation. saveGState and restoreGState push and
 * pop that state on saved_ in step with cairo_save and cairo_restore. Path calls build cairo's
 * current path, and drawing goes through render and renderPattern, which paint straight away when
 * there is no shadow, mask or extra alpha. Otherwise paintShape draws a blurred shadow
 * (drawShadow), paints the shape into a group and composites it with alpha, blend mode and mask.
 * Scaled images, pattern fills and path shadows may reuse pixel-exact surfaces kept in
 * SurfaceCache.
 */
#include "platform/graphics/CGContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/graphics/CairoSupport.h"
#include "platform/graphics/SurfaceCache.h"
#include "platform/graphics/UIImage.h"

// An image mask in device pixels: only where it is opaque is drawn.
struct CGContext::Mask {
    // Owned: the destructor destroys it. States share a Mask through shared_ptr, so saved and
    // current states may point at the same one.
    cairo_surface_t* surface = nullptr;
    // Device position of the surface's top-left pixel.
    double x = 0;
    double y = 0;
    ~Mask() { cairo_surface_destroy(surface); }
};

namespace {

// Any value not listed falls back to OVER.
cairo_operator_t cairoOperator(CGBlendMode mode) {
    switch (mode) {
        case kCGBlendModeNormal: return CAIRO_OPERATOR_OVER;
        case kCGBlendModeMultiply: return CAIRO_OPERATOR_MULTIPLY;
        case kCGBlendModeScreen: return CAIRO_OPERATOR_SCREEN;
        case kCGBlendModeOverlay: return CAIRO_OPERATOR_OVERLAY;
        case kCGBlendModeDarken: return CAIRO_OPERATOR_DARKEN;
        case kCGBlendModeLighten: return CAIRO_OPERATOR_LIGHTEN;
        case kCGBlendModeColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case kCGBlendModeColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case kCGBlendModeSoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case kCGBlendModeHardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case kCGBlendModeDifference: return CAIRO_OPERATOR_DIFFERENCE;
        case kCGBlendModeExclusion: return CAIRO_OPERATOR_EXCLUSION;
        case kCGBlendModeHue: return CAIRO_OPERATOR_HSL_HUE;
        case kCGBlendModeSaturation: return CAIRO_OPERATOR_HSL_SATURATION;
        case kCGBlendModeColor: return CAIRO_OPERATOR_HSL_COLOR;
        case kCGBlendModeLuminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case kCGBlendModeClear: return CAIRO_OPERATOR_CLEAR;
        case kCGBlendModeCopy: return CAIRO_OPERATOR_SOURCE;
        case kCGBlendModeSourceIn: return CAIRO_OPERATOR_IN;
        case kCGBlendModeSourceOut: return CAIRO_OPERATOR_OUT;
        case kCGBlendModeSourceAtop: return CAIRO_OPERATOR_ATOP;
        case kCGBlendModeDestinationOver: return CAIRO_OPERATOR_DEST_OVER;
        case kCGBlendModeDestinationIn: return CAIRO_OPERATOR_DEST_IN;
        case kCGBlendModeDestinationOut: return CAIRO_OPERATOR_DEST_OUT;
        case kCGBlendModeDestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
        case kCGBlendModeXOR: return CAIRO_OPERATOR_XOR;
        case kCGBlendModePlusDarker: return CAIRO_OPERATOR_SATURATE;
        case kCGBlendModePlusLighter: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

struct PathShape {
    int operation;  // 0 fill, 1 even-odd fill, 2 stroke, 3 paint
    cairo_path_t* path;
};

void paintPathShape(cairo_t* cr, void* data) {
    auto* shape = static_cast<PathShape*>(data);
    // A null path means the path already current on cr is used, or nothing at all for a paint.
    if (shape->path) cairo_append_path(cr, shape->path);
    switch (shape->operation) {
        case 0:
            // The fill rule is set every time because eoClip may have left cr on the even-odd
            // rule.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
            break;
        case 1:
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
            break;
        case 2: cairo_stroke(cr); break;
        default: cairo_paint(cr); break;
    }
}

// Used for path shadow masks; always fills with the nonzero winding rule.
void fillWindingPath(cairo_t* cr, void* data) {
    AppendPathToCairo(cr, *static_cast<const CGPath*>(data));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
}

// The number of points an element stores, so that cache keys take exactly those points; a close
// stores none.
int pointCount(CGPath::ElementType type) {
    switch (type) {
        case CGPath::ElementType::MoveToPoint:
        case CGPath::ElementType::AddLineToPoint: return 1;
        case CGPath::ElementType::AddQuadCurveToPoint: return 2;
        case CGPath::ElementType::AddCurveToPoint: return 3;
        case CGPath::ElementType::CloseSubpath: return 0;
    }
    return 0;
}

// A picture drawn scaled a second time at the same size and pixel phase is
// resampled to the device pixels it covers and kept (SurfaceCache), so that
// later draws (every frame of a page turn) copy pixels instead of filtering
// the whole picture again. The kept copy is sampled exactly where a
// direct draw samples, so the pixels stay the same. Only for maps that scale
// and move (no rotation or flip); nullptr where it does not apply.
cairo_pattern_t* createResampledPattern(cairo_t* cr, const CGImage& image, cairo_pattern_t* direct, CGRect rect,
                                        CGRect source, cairo_filter_t filter) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // Only positive, axis-aligned CTMs qualify. Rotation, shear or a flip keeps the direct
    // pattern.
    if (ctm.xy != 0 || ctm.yx != 0 || !(ctm.xx > 0) || !(ctm.yy > 0)) return nullptr;
    cairo_matrix_t userToImage;
    cairo_pattern_get_matrix(direct, &userToImage);
    double x1 = rect.origin.x, y1 = rect.origin.y, x2 = CGRectGetMaxX(rect), y2 = CGRectGetMaxY(rect);
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    // The device rectangle is widened outward to whole pixels. For example, device x from 10.3 to
    // 20.6 gives left 10 and width 11.
    const double left = std::floor(x1), top = std::floor(y1);
    const double width = std::ceil(x2) - left, height = std::ceil(y2) - top;
    // The negated test also rejects NaN sizes. Renditions over four million pixels are not made.
    if (!(width >= 1 && height >= 1) || width * height > 4e6) return nullptr;

    // Rendition pixel → device → user → picture.
    cairo_matrix_t deviceToUser = ctm;
    if (cairo_matrix_invert(&deviceToUser) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_matrix_t renditionToDevice, renditionToUser, renditionToImage;
    cairo_matrix_init_translate(&renditionToDevice, left, top);
    // cairo_matrix_multiply(r, a, b) applies a and then b. The chain therefore maps a rendition
    // pixel to the device, then to user space, then into the picture.
    cairo_matrix_multiply(&renditionToUser, &renditionToDevice, &deviceToUser);
    cairo_matrix_multiply(&renditionToImage, &renditionToUser, &userToImage);
    // A unit scale with whole-number offsets means each rendition pixel already lands on a picture
    // pixel, so a direct draw is just a copy.
    const bool unscaled = renditionToImage.xx == 1 && renditionToImage.yy == 1 &&
                          renditionToImage.x0 == std::floor(renditionToImage.x0) &&
                          renditionToImage.y0 == std::floor(renditionToImage.y0);
    if (unscaled) return nullptr;  // already a plain copy
    // weak_from_this gives nothing for an image not held by a shared_ptr. In that case nothing is
    // cached and the direct pattern is used.
    auto owner = image.weak_from_this().lock();
    if (!owner) return nullptr;

    // The key holds the image address, the source rectangle, the full rendition-to-picture matrix,
    // the size and the filter. Any change of scale or sub-pixel phase makes another entry.
    const SurfaceCache::Key key{double(reinterpret_cast<std::uintptr_t>(&image)),
                                source.origin.x, source.origin.y, source.size.width, source.size.height,
                                renditionToImage.xx, renditionToImage.yx, renditionToImage.xy, renditionToImage.yy,
                                renditionToImage.x0, renditionToImage.y0, width, height, double(filter)};
    cairo_surface_t* rendition = SurfaceCache::imageRenditions().find(key);
    if (!rendition) {
        // Drawn once only so far: a copy would cost more than it saves.
        if (!SurfaceCache::imageRenditions().noteWanted(key)) return nullptr;
        cairo_surface_t* picture = nullptr;
        // The direct pattern was built on a surface (the image or a part of it), which is fetched
        // back here.
        if (cairo_pattern_get_surface(direct, &picture) != CAIRO_STATUS_SUCCESS) return nullptr;
        rendition = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
        if (cairo_surface_status(rendition) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(rendition);
            return nullptr;
        }
        cairo_t* r = cairo_create(rendition);
        cairo_pattern_t* resample = cairo_pattern_create_for_surface(picture);
        cairo_pattern_set_matrix(resample, &renditionToImage);
        // PAD makes the rendition's edge pixels sample the border exactly as the direct,
        // pad-extended pattern does.
        cairo_pattern_set_extend(resample, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(resample, filter);
        cairo_set_operator(r, CAIRO_OPERATOR_SOURCE);
        cairo_set_source(r, resample);
        cairo_paint(r);
        cairo_pattern_destroy(resample);
        cairo_destroy(r);
        SurfaceCache::imageRenditions().insert(key, rendition, owner);
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(rendition);
    cairo_surface_destroy(rendition);
    cairo_matrix_t toRendition, shift;
    // The pattern maps user space to the rendition: the CTM takes it to the device, then the shift
    // by −(left, top) applies. For example, with left 10 and top 4, device pixel (12, 5) reads
    // rendition pixel (2, 1).
    cairo_matrix_init_translate(&shift, -left, -top);
    cairo_matrix_multiply(&toRendition, &ctm, &shift);
    cairo_pattern_set_matrix(pattern, &toRendition);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);  // pixel for pixel
    return pattern;
}

// A pattern colour whose tile covers a whole number of device pixels and
// starts on a pixel (a texture drawn at another scale than its own) is
// resampled once to device pixels, the second time it is wanted, and kept
// (SurfaceCache): filling a screen with it then repeats pixels instead of
// filtering every one. Each device pixel samples the same point of the
// picture as a direct fill does.
cairo_pattern_t* createResampledTile(cairo_t* cr, const CGImage& image, cairo_pattern_t* direct) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ctm.xy != 0 || ctm.yx != 0 || !(ctm.xx > 0) || !(ctm.yy > 0)) return nullptr;
    cairo_matrix_t userToPattern, deviceToUser = ctm, deviceToPattern;
    cairo_pattern_get_matrix(direct, &userToPattern);
    if (cairo_matrix_invert(&deviceToUser) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_matrix_multiply(&deviceToPattern, &deviceToUser, &userToPattern);
    // The pattern's own matrix may rotate or shear, so the combined map must be axis-aligned as
    // well.
    if (deviceToPattern.xy != 0 || deviceToPattern.yx != 0) return nullptr;
    if (deviceToPattern.xx == 1 && deviceToPattern.yy == 1) return nullptr;  // already pixel for pixel
    // The tile's size in device pixels. For example, a 64-pixel image with deviceToPattern.xx =
    // 0.5, drawn at twice its size, gives a 128-pixel tile.
    const double tileWidth = double(image.width()) / deviceToPattern.xx;
    const double tileHeight = double(image.height()) / deviceToPattern.yy;
    // Where the pattern's origin lands on the device.
    const double originX = -deviceToPattern.x0 / deviceToPattern.xx, originY = -deviceToPattern.y0 / deviceToPattern.yy;
    auto whole = [](double value) { return std::fabs(value - std::round(value)) < 1e-9; };
    // The 1e-9 tolerance absorbs rounding noise. A fractional tile size or origin would make the
    // repeated tile drift away from the samples of a direct fill.
    if (!whole(tileWidth) || !whole(tileHeight) || !whole(originX) || !whole(originY)) return nullptr;
    const int width = int(std::round(tileWidth)), height = int(std::round(tileHeight));
    if (width < 1 || height < 1 || double(width) * height > 4e6) return nullptr;
    auto owner = image.weak_from_this().lock();
    if (!owner) return nullptr;

    const cairo_filter_t filter = cairo_pattern_get_filter(direct);
    // The key leaves out the origin, which is applied later by the shift, so fills at other pixel
    // phases share one tile. The −1 stands where picture renditions hold a source x that is never
    // negative, and the key's shorter length also keeps the two kinds apart.
    const SurfaceCache::Key key{double(reinterpret_cast<std::uintptr_t>(&image)), -1, deviceToPattern.xx,
                                deviceToPattern.yy, double(width), double(height), double(filter)};
    cairo_surface_t* tile = SurfaceCache::imageRenditions().find(key);
    if (!tile) {
        if (!SurfaceCache::imageRenditions().noteWanted(key)) return nullptr;
        tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(tile);
            return nullptr;
        }
        cairo_t* t = cairo_create(tile);
        cairo_pattern_t* resample = cairo_pattern_create_for_surface(image.cairoSurface());
        cairo_matrix_t tileToPattern;
        // Tile pixel (i, j) samples pattern point (i·xx, j·yy), the point a direct fill samples at
        // the same place within a repeat. REPEAT wraps the filter near the edges as the direct
        // fill does.
        cairo_matrix_init_scale(&tileToPattern, deviceToPattern.xx, deviceToPattern.yy);
        cairo_pattern_set_matrix(resample, &tileToPattern);
        cairo_pattern_set_extend(resample, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(resample, filter);
        cairo_set_operator(t, CAIRO_OPERATOR_SOURCE);
        cairo_set_source(t, resample);
        cairo_paint(t);
        cairo_pattern_destroy(resample);
        cairo_destroy(t);
        SurfaceCache::imageRenditions().insert(key, tile, owner);
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_matrix_t toTile, shift;
    // Shifting by the rounded device origin makes the tile's repeats start where the direct
    // pattern's repeats start.
    cairo_matrix_init_translate(&shift, -std::round(originX), -std::round(originY));
    cairo_matrix_multiply(&toTile, &ctm, &shift);
    cairo_pattern_set_matrix(pattern, &toTile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);  // pixel for pixel
    return pattern;
}

// The clip's user-space extents converted to a device rectangle by DeviceRectForUserRect.
CGRect clipDeviceExtents(cairo_t* cr) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return DeviceRectForUserRect(cr, CGRectMake(x1, y1, x2 - x1, y2 - y1));
}

}  // namespace

CGContext::CGContext(cairo_t* cr, cairo_surface_t* ownedSurface, CGFloat baseScale, std::size_t width,
                     std::size_t height, CGBitmapInfo bitmapInfo)
    : cr_(cr), ownedSurface_(ownedSurface), baseScale_(baseScale), width_(width), height_(height),
      bitmapInfo_(bitmapInfo) {
    // Fill and stroke start as the same opaque black colour object, with a line width of 1.
    state_.fill = CGColor::createGray(0, 1);
    state_.stroke = state_.fill;
    cairo_set_line_width(cr_, 1);
}

// cr_ is always released here. A surface is destroyed only when the context made it, which
// createBitmap does.
CGContext::~CGContext() {
    cairo_destroy(cr_);
    if (ownedSurface_) cairo_surface_destroy(ownedSurface_);
}

std::shared_ptr<CGContext> CGContext::createWithCairo(cairo_t* cr, CGFloat baseScale) {
    if (!cr) return nullptr;
    // The added reference is the one the destructor drops, so the caller keeps its own. A
    // non-positive base scale becomes 1.
    return std::make_shared<CGContext>(cairo_reference(cr), nullptr, baseScale > 0 ? baseScale : 1, 0, 0, 0);
}

std::shared_ptr<CGContext> CGContext::createBitmap(std::size_t width, std::size_t height,
                                                   std::size_t bitsPerComponent, std::size_t /*bytesPerRow*/,
                                                   CGColorSpaceModel model, CGBitmapInfo bitmapInfo) {
    // Only 8-bit RGB is accepted. bytesPerRow is ignored because cairo chooses the stride.
    if (bitsPerComponent != 8 || model != kCGColorSpaceModelRGB) return nullptr;
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
    const CGBitmapInfo alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
    cairo_format_t format;
    // Both premultiplied placements become ARGB32 and both skip placements RGB24. Every other
    // alpha kind returns null. bitmapInfo is kept for createImage.
    if (alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast)
        format = CAIRO_FORMAT_ARGB32;
    else if (alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast)
        format = CAIRO_FORMAT_RGB24;
    else
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(format, int(width), int(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<CGContext>(cairo_create(surface), surface, 1, width, height, bitmapInfo);
}

std::shared_ptr<CGContext> CGContext::createImageContext(CGSize size, bool opaque, CGFloat scale) {
    if (scale <= 0) scale = 1;
    // The 1e-9 keeps rounding noise just above a whole number from adding a pixel. For example,
    // 10.5 points at scale 2 give 21 pixels, and 10.6 points give ceil(21.2) = 22.
    const double w = std::ceil(size.width * scale - 1e-9), h = std::ceil(size.height * scale - 1e-9);
    if (!(w >= 1 && h >= 1 && w <= 32767 && h <= 32767)) return nullptr;
    auto context = createBitmap(std::size_t(w), std::size_t(h), 8, 0, kCGColorSpaceModelRGB,
                                (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) |
                                    kCGBitmapByteOrder32Little);
    if (!context) return nullptr;
    // The CTM is scaled so callers draw in points. baseScale_ turns shadow offsets and blur into
    // device pixels.
    context->baseScale_ = scale;
    cairo_scale(context->cr_, scale, scale);
    return context;
}

// Copies the pixels so later drawing into the context leaves the image unchanged. flush must come
// before the raw bytes are read, and mark_dirty after they are written.
CGImageRef CGContext::createImage() const {
    if (!ownedSurface_) return nullptr;
    cairo_surface_flush(ownedSurface_);
    const cairo_format_t format = cairo_image_surface_get_format(ownedSurface_);
    cairo_surface_t* copy = cairo_image_surface_create(format, int(width_), int(height_));
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    const int stride = cairo_image_surface_get_stride(ownedSurface_);
    // The copy has the same format and width, hence the same stride, so one block copy moves every
    // row.
    std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(ownedSurface_),
                std::size_t(stride) * height_);
    cairo_surface_mark_dirty(copy);
    CGImage::SourceFormat sourceFormat;
    sourceFormat.bitmapInfo = bitmapInfo_;
    return CGImage::createWithSurface(copy, sourceFormat);
}

void CGContext::saveGState() {
    // Both stacks move together, so colours, alpha, shadow, mask and cairo's CTM, clip and line
    // settings restore as one.
    saved_.push_back(state_);
    cairo_save(cr_);
}

void CGContext::restoreGState() {
    // An unbalanced restore is ignored, and cairo_restore is skipped too, so the two stacks stay
    // the same depth.
    if (saved_.empty()) return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
    cairo_restore(cr_);
}

void CGContext::setFillColorWithColor(const CGColorRef& color) {
    // A null colour leaves the current one in place.
    if (color) state_.fill = color;
}

void CGContext::setStrokeColorWithColor(const CGColorRef& color) {
    if (color) state_.stroke = color;
}

void CGContext::setRGBFillColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { state_.fill = CGColor::createRGB(r, g, b, a); }
void CGContext::setRGBStrokeColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    state_.stroke = CGColor::createRGB(r, g, b, a);
}
void CGContext::setGrayFillColor(CGFloat white, CGFloat alpha) { state_.fill = CGColor::createGray(white, alpha); }
void CGContext::setGrayStrokeColor(CGFloat white, CGFloat alpha) { state_.stroke = CGColor::createGray(white, alpha); }

// Negative widths are clamped to 0.
void CGContext::setLineWidth(CGFloat width) { cairo_set_line_width(cr_, std::max(CGFloat(0), width)); }
CGFloat CGContext::lineWidth() const { return cairo_get_line_width(cr_); }

void CGContext::setLineCap(CGLineCap cap) {
    cairo_set_line_cap(cr_, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                            : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}

void CGContext::setLineJoin(CGLineJoin join) {
    cairo_set_line_join(cr_, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                             : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}

void CGContext::setMiterLimit(CGFloat limit) { cairo_set_miter_limit(cr_, limit); }

void CGContext::setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths) {
    // An empty vector passes zero dashes, which turns dashing off in cairo.
    cairo_set_dash(cr_, lengths.data(), int(lengths.size()), phase);
}

void CGContext::setAlpha(CGFloat alpha) { state_.alpha = std::clamp(alpha, CGFloat(0), CGFloat(1)); }
void CGContext::setBlendMode(CGBlendMode mode) { state_.blend = mode; }

void CGContext::setShouldAntialias(bool antialias) {
    cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContext::setShadow(CGSize offset, CGFloat blur) {
    // The default shadow colour is black at one-third alpha.
    setShadowWithColor(offset, blur, CGColor::createGray(0, 1.0 / 3.0));
}

void CGContext::setShadowWithColor(CGSize offset, CGFloat blur, const CGColorRef& color) {
    // A null or fully transparent colour turns the shadow off, so draws skip all shadow work.
    state_.shadow = color && color->alpha() > 0;
    state_.shadowOffset = offset;
    state_.shadowBlur = std::max(CGFloat(0), blur);
    state_.shadowColor = color;
}

void CGContext::translateCTM(CGFloat tx, CGFloat ty) { cairo_translate(cr_, tx, ty); }
void CGContext::scaleCTM(CGFloat sx, CGFloat sy) {
    // A zero factor would make the CTM singular, so such a call is ignored.
    if (sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}
void CGContext::rotateCTM(CGFloat angle) { cairo_rotate(cr_, angle); }

void CGContext::concatCTM(const CGAffineTransform& t) {
    const cairo_matrix_t m = CairoMatrixFromTransform(t);
    cairo_matrix_t check = m;
    // Only invertible transforms are applied, because a singular matrix would put cairo into an
    // error state.
    if (cairo_matrix_invert(&check) == CAIRO_STATUS_SUCCESS) cairo_transform(cr_, &m);
}

CGAffineTransform CGContext::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return TransformFromCairoMatrix(m);
}

void CGContext::beginPath() { cairo_new_path(cr_); }
void CGContext::moveToPoint(CGFloat x, CGFloat y) { cairo_move_to(cr_, x, y); }

void CGContext::addLineToPoint(CGFloat x, CGFloat y) {
    // Without a current point, lines and curves are dropped instead of starting a sub-path.
    if (cairo_has_current_point(cr_)) cairo_line_to(cr_, x, y);
}

void CGContext::addCurveToPoint(CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
    if (cairo_has_current_point(cr_)) cairo_curve_to(cr_, cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContext::addQuadCurveToPoint(CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    if (!cairo_has_current_point(cr_)) return;
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    // Raises the quadratic to a cubic whose control points lie two thirds of the way from each end
    // toward the quadratic control point. For example, from (0, 0) to (3, 0) with control (0, 3),
    // the cubic controls are (0, 2) and (1, 2).
    cairo_curve_to(cr_, x0 + 2.0 / 3.0 * (cpx - x0), y0 + 2.0 / 3.0 * (cpy - y0), x + 2.0 / 3.0 * (cpx - x),
                   y + 2.0 / 3.0 * (cpy - y), x, y);
}

void CGContext::addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    CGPath path;
    // The temporary path starts at the current point so that the arc is built on from it.
    // appendContinuingPath then skips that leading move.
    if (cairo_has_current_point(cr_)) {
        double cx, cy;
        cairo_get_current_point(cr_, &cx, &cy);
        path.moveToPoint(cx, cy);
    }
    path.addArc(x, y, radius, startAngle, endAngle, clockwise);
    appendContinuingPath(path);
}

void CGContext::addArcToPoint(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    if (!cairo_has_current_point(cr_)) return;
    double cx, cy;
    cairo_get_current_point(cr_, &cx, &cy);
    CGPath path;
    path.moveToPoint(cx, cy);
    path.addArcToPoint(x1, y1, x2, y2, radius);
    appendContinuingPath(path);
}

// An arc continues the sub-path in progress: the temporary path's leading
// move to the current point must not start a new one (a fill would then
// close each arc on its own).
void CGContext::appendContinuingPath(const CGPath& path) {
    if (!cairo_has_current_point(cr_) || path.elements().empty() ||
        path.elements().front().type != CGPath::ElementType::MoveToPoint) {
        AppendPathToCairo(cr_, path);
        return;
    }
    // The 1 skips the leading move.
    AppendPathToCairo(cr_, path, 1);
}

void CGContext::addRect(CGRect rect) {
    // Standardising makes negative widths or heights give the same rectangle.
    rect = CGRectStandardize(rect);
    cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void CGContext::addEllipseInRect(CGRect rect) {
    CGPath path;
    path.addEllipseInRect(rect);
    AppendPathToCairo(cr_, path);
}

void CGContext::addPath(const CGPath& path) { AppendPathToCairo(cr_, path); }
void CGContext::closePath() { cairo_close_path(cr_); }

bool CGContext::isPathEmpty() const {
    cairo_path_t* path = cairo_copy_path(cr_);
    const bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

void CGContext::drawPath(CGPathDrawingMode mode) {
    switch (mode) {
        case kCGPathFill: render(Operation::Fill, state_.fill); break;
        case kCGPathEOFill: render(Operation::EOFill, state_.fill); break;
        case kCGPathStroke: render(Operation::Stroke, state_.stroke); break;
        case kCGPathFillStroke:
        case kCGPathEOFillStroke: {
            // Filling consumes the current path, so it is copied and appended again before the
            // stroke.
            cairo_path_t* path = cairo_copy_path(cr_);
            render(mode == kCGPathFillStroke ? Operation::Fill : Operation::EOFill, state_.fill);
            cairo_append_path(cr_, path);
            cairo_path_destroy(path);
            render(Operation::Stroke, state_.stroke);
            break;
        }
    }
}

void CGContext::fillRect(CGRect rect) {
    cairo_new_path(cr_);
    addRect(rect);
    render(Operation::Fill, state_.fill);
}

void CGContext::strokeRect(CGRect rect) {
    cairo_new_path(cr_);
    addRect(rect);
    render(Operation::Stroke, state_.stroke);
}

void CGContext::strokeRectWithWidth(CGRect rect, CGFloat width) {
    cairo_save(cr_);
    setLineWidth(width);
    strokeRect(rect);
    cairo_restore(cr_);
}

void CGContext::clearRect(CGRect rect) {
    // Clears to transparency whatever the alpha, blend, shadow or mask, but only inside the clip.
    // The save and restore put the operator back.
    cairo_save(cr_);
    cairo_new_path(cr_);
    addRect(rect);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CGContext::fillEllipseInRect(CGRect rect) {
    cairo_new_path(cr_);
    addEllipseInRect(rect);
    render(Operation::Fill, state_.fill);
}

void CGContext::strokeEllipseInRect(CGRect rect) {
    cairo_new_path(cr_);
    addEllipseInRect(rect);
    render(Operation::Stroke, state_.stroke);
}

void CGContext::strokeLineSegments(const std::vector<CGPoint>& points) {
    cairo_new_path(cr_);
    // Points are taken in pairs; an odd last point is ignored.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        cairo_move_to(cr_, points[i].x, points[i].y);
        cairo_line_to(cr_, points[i + 1].x, points[i + 1].y);
    }
    render(Operation::Stroke, state_.stroke);
}

void CGContext::clip() {
    // cairo_clip consumes the current path.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void CGContext::eoClip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
}

void CGContext::clipToRect(CGRect rect) {
    cairo_new_path(cr_);
    addRect(rect);
    clip();
}

void CGContext::clipToMask(CGRect rect, const CGImage& image) {
    // The rectangle is clipped first, so the mask only has to cover the clip's device bounds.
    clipToRect(rect);
    const CGRect bounds = CGRectIntegral(clipDeviceExtents(cr_));
    auto mask = std::make_shared<Mask>();
    // The mask is at least 1×1. Empty or null bounds leave it blank, which hides everything drawn
    // afterwards.
    const int w = std::max(1, int(bounds.size.width)), h = std::max(1, int(bounds.size.height));
    mask->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    mask->x = CGRectIsNull(bounds) ? 0 : bounds.origin.x;
    mask->y = CGRectIsNull(bounds) ? 0 : bounds.origin.y;
    if (cairo_surface_status(mask->surface) != CAIRO_STATUS_SUCCESS || CGRectIsEmpty(bounds)) {
        state_.mask = mask;
        return;
    }

    // An opaque image masks by its brightness: make an alpha copy of it.
    cairo_surface_t* source = image.cairoSurface();
    cairo_surface_t* luminance = nullptr;
    // Weights p[2], p[1] and p[0] by 77, 150 and 29 as red, green and blue. The weights sum to
    // 256, so white (255, 255, 255) gives (255·256) >> 8 = 255.
    if (image.isOpaque()) {
        const int iw = int(image.width()), ih = int(image.height());
        luminance = cairo_image_surface_create(CAIRO_FORMAT_A8, iw, ih);
        const int lstride = cairo_image_surface_get_stride(luminance);
        unsigned char* out = cairo_image_surface_get_data(luminance);
        const unsigned char* in = cairo_image_surface_get_data(source);
        const std::size_t stride = image.bytesPerRow();
        for (int y = 0; y < ih; ++y)
            for (int x = 0; x < iw; ++x) {
                const unsigned char* p = in + std::size_t(y) * stride + std::size_t(x) * 4;
                out[std::size_t(y) * std::size_t(lstride) + std::size_t(x)] =
                    static_cast<unsigned char>((p[2] * 77 + p[1] * 150 + p[0] * 29) >> 8);
            }
        cairo_surface_mark_dirty(luminance);
        source = luminance;
    }

    cairo_t* m = cairo_create(mask->surface);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    // The mask uses the same device mapping, shifted so the bounds' origin lands on its pixel (0,
    // 0).
    ctm.x0 -= mask->x;
    ctm.y0 -= mask->y;
    cairo_set_matrix(m, &ctm);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_matrix_t pm;
    // Maps user space onto image pixels: the translation acts first, then the scale. The user
    // point rect.origin lands on image pixel (0, 0), and the far corner lands on the image's far
    // corner.
    cairo_matrix_init_scale(&pm, double(image.width()) / rect.size.width, double(image.height()) / rect.size.height);
    cairo_matrix_translate(&pm, -rect.origin.x, -rect.origin.y);
    cairo_pattern_set_matrix(pattern, &pm);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(m, pattern);
    cairo_rectangle(m, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(m);
    cairo_pattern_destroy(pattern);
    // The IN operator keeps new coverage only where the old mask also covered, so successive masks
    // intersect.
    if (state_.mask && state_.mask->surface) {
        // Keep what the earlier mask kept, too.
        cairo_identity_matrix(m);
        cairo_set_operator(m, CAIRO_OPERATOR_IN);
        cairo_set_source_surface(m, state_.mask->surface, state_.mask->x - mask->x, state_.mask->y - mask->y);
        cairo_paint(m);
    }
    cairo_destroy(m);
    if (luminance) cairo_surface_destroy(luminance);
    cairo_surface_flush(mask->surface);
    state_.mask = mask;
}

// These extents are in user space, unlike clipDeviceExtents.
CGRect CGContext::getClipBoundingBox() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

// Default and Medium both map to GOOD.
int CGContext::imageFilter() const {
    switch (state_.interpolation) {
        case kCGInterpolationNone: return CAIRO_FILTER_NEAREST;
        case kCGInterpolationLow: return CAIRO_FILTER_BILINEAR;
        case kCGInterpolationHigh: return CAIRO_FILTER_BEST;
        default: return CAIRO_FILTER_GOOD;
    }
}

void CGContext::drawImage(CGRect rect, const CGImage& image) {
    drawImagePart(rect, image, CGRectMake(0, 0, double(image.width()), double(image.height())), false, 1);
}

void CGContext::drawImagePart(CGRect rect, const CGImage& image, CGRect source, bool tile, CGFloat pointScale) {
    rect = CGRectStandardize(rect);
    source = CGRectIntersection(source, CGRectMake(0, 0, double(image.width()), double(image.height())));
    if (CGRectIsEmpty(rect) || CGRectIsEmpty(source)) return;
    // A part of the image becomes a subsurface, so PAD extends its own edge pixels rather than
    // reading the neighbouring pixels outside the part.
    const bool whole = source.origin.x == 0 && source.origin.y == 0 &&
                       source.size.width == double(image.width()) && source.size.height == double(image.height());
    cairo_surface_t* surface = whole ? cairo_surface_reference(image.cairoSurface())
                                     : cairo_surface_create_for_rectangle(image.cairoSurface(), source.origin.x,
                                                                          source.origin.y, source.size.width,
                                                                          source.size.height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t m;
    if (tile) {
        // A tiled pattern repeats at pointScale image pixels per user unit, starting at the
        // rectangle's origin.
        const double s = pointScale > 0 ? pointScale : 1;
        cairo_matrix_init_scale(&m, s, s);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    } else {
        // For example, a 200-pixel source drawn into a 100-unit rectangle reads 2 image pixels per
        // unit.
        cairo_matrix_init_scale(&m, source.size.width / rect.size.width, source.size.height / rect.size.height);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    }
    cairo_matrix_translate(&m, -rect.origin.x, -rect.origin.y);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_filter_t filter = static_cast<cairo_filter_t>(imageFilter());
    if (state_.interpolation == kCGInterpolationDefault || state_.interpolation == kCGInterpolationMedium) {
        // Bilinear sampling is exact enough unless the picture shrinks to
        // less than half its size, and far cheaper than a filtered resample.
        cairo_matrix_t device;
        cairo_get_matrix(cr_, &device);
        // Device pixels per image pixel on each axis. For example, a 200-pixel source drawn at 100
        // points on a 2× device gives 1.0 and switches to bilinear. The same source on a 0.5×
        // device gives 0.25 and keeps GOOD.
        const double perPixelX = std::hypot(device.xx, device.yx) * rect.size.width / source.size.width;
        const double perPixelY = std::hypot(device.xy, device.yy) * rect.size.height / source.size.height;
        if (tile || (perPixelX >= 0.5 && perPixelY >= 0.5)) filter = CAIRO_FILTER_BILINEAR;
    }
    cairo_pattern_set_filter(pattern, filter);
    if (!tile) {
        // Only untiled draws try a cached rendition.
        if (cairo_pattern_t* resampled = createResampledPattern(cr_, image, pattern, rect, source, filter)) {
            cairo_pattern_destroy(pattern);
            pattern = resampled;
        }
    }
    cairo_new_path(cr_);
    addRect(rect);
    // alphaInSource is false because the image pattern carries no context alpha, so the alpha is
    // applied later.
    renderPattern(Operation::Fill, pattern, false);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

void CGContext::drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end, unsigned options) {
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length = std::hypot(dx, dy);
    // A zero-length gradient draws nothing.
    if (length == 0) return;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const auto& stop : gradient.stops())
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color->red(), stop.color->green(),
                                          stop.color->blue(), stop.color->alpha());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // Without the extension options nothing is drawn beyond the ends: cut
    // the painted area to the band (or half-plane) between them.
    cairo_save(cr_);
    const bool before = options & kCGGradientDrawsBeforeStartLocation;
    const bool after = options & kCGGradientDrawsAfterEndLocation;
    if (!before || !after) {
        double x1, y1, x2, y2;
        cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
        // reach exceeds any distance from start to the clip area, so a band side pushed out by
        // reach lies beyond the clip.
        const double reach = std::hypot(x2 - x1, y2 - y1) + std::hypot(x1 - start.x, y1 - start.y) + length;
        const double ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
        // For example, after without before gives a band from start to length + reach: everything
        // past the start line.
        const double from = before ? -reach : 0, to = after ? length + reach : length;
        cairo_new_path(cr_);
        cairo_move_to(cr_, start.x + ux * from + nx * reach, start.y + uy * from + ny * reach);
        cairo_line_to(cr_, start.x + ux * to + nx * reach, start.y + uy * to + ny * reach);
        cairo_line_to(cr_, start.x + ux * to - nx * reach, start.y + uy * to - ny * reach);
        cairo_line_to(cr_, start.x + ux * from - nx * reach, start.y + uy * from - ny * reach);
        cairo_close_path(cr_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr_);
    }
    renderPattern(Operation::Paint, pattern, false);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

void CGContext::drawRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius,
                                   CGPoint endCenter, CGFloat endRadius, unsigned options) {
    cairo_pattern_t* pattern =
        cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius);
    for (const auto& stop : gradient.stops())
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color->red(), stop.color->green(),
                                          stop.color->blue(), stop.color->alpha());
    // Any nonzero option extends both ends with PAD; with no option, nothing is drawn outside the
    // gradient's range.
    cairo_pattern_set_extend(pattern, options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    renderPattern(Operation::Paint, pattern, false);
    cairo_pattern_destroy(pattern);
}

void CGContext::render(Operation op, const CGColorRef& color) {
    // A solid colour carries the context alpha in its source. A pattern source gets alpha 1, and
    // the alpha is applied later by the group.
    const bool solid = IsSolidColor(color);
    cairo_pattern_t* source = CreateCairoSourceForColor(color, solid ? state_.alpha : 1);
    if (!solid && color->patternImage() && color->patternImage()->CGImage()) {
        if (cairo_pattern_t* tile = createResampledTile(cr_, *color->patternImage()->CGImage(), source)) {
            cairo_pattern_destroy(source);
            source = tile;
        }
    }
    renderPattern(op, source, solid);
    cairo_pattern_destroy(source);
}

void CGContext::renderPattern(Operation op, cairo_pattern_t* source, bool alphaInSource) {
    // With no shadow, no mask and alpha already handled, the shape is painted directly with the
    // blend operator.
    const bool simple = !state_.shadow && !state_.mask && (alphaInSource || state_.alpha >= 1);
    if (simple) {
        cairo_set_operator(cr_, cairoOperator(state_.blend));
        cairo_set_source(cr_, source);
        PathShape shape{int(op), nullptr};
        paintPathShape(cr_, &shape);
        return;
    }
    CGRect bounds;
    double x1, y1, x2, y2;
    // Shadow bounds come from the stroke extents for strokes, the clip for paints and the path
    // extents otherwise.
    if (op == Operation::Stroke) cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
    else if (op == Operation::Paint) cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    else cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    bounds = DeviceRectForUserRect(cr_, CGRectMake(x1, y1, x2 - x1, y2 - y1));
    // The path is copied before cairo_new_path because the painter appends it again, both into the
    // group and into the shadow surface.
    PathShape shape{int(op), op == Operation::Paint ? nullptr : cairo_copy_path(cr_)};
    cairo_new_path(cr_);
    paintShape(source, alphaInSource, bounds, paintPathShape, &shape);
    if (shape.path) cairo_path_destroy(shape.path);
}

void CGContext::paintShape(cairo_pattern_t* source, bool alphaInSource, CGRect deviceBounds, ShapePainter painter,
                           void* data) {
    const bool applyAlpha = !alphaInSource && state_.alpha < 1;
    if (!state_.shadow && !state_.mask && !applyAlpha) {
        cairo_set_operator(cr_, cairoOperator(state_.blend));
        cairo_set_source(cr_, source);
        painter(cr_, data);
        return;
    }
    // The shadow is drawn first so the shape lands on top of it.
    if (state_.shadow) drawShadow(source, deviceBounds, painter, data);
    cairo_save(cr_);
    // The group makes alpha and mask apply to the finished shape, so overlapping parts of one
    // stroke do not darken each other.
    cairo_push_group(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_source(cr_, source);
    painter(cr_, data);
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_restore(cr_);
    composite(group, applyAlpha);
    cairo_pattern_destroy(group);
}

// Draws the shadow alone, for callers that then paint the shape themselves.
void CGContext::paintShadow(cairo_pattern_t* source, CGRect deviceBounds, ShapePainter painter, void* data) {
    if (state_.shadow) drawShadow(source, deviceBounds, painter, data);
}

void CGContext::composite(cairo_pattern_t* group, bool applyAlpha) {
    cairo_save(cr_);
    cairo_set_operator(cr_, cairoOperator(state_.blend));
    if (state_.mask && state_.mask->surface) {
        // With a mask, the alpha is baked into a nested group, because cairo_mask_surface takes no
        // extra alpha factor. The reference to group is swapped for that new pattern.
        cairo_pattern_t* source = cairo_pattern_reference(group);
        if (applyAlpha) {
            cairo_push_group(cr_);
            cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
            cairo_set_source(cr_, group);
            cairo_paint_with_alpha(cr_, state_.alpha);
            cairo_pattern_destroy(source);
            source = cairo_pop_group(cr_);
            cairo_set_operator(cr_, cairoOperator(state_.blend));
        }
        cairo_set_source(cr_, source);
        // The identity matrix makes the mask offsets device pixels, as stored.
        cairo_identity_matrix(cr_);
        cairo_mask_surface(cr_, state_.mask->surface, state_.mask->x, state_.mask->y);
        cairo_pattern_destroy(source);
    } else {
        cairo_set_source(cr_, group);
        cairo_paint_with_alpha(cr_, applyAlpha ? state_.alpha : 1.0);
    }
    cairo_restore(cr_);
}

void CGContext::drawShadow(cairo_pattern_t* source, CGRect deviceBounds, ShapePainter painter, void* data) {
    // Half the blur, in device pixels, is the Gaussian sigma, and 3·sigma + 2 pixels of padding
    // hold its tail. For example, a blur of 4 points at scale 2 gives sigma 4 and a pad of 14.
    const double sigma = state_.shadowBlur * baseScale_ / 2;
    const int pad = int(std::ceil(3 * sigma)) + 2;
    const double offsetX = state_.shadowOffset.width * baseScale_;
    const double offsetY = state_.shadowOffset.height * baseScale_;
    // Only the part of the shape whose shadow can land inside the clip matters.
    CGRect needed = CGRectOffset(clipDeviceExtents(cr_), -offsetX, -offsetY);
    // The clip area shifted back by the offset and grown by the pad covers every shape pixel whose
    // blurred shadow can show.
    needed = CGRectInset(needed, -pad, -pad);
    CGRect area = CGRectIntersection(CGRectInset(CGRectIntegral(deviceBounds), -pad, -pad), CGRectIntegral(needed));
    // An empty area draws nothing, and areas over 16384 pixels on a side are skipped.
    if (CGRectIsEmpty(area) || area.size.width > 16384 || area.size.height > 16384) return;

    cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_A8, int(area.size.width), int(area.size.height));
    if (cairo_surface_status(shadow) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(shadow);
        return;
    }
    cairo_t* s = cairo_create(shadow);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    // Shifts the drawing so the area's origin becomes the shadow surface's pixel (0, 0).
    ctm.x0 -= area.origin.x;
    ctm.y0 -= area.origin.y;
    cairo_set_matrix(s, &ctm);
    // The line settings are copied so a stroked shape's shadow has the stroke's exact shape.
    cairo_set_line_width(s, cairo_get_line_width(cr_));
    cairo_set_line_cap(s, cairo_get_line_cap(cr_));
    cairo_set_line_join(s, cairo_get_line_join(cr_));
    cairo_set_miter_limit(s, cairo_get_miter_limit(cr_));
    const int dashes = cairo_get_dash_count(cr_);
    if (dashes > 0) {
        std::vector<double> lengths(std::size_t(dashes), 0);
        double offset = 0;
        cairo_get_dash(cr_, lengths.data(), &offset);
        cairo_set_dash(s, lengths.data(), dashes, offset);
    }
    // Only the source's alpha reaches the A8 surface; its colour is discarded.
    cairo_set_source(s, source);
    painter(s, data);
    cairo_destroy(s);
    BlurAlphaSurface(shadow, sigma);
    paintShadowMask(shadow, area.origin.x + offsetX, area.origin.y + offsetY);
    cairo_surface_destroy(shadow);
}

void CGContext::paintShadowMask(cairo_surface_t* mask, double x, double y) {
    const CGColorRef& color = state_.shadowColor;
    cairo_pattern_t* colour =
        cairo_pattern_create_rgba(color->red(), color->green(), color->blue(), color->alpha() * state_.alpha);
    cairo_save(cr_);
    // With a mask or a non-normal blend mode, the shadow goes into a group and through composite.
    if (!state_.mask && state_.blend == kCGBlendModeNormal) {
        // Straight onto the target: an intermediate group the size of the
        // clip would cost a full-screen buffer per shadow.
        cairo_identity_matrix(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr_, colour);
        cairo_mask_surface(cr_, mask, x, y);
        cairo_restore(cr_);
        cairo_pattern_destroy(colour);
        return;
    }
    cairo_push_group(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_source(cr_, colour);
    cairo_mask_surface(cr_, mask, x, y);
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_restore(cr_);
    composite(group, false);
    cairo_pattern_destroy(group);
    cairo_pattern_destroy(colour);
}

void CGContext::paintPathShadow(const CGPath& path) {
    // Path shadows keep their blurred masks in SurfaceCache, so a redraw reuses them instead of
    // blurring again.
    if (!state_.shadow || path.isEmpty()) return;
    const double sigma = state_.shadowBlur * baseScale_ / 2;
    const int pad = int(std::ceil(3 * sigma)) + 2;
    const double offsetX = state_.shadowOffset.width * baseScale_;
    const double offsetY = state_.shadowOffset.height * baseScale_;
    const CGRect bounds = DeviceRectForUserRect(cr_, path.boundingBox());
    // The whole shape's mask, not only the part the clip shows, so that the
    // mask stays the same from frame to frame while the shape moves under a clip.
    const CGRect area = CGRectInset(CGRectIntegral(bounds), -pad, -pad);
    CGRect needed = CGRectOffset(clipDeviceExtents(cr_), -offsetX, -offsetY);
    needed = CGRectInset(needed, -pad, -pad);
    if (CGRectIsEmpty(CGRectIntersection(area, CGRectIntegral(needed)))) return;
    const double pixels = area.size.width * area.size.height;
    // An A8 mask takes one byte per pixel, so masks larger than a quarter of the cache's byte
    // budget are blurred directly and not kept.
    if (!(pixels > 0) || pixels > double(SurfaceCache::shadowMasks().byteBudget() / 4)) {
        // Too large to keep: blur only the part the clip needs, once.
        cairo_pattern_t* black = cairo_pattern_create_rgba(0, 0, 0, 1);
        drawShadow(black, bounds, fillWindingPath, const_cast<CGPath*>(&path));
        cairo_pattern_destroy(black);
        return;
    }

    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    ctm.x0 -= area.origin.x;
    ctm.y0 -= area.origin.y;
    // The key holds sigma, the mask size, and every element type with its points in mask-pixel
    // coordinates. A shape moved by whole device pixels therefore keeps its key, while a sub-pixel
    // move or any change of shape makes a new one.
    SurfaceCache::Key key{sigma, area.size.width, area.size.height};
    for (const CGPath::Element& element : path.elements()) {
        key.push_back(double(int(element.type)));
        for (int i = 0; i < pointCount(element.type); ++i) {
            double x = element.points[i].x, y = element.points[i].y;
            cairo_matrix_transform_point(&ctm, &x, &y);
            key.push_back(x);
            key.push_back(y);
        }
    }
    cairo_surface_t* mask = SurfaceCache::shadowMasks().find(key);
    if (!mask) {
        mask = cairo_image_surface_create(CAIRO_FORMAT_A8, int(area.size.width), int(area.size.height));
        if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(mask);
            return;
        }
        cairo_t* s = cairo_create(mask);
        cairo_set_matrix(s, &ctm);
        fillWindingPath(s, const_cast<CGPath*>(&path));
        cairo_destroy(s);
        BlurAlphaSurface(mask, sigma);
        SurfaceCache::shadowMasks().insert(key, mask);
    }
    // The cached mask is placed at the area's origin plus the shadow offset.
    paintShadowMask(mask, area.origin.x + offsetX, area.origin.y + offsetY);
    cairo_surface_destroy(mask);
}
