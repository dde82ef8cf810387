/*
 * Checks the image view's loading helpers and NKImageCache against a loopback HTTP server. The
 * suite serves PNG and JPEG pictures of distinct pixel sizes, bytes that are no picture, an HTML
 * page, a PNG whose header claims 50,000 × 50,000 pixels, and a path that never answers. SetUp
 * empties the default UIImageView cache so that every test starts without cached pictures. Tests
 * wait for a load by spinning the main run loop until the view's operation accessor returns null.
 * The cases cover decoding, the Accept header, cache hits, reload policies, cancellation, late
 * completions, serializer errors, per-class caches under memory warnings, and the cache's URL
 * keying and least-recently-used eviction.
 */
#include "networking/uikit/UIImageView+Netkit.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "networking/http/NKHTTPRequestOperation.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/MemoryWarning.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UICollectionViewCell.h"
#include "platform/ui/UIImageView.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Pictures are told apart by their pixel size.
std::shared_ptr<UIImage> solidImage(std::size_t width, std::size_t height) {
    auto context = CGContext::createBitmap(width, height, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipFirst);
    context->setRGBFillColor(0.2, 0.5, 0.8, 1);
    context->fillRect(CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)));
    return UIImage::imageWithCGImage(context->createImage());
}

// Copies the encoded bytes into a string, the form a scripted reply body takes.
std::string bytesOf(const std::optional<NSData>& data) { 
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}
std::string pngBody(std::size_t width, std::size_t height) {
    return bytesOf(UIImagePNGRepresentation(solidImage(width, height)));
}
std::string jpegBody(std::size_t width, std::size_t height) {
    return bytesOf(UIImageJPEGRepresentation(solidImage(width, height), 0.8));
}

// Bitwise CRC-32 as PNG chunks require: it starts at all ones, shifts right, and XORs in the
// reflected polynomial when the bit shifted out was 1, then inverts the result. The term 0u - (crc
// & 1u) is all ones in that case and 0 otherwise, which avoids a branch.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the most significant byte first, so 50000 becomes 00 00 C3 50.
void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// A valid PNG announcing width × height RGBA pixels with a few bytes of
// pixel data: a decoder that trusted the header would ask for 10 GB.
void appendChunk(std::string& png, const std::string& type, const std::string& data) {
    // A chunk is laid out as data length, type and data, followed by a CRC over type and data but
    // not over the length.
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    png += type + data;
    appendBigEndian(png, crc32Of(type + data));
}

// Builds the IHDR data from big-endian width and height plus five fixed bytes, then adds a tiny
// IDAT and an empty IEND, so the body is far smaller than the header claims.
std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    appendChunk(png, "IEND", "");
    return png;
}

// The content type is set apart from the body, so a test can pair a picture type with bytes that
// are no picture.
ScriptedReply picture(std::string type, std::string body) {
    ScriptedReply reply;
    reply.headers = {{"Content-Type", std::move(type)}};
    reply.body = std::move(body);
    return reply;
}

// Size in pixels, independent of screen scale; (0, 0) when there is no picture.
CGSize pixelSize(const std::shared_ptr<UIImage>& image) {
    return image ? CGSizeMake(image->size().width * image->scale(), image->size().height * image->scale())
                 : CGSizeMake(0, 0);
}

// Remembers every picture it was given, so a test can tell that an old
// picture never showed, not just that the last one is right.
class RecordingImageView : public UIImageView {
public:
    // Records before forwarding, so every call counts, including one with a null picture.
    void setImage(const std::shared_ptr<UIImage>& image) override {
        shown.push_back(image);
        UIImageView::setImage(image);
    }
    std::vector<std::shared_ptr<UIImage>> shown;
};

// The Accept header and cache policy are what the header and reload checks look at. Because the
// cache keys on the URL alone, a fresh request also serves as a lookup key.
std::shared_ptr<NSURLRequest> imageRequest(const std::string& URL,
                                           NSURLRequestCachePolicy policy = NSURLRequestUseProtocolCachePolicy) {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(URL));
    request->setCachePolicy(policy);
    request->addValue("image/*", "Accept");
    return request;
}

