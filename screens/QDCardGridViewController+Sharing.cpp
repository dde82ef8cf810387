// The grid screen's sharing: the header's share popover, and what a card's
// share buttons do (pin, compose sheets, the sharing kit's menu, reporting
// the post by mail).

#include <fmt/format.h>

#include "analytics/MTMetrics.h"
#include "common/QDConfiguration.h"
#include "platform/foundation/NSURL.h"
#include "platform/system/MFMailComposeViewController.h"
#include "platform/system/SLComposeViewController.h"
#include "platform/system/SLNoAccountAlert.h"
#include "screens/QDCardGridViewController.h"
#include "screens/QDAlertView.h"
#include "screens/QDPopoverController.h"
#include "screens/QDSharePopoverViewController.h"
#include "sharing/QDPinterestWrapper.h"
#include "sharing/SharelySDK.h"

namespace {

// The tags of a card's share buttons.
enum CardSharer : long {
    // shareCard switches on these tags; any other tag does nothing and records no event.
    CardSharerPinterest = 1,
    CardSharerFacebook = 2,
    CardSharerTwitter = 3,
    CardSharerMenu = 4,
    CardSharerReport = 5,
};

// Configuration is read as a string at each use.
std::string setting(const std::string& name) {
    return QDConfiguration::sharedConfiguration()->configValueForName(name).stringValue();
}

// A null URL gives an empty string, so the menu and the mail body can still be built.
std::string absoluteText(const std::shared_ptr<NSURL>& url) { return url ? url->absoluteString() : std::string(); }

}  // namespace

// Built like the other header popovers, with the header kept usable, and shown through
// showPopover, so a second tap closes it.
bool QDCardGridViewController::showSharePopoverFrom(const std::shared_ptr<UIView>& view) {
    if (!shareController_) {
        shareController_ = std::make_shared<QDSharePopoverViewController>();
        shareController_->setDelegate(self());
        sharePopover_ = QDPopoverController::create(shareController_);
        sharePopover_->setPassthroughViews({headerView_});
    }
    return showPopover(sharePopover_, view);
}

void QDCardGridViewController::shareCard(const std::shared_ptr<QDCard>& card, long sharer,
                                         const std::shared_ptr<UIView>& fromView) {
    if (!card) return;
    // The name set by each case is sent as the analytics label at the end. The report case and
    // unknown tags return before that point, so they send nothing.
    std::string sharerName;
    switch (sharer) {
        case CardSharerPinterest:
            sharerName = "pinterest";
            QDPinterestWrapper::createPinWithClientId(setting("pinterestClientId"), card->image(), card->permalink(),
                                                      card->desc().value_or(""));
            break;
        case CardSharerFacebook:
        case CardSharerTwitter: {
            const bool facebook = sharer == CardSharerFacebook;
            sharerName = facebook ? "facebook" : "twitter";
            const std::string serviceType = facebook ? SLServiceTypeFacebook : SLServiceTypeTwitter;
            auto sheet = SLComposeViewController::composeViewControllerForServiceType(serviceType);
            if (!sheet) {
                // No account for that network here: the system says so.
                SLShowNoAccountAlert(serviceType);
                break;
            }
            const std::string title = card->title().value_or("");
            // Facebook gets the title alone. Twitter adds the configured account: title "Foo" with
            // username "bar" gives "Foo via @bar".
            sheet->setInitialText(facebook ? title : fmt::format("{} via @{}", title, setting("twitterUsername")));
            sheet->addURL(card->permalink());
            presentViewController(sheet, true);
            break;
        }
        case CardSharerMenu: {
            sharerName = "sharely";
            CGRect rect = CGRectZero;
            if (fromView) {
                auto superview = fromView->superview();
                // The button's frame is converted out of its superview's coordinates, with a null
                // target view. Without a superview the frame is used as it is; without a view the
                // rect stays zero.
                rect = superview ? superview->convertRectToView(fromView->frame(), nullptr) : fromView->frame();
            }
            SharelySDK::presentSharelyMenuInPopoverForURL(absoluteText(card->permalink()), rect,
                                                          card->title().value_or(""), card->desc().value_or(""));
            break;
        }
        case CardSharerReport: {
            // Without mail set up, the alert gives the address and nothing else happens.
            if (!MFMailComposeViewController::canSendMail()) {
                auto alert = QDAlertView::alertWithTitle(
                    std::nullopt,
                    fmt::format("Your device is not configured to send mail. You can contact us at\n{}.",
                                kReportEmailAddress));
                alert->setCancelButtonWithTitle("ok", nullptr);
                alert->show();
                return;
            }
            auto composer = std::make_shared<MFMailComposeViewController>();
            composer->setModalPresentationStyle(UIModalPresentationFormSheet);
            composer->setMailComposeDelegate(self());
            composer->setToRecipients({kReportEmailAddress});
            // Example: site name "Site" and card number "42" give "Site post #42"; a card without
            // a number ends in "#".
            composer->setSubject(fmt::format("{} post #{}", setting("siteName"), card->number().value_or("")));
            composer->setMessageBody(
                fmt::format("Hi {},\n\nI'd like to report an issue with this post.\n\n{}\n\n***** Please describe the "
                            "issue below *****\n\n",
                            setting("siteName"), absoluteText(card->permalink())),
                false);
            presentViewController(composer, true);
            return;
        }
        default:
            return;
    }
    if (auto events = MTMetrics::sharedInstance()->defaultTracker()) {
        events->sendEventWithCategory(std::string("events"), std::string("Share"), sharerName, Value());
    }
}

void QDCardGridViewController::mailComposeController(MFMailComposeViewController& controller, MFMailComposeResult,
                                                     const std::shared_ptr<NSError>&) {
    // The composer is closed whatever the result or error.
    controller.dismissViewControllerAnimated(true);
}
