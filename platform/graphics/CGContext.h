#pragma once
// A drawing context on Cairo: the platform's graphics state (colours, line
// style, alpha, blend mode, shadow, clip including clipping to an image mask,
// transforms), paths, gradients, images and the text position used by the
// text layout classes.
//
// Coordinates have their origin at the top left with y growing downwards,
// the convention of every context the interface draws into; images are drawn
// upright in it. A context belongs to one thread at a time. It either owns a
// bitmap (createBitmap, image contexts of UIGraphics) or draws into a Cairo
// context owned by the caller (createWithCairo), reachable through cairo()
// for the layers built on top. Misuse (restoring more states than were
// saved) is ignored, as the platform does.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGPath.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

enum CGBlendMode {
    kCGBlendModeNormal,
    kCGBlendModeMultiply,
    kCGBlendModeScreen,
    kCGBlendModeOverlay,
    kCGBlendModeDarken,
    kCGBlendModeLighten,
    kCGBlendModeColorDodge,
    kCGBlendModeColorBurn,
    kCGBlendModeSoftLight,
    kCGBlendModeHardLight,
    kCGBlendModeDifference,
    kCGBlendModeExclusion,
    kCGBlendModeHue,
    kCGBlendModeSaturation,
    kCGBlendModeColor,
    kCGBlendModeLuminosity,
    kCGBlendModeClear,
    kCGBlendModeCopy,
    kCGBlendModeSourceIn,
    kCGBlendModeSourceOut,
    kCGBlendModeSourceAtop,
    kCGBlendModeDestinationOver,
    kCGBlendModeDestinationIn,
    kCGBlendModeDestinationOut,
    kCGBlendModeDestinationAtop,
    kCGBlendModeXOR,
    kCGBlendModePlusDarker,
    kCGBlendModePlusLighter,
};

enum CGLineCap { kCGLineCapButt, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin { kCGLineJoinMiter, kCGLineJoinRound, kCGLineJoinBevel };
enum CGPathDrawingMode { kCGPathFill, kCGPathEOFill, kCGPathStroke, kCGPathFillStroke, kCGPathEOFillStroke };
enum CGInterpolationQuality {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationHigh = 3,
    kCGInterpolationMedium = 4,
};

class CGContext final : public NSObject {
public:
    // Draws into the caller's Cairo context (a reference is taken). baseScale
    // is the number of device pixels per point, which shadows are measured in.
    static std::shared_ptr<CGContext> createWithCairo(cairo_t* cr, CGFloat baseScale = 1);
    // A bitmap of width × height pixels, 8 bits per component, RGB, with
    // premultiplied or skipped alpha (first or last); bytesPerRow 0 lets the
    // context choose. nullptr for any other format, as the platform refuses it.
    static std::shared_ptr<CGContext> createBitmap(std::size_t width, std::size_t height,
                                                   std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                                   CGColorSpaceModel model, CGBitmapInfo bitmapInfo);
    // An image context of size × scale pixels whose user space is in points.
    static std::shared_ptr<CGContext> createImageContext(CGSize size, bool opaque, CGFloat scale);

    ~CGContext() override;

    cairo_t* cairo() const { return cr_; }
    CGFloat baseScale() const { return baseScale_; }
    // Bitmap contexts: pixel size and a snapshot of the pixels (nullptr otherwise).
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    CGImageRef createImage() const;

    // Graphics state.
    void saveGState();
    void restoreGState();
    void setFillColorWithColor(const CGColorRef& color);
    void setStrokeColorWithColor(const CGColorRef& color);
    void setRGBFillColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    void setRGBStrokeColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    void setGrayFillColor(CGFloat white, CGFloat alpha);
    void setGrayStrokeColor(CGFloat white, CGFloat alpha);
    const CGColorRef& fillColor() const { return state_.fill; }
    const CGColorRef& strokeColor() const { return state_.stroke; }
    void setLineWidth(CGFloat width);
    CGFloat lineWidth() const;
    void setLineCap(CGLineCap cap);
    void setLineJoin(CGLineJoin join);
    void setMiterLimit(CGFloat limit);
    void setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths);
    void setAlpha(CGFloat alpha);
    CGFloat alpha() const { return state_.alpha; }
    void setBlendMode(CGBlendMode mode);
    CGBlendMode blendMode() const { return state_.blend; }
    void setShouldAntialias(bool antialias);
    void setInterpolationQuality(CGInterpolationQuality quality) { state_.interpolation = quality; }
    // Offset in points with y growing downwards, blur in points; a null or
    // fully transparent colour turns the shadow off. setShadow uses black at
    // alpha 1/3, as the platform does.
    void setShadow(CGSize offset, CGFloat blur);
    void setShadowWithColor(CGSize offset, CGFloat blur, const CGColorRef& color);

    // Transforms.
    void translateCTM(CGFloat tx, CGFloat ty);
    void scaleCTM(CGFloat sx, CGFloat sy);
    void rotateCTM(CGFloat angle);
    void concatCTM(const CGAffineTransform& t);
    CGAffineTransform getCTM() const;