class UIImageViewNetkit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new LoopbackHTTPServer();
        server->reply("/card.png", picture("image/png", pngBody(8, 6)));
        server->reply("/card.jpg", picture("image/jpeg", jpegBody(12, 9)));
        server->reply("/other.png", picture("image/png", pngBody(5, 5)));
        server->reply("/notes.png", picture("image/png", "these bytes are no picture"));
        server->reply("/page.html", picture("text/html", "<p>no picture</p>"));
        server->reply("/huge.png", picture("image/png", pngHeaderOnly(50000, 50000)));
        ScriptedReply never;
        never.hold = true;
        server->reply("/held.png", never);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Without this, a picture cached by an earlier test would be a cache hit here and change the
    // request counts.
    void SetUp() override { sharedImageCache(typeid(UIImageView))->removeAllObjects(); }

    // Counts logged requests for a path over the whole suite, so tests compare counts before and
    // after rather than absolute values.
    static std::size_t requestsFor(const std::string& path) {
        std::size_t count = 0;
        for (const auto& request : server->requests()) count += request.path == path;
        return count;
    }
    // Loads `path` into `view` through the plain URL entry and waits for the outcome.
    static bool loadAndWait(const std::shared_ptr<UIImageView>& view, const std::string& path) {
        setImageWithURL(view, NSURL::URLWithString(server->URL(path)));
        // False if the wait gives up before the operation is cleared; a load that fails also
        // clears it.
        return spinMainRunLoopUntil([&] { return !nk_imageRequestOperation(view); });
    }

    static LoopbackHTTPServer* server;
};
LoopbackHTTPServer* UIImageViewNetkit::server = nullptr;

TEST_F(UIImageViewNetkit, CellShowsPNGAndJPEGAndAsksForImages) {
    struct Row {
        const char* name;
        const char* path;
        CGSize pixels;
    };
    const std::array rows{Row{"png", "/card.png", CGSizeMake(8, 6)}, Row{"jpeg", "/card.jpg", CGSizeMake(12, 9)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto cell = std::make_shared<UICollectionViewCell>(CGRectMake(0, 0, 100, 80));
        auto imageView = std::make_shared<UIImageView>(CGRectMake(0, 0, 100, 80));
        cell->contentView()->addSubview(imageView);
        ASSERT_TRUE(loadAndWait(imageView, row.path));
        ASSERT_TRUE(imageView->image());
        EXPECT_EQ(pixelSize(imageView->image()).width, row.pixels.width);
        EXPECT_EQ(pixelSize(imageView->image()).height, row.pixels.height);
    }
    // Every logged request for the two pictures, from any test so far, must have asked for images.
    for (const auto& request : server->requests())
        if (request.path == "/card.png" || request.path == "/card.jpg") {
            EXPECT_EQ(request.headers.value("Accept").value_or(""), "image/*");
        }
}

TEST_F(UIImageViewNetkit, SecondLoadOfSameURLComesFromCacheWithoutRequestOrPlaceholder) {
    auto first = std::make_shared<UIImageView>();
    ASSERT_TRUE(loadAndWait(first, "/card.png"));
    // The second load must add nothing to this count.
    const std::size_t requests = requestsFor("/card.png");

    auto second = std::make_shared<RecordingImageView>();
    setImageWithURL(second, NSURL::URLWithString(server->URL("/card.png")), solidImage(1, 1));
    ASSERT_EQ(second->shown.size(), 1u);  // the cached picture at once, no placeholder step
    // The same object as the first view's picture, so it came from the cache.
    EXPECT_EQ(second->image(), first->image());
    // A cache hit starts no operation.
    EXPECT_FALSE(nk_imageRequestOperation(second));
    EXPECT_EQ(requestsFor("/card.png"), requests);

    // With a success block the block gets the picture and no request or response.
    bool called = false;
    auto third = std::make_shared<UIImageView>();
    setImageWithURLRequest(third, imageRequest(server->URL("/card.png")), nullptr,
                           [&](const std::shared_ptr<NSURLRequest>& request,
                               const std::shared_ptr<NSHTTPURLResponse>& response, const std::shared_ptr<UIImage>& image) {
                               called = true;
                               EXPECT_FALSE(request);
                               EXPECT_FALSE(response);
                               EXPECT_EQ(image, first->image());
                           });
    // The success block ran during the call itself, before any run-loop turn.
    EXPECT_TRUE(called);
    // With a success block the view is not given the picture; showing it is left to the block.
    EXPECT_FALSE(third->image());
}

TEST_F(UIImageViewNetkit, ReloadPoliciesFetchAgainAndStillCache) {
    auto view = std::make_shared<UIImageView>();
    ASSERT_TRUE(loadAndWait(view, "/other.png"));
    struct Row {
        const char* name;
        NSURLRequestCachePolicy policy;
        std::size_t newRequests;
    };
    // Both reload policies bypass the image cache and fetch once more, while the protocol policy
    // is served from the cache with no request. In every row the picture ends up cached.
    const std::array rows{Row{"ignoring local data", NSURLRequestReloadIgnoringLocalCacheData, 1},
                          Row{"ignoring local and remote data", NSURLRequestReloadIgnoringLocalAndRemoteCacheData, 1},
                          Row{"protocol policy", NSURLRequestUseProtocolCachePolicy, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = requestsFor("/other.png");
        setImageWithURLRequest(view, imageRequest(server->URL("/other.png"), row.policy), nullptr);
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return !nk_imageRequestOperation(view); }));
        EXPECT_EQ(requestsFor("/other.png") - before, row.newRequests);
        EXPECT_TRUE(view->image());
        // Looked up with a fresh default request, which works because the cache keys on the URL.
        EXPECT_TRUE(sharedImageCache(typeid(UIImageView))->cachedImageForRequest(
            imageRequest(server->URL("/other.png")).get()));
    }
}

