/*
 * Builds one table row's view: a clear content view holding the labels and the optional image, a
 * one-point separator, and the private Accessory views that draw the chevron, check mark, detail
 * button and the editing controls. The setters only store state and call setNeedsLayout;
 * layoutSubviews then places views from the outside in, each step moving a shared right edge to
 * the left, and fits the content view and labels into the space left over. Selection and highlight
 * both go through showMarked, which adds or removes a coloured background view. The table view
 * calls controlAtPoint to learn which control a touch landed on.
 */
#include "platform/ui/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

namespace {

// Gap on each side of the accessory, and the left and right inset of the labels and the image
// inside the content view.
constexpr CGFloat kMargin = 10;
constexpr CGFloat kAccessoryWidth = 20;
// Width of the Delete button; layout adds a further 4-point gap to its right.
constexpr CGFloat kDeleteConfirmationWidth = 64;

// Gray gives a light grey; any other style gives blue. showMarked never asks for the None style,
// because a None cell is never marked.
std::shared_ptr<UIColor> selectionColour(UITableViewCellSelectionStyle style) {
    return style == UITableViewCellSelectionStyleGray ? UIColor::colorWithWhite(0.85, 1)
                                                      : UIColor::colorWithRed(0.02, 0.45, 0.96, 1);
}

// Shared by the check mark, the detail button, and the detail text of the Value1 and Value2
// styles.
std::shared_ptr<UIColor> tintBlue() { return UIColor::colorWithRed(0.2, 0.4, 0.8, 1); }

}  // namespace

// The small drawings of the cell: accessories and editing controls.
class UITableViewCell::Accessory final : public UIView {
public:
    enum class Kind { Disclosure, Checkmark, DetailButton, DeleteControl, Reorder, DeleteConfirmation };
    // The 20x20 frame is only a starting size; the cell's layout sets the real frame, and setKind
    // redraws in place so one view can change kind.
    explicit Accessory(Kind kind) : UIView(CGRectMake(0, 0, 20, 20)), kind_(kind) {
        setBackgroundColor(UIColor::clearColor());
        setOpaque(false);
        setUserInteractionEnabled(false);  // the table decides what a touch on it does
    }
    Kind kind() const { return kind_; }
    void setKind(Kind kind) {
        kind_ = kind;
        setNeedsDisplay();
    }

    // Every kind is drawn around the centre of the bounds. The graphics state is saved and
    // restored, so line widths and colours do not carry over to later drawing.
    void drawRect(CGRect) override {
        auto context = UIGraphicsGetCurrentContext();
        if (!context) return;
        const CGRect b = bounds();
        const CGFloat cx = CGRectGetMidX(b);
        const CGFloat cy = CGRectGetMidY(b);
        context->saveGState();
        context->setLineCap(kCGLineCapRound);
        context->setLineJoin(kCGLineJoinRound);
        switch (kind_) {
            case Kind::Disclosure:
                context->setGrayStrokeColor(0.5, 1);
                context->setLineWidth(3);
                context->beginPath();
                context->moveToPoint(cx - 3, cy - 6);
                context->addLineToPoint(cx + 3, cy);
                context->addLineToPoint(cx - 3, cy + 6);
                context->strokePath();
                break;
            case Kind::Checkmark:
                tintBlue()->setStroke();
                context->setLineWidth(3);
                context->beginPath();
                context->moveToPoint(cx - 7, cy);
                context->addLineToPoint(cx - 2, cy + 6);
                context->addLineToPoint(cx + 7, cy - 7);
                context->strokePath();
                break;
            case Kind::DetailButton:
                tintBlue()->setFill();
                context->fillEllipseInRect(CGRectMake(cx - 10, cy - 10, 20, 20));
                context->setGrayStrokeColor(1, 1);
                context->setLineWidth(2.5);
                context->beginPath();
                context->moveToPoint(cx - 2, cy - 5);
                context->addLineToPoint(cx + 3, cy);
                context->addLineToPoint(cx - 2, cy + 5);
                context->strokePath();
                break;
            case Kind::DeleteControl:
                context->setRGBFillColor(0.9, 0.15, 0.15, 1);
                context->fillEllipseInRect(CGRectMake(cx - 10, cy - 10, 20, 20));
                context->setGrayFillColor(1, 1);
                context->fillRect(CGRectMake(cx - 6, cy - 1.5, 12, 3));
                break;
            case Kind::Reorder:
                context->setGrayFillColor(0.6, 1);
                // Three 18x2 bars: with i = -1, 0, 1 their tops are at cy-6, cy-1 and cy+4.
                for (int i = -1; i <= 1; ++i) context->fillRect(CGRectMake(cx - 9, cy + i * 5 - 1, 18, 2));
                break;
            case Kind::DeleteConfirmation: {
                context->setRGBFillColor(0.85, 0.1, 0.1, 1);
                // In a 64x44 frame, the inset gives a 60x32 red rounded rectangle with a corner
                // radius of 5.
                UIBezierPath::bezierPathWithRoundedRect(CGRectInset(b, 2, 6), 5)->fill();
                context->setGrayFillColor(1, 1);
                auto font = UIFont::boldSystemFontOfSize(14);
                // The text band is 18 high, centred on cy, and clipped rather than wrapped.
                drawInRect("Delete", CGRectMake(b.origin.x, cy - 9, b.size.width, 18), font,
                           NSLineBreakByClipping, NSTextAlignmentCenter);
                break;
            }
        }
        context->restoreGState();
    }

private:
    Kind kind_;
};

