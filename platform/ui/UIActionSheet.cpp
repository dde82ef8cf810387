/*
 * Draws an action sheet as a titled column of buttons and presents it inside a popover whose
 * content controller hosts the sheet's view. prepareToShow builds the popover, and the host
 * controller's appearance calls drive didAppear and finishDismissal. The popover delegate turns a
 * touch outside into the cancel choice. The flags visible_ and dismissing_ order the delegate's
 * calls, so each showing sends at most one will-dismiss and one did-dismiss. Layout is recomputed
 * from the titles for sizing, hit-testing and drawing alike.
 */
#include "platform/ui/UIActionSheet.h"

#include "platform/foundation/NSException.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIPopoverController.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIViewController.h"

namespace {

// Fixed sheet width. The margin is applied on both sides of the title, so the title wraps at 244
// points.
constexpr CGFloat kWidth = 272;
constexpr CGFloat kMargin = 14;
constexpr CGFloat kButtonHeight = 44;

std::shared_ptr<UIFont> titleFont() { return UIFont::systemFontOfSize(13); }

void fillRect(CGRect rect, const std::shared_ptr<UIColor>& color) {
    // The fill colour must be set before the path is filled.
    color->setFill();
    UIBezierPath::bezierPathWithRect(rect)->fill();
}

}  // namespace

void UIActionSheetDelegate::actionSheetCancel(UIActionSheet& actionSheet) {
    // Without an override, a system cancel reads as a click on the cancel index, which is -1 when
    // there is none.
    actionSheetClickedButtonAtIndex(actionSheet, actionSheet.cancelButtonIndex());
}

// The controller whose view carries the sheet inside its popover: its
// appearance calls tell the sheet when it has appeared and gone.
class UIActionSheet::HostController final : public UIViewController {
public:
    explicit HostController(const std::shared_ptr<UIActionSheet>& sheet) : sheet_(sheet) {}
    // The view is sized from the sheet's layout and the sheet fills it. The popover takes the same
    // size, so the whole column shows without scrolling.
    void loadView() override {
        auto sheet = sheet_.lock();
        const CGSize size = sheet ? sheet->sizeThatFits(CGSizeZero) : CGSizeZero;
        auto view = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
        view->setBackgroundColor(UIColor::whiteColor());
        if (sheet) {
            sheet->setFrame(view->bounds());
            sheet->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            view->addSubview(sheet);
        }
        setView(view);
        setContentSizeForViewInPopover(size);
    }
    void viewDidAppear(bool) override {
        if (auto sheet = sheet_.lock()) sheet->didAppear();
    }
    void viewDidDisappear(bool) override {
        // Any disappearance of the popover's content ends the showing, including one the sheet did
        // not start.
        if (auto sheet = sheet_.lock()) sheet->finishDismissal();
    }

private:
    std::weak_ptr<UIActionSheet> sheet_;
};

class UIActionSheet::PopoverDelegate final : public UIPopoverControllerDelegate {
public:
    explicit PopoverDelegate(const std::shared_ptr<UIActionSheet>& sheet) : sheet_(sheet) {}
    // The popover asks this before closing on an outside touch. The sheet answers true only while
    // it is up and not already dismissing, and it has sent the cancel click and will-dismiss by
    // then.
    bool popoverControllerShouldDismissPopover(UIPopoverController&) override {
        auto sheet = sheet_.lock();
        return sheet && sheet->touchedOutside();
    }

private:
    std::weak_ptr<UIActionSheet> sheet_;
};

struct UIActionSheet::Layout {
    CGSize size;
    CGRect titleRect;
    // A separator sits at the top of each drawn button, except the first when nothing is above it.
    std::vector<CGRect> buttonRects;  // by button index; empty for the cancel button, which is not drawn
    std::vector<CGRect> separators;
};

UIActionSheet::UIActionSheet() {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
}

