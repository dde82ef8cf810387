#pragma once
// The pacing of an animation: a cubic Bézier from (0, 0) to (1, 1) mapping the
// fraction of time elapsed to the fraction of the change shown. Plain value,
// any thread.

#include <string>

struct CAMediaTimingFunction {
    double c1x = 0, c1y = 0, c2x = 1, c2y = 1;

    static CAMediaTimingFunction linear() { return {0, 0, 1, 1}; }
    static CAMediaTimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static CAMediaTimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static CAMediaTimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // What layers use when nothing is said.
    static CAMediaTimingFunction defaultFunction() { return {0.25, 0.1, 0.25, 1}; }

    // The fraction of change at `time` (0...1, clamped).
    double valueAt(double time) const;
};