// Only the labels and the image go into the content view. The separator, the accessories and the
// editing controls sit on the cell itself, outside the content view.
UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::whiteColor());
    contentView_ = std::make_shared<UIView>(bounds());
    contentView_->setBackgroundColor(UIColor::clearColor());
    addSubview(contentView_);
    textLabel_ = std::make_shared<UILabel>();
    textLabel_->setBackgroundColor(UIColor::clearColor());
    // Value2 uses a smaller title because its title shares the row with a 70-wide detail column.
    textLabel_->setFont(UIFont::boldSystemFontOfSize(style == UITableViewCellStyleValue2 ? 15 : 18));
    textLabel_->setHighlightedTextColor(UIColor::whiteColor());
    contentView_->addSubview(textLabel_);
    // The default style never creates a detail label, so every use of detailTextLabel_ checks it
    // for null first.
    if (style != UITableViewCellStyleDefault) {
        detailTextLabel_ = std::make_shared<UILabel>();
        detailTextLabel_->setBackgroundColor(UIColor::clearColor());
        detailTextLabel_->setFont(style == UITableViewCellStyleValue2 ? UIFont::boldSystemFontOfSize(12)
                                                                     : UIFont::systemFontOfSize(14));
        // Subtitle detail text is grey; Value1 and Value2 detail text is the tint blue.
        detailTextLabel_->setTextColor(style == UITableViewCellStyleSubtitle ? UIColor::grayColor() : tintBlue());
        detailTextLabel_->setHighlightedTextColor(UIColor::whiteColor());
        if (style == UITableViewCellStyleValue1 || style == UITableViewCellStyleValue2)
            detailTextLabel_->setTextAlignment(NSTextAlignmentRight);
        contentView_->addSubview(detailTextLabel_);
    }
    // The separator gets its frame in layoutSubviews and takes no touches.
    separator_ = std::make_shared<UIView>();
    separator_->setBackgroundColor(UIColor::colorWithWhite(0.88, 1));
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
}

UITableViewCell::~UITableViewCell() = default;

std::shared_ptr<UIImageView> UITableViewCell::imageView() {
    // Made on first use. Layout is marked because the image pushes the labels to the right once it
    // has a picture.
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>();
        imageView_->setContentMode(UIViewContentModeCenter);
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    accessoryType_ = type;
    setNeedsLayout();
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view) {
    // The old view leaves at once; the new one is added only by placeAccessory, and only while the
    // cell is not editing.
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    setNeedsLayout();
}

void UITableViewCell::setEditingAccessoryType(UITableViewCellAccessoryType type) {
    editingAccessoryType_ = type;
    setNeedsLayout();
}

void UITableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    showMarked();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    showMarked();
}

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 puts it behind every subview, including the selected background, which goes just
    // below the content view.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    showMarked();
}

// A selected or highlighted row shows its selected background behind the
// content, and its labels turn white on the blue or grey.
void UITableViewCell::showMarked() {
    // A cell counts as marked when it is selected or highlighted and its selection style is not
    // None.
    const bool marked = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
    std::shared_ptr<UIView> background = selectedBackgroundView_;
    if (!background && marked) {
        // The fallback background is made once and recoloured on each call, so a change of
        // selection style shows the next time the cell is marked.
        if (!defaultSelectedBackground_) defaultSelectedBackground_ = std::make_shared<UIView>();
        defaultSelectedBackground_->setBackgroundColor(selectionColour(selectionStyle_));
        background = defaultSelectedBackground_;
    }
    // Takes away whichever of the two backgrounds is not the one to show (both when unmarked), but
    // only if it is still a subview of this cell.
    for (const auto& view : {selectedBackgroundView_, defaultSelectedBackground_})
        if (view && (view != background || !marked) && view->superview().get() == this) view->removeFromSuperview();
    if (marked && background) {
        // Inserting below the content view keeps the labels above the colour.
        if (background->superview().get() != this) insertSubviewBelow(background, contentView_);
        background->setFrame(bounds());
    }
    textLabel_->setHighlighted(marked);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(marked);
}

void UITableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    // Leaving edit mode clears the delete control and the confirmation, so neither comes back on
    // the next edit. The reorder flag is a per-row setting and stays.
    if (!editing) {
        showsDeleteControl_ = false;
        showsDeleteConfirmation_ = false;
    }
    setNeedsLayout();
}

void UITableViewCell::setShowsReorderControl(bool shows) {
    showsReorderControl_ = shows;
    setNeedsLayout();
}

void UITableViewCell::setSeparatorColor(std::shared_ptr<UIColor> color) {
    separator_->setBackgroundColor(std::move(color));
    // A null colour hides the separator instead of leaving an uncoloured line.
    separator_->setHidden(separator_->backgroundColor() == nullptr);
}

void UITableViewCell::setShowsDeleteControl(bool shows) {
    showsDeleteControl_ = shows;
    setNeedsLayout();
}

void UITableViewCell::setShowsDeleteConfirmation(bool shows) {
    showsDeleteConfirmation_ = shows;
    setNeedsLayout();
}

void UITableViewCell::prepareForReuse() {
    // showMarked runs only when something was marked. The editing and delete-control flags are
    // left as they are; only the confirmation is dropped.
    if (selected_ || highlighted_) {
        selected_ = highlighted_ = false;
        showMarked();
    }
    showsDeleteConfirmation_ = false;
}

UITableViewCell::Control UITableViewCell::controlAtPoint(CGPoint point) const {
    // The first match wins. Where the widened frames overlap, the confirmation wins over the
    // delete control, then the reorder grip, then the accessory.
    const std::pair<const std::shared_ptr<Accessory>*, Control> controls[] = {
        {&deleteConfirmation_, Control::DeleteConfirmation},
        {&deleteControl_, Control::Delete},
        {&reorderControl_, Control::Reorder},
        {&builtInAccessory_, Control::Accessory},
    };
    for (const auto& [pointer, control] : controls) {
        const auto& view = *pointer;
        // Skips controls that were never made, that are not on this cell now, or that are hidden.
        if (!view || view->superview().get() != this || view->isHidden()) continue;
        // Controls answer a little beyond their drawing: fingers are wide.
        if (CGRectContainsPoint(CGRectInset(view->frame(), -6, -6), point)) {
            // Only the detail button acts as a control. A tap on a chevron or check mark counts as
            // a tap on the row, and because the accessory is last, the result is None.
            if (control == Control::Accessory && builtInAccessory_->kind() != Accessory::Kind::DetailButton) continue;
            return control;
        }
    }
    return Control::None;
}

// Moves right leftwards by the space used. Example: width 320, not editing, disclosure: right
// becomes 320 - 30 = 290, and the chevron sits at x 290, y round((44-20)/2) = 12, size 20x20.
void UITableViewCell::placeAccessory(CGFloat& right) {
    const CGRect b = bounds();
    const UITableViewCellAccessoryType type = editing_ ? editingAccessoryType_ : accessoryType_;
    // A custom accessory view shows only outside editing. While editing, editingAccessoryType
    // decides the accessory instead.
    if (accessoryView_ && !editing_) {
        if (accessoryView_->superview().get() != this) addSubview(accessoryView_);
        const CGSize size = accessoryView_->bounds().size;
        right -= size.width + kMargin;
        accessoryView_->setFrame(CGRectMake(right, std::round((b.size.height - size.height) / 2), size.width, size.height));
        if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
        return;
    }
    if (accessoryView_) accessoryView_->removeFromSuperview();
    if (type == UITableViewCellAccessoryNone) {
        if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
        return;
    }
    // Any type that is neither Checkmark nor DetailDisclosureButton draws the chevron.
    const auto kind = type == UITableViewCellAccessoryCheckmark  ? Accessory::Kind::Checkmark
                      : type == UITableViewCellAccessoryDetailDisclosureButton ? Accessory::Kind::DetailButton
                                                                               : Accessory::Kind::Disclosure;
    if (!builtInAccessory_) builtInAccessory_ = std::make_shared<Accessory>(kind);
    builtInAccessory_->setKind(kind);
    if (builtInAccessory_->superview().get() != this) addSubview(builtInAccessory_);
    right -= kAccessoryWidth + kMargin;
    builtInAccessory_->setFrame(CGRectMake(right, std::round((b.size.height - kAccessoryWidth) / 2), kAccessoryWidth, kAccessoryWidth));
}

