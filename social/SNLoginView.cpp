/*
 * A sign-in button view that follows the active session. initialize opens a cached session, wires
 * the view to the active session, and subscribes to the set and unset notifications that rewire
 * it. Key-value observation of the session's "state" drives sessionStateChanged, which updates the
 * caption, fetches "me" and reports to the delegate. A press either opens the active session with
 * the configured permissions or shows a log-out action sheet, whose index-0 dismissal closes the
 * session. The session, state-handler and request callbacks capture the view weakly.
 */
#include "social/SNLoginView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "social/SNAppEvents.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNLoginViewButtonPNG.h"
#include "social/SNLoginViewButtonPressedPNG.h"
#include "social/SNRequestConnection.h"
#include "social/SNShadowLabel.h"
#include "social/SNUtility.h"

namespace {

constexpr const char* kCaptionFontName = "HelveticaNeue-Bold";
constexpr CGFloat kCaptionFontSize = 14;

// Shared by every login view: computed by the first one set up.
CGSize& sharedMinimumSize() {
    // Stays zero until some view's initialize computes it. Every later view overwrites it with the
    // same fonts and images.
    static CGSize size = CGSizeZero;
    return size;
}

// Without the button image, layout uses a 46 by 46 logo area.
CGSize imageSize(const std::shared_ptr<UIImage>& image) { return image ? image->size() : CGSizeMake(46, 46); }

}  // namespace

// Builds only the bare view. The create functions call initialize after make_shared, because
// initialize needs sharedFromThis, which works only once a shared_ptr owns the object.
SNLoginView::SNLoginView(Passkey, CGRect frame) : UIView(frame) {}

std::shared_ptr<SNLoginView> SNLoginView::create(CGRect frame) {
    auto view = std::make_shared<SNLoginView>(Passkey{}, frame);
    view->initialize();
    return view;
}

std::shared_ptr<SNLoginView> SNLoginView::initWithPermissions(SNPermissions permissions) {
    // Starts with a zero frame; initialize widens it to the shared minimum size.
    auto view = std::make_shared<SNLoginView>(Passkey{}, CGRectZero);
    view->permissions_ = std::move(permissions);
    view->initialize();
    return view;
}

std::shared_ptr<SNLoginView> SNLoginView::initWithReadPermissions(SNPermissions readPermissions) {
    auto view = std::make_shared<SNLoginView>(Passkey{}, CGRectZero);
    view->readPermissions_ = std::move(readPermissions);
    view->initialize();
    return view;
}

std::shared_ptr<SNLoginView> SNLoginView::initWithPublishPermissions(SNPermissions publishPermissions,
                                                                     int defaultAudience) {
    auto view = std::make_shared<SNLoginView>(Passkey{}, CGRectZero);
    view->publishPermissions_ = std::move(publishPermissions);
    view->defaultAudience_ = defaultAudience;
    view->initialize();
    return view;
}

SNLoginView::~SNLoginView() {
    // Dropping the notification tokens first keeps notification handlers from reaching the view
    // while its state is being torn down.
    notifications_.clear();
    if (request_) request_->cancel();
    sessionStateObservation_.invalidate();
}

std::shared_ptr<UIFont> SNLoginView::captionFont() const {
    // The face may be missing on this machine: the system's bold face of the same size stands in.
    if (auto font = UIFont::fontWithName(kCaptionFontName, kCaptionFontSize)) return font;
    return UIFont::boldSystemFontOfSize(kCaptionFontSize);
}

