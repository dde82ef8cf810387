/*
 * Checks the button's image-loading helpers against a loopback HTTP server. The image and the
 * background image load for their control states and send an Accept header for images. Starting a
 * load for another state cancels the pending image load, and a completion that arrives after a
 * newer load began is dropped. The suite serves a 7 × 7 PNG, a 9 × 9 PNG and a path that never
 * answers, and it tells pictures apart by pixel width. Tests wait for a load by spinning the main
 * run loop until the button's operation accessor returns null.
 */
#include "networking/uikit/UIButton+Netkit.h"

#include <gtest/gtest.h>

#include <thread>

#include "networking/http/NKHTTPRequestOperation.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIButton.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Fills a width × height bitmap with one colour, so only its size tells two pictures apart.
std::shared_ptr<UIImage> solidImage(std::size_t width, std::size_t height) {
    auto context = CGContext::createBitmap(width, height, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipFirst);
    context->setRGBFillColor(0.9, 0.3, 0.1, 1);
    context->fillRect(CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)));
    return UIImage::imageWithCGImage(context->createImage());
}

ScriptedReply pngReply(std::size_t width, std::size_t height) {
    auto data = UIImagePNGRepresentation(solidImage(width, height));
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "image/png"}};
    reply.body.assign(reinterpret_cast<const char*>(data->bytes()), data->length());
    return reply;
}

// Pixel width is points times scale, so results hold at any screen scale; a missing picture gives
// 0 and fails the comparison instead of crashing.
CGFloat pixelWidth(const std::shared_ptr<UIImage>& image) { return image ? image->size().width * image->scale() : 0; }

class UIButtonNetkit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new LoopbackHTTPServer();
        server->reply("/icon.png", pngReply(7, 7));
        server->reply("/newer.png", pngReply(9, 9));
        ScriptedReply never;
        // A held reply never answers, so a load of it can only end by cancellation.
        never.hold = true;
        server->reply("/held.png", never);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static std::shared_ptr<NSURL> URL(const char* path) { return NSURL::URLWithString(server->URL(path)); }
    static LoopbackHTTPServer* server;
};
LoopbackHTTPServer* UIButtonNetkit::server = nullptr;

TEST_F(UIButtonNetkit, ImageAndBackgroundLoadForTheirStateAndAskForImages) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    setImageForState(button, UIControlStateHighlighted, URL("/icon.png"));
    setBackgroundImageForState(button, UIControlStateNormal, URL("/newer.png"));
    // The image and the background image have separate operations, so both must be cleared before
    // both pictures are in place.
    ASSERT_TRUE(spinMainRunLoopUntil(
        [&] { return !nk_imageRequestOperation(button) && !nk_backgroundImageRequestOperation(button); }));
    EXPECT_EQ(pixelWidth(button->imageForState(UIControlStateHighlighted)), 7);
    EXPECT_EQ(pixelWidth(button->backgroundImageForState(UIControlStateNormal)), 9);
    // Covers every request the suite's server has logged so far, including those from other tests.
    for (const auto& request : server->requests()) EXPECT_EQ(request.headers.value("Accept").value_or(""), "image/*");
}

TEST_F(UIButtonNetkit, ALoadForAnotherStateCancelsThePendingOneWithoutTouchingItsPlaceholder) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    auto placeholder = solidImage(2, 2);
    std::shared_ptr<NSError> cancelled;
    setImageForState(button, UIControlStateNormal, NSURLRequest::requestWithURL(URL("/held.png")), placeholder, {},
                     [&](const std::shared_ptr<NSError>& error) { cancelled = error; });
    // A button keeps one image operation, not one per state, so this load for another state
    // cancels the held one.
    setImageForState(button, UIControlStateSelected, URL("/icon.png"));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return cancelled && !nk_imageRequestOperation(button); }));
    EXPECT_EQ(cancelled->code(), NSURLErrorCancelled);
    // Cancellation leaves the placeholder set for the normal state in place.
    EXPECT_EQ(button->imageForState(UIControlStateNormal), placeholder);
    EXPECT_EQ(pixelWidth(button->imageForState(UIControlStateSelected)), 7);
}

TEST_F(UIButtonNetkit, LateCompletionNeverReplacesTheNewerPicture) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    bool oldReported = false;
    setImageForState(button, UIControlStateNormal, NSURLRequest::requestWithURL(URL("/icon.png")), nullptr,
                     [&](const std::shared_ptr<NSHTTPURLResponse>&, const std::shared_ptr<UIImage>&) {
                         oldReported = true;
                     });
    // Waiting on this thread without turning the main run loop lets the old operation finish while
    // its completion stays queued.
    auto old = nk_imageRequestOperation(button);
    ASSERT_TRUE(old);
    while (!old->isFinished()) std::this_thread::yield();  // its completion waits for the main thread
    bool newerShown = false;
    setImageForState(button, UIControlStateNormal, NSURLRequest::requestWithURL(URL("/newer.png")), nullptr,
                     [&](const std::shared_ptr<NSHTTPURLResponse>&, const std::shared_ptr<UIImage>& image) {
                         newerShown = true;
                         // This block sets the picture itself, so the final 9-pixel width comes
                         // from it.
                         button->setImage(image, UIControlStateNormal);
                     });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return newerShown; }));
    // Give the old completion every chance to arrive.
    spinMainRunLoopUntil([] { return false; }, 0.2);
    // The wait above turned the run loop for its given time on a condition that never holds, which
    // gave a queued old completion its chance. Neither its block ran nor did its picture replace
    // the 9-pixel one.
    EXPECT_FALSE(oldReported);
    EXPECT_EQ(pixelWidth(button->imageForState(UIControlStateNormal)), 9);
}

}  // namespace
