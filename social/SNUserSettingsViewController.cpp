/*
 * Builds and runs the login/logout settings screen. create() sets up two handlers that reach the
 * screen only through one shared weak reference. viewDidLoad() lays out the logo, picture, status
 * label and button, then tries a silent session open and subscribes to the active-session open and
 * close notifications. Every session change and every reply to the "me" request ends in
 * updateControls(), which redraws from the active session and the cached me_ record. A button tap
 * closes the open session or opens one with login UI, and openSession() and sessionStateChanged()
 * keep attemptingLogin_ so the delegate hears of a login only for an attempt this screen began.
 */
#include "social/SNUserSettingsViewController.h"

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNProfilePictureView.h"
#include "social/SNUtility.h"

namespace {

// Converts 0–255 channel values into the 0–1 fractions that colorWithRed takes, fully opaque; for
// example 59, 89, 152 gives about 0.231, 0.349, 0.596.
std::shared_ptr<UIColor> rgb(int red, int green, int blue) {
    return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

}  // namespace

SNUserSettingsViewController::SNUserSettingsViewController(Passkey) {}

// initializeBlocks() needs the object to be owned by a shared_ptr already, so it runs here after
// make_shared and not in the constructor. A missing resource bundle is only logged: bundle_ stays
// null, texts fall back to their defaults and bundleImage() returns null.
std::shared_ptr<SNUserSettingsViewController> SNUserSettingsViewController::create() {
    auto controller = std::make_shared<SNUserSettingsViewController>(Passkey{});
    controller->initializeBlocks();
    controller->setCancelButton(nullptr);
    controller->attemptingLogin_ = false;
    if (auto path = NSBundle::mainBundle()->pathForResource(kResourceBundleName, "bundle"))
        controller->bundle_ = NSBundle::bundleWithPath(*path);
    else
        NSLog("WARNING: SNUserSettingsViewController could not find SNUserSettingsViewResources.bundle");
    return controller;
}

SNUserSettingsViewController::~SNUserSettingsViewController() {
    // Let go of the shared reference, so a session that outlives the screen never calls back into it.
    if (sessionStateHandler_) sessionStateHandler_(nullptr, SNSessionStateClosed, nullptr);
    sessionNotifications_.clear();
}

void SNUserSettingsViewController::initializeBlocks() {
    // The weak reference lives in its own shared object that both handlers capture. Resetting it
    // once, on the null session the destructor sends, cuts off every copy of the handlers,
    // including copies the session keeps.
    auto screen = std::make_shared<std::weak_ptr<SNUserSettingsViewController>>(
        sharedFromThis<SNUserSettingsViewController>());
    sessionStateHandler_ = [screen](const std::shared_ptr<SNSession>& session, SNSessionState state,
                                    const std::shared_ptr<NSError>& error) {
        // A null session is the destructor's signal, not a real state change.
        if (!session) {
            screen->reset();
            return;
        }
        if (auto self = screen->lock()) self->sessionStateChanged(session, state, error);
    };
    requestHandler_ = [screen](const std::shared_ptr<SNRequestConnection>&, const Value& result,
                               const std::shared_ptr<NSError>&) {
        // Replies that are not a graph object, failures included, leave the screen unchanged.
        auto me = result.objectAs<SNGraphObject>();
        if (!me) return;
        if (auto self = screen->lock()) {
            self->me_ = me;
            // The second updateControls() finds me_ set, so it shows the name and picture instead
            // of requesting again.
            self->updateControls();
        }
    };
}

// Held weakly here, and also handed to the base controller.
void SNUserSettingsViewController::setDelegate(const std::shared_ptr<SNUserSettingsDelegate>& delegate) {
    delegate_ = delegate;
    setViewControllerDelegate(delegate);
}

std::string SNUserSettingsViewController::localizedText(const std::string& key, const std::string& defaultText) const {
    return SNUtility::localizedStringForKey(key, defaultText, bundle_);
}

// Resolves a path inside the resource bundle, such as "images/facebook-logo.png" under its
// bundlePath. Returns null when there is no bundle or the file does not load.
std::shared_ptr<UIImage> SNUserSettingsViewController::bundleImage(const std::string& path) const {
    if (!bundle_) return nullptr;
    return UIImage::imageWithContentsOfFile(bundle_->bundlePath() + "/" + path);
}

void SNUserSettingsViewController::viewDidLoad() {
    SNViewController::viewDidLoad();
    // With no presenting controller, the done button is removed.
    if (!presentingViewController()) setDoneButton(nullptr);
    view()->setBackgroundColor(rgb(59, 89, 152));
    const auto& canvas = canvasView();
    const CGRect canvasBounds = canvas->bounds();

    backgroundImageView_ = std::make_shared<UIImageView>(canvasBounds);
    backgroundImageView_->setUserInteractionEnabled(false);
    backgroundImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    canvas->addSubview(backgroundImageView_);
    updateBackgroundImage();

    // Centred horizontally at y 68: on a 320-point canvas, a 100-point-wide logo starts at x 110.
    auto logo = std::make_shared<UIImageView>(bundleImage("images/facebook-logo.png"));
    CGRect logoFrame = logo->frame();
    logoFrame.origin = CGPointMake((canvasBounds.size.width - logoFrame.size.width) / 2, 68);
    logo->setFrame(logoFrame);
    logo->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    canvas->addSubview(logo);

    // The container spans the canvas width from y 135 and is 110 points tall. The 64-point square
    // picture sits at its top centre (x 128 when 320 wide), and the label sits 14 points below it,
    // at y 78.
    auto container = std::make_shared<UIView>(CGRectMake(0, 135, canvasBounds.size.width, 110));
    container->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    profilePicture_ = SNProfilePictureView::initWithProfileID(std::nullopt, SNProfilePictureCroppingSquare);
    profilePicture_->setFrame(CGRectMake(container->bounds().size.width / 2 - 32, 0, 64, 64));
    container->addSubview(profilePicture_);

    connectedStateLabel_ = std::make_shared<UILabel>(
        CGRectMake(0, profilePicture_->frame().size.height + 14, container->bounds().size.width, 20));
    connectedStateLabel_->setBackgroundColor(UIColor::clearColor());
    connectedStateLabel_->setTextAlignment(NSTextAlignmentCenter);
    connectedStateLabel_->setNumberOfLines(0);
    connectedStateLabel_->setFont(UIFont::boldSystemFontOfSize(16));
    connectedStateLabel_->setShadowColor(UIColor::blackColor());
    connectedStateLabel_->setShadowOffset(CGSizeMake(0, -1));
    container->addSubview(connectedStateLabel_);
    canvas->addSubview(container);

    auto normal = bundleImage("images/silver-button-normal.png");
    auto pressed = bundleImage("images/silver-button-pressed.png");
    loginLogoutButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    loginLogoutButton_->setBackgroundImage(normal, UIControlStateNormal);
    loginLogoutButton_->setBackgroundImage(pressed, UIControlStateHighlighted);
    // Both images are null without the bundle, which leaves a zero-size button. The x is floored
    // so a centred button lands on whole points: (320 − 299) / 2 = 10.5 becomes 10.
    const CGSize buttonSize = pressed ? pressed->size() : CGSizeMake(0, 0);
    loginLogoutButton_->setFrame(CGRectMake(std::floor((canvasBounds.size.width - buttonSize.width) / 2), 285,
                                            buttonSize.width, buttonSize.height));
    loginLogoutButton_->addTarget(sharedFromThis<SNUserSettingsViewController>(), "loginLogoutButtonPressed:",
                                  &SNUserSettingsViewController::loginLogoutButtonPressed,
                                  UIControlEventTouchUpInside);
    loginLogoutButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                            UIViewAutoresizingFlexibleRightMargin);
    loginLogoutButton_->setTitleColor(rgb(75, 81, 100), UIControlStateNormal);
    loginLogoutButton_->titleLabel()->setFont(UIFont::boldSystemFontOfSize(18));
    loginLogoutButton_->setTitleShadowColor(rgb(212, 218, 225), UIControlStateNormal);
    loginLogoutButton_->titleLabel()->setShadowOffset(CGSizeMake(0, 1));
    canvas->addSubview(loginLogoutButton_);

