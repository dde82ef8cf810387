#pragma once
// UITableViewCell: the view of one table row. Content goes into contentView;
// the built-in styles fill it with a title (textLabel), a second text
// (detailTextLabel: below the title in Subtitle, at the right in Value1,
// at the left in Value2) and a picture (imageView, at the left, shown once it
// has an image). An accessory (disclosure chevron, check mark, detail button,
// or any view) sits at the right edge, outside the content view.
//
// The table view sets `selected` and `highlighted`; the selection style
// colours the background while either holds (None: no colour). While the
// table edits, the cell makes room for the delete control at the left and,
// when the row may move, the reorder grip at the right.
//
// Main thread only; the table view owns the cells it shows and keeps.

#include <memory>
#include <string>

#include "platform/ui/UIView.h"

class UIImageView;
class UILabel;

enum UITableViewCellStyle : long {
    UITableViewCellStyleDefault,
    UITableViewCellStyleValue1,
    UITableViewCellStyleValue2,
    UITableViewCellStyleSubtitle,
};

enum UITableViewCellAccessoryType : long {
    UITableViewCellAccessoryNone,
    UITableViewCellAccessoryDisclosureIndicator,
    UITableViewCellAccessoryDetailDisclosureButton,
    UITableViewCellAccessoryCheckmark,
};

enum UITableViewCellSelectionStyle : long {
    UITableViewCellSelectionStyleNone,
    UITableViewCellSelectionStyleBlue,
    UITableViewCellSelectionStyleGray,
};

class UITableViewCell : public UIView {
public:
    static constexpr CGFloat kEditingControlWidth = 32;
    static constexpr CGFloat kReorderControlWidth = 32;

    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault, std::string reuseIdentifier = "");
    ~UITableViewCell() override;

    UITableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UILabel>& textLabel() const { return textLabel_; }
    // nullptr in the default style.
    const std::shared_ptr<UILabel>& detailTextLabel() const { return detailTextLabel_; }
    // Made on first use; shown once it has an image.
    std::shared_ptr<UIImageView> imageView();

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type);
    // Replaces the accessory type's drawing when set.
    const std::shared_ptr<UIView>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<UIView> view);
    UITableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(UITableViewCellAccessoryType type);

    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    bool showsReorderControl() const { return showsReorderControl_; }
    void setShowsReorderControl(bool shows);

    virtual void prepareForReuse();
    void layoutSubviews() override;

    // For UITableView: the separator line along the bottom edge, and the
    // editing controls it shows (delete control, reorder grip, confirmation).
    void setSeparatorColor(std::shared_ptr<UIColor> color);
    void setShowsDeleteControl(bool shows);
    bool showsDeleteConfirmation() const { return showsDeleteConfirmation_; }
    void setShowsDeleteConfirmation(bool shows);
    // Which of the cell's controls a point (cell coordinates) is on.
    enum class Control { None, Delete, DeleteConfirmation, Reorder, Accessory };
    Control controlAtPoint(CGPoint point) const;

private:
    class Accessory;
    void showMarked();
    void placeAccessory(CGFloat& right);

    UITableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIView> accessoryView_;
    std::shared_ptr<Accessory> builtInAccessory_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    std::shared_ptr<UIView> defaultSelectedBackground_;
    std::shared_ptr<UIView> separator_;
    std::shared_ptr<Accessory> deleteControl_;
    std::shared_ptr<Accessory> reorderControl_;
    std::shared_ptr<Accessory> deleteConfirmation_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
    UITableViewCellAccessoryType editingAccessoryType_ = UITableViewCellAccessoryNone;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleBlue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showsReorderControl_ = false;
    bool showsDeleteControl_ = false;
    bool showsDeleteConfirmation_ = false;
};

using UITableViewCellPtr = std::shared_ptr<UITableViewCell>;
