/*
 * Switches the button's normal-state image between the on and off pictures. setFavorited stores
 * the flag and picks the matching picture, while awakeFromNib only sets the off picture.
 */
#include "screens/QDFavoriteButton.h"

#include "platform/graphics/UIImage.h"

void QDFavoriteButton::awakeFromNib() {
    UIButton::awakeFromNib();
    setImage(UIImage::imageNamed("favorite-off"), UIControlStateNormal);
}

void QDFavoriteButton::setFavorited(bool favorited) {
    favorited_ = favorited;
    setImage(UIImage::imageNamed(favorited ? "favorite-on" : "favorite-off"), UIControlStateNormal);
}