    // A silent open can only succeed from a cached token; when a session is already open, nothing
    // is attempted.
    if (!SNSession::activeSessionIfOpen()) openSession(false);

    // The observers hold the screen weakly, and their tokens are kept in sessionNotifications_;
    // either active-session notification redraws the controls.
    std::weak_ptr<SNUserSettingsViewController> weakSelf = sharedFromThis<SNUserSettingsViewController>();
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : {SNSessionDidBecomeOpenActiveSessionNotification,
                             SNSessionDidBecomeClosedActiveSessionNotification}) {
        sessionNotifications_.push_back(
            center->addObserverForName(name, nullptr, nullptr, [weakSelf](const NSNotification& notification) {
                if (auto self = weakSelf.lock()) self->handleActiveSessionStateChanged(notification);
            }));
    }
    updateControls();
}

void SNUserSettingsViewController::viewWillAppear(bool animated) {
    SNViewController::viewWillAppear(animated);
    logUsage("view_will_appear", true);
}

// Logs one key/value usage event, tied to whatever active session exists, open or not.
void SNUserSettingsViewController::logUsage(const char* key, bool value) {
    logImplicitEvent(kUsageEventName, Value::dictionary({{key, value}}), SNSession::activeSessionIfExists());
}

void SNUserSettingsViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation,
                                                                    double duration) {
    SNViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Switches the picture for the target orientation before the rotation runs, while
    // interfaceOrientation() would still report the old one.
    if (backgroundImageView_) backgroundImageView_->setImage(bundleImage(backgroundImageName(orientation)));
}

