#pragma once
// SYFacebookImageSharingView: the kit's own compose view for posting a
// picture to the user's wall: a title bar, a Publish button, a thumbnail of
// the picture, a hint and a text view pre-filled from the item's title and
// description. Publish sends the picture and the text as a Graph POST to
// "me/photos" through the facade the Facebook sharer gave it (already
// carrying the session's token), and tells the delegate how the post ended,
// with the request's error on failure. The button stays disabled
// ("Uploading") from the first tap on: one post per view.
//
// While a post runs the kit's network indicator is raised once; it is
// lowered when the post ends or, at the latest, when the view goes.
//
// Main thread only; made with create(). The facade and the delegate are
// held weakly (the sharer owns both the facade and, through its screen, this view).
#include <memory>
#include <string>

#include "platform/ui/UIScrollView.h"
#include "social/SNRequest.h"
#include "sharing/SYItem.h"

class NSError;
class SNFacade;
class SYFacebookImageSharingView;
class UIButton;
class UIImageView;
class UILabel;
class UITextView;

// What the photo-post view tells its sharer; both required.
class SYFacebookViewDelegate {
public:
    virtual ~SYFacebookViewDelegate() = default;
    virtual void didFinishFacebookView(SYFacebookImageSharingView& view) = 0;
    virtual void didFailFacebookView(SYFacebookImageSharingView& view, const std::shared_ptr<NSError>& error) = 0;
};

class SYFacebookImageSharingView final : public UIScrollView, public SNRequestDelegate {
    struct Passkey {};

public:
    // A white 320 x 300 view for `item`, posting through `facebook`; lay it
    // out with setupSubViewsInFrame before showing it.
    static std::shared_ptr<SYFacebookImageSharingView> create(SYItemPtr item, const std::shared_ptr<SNFacade>& facebook);
    SYFacebookImageSharingView(Passkey, SYItemPtr item, const std::shared_ptr<SNFacade>& facebook);
    ~SYFacebookImageSharingView() override;

    std::shared_ptr<SYFacebookViewDelegate> fbViewdelegate() const { return fbViewdelegate_.lock(); }
    void setFbViewdelegate(const std::shared_ptr<SYFacebookViewDelegate>& delegate) { fbViewdelegate_ = delegate; }
    const SYItemPtr& shareItem() const { return shareItem_; }
    const std::shared_ptr<UITextView>& messageTextView() const { return messageTextView_; }
    // nullptr until laid out.
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIButton>& publishButton() const { return publishButton_; }
    const std::shared_ptr<UIImageView>& thumbnailView() const { return thumbnailView_; }
    const std::shared_ptr<UILabel>& hintLabel() const { return hintLabel_; }
    // A post is running.
    bool activityIndicatorShown() const { return activityIndicatorShown_; }

    // Builds and places the subviews in `frame` (once, before the view is shown).
    void setupSubViewsInFrame(CGRect frame);
    // Posts the picture with the text view's text.
    void publishButtonClicked();
    // Lowers the network indicator if this view raised it.
    void removeActivityIndicator();
    // The text view takes the keyboard once the view is on screen.
    void didMoveToWindow() override;

    // SNRequestDelegate.
    void requestLoading(SNRequest& request) override;
    void didLoad(SNRequest& request, const Value& result) override;
    void didFailWithError(SNRequest& request, const std::shared_ptr<NSError>& error) override;

private:
    SYItemPtr shareItem_;
    std::shared_ptr<UITextView> messageTextView_;
    std::weak_ptr<SNFacade> facebook_;
    bool activityIndicatorShown_ = false;
    // Whether this view pushed the kit's indicator and owes it a pop.
    bool indicatorPushed_ = false;
    std::weak_ptr<SYFacebookViewDelegate> fbViewdelegate_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIButton> publishButton_;
    std::shared_ptr<UIImageView> thumbnailView_;
    std::shared_ptr<UILabel> hintLabel_;
};
