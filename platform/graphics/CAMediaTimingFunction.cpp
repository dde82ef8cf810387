/*
 * Maps elapsed time to progress: valueAt clamps the time, bisects for the curve parameter whose x
 * matches it, and returns the curve's y there.
 */
#include "platform/graphics/CAMediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace {

double bezier(double p1, double p2, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

double CAMediaTimingFunction::valueAt(double time) const {
    const double x = std::clamp(time, 0.0, 1.0);
    // Clamped ends map to themselves without a search.
    if (x <= 0 || x >= 1) return x;
    // The curve's x grows monotonically with its parameter: bisect for it.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        const double bx = bezier(c1x, c2x, t);
        if (std::fabs(bx - x) < 1e-7) break;
        if (bx < x) lo = t; else hi = t;
    }
    return bezier(c1y, c2y, t);
}