unsigned long SNUserSettingsViewController::supportedInterfaceOrientations() const {
    // Pads may rotate to any orientation; other devices stay in portrait.
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad
               ? UIInterfaceOrientationMaskAll
               : static_cast<unsigned long>(UIInterfaceOrientationMaskPortrait);
}

// Every orientation other than the two portrait ones picks the landscape picture; for example, a
// pad in landscape gives "images/loginBackgroundIPadLandscape.jpg".
std::string SNUserSettingsViewController::backgroundImageName(UIInterfaceOrientation orientation) {
    const bool portrait = orientation == UIInterfaceOrientationPortrait ||
                          orientation == UIInterfaceOrientationPortraitUpsideDown;
    const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
    return fmt::format("images/loginBackground{}{}.jpg", pad ? "IPad" : "IPhone", portrait ? "Portrait" : "Landscape");
}

void SNUserSettingsViewController::updateBackgroundImage() {
    if (backgroundImageView_) backgroundImageView_->setImage(bundleImage(backgroundImageName(interfaceOrientation())));
}

void SNUserSettingsViewController::handleActiveSessionStateChanged(const NSNotification&) { updateControls(); }

void SNUserSettingsViewController::updateControls() {
    // Does nothing until viewDidLoad has built the controls, because notifications and the request
    // reply can arrive earlier.
    if (!isViewLoaded() || !connectedStateLabel_) return;
    const CGFloat pictureHeight = profilePicture_->frame().size.height;
    if (SNSession::activeSessionIfOpen()) {
        loginLogoutButton_->setTitle(localizedText("SNUSVC:LogOut", "Log Out"), UIControlStateNormal);
        connectedStateLabel_->setTextColor(UIColor::whiteColor());
        connectedStateLabel_->setShadowColor(UIColor::blackColor());
        CGRect frame = connectedStateLabel_->frame();
        // With a session open, the label sits 16 points below the picture (y 80 for the 64-point
        // picture), two points lower than in the initial layout.
        connectedStateLabel_->setFrame(CGRectMake(0, pictureHeight + 16, frame.size.width, 20));
        profilePicture_->setHidden(false);
        if (me_) {
            connectedStateLabel_->setText(me_->objectForKey("name").stringValue());
            Value identifier = me_->objectForKey("id");
            profilePicture_->setProfileID(identifier.isNull() ? std::nullopt
                                                              : std::optional<std::string>(identifier.stringValue()));
        } else {
            // Until the "me" record arrives, a generic text is shown and the record is requested;
            // each redraw in this state starts another request.
            connectedStateLabel_->setText(localizedText("SNUSVC:LoggedIn", "Logged in"));
            profilePicture_->setProfileID(std::nullopt);
            if (auto request = SNRequest::requestForMe()) request->startWithCompletionHandler(requestHandler_);
        }
    } else {
        // Forgetting the record makes the next login fetch the current user again.
        me_ = nullptr;
        connectedStateLabel_->setTextColor(rgb(166, 174, 215));
        connectedStateLabel_->setShadowColor(nullptr);
        // Centred in its container, the picture being hidden.
        if (auto container = connectedStateLabel_->superview()) {
            CGRect frame = connectedStateLabel_->frame();
            // For example, a 20-point label in the 110-point container gets y 45.
            frame.origin.y = (container->bounds().size.height - frame.size.height) / 2;
            connectedStateLabel_->setFrame(frame);
        }
        profilePicture_->setHidden(true);
        profilePicture_->setProfileID(std::nullopt);
        connectedStateLabel_->setText(localizedText("SNUSVC:NotLoggedIn", "Not logged in"));
        loginLogoutButton_->setTitle(localizedText("SNUSVC:LogIn", "Log In..."), UIControlStateNormal);
    }
}

