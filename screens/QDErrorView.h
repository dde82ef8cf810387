#pragma once
// The overlay that covers the card grid when a page of cards cannot be
// shown: a message, the picture "error.png" and, for the kinds the user can
// do something about, a link that retries or asks for a login.
//
// The grid screen makes one overlay and sets a new type on it for each
// failure. The overlay itself keeps its autoresizing mask; its content sits
// in one container laid out by constraints, centred in the overlay.
//
// Made with create; the delegate is held weakly. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/UIView.h"

class UIButton;
class UIImageView;
class UILabel;

// The kinds of failure the overlay tells apart.
enum QDErrorType : int32_t {
    QDErrorTypeSiteUnavailable = 0,
    QDErrorTypeGeneric = 1,
    QDErrorTypeNoInternet = 2,
    QDErrorTypeLoginRequired = 3,
    QDErrorTypeNoResults = 4,
    QDErrorTypeNoFavorites = 5,
};

class QDErrorViewDelegate {
public:
    virtual ~QDErrorViewDelegate() = default;
    virtual void tryAgain() = 0;
    virtual void showLogin() = 0;
};

class QDErrorView : public UIView {
public:
    // The overlay with its picture, hidden link and empty label; no type set yet.
    static std::shared_ptr<QDErrorView> create(CGRect frame, const std::shared_ptr<QDErrorViewDelegate>& delegate);
    explicit QDErrorView(CGRect frame);

    int32_t errorType() const { return errorType_; }
    // Shows the type's message and, when the user can retry, its link.
    void setErrorType(int32_t errorType);

    // Whether the type offers the link (types 0 to 3).
    bool allowRetry() const;
    // "login" for the login type, else "tap to try again".
    std::string retryString() const;
    // The type's message; empty for a type without one.
    std::string errorString() const;

    // The link's action: asks the delegate for a login or a retry.
    void retryTapped();

    std::shared_ptr<QDErrorViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDErrorViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<UIView>& containerView() const { return containerView_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UIButton>& retryLink() const { return retryLink_; }
    const std::shared_ptr<UILabel>& errorLabel() const { return errorLabel_; }

private:
    // -1: no type set; every unknown type reads as "no message, no link".
    int32_t errorType_ = -1;
    std::weak_ptr<QDErrorViewDelegate> delegate_;
    std::shared_ptr<UIView> containerView_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIButton> retryLink_;
    std::shared_ptr<UILabel> errorLabel_;
};