UIActionSheet::UIActionSheet(std::string title, std::shared_ptr<UIActionSheetDelegate> delegate,
                             std::string cancelButtonTitle, std::string destructiveButtonTitle,
                             std::vector<std::string> otherButtonTitles)
    : UIActionSheet() {
    title_ = std::move(title);
    delegate_ = delegate;
    // Order matters for the indices: destructive first, then the others, then cancel. With all
    // three kinds and two others, the indices are 0, 1 and 2, and cancel is 3.
    if (!destructiveButtonTitle.empty()) destructiveButtonIndex_ = addButtonWithTitle(std::move(destructiveButtonTitle));
    for (auto& other : otherButtonTitles) addButtonWithTitle(std::move(other));
    if (!cancelButtonTitle.empty()) cancelButtonIndex_ = addButtonWithTitle(std::move(cancelButtonTitle));
}

UIActionSheet::~UIActionSheet() = default;

void UIActionSheet::setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay();
}

long UIActionSheet::addButtonWithTitle(std::string title) {
    buttonTitles_.push_back(std::move(title));
    setNeedsDisplay();
    // The new button's index is its position in the title list.
    return numberOfButtons() - 1;
}

std::string UIActionSheet::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttonTitles_[static_cast<std::size_t>(index)];
}

void UIActionSheet::setCancelButtonIndex(long index) {
    // An out-of-range index clears the role to -1 rather than being kept.
    cancelButtonIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    setNeedsDisplay();
}

void UIActionSheet::setDestructiveButtonIndex(long index) {
    destructiveButtonIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    setNeedsDisplay();
}

long UIActionSheet::firstOtherButtonIndex() const {
    // For example, destructive 0, others 1 and 2 and cancel 3 give 1. A sheet with only cancel and
    // destructive buttons gives -1.
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex_ && i != destructiveButtonIndex_) return i;
    return -1;
}

// Geometry and drawing.

UIActionSheet::Layout UIActionSheet::layout() const {
    Layout layout;
    CGFloat y = 0;
    if (!title_.empty()) {
        // The title wraps within the margins. It has 12 points above it and 12 below, so buttons
        // start at its height plus 24.
        const CGFloat h = sizeWithFont(title_, titleFont(), CGSizeMake(kWidth - 2 * kMargin, 1000)).height;
        layout.titleRect = CGRectMake(kMargin, 12, kWidth - 2 * kMargin, h);
        y = h + 24;
    }
    layout.buttonRects.assign(buttonTitles_.size(), CGRectZero);
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelButtonIndex_) continue;
        // With a title of height 16 and buttons 0, 1 and cancel 2, button 0 spans 40 to 84 with a
        // separator at 40, and button 1 spans 84 to 128. Cancel keeps an empty rect, so the size
        // is 272 by 128.
        if (y > 0) layout.separators.push_back(CGRectMake(0, y, kWidth, 0.5));
        layout.buttonRects[static_cast<std::size_t>(i)] = CGRectMake(0, y, kWidth, kButtonHeight);
        y += kButtonHeight;
    }
    // The height floor of 1 keeps a sheet with no title and only a cancel button from getting a
    // zero size.
    layout.size = CGSizeMake(kWidth, std::max<CGFloat>(y, 1));
    return layout;
}

CGSize UIActionSheet::sizeThatFits(CGSize) const { return layout().size; }

long UIActionSheet::buttonAt(CGPoint point) const {
    const Layout l = layout();
    for (std::size_t i = 0; i < l.buttonRects.size(); ++i)
        if (!CGRectIsEmpty(l.buttonRects[i]) && CGRectContainsPoint(l.buttonRects[i], point)) return static_cast<long>(i);
    return -1;
}

