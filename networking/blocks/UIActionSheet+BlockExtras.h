#pragma once
// Block extras of the action sheet: a block per button, run after the
// delegate's click message; a cancel block; blocks for showing and
// dismissing. Everything lives on the sheet's dynamic delegate
// (BDDynamicUIActionSheetDelegate), which any delegate set through the
// ordinary property still stands behind. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIActionSheet.h"

struct UIActionSheetBlockExtras {
    using ButtonHandler = std::function<void()>;
    using SheetBlock = std::function<void(UIActionSheet* actionSheet)>;
    using DismissBlock = std::function<void(UIActionSheet* actionSheet, long buttonIndex)>;

    // A sheet without buttons, routed through its dynamic delegate.
    static std::shared_ptr<UIActionSheet> actionSheetWithTitle(const std::string& title);

    static long addButtonWithTitle(UIActionSheet& sheet, const std::string& title, ButtonHandler handler);
    static long setDestructiveButtonWithTitle(UIActionSheet& sheet, const std::string& title, ButtonHandler handler);
    // On the pad an empty title adds no button: the handler goes to the
    // current cancel index. On the phone it becomes the localized "Cancel".
    static long setCancelButtonWithTitle(UIActionSheet& sheet, const std::string& title, ButtonHandler handler);
    static void setHandler(UIActionSheet& sheet, ButtonHandler handler, long buttonIndex);
    static ButtonHandler handlerForButtonAtIndex(UIActionSheet& sheet, long buttonIndex);
    static ButtonHandler cancelBlock(UIActionSheet& sheet);
    // Sets the handler of the current cancel index; never adds a button.
    static void setCancelBlock(UIActionSheet& sheet, ButtonHandler handler);

    static SheetBlock willShowBlock(UIActionSheet& sheet);
    static void setWillShowBlock(UIActionSheet& sheet, SheetBlock block);
    static SheetBlock didShowBlock(UIActionSheet& sheet);
    static void setDidShowBlock(UIActionSheet& sheet, SheetBlock block);
    static DismissBlock willDismissBlock(UIActionSheet& sheet);
    static void setWillDismissBlock(UIActionSheet& sheet, DismissBlock block);
    static DismissBlock didDismissBlock(UIActionSheet& sheet);
    static void setDidDismissBlock(UIActionSheet& sheet, DismissBlock block);
};
