#pragma once
// A column title of a small table (QDTableCollectionViewLayout's "header"
// views): a table cell in the bold header face. Main thread only.

#include "screens/QDTableCell.h"

class QDHeaderTableCell : public QDTableCell {
public:
    explicit QDHeaderTableCell(CGRect frame);
};
