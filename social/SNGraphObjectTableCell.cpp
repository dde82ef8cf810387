/*
 * Builds and lays out one graph-object row by hand, with the picture view and the lazily made
 * suffix label and spinner sitting beside the cell's own title and subtitle labels. Each setter
 * only stores a value into a label or view and asks for layout. layoutSubviews then turns the bold
 * flags into fonts and places every piece at fixed offsets, hiding whatever is empty.
 */
#include "social/SNGraphObjectTableCell.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

namespace {
// Side of the square picture. The text starts after it, past a 1-point border on each side and a
// 4-point gap.
constexpr CGFloat kPictureEdge = 40;
constexpr CGFloat kTitleFontSize = 16;
}  // namespace

SNGraphObjectTableCell::SNGraphObjectTableCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    pictureView_ = std::make_shared<UIImageView>();
    pictureView_->setClipsToBounds(true);
    pictureView_->setContentMode(UIViewContentModeScaleAspectFill);
    contentView()->addSubview(pictureView_);
    // Only cell styles that have a subtitle label provide one, so every use of detailTextLabel()
    // is checked.
    if (const auto& subtitle = detailTextLabel()) {
        subtitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        subtitle->setTextColor(UIColor::colorWithRed(0.4, 0.6, 0.8, 1.0));
        subtitle->setFont(UIFont::systemFontOfSize(12));
    }
    textLabel()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    textLabel()->setFont(UIFont::systemFontOfSize(kTitleFontSize));
    contentView()->setClipsToBounds(true);
}

SNGraphObjectTableCell::~SNGraphObjectTableCell() = default;

std::string SNGraphObjectTableCell::title() const { return textLabel()->text(); }

void SNGraphObjectTableCell::setTitle(const std::string& title) {
    textLabel()->setText(title);
    setNeedsLayout();
}

std::optional<std::string> SNGraphObjectTableCell::titleSuffix() const {
    if (!titleSuffixLabel_ || titleSuffixLabel_->text().empty()) return std::nullopt;
    return titleSuffixLabel_->text();
}

void SNGraphObjectTableCell::setTitleSuffix(const std::optional<std::string>& suffix) {
    // The suffix label is made on first use, so clearing a suffix that never existed creates
    // nothing. Clearing an existing one stores empty text, which titleSuffix() reads back as no
    // suffix.
    if (suffix && !titleSuffixLabel_) createTitleSuffixLabel();
    if (titleSuffixLabel_) titleSuffixLabel_->setText(suffix.value_or(""));
    setNeedsLayout();
}

std::optional<std::string> SNGraphObjectTableCell::subtitle() const {
    if (!detailTextLabel() || detailTextLabel()->text().empty()) return std::nullopt;
    return detailTextLabel()->text();
}

void SNGraphObjectTableCell::setSubtitle(const std::optional<std::string>& subtitle) {
    if (detailTextLabel()) detailTextLabel()->setText(subtitle.value_or(""));
    setNeedsLayout();
}

std::shared_ptr<UIImage> SNGraphObjectTableCell::picture() const { return pictureView_->image(); }

void SNGraphObjectTableCell::setPicture(const std::shared_ptr<UIImage>& picture) {
    pictureView_->setImage(picture);
    setNeedsLayout();
}

void SNGraphObjectTableCell::setBoldTitle(bool bold) {
    // Fonts are applied in layoutSubviews, so a real change only schedules layout, and an
    // unchanged flag does nothing.
    if (bold == boldTitle_) return;
    boldTitle_ = bold;
    setNeedsLayout();
}

void SNGraphObjectTableCell::setBoldTitleSuffix(bool bold) {
    if (bold == boldTitleSuffix_) return;
    boldTitleSuffix_ = bold;
    setNeedsLayout();
}

void SNGraphObjectTableCell::createTitleSuffixLabel() {
    if (titleSuffixLabel_) return;
    titleSuffixLabel_ = std::make_shared<UILabel>();
    titleSuffixLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    titleSuffixLabel_->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(titleSuffixLabel_);
}

void SNGraphObjectTableCell::startAnimatingActivityIndicator() {
    // Made lazily and added to the cell itself, not the content view. The flexible margins keep it
    // centred when the cell resizes, and it is re-centred on every start.
    if (!activityIndicator_) {
        activityIndicator_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
        activityIndicator_->setHidesWhenStopped(true);
        activityIndicator_->setAutoresizingMask(
            UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
            UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        addSubview(activityIndicator_);
    }
    const CGRect b = bounds();
    activityIndicator_->setCenter(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)));
    activityIndicator_->startAnimating();
}

void SNGraphObjectTableCell::stopAnimatingActivityIndicator() {
    if (activityIndicator_) activityIndicator_->stopAnimating();
}

bool SNGraphObjectTableCell::isAnimatingActivityIndicator() const {
    return activityIndicator_ && activityIndicator_->isAnimating();
}

void SNGraphObjectTableCell::updateFonts() {
    textLabel()->setFont(boldTitle_ ? UIFont::boldSystemFontOfSize(kTitleFontSize)
                                    : UIFont::systemFontOfSize(kTitleFontSize));
    if (titleSuffixLabel_)
        titleSuffixLabel_->setFont(boldTitleSuffix_ ? UIFont::boldSystemFontOfSize(kTitleFontSize)
                                                    : UIFont::systemFontOfSize(kTitleFontSize));
}

void SNGraphObjectTableCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    // Fonts come first, because the suffix layout below measures the title with the title label's
    // current font.
    updateFonts();

    const bool hasPicture = pictureView_->image() != nullptr;
    const CGFloat pictureWidth = hasPicture ? kPictureEdge : 0;
    pictureView_->setFrame(CGRectMake(1, 1, kPictureEdge, pictureWidth));
    pictureView_->setHidden(!hasPicture);

    // With a picture the text starts at 46 (1 + 40 + 1 + 4), otherwise at 4, and a 4-point right
    // margin remains. In a 320-point content view with a picture, the text is 270 wide.
    const CGFloat textLeft = hasPicture ? 1 + kPictureEdge + 1 + 4 : 4;
    const CGFloat textWidth = contentView()->bounds().size.width - (textLeft + 4);

    const bool hasSubtitle = subtitle().has_value();
    if (const auto& subtitleLabel = detailTextLabel()) {
        subtitleLabel->setFrame(CGRectMake(textLeft, 23, textWidth, 15));
        subtitleLabel->setHidden(!hasSubtitle);
    }
    // Without a subtitle, the 20-point title sits at 11, centring it in the 43-point row. With a
    // subtitle it moves up to 3, so the subtitle fits at 23.
    const CGFloat titleTop = hasSubtitle ? 3 : 11;
    const bool hasSuffix = titleSuffix().has_value();
    if (!hasSuffix) {
        textLabel()->setFrame(CGRectMake(textLeft, titleTop, textWidth, 20));
    } else {
        const auto& font = textLabel()->font();
        // The title label gets just its text width plus one space, and the suffix label takes the
        // rest. A title 80 wide with a 4-wide space gives 84, which puts the suffix at 46 + 84 =
        // 130 with a width of 270 − 84 = 186.
        const CGFloat titleWidth = sizeWithFont(title(), font).width + sizeWithFont(" ", font).width;
        textLabel()->setFrame(CGRectMake(textLeft, titleTop, titleWidth, 20));
        titleSuffixLabel_->setFrame(CGRectMake(textLeft + titleWidth, titleTop, textWidth - titleWidth, 20));
    }
    // Hidden rather than removed, so the same label serves a later row that has a suffix.
    if (titleSuffixLabel_) titleSuffixLabel_->setHidden(!hasSuffix);
}
