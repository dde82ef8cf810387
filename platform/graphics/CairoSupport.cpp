/*
 * Bridges CG-style values to Cairo and blurs alpha surfaces. AppendPathToCairo replays path
 * elements onto a context's current path and raises quadratic curves to cubics, since Cairo draws
 * only cubics. The matrix converters map the six affine coefficients field by field. Colour
 * sources are either a flat RGBA or an image pattern tiled at point size. The blur runs three
 * horizontal-then-vertical box passes in place, sharing one line buffer.
 */
#include "platform/graphics/CairoSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/UIImage.h"

void AppendPathToCairo(cairo_t* cr, const CGPath& path, std::size_t firstElement) {
    const auto& elements = path.elements();
    for (std::size_t i = firstElement; i < elements.size(); ++i) {
        const CGPath::Element& e = elements[i];
        switch (e.type) {
            case CGPath::ElementType::MoveToPoint: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
            case CGPath::ElementType::AddLineToPoint: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
            case CGPath::ElementType::AddQuadCurveToPoint: {
                double x0 = e.points[0].x, y0 = e.points[0].y;
                // Cairo's current point is the curve's start. Without one, the control point
                // serves as the start.
                if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
                const CGPoint c = e.points[0], p = e.points[1];
                // Each cubic control point lies two thirds of the way from an end point towards
                // the quadratic control point. For example, start (0,0), control (3,3) and end
                // (6,0) give (2,2) and (4,2).
                cairo_curve_to(cr, x0 + 2.0 / 3.0 * (c.x - x0), y0 + 2.0 / 3.0 * (c.y - y0),
                               p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y), p.x, p.y);
                break;
            }
            case CGPath::ElementType::AddCurveToPoint:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case CGPath::ElementType::CloseSubpath: cairo_close_path(cr); break;
        }
    }
}

cairo_matrix_t CairoMatrixFromTransform(const CGAffineTransform& t) {
    cairo_matrix_t m;
    // The CG fields a, b, c, d map to Cairo's xx, yx, xy, yy, and tx, ty map to x0, y0.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

CGAffineTransform TransformFromCairoMatrix(const cairo_matrix_t& m) {
    return CGAffineTransform{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

bool IsSolidColor(const CGColorRef& color) {
    // A null colour counts as solid.
    return !color || color->colorSpaceModel() != kCGColorSpaceModelPattern;
}

cairo_pattern_t* CreateCairoSourceForColor(const CGColorRef& color, double extraAlpha) {
    // A null colour, or a pattern without an image, yields a fully transparent source instead of
    // null, so the caller always gets a pattern to set and free.
    if (!color) return cairo_pattern_create_rgba(0, 0, 0, 0);
    if (color->colorSpaceModel() == kCGColorSpaceModelPattern) {
        const auto& image = color->patternImage();
        if (!image || !image->CGImage()) return cairo_pattern_create_rgba(0, 0, 0, 0);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->CGImage()->cairoSurface());
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // The pattern matrix maps user space to image pixels, so scaling by the image scale makes
        // one tile cover the image's point size. For example, a 20-pixel image at scale 2 repeats
        // every 10 user units.
        cairo_matrix_init_scale(&m, image->scale(), image->scale());
        cairo_pattern_set_matrix(pattern, &m);
        return pattern;
    }
    return cairo_pattern_create_rgba(color->red(), color->green(), color->blue(), color->alpha() * extraAlpha);
}

namespace {

// One box pass of radius r along each row (horizontal) or column of the
// surface, in place: each line is copied into `line` first, so the only
// buffer is one line long, reused for every line and pass.
void boxPass(uint8_t* data, int width, int height, int stride, int r, bool horizontal, std::vector<uint8_t>& line) {
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // On an A8 surface a pixel is one byte. A row walks bytes one apart with rows a stride apart,
    // and a column walks the other way round.
    const std::size_t step = horizontal ? 1 : std::size_t(stride);
    const std::size_t lineStep = horizontal ? std::size_t(stride) : 1;
    const int window = 2 * r + 1;
    line.resize(std::size_t(length));
    for (int l = 0; l < lines; ++l) {
        uint8_t* dst = data + std::size_t(l) * lineStep;
        // The line is copied out first because the pass writes results into the same memory it is
        // still reading.
        for (int i = 0; i < length; ++i) line[std::size_t(i)] = dst[std::size_t(i) * step];
        const uint8_t* src = line.data();
        int sum = 0;
        // The first window holds pixels 0 to r. Pixels beyond either edge count as 0 while the
        // divisor stays the full window, so edges fade.
        for (int i = 0; i <= std::min(r, length - 1); ++i) sum += src[i];
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds the average. For example, r = 1 and a sum of 4 give (4
            // + 1) / 3 = 1.
            dst[std::size_t(i) * step] = static_cast<uint8_t>((sum + window / 2) / window);
            // The window slides by adding the pixel that enters on the right and removing the one
            // that leaves on the left.
            const int add = i + r + 1, remove = i - r;
            if (add < length) sum += src[add];
            if (remove >= 0) sum -= src[remove];
        }
    }
}

}  // namespace

void BlurAlphaSurface(cairo_surface_t* surface, double sigma) {
    // Sigmas of 0.25 or less leave the surface unchanged.
    if (sigma <= 0.25) return;
    // The surface is flushed before its bytes are read, and marked dirty once they are rewritten,
    // so Cairo sees the direct edits.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || width <= 0 || height <= 0) return;
    // Three boxes of radius r have a variance of r(r + 1).
    const int r = std::max(1, int(std::lround(std::sqrt(sigma * sigma + 0.25) - 0.5)));
    std::vector<uint8_t> line;
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, width, height, stride, r, true, line);
        boxPass(data, width, height, stride, r, false, line);
    }
    cairo_surface_mark_dirty(surface);
}

CGRect DeviceRectForUserRect(cairo_t* cr, CGRect rect) {
    // All four corners are mapped, because under rotation or skew any corner can be the extreme
    // one.
    double xs[4] = {rect.origin.x, rect.origin.x + rect.size.width, rect.origin.x, rect.origin.x + rect.size.width};
    double ys[4] = {rect.origin.y, rect.origin.y, rect.origin.y + rect.size.height, rect.origin.y + rect.size.height};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        // The first corner seeds all four bounds.
        if (i == 0 || xs[i] < minX) minX = xs[i];
        if (i == 0 || xs[i] > maxX) maxX = xs[i];
        if (i == 0 || ys[i] < minY) minY = ys[i];
        if (i == 0 || ys[i] > maxY) maxY = ys[i];
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