TEST_F(UIImageViewNetkit, CancelOnReuseReportsCancellationAndLeavesThePicture) {
    auto view = std::make_shared<UIImageView>();
    auto placeholder = solidImage(2, 2);
    std::shared_ptr<NSError> error;
    setImageWithURLRequest(view, imageRequest(server->URL("/held.png")), placeholder, nullptr,
                           [&](const std::shared_ptr<NSURLRequest>&, const std::shared_ptr<NSHTTPURLResponse>&,
                               const std::shared_ptr<NSError>& failure) { error = failure; });
    // Waiting until the server has the request makes the cancel hit a load that is in flight.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return requestsFor("/held.png") > 0; }));
    cancelImageRequestOperation(view);
    // Cancelling clears the operation at once, before any run-loop turn.
    EXPECT_FALSE(nk_imageRequestOperation(view));
    // The failure block comes later, through the run loop, with the cancellation code.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return error != nullptr; }));
    EXPECT_EQ(error->code(), NSURLErrorCancelled);
    EXPECT_EQ(view->image(), placeholder);
}

TEST_F(UIImageViewNetkit, LateCompletionNeverReplacesTheNewerPicture) {
    // The reused cell's first load has finished on the network, but its
    // completion has not reached the main thread when the cell is given a
    // new URL; when it does arrive it must be dropped.
    auto cell = std::make_shared<RecordingImageView>();
    setImageWithURL(cell, NSURL::URLWithString(server->URL("/card.jpg")));
    auto old = nk_imageRequestOperation(cell);
    ASSERT_TRUE(old);
    while (!old->isFinished()) std::this_thread::yield();  // the main run loop must not turn here

    // The new URL arrives while the old completion is still queued for the main thread.
    setImageWithURL(cell, NSURL::URLWithString(server->URL("/other.png")));
    const auto oldRequest = imageRequest(server->URL("/card.jpg"));
    auto cache = sharedImageCache(typeid(UIImageView));
    // Waits until the new load is done and the old picture is in the cache: the late response is
    // still cached even though it is never shown.
    ASSERT_TRUE(spinMainRunLoopUntil(
        [&] { return !nk_imageRequestOperation(cell) && cache->cachedImageForRequest(oldRequest.get()); }));

    ASSERT_TRUE(cell->image());
    EXPECT_EQ(pixelSize(cell->image()).width, 5);
    // The JPEG is 12 pixels wide, so any recorded picture of that width means the old one reached
    // the view.
    for (const auto& shown : cell->shown) EXPECT_NE(pixelSize(shown).width, 12) << "the old picture was shown";
}

TEST_F(UIImageViewNetkit, NonPicturesFailWithTheSerializersErrorAndKeepThePlaceholder) {
    struct Row {
        const char* name;
        const char* path;
        const char* domain;
        long code;  // 0: any code of the domain
    };
    // Bytes that are no picture fail in the image domain with any code, and the HTML page fails in
    // Netkit's domain with code -1016. The oversized header fails with UIImageErrorTooLarge.
    const std::array rows{
        Row{"bytes that are no picture", "/notes.png", UIImageErrorDomain, 0},
        Row{"a page", "/page.html", NetkitErrorDomain, -1016},
        Row{"a 50,000 x 50,000 header", "/huge.png", UIImageErrorDomain, UIImageErrorTooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = std::make_shared<UIImageView>();
        auto placeholder = solidImage(3, 3);
        std::shared_ptr<NSError> error;
        setImageWithURLRequest(view, imageRequest(server->URL(row.path)), placeholder, nullptr,
                               [&](const std::shared_ptr<NSURLRequest>&, const std::shared_ptr<NSHTTPURLResponse>&,
                                   const std::shared_ptr<NSError>& failure) { error = failure; });
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return error != nullptr; }));
        EXPECT_EQ(error->domain(), row.domain);
        if (row.code) {
            EXPECT_EQ(error->code(), row.code);
        }
        // A failed load keeps the placeholder and clears the operation.
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_FALSE(nk_imageRequestOperation(view));
    }
}

