#pragma once
// UIActionSheet: a list of choices about something the user just touched:
// an optional title over a column of buttons, one of them perhaps
// destructive (drawn red) and one the cancel choice. On this tablet it is
// shown in a popover: pointing at a rectangle of a view or at a bar button
// item, or without an arrow in the middle of a view (showInView). As on the
// tablet, the cancel button is not drawn: a touch outside the sheet is the
// cancel choice.
//
// Buttons: made with a destructive title it is index 0, the other titles
// follow, and a cancel title comes last; added buttons take the next index.
// cancelButtonIndex, destructiveButtonIndex and firstOtherButtonIndex are -1
// when there is none.
//
// The delegate hears, in this order:
//   show:      willPresentActionSheet; the sheet appears; didPresentActionSheet.
//   a tap:     actionSheetClickedButtonAtIndex, then the dismissal below with
//              that index (unless the delegate dismissed it meanwhile); a
//              touch outside is a tap on the cancel index (-1 without one).
//   dismissal: actionSheetWillDismissWithButtonIndex; the sheet fades out
//              (when animated); actionSheetDidDismissWithButtonIndex.
// dismissWithClickedButtonIndex in code sends no click.
//
// Ownership: a shown sheet keeps itself alive (through its popover) until it
// has been dismissed; the delegate is held weakly. Main thread only; made
// with std::make_shared.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"

class UIActionSheet;
class UIBarButtonItem;
class UIPopoverController;
class UIPopoverControllerDelegate;

enum UIActionSheetStyle : long {
    UIActionSheetStyleAutomatic = -1,
    UIActionSheetStyleDefault = 0,
    UIActionSheetStyleBlackTranslucent = 2,
    UIActionSheetStyleBlackOpaque = 1,
};

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, long buttonIndex) {
        (void)actionSheet;
        (void)buttonIndex;
    }
    // When the system cancels the sheet; by default it acts as a tap on the cancel button.
    virtual void actionSheetCancel(UIActionSheet& actionSheet);
    virtual void willPresentActionSheet(UIActionSheet& actionSheet) { (void)actionSheet; }
    virtual void didPresentActionSheet(UIActionSheet& actionSheet) { (void)actionSheet; }
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) {
        (void)actionSheet;
        (void)buttonIndex;
    }
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet& actionSheet, long buttonIndex) {
        (void)actionSheet;
        (void)buttonIndex;
    }
};

class UIActionSheet : public UIView {
public:
    UIActionSheet();
    // Empty cancel or destructive titles add no such button.
    UIActionSheet(std::string title, std::shared_ptr<UIActionSheetDelegate> delegate, std::string cancelButtonTitle,
                  std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});
    ~UIActionSheet() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    std::shared_ptr<UIActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIActionSheetDelegate>& delegate) { delegate_ = delegate; }
    UIActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(UIActionSheetStyle style) { style_ = style; }

    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return static_cast<long>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(long index);
    long destructiveButtonIndex() const { return destructiveButtonIndex_; }
    void setDestructiveButtonIndex(long index);
    long firstOtherButtonIndex() const;

    bool isVisible() const { return visible_; }
    // In the middle of `view`, without an arrow.
    void showInView(const std::shared_ptr<UIView>& view);
    // Pointing at `rect` (in `view`'s coordinates) or at a bar button item.
    void showFromRect(CGRect rect, const std::shared_ptr<UIView>& view, bool animated);
    void showFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated);
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // The system's cancel: actionSheetCancel, then the dismissal with the cancel index.
    void cancel();

    // A tap on the button (as the user's finger would make it).
    void clickButtonAtIndex(long buttonIndex);

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    class HostController;
    class PopoverDelegate;
    struct Layout;
    Layout layout() const;
    long buttonAt(CGPoint point) const;
    // Makes the popover for a showing; false when the sheet is already up.
    bool prepareToShow();
    void didAppear();
    bool touchedOutside();
    void finishDismissal();

    std::string title_;
    std::weak_ptr<UIActionSheetDelegate> delegate_;
    UIActionSheetStyle style_ = UIActionSheetStyleAutomatic;
    std::vector<std::string> buttonTitles_;
    long cancelButtonIndex_ = -1;
    long destructiveButtonIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;
    long dismissedIndex_ = -1;
    long highlightedButton_ = -1;
    std::shared_ptr<UIPopoverController> popover_;
    std::shared_ptr<PopoverDelegate> popoverDelegate_;
};

using UIActionSheetPtr = std::shared_ptr<UIActionSheet>;
