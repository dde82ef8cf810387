/*
 * Builds the Tumblr photo composer: a title, a thumbnail of the item's picture, a Publish button,
 * a tags field and a caption view, laid out top to bottom in the frame given to create.
 * publishButtonClicked is the only path out. It disables the button, commits pending edits and
 * passes the caption and tag text to the weakly held delegate, which does the upload.
 */
#include "sharing/SYTumblrMessageView.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "sharing/SYGenericUtility.h"

// Two-step build, because the button target registered in setupSubViewsInFrame needs
// sharedFromThis, which is only valid once a shared_ptr owns the view.
std::shared_ptr<SYTumblrMessageView> SYTumblrMessageView::create(const SYItemPtr& item, CGRect frame) {
    auto view = std::make_shared<SYTumblrMessageView>(Passkey{}, item);
    view->setupSubViewsInFrame(frame);
    return view;
}

// The caption and tag views exist from construction, so the setup code can position them and
// didMoveToWindow can use them.
SYTumblrMessageView::SYTumblrMessageView(Passkey, SYItemPtr item)
    : shareItem_(std::move(item)), captionTextView_(std::make_shared<UITextView>()),
      tagTextField_(std::make_shared<UITextField>()) {
    setBackgroundColor(UIColor::whiteColor());
}

void SYTumblrMessageView::setupSubViewsInFrame(CGRect frame) {
    const CGFloat width = frame.size.width;
    setFrame(frame);
    setContentSize(frame.size);
    auto title = std::make_shared<UILabel>(CGRectMake(0, 0, width, 20));
    title->setText(SYLocalizedString("Upload a photo"));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setFont(UIFont::boldSystemFontOfSize(14));
    title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addSubview(title);

    const auto image = shareItem_ ? shareItem_->shareImage() : nullptr;
    const CGSize size = image ? image->size() : CGSizeZero;
    // A picture without height keeps a square thumbnail.
    const CGFloat thumbnailWidth = size.height > 0 ? size.width * 50.0 / size.height : 50.0;
    auto thumbnail = std::make_shared<UIImageView>(image);
    thumbnail->setFrame(CGRectMake(5, 30, thumbnailWidth, 50));
    addSubview(thumbnail);

    // Pinned 85 points from the right edge, 10 below the title: on a 320-point frame this is x =
    // 235, y = 30.
    publishButton_ = std::make_shared<UIButton>(CGRectMake(width - 85, CGRectGetMaxY(title->frame()) + 10, 80, 30),
                                                UIButtonTypeRoundedRect);
    publishButton_->setTitle(SYLocalizedString("Publish"), UIControlStateNormal);
    // Disabled, the button reads "Uploading"; it is never re-enabled here.
    publishButton_->setTitle(SYLocalizedString("Uploading"), UIControlStateDisabled);
    publishButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    publishButton_->addTarget(sharedFromThis<SYTumblrMessageView>(), "publishButtonClicked:",
                              &SYTumblrMessageView::publishButtonClicked, UIControlEventTouchUpInside);
    addSubview(publishButton_);

    tagTextField_->setFrame(CGRectMake(5, CGRectGetMaxY(thumbnail->frame()) + 10, 250, 25));
    tagTextField_->setBorderStyle(UITextBorderStyleRoundedRect);
    tagTextField_->setPlaceholder(SYLocalizedString("Tags"));
    addSubview(tagTextField_);

    const bool pad = SYGenericUtility::isiPad();
    captionTextView_->setFrame(CGRectMake(5, CGRectGetMaxY(tagTextField_->frame()) + 10, width - 10, pad ? 150 : 70));
    captionTextView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    captionTextView_->setText(shareItem_ ? shareItem_->description() : std::string());
    addSubview(captionTextView_);
    if (pad) setScrollEnabled(false);
    else setContentSize(CGSizeMake(320, 380));
    tagTextField_->becomeFirstResponder();
}

void SYTumblrMessageView::didMoveToWindow() {
    UIScrollView::didMoveToWindow();
    // The keyboard is raised only while Publish is still enabled, so it does not return after a
    // post has started.
    if (window() && publishButton_ && publishButton_->isEnabled()) tagTextField_->becomeFirstResponder();
}

void SYTumblrMessageView::publishButtonClicked() {
    // Held because the delegate may remove this view during the call.
    auto keep = sharedFromThis<SYTumblrMessageView>();
    // Disabled before the delegate runs, so a second tap cannot publish twice.
    publishButton_->setEnabled(false);
    // Ending editing commits any text still being typed before it is read.
    captionTextView_->endEditing(true);
    tagTextField_->endEditing(true);
    if (auto delegate = messageViewDelegate()) {
        delegate->tumblrMessageViewShouldPublish(*this, captionTextView_->text(), tagTextField_->text());
    }
}
