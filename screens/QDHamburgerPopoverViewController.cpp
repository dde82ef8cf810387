#include "screens/QDHamburgerPopoverViewController.h"

#include <fmt/format.h>

#include "common/QDAuthenticationManager.h"
#include "common/QDConfiguration.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UICollectionView.h"
#include "screens/QDAlertView.h"
#include "screens/QDPopoverCollectionViewCellVariants.h"
#include "screens/QDVerticalCollectionViewLayout.h"
#include "screens/UIApplication+AppDimensions.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "widgets/link_label/LLAttributedLabelDelegate.h"

namespace {

using Action = QDHamburgerPopoverViewController::Action;
using Row = QDHamburgerPopoverViewController::Row;

// Each row is this tall, and so is the footer, which is why the popover is one row taller than the
// measured list.
constexpr CGFloat kRowHeight = 44;
constexpr CGFloat kRowSpacing = 1;
// Indent of each row's text from the left edge of its cell.
constexpr long kTextPadding = 32;
constexpr CGFloat kFooterFontSize = 12.5;
const char* const kCopyright = "\u00a9 quindara";

QDConfiguration& settings() { return *QDConfiguration::sharedConfiguration(); }

// A setting that is missing, not text, or empty all give nullopt, so an empty value counts as
// unset.
std::optional<std::string> textSetting(const std::string& name) {
    const std::string* text = settings().configValueForName(name).ifText();
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

// A page of the site: "siteUrl" with the path appended.
std::optional<std::string> sitePage(const char* path) {
    // Without siteUrl every site page has no address, and its row only logs when tapped. The path
    // is appended as is, so a siteUrl ending in a slash gives a doubled slash.
    auto site = textSetting("siteUrl");
    if (!site) return std::nullopt;
    return *site + path;
}

// The deployment names the family's other sites, blog and support address;
// without a setting the family's public addresses stand.
std::string settingOr(const std::string& name, const std::string& fallback) {
    // Both a missing and an empty setting fall back.
    return textSetting(name).value_or(fallback);
}

// A nullopt address is kept in the row and is only noticed when the row is tapped, in open.
Row openRow(std::string title, std::string image, std::optional<std::string> address) {
    return Row{std::move(title), std::move(image), Action::OpenAddress, std::move(address)};
}

// Asked afresh at each call, so callers see the login state of that moment.
bool hasCredentials() { return QDAuthenticationManager::sharedInstance()->hasCredentials(); }

}  // namespace

QDHamburgerPopoverViewController::QDHamburgerPopoverViewController() {
    // Its size gives the section count. It matches the four entries later put in sections_.
    sectionTitles_ = {"profile", "about us", "connect", "quindara"};
    // Six rows, the longest profile list. loadView measures with these so the popover never has to
    // grow.
    loggedInProfileRows_ = {
        {"logout", "hamburger-logout", Action::Logout, std::nullopt},
        {"my homepage", "hamburger-homepage", Action::Homepage, std::nullopt},
        {"my saved pages", "hamburger-savedpages", Action::SavedPages, std::nullopt},
        {"my submissions", "hamburger-submissions", Action::Submissions, std::nullopt},
        {"my favorites", "hamburger-favorites", Action::Favorites, std::nullopt},
        {"my profile", "hamburger-profile", Action::Profile, std::nullopt},
    };
    // The login row reuses the logout image.
    loggedOutProfileRows_ = {
        {"login", "hamburger-logout", Action::Login, std::nullopt},
        {"register", "hamburger-register", Action::Register, std::nullopt},
        {"forgot login?", "hamburger-forgot", Action::ForgotLogin, std::nullopt},
    };
    // Addresses are resolved once, here, so a later change of siteUrl does not reach these rows.
    const std::vector<Row> about{
        {"gestures guide", "hamburger-gesture", Action::GesturesGuide, std::nullopt},
        openRow("about", "hamburger-about", sitePage("/about-ipad")),
        openRow("team", "hamburger-team", sitePage("/team")),
        openRow("faqs", "hamburger-faqs", sitePage("/faqs")),
        {"contact support", "hamburger-contact", Action::ContactSupport, std::nullopt},
        openRow("badges", "hamburger-badges", sitePage("/badges")),
        openRow("advertise", "hamburger-advertise", sitePage("/advertise")),
    };
    const std::vector<Row> connect{
        openRow("facebook", "hamburger-facebook", textSetting("facebookUrl")),
        openRow("twitter", "hamburger-twitter", textSetting("twitterUrl")),
        openRow("pinterest", "hamburger-pinterest", textSetting("pinterestUrl")),
        openRow("iphone app", "hamburger-iphone", textSetting("iphoneAppUrl")),
    };
    // Each of these has a fixed fallback, so these rows always have an address to open.
    const std::vector<Row> family{
        openRow("tamberlin", "hamburger-tamberlin", settingOr("tamberlinUrl", "https://www.tamberlin.com")),
        openRow("haskemont", "hamburger-haskemont", settingOr("haskemontUrl", "https://www.haskemont.com")),
        openRow("quorvane", "hamburger-quorvane", settingOr("quorvaneUrl", "https://www.quorvane.com")),
        openRow("brevilane", "hamburger-brevilane", settingOr("brevilaneUrl", "https://www.brevilane.com")),
        openRow("ostrevale", "hamburger-ostrevale", settingOr("ostrevaleUrl", "https://www.ostrevale.com")),
        openRow("blog", "hamburger-blog", settingOr("blogUrl", "https://blog.quindara.com")),
    };
    // sections_ holds copies. Section 0 starts as the logged-in rows and is overwritten by
    // loadView and updateProfileMenu.
    sections_ = {loggedInProfileRows_, about, connect, family};
    // The footer's two links open these. They are nullopt without siteUrl.
    termsAddress_ = sitePage("/terms");
    privacyAddress_ = sitePage("/privacy");
    // Shown in the no-mail alert and used as the composer's recipient.
    supportEmail_ = settingOr("supportEmail", "support@quindara.com");
}

QDHamburgerPopoverViewController::~QDHamburgerPopoverViewController() = default;

// The popover is as wide as the app's current size, read each time it is asked.
CGFloat QDHamburgerPopoverViewController::popoverWidth() const { return UIApplicationAppDimensions::currentSize().width; }

void QDHamburgerPopoverViewController::loadView() {
    // The list and the mail composer need the menu as a shared pointer, so this must run on an
    // object owned by one.
    auto self = sharedFromThis<QDHamburgerPopoverViewController>();
    auto layout = std::make_shared<QDVerticalCollectionViewLayout>();
    layout->setCellHeight(kRowHeight);
    layout->setCellSpacing(kRowSpacing);
    // Height 0 for now; the real frame is set once the layout has been measured.
    collectionView_ = std::make_shared<UICollectionView>(CGRectMake(0, 0, popoverWidth(), 0), layout);
    collectionView_->setDelegate(self);
    collectionView_->setDataSource(self);
    collectionView_->setBackgroundColor(UIColor::clearColor());
    // The identifiers "cell" and "header" must match the ones dequeued in cellForItemAtIndexPath
    // and viewForSupplementaryElementOfKind.
    collectionView_->registerClass<QDNoSelectionLightPopoverCollectionViewCell>("cell");
    collectionView_->registerClassForSupplementaryViewOfKind<QDHeaderPopoverCollectionViewCell>(
        QDVerticalCollectionViewLayout::kHeaderKind, "header");

    // Measured while the first column holds the six logged-in rows, so the
    // menu keeps its size whatever the login state.
    sections_[0] = loggedInProfileRows_;
    collectionView_->reloadData();
    // A layout pass attaches the layout to the list, so it can count the rows.
    collectionView_->layoutIfNeeded();
    // The list's full height for the current rows: four headers plus every row, with the layout's
    // spacing.
    const CGSize content = layout->collectionViewContentSize();
    const CGRect listFrame = CGRectMake(0, 0, content.width, content.height);
    // List plus one row for the footer. For example, a content height of 400 gives a popover of
    // 444.
    setContentSizeForViewInPopover(CGSizeMake(content.width, content.height + kRowHeight));
    collectionView_->setFrame(listFrame);

    // The container takes only the list's frame. The footer is placed at y = content.height,
    // directly below the list.
    auto container = std::make_shared<UIView>(listFrame);
    container->setBackgroundColor(UIColor::clearColor());
    container->setAutoresizesSubviews(true);
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->addSubview(collectionView_);

    footerLabel_ = std::make_shared<LLAttributedLabel>(CGRectMake(0, content.height, content.width, kRowHeight));
    footerLabel_->setVerticalAlignment(LLVerticalAlignmentCenter);
    footerLabel_->setTextAlignment(NSTextAlignmentCenter);
    footerLabel_->setTextColor(UIColor::whiteColor());
    footerLabel_->setFont(UIFont::fontWithName("Lato-Regular", kFooterFontSize));
    footerLabel_->setBackgroundColor(settings().colorConfigValueForName("colorNavFooter"));
    footerLabel_->setLinkAttributes({{kCTForegroundColorAttributeName, Value(UIColor::whiteColor())},
                                     {kCTUnderlineStyleAttributeName, Value(false)}});
    footerLabel_->setActiveLinkAttributes({{kCTForegroundColorAttributeName, Value(UIColor::whiteColor())},
                                           {kCTUnderlineStyleAttributeName, Value(true)}});
    footerDelegate_ = std::make_shared<LLAttributedLabelDelegate>();
    // The lambda holds the menu weakly, so a link tapped after the menu is gone does nothing.
    std::weak_ptr<QDHamburgerPopoverViewController> weakSelf = self;
    footerDelegate_->didSelectLinkWithAddress = [weakSelf](LLAttributedLabel&, const Value& address) {
        if (auto menu = weakSelf.lock()) menu->didSelectLinkWithAddress(address);
    };
    footerLabel_->setDelegate(footerDelegate_);

    auto bundle = NSBundle::mainBundle();
    // A missing bundle or key shows as "(null)" in the version text.
    const Value shortVersion = bundle ? bundle->objectForInfoDictionaryKey("CFBundleShortVersionString") : Value();
    const Value version = bundle ? bundle->objectForInfoDictionaryKey("CFBundleVersion") : Value();
    // The link ranges below are found by searching this text, so "terms of use" and "privacy
    // policy" must stay worded exactly as here.
    const std::string text = fmt::format("{} | terms of use | privacy policy | version {} ({})", kCopyright,
                                         shortVersion.isNull() ? "(null)" : shortVersion.stringValue(),
                                         version.isNull() ? "(null)" : version.stringValue());
    footerLabel_->setText(text);
    // The link carries only a type dictionary. didSelectLinkWithAddress maps it to the stored
    // address.
    footerLabel_->addLinkToAddress(Value(ValueDictionary{{"type", Value("terms")}}),
                                   NSString::rangeOfString(text, "terms of use"));
    footerLabel_->addLinkToAddress(Value(ValueDictionary{{"type", Value("privacy")}}),
                                   NSString::rangeOfString(text, "privacy policy"));
    container->addSubview(footerLabel_);
    setView(container);
}

void QDHamburgerPopoverViewController::viewWillAppear(bool animated) {
    // The profile rows are refreshed before the base class's appearance work, so the list shows
    // the current login state.
    updateProfileMenu();
    QDPopoverViewController::viewWillAppear(animated);
}

void QDHamburgerPopoverViewController::updateProfileMenu() {
    // Before loadView there is no list to reload; the swapped rows are used once it exists.
    sections_[0] = hasCredentials() ? loggedInProfileRows_ : loggedOutProfileRows_;
    if (collectionView_) collectionView_->reloadData();
}

long QDHamburgerPopoverViewController::numberOfSectionsInCollectionView(UICollectionView&) {
    return long(sectionTitles_.size());
}

long QDHamburgerPopoverViewController::numberOfItemsInSection(UICollectionView&, long section) {
    // Out-of-range sections report no rows instead of indexing past sections_.
    if (section < 0 || section >= long(sections_.size())) return 0;
    return long(sections_[std::size_t(section)].size());
}

std::shared_ptr<UICollectionViewCell> QDHamburgerPopoverViewController::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
    // If the dequeued cell is not a popover cell, or the index is out of range, it is returned
    // unfilled.
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier("cell", indexPath);
    auto row = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(cell);
    const long section = indexPath->section(), item = indexPath->item();
    if (!row || section < 0 || section >= long(sections_.size())) return cell;
    const auto& rows = sections_[std::size_t(section)];
    if (item < 0 || item >= long(rows.size())) return cell;
    row->setText(rows[std::size_t(item)].title);
    row->setImage(UIImage::imageNamed(rows[std::size_t(item)].imageName));
    row->setLeftPadding(kTextPadding);
    return cell;
}