void SNLoginView::initialize() {
    // button_ is set only near the end of a run, so initialize does its work once per view.
    if (button_) return;
    setAutoresizesSubviews(true);
    setClipsToBounds(true);

    std::weak_ptr<SNLoginView> weakSelf = sharedFromThis<SNLoginView>();
    // The handlers outlive the view inside sessions and connections: they hold it weakly.
    sessionStateHandler_ = [weakSelf](const std::shared_ptr<SNSession>& session, SNSessionState,
                                      const std::shared_ptr<NSError>& error) {
        auto self = weakSelf.lock();
        if (!self || !session) return;
        if (error) self->informDelegateOfError(error);
    };
    // On success, the result becomes the user and only loginViewFetchedUserInfo is sent. On
    // failure, the user is dropped and the error is reported only while the session is still open.
    // Either way request_ is cleared.
    requestHandler_ = [weakSelf](const std::shared_ptr<SNRequestConnection>&, const Value& result,
                                 const std::shared_ptr<NSError>& error) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (!result.isNull() && !error) {
            self->user_ = SNGraphObject::graphObjectWrappingDictionary(result);
            self->informDelegate(true);
        } else {
            self->user_ = nullptr;
            if (self->session_ && self->session_->isOpen()) self->informDelegateOfError(error);
        }
        self->request_ = nullptr;
    };

    // A cached token opens the active session without any login UI.
    if (!SNSession::activeSessionIfOpen())
        SNSession::openActiveSessionWithReadPermissions(std::nullopt, false, sessionStateHandler_);

    // Passing an empty userInfo means a session whose token was loaded from the cache is opened
    // here.
    wireViewForSession(SNSession::activeSession(), Value());
    auto center = NSNotificationCenter::defaultCenter();
    notifications_.push_back(center->addObserverForName(
        SNSessionDidSetActiveSessionNotification, nullptr, nullptr, [weakSelf](const NSNotification& notification) {
            if (auto self = weakSelf.lock()) self->handleActiveSessionSetNotifications(notification);
        }));
    notifications_.push_back(center->addObserverForName(
        SNSessionDidUnsetActiveSessionNotification, nullptr, nullptr, [weakSelf](const NSNotification& notification) {
            if (auto self = weakSelf.lock()) self->handleActiveSessionUnsetNotifications(notification);
        }));

    auto normal = SNLoginViewButtonPNG::image();
    auto pressed = SNLoginViewButtonPressedPNG::image();
    const CGSize picture = imageSize(normal);
    // The 40-point left cap keeps the logo from stretching; only the middle of the image grows
    // with the width.
    const UIEdgeInsets caps = UIEdgeInsetsMake(4, 40, 4, 4);
    button_ = UIButton::buttonWithType(UIButtonTypeCustom);
    button_->addTarget(sharedFromThis<SNLoginView>(), "buttonPressed:", &SNLoginView::buttonPressed,
                       UIControlEventTouchUpInside);
    button_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentFill);
    button_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    if (normal) button_->setBackgroundImage(normal->resizableImageWithCapInsets(caps), UIControlStateNormal);
    if (pressed) button_->setBackgroundImage(pressed->resizableImageWithCapInsets(caps), UIControlStateHighlighted);

    auto font = captionFont();
    CGFloat textWidth = std::max(sizeWithFont(logInText(), font).width, sizeWithFont(logOutText(), font).width);
    // The width is the longer caption, rounded up, plus the logo plus 28 points of padding. For
    // example, a caption 100.3 wide with a 46-point logo gives 101 + 46 + 12 + 16 = 175.
    sharedMinimumSize() = CGSizeMake(std::ceil(textWidth) + picture.width + 12 + 16, picture.height);

    label_ = std::make_shared<SNShadowLabel>();
    label_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    label_->setTextAlignment(NSTextAlignmentCenter);
    label_->setBackgroundColor(UIColor::clearColor());
    label_->setFont(font);
    label_->setTextColor(UIColor::whiteColor());

    CGRect bounds = frame();
    // The height always becomes the logo's height, and the width never drops below the minimum.
    bounds.size = CGSizeMake(std::max(bounds.size.width, sharedMinimumSize().width), picture.height);
    setFrame(bounds);
    button_->setFrame(this->bounds());
    // The label overlaps the logo's right edge by 13 points. For example, a view 175 wide with a
    // 46-point logo puts the label at x 33 with width 125.
    label_->setFrame(CGRectMake(picture.width - 13, -1, bounds.size.width - picture.width - 4, picture.height));
    addSubview(button_);
    addSubview(label_);
    setBackgroundColor(UIColor::clearColor());

    // session_ was set by wireViewForSession above, so an already open session fetches "me" at
    // once.
    if (session_ && session_->isOpen()) fetchMeInfo();
    configureViewForStateLoggedIn(session_ && session_->isOpen());
    // Set last, so it replaces the member's initial behaviour for every view; setLoginBehavior
    // after creation still takes effect.
    loginBehavior_ = SNSessionLoginBehaviorUseSystemAccountIfPresent;
}

CGSize SNLoginView::minimumSize() { return sharedMinimumSize(); }

CGSize SNLoginView::sizeThatFits(CGSize) const { return sharedMinimumSize(); }

// The view reports its current bounds, so its size is whatever initialize or its owner set.
CGSize SNLoginView::intrinsicContentSize() const { return bounds().size; }

