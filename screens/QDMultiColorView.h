#pragma once
// A plain view painted as a stack of full-width colour bands, top band
// first: a divided background for screens with a darker upper area.
//
// Each band has a height in points; 0 stretches it to the bottom edge. Bands
// are painted in order, so a later band covers an earlier one where they
// overlap, and the view's bounds clip whatever runs past them. The colours
// and heights are fixed when the view is made. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/UIView.h"

class UIColor;

class QDMultiColorView : public UIView {
public:
    // Raises NSInvalidArgumentException when fewer heights than colours are
    // given: a band without a height has no defined extent.
    QDMultiColorView(CGRect frame, std::vector<std::shared_ptr<UIColor>> multiColors,
                     std::vector<long> multiColorSizes);

    const std::vector<std::shared_ptr<UIColor>>& multiColors() const { return multiColors_; }
    const std::vector<long>& multiColorSizes() const { return multiColorSizes_; }

    // Paints every band; the rectangle asked for is not used.
    void drawRect(CGRect rect) override;

private:
    const std::vector<std::shared_ptr<UIColor>> multiColors_;
    const std::vector<long> multiColorSizes_;
};
