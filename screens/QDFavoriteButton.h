#pragma once
// The heart of a card cell: shows "favorite-on" while the card is a
// favourite and "favorite-off" otherwise. It only shows the state; the cell
// reports taps and the grid screen changes the card. Main thread only.

#include "platform/ui/UIButton.h"

class QDFavoriteButton : public UIButton {
public:
    using UIButton::UIButton;

    bool favorited() const { return favorited_; }
    void setFavorited(bool favorited);

    // Starts out showing "favorite-off".
    void awakeFromNib() override;

private:
    bool favorited_ = false;
};
