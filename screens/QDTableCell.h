#pragma once
// One cell of the small tables (QDTableCollectionViewLayout): a text of up to
// two lines, word-wrapped, 10 points in from each side, on the modal
// highlight colour. While touched the text's background takes the selected
// colour. The layout's attributes (QDTableLayoutAttributes) set the text's
// alignment and, when they carry one, its colour. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/UICollectionViewCell.h"

class ILInsetLabel;

class QDTableCell : public UICollectionViewCell {
public:
    explicit QDTableCell(CGRect frame);

    const std::shared_ptr<ILInsetLabel>& label() const { return label_; }
    const std::string& text() const;
    void setText(const std::string& text);

    void setHighlighted(bool highlighted) override;
    void applyLayoutAttributes(const UICollectionViewLayoutAttributesPtr& attributes) override;
    // Pins the label to the cell (top, left, width and height) once.
    void updateConstraints() override;

private:
    std::shared_ptr<ILInsetLabel> label_;
    bool labelPinned_ = false;
};
