/*
 * Paints the stack of colour bands from the colours and heights fixed at construction. The
 * constructor checks the two lists against each other once, so drawRect can read a height for
 * every colour index without checking again.
 */
#include "screens/QDMultiColorView.h"

#include "platform/foundation/NSException.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"

QDMultiColorView::QDMultiColorView(CGRect frame, std::vector<std::shared_ptr<UIColor>> multiColors,
                                   std::vector<long> multiColorSizes)
    : UIView(frame), multiColors_(std::move(multiColors)), multiColorSizes_(std::move(multiColorSizes)) {
    // Extra heights past the number of colours are allowed and never read. Only a shortfall is
    // refused, because drawRect indexes multiColorSizes_ by every colour index.
    if (multiColorSizes_.size() < multiColors_.size())
        NSException::raise("NSInvalidArgumentException", "QDMultiColorView needs a height for every colour");
}

void QDMultiColorView::drawRect(CGRect) {
    auto context = UIGraphicsGetCurrentContext();
    // Without a current context nothing is painted.
    if (!context) return;
    const CGRect area = bounds();
    long top = 0;
    for (std::size_t i = 0; i < multiColors_.size(); ++i) {
        const long size = multiColorSizes_[i];
        // A height of 0 reaches the bottom edge; the bounds' height is cut to whole points.
        const long end = size != 0 ? top + size : static_cast<long>(area.size.height);
        // A null colour leaves its band unpainted but still moves top forward, so later bands keep
        // their positions.
        if (multiColors_[i]) {
            context->setFillColorWithColor(multiColors_[i]->CGColor());
            context->fillRect(CGRectMake(0, CGFloat(top), area.size.width, CGFloat(end - top)));
        }
        // Example: with sizes {100, 0} and a height of 768, band 0 fills 0–100 and band 1 fills
        // 100–768.
        top = end;
    }
}