void UITableViewCell::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    CGFloat left = 0;
    CGFloat right = b.size.width;

    // Makes the control on first need, adds it to the cell if it is not there, and sets its frame.
    // A control that should not show is removed but kept for later.
    const auto place = [&](std::shared_ptr<Accessory>& control, bool shown, Accessory::Kind kind, CGRect frame) {
        if (!shown) {
            if (control) control->removeFromSuperview();
            return;
        }
        if (!control) control = std::make_shared<Accessory>(kind);
        if (control->superview().get() != this) addSubview(control);
        control->setFrame(frame);
    };
    const bool deleteShown = editing_ && showsDeleteControl_;
    place(deleteControl_, deleteShown, Accessory::Kind::DeleteControl,
          CGRectMake(0, 0, kEditingControlWidth, b.size.height));
    // The delete control takes the full height at the left, so the content starts 32 points in.
    if (deleteShown) left = kEditingControlWidth;
    const bool reorderShown = editing_ && showsReorderControl_;
    place(reorderControl_, reorderShown, Accessory::Kind::Reorder,
          CGRectMake(b.size.width - kReorderControlWidth, 0, kReorderControlWidth, b.size.height));
    if (reorderShown) right -= kReorderControlWidth;
    // The confirmation takes the accessory's place. Example: width 320, editing with the grip:
    // right is 288, the button x is 288 - 64 - 4 = 220, and right becomes 220.
    if (showsDeleteConfirmation_ && editing_) {
        place(deleteConfirmation_, true, Accessory::Kind::DeleteConfirmation,
              CGRectMake(right - kDeleteConfirmationWidth - 4, 0, kDeleteConfirmationWidth, b.size.height));
        right -= kDeleteConfirmationWidth + 4;
        if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
    } else {
        if (deleteConfirmation_) deleteConfirmation_->removeFromSuperview();
        placeAccessory(right);
    }

    // One point shorter than the cell, to leave the separator row clear; the width never drops
    // below 0.
    contentView_->setFrame(CGRectMake(left, 0, std::max<CGFloat>(0, right - left), b.size.height - 1));
    if (backgroundView_) backgroundView_->setFrame(b);
    for (const auto& view : {selectedBackgroundView_, defaultSelectedBackground_})
        if (view) view->setFrame(b);
    separator_->setFrame(CGRectMake(0, b.size.height - 1, b.size.width, 1));
    // Moved to the front so a background inserted later never covers the line.
    bringSubviewToFront(separator_);

    // The built-in styles place their labels and picture in the content view.
    const CGRect content = contentView_->bounds();
    CGFloat x = kMargin;
    if (imageView_) {
        const bool hasImage = imageView_->image() != nullptr;
        imageView_->setHidden(!hasImage);
        if (hasImage) {
            const CGSize size = imageView_->image()->size();
            // The image is never wider than the content is high. A 100-wide image in content 43
            // high gets 43 points, and the labels start at 10 + 43 + 10 = 63.
            const CGFloat width = std::min(size.width, content.size.height);
            imageView_->setFrame(CGRectMake(kMargin, 0, width, content.size.height));
            x = kMargin + width + kMargin;
        }
    }
    // Width left for the labels after both margins, never below 0.
    const CGFloat width = std::max<CGFloat>(0, content.size.width - x - kMargin);
    const CGFloat h = content.size.height;
    switch (style_) {
        case UITableViewCellStyleDefault: textLabel_->setFrame(CGRectMake(x, 0, width, h)); break;
        case UITableViewCellStyleSubtitle:
            // Title and detail sit either side of the middle. With h = 43, the title y is
            // round(1.5) = 2 and the detail y is round(23.5) = 24.
            textLabel_->setFrame(CGRectMake(x, std::round(h / 2 - 20), width, 22));
            detailTextLabel_->setFrame(CGRectMake(x, std::round(h / 2 + 2), width, 18));
            break;
        case UITableViewCellStyleValue1:
            // The two labels overlap across the middle 20 percent: the title has the left 60
            // percent, and the right-aligned detail has the right 60 percent.
            textLabel_->setFrame(CGRectMake(x, 0, width * 0.6, h));
            detailTextLabel_->setFrame(CGRectMake(x + width * 0.4, 0, width * 0.6, h));
            break;
        case UITableViewCellStyleValue2:
            // Value2 gives the detail a fixed 70-point column at the left, and the title starts 80
            // points in, leaving a 10-point gap.
            detailTextLabel_->setFrame(CGRectMake(x, 0, 70, h));
            textLabel_->setFrame(CGRectMake(x + 80, 0, std::max<CGFloat>(0, width - 80), h));
            break;
    }
}
