#pragma once
// UIBarButtonItem: a button of a navigation bar or toolbar, described rather
// than drawn: a system item, a title or an image in a style, or a custom
// view; enabled or not; a width (0: its natural one); and the target-action
// it sends when tapped (with the item as sender).
//
// The bar that shows an item asks it for barView(): the custom view when it
// has one, otherwise a button view the item makes once and keeps, which
// shows the title or image and sends the action on touch up inside. view()
// is whichever of them shows the item now, so popovers and action sheets can
// be presented from it. A bar that lays items out installs a change handler
// to hear when the item's look or width changed.
//
// Appearance: appearance() is the process-wide proxy item; what is set on
// it (title text attributes, tint colour) applies to every item that has
// not set that value itself.
//
// Made with std::make_shared (the constructors are public for that); main
// thread only. The item holds its views strongly and its target weakly.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/UIEdgeInsets.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UITargetAction.h"

class UIImage;
class UIView;

enum UIBarButtonSystemItem : long {
    UIBarButtonSystemItemDone,
    UIBarButtonSystemItemCancel,
    UIBarButtonSystemItemEdit,
    UIBarButtonSystemItemSave,
    UIBarButtonSystemItemAdd,
    UIBarButtonSystemItemFlexibleSpace,
    UIBarButtonSystemItemFixedSpace,
    UIBarButtonSystemItemCompose,
    UIBarButtonSystemItemReply,
    UIBarButtonSystemItemAction,
    UIBarButtonSystemItemOrganize,
    UIBarButtonSystemItemBookmarks,
    UIBarButtonSystemItemSearch,
    UIBarButtonSystemItemRefresh,
    UIBarButtonSystemItemStop,
    UIBarButtonSystemItemCamera,
    UIBarButtonSystemItemTrash,
    UIBarButtonSystemItemPlay,
    UIBarButtonSystemItemPause,
    UIBarButtonSystemItemRewind,
    UIBarButtonSystemItemFastForward,
    UIBarButtonSystemItemUndo,
    UIBarButtonSystemItemRedo,
    UIBarButtonSystemItemPageCurl,
};

enum UIBarButtonItemStyle : long {
    UIBarButtonItemStylePlain,
    UIBarButtonItemStyleBordered,
    UIBarButtonItemStyleDone,
};

class UIBarButtonItem : public NSObject {
public:
    // A system item; target-action may be empty (nullptr, "", nullptr).
    UIBarButtonItem(UIBarButtonSystemItem systemItem, const std::shared_ptr<NSObject>& target = nullptr,
                    std::string action = "", UITargetAction::Perform perform = nullptr);
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, const std::shared_ptr<NSObject>& target = nullptr,
                    std::string action = "", UITargetAction::Perform perform = nullptr);
    UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                    const std::shared_ptr<NSObject>& target = nullptr, std::string action = "",
                    UITargetAction::Perform perform = nullptr);
    explicit UIBarButtonItem(std::shared_ptr<UIView> customView);
    UIBarButtonItem();
    ~UIBarButtonItem() override;

    // The appearance proxy of every bar button item.
    static const std::shared_ptr<UIBarButtonItem>& appearance();

    // Whether it was made as a system item, and which.
    bool isSystemItem() const { return isSystemItem_; }
    UIBarButtonSystemItem systemItem() const { return systemItem_; }
    // Flexible and fixed spaces take room but show nothing.
    bool isSpace() const;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(const std::shared_ptr<UIImage>& image);
    UIEdgeInsets imageInsets() const { return imageInsets_; }
    void setImageInsets(UIEdgeInsets insets);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    const std::shared_ptr<UIView>& customView() const { return customView_; }
    void setCustomView(const std::shared_ptr<UIView>& view);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The width of a fixed space or button; 0: natural.
    CGFloat width() const { return width_; }
    void setWidth(CGFloat width);
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // The tint of a bordered button's background; nullptr: the appearance
    // proxy's, else the bar's.
    std::shared_ptr<UIColor> tintColor() const;
    void setTintColor(const std::shared_ptr<UIColor>& color);
    // Title attributes per control state (keys in UITextAttributes.h). An
    // item answers its own for the state, else its own for the normal
    // state, else the appearance proxy's the same way.
    void setTitleTextAttributes(const ValueDictionary& attributes, UIControlState state);
    ValueDictionary titleTextAttributesForState(UIControlState state) const;

    // Target-action. Replacing the action replaces the whole registration.
    std::shared_ptr<NSObject> target() const;
    const std::string& action() const;
    void setTarget(const std::shared_ptr<NSObject>& target, std::string action, UITargetAction::Perform perform);
    template <class T, class Method>
        requires std::is_member_function_pointer_v<Method>
    void setTarget(const std::shared_ptr<T>& target, std::string action, Method method) {
        setAction(UITargetAction::make(target, std::move(action), method));
    }
    void setAction(UITargetAction action);
    void clearAction();
    // Performs the action with this item as sender, as a tap does; false
    // when disabled, without an action or with its target gone.
    bool sendAction(UIEvent* event = nullptr);

    // The view a bar shows for this item (the custom view or the item's own button).
    std::shared_ptr<UIView> barView();
    // The view showing the item now, or nullptr when no bar shows it.
    std::shared_ptr<UIView> view() const;
    // A bar that shows the item hears through this when it changed.
    void setChangeHandler(std::function<void(UIBarButtonItem&)> handler) { changeHandler_ = std::move(handler); }

    // The title a system item shows ("Done", "Cancel", ...; a symbol for icon items).
    static std::string titleForSystemItem(UIBarButtonSystemItem item);

private:
    void changed();
    // This item's own attributes for the state (or the normal state's); false when it has none.
    bool ownTitleTextAttributes(UIControlState state, ValueDictionary* attributes) const;

    UIBarButtonSystemItem systemItem_ = UIBarButtonSystemItemDone;
    bool isSystemItem_ = false;
    std::string title_;
    std::shared_ptr<UIImage> image_;
    UIEdgeInsets imageInsets_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
    std::shared_ptr<UIView> customView_;
    std::shared_ptr<UIView> buttonView_;
    std::shared_ptr<UIColor> tintColor_;
    std::vector<std::pair<UIControlState, ValueDictionary>> titleTextAttributes_;
    std::optional<UITargetAction> action_;
    std::function<void(UIBarButtonItem&)> changeHandler_;
    CGFloat width_ = 0;
    long tag_ = 0;
    bool enabled_ = true;
};

using UIBarButtonItemPtr = std::shared_ptr<UIBarButtonItem>;
