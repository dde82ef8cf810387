/*
 * Makes shared, immutable table-row actions. Both factories go through one constructor; the form
 * without an icon passes a null icon. Its label, icon and block are const members, fixed at
 * construction.
 */
#include "screens/QDTableAction.h"

#include "platform/graphics/UIImage.h"

std::shared_ptr<QDTableAction> QDTableAction::actionWithLabel(std::string label, std::shared_ptr<UIImage> icon,
                                                              Action action) {
    return std::make_shared<QDTableAction>(std::move(label), std::move(icon), std::move(action));
}

std::shared_ptr<QDTableAction> QDTableAction::actionWithLabel(std::string label, Action action) {
    // No icon: the icon is null.
    return actionWithLabel(std::move(label), nullptr, std::move(action));
}

QDTableAction::QDTableAction(std::string label, std::shared_ptr<UIImage> icon, Action action)
    : label_(std::move(label)), icon_(std::move(icon)), action_(std::move(action)) {}
