/*
 * Builds the compose view in setupSubViewsInFrame and posts through the facade, which is locked
 * from a weak pointer when Publish is tapped. The request delegate callbacks then lower the
 * indicator and report to the weakly held delegate. indicatorPushed_ pairs each push of the kit's
 * network indicator with exactly one pop, and the destructor settles it if the view goes first.
 * activityIndicatorShown_ and the disabled button together keep each view to a single post.
 */
#include "sharing/SYFacebookImageSharingView.h"

#include "platform/foundation/NSError.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextView.h"
#include "social/SNErrors.h"
#include "social/SNFacade.h"
#include "social/SNUploadImage.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYFacebook.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYNetworkActivity.h"

namespace {

// The button's top and the layout below it are measured from this height.
constexpr CGFloat kTitleBarHeight = 20.0;

// The item's picture as the request layer takes it: JPEG bytes on demand.
class PictureUpload final : public SNUploadImage {
public:
    explicit PictureUpload(std::shared_ptr<UIImage> image) : image_(std::move(image)) {}
    // Encodes on request at whatever quality the request layer asks for; the image itself is
    // retained until then.
    std::optional<NSData> JPEGRepresentation(float quality) const override {
        return UIImageJPEGRepresentation(image_, quality);
    }

private:
    std::shared_ptr<UIImage> image_;
};

}  // namespace

std::shared_ptr<SYFacebookImageSharingView> SYFacebookImageSharingView::create(SYItemPtr item,
                                                                               const std::shared_ptr<SNFacade>& facebook) {
    // The private Passkey means only create() can construct the view, so it is always owned by a
    // shared_ptr, which sharedFromThis needs.
    return std::make_shared<SYFacebookImageSharingView>(Passkey{}, std::move(item), facebook);
}

// The text view exists from construction, so publishButtonClicked and didMoveToWindow can use it
// even before layout.
SYFacebookImageSharingView::SYFacebookImageSharingView(Passkey, SYItemPtr item, const std::shared_ptr<SNFacade>& facebook)
    : UIScrollView(CGRectMake(0, 0, 320.0, 300.0)), shareItem_(std::move(item)),
      messageTextView_(std::make_shared<UITextView>()), facebook_(facebook) {
    setBackgroundColor(UIColor::whiteColor());
}

SYFacebookImageSharingView::~SYFacebookImageSharingView() {
    fbViewdelegate_.reset();
    // A view closed while its post runs must not leave the indicator raised.
    removeActivityIndicator();
}

void SYFacebookImageSharingView::setupSubViewsInFrame(CGRect frame) {
    const CGFloat width = frame.size.width;
    setFrame(frame);
    // On iPhone this content size is replaced further down, so that the view can scroll.
    setContentSize(frame.size);

    titleLabel_ = std::make_shared<UILabel>(CGRectMake(0, 0, width, kTitleBarHeight));
    titleLabel_->setText(SYLocalizedString("Post to Your Wall"));
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    titleLabel_->setTextColor(UIColor::whiteColor());
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(14.0));
    titleLabel_->setBackgroundColor(UIColor::colorWithRed(0.42578125, 0.515625, 0.703125, 1.0));
    addSubview(titleLabel_);

    // The button is 80 wide with a 5-point right margin, placed 10 below the title bar: for a
    // width of 320 that is x 235, y 30.
    publishButton_ = std::make_shared<UIButton>(CGRectMake(width - 80.0 - 5.0, kTitleBarHeight + 10.0, 80.0, 30.0),
                                                UIButtonTypeRoundedRect);
    publishButton_->setTitle(SYLocalizedString("Publish"), UIControlStateNormal);
    publishButton_->setTitle(SYLocalizedString("Uploading"), UIControlStateDisabled);
    publishButton_->addTarget(sharedFromThis<SYFacebookImageSharingView>(), "publishButtonClicked:",
                              &SYFacebookImageSharingView::publishButtonClicked, UIControlEventTouchUpInside);
    publishButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    addSubview(publishButton_);

    // With no item or no picture, the thumbnail is empty and gets a square size below.
    const auto image = shareItem_ ? shareItem_->shareImage() : nullptr;
    thumbnailView_ = std::make_shared<UIImageView>(image);
    thumbnailView_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
    addSubview(thumbnailView_);

    hintLabel_ = std::make_shared<UILabel>();
    hintLabel_->setText(SYLocalizedString("Write something..."));
    hintLabel_->setTextColor(UIColor::lightGrayColor());
    addSubview(hintLabel_);

    // This frame is provisional; both layout branches below replace it.
    messageTextView_->setFrame(CGRectMake(0, 115.0, width, 80.0));
    messageTextView_->setText(shareItem_ ? SYFacebook::messageForItem(*shareItem_) : std::string());
    messageTextView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addSubview(messageTextView_);

    // The thumbnail keeps the picture's aspect ratio at a fixed height; a
    // picture without height (or none) gets a square.
    const CGSize size = image ? image->size() : CGSizeZero;
    // For example, a 400 x 300 picture at height 50 gets width 66.7, while a height of 0 gives 50
    // x 50.
    auto thumbnailWidth = [&](CGFloat height) { return size.height > 0 ? size.width * height / size.height : height; };
    // On iPad scrolling is off: the thumbnail sits at y 50 and ends at 115, the hint at 135 and
    // the text at 165.
    if (SYGenericUtility::isiPad()) {
        setScrollEnabled(false);
        thumbnailView_->setFrame(CGRectMake(10.0, 50.0, thumbnailWidth(65.0), 65.0));
        hintLabel_->setFrame(CGRectMake(5.0, CGRectGetMaxY(thumbnailView_->frame()) + 20.0, width, 20.0));
        messageTextView_->setFrame(CGRectMake(0, CGRectGetMaxY(hintLabel_->frame()) + 10.0, width, 150.0));
    } else {
        // On iPhone the content is 320 x 380 so it scrolls: the thumbnail ends at 80, the hint
        // sits at 85 and the text at 110.
        setContentSize(CGSizeMake(320.0, 380.0));
        thumbnailView_->setFrame(CGRectMake(10.0, 30.0, thumbnailWidth(50.0), 50.0));
        hintLabel_->setFrame(CGRectMake(5.0, CGRectGetMaxY(thumbnailView_->frame()) + 5.0, width, 20.0));
        messageTextView_->setFrame(CGRectMake(0, CGRectGetMaxY(hintLabel_->frame()) + 5.0, width, 150.0));
    }
    messageTextView_->becomeFirstResponder();
}

