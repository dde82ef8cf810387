#include "networking/foundation/ToolbeltCore.h"

#include <atomic>

#include "platform/security/CommonDigest.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"

namespace {

// -1 until asked, then 0 or 1. Two callers filling one at once store the
// same answer, so no lock is needed; atomics keep that race well defined.
std::atomic<int> gIsPadIdiom{-1};
std::atomic<int> gIsPhoneIdiom{-1};

bool cachedIdiomAnswer(std::atomic<int>& cache, UIUserInterfaceIdiom idiom) {
    int answer = cache.load(std::memory_order_relaxed);
    if (answer < 0) {
        answer = UIDevice::currentDevice()->userInterfaceIdiom() == idiom ? 1 : 0;
        cache.store(answer, std::memory_order_relaxed);
    }
    return answer == 1;
}

// The orientations a phone shows: portrait and both landscapes, as bits
// numbered by orientation.
constexpr unsigned kPhoneOrientationMask = 0x1A;

}  // namespace

bool IsPadIdiom() { return cachedIdiomAnswer(gIsPadIdiom, UIUserInterfaceIdiomPad); }

bool IsPhoneIdiom() { return cachedIdiomAnswer(gIsPhoneIdiom, UIUserInterfaceIdiomPhone); }

void ForgetCachedIdiom() {
    gIsPadIdiom.store(-1, std::memory_order_relaxed);
    gIsPhoneIdiom.store(-1, std::memory_order_relaxed);
}

bool IsSupportedOrientation(UIInterfaceOrientation orientation) {
    if (IsPadIdiom()) return true;
    // Checked before shifting: a number outside 0...4 has no bit in the mask.
    if (orientation < 0 || orientation > UIInterfaceOrientationLandscapeLeft) return false;
    return ((1u << orientation) & kPhoneOrientationMask) != 0;
}

CGFloat ToolbarHeightForOrientation(UIInterfaceOrientation orientation) {
    if (IsPadIdiom()) return 44.0;
    const bool portrait =
        orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
    return portrait ? 44.0 : 33.0;
}

UIInterfaceOrientation CurrentInterfaceOrientation() {
    return UIApplication::sharedApplication()->statusBarOrientation();
}

std::string MD5HashFromData(const NSData& data) {
    return CCHexString(CC_MD5(data));
}

std::string SHA1HashFromData(const NSData& data) {
    return CCHexString(CC_SHA1(data));
}

CGRect ShrinkRectSize(CGRect rect, CGFloat dx, CGFloat dy) {
    rect.size.width -= dx;
    rect.size.height -= dy;
    return rect;
}
