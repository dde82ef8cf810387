#pragma once
// SNProfilePictureView: shows the profile picture of a user, page or other
// object of the social network, given its ID. It asks the Graph API host for
// a picture sized to the view's width in pixels (square, or the original
// aspect in three sizes), shows a blank silhouette while no ID is set, and
// fetches again only when the ID, the cropping or the pixel size changes:
// layout passes that change nothing make no request.
//
// At most one picture request runs per view; a new one cancels the previous.
// A failed request leaves the current picture in place and reports nothing.
// Main thread only (layout, connection completion). Made with create() or
// initWithProfileID(), which give the view its image view.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIView.h"

class SNURLConnection;
class UIImageView;

enum SNProfilePictureCropping : long {
    SNProfilePictureCroppingSquare = 0,
    SNProfilePictureCroppingOriginal = 1,
};

class SNProfilePictureView : public UIView {
    struct Passkey {};

public:
    SNProfilePictureView(Passkey, CGRect frame) : UIView(frame) {}
    ~SNProfilePictureView() override;
    static std::shared_ptr<SNProfilePictureView> create(CGRect frame = CGRectZero);
    static std::shared_ptr<SNProfilePictureView> initWithProfileID(std::optional<std::string> profileID,
                                                                   long pictureCropping);

    const std::optional<std::string>& profileID() const { return profileID_; }
    void setProfileID(std::optional<std::string> profileID);
    long pictureCropping() const { return pictureCropping_; }
    void setPictureCropping(long cropping);

    const std::shared_ptr<SNURLConnection>& connection() const { return connection_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::optional<std::string>& previousImageQueryParamString() const { return previousImageQueryParamString_; }
    // The picture query for the view's size and cropping now.
    std::string imageQueryParamString() const;

    void refreshImage(bool force);
    void ensureImageViewContentMode();

    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override { return bounds().size; }

private:
    void initialize();

    std::optional<std::string> profileID_;
    long pictureCropping_ = SNProfilePictureCroppingSquare;
    std::shared_ptr<SNURLConnection> connection_;
    std::shared_ptr<UIImageView> imageView_;
    std::optional<std::string> previousImageQueryParamString_;
};