void UIActionSheet::drawRect(CGRect) {
    const Layout l = layout();
    fillRect(CGRectMake(0, 0, l.size.width, l.size.height), UIColor::whiteColor());
    if (!title_.empty()) {
        UIColor::colorWithWhite(0.45, 1)->setFill();
        drawInRect(title_, l.titleRect, titleFont(), NSLineBreakByWordWrapping, NSTextAlignmentCenter);
    }
    for (const CGRect& line : l.separators) fillRect(line, UIColor::colorWithWhite(0.8, 1));
    const auto font = UIFont::systemFontOfSize(19);
    for (long i = 0; i < numberOfButtons(); ++i) {
        const CGRect rect = l.buttonRects[static_cast<std::size_t>(i)];
        if (CGRectIsEmpty(rect)) continue;
        // The half-point inset on top and bottom keeps the highlight from covering the separator
        // drawn at the button's top edge.
        if (i == highlightedButton_) fillRect(CGRectInset(rect, 0, 0.5), UIColor::colorWithWhite(0.87, 1));
        // The title takes the fill colour set here, so it is set after the highlight fill and
        // before drawing the text.
        if (i == destructiveButtonIndex_)
            UIColor::colorWithRed(1, 0.23, 0.19, 1)->setFill();
        else
            UIColor::colorWithRed(0, 0.48, 1, 1)->setFill();
        const CGFloat h = font->lineHeight();
        // The text box is one line high, centred vertically. With a line height of 23, it sits
        // 10.5 points below the button's top and 8 points in from each side.
        drawInRect(buttonTitles_[static_cast<std::size_t>(i)],
                   CGRectMake(rect.origin.x + 8, rect.origin.y + (rect.size.height - h) / 2, rect.size.width - 16, h + 2),
                   font, NSLineBreakByTruncatingMiddle, NSTextAlignmentCenter);
    }
}

// Showing and dismissing.

bool UIActionSheet::prepareToShow() {
    // Refusing a second showing keeps the one popover and its delegate calls paired.
    if (visible_ || popover_) return false;
    auto self = sharedFromThis<UIActionSheet>();
    // A shared pointer to the sheet is needed because the popover's controller and delegate refer
    // back to it weakly.
    if (!self) NSException::raise(NSInternalInconsistencyException, "An action sheet must be made with std::make_shared.");
    // willPresentActionSheet runs before the sheet is marked visible, so the delegate still sees
    // isVisible as false.
    if (auto delegate = this->delegate()) delegate->willPresentActionSheet(*this);
    visible_ = true;
    dismissing_ = false;
    highlightedButton_ = -1;
    popoverDelegate_ = std::make_shared<PopoverDelegate>(self);
    // The popover owns the host controller, whose view holds the sheet. Because the sheet also
    // owns the popover, the sheet stays alive until finishDismissal breaks that loop.
    popover_ = std::make_shared<UIPopoverController>(std::make_shared<HostController>(self));
    popover_->setDelegate(popoverDelegate_);
    return true;
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
    if (!prepareToShow()) return;
    popover_->presentCenteredInView(view, true);
}

void UIActionSheet::showFromRect(CGRect rect, const std::shared_ptr<UIView>& view, bool animated) {
    if (!prepareToShow()) return;
    popover_->presentPopoverFromRect(rect, view, UIPopoverArrowDirectionAny, animated);
}

void UIActionSheet::showFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, bool animated) {
    if (!prepareToShow()) return;
    popover_->presentPopoverFromBarButtonItem(item, UIPopoverArrowDirectionAny, animated);
}

void UIActionSheet::didAppear() {
    // The checks drop a late appearance after a dismissal has begun, so didPresent never follows
    // will-dismiss.
    if (!visible_ || dismissing_) return;
    if (auto delegate = this->delegate()) delegate->didPresentActionSheet(*this);
}

void UIActionSheet::clickButtonAtIndex(long buttonIndex) {
    if (!visible_ || dismissing_ || buttonIndex < 0 || buttonIndex >= numberOfButtons()) return;
    // The local reference keeps the sheet alive through the calls below, even if the delegate
    // releases it.
    auto self = sharedFromThis<UIActionSheet>();  // the delegate may let go of the sheet
    if (auto delegate = this->delegate()) delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
    // If the delegate dismissed the sheet during the click, dismissing_ is set and this call
    // returns at once.
    dismissWithClickedButtonIndex(buttonIndex, true);
}

