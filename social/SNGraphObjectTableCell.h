#pragma once
// SNGraphObjectTableCell: one row of a graph-object table: a 40-point
// picture at the left, a title (optionally followed by a suffix in its own
// label, each bold or not) and a small blue subtitle below, in a fixed
// layout 43 points high. A loading row shows only a spinning indicator.
//
// Main thread only; the table view owns its cells.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UITableViewCell.h"

class UIActivityIndicatorView;
class UIImage;
class UIImageView;
class UILabel;

class SNGraphObjectTableCell : public UITableViewCell {
public:
    SNGraphObjectTableCell(UITableViewCellStyle style, std::string reuseIdentifier);
    ~SNGraphObjectTableCell() override;

    static CGFloat rowHeight() { return 43.0; }

    std::string title() const;
    void setTitle(const std::string& title);
    std::optional<std::string> titleSuffix() const;
    void setTitleSuffix(const std::optional<std::string>& suffix);
    std::optional<std::string> subtitle() const;
    void setSubtitle(const std::optional<std::string>& subtitle);
    std::shared_ptr<UIImage> picture() const;
    void setPicture(const std::shared_ptr<UIImage>& picture);

    bool boldTitle() const { return boldTitle_; }
    void setBoldTitle(bool bold);
    bool boldTitleSuffix() const { return boldTitleSuffix_; }
    void setBoldTitleSuffix(bool bold);

    const std::shared_ptr<UIImageView>& pictureView() const { return pictureView_; }
    const std::shared_ptr<UILabel>& titleSuffixLabel() const { return titleSuffixLabel_; }
    const std::shared_ptr<UIActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }

    void startAnimatingActivityIndicator();
    void stopAnimatingActivityIndicator();
    bool isAnimatingActivityIndicator() const;
    void updateFonts();
    void createTitleSuffixLabel();
    void layoutSubviews() override;

private:
    bool boldTitle_ = false;
    bool boldTitleSuffix_ = false;
    std::shared_ptr<UIImageView> pictureView_;
    std::shared_ptr<UILabel> titleSuffixLabel_;
    std::shared_ptr<UIActivityIndicatorView> activityIndicator_;
};