TEST_F(UIImageViewNetkit, MemoryWarningEmptiesTheDefaultCacheButNotAClassCache) {
    // A local class gets its own cache entry, looked up by its type id.
    class OwnCacheImageView : public UIImageView {};
    auto ownCache = std::make_shared<NKImageCache>();
    setSharedImageCache(typeid(OwnCacheImageView), ownCache);
    EXPECT_EQ(sharedImageCache(typeid(OwnCacheImageView)), ownCache);
    EXPECT_NE(sharedImageCache(typeid(RecordingImageView)), ownCache);  // not shared with other classes

    auto plain = std::make_shared<UIImageView>();
    auto own = std::make_shared<OwnCacheImageView>();
    ASSERT_TRUE(loadAndWait(plain, "/card.png"));
    ASSERT_TRUE(loadAndWait(own, "/card.png"));
    const auto request = imageRequest(server->URL("/card.png"));
    ASSERT_TRUE(sharedImageCache(typeid(UIImageView))->cachedImageForRequest(request.get()));
    ASSERT_TRUE(ownCache->cachedImageForRequest(request.get()));

    // The default cache empties after the warning, so the check waits on the run loop; the class's
    // own cache keeps its picture.
    SimulateMemoryWarning();
    ASSERT_TRUE(spinMainRunLoopUntil(
        [&] { return !sharedImageCache(typeid(UIImageView))->cachedImageForRequest(request.get()); }));
    EXPECT_TRUE(ownCache->cachedImageForRequest(request.get()));

    const std::size_t before = requestsFor("/card.png");
    ASSERT_TRUE(loadAndWait(plain, "/card.png"));
    // With the default cache empty, the plain view fetches once more.
    EXPECT_EQ(requestsFor("/card.png"), before + 1);
    // The registration outlives this test, so it is removed before the test ends.
    setSharedImageCache(typeid(OwnCacheImageView), nullptr);
}

TEST(NKImageCache, KeysOnTheURLAloneAndIgnoresNulls) {
    NKImageCache cache;
    auto image = solidImage(1, 1);
    auto plain = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://example.invalid/a.png"));
    auto withHeader = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://example.invalid/a.png"));
    withHeader->addValue("image/*", "Accept");
    // A request with an extra header finds the entry stored under the plain request, so the key is
    // the URL alone.
    cache.cacheImage(image, plain.get());
    EXPECT_EQ(cache.cachedImageForRequest(withHeader.get()), image);
    // A null picture or a null request is ignored: the stored entry survives, and a null lookup
    // returns nothing.
    cache.cacheImage(nullptr, plain.get());
    cache.cacheImage(image, nullptr);
    EXPECT_EQ(cache.cachedImageForRequest(plain.get()), image);
    EXPECT_FALSE(cache.cachedImageForRequest(nullptr));
}

TEST(NKImageCache, KeepsDecodedPicturesUnderItsCeilingLeastRecentlyUsedFirst) {
    NKImageCache cache;
    // 1024 x 1024 pictures of 4 bytes a pixel: twelve fill the ceiling.
    const std::size_t pictureBytes = 1024 * 1024 * 4;
    // Integer division rounds down, so this many pictures fit under the ceiling and one more does
    // not.
    const std::size_t fitting = NKImageCache::kDecodedByteCeiling / pictureBytes;
    auto requestFor = [](std::size_t i) {
        return NSMutableURLRequest::requestWithURL(
            NSURL::URLWithString("http://example.invalid/" + std::to_string(i) + ".png"));
    };
    auto picture = solidImage(1024, 1024);
    // The same picture object stored under different URLs counts once per entry.
    for (std::size_t i = 0; i < fitting; ++i) cache.cacheImage(picture, requestFor(i).get());
    for (std::size_t i = 0; i < fitting; ++i) EXPECT_TRUE(cache.cachedImageForRequest(requestFor(i).get())) << i;

    // Reading picture 0 again leaves picture 1 the least recently used.
    EXPECT_TRUE(cache.cachedImageForRequest(requestFor(0).get()));
    // One more entry exceeds the ceiling and evicts the least recently used one, picture 1, since
    // picture 0 was just read.
    cache.cacheImage(picture, requestFor(fitting).get());
    EXPECT_TRUE(cache.cachedImageForRequest(requestFor(fitting).get()));
    EXPECT_TRUE(cache.cachedImageForRequest(requestFor(0).get()));
    EXPECT_FALSE(cache.cachedImageForRequest(requestFor(1).get()));
    // A ceiling, not a limit the cache's user set.
    EXPECT_EQ(cache.totalCostLimit(), 0u);
    // The count limit is also left unset.
    EXPECT_EQ(cache.countLimit(), 0u);
}

}  // namespace