void UIActionSheet::cancel() {
    if (!visible_ || dismissing_) return;
    auto self = sharedFromThis<UIActionSheet>();
    if (auto delegate = this->delegate()) delegate->actionSheetCancel(*this);
    // A system cancel dismisses without animation and with the cancel index.
    dismissWithClickedButtonIndex(cancelButtonIndex_, false);
}

bool UIActionSheet::touchedOutside() {
    if (!visible_ || dismissing_) return false;
    auto self = sharedFromThis<UIActionSheet>();
    if (auto delegate = this->delegate()) delegate->actionSheetClickedButtonAtIndex(*this, cancelButtonIndex_);
    // The delegate's click handler may already have dismissed the sheet. In that case the popover
    // is told not to close itself here.
    if (!visible_ || dismissing_) return false;  // the delegate dismissed it already
    // No dismissPopoverAnimated call follows, because returning true lets the popover close on its
    // own.
    dismissing_ = true;
    visible_ = false;
    dismissedIndex_ = cancelButtonIndex_;
    if (auto delegate = this->delegate()) delegate->actionSheetWillDismissWithButtonIndex(*this, dismissedIndex_);
    return true;  // the popover fades out; its content's disappearance finishes the dismissal
}

void UIActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    if (!visible_ || dismissing_) return;
    auto self = sharedFromThis<UIActionSheet>();
    dismissing_ = true;
    visible_ = false;
    dismissedIndex_ = buttonIndex;
    if (auto delegate = this->delegate()) delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    // A copy of the popover pointer is taken, so it survives if a delegate call clears popover_.
    if (auto popover = popover_) popover->dismissPopoverAnimated(animated);
}

void UIActionSheet::finishDismissal() {
    // The local reference is taken before popover_ is reset, since dropping the popover can
    // release the last other reference to the sheet.
    auto self = sharedFromThis<UIActionSheet>();
    // Without a popover the showing is already finished, so a repeated disappearance sends
    // nothing.
    if (!popover_) return;
    // Gone without a dismissal of its own (its popover was taken down): the cancel choice.
    if (!dismissing_) {
        dismissedIndex_ = cancelButtonIndex_;
        visible_ = false;
        if (auto delegate = this->delegate()) delegate->actionSheetWillDismissWithButtonIndex(*this, dismissedIndex_);
    }
    // Resetting the popover and removing the sheet from the host view break the ownership loop set
    // up when the sheet was shown.
    popover_.reset();
    popoverDelegate_.reset();
    removeFromSuperview();
    highlightedButton_ = -1;
    dismissing_ = false;
    // did-dismiss comes last, after the state is reset, so the delegate may show the sheet again
    // from here.
    if (auto delegate = this->delegate()) delegate->actionSheetDidDismissWithButtonIndex(*this, dismissedIndex_);
}

// Touches.

void UIActionSheet::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    // Only the first touch counts. A touch outside every drawn button sets no highlight.
    highlightedButton_ = buttonAt(touches.front()->locationInView(this));
    setNeedsDisplay();
}

void UIActionSheet::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    const long under = buttonAt(touches.front()->locationInView(this));
    // Once the finger leaves the highlighted button, the highlight is dropped and does not come
    // back on return. A later release then clicks nothing.
    const long highlighted = under == highlightedButton_ ? under : -1;
    if (highlighted != highlightedButton_) {
        highlightedButton_ = highlighted;
        setNeedsDisplay();
    }
}

void UIActionSheet::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (touches.empty()) return;
    const long pressed = highlightedButton_;
    highlightedButton_ = -1;
    setNeedsDisplay();
    // A click needs the release to land on the same button that was highlighted.
    if (pressed >= 0 && buttonAt(touches.front()->locationInView(this)) == pressed) clickButtonAtIndex(pressed);
}

void UIActionSheet::touchesCancelled(const UITouchSet&, UIEvent*) {
    highlightedButton_ = -1;
    setNeedsDisplay();
}
