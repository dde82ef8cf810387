/*
 * Each variant hands the base cell three colours read from the shared configuration by setting
 * name. The colours are read once, when the cell is made, so a later configuration change reaches
 * only cells made after it.
 */
#include "screens/QDPopoverCollectionViewCellVariants.h"

#include "common/QDConfiguration.h"
#include "platform/graphics/UIColor.h"

namespace {
std::shared_ptr<UIColor> setting(const char* name) {
    return QDConfiguration::sharedConfiguration()->colorConfigValueForName(name);
}
}  // namespace

QDDarkPopoverCollectionViewCell::QDDarkPopoverCollectionViewCell(CGRect frame)
    : QDPopoverCollectionViewCell(frame, setting("colorDropdownDarkCellBackground"),
                                  setting("colorDropdownDarkCellBackgroundHover"),
                                  setting("colorDropdownDarkCellBackgroundSelected")) {}

QDLightPopoverCollectionViewCell::QDLightPopoverCollectionViewCell(CGRect frame)
    : QDPopoverCollectionViewCell(frame, setting("colorDropdownLightCellBackground"),
                                  setting("colorDropdownLightCellBackgroundHover"),
                                  setting("colorDropdownLightCellBackgroundSelected")) {}

// The selected colour is the idle one, so selecting a row leaves its background unchanged while
// the base class still underlines the text.
QDNoSelectionLightPopoverCollectionViewCell::QDNoSelectionLightPopoverCollectionViewCell(CGRect frame)
    : QDPopoverCollectionViewCell(frame, setting("colorDropdownLightCellBackground"),
                                  setting("colorDropdownLightCellBackgroundHover"),
                                  setting("colorDropdownLightCellBackground")) {}

// All three colours are the same, so neither touching nor selecting a header row changes its
// background.
QDHeaderPopoverCollectionViewCell::QDHeaderPopoverCollectionViewCell(CGRect frame)
    : QDPopoverCollectionViewCell(frame, setting("colorDropdownHeaderCellBackground"),
                                  setting("colorDropdownHeaderCellBackground"),
                                  setting("colorDropdownHeaderCellBackground")) {
    // The header face and the 32-point inset are set only here; a reused header cell keeps them.
    setIsHeader(true);
    setLeftPadding(32);
}