void SYFacebookImageSharingView::didMoveToWindow() {
    UIScrollView::didMoveToWindow();
    // The keyboard returns only while no post is running, because the button is disabled from the
    // first tap on.
    if (window() && publishButton_ && publishButton_->isEnabled()) messageTextView_->becomeFirstResponder();
}

void SYFacebookImageSharingView::publishButtonClicked() {
    // Holds the view alive through the call, because the delegate may release it while it is
    // notified.
    auto keep = sharedFromThis<SYFacebookImageSharingView>();
    // One post per view: a second tap must not post the picture twice.
    if (activityIndicatorShown_ || (publishButton_ && !publishButton_->isEnabled())) return;
    activityIndicatorShown_ = true;
    if (publishButton_) publishButton_->setEnabled(false);
    // Dismisses the keyboard while the upload runs.
    messageTextView_->endEditing(true);

    Value params = Value::dictionary();
    params.set("api_key", SYCoreController::sharedInstance()->facebookAPIKey());
    params.set("message", messageTextView_->text());
    // Without a picture the post is sent with no "source" at all.
    if (shareItem_ && shareItem_->shareImage())
        params.set("source", Value(std::make_shared<PictureUpload>(shareItem_->shareImage())));

    auto facebook = facebook_.lock();
    if (!facebook) {
        // The sharer that owned the facade is gone: nothing can be posted.
        removeActivityIndicator();
        if (auto delegate = fbViewdelegate())
            delegate->didFailFacebookView(*this, SNMakeError(SNErrorOperationCancelled));
        return;
    }
    // The strong reference is handed over as the request's delegate.
    facebook->requestWithGraphPath("me/photos", params, "POST", keep);
}

void SYFacebookImageSharingView::removeActivityIndicator() {
    // Pops only what this view pushed, and clears both flags, so that later calls such as the
    // destructor's do nothing.
    if (indicatorPushed_) SYNetworkActivity::popNetworkActivity();
    indicatorPushed_ = false;
    activityIndicatorShown_ = false;
}

void SYFacebookImageSharingView::requestLoading(SNRequest&) {
    // A request may report loading more than once; only the first report pushes.
    if (indicatorPushed_) return;
    SYNetworkActivity::pushNetworkActivity();
    indicatorPushed_ = true;
}

void SYFacebookImageSharingView::didLoad(SNRequest&, const Value&) {
    // Holds the view alive, since the delegate may remove it while being told.
    auto keep = sharedFromThis<SYFacebookImageSharingView>();
    removeActivityIndicator();
    if (auto delegate = fbViewdelegate()) delegate->didFinishFacebookView(*this);
}

void SYFacebookImageSharingView::didFailWithError(SNRequest&, const std::shared_ptr<NSError>& error) {
    auto keep = sharedFromThis<SYFacebookImageSharingView>();
    // The request's own error is passed on to the sharer unchanged.
    removeActivityIndicator();
    if (auto delegate = fbViewdelegate()) delegate->didFailFacebookView(*this, error);
}