std::shared_ptr<UICollectionReusableView> QDHamburgerPopoverViewController::viewForSupplementaryElementOfKind(
    UICollectionView& collectionView, const std::string& kind, const NSIndexPathPtr& indexPath) {
    auto view = collectionView.dequeueReusableSupplementaryViewOfKind(kind, "header", indexPath);
    auto header = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(view);
    const long section = indexPath->section();
    // An unknown section leaves the header's text as it was.
    if (header && section >= 0 && section < long(sectionTitles_.size()))
        header->setText(sectionTitles_[std::size_t(section)]);
    return view;
}

void QDHamburgerPopoverViewController::didSelectItemAtIndexPath(UICollectionView& collectionView,
                                                                const NSIndexPathPtr& indexPath) {
    // Deselected with animation, so the row does not stay highlighted after the tap.
    collectionView.deselectItemAtIndexPath(indexPath, true);
    const long section = indexPath->section(), item = indexPath->item();
    if (section < 0 || section >= long(sections_.size())) return;
    // The first column means what the login state says at the moment of the
    // tap, even if the menu was drawn before a change.
    const auto& rows = section == 0 ? (hasCredentials() ? loggedInProfileRows_ : loggedOutProfileRows_)
                                    : sections_[std::size_t(section)];
    if (item < 0 || item >= long(rows.size())) return;
    perform(rows[std::size_t(item)]);
}