void SNLoginView::setDelegate(const std::shared_ptr<SNLoginViewDelegate>& delegate) {
    // Setting the same live delegate again, or clearing an already empty one, schedules nothing.
    if (delegate == delegate_.lock() && !delegate_.expired()) return;
    if (!delegate && delegate_.expired()) return;
    delegate_ = delegate;
    std::weak_ptr<SNLoginView> weakSelf = sharedFromThis<SNLoginView>();
    // 10,000,000 nanoseconds is 10 ms. The call reports only if the open state differs from the
    // last one reported to a delegate.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 10'000'000), dispatch_get_main_queue(), [weakSelf] {
        if (auto self = weakSelf.lock()) self->informDelegate(false);
    });
}

std::string SNLoginView::logInText() const {
    return SNUtility::localizedStringForKey("SNLV:LogInButton", "Log in with Facebook");
}

std::string SNLoginView::logOutText() const { return SNUtility::localizedStringForKey("SNLV:LogOutButton", "Log out"); }

void SNLoginView::configureViewForStateLoggedIn(bool isLoggedIn) {
    if (isLoggedIn) {
        label_->setText(logOutText());
    } else {
        label_->setText(logInText());
        // Signing out also forgets the fetched user, so a later sign-in does not report a stale
        // user.
        user_ = nullptr;
    }
}

void SNLoginView::fetchMeInfo() {
    if (!session_) return;
    auto connection = SNRequestConnection::create();
    connection->addRequest(SNRequest::create(session_, std::string("me")), requestHandler_);
    // Kept in request_ so that rewiring or destruction can cancel it.
    request_ = connection;
    connection->startWithCacheIdentity(std::string(kCacheIdentity), true);
}

void SNLoginView::informDelegate(bool userOnly) {
    auto delegate = delegate_.lock();
    if (userOnly) {
        if (delegate) delegate->loginViewFetchedUserInfo(*this, user_);
        return;
    }
    if (SNSession::activeSessionIfOpen()) {
        // lastObservedStateWasOpen_ starts empty, so the first call always reports. Repeated open
        // reports are suppressed; for example, open, open, closed sends only two messages. An
        // already fetched user follows the logged-in report.
        if (lastObservedStateWasOpen_ == true) return;
        lastObservedStateWasOpen_ = true;
        if (delegate) delegate->loginViewShowingLoggedInUser(*this);
        if (user_) informDelegate(true);
    } else {
        if (lastObservedStateWasOpen_ == false) return;
        lastObservedStateWasOpen_ = false;
        if (delegate) delegate->loginViewShowingLoggedOutUser(*this);
    }
}

void SNLoginView::informDelegateOfError(const std::shared_ptr<NSError>& error) {
    if (!error) return;
    if (auto delegate = delegate_.lock()) delegate->loginViewHandleError(*this, error);
}

void SNLoginView::wireViewForSessionWithoutOpening(const std::shared_ptr<SNSession>& session) {
    // The previous session's request and state observation are dropped before the new session is
    // stored, so only the current session can trigger sessionStateChanged.
    if (request_) request_->cancel();
    request_ = nullptr;
    sessionStateObservation_.invalidate();
    session_ = session;
    if (!session_) return;
    std::weak_ptr<SNLoginView> weakSelf = sharedFromThis<SNLoginView>();
    sessionStateObservation_ = session_->addObserver("state", NSKeyValueObservingOptionNew, [weakSelf](const KVOChange&) {
        if (auto self = weakSelf.lock()) self->sessionStateChanged();
    });
}

void SNLoginView::wireViewForSession(const std::shared_ptr<SNSession>& session, const Value& userInfo) {
    wireViewForSessionWithoutOpening(session);
    // A cached-token session is opened here unless the notification says it is already being
    // opened, which avoids opening it twice.
    if (session_ && session_->state() == SNSessionStateCreatedTokenLoaded &&
        !userInfo[SNSessionDidSetActiveSessionNotificationUserInfoIsOpening].boolValue())
        session_->openWithBehavior(loginBehavior_, sessionStateHandler_);
}

void SNLoginView::unwireViewForSession() {
    // The request is not cancelled here; wireViewForSessionWithoutOpening cancels it on the next
    // wiring.
    sessionStateObservation_.invalidate();
    session_ = nullptr;
}

