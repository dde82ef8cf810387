#pragma once
// One row of a header popover's list: an optional icon and a text of up to
// two lines on a coloured background. The background shows the idle colour,
// the hover colour while the row is touched and the selected colour while it
// is selected; a selected row's text is underlined in every variant. The
// three colours are fixed when the cell is made (see the variants in
// QDPopoverCollectionViewCellVariants.h). A reused cell keeps its padding
// and header flag until they are set again. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/UICollectionViewCell.h"

class UIColor;
class UIImage;
class UIImageView;
class UILabel;

class QDPopoverCollectionViewCell : public UICollectionViewCell {
public:
    QDPopoverCollectionViewCell(CGRect frame, std::shared_ptr<UIColor> idleBackgroundColor,
                                std::shared_ptr<UIColor> hoverBackgroundColor,
                                std::shared_ptr<UIColor> selectedBackgroundColor);

    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UILabel>& label() const { return label_; }

    // "" until a text is set.
    const std::string& text() const { return text_; }
    void setText(std::string text);
    std::shared_ptr<UIImage> image() const;
    // A nullptr image hides the image view and gives its room to the text.
    void setImage(const std::shared_ptr<UIImage>& image);
    long leftPadding() const { return leftPadding_; }
    void setLeftPadding(long leftPadding);
    bool isHeader() const { return isHeader_; }
    // Header rows use the bold header face, others the normal one.
    void setIsHeader(bool isHeader);

    const std::shared_ptr<UIColor>& idleBackgroundColor() const { return idleBackgroundColor_; }
    const std::shared_ptr<UIColor>& hoverBackgroundColor() const { return hoverBackgroundColor_; }
    const std::shared_ptr<UIColor>& selectedBackgroundColor() const { return selectedBackgroundColor_; }

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;
    void layoutSubviews() override;

private:
    // The text, underlined while selected.
    void updateLabel();
    // Hover over selected over idle.
    void updateColors();

    const std::shared_ptr<UIColor> idleBackgroundColor_;
    const std::shared_ptr<UIColor> hoverBackgroundColor_;
    const std::shared_ptr<UIColor> selectedBackgroundColor_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UILabel> label_;
    std::string text_;
    long leftPadding_ = 0;
    bool isHeader_ = false;
};
