#pragma once
// SYTumblrMessageView: the Tumblr photo-post composer: the item's picture,
// a tags field, a caption pre-filled with the item's description and a
// Publish button, which hands caption and tags to the delegate and stays
// disabled ("Uploading") from then on.
//
// Main thread only; made with create(). The delegate is held weakly.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIScrollView.h"
#include "sharing/SYItem.h"

class SYTumblrMessageView;
class UIButton;
class UIImageView;
class UITextField;
class UITextView;

class SYTumblrMessageViewDelegate {
public:
    virtual ~SYTumblrMessageViewDelegate() = default;
    // nullopt for a part the user could not fill in.
    virtual void tumblrMessageViewShouldPublish(SYTumblrMessageView& view, const std::optional<std::string>& caption,
                                                const std::optional<std::string>& tags) = 0;
};

class SYTumblrMessageView final : public UIScrollView {
    struct Passkey {};

public:
    static std::shared_ptr<SYTumblrMessageView> create(const SYItemPtr& item, CGRect frame);
    SYTumblrMessageView(Passkey, SYItemPtr item);

    std::shared_ptr<SYTumblrMessageViewDelegate> messageViewDelegate() const { return messageViewDelegate_.lock(); }
    void setMessageViewDelegate(const std::shared_ptr<SYTumblrMessageViewDelegate>& delegate) {
        messageViewDelegate_ = delegate;
    }
    const std::shared_ptr<UITextView>& captionTextView() const { return captionTextView_; }
    const std::shared_ptr<UITextField>& tagTextField() const { return tagTextField_; }
    const std::shared_ptr<UIButton>& publishButton() const { return publishButton_; }

    void setupSubViewsInFrame(CGRect frame);
    void publishButtonClicked();
    // The tags field takes the keyboard once the view is on screen.
    void didMoveToWindow() override;

private:
    SYItemPtr shareItem_;
    std::shared_ptr<UITextView> captionTextView_;
    std::shared_ptr<UITextField> tagTextField_;
    std::shared_ptr<UIButton> publishButton_;
    std::weak_ptr<SYTumblrMessageViewDelegate> messageViewDelegate_;
};
