#pragma once
// The time-period popover behind the header's date button: the four time
// periods, the current one marked. A tap (also on the marked row) goes to
// the delegate, the grid screen, which changes the list and reloads; the
// marked row stays until the next opening. Main thread only; made with
// std::make_shared.

#include <memory>

#include "screens/QDChoiceListPopoverViewController.h"

class QDTimePeriodViewControllerDelegate {
public:
    virtual ~QDTimePeriodViewControllerDelegate() = default;
    virtual void didChangeTimePeriodType(int timePeriod) = 0;
};

class QDTimePeriodViewController final : public QDChoiceListPopoverViewController {
public:
    QDTimePeriodViewController();

    std::shared_ptr<QDTimePeriodViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDTimePeriodViewControllerDelegate>& delegate) { delegate_ = delegate; }

    int selectedTimePeriod() const { return selectedTimePeriod_; }
    const std::vector<int>& timePeriodTypes() const { return values(); }

    // Marks the time period of the list's description.
    void updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page) override;

protected:
    std::string textForValue(int value) const override;
    int selectedValue() const override { return selectedTimePeriod_; }
    void didChoose(int value) override;
    bool listResizesWithRoot() const override { return false; }

private:
    std::weak_ptr<QDTimePeriodViewControllerDelegate> delegate_;
    int selectedTimePeriod_ = 0;
};
