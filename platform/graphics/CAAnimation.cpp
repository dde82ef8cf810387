/*
 * Mixes animation values and turns a clock time into paced progress for the layer that runs an
 * animation. CALayer calls started() when it adds an animation and stopped() when the animation
 * ends or is removed; these keep a process-wide count of running animations. stopped() also queues
 * didStop to run on the main queue. CAAnimationInterpolate picks a mix overload from the value's
 * kind. Affine transforms are split into translation, rotation, scale and shear so that a turn
 * stays a turn.
 */
#include "platform/graphics/CAAnimation.h"

#include <cmath>
#include <limits>

#include "platform/foundation/Dispatch.h"

namespace {

// Raised once per animation in started() and lowered once in stopped() or in the destructor; the
// running_ flag guards both, so an animation counts at most once.
std::atomic<long> running{0};

CGFloat mix(CGFloat a, CGFloat b, double f) { return a + (b - a) * f; }

CGPoint mix(CGPoint a, CGPoint b, double f) { return CGPointMake(mix(a.x, b.x, f), mix(a.y, b.y, f)); }

CGSize mix(CGSize a, CGSize b, double f) { return CGSizeMake(mix(a.width, b.width, f), mix(a.height, b.height, f)); }

// An affine transform as translation, rotation, scale and shear, so that a
// turn animates as a turn rather than a squeeze.
struct Decomposed {
    double tx, ty, angle, sx, sy, shear;
};

// Example: a quarter turn (a=0, b=1, c=-1, d=0) gives sx=1 and angle=π/2. The determinant is 1, so
// sy=1 and shear=0. compose() builds the same matrix back from these parts. When sx is 0 the shear
// cannot be found; it is taken as 0 and sy is read from the second column.
Decomposed decompose(const CGAffineTransform& t) {
    Decomposed d{t.tx, t.ty, 0, 0, 0, 0};
    d.sx = std::hypot(t.a, t.b);
    d.angle = std::atan2(t.b, t.a);
    const double det = t.a * t.d - t.b * t.c;
    d.sy = d.sx != 0 ? det / d.sx : std::hypot(t.c, t.d);
    d.shear = d.sx != 0 ? (t.a * t.c + t.b * t.d) / (d.sx * d.sx) : 0;
    return d;
}

CGAffineTransform compose(const Decomposed& d) {
    const double c = std::cos(d.angle), s = std::sin(d.angle);
    // rotation · [sx, shear·sx; 0, sy] in the platform's row-vector form
    CGAffineTransform t;
    t.a = c * d.sx;
    t.b = s * d.sx;
    t.c = c * d.shear * d.sx - s * d.sy;
    t.d = s * d.shear * d.sx + c * d.sy;
    t.tx = d.tx;
    t.ty = d.ty;
    return t;
}

// Both ends must be affine for the decomposed path. Any perspective or depth in either end sends
// both to the element-by-element mix.
CATransform3D mix(const CATransform3D& a, const CATransform3D& b, double f) {
    if (CATransform3DIsAffine(a) && CATransform3DIsAffine(b)) {
        Decomposed da = decompose(CATransform3DGetAffineTransform(a));
        Decomposed db = decompose(CATransform3DGetAffineTransform(b));
        // Turn the short way round.
        double delta = db.angle - da.angle;
        if (delta > M_PI) delta -= 2 * M_PI;
        if (delta < -M_PI) delta += 2 * M_PI;
        Decomposed m{mix(da.tx, db.tx, f), mix(da.ty, db.ty, f), da.angle + delta * f, mix(da.sx, db.sx, f),
                     mix(da.sy, db.sy, f), mix(da.shear, db.shear, f)};
        return CATransform3DMakeAffineTransform(compose(m));
    }
    // Walks the 16 CGFloat fields as one array starting at m11. This relies on m11 to m44 being
    // laid out one after another.
    const CGFloat* pa = &a.m11;
    const CGFloat* pb = &b.m11;
    CATransform3D r;
    CGFloat* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = mix(pa[i], pb[i], f);
    return r;
}

// When both colours are null, both ends are clear black, so the result is clear black.
CGColorRef mix(const CGColorRef& a, const CGColorRef& b, double f) {
    // A missing colour is clear: fading from nothing fades in.
    const CGColorRef from = a ? a : CGColor::createRGB(b ? b->red() : 0, b ? b->green() : 0, b ? b->blue() : 0, 0);
    const CGColorRef to = b ? b : CGColor::createRGB(from->red(), from->green(), from->blue(), 0);
    return CGColor::createRGB(mix(from->red(), to->red(), f), mix(from->green(), to->green(), f),
                              mix(from->blue(), to->blue(), f), mix(from->alpha(), to->alpha(), f));
}

}  // namespace

CAAnimationValue CAAnimationInterpolate(const CAAnimationValue& from, const CAAnimationValue& to, double f) {
    // Values of different kinds cannot be mixed. The start value is shown until the fraction
    // reaches 1, then the end value.
    if (from.index() != to.index()) return f < 1 ? from : to;
    return std::visit(
        [&](const auto& a) -> CAAnimationValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            // CGRect has no mix overload, so its origin and size are mixed separately.
            if constexpr (std::is_same_v<T, CGRect>) {
                return CGRect{mix(a.origin, b.origin, f), mix(a.size, b.size, f)};
            } else {
                return mix(a, b, f);
            }
        },
        from);
}

// An animation dropped while still running gives back its count. No didStop runs from here.
CAAnimation::~CAAnimation() {
    if (running_) running.fetch_sub(1);
}

double CAAnimation::endTime() const {
    if (std::isinf(repeatCount_)) return std::numeric_limits<double>::infinity();
    // Example: duration 1, repeatCount 2, autoreverses on: 2 cycles × 2 halves = 4 seconds after
    // beginTime. A repeatCount below 1 still runs one full cycle.
    const double cycles = std::max(1.0, repeatCount_) * (autoreverses_ ? 2 : 1);
    return beginTime_ + duration_ * cycles;
}

std::optional<double> CAAnimation::progressAt(double now) const {
    // With fillsBackwards, a delayed animation shows its paced start before it begins.
    if (now < beginTime_) return fillsBackwards_ ? std::optional<double>(timing_.valueAt(0)) : std::nullopt;
    if (now >= endTime()) return std::nullopt;
    // Guards the division below against a zero or negative duration.
    if (duration_ <= 0) return 1.0;
    double cycle = (now - beginTime_) / duration_;
    double t = cycle - std::floor(cycle);
    // Example: duration 1, now 1.25 seconds after beginTime. Without reversing, t = 0.25. With
    // autoreverses, half = 1.25, so t = 0.75 on the way back.
    if (autoreverses_) {
        const double half = std::fmod(cycle, 2.0);
        t = half < 1 ? half : 2 - half;
    }
    return timing_.valueAt(t);
}

long CAAnimation::runningCount() { return running.load(); }

void CAAnimation::started() {
    if (!running_) running.fetch_add(1);
    running_ = true;
}

// Runs at most once per start. A second call, or one for an animation never started, does nothing.
// The count is lowered before the callback is queued.
void CAAnimation::stopped(bool finished) {
    if (!running_) return;
    running_ = false;
    running.fetch_sub(1);
    if (!didStop) return;
    auto block = didStop;
    // Keep the animation itself alive until its callback ran.
    auto self = sharedFromThis<CAAnimation>();
    // didStop is copied, so the queued call still runs if didStop is reassigned later.
    dispatch_async(dispatch_get_main_queue(), [block, self, finished] { block(finished); });
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    return std::make_shared<CABasicAnimation>(std::move(keyPath));
}