void QDHamburgerPopoverViewController::perform(const Row& row) {
    // Locked once. Logout, address rows and support mail work without an owner; the rest are
    // dropped if it is gone.
    auto owner = delegate_.lock();
    switch (row.action) {
        case Action::Logout:
            // finish closes the menu only if the owner still exists.
            QDAuthenticationManager::sharedInstance()->logout();
            finish();
            return;
        case Action::OpenAddress: open(row.address, row.title); return;
        case Action::ContactSupport:
            contactSupport();
            finish();
            return;
        default: break;
    }
    // Every action left from here needs the owner to carry it out.
    if (!owner) return;
    switch (row.action) {
        // These two leave closing the menu to the owner.
        case Action::Favorites: owner->showFavorites(); return;
        case Action::GesturesGuide: owner->showGesturesGuide(); return;
        default: break;
    }
    // The menu is closed before the owner is asked to show the chosen screen.
    owner->popoverDidFinish(*this);
    switch (row.action) {
        case Action::Homepage: owner->loadHomepage(); break;
        case Action::SavedPages: owner->showSavedPages(); break;
        case Action::Submissions: owner->showSubmissions(); break;
        case Action::Profile: owner->showProfile(); break;
        case Action::Login: owner->showLogin(); break;
        case Action::Register: owner->showRegister(); break;
        case Action::ForgotLogin: owner->showForgotLogin(); break;
        default: break;
    }
}

