#pragma once
// What a card cell tells the grid screen: taps on the picture, the
// description, the favourite and share buttons, and every change of the
// side shown. The grid screen decides what they mean (login checks,
// favouriting, sharing); the cell changes nothing by itself. Main thread.

#include <memory>

class QDCard;
class QDGridViewCell;
class UIView;

class QDGridViewCellDelegate {
public:
    virtual ~QDGridViewCellDelegate() = default;
    // A single tap on the picture or the description.
    virtual void cardTapped(const std::shared_ptr<QDCard>& card) = 0;
    // A two-finger tap on the picture.
    virtual void cardDoubleTapped(const std::shared_ptr<QDCard>& card, QDGridViewCell& cell) = 0;
    virtual void favoriteTappedForCard(const std::shared_ptr<QDCard>& card, QDGridViewCell& cell) = 0;
    // sharer: the tapped button's tag (1 to 5).
    virtual void shareCard(const std::shared_ptr<QDCard>& card, long sharer, const std::shared_ptr<UIView>& fromView) = 0;
    // card may be null (a cell being reused).
    virtual void cardDidFlipTo(const std::shared_ptr<QDCard>& card, long side) = 0;
};
