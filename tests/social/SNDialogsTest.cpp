/*
 * Tests the share dialog parameters and the SNDialogs entry points on the app bridge fixture,
 * which supplies an installable native application, the URL opener, the log and the recorded
 * implicit events. The parameter tests check which link schemes are kept, which arguments a share
 * sends, how Open Graph actions are validated and reduced to references, and which bridge version
 * a share needs. The presenting tests compare four situations: no installed application; an
 * installed one answering through a sealed URL; an invalid action refused before anything is sent;
 * and restricted treatment, which blocks both the bridge and the system share sheet.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/system/SLComposeViewController.h"
#include "platform/ui/UIViewController.h"
#include "social/SNAppBridge.h"
#include "social/SNAppCall.h"
#include "social/SNDialogs.h"
#include "social/SNDialogsData.h"
#include "social/SNDynamicFrameworkLoader.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNNativeDialogs.h"
#include "social/SNOpenGraphActionShareDialogParams.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNShareDialogParams.h"
#include "social/SNUtility.h"
#include "tests/social/AppBridgeTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

std::shared_ptr<SNGraphObject> object(const std::string& json) {
    // Malformed JSON yields an empty object, not a null one; tests that want no action pass
    // nullptr to ogParams instead.
    return SNGraphObject::graphObjectWrappingDictionary(SNUtility::simpleJSONDecode(json).value_or(Value::dictionary()));
}

std::shared_ptr<SNOpenGraphActionShareDialogParams> ogParams(const std::shared_ptr<SNGraphObject>& action) {
    auto params = std::make_shared<SNOpenGraphActionShareDialogParams>();
    params->setAction(action);
    // The preview property "card" matches the key most action objects below use.
    params->setActionType(std::string("quindara:favorite"));
    params->setPreviewPropertyName(std::string("card"));
    return params;
}

std::shared_ptr<UIImage> tinyImage() {
    // A 2×2 opaque image at scale 1; the tests only need it to be a UIImage.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(2, 2), true, 1);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

}  // namespace

class SNDialogsTest : public AppBridgeTest {};

TEST_F(SNDialogsTest, ShareLinksAndThumbnailsMustBeWebURLs) {
    struct Case {
        const char* name;
        std::string url;
        bool kept;
    };
    // Scheme checks ignore case, so the upper-case HTTPS row is kept. Each other scheme leaves
    // both link and picture null and logs its own message for each.
    const std::array<Case, 5> cases = {{
        {"http", "http://site.example/card/1", true},
        {"upper-case HTTPS", "HTTPS://site.example/card/1", true},
        {"ftp", "ftp://site.example/card/1", false},
        {"javascript", "javascript:alert(1)", false},
        {"file", "file:///etc/passwd", false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Log and logging behaviour are reset for each row, so each row's mentions come only from
        // its own two setters.
        log_->clear();
        SNSettings::setLoggingBehavior({SNLoggingBehaviorDeveloperErrors});
        SNShareDialogParams params;
        params.setLink(NSURL::URLWithString(row.url));
        params.setPicture(NSURL::URLWithString(row.url));
        EXPECT_EQ(params.link() != nullptr, row.kept);
        EXPECT_EQ(params.picture() != nullptr, row.kept);
        EXPECT_EQ(log_->mentions("only \"http\" or \"https\" schemes are supported for link shares"), !row.kept);
        EXPECT_EQ(log_->mentions("only \"http\" or \"https\" schemes are supported for link thumbnails"), !row.kept);
    }
    // A refused link leaves none, so the rest of the share can still go.
    installNativeApp({"20130410"});
    SNShareDialogParams params;
    params.setLink(NSURL::URLWithString("ftp://site.example/"));
    // The refused link left nothing behind, so the version is still chosen, here the installed
    // "20130410".
    EXPECT_EQ(params.appBridgeVersion(), std::optional<std::string>("20130410"));
}

TEST_F(SNDialogsTest, ShareArgumentsHoldOnlyWhatIsSet) {
    SNShareDialogParams empty;
    // An empty share sends only dataFailuresFatal, which defaults to false.
    EXPECT_EQ(empty.dictionaryMethodArgs(), Value::dictionary({{"dataFailuresFatal", false}}));

    SNShareDialogParams params;
    params.setLink(NSURL::URLWithString("http://site.example/card/1"));
    params.setName(std::string("Card"));
    params.setCaption(std::string("caption"));
    params.setDescription(std::string("about it"));
    params.setPicture(NSURL::URLWithString("https://img.example/1.jpg"));
    params.setFriends({Value(object(R"({"id":"100","name":"Ann"})")), Value("200")});
    params.setPlace(Value(object(R"({"id":"300"})")));
    params.setRef(std::string("grid"));
    params.setDataFailuresFatal(true);
    // Friends given as a graph object or as a plain id string both become ids under "tags", and
    // the place object is reduced to its id "300".
    EXPECT_EQ(params.dictionaryMethodArgs(),
              Value::dictionary({{"link", "http://site.example/card/1"},
                                 {"name", "Card"},
                                 {"caption", "caption"},
                                 {"description", "about it"},
                                 {"picture", "https://img.example/1.jpg"},
                                 {"tags", Value::array({"100", "200"})},
                                 {"place", "300"},
                                 {"ref", "grid"},
                                 {"dataFailuresFatal", true}}));
}

TEST_F(SNDialogsTest, OpenGraphActionsAreValidated) {
    struct Case {
        const char* name;
        std::shared_ptr<SNOpenGraphActionShareDialogParams> params;
        const char* reason;
    };
    // These two start complete and then clear one setting, since ogParams always sets both.
    auto noType = ogParams(object("{}"));
    noType->setActionType(std::nullopt);
    auto noPreview = ogParams(object("{}"));
    noPreview->setPreviewPropertyName(std::nullopt);
    // A null reason marks a row that must pass. An action with no properties is still valid, while
    // a create mark needs a type, id or url.
    const std::array<Case, 8> cases = {{
        {"empty action", ogParams(object("{}")), nullptr},
        {"no action", ogParams(nullptr), SNErrorDialogInvalidOpenGraphActionParameters},
        {"no action type", noType, SNErrorDialogInvalidOpenGraphActionParameters},
        {"no preview property", noPreview, SNErrorDialogInvalidOpenGraphActionParameters},
        {"object by id", ogParams(object(R"({"card":{"id":"5"}})")), nullptr},
        {"object by url", ogParams(object(R"({"card":{"url":"http://site.example/c"}})")), nullptr},
        {"object to create", ogParams(object(R"({"card":{"fbsdk:create_object":true,"type":"quindara:card"}})")), nullptr},
        {"create mark without type, id or url", ogParams(object(R"({"card":{"fbsdk:create_object":true}})")),
         SNErrorDialogInvalidOpenGraphObject},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto error = row.params->validate();
        if (!row.reason) {
            EXPECT_FALSE(error);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), SNErrorDomain);
        EXPECT_EQ(error->code(), SNErrorDialog);
        // Failing rows share domain and code and differ only by the reason in userInfo.
        EXPECT_EQ(error->userInfo()[SNErrorDialogReasonKey], Value(row.reason));
    }
}

TEST_F(SNDialogsTest, OpenGraphActionsAreFlattenedToReferences) {
    auto image = tinyImage();
    auto action = object(R"({
        "card": {"id": "5", "url": "http://site.example/c"},
        "site": {"url": "http://site.example/"},
        "plain": {"title": "t"},
        "tags": [{"id": "7"}, "free text", {"url": "http://u.example/"}],
        "new": {"fbsdk:create_object": true, "type": "quindara:card", "title": "made"},
        "image": {"id": "9"},
        "message": "hello"})");
    action->setObject(Value(image), "photo");
    auto params = ogParams(action);
    Value args = params->dictionaryMethodArgs();
    EXPECT_EQ(args["actionType"], Value("quindara:favorite"));
    EXPECT_EQ(args["previewPropertyName"], Value("card"));
    // The comparisons below use the SNPlainJSONValue form; the UIImage is checked on the
    // unflattened args.
    Value flat = SNPlainJSONValue(args["action"]);
    // "card" holds both id and url and is reduced to the id "5". "site" has only a url and becomes
    // that url, while "plain" has neither and stays a dictionary. Arrays are reduced element by
    // element, with plain strings left alone.
    EXPECT_EQ(flat["card"], Value("5"));
    EXPECT_EQ(flat["site"], Value("http://site.example/"));
    EXPECT_EQ(flat["plain"], Value::dictionary({{"title", "t"}}));
    EXPECT_EQ(flat["tags"], Value::array({"7", "free text", "http://u.example/"}));
    EXPECT_EQ(flat["image"], Value::dictionary({{"id", "9"}}));  // kept as it is
    EXPECT_EQ(flat["message"], Value("hello"));
    EXPECT_TRUE(args["action"]["photo"].objectAs<UIImage>());
    // No application creates objects here: the object says what to create instead.
    EXPECT_EQ(flat["new"], Value::dictionary({{"title", "made"}, {"fbsdk:create_object_of_type", "quindara:card"}}));

    // An application that creates objects receives them as they are.
    installNativeApp({"20130410"});
    auto again = ogParams(object(R"({"new": {"fbsdk:create_object": true, "type": "quindara:card"}})"));
    EXPECT_EQ(SNPlainJSONValue(again->dictionaryMethodArgs()["action"])["new"],
              Value::dictionary({{"fbsdk:create_object", true}, {"type", "quindara:card"}}));
}

TEST_F(SNDialogsTest, OpenGraphVersionRefusesPicturesForOldApplications) {
    auto action = object(R"({"card": {"id": "5"}})");
    auto nested = SNGraphObject::graphObject();
    nested->setObject(Value::array({Value(tinyImage())}), "images");
    action->setObject(Value(nested), "extra");
    // The image sits two levels down, in an array inside a nested object, and still counts.
    EXPECT_FALSE(ogParams(action)->appBridgeVersion());

    installNativeApp({"20130214"});
    EXPECT_FALSE(ogParams(action)->appBridgeVersion());  // beta feature 2 off
    SNSettings::enableBetaFeature(2);
    SNSettings::setLoggingBehavior({SNLoggingBehaviorDeveloperErrors});
    // With the beta feature on, the version is still refused, now with a developer error logged.
    EXPECT_FALSE(ogParams(action)->appBridgeVersion());
    EXPECT_TRUE(log_->mentions("the current Facebook app does not support embedding UIImages."));
    // The same action without the image gets the installed version.
    EXPECT_EQ(ogParams(object(R"({"card": {"id": "5"}})"))->appBridgeVersion(), std::optional<std::string>("20130214"));
}

TEST_F(SNDialogsTest, WithoutTheApplicationEveryNativeDialogDeclines) {
    // The session is open, so what declines below is the missing application.
    openActiveSession();
    auto share = std::make_shared<SNShareDialogParams>();
    share->setLink(NSURL::URLWithString("http://site.example/card/1"));
    auto og = ogParams(object(R"({"card":{"id":"5"}})"));
    bool handlerCalled = false;
    auto handler = [&](const std::shared_ptr<SNAppCall>&, const Value&, const std::shared_ptr<NSError>&) {
        handlerCalled = true;
    };

    // The two can... calls record no events: the four present calls give two events under each
    // name, one for each pair of calls.
    EXPECT_FALSE(SNDialogs::canPresentShareDialogWithParams(share));
    EXPECT_FALSE(SNDialogs::canPresentShareDialogWithOpenGraphActionParams(og));
    EXPECT_FALSE(SNDialogs::presentShareDialogWithParams(share, Value(), handler));
    EXPECT_FALSE(SNDialogs::presentShareDialogWithLink(NSURL::URLWithString("http://site.example/"), handler));
    EXPECT_FALSE(SNDialogs::presentShareDialogWithOpenGraphActionParams(og, Value(), handler));
    EXPECT_FALSE(SNDialogs::presentShareDialogWithOpenGraphAction(object(R"({"card":{"id":"5"}})"), "quindara:favorite",
                                                                  "card", handler));
    EXPECT_TRUE(opener_->urls().empty());

    auto shares = implicitEvents("fb_dialogs_present_share");
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0]["fb_dialog_outcome"], Value("Failed"));
    auto ogShares = implicitEvents("fb_dialogs_present_share_og");
    ASSERT_EQ(ogShares.size(), 2u);
    EXPECT_EQ(ogShares[0]["fb_dialog_outcome"], Value("Failed"));

    // The system's share sheet is missing too: refused with the reason.
    EXPECT_FALSE(SNDialogs::canPresentOSIntegratedShareDialogWithSession(nullptr));
    EXPECT_FALSE(SNNativeDialogs::canPresentShareDialogWithSession(nullptr));
    std::vector<std::pair<long, std::shared_ptr<NSError>>> results;
    auto controller = std::make_shared<UIViewController>();
    // The handler runs once, before the call returns, with the error result and the not supported
    // reason.
    EXPECT_FALSE(SNNativeDialogs::presentShareDialogModallyFrom(
        controller, std::string("text"), nullptr, NSURL::URLWithString("http://site.example/"),
        [&](long result, const std::shared_ptr<NSError>& error) { results.emplace_back(result, error); }));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, SNOSIntegratedShareDialogResultError);
    EXPECT_EQ(results[0].second->code(), SNErrorDialog);
    EXPECT_EQ(results[0].second->userInfo()[SNErrorDialogReasonKey], Value(SNErrorDialogNotSupported));
    EXPECT_FALSE(controller->presentedViewController());
    // Spinning afterwards shows that no bridge handler is called later either.
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_FALSE(handlerCalled);
}

TEST_F(SNDialogsTest, WithTheApplicationAShareGoesOutThroughTheBridge) {
    openActiveSession();
    installNativeApp({"20130410"});
    std::vector<std::shared_ptr<SNAppCall>> answered;
    Value answeredResults;
    auto call = SNDialogs::presentShareDialogWithLink(
        NSURL::URLWithString("http://site.example/card/1"), std::string("Card"), std::nullopt, std::nullopt, nullptr,
        Value::dictionary({{"from", "grid"}}),
        [&](const std::shared_ptr<SNAppCall>& done, const Value& results, const std::shared_ptr<NSError>& error) {
            answered.push_back(done);
            answeredResults = results;
            EXPECT_FALSE(error);
        });
    ASSERT_TRUE(call);
    // The URL reaches the opener only through the main run loop, so the test spins until one
    // appears.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !opener_->urls().empty(); }));
    const std::string url = opener_->urls()[0];
    // The scheme carries the installed version and the path carries the dialog method.
    EXPECT_EQ(url.rfind("fbapi20130410://dialog/share?", 0), 0u);
    EXPECT_EQ(SNUtility::simpleJSONDecode(queryOf(url)["method_args"].stringValue())->operator[]("name"), Value("Card"));
    EXPECT_EQ(implicitEvents("fb_dialogs_present_share").back()["fb_dialog_outcome"], Value("Completed"));

    // The answer carries the call's ID as action_id, which is how the waiting handler is matched.
    auto answer = sealedAnswer("share", "20130410",
                               AppBridgeTest::answer(Value::dictionary({{"action_id", call->ID()}}),
                                                     Value::dictionary({{"completionGesture", "post"}})));
    // handleOpenURL accepts the answer and calls the handler exactly once with its results.
    EXPECT_TRUE(SNSession::activeSession()->handleOpenURL(*answer));
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0], call);
    EXPECT_EQ(answeredResults["completionGesture"], Value("post"));
}

TEST_F(SNDialogsTest, AnInvalidOpenGraphShareIsReportedAtOnceAndNotSent) {
    openActiveSession();
    installNativeApp({"20130410"});
    std::shared_ptr<NSError> reported;
    std::shared_ptr<SNAppCall> reportedCall;
    auto call = SNDialogs::presentShareDialogWithOpenGraphAction(
        object(R"({"card":{"title":"no reference"}})"), "quindara:favorite", "card",
        [&](const std::shared_ptr<SNAppCall>& done, const Value&, const std::shared_ptr<NSError>& error) {
            reportedCall = done;
            reported = error;
        });
    ASSERT_TRUE(call);
    // The handler has already run synchronously, with the returned call and the validation error.
    EXPECT_EQ(reportedCall, call);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->userInfo()[SNErrorDialogReasonKey], Value(SNErrorDialogInvalidOpenGraphObject));
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_TRUE(opener_->urls().empty());
    // The event still records "Completed", even though no URL was opened.
    EXPECT_EQ(implicitEvents("fb_dialogs_present_share_og").back()["fb_dialog_outcome"], Value("Completed"));
}

TEST_F(SNDialogsTest, RestrictedTreatmentRefusesEveryDialog) {
    installNativeApp({"20131219"});
    SNSettings::setrestrictedTreatment(1);
    auto share = std::make_shared<SNShareDialogParams>();
    EXPECT_FALSE(SNDialogs::canPresentShareDialogWithParams(share));
    std::vector<std::shared_ptr<NSError>> errors;
    auto handler = [&](const std::shared_ptr<SNAppCall>& call, const Value&, const std::shared_ptr<NSError>& error) {
        EXPECT_FALSE(call);
        errors.push_back(error);
    };
    EXPECT_FALSE(SNDialogs::presentShareDialogWithParams(share, Value(), handler));
    // Here the refusal comes asynchronously, unlike the missing-application case, and the handler
    // gets no call.
    EXPECT_TRUE(errors.empty());  // told later, on the main queue
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return errors.size() == 1; }));
    EXPECT_EQ(errors[0]->code(), SNErrorBlockedByRestrictedTreatment);

    // The share sheet too, even where the system has one: result 1 with error 15, nothing shown.
    SNDynamicFrameworkLoader::registerClass("Social", "SLComposeViewController", [] { return nullptr; });
    SNDynamicFrameworkLoader::registerStringConstant("Social", "SLServiceTypeFacebook", SLServiceTypeFacebook);
    std::vector<std::pair<SNOSIntegratedShareDialogResult, std::shared_ptr<NSError>>> results;
    auto controller = std::make_shared<UIViewController>();
    EXPECT_FALSE(SNDialogs::presentOSIntegratedShareDialogModallyFrom(
        controller, std::string("hi"), nullptr, nullptr,
        [&](SNOSIntegratedShareDialogResult result, const std::shared_ptr<NSError>& error) {
            results.emplace_back(result, error);
        }));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return results.size() == 1; }));
    // A refused sheet reports cancellation with the restricted treatment error, and nothing is
    // presented.
    EXPECT_EQ(results[0].first, SNOSIntegratedShareDialogResultCancelled);
    EXPECT_EQ(results[0].second->code(), SNErrorBlockedByRestrictedTreatment);
    EXPECT_FALSE(controller->presentedViewController());
    // Restricted treatment is a global setting, so it is turned off again for the tests that
    // follow.
    SNSettings::setrestrictedTreatment(0);
}

TEST_F(SNDialogsTest, TheAbstractParametersMustBeSubclassed) {
    SNDialogsParams params;
    // validate on the base class reports no error; only the other two members throw.
    EXPECT_FALSE(params.validate());
    try {
        params.dictionaryMethodArgs();
        FAIL() << "expected an exception";
    } catch (const NSException& exception) {
        EXPECT_EQ(exception.reason(), "You must override dictionaryMethodArgs in a subclass");
    }
    EXPECT_THROW(params.appBridgeVersion(), NSException);
}