    // The current path (not part of the saved state; drawing consumes it).
    void beginPath();
    void moveToPoint(CGFloat x, CGFloat y);
    void addLineToPoint(CGFloat x, CGFloat y);
    void addCurveToPoint(CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
    void addQuadCurveToPoint(CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
    // Angles as in CGPath::addArc (clockwise walks towards decreasing angles).
    void addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void addArcToPoint(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
    void addRect(CGRect rect);
    void addEllipseInRect(CGRect rect);
    void addPath(const CGPath& path);
    void closePath();
    bool isPathEmpty() const;

    // Painting.
    void drawPath(CGPathDrawingMode mode);
    void fillPath() { drawPath(kCGPathFill); }
    void eoFillPath() { drawPath(kCGPathEOFill); }
    void strokePath() { drawPath(kCGPathStroke); }
    void fillRect(CGRect rect);
    void strokeRect(CGRect rect);
    void strokeRectWithWidth(CGRect rect, CGFloat width);
    // Makes the rectangle fully transparent, whatever the blend mode.
    void clearRect(CGRect rect);
    void fillEllipseInRect(CGRect rect);
    void strokeEllipseInRect(CGRect rect);
    // Pairs of points, each pair one line.
    void strokeLineSegments(const std::vector<CGPoint>& points);

    // Clipping; each narrows the current clip.
    void clip();
    void eoClip();
    void clipToRect(CGRect rect);
    // Only where the image (stretched over rect) is opaque is drawn from now
    // on: its alpha decides, or for an image without alpha its brightness.
    void clipToMask(CGRect rect, const CGImage& mask);
    CGRect getClipBoundingBox() const;

    // Images and gradients.
    void drawImage(CGRect rect, const CGImage& image);
    // Draws the source rectangle (in pixels) of the image into rect,
    // stretched, or tiled at pointScale pixels per point when tile is set.
    void drawImagePart(CGRect rect, const CGImage& image, CGRect sourcePixels, bool tile, CGFloat pointScale);
    void drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end, unsigned options);
    void drawRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius,
                            CGPoint endCenter, CGFloat endRadius, unsigned options);

    // Text: the position where the next line is drawn, and the text matrix
    // (neither is part of the saved state).
    void setTextPosition(CGFloat x, CGFloat y) { textPosition_ = CGPointMake(x, y); }
    CGPoint textPosition() const { return textPosition_; }
    void setTextMatrix(const CGAffineTransform& t) { textMatrix_ = t; }
    CGAffineTransform textMatrix() const { return textMatrix_; }

    // For the text and layer code of this library: paints what paintShape
    // draws (a fill, stroke or glyphs in the current Cairo path/state) with
    // the given source, applying alpha, blend mode, image mask and shadow.
    // deviceBounds bounds the shape (for the shadow); sourceHasAlpha says
    // whether the context's alpha is already in the source.
    using ShapePainter = void (*)(cairo_t* cr, void* data);
    void paintShape(cairo_pattern_t* source, bool alphaInSource, CGRect deviceBounds, ShapePainter painter,
                    void* data);

    // Paints only the shadow (as set) that paintShape would give the shape.
    void paintShadow(cairo_pattern_t* source, CGRect deviceBounds, ShapePainter painter, void* data);
    // Paints only the shadow (as set) of the path filled with the winding
    // rule. The blurred mask is kept (SurfaceCache), so drawing the same
    // shape again at the same device size and pixel phase skips the blur.
    void paintPathShadow(const CGPath& path);

    CGContext(cairo_t* cr, cairo_surface_t* ownedSurface, CGFloat baseScale, std::size_t width,
              std::size_t height, CGBitmapInfo bitmapInfo);

private:
    struct Mask;
    struct State {
        CGColorRef fill;
        CGColorRef stroke;
        CGFloat alpha = 1;
        CGBlendMode blend = kCGBlendModeNormal;
        bool shadow = false;
        CGSize shadowOffset;
        CGFloat shadowBlur = 0;
        CGColorRef shadowColor;
        std::shared_ptr<Mask> mask;
        CGInterpolationQuality interpolation = kCGInterpolationDefault;
    };
    enum class Operation { Fill, EOFill, Stroke, Paint };

    void appendContinuingPath(const CGPath& path);
    void render(Operation op, const CGColorRef& color);
    void renderPattern(Operation op, cairo_pattern_t* pattern, bool alphaInSource);
    void composite(cairo_pattern_t* group, bool applyAlpha);
    void drawShadow(cairo_pattern_t* source, CGRect deviceBounds, ShapePainter painter, void* data);
    // Paints the shadow colour through the blurred A8 mask placed at (x, y) in device pixels.
    void paintShadowMask(cairo_surface_t* mask, double x, double y);
    int imageFilter() const;

    cairo_t* cr_ = nullptr;
    cairo_surface_t* ownedSurface_ = nullptr;
    CGFloat baseScale_ = 1;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    CGBitmapInfo bitmapInfo_ = 0;
    State state_;
    std::vector<State> saved_;
    CGPoint textPosition_;
    CGAffineTransform textMatrix_;
};

using CGContextRef = std::shared_ptr<CGContext>;