void SNLoginView::handleActiveSessionSetNotifications(const NSNotification& notification) {
    auto session = std::dynamic_pointer_cast<SNSession>(notification.object());
    // A notification whose object is not a session is ignored.
    if (!session) return;
    wireViewForSession(session, notification.userInfo());
    // A session made active when already open changes no state the view would
    // hear of: show it now, or the button would offer a login to a signed-in user.
    if (session_ && session_->isOpen() && label_ && label_->text() != logOutText()) sessionStateChanged();
}

void SNLoginView::handleActiveSessionUnsetNotifications(const NSNotification&) { unwireViewForSession(); }

// Every state change ends in informDelegate(false), whose check against the last reported state
// keeps repeated changes from re-notifying.
void SNLoginView::sessionStateChanged() {
    if (session_ && session_->isOpen()) {
        fetchMeInfo();
        configureViewForStateLoggedIn(true);
    } else {
        configureViewForStateLoggedIn(false);
    }
    informDelegate(false);
}

void SNLoginView::buttonPressed() {
    auto active = SNSession::activeSession();
    // If the view is wired to a session other than the active one, the press only rewires and
    // refreshes the view; it neither logs in nor shows the sheet. The usage event is skipped as
    // well.
    if (session_ != active) {
        unwireViewForSession();
        wireViewForSession(active, Value());
        configureViewForStateLoggedIn(session_ && session_->isOpen());
        informDelegate(false);
        return;
    }
    const bool loggingIn = !(session_ && session_->isOpen());
    if (!loggingIn) {
        std::string title;
        if (user_ && user_->objectForKey("name").isText()) {
            // The text is a template with "%@" where the name goes; the name is put in as it is, never read as a template.
            title = SNUtility::localizedStringForKey("SNLV:LoggedInAs", "Logged in as %@");
            if (auto at = title.find("%@"); at != std::string::npos)
                title.replace(at, 2, user_->objectForKey("name").stringValue());
        } else
            title = SNUtility::localizedStringForKey("SNLV:LoggedInUsingFacebook", "Logged in using Facebook");
        actionSheet_ = std::make_shared<UIActionSheet>(
            title, sharedFromThis<SNLoginView>(), SNUtility::localizedStringForKey("SNLV:CancelAction", "Cancel"),
            SNUtility::localizedStringForKey("SNLV:LogOutAction", "Log out"));
        actionSheet_->showInView(sharedFromThis<SNLoginView>());
    } else {
        try {
            // Priority: explicit permissions first, then non-empty publish permissions merged with
            // read ones, and otherwise read permissions with no audience and true as the third
            // argument. For example, publish {"publish_actions"} plus read {"email"} becomes the
            // sorted list {"email","publish_actions"}, with duplicates collapsed.
            if (permissions_) {
                SNSession::openActiveSessionWithPermissionsLoginBehavior(permissions_, loginBehavior_, false,
                                                                         defaultAudience_, sessionStateHandler_);
            } else if (publishPermissions_ && !publishPermissions_->empty()) {
                std::set<std::string> both(publishPermissions_->begin(), publishPermissions_->end());
                if (readPermissions_) both.insert(readPermissions_->begin(), readPermissions_->end());
                SNSession::openActiveSessionWithPermissionsLoginBehavior(
                    std::vector<std::string>(both.begin(), both.end()), loginBehavior_, false, defaultAudience_,
                    sessionStateHandler_);
            } else {
                SNSession::openActiveSessionWithPermissionsLoginBehavior(readPermissions_, loginBehavior_, true,
                                                                         SNSessionDefaultAudienceNone,
                                                                         sessionStateHandler_);
            }
        } catch (const NSException& exception) {
            // A tap must never end the program: permissions the session refuses
            // (publish ones without an audience) reach the delegate as an error.
            informDelegateOfError(
                SNMakeError(SNErrorInvalid, Value::dictionary({{NSLocalizedDescriptionKey, exception.reason()}})));
        }
    }
    // Logged for both kinds of press, including a login attempt that threw.
    SNAppEvents::logImplicitEvent(kUsageEventName, std::nullopt, Value::dictionary({{"logging_in", loggingIn}}),
                                  nullptr);
}

void SNLoginView::actionSheetDidDismissWithButtonIndex(UIActionSheet&, long buttonIndex) {
    // Only button index 0 closes the active session and clears its token. Any other index just
    // dismisses the sheet.
    if (buttonIndex == 0) {
        if (auto active = SNSession::activeSessionIfExists()) active->closeAndClearTokenInformation();
    }
    // The sheet is released after every dismissal, so the next press builds a fresh one.
    actionSheet_ = nullptr;
}
