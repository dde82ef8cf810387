/*
 * Builds on the social test fixture for testing screens. SetUp installs the fake Graph server,
 * sets the default application ID to "123" and the screen scale to 1, and sends implicit usage
 * events into usageEvents_. TearDown undoes these steps in reverse and then hands over to the base
 * fixture, which waits for loads still running. Tests call openSession and showInWindow after
 * SetUp, and window_ is released before the server stops. The free helpers build graph objects,
 * paged reply bodies and PNG replies, and name one screenshot folder per process.
 */
#include "tests/social/SocialScreenTestSupport.h"

#include <filesystem>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "social/SNAccessTokenData.h"
#include "social/SNGraphObject.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNViewController.h"
#include "social/SNUtility.h"

void SocialScreenTest::SetUp() {
    SocialTest::SetUp();
    server_.install();
    SNSettings::setDefaultAppID(std::string("123"));
    UIGraphicsSetMainScreenScale(1);
    // The sink captures this, so TearDown must clear it before the fixture goes away; each event's
    // name, parameters and session are appended in the order they arrive.
    SNViewController::setImplicitEventSink(
        [this](const std::string& name, const Value& parameters, const std::shared_ptr<SNSession>& session) {
            usageEvents_.push_back({name, parameters, session});
        });
}

void SocialScreenTest::TearDown() {
    // Cleared first, so that screens released below cannot log into a fixture that is being
    // destroyed.
    SNViewController::setImplicitEventSink(nullptr);
    if (window_) {
        // Detaching the root releases the controller before the window itself is dropped.
        window_->setRootViewController(nullptr);
        window_->setHidden(true);
        window_ = nullptr;
    }
    UIGraphicsSetMainScreenScale(1);
    // The tests' handlers read their fixtures' members, which go before this server.
    server_.http().stop();
    SocialTest::TearDown();
}

std::shared_ptr<SNSession> SocialScreenTest::openSession(bool makeActive) {
    // Same application ID as the default set in SetUp.
    auto session = SNSession::create(std::string("123"));
    EXPECT_TRUE(session->openFromAccessTokenData(
        SNAccessTokenData::createTokenFromString(std::string("TOKEN"), std::vector<std::string>{"email"}, std::nullopt,
                                                 SNSessionLoginTypeWebView, std::nullopt),
        nullptr));
    // The permission refresh that rides along with a new login's first request is done.
    EXPECT_TRUE(session->shouldRefreshPermissions());
    // Made active once open, so that screens following it see an open session at once.
    if (makeActive) SNSession::setActiveSession(session);
    return session;
}

void SocialScreenTest::showInWindow(const std::shared_ptr<UIViewController>& controller) {
    // 768 by 1024 points at scale 1, a tablet in portrait.
    window_ = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    window_->setBackgroundColor(UIColor::whiteColor());
    window_->setRootViewController(controller);
    window_->makeKeyAndVisible();
}

std::shared_ptr<SNGraphObject> graphObjectFromJSON(const std::string& json) {
    auto value = SNUtility::simpleJSONDecode(json);
    // Text that does not decode gives a graph object over an empty dictionary rather than null.
    return SNGraphObject::graphObjectWrappingDictionary(value.value_or(Value::dictionary()));
}

std::string pageJSON(const std::vector<std::string>& objects, const std::string& next) {
    std::string body = "{\"data\":[";
    // Commas go only between items, so {"a","b"} gives {"data":[a,b]; objects and next are
    // inserted verbatim, so each must already be JSON text or a JSON-safe link.
    for (std::size_t i = 0; i < objects.size(); ++i) body += (i ? "," : "") + objects[i];
    body += "]";
    if (!next.empty()) body += ",\"paging\":{\"next\":\"" + next + "\"}";
    return body + "}";
}

ScriptedReply pngReply(int width, int height, double red, double green, double blue) {
    // Opaque and at scale 1, so the PNG is exactly width by height pixels.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, 1);
    UIGraphicsGetCurrentContext()->setRGBFillColor(red, green, blue, 1);
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, width, height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto png = UIImagePNGRepresentation(image);
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "image/png"}};
    // If encoding yields nothing, the reply still declares image/png but has an empty body.
    if (png) reply.body.assign(reinterpret_cast<const char*>(png->bytes()), png->length());
    return reply;
}

std::string socialScreenshotFolder() {
    // Initialised once per process; the directory is created then and shared by every later test.
    static const std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() / "social-screenshots").string();
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}