void SNUserSettingsViewController::loginLogoutButtonPressed() {
    // Logout: the delegate hears "will" and "did" around closing the session and clearing its
    // stored token; the close notification that follows redraws the controls.
    if (auto open = SNSession::activeSessionIfOpen()) {
        logUsage("logging_in", false);
        if (auto delegate = delegate_.lock()) delegate->loginViewControllerWillLogUserOut(*this);
        open->closeAndClearTokenInformation();
        if (auto delegate = delegate_.lock()) delegate->loginViewControllerDidLogUserOut(*this);
    } else {
        logUsage("logging_in", true);
        openSession(true);
    }
}

// Permissions are chosen in this order: permissions_ when set, else the publish list when it is
// non-empty (with the read ones merged in), else the read list, which may be unset.
void SNUserSettingsViewController::openSession(bool allowLoginUI) {
    if (auto delegate = delegate_.lock()) delegate->loginViewControllerWillAttemptToLogUserIn(*this);
    attemptingLogin_ = true;
    const bool hasPublish = publishPermissions_ && !publishPermissions_->empty();
    bool open = false;
    try {
        if (permissions_) {
            open = SNSession::openActiveSessionWithPermissions(permissions_, allowLoginUI, defaultAudience_,
                                                               sessionStateHandler_);
        } else if (hasPublish) {
            std::vector<std::string> all = *publishPermissions_;
            if (readPermissions_) {
                // Merging through a set drops duplicates and sorts the names: publish
                // {"publish_actions"} with read {"email", "publish_actions"} gives {"email",
                // "publish_actions"}.
                std::set<std::string> both(all.begin(), all.end());
                both.insert(readPermissions_->begin(), readPermissions_->end());
                all.assign(both.begin(), both.end());
            }
            open = SNSession::openActiveSessionWithPublishPermissions(all, defaultAudience_, allowLoginUI,
                                                                      sessionStateHandler_);
        } else {
            open = SNSession::openActiveSessionWithReadPermissions(readPermissions_, allowLoginUI, sessionStateHandler_);
        }
    } catch (const NSException& exception) {
        // Permissions the session refuses (publish ones without an audience)
        // are reported, never allowed to end the program from a tap.
        attemptingLogin_ = false;
        if (auto delegate = delegate_.lock())
            delegate->loginViewControllerReceivedError(
                *this, SNMakeError(SNErrorInvalid, Value::dictionary({{"NSLocalizedDescription", exception.reason()}})));
        return;
    }
    // Without login UI only a cached token opens, and that happens at once:
    // otherwise no login is under way, and a later one from elsewhere is not this screen's.
    if (!allowLoginUI && !open) attemptingLogin_ = false;
}

// Errors reach the delegate in every case, but a state change counts only during an attempt this
// screen began.
void SNUserSettingsViewController::sessionStateChanged(const std::shared_ptr<SNSession>&, SNSessionState state,
                                                       const std::shared_ptr<NSError>& error) {
    if (error) {
        if (auto delegate = delegate_.lock()) delegate->loginViewControllerReceivedError(*this, error);
    }
    if (!attemptingLogin_) return;
    // An open state ends the attempt as a login; a terminal state ends it quietly, with no
    // delegate call.
    if (state & SNSessionStateOpenBit) {
        attemptingLogin_ = false;
        if (auto delegate = delegate_.lock()) delegate->loginViewControllerDidLogUserIn(*this);
    } else if (state & SNSessionStateTerminalBit) {
        attemptingLogin_ = false;
    }
}
