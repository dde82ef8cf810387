/*
 * Feeds the choice-list popover the four period codes 0 to 3, named through QDTimePeriod, and
 * marks the period of the list's description.
 */
#include "screens/QDTimePeriodViewController.h"

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDTimePeriod.h"

QDTimePeriodViewController::QDTimePeriodViewController() : QDChoiceListPopoverViewController({0, 1, 2, 3}) {}

void QDTimePeriodViewController::updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long) {
    if (!cardList || !cardList->cardListDescription()) return;
    selectedTimePeriod_ = cardList->cardListDescription()->timePeriod();
    // Loads the view first so the rows exist to be marked; the page argument is ignored.
    view();
    markSelectedValue();
}

std::string QDTimePeriodViewController::textForValue(int value) const {
    return QDTimePeriod::stringForTimePeriodType(value);
}

// The marked row stays as it was until the next opening.
void QDTimePeriodViewController::didChoose(int value) {
    if (auto delegate = delegate_.lock()) delegate->didChangeTimePeriodType(value);
}
