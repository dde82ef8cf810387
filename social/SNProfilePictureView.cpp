/*
 * Shows a profile picture chosen by ID, cropping and pixel width. The ID and cropping setters
 * force a refresh. layoutSubviews also asks for a refresh, but that one only acts when the query
 * string built from the pixel width differs from the last one used. With an ID, a refresh cancels
 * any earlier SNURLConnection and starts one whose handler sets the image. Without an ID, the
 * blank silhouette for the cropping is shown. Each path ends by choosing centred or aspect-fit
 * display.
 */
#include "social/SNProfilePictureView.h"

#include <fmt/format.h>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScreen.h"
#include "social/SNProfilePictureViewBlankProfilePortraitPNG.h"
#include "social/SNProfilePictureViewBlankProfileSquarePNG.h"
#include "social/SNURLConnection.h"
#include "social/SNUtility.h"

std::shared_ptr<SNProfilePictureView> SNProfilePictureView::create(CGRect frame) {
    auto view = std::make_shared<SNProfilePictureView>(Passkey{}, frame);
    // Subviews are added once the view is shared, so that they know their superview.
    view->initialize();
    return view;
}

// Cancels a running request; its handler holds only a weak reference and would find no view
// anyway.
SNProfilePictureView::~SNProfilePictureView() {
    if (connection_) connection_->cancel();
}

std::shared_ptr<SNProfilePictureView> SNProfilePictureView::initWithProfileID(std::optional<std::string> profileID,
                                                                              long pictureCropping) {
    auto view = create();
    view->setPictureCropping(pictureCropping);
    view->setProfileID(std::move(profileID));
    return view;
}

void SNProfilePictureView::initialize() {
    // The guard makes a second call harmless, so the image view is never added twice.
    if (imageView_) return;
    imageView_ = std::make_shared<UIImageView>(bounds());
    imageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(imageView_);
    setAutoresizesSubviews(true);
    setClipsToBounds(true);
}

void SNProfilePictureView::setProfileID(std::optional<std::string> profileID) {
    // Setting the same ID, nullopt included, does nothing and makes no request.
    if (profileID == profileID_) return;
    profileID_ = std::move(profileID);
    refreshImage(true);
}

void SNProfilePictureView::setPictureCropping(long cropping) {
    if (cropping == pictureCropping_) return;
    pictureCropping_ = cropping;
    refreshImage(true);
}

std::string SNProfilePictureView::imageQueryParamString() const {
    // Width in pixels: a 50-point view on a scale-2 screen gives 100. The height is not used.
    const int size = static_cast<int>(bounds().size.width * UIScreen::mainScreen()->scale());
    if (pictureCropping_ == SNProfilePictureCroppingSquare)
        return fmt::format("width={}&height={}&migration_bundle={}", size, size, "fbsdk:20131212");
    // Original aspect picks one of three named sizes: 100 pixels gives type=normal and 101 gives
    // type=large.
    if (size <= 50) return "type=small";
    if (size <= 100) return "type=normal";
    return "type=large";
}

void SNProfilePictureView::refreshImage(bool force) {
    const std::string query = imageQueryParamString();
    // An unforced call whose query is unchanged makes no request, but still refits the content
    // mode in case the bounds changed.
    if (!force && previousImageQueryParamString_ == query) {
        ensureImageViewContentMode();
        return;
    }
    if (profileID_) {
        if (connection_) connection_->cancel();
        // The URL joins the graph host, the ID and the query: ID 4 at 40 pixels with original
        // cropping ends in /4/picture?type=small.
        const std::string url = fmt::format("{}/{}/picture?{}", SNUtility::buildFacebookUrlWithPre("https://graph."),
                                            *profileID_, query);
        // Weak, so the connection's handler does not keep the view alive.
        std::weak_ptr<SNProfilePictureView> weakSelf = std::static_pointer_cast<SNProfilePictureView>(
            sharedFromThis<UIView>());
        // A cached picture may answer before create() returns: the handler
        // then finds no current connection yet and must not take it for a stale one.
        auto progress = std::make_shared<std::pair<bool, bool>>(true, false);  // starting, finished
        auto connection = SNURLConnection::createWithURL(
            NSURL::URLWithString(url),
            [weakSelf, progress](SNURLConnection& finished, const std::shared_ptr<NSError>& error,
                                 const std::shared_ptr<NSURLResponse>&, const NSData& data) {
                // Recorded even if the view is gone, so the code after createWithURL knows whether
                // the handler already ran.
                progress->second = true;
                auto self = weakSelf.lock();
                if (!self) return;
                // Once createWithURL has returned, a finishing connection is expected to be the
                // current one; any other is logged.
                if (!progress->first && self->connection_.get() != &finished)
                    NSLog("SNConditionalLog: Inconsistent connection state");
                // Clears the slot only for its own connection, so a newer request stays
                // cancellable.
                if (self->connection_.get() == &finished) self->connection_ = nullptr;
                // On error the previous picture stays; data that does not decode to an image is
                // dropped as well.
                if (error) return;
                if (auto image = UIImage::imageWithData(data)) {
                    self->imageView_->setImage(image);
                    self->ensureImageViewContentMode();
                }
            });
        progress->first = false;
        // If the handler already ran inside createWithURL, no finished connection is kept.
        connection_ = progress->second ? nullptr : connection;
    } else {
        imageView_->setImage(pictureCropping_ == SNProfilePictureCroppingSquare
                                 ? SNProfilePictureViewBlankProfileSquarePNG::image()
                                 : SNProfilePictureViewBlankProfilePortraitPNG::image());
        ensureImageViewContentMode();
    }
    // Recorded on both paths, so a later layout at the same size makes no new request.
    previousImageQueryParamString_ = query;
}

void SNProfilePictureView::ensureImageViewContentMode() {
    const auto& image = imageView_->image();
    const CGSize imageSize = image ? image->size() : CGSizeMake(0, 0);
    const CGSize size = bounds().size;
    // Centre only when the view is larger than the image in both directions; otherwise scale down
    // keeping the aspect. A 100 × 100 view with a 50 × 50 picture centres it, and with no image
    // the size is 0 × 0.
    imageView_->setContentMode(size.width > imageSize.width && size.height > imageSize.height
                                   ? UIViewContentModeCenter
                                   : UIViewContentModeScaleAspectFit);
}

void SNProfilePictureView::layoutSubviews() {
    // Unforced, so only a change of query, such as a new pixel size class, starts a request.
    refreshImage(false);
    UIView::layoutSubviews();
}
