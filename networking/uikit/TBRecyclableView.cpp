#include "networking/uikit/TBRecyclableView.h"

TBRecyclableView::TBRecyclableView(std::optional<std::string> reuseIdentifier)
    : TBRecyclableView(CGRectZero, std::move(reuseIdentifier)) {}

// The frame is kept: a view made for a given place must start there.
TBRecyclableView::TBRecyclableView(CGRect frame, std::optional<std::string> reuseIdentifier)
    : UIView(frame), reuseIdentifier_(std::move(reuseIdentifier)) {}
