#pragma once
// The four colour variants of the popover list row, each reading its colours
// from the site settings when made:
// - dark: the categories, sort, time-period and share lists;
// - light: the search popover;
// - no-selection light: the site menu's links, whose selection changes no colour
//   (the text is still underlined);
// - header: the site menu's column titles, in the header face, 32 points in.

#include "screens/QDPopoverCollectionViewCell.h"

class QDDarkPopoverCollectionViewCell : public QDPopoverCollectionViewCell {
public:
    explicit QDDarkPopoverCollectionViewCell(CGRect frame);
};

class QDLightPopoverCollectionViewCell : public QDPopoverCollectionViewCell {
public:
    explicit QDLightPopoverCollectionViewCell(CGRect frame);
};

class QDNoSelectionLightPopoverCollectionViewCell : public QDPopoverCollectionViewCell {
public:
    explicit QDNoSelectionLightPopoverCollectionViewCell(CGRect frame);
};

class QDHeaderPopoverCollectionViewCell : public QDPopoverCollectionViewCell {
public:
    explicit QDHeaderPopoverCollectionViewCell(CGRect frame);
};
