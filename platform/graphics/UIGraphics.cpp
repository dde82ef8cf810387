/*
 * Keeps a per-thread stack of drawing contexts, each marked with whether it is an image context
 * and with its scale. Push, pop, begin and end touch only the calling thread's stack. The main
 * screen scale is one atomic value shared by all threads.
 */
#include "platform/graphics/UIGraphics.h"

#include <atomic>
#include <vector>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"

namespace {

struct Entry {
    std::shared_ptr<CGContext> context;
    bool imageContext = false;
    CGFloat scale = 1;
};

// The stack is thread_local, so contexts pushed on one thread are invisible to every other.
std::vector<Entry>& stack() {
    thread_local std::vector<Entry> entries;
    return entries;
}

std::atomic<double> mainScreenScale{1.0};

}  // namespace

std::shared_ptr<CGContext> UIGraphicsGetCurrentContext() {
    auto& entries = stack();
    return entries.empty() ? nullptr : entries.back().context;
}

void UIGraphicsPushContext(std::shared_ptr<CGContext> context) {
    stack().push_back(Entry{std::move(context), false, 1});
}

void UIGraphicsPopContext() {
    auto& entries = stack();
    if (!entries.empty()) entries.pop_back();
}

// Uses scale 1, not the main screen's scale.
void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    if (scale <= 0) scale = UIGraphicsGetMainScreenScale();
    stack().push_back(Entry{CGContext::createImageContext(size, opaque, scale), true, scale});
}

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    auto& entries = stack();
    // A begin whose bitmap could not be made leaves a null context on the stack, so this yields
    // nullptr.
    if (entries.empty() || !entries.back().imageContext || !entries.back().context) return nullptr;
    return UIImage::imageWithCGImage(entries.back().context->createImage(), entries.back().scale,
                                     UIImageOrientationUp);
}

void UIGraphicsEndImageContext() {
    auto& entries = stack();
    // Entries from UIGraphicsPushContext stay in place, so an unmatched end cannot remove a pushed
    // view context.
    if (!entries.empty() && entries.back().imageContext) entries.pop_back();
}

CGFloat UIGraphicsGetMainScreenScale() { return mainScreenScale.load(); }

void UIGraphicsSetMainScreenScale(CGFloat scale) {
    // Non-positive scales are ignored, which keeps the stored scale above zero.
    if (scale > 0) mainScreenScale.store(scale);
}
