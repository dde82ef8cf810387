#pragma once
// Internal to the graphics library: small bridges between the CG-style
// values and Cairo (paths, matrices, colours) and the alpha blur that shadows
// use. Stateless and reentrant.

#include <cairo.h>

#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGPath.h"

// Appends the path's elements (from firstElement on) to the context's current path.
void AppendPathToCairo(cairo_t* cr, const CGPath& path, std::size_t firstElement = 0);

cairo_matrix_t CairoMatrixFromTransform(const CGAffineTransform& t);
CGAffineTransform TransformFromCairoMatrix(const cairo_matrix_t& m);

// A Cairo source for the colour, with its alpha multiplied by extraAlpha. A
// pattern colour tiles its image from the user-space origin at its point size.
// The caller owns the returned pattern.
cairo_pattern_t* CreateCairoSourceForColor(const CGColorRef& color, double extraAlpha);
// True when the colour is a plain (grey or RGB) colour.
bool IsSolidColor(const CGColorRef& color);

// Blurs an A8 surface in place with three box passes approximating a
// Gaussian of the given standard deviation (in pixels).
void BlurAlphaSurface(cairo_surface_t* surface, double sigma);

// The device-space bounding box of a user-space rectangle under the context's CTM.
CGRect DeviceRectForUserRect(cairo_t* cr, CGRect rect);
