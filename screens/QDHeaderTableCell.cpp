/*
 * Gives a table cell the bold header font once the base cell exists.
 */
#include "screens/QDHeaderTableCell.h"

#include "screens/ILInsetLabel.h"
#include "screens/UIFont+Quindara.h"

QDHeaderTableCell::QDHeaderTableCell(CGRect frame) : QDTableCell(frame) {
    label()->setFont(UIFontQuindara::headerCellFont());
}
