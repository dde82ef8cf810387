#pragma once
// SYTwitterMessageView: the kit's own tweet composer: a text view pre-filled
// with the tweet, a count of the characters left of 140 (red below zero;
// the limit is shown, not enforced) and a toolbar with Cancel and Send. It
// sizes itself for the device and presentation style and fits the text
// view above the keyboard when the keyboard comes up.
//
// Send with an empty text shows an alert and sends nothing; otherwise the
// delegate gets the text, as a status (URL items) or as the caption of the
// item's image (image items).
//
// Main thread only; made with create(). The delegate is held weakly.
#include <memory>
#include <string>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIView.h"

class NSNotification;
class SYTwitterMessageView;
class UILabel;
class UIToolbar;

// `SYTWitterViewDelegate`: what the composer asks of its sharer.
class SYTWitterViewDelegate {
public:
    virtual ~SYTWitterViewDelegate() = default;
    virtual void twitterViewShouldCancel(SYTwitterMessageView& view) = 0;
    virtual void twitterViewShouldSendMessage(SYTwitterMessageView& view, const std::string& message) = 0;
    virtual void twitterViewShouldSendImage(SYTwitterMessageView& view, const std::string& message) = 0;
};

class SYTwitterMessageView final : public UIView, public UITextViewDelegate {
    struct Passkey {};

public:
    static constexpr long kTweetLength = 140;

    // `type`: the item's type (0 URL, 1 image).
    static std::shared_ptr<SYTwitterMessageView> create(CGRect frame, const std::string& message, int type);
    SYTwitterMessageView(Passkey, CGRect frame, int type);

    std::shared_ptr<SYTWitterViewDelegate> twitterDelegate() const { return twitterDelegate_.lock(); }
    void setTwitterDelegate(const std::shared_ptr<SYTWitterViewDelegate>& delegate) { twitterDelegate_ = delegate; }
    const std::shared_ptr<UITextView>& messageTextView() const { return messageTextView_; }
    const std::shared_ptr<UILabel>& counterLabel() const { return counterLabel_; }
    const std::shared_ptr<UIToolbar>& tabBar() const { return tabBar_; }
    int itemType() const { return itemType_; }

    // Sizes the view for the device, presentation style and orientation.
    void adjustView();
    void keyboardWillShow(const NSNotification& notification);
    void updateCounter();
    void cancelClicked();
    void sendClicked();

    // The text view takes the keyboard once the composer is on screen.
    void didMoveToWindow() override;

    void textViewDidBeginEditing(UITextView& view) override { (void)view, updateCounter(); }
    void textViewDidChange(UITextView& view) override { (void)view, updateCounter(); }
    void textViewDidEndEditing(UITextView& view) override { (void)view, updateCounter(); }

private:
    void setUp(const std::string& message);
    void placeCounter();

    std::weak_ptr<SYTWitterViewDelegate> twitterDelegate_;
    std::shared_ptr<UITextView> messageTextView_;
    std::shared_ptr<UILabel> counterLabel_;
    std::shared_ptr<UIToolbar> tabBar_;
    int itemType_ = 0;
    NSNotificationToken keyboardObserver_;
};