void QDHamburgerPopoverViewController::open(const std::optional<std::string>& address, const std::string& rowTitle) {
    // A missing address, or one NSURL cannot parse, is logged and the menu stays open.
    auto url = address ? NSURL::URLWithString(*address) : nullptr;
    if (!url) {
        NSLog(fmt::format("site menu: \"{}\" has no address: its setting is missing or not an address", rowTitle));
        return;
    }
    // The URL travels as the notification's object; whoever observes this name opens it.
    NSNotificationCenter::defaultCenter()->postNotificationName("OpenInEmbeddedWebView", url);
    finish();
}

void QDHamburgerPopoverViewController::finish() {
    if (auto owner = delegate_.lock()) owner->popoverDidFinish(*this);
}

void QDHamburgerPopoverViewController::didSelectLinkWithAddress(const Value& address) {
    // A footer link without a text "type" is ignored, as are types other than the two below.
    const Value& type = address["type"];
    if (!type.isText()) return;
    if (type.stringValue() == "terms")
        open(termsAddress_, "terms of use");
    else if (type.stringValue() == "privacy")
        open(privacyAddress_, "privacy policy");
}

void QDHamburgerPopoverViewController::contactSupport() {
    // On a device with no mail set up, an alert shows the support address instead. perform still
    // closes the menu afterwards.
    if (!MFMailComposeViewController::canSendMail()) {
        auto alert = QDAlertView::alertWithTitle(
            std::nullopt, "Your device is not configured to send mail. You can contact us at " + supportEmail_ + ".");
        alert->setCancelButtonWithTitle("ok", nullptr);
        alert->show();
        return;
    }
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->setModalPresentationStyle(UIModalPresentationFormSheet);
    composer->setMailComposeDelegate(sharedFromThis<QDHamburgerPopoverViewController>());
    // The subject is the siteName setting followed by " app iPad support".
    composer->setSubject(settings().configValueForName("siteName").stringValue() + " app iPad support");
    composer->setToRecipients({supportEmail_});
    // An empty plain-text body, since the second argument says it is not HTML.
    composer->setMessageBody("", false);
    presentViewController(composer, true);
}

void QDHamburgerPopoverViewController::mailComposeController(MFMailComposeViewController&, MFMailComposeResult,
                                                             const std::shared_ptr<NSError>&) {
    // The composer is dismissed whatever the result, sent, saved, cancelled or failed; the error
    // is not looked at.
    dismissViewControllerAnimated(true);
}
