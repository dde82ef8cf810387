/*
 * Builds the full-screen error overlay and switches its content by error type. create assembles a
 * centred container holding a label, the error picture and a retry link, stacked top to bottom.
 * setErrorType then sets the label's text and the link's title and visibility from the type.
 * retryTapped passes the link's tap to the delegate, choosing login or retry by the same type.
 * setErrorType must follow create, since it writes into the subviews that create makes.
 */
#include "screens/QDErrorView.h"

#include "common/QDConfiguration.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"

namespace {

// Used for both the overlay and the label, so the label's background blends into the overlay.
std::shared_ptr<UIColor> overlayColor() { return UIColor::colorWithRed(89 / 255.0, 91 / 255.0, 88 / 255.0, 1); }

std::shared_ptr<NSLayoutConstraint> centeredHorizontally(const std::shared_ptr<UIView>& view,
                                                         const std::shared_ptr<UIView>& in) {
    return NSLayoutConstraint::constraintWithItem(view, NSLayoutAttributeCenterX, NSLayoutRelationEqual, in,
                                                  NSLayoutAttributeCenterX, 1, 0);
}

}  // namespace

std::shared_ptr<QDErrorView> QDErrorView::create(CGRect frame, const std::shared_ptr<QDErrorViewDelegate>& delegate) {
    auto view = std::make_shared<QDErrorView>(frame);
    view->setBackgroundColor(overlayColor());
    view->delegate_ = delegate;

    auto container = std::make_shared<UIView>(CGRectZero);
    container->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->containerView_ = container;

    auto imageView = std::make_shared<UIImageView>(UIImage::imageNamed("error.png"));
    imageView->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->imageView_ = imageView;

    auto link = UIButton::buttonWithType(UIButtonTypeCustom);
    link->setTranslatesAutoresizingMaskIntoConstraints(false);
    link->setBackgroundImage(UIImage::imageNamed("tap"), UIControlStateNormal);
    link->setBackgroundImage(UIImage::imageNamed("tap-selected"), UIControlStateHighlighted);
    link->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    link->setTitleColor(UIColor::lightGrayColor(), UIControlStateHighlighted);
    link->titleLabel()->setFont(UIFont::fontWithName("Lato-Regular", 24));
    // Stays hidden until setErrorType picks a type that allows a retry.
    link->setHidden(true);
    link->addTarget(view, "retryTapped", &QDErrorView::retryTapped, UIControlEventTouchUpInside);
    view->retryLink_ = link;

    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setBackgroundColor(overlayColor());
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::fontWithName("Lato-Regular", 26));
    label->setTextAlignment(NSTextAlignmentCenter);
    // Every message from errorString has at most one explicit line break, so two lines hold each
    // of them.
    label->setNumberOfLines(2);
    view->errorLabel_ = label;

    container->addSubview(imageView);
    container->addSubview(link);
    container->addSubview(label);
    view->addSubview(container);

    container->addConstraint(centeredHorizontally(imageView, container));
    container->addConstraint(centeredHorizontally(link, container));
    container->addConstraint(centeredHorizontally(label, container));
    const NSLayoutViews views{{"errorLabel", label}, {"imageView", imageView}, {"retryLink", link},
                              {"containerView", container}};
    // Stacks the label, picture and link with 30 points between them. The label keeps the standard
    // top gap and the link sits on the container's bottom edge, so the stack sets the container's
    // height.
    container->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
        "V:|-[errorLabel]-30-[imageView]-30-[retryLink]|", NSLayoutFormatOptions(0), {}, views));

    // Centred in the overlay; the edges hold only as a wish, so the container
    // takes the height its content needs and the full width.
    view->addConstraint(centeredHorizontally(container, view));
    view->addConstraint(NSLayoutConstraint::constraintWithItem(container, NSLayoutAttributeCenterY,
                                                               NSLayoutRelationEqual, view, NSLayoutAttributeCenterY,
                                                               1, 0));
    view->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
        "V:|-0@1-[containerView]-0@1-|", NSLayoutFormatOptions(0), {}, views));
    view->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
        "H:|-0@1-[containerView]-0@1-|", NSLayoutFormatOptions(0), {}, views));
    return view;
}

QDErrorView::QDErrorView(CGRect frame) : UIView(frame) {}

void QDErrorView::setErrorType(int32_t errorType) {
    errorType_ = errorType;
    // All three follow the new type. For example, type 2 (no internet) shows the link titled "tap
    // to try again" under a two-line message.
    retryLink_->setHidden(!allowRetry());
    errorLabel_->setText(errorString());
    retryLink_->setTitle(retryString(), UIControlStateNormal);
}

// Relies on the enum order: site unavailable, generic, no internet and login required are 0 to 3,
// while no results and no favourites get no link.
bool QDErrorView::allowRetry() const { return errorType_ >= QDErrorTypeSiteUnavailable && errorType_ <= QDErrorTypeLoginRequired; }

std::string QDErrorView::retryString() const {
    return errorType_ == QDErrorTypeLoginRequired ? "login" : "tap to try again";
}

std::string QDErrorView::errorString() const {
    switch (errorType_) {
        case QDErrorTypeSiteUnavailable: {
            // A site without a name reads ".com" rather than a placeholder word.
            const std::string* siteName =
                QDConfiguration::sharedConfiguration()->configValueForName("siteName").ifText();
            return "sorry, " + (siteName ? *siteName : std::string()) + ".com is not\navailable. please try again later.";
        }
        case QDErrorTypeGeneric: return "oops! something went wrong.\nplease try again later.";
        case QDErrorTypeNoInternet: return "no internet connection\nplease try again later.";
        case QDErrorTypeLoginRequired: return "please login to see or save\nyour favorites.";
        case QDErrorTypeNoResults: return "sorry, no results found.";
        case QDErrorTypeNoFavorites: return "welcome!\ngo add some favorites!";
        default: return "";
    }
}

void QDErrorView::retryTapped() {
    // The delegate may already be gone; a tap then does nothing.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // Uses the same type test as retryString, so a link titled "login" opens the login.
    if (errorType_ == QDErrorTypeLoginRequired) {
        delegate->showLogin();
    } else {
        delegate->tryAgain();
    }
}
