/*
 * Shows one card in the grid as a cell with three sides stacked in its content view: the front
 * (picture, favourite and view counts, favourite button), the back (title, author, description,
 * share buttons) and the notes back (editable notes and tags). create builds the front. The two
 * backs are built on their first flip and slid beneath the front by insertSide. setCard fills
 * whichever sides exist and observes the card's favourite flag. flipTo turns from the shown side
 * to another in two quarter turns, guarded by flipping_ and flipGeneration_ so that a reused cell
 * ignores a stale flip. Taps and edits go to the weakly held delegate or back into the card.
 */
#include "screens/QDGridViewCell.h"

#include <cmath>

#include "common/NSString+TagCleaner.h"
#include "common/QDCard.h"
#include "common/QDConfiguration.h"
#include "networking/uikit/UIImageView+Netkit.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSNotificationQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/graphics/CAAnimation.h"
#include "platform/graphics/CALayer.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "screens/QDFavoriteButton.h"
#include "screens/QDGridViewCellDelegate.h"
#include "screens/UIFont+Quindara.h"

namespace {

// One full flip: each of the two quarter turns takes half, 0.25 s.
constexpr double kFlipDuration = 0.5;
// The description's width is reset to this before every sizeToFit, so the label grows downwards by
// lines and not sideways.
constexpr CGFloat kDescriptionWidth = 185;
// Posted when a notes or tags edit begins, with the cell as object, and when it ends, with no
// object.
constexpr const char* kEditorChanged = "CardTextFieldEditorChanged";

std::shared_ptr<UILabel> makeLabel(CGRect frame, const std::shared_ptr<UIFont>& font,
                                   const std::shared_ptr<UIColor>& color) {
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

std::shared_ptr<UITapGestureRecognizer> makeTap(unsigned long taps, unsigned long touches) {
    auto recognizer = std::make_shared<UITapGestureRecognizer>();
    recognizer->setNumberOfTapsRequired(taps);
    recognizer->setNumberOfTouchesRequired(touches);
    return recognizer;
}

// Turns a side's layer from its transform to `to` over half a flip; `done`
// runs on the main queue when the turn ends, also when it was cut short.
void turnLayer(const std::shared_ptr<UIView>& view, const CATransform3D& to, CAMediaTimingFunction timing,
               std::function<void()> done) {
    // The model transform is set to the end value before the animation is added. Once the
    // animation is removed, the layer stays where the animation ended and does not jump back.
    auto animation = CABasicAnimation::animationWithKeyPath("transform");
    animation->setFromValue(view->layer()->transform());
    animation->setToValue(to);
    animation->setDuration(kFlipDuration / 2);
    animation->setTimingFunction(timing);
    animation->didStop = [done = std::move(done)](bool) { done(); };
    view->layer()->setTransform(to);
    view->layer()->addAnimation(animation, "flip");
}

std::shared_ptr<UITextView> makeTextView(CGRect frame) {
    auto view = std::make_shared<UITextView>(frame);
    view->setFont(UIFontQuindara::normalCellFont());
    view->layer()->setBorderWidth(1);
    view->layer()->setBorderColor(UIColor::lightGrayColor()->CGColor());
    view->layer()->setCornerRadius(5);
    return view;
}

}  // namespace

// loadFront calls shared_from_this, which only works once make_shared has returned. That is why
// the front is built here and not in the constructor.
std::shared_ptr<QDGridViewCell> QDGridViewCell::create(CGRect frame) {
    auto cell = std::make_shared<QDGridViewCell>(frame);
    cell->loadFront();
    cell->contentView()->addSubview(cell->frontContent_);
    return cell;
}

QDGridViewCell::QDGridViewCell(CGRect frame) : UICollectionViewCell(frame) {
    // No delegate can be set yet, so this only initialises side_.
    setSide(front);
    numberFormatter_.setNumberStyle(NSNumberFormatterDecimalStyle);
    setBackgroundColor(UIColor::whiteColor());
    // The shadow sits on the content view's layer. restingShadow gives it an explicit path, which
    // flipTo clears while the sides turn.
    auto layer = contentView()->layer();
    layer->setShadowOffset(CGSizeMake(1, 1));
    layer->setShadowOpacity(1);
    layer->setShadowRadius(2);
    layer->setShadowColor(UIColor::grayColor()->CGColor());
    restingShadow();
}

QDGridViewCell::~QDGridViewCell() {
    stopObservingCard();
    // The text views may outlive the cell in a responder chain.
    if (notesView_) notesView_->setDelegate(nullptr);
    if (tagsView_) tagsView_->setDelegate(nullptr);
}

void QDGridViewCell::loadFront() {
    const CGRect bounds = contentView()->bounds();
    const CGFloat width = bounds.size.width, height = bounds.size.height;
    frontContent_ = std::make_shared<UIView>(bounds);
    frontBackground_ = std::make_shared<UIImageView>(frontContent_->bounds());
    frontBackground_->setBackgroundColor(UIColor::whiteColor());
    frontContent_->addSubview(frontBackground_);

    // The picture is inset 8 points and leaves 36 points at the bottom for the counts. In a
    // 200-point-high cell, it spans y 8 to 164 and the row starts at y 168.
    imageView_ = std::make_shared<UIImageView>(CGRectMake(8, 8, width - 16, height - 44));
    imageView_->setContentMode(UIViewContentModeScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setUserInteractionEnabled(true);
    imageView_->setBackgroundColor(QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorPlaceholder"));
    frontContent_->addSubview(imageView_);

    // The counts' row: heart and favourite count on the left, the view count
    // after them; setCard moves the view count as the favourite count grows.
    const CGFloat rowY = height - 32;
    auto textColor = UIColor::grayColor();
    auto self = std::static_pointer_cast<QDGridViewCell>(shared_from_this());
    favoritedIcon_ = std::make_shared<QDFavoriteButton>(CGRectMake(8, rowY + 2, 24, 22));
    favoritedIcon_->awakeFromNib();
    favoritedIcon_->addTarget(self, "favoritesTap:", &QDGridViewCell::favoritesTap, UIControlEventTouchUpInside);
    frontContent_->addSubview(favoritedIcon_);
    // The count labels start 8 points wide; setCard fits them to their text.
    favoritedLabel_ = makeLabel(CGRectMake(36, rowY, 8, 26), UIFontQuindara::normalCellFont(), textColor);
    frontContent_->addSubview(favoritedLabel_);

    vantledIcon_ = std::make_shared<UIImageView>(CGRectMake(56, rowY + 4, 22, 18));
    vantledIcon_->setImage(UIImage::imageNamed("vantled"));
    vantledIcon_->setContentMode(UIViewContentModeCenter);
    frontContent_->addSubview(vantledIcon_);
    vantledLabel_ = makeLabel(CGRectMake(82, rowY, 8, 26), UIFontQuindara::normalCellFont(), textColor);
    frontContent_->addSubview(vantledLabel_);

    singleTapRecognizer_ = makeTap(1, 1);
    singleTapRecognizer_->addTarget(self, "handleImageTap:", &QDGridViewCell::handleImageTap);
    doubleTapRecognizer_ = makeTap(2, 1);
    doubleTapRecognizer_->addTarget(self, "handleImageDoubleTap:", &QDGridViewCell::handleImageDoubleTap);
    twoFingerTapRecognizer_ = makeTap(1, 2);
    twoFingerTapRecognizer_->addTarget(self, "handleImageTwoFingerTap:", &QDGridViewCell::handleImageTwoFingerTap);
    // A single tap waits for the double tap to fail, so a double tap flips the card without also
    // opening it. The two-finger tap is independent.
    singleTapRecognizer_->requireGestureRecognizerToFail(doubleTapRecognizer_);
    imageView_->addGestureRecognizer(singleTapRecognizer_);
    imageView_->addGestureRecognizer(doubleTapRecognizer_);
    imageView_->addGestureRecognizer(twoFingerTapRecognizer_);
}

void QDGridViewCell::loadBack() {
    const CGRect bounds = contentView()->bounds();
    const CGFloat width = bounds.size.width, height = bounds.size.height;
    backContent_ = std::make_shared<UIView>(bounds);
    backBackground_ = std::make_shared<UIImageView>(backContent_->bounds());
    backBackground_->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
    backContent_->addSubview(backBackground_);

    auto dark = UIColor::darkGrayColor();
    titleLabel_ = makeLabel(CGRectMake(12, 12, width - 24, 24), UIFontQuindara::headerCellFont(), dark);
    authorLabel_ = makeLabel(CGRectMake(12, 38, width - 24, 18), UIFontQuindara::normalCellFont(), UIColor::grayColor());
    descLabel_ = makeLabel(CGRectMake(12, 64, kDescriptionWidth, 20), UIFontQuindara::normalCellFont(), dark);
    descLabel_->setNumberOfLines(0);
    descLabel_->setUserInteractionEnabled(true);
    backContent_->addSubview(titleLabel_);
    backContent_->addSubview(authorLabel_);
    backContent_->addSubview(descLabel_);

    auto self = std::static_pointer_cast<QDGridViewCell>(shared_from_this());
    // Share buttons: their tags name the sharer the grid screen uses.
    const CGFloat buttonSize = 28;
    // Five buttons tagged 1 to 5, 28 points square, 34 points apart: x is 12, 46, 80, 114 and 148,
    // each 38 points above the bottom.
    for (long sharer = 1; sharer <= 5; ++sharer) {
        auto button = std::make_shared<UIButton>(
            CGRectMake(12 + CGFloat(sharer - 1) * (buttonSize + 6), height - buttonSize - 10, buttonSize, buttonSize));
        button->setTag(sharer);
        button->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
        button->addTarget(self, "sharerTap:", &QDGridViewCell::sharerTap, UIControlEventTouchUpInside);
        backContent_->addSubview(button);
    }

    // These taps cover the whole back. A single tap opens the card like a tap on the picture; a
    // double tap flips to the front.
    descriptionSingleTapRecognizer_ = makeTap(1, 1);
    descriptionSingleTapRecognizer_->addTarget(self, "handleDescriptionTap:", &QDGridViewCell::handleDescriptionTap);
    descriptionDoubleTapRecognizer_ = makeTap(2, 1);
    descriptionDoubleTapRecognizer_->addTarget(self, "handleDescriptionDoubleTap:",
                                               &QDGridViewCell::handleDescriptionDoubleTap);
    descriptionSingleTapRecognizer_->requireGestureRecognizerToFail(descriptionDoubleTapRecognizer_);
    backContent_->addGestureRecognizer(descriptionSingleTapRecognizer_);
    backContent_->addGestureRecognizer(descriptionDoubleTapRecognizer_);
    insertSide(backContent_);
}

void QDGridViewCell::loadBackNotes() {
    const CGRect bounds = contentView()->bounds();
    const CGFloat width = bounds.size.width, height = bounds.size.height;
    backNotesContent_ = std::make_shared<UIView>(bounds);
    backNotesBackground_ = std::make_shared<UIImageView>(backNotesContent_->bounds());
    backNotesBackground_->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
    backNotesContent_->addSubview(backNotesBackground_);

    // Two equal fields with 56 points left for margins and the button. At height 200, each is 72
    // high: notes at y 12 and tags at y 92, leaving the flip-back button at y 168.
    const CGFloat fieldHeight = (height - 56) / 2;
    notesView_ = makeTextView(CGRectMake(12, 12, width - 24, fieldHeight));
    tagsView_ = makeTextView(CGRectMake(12, 20 + fieldHeight, width - 24, fieldHeight));
    backNotesContent_->addSubview(notesView_);
    backNotesContent_->addSubview(tagsView_);

    auto flipBack = std::make_shared<UIButton>(CGRectMake(width - 40, height - 32, 28, 24));
    flipBack->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
    auto self = std::static_pointer_cast<QDGridViewCell>(shared_from_this());
    flipBack->addTarget(self, "flipBackTap:", &QDGridViewCell::flipBackTap, UIControlEventTouchUpInside);
    backNotesContent_->addSubview(flipBack);
    insertSide(backNotesContent_);
}

// A new side starts hidden, exactly over the front and below it in the subview order.
// setCard(card_) then fills its labels or fields with the current card.
void QDGridViewCell::insertSide(const std::shared_ptr<UIView>& side) {
    side->setHidden(true);
    side->setFrame(frontContent_->frame());
    contentView()->insertSubviewBelow(side, frontContent_);
    setCard(card_);
}

void QDGridViewCell::setCard(const std::shared_ptr<QDCard>& card) {
    // Read before anything changes, so the view-count shift below can be measured against the old
    // position.
    const CGPoint favoritedCenterBefore = favoritedLabel_->center();
    // The previous card's favourite observation ends before card_ is replaced.
    stopObservingCard();
    card_ = card;

    if (card_) {
        favoritedLabel_->setText(numberFormatter_.stringFromNumber(card_->favoritedCount()).value_or(""));
        vantledLabel_->setText(numberFormatter_.stringFromNumber(card_->vantledCount()).value_or(""));
        if (card_->image()) {
            // The picture is requested as any image type, without cookies.
            auto request = NSMutableURLRequest::requestWithURL(card_->image());
            request->setValue(std::string("image/*"), "Accept");
            request->setHTTPShouldHandleCookies(false);
            request->setHTTPShouldUsePipelining(true);
            setImageWithURLRequest(imageView_, request, nullptr);
        } else {
            // A card without a picture shows the placeholder colour, and no
            // earlier card's load may still land here.
            cancelImageRequestOperation(imageView_);
            imageView_->setImage(nullptr);
        }
        updateFavoritedIcon(card_->isFavorited());
        // A back not built yet is filled by insertSide when it is.
        if (backContent_) {
            titleLabel_->setText(NSString::lowercaseString(card_->title().value_or("")));
            authorLabel_->setText(NSString::lowercaseString("by " + card_->author().value_or("")));
            descLabel_->setText(card_->desc().value_or(""));
        }
        if (backNotesContent_) {
            notesView_->setText(card_->notes().value_or(""));
            tagsView_->setText(card_->tags().value_or(""));
        }
        // The observer holds the cell weakly and reads the flag from card_ at the time it fires.
        std::weak_ptr<QDGridViewCell> weakSelf = std::static_pointer_cast<QDGridViewCell>(shared_from_this());
        favoritedObservation_ = card_->addObserver("favorited", NSKeyValueObservingOptions{}, [weakSelf](const KVOChange&) {
            auto self = weakSelf.lock();
            if (self && self->card_) self->updateFavoritedIcon(self->card_->isFavorited());
        });
    } else {
        favoritedLabel_->setText("");
        vantledLabel_->setText("");
        cancelImageRequestOperation(imageView_);
        imageView_->setImage(nullptr);
        updateFavoritedIcon(false);
    }

    if (descLabel_) {
        CGRect frame = descLabel_->frame();
        frame.size.width = kDescriptionWidth;
        descLabel_->setFrame(frame);
        descLabel_->sizeToFit();
    }

    // For example, if fitting moves the favourite label's centre 11 points right, the view icon
    // and label each move 22 points right.
    if (favoritedLabel_->frame().origin.x > 0) {
        // Fitting shrinks the labels' height too; keep them on the row's middle.
        for (const auto& label : {favoritedLabel_, vantledLabel_}) {
            const CGFloat middle = label->center().y;
            label->sizeToFit();
            label->setCenter(CGPointMake(label->center().x, middle));
        }
        // Keep the counts' row balanced: the favourite label grows to the left
        // around its centre, so the view count moves by the whole width change.
        const CGFloat moved = favoritedLabel_->center().x - favoritedCenterBefore.x;
        for (const auto& view : {std::static_pointer_cast<UIView>(vantledIcon_), std::static_pointer_cast<UIView>(vantledLabel_)}) {
            const CGPoint center = view->center();
            view->setCenter(CGPointMake(center.x + 2 * moved, center.y));
        }
    }
}

// Ends the favourite observation of the current card, if there is one.
void QDGridViewCell::stopObservingCard() { favoritedObservation_.invalidate(); }

void QDGridViewCell::updateFavoritedIcon(bool favorited) { favoritedIcon_->setFavorited(favorited); }

// m34 of -0.002 gives a perspective whose eye is 500 points from the plane. The rotation is about
// the vertical axis.
CATransform3D QDGridViewCell::makeRotationAndPerspectiveTransform(float angle) {
    CATransform3D transform = CATransform3DIdentity;
    transform.m34 = -0.002;
    return CATransform3DRotate(transform, angle, 0, 1, 0);
}

// Each change of side tells the delegate, together with the card shown at that moment.
void QDGridViewCell::setSide(long side) {
    side_ = side;
    if (auto delegate = delegate_.lock()) delegate->cardDidFlipTo(card_, side);
}

// Sets an explicit shadow path from the content view's current bounds.
void QDGridViewCell::restingShadow() {
    contentView()->layer()->setShadowPath(CGPath::createWithRect(contentView()->bounds()));
}

void QDGridViewCell::flipTo(long requested, bool animated) {
    // Sides outside 0 to 2 have no view: asking for one does nothing.
    if (!card_ || requested < front || requested > backNotes) return;
    // Only one flip runs at a time: a request made while another flip is turning is dropped.
    // flipping_ is cleared by finishFlip, by the early return below, or by prepareForReuse.
    if (flipping_.exchange(true, std::memory_order_acq_rel)) return;

    auto self = std::static_pointer_cast<QDGridViewCell>(shared_from_this());
    if (requested == backNotes) {
        // The delegates are set on every flip to the notes, because prepareForReuse removes them.
        if (!backNotesContent_) loadBackNotes();
        notesView_->setDelegate(self);
        tagsView_->setDelegate(self);
    } else if (requested == back && !backContent_) {
        loadBack();
    }

    // Clear background and no shadow path while turning, so the white cell and a flat rectangular
    // shadow do not show behind the turning sides.
    setBackgroundColor(UIColor::clearColor());
    contentView()->layer()->setShadowPath(nullptr);

    // Asking for the side already shown turns back to the front. For example, a request for the
    // back while the back is shown goes to the front, and front to front does nothing.
    if (requested == side_) {
        if (requested == front) {
            // Nothing turns: back to the resting look at once.
            setBackgroundColor(UIColor::whiteColor());
            restingShadow();
            flipping_.store(false, std::memory_order_release);
            return;
        }
        requested = front;
    }

    std::shared_ptr<UIView> newView;
    // The turn direction comes from the target unless a back is being left, in which case the side
    // being left decides. Front to back is -1, back to front is 1, front to notes is 1, and notes
    // to front is -1.
    CGFloat direction = 1;
    if (requested == backNotes) {
        newView = backNotesContent_;
        direction = 1;
    } else if (requested == back) {
        // Text is no object here: the action travels as the user info.
        NSNotificationCenter::defaultCenter()->postNotificationName("TrackEvent", nullptr, Value("FlipDescription"));
        newView = backContent_;
        direction = -1;
    } else {
        newView = frontContent_;
        // Ends any editing before leaving the notes, so textViewDidEndEditing saves the text into
        // the card.
        if (notesView_) notesView_->resignFirstResponder();
        if (tagsView_) tagsView_->resignFirstResponder();
    }

    std::shared_ptr<UIView> oldView;
    if (side_ == back) {
        oldView = backContent_;
        direction = 1;
    } else if (side_ == backNotes) {
        oldView = backNotesContent_;
        direction = -1;
    } else {
        oldView = frontContent_;
    }

    if (animated) {
        // The old side starts flat and the new side starts edge-on, a quarter turn away. The old
        // side turns away, easing in; then the sides swap visibility and the new side turns flat,
        // easing out.
        oldView->layer()->setTransform(CATransform3DIdentity);
        newView->layer()->setTransform(makeRotationAndPerspectiveTransform(float(direction * M_PI / 2)));
        turnLayer(oldView, makeRotationAndPerspectiveTransform(float(-direction * M_PI / 2)),
                  CAMediaTimingFunction::easeIn(), [self, oldView, newView, requested, generation = flipGeneration_] {
                      // A cell reused meanwhile already shows its next card's front.
                      if (generation != self->flipGeneration_) return;
                      oldView->setHidden(true);
                      newView->setHidden(false);
                      turnLayer(newView, CATransform3DIdentity, CAMediaTimingFunction::easeOut(),
                                [self, requested, generation] {
                                    if (generation == self->flipGeneration_) self->finishFlip(requested);
                                });
                  });
    } else {
        // Without animation, the old side is left edge-on. An animated flip later resets it to
        // flat before turning it.
        oldView->setHidden(true);
        newView->setHidden(false);
        oldView->layer()->setTransform(makeRotationAndPerspectiveTransform(float(-direction * M_PI / 2)));
        newView->layer()->setTransform(CATransform3DIdentity);
        finishFlip(requested);
    }
}

// Runs at the end of every flip that completes, animated or not.
void QDGridViewCell::finishFlip(long side) {
    setSide(side);
    setBackgroundColor(UIColor::whiteColor());
    restingShadow();
    flipping_.store(false, std::memory_order_release);
}

void QDGridViewCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    // Stops a load for the previous card from landing in the reused cell.
    cancelImageRequestOperation(imageView_);
    favoritedLabel_->setText("");
    vantledLabel_->setText("");
    imageView_->setImage(nullptr);
    updateFavoritedIcon(false);
    stopObservingCard();
    // card_ is null from here on, so setSide(front) below reports a null card to the delegate.
    card_ = nullptr;
    if (notesView_) notesView_->setDelegate(nullptr);
    if (tagsView_) tagsView_->setDelegate(nullptr);
    frontContent_->setHidden(false);
    frontContent_->layer()->setTransform(CATransform3DIdentity);
    if (backContent_) backContent_->setHidden(true);
    if (backNotesContent_) backNotesContent_->setHidden(true);
    // A flip still turning belongs to the previous card: stop it and make its
    // completion a no-op.
    ++flipGeneration_;
    for (const auto& view : {frontContent_, backContent_, backNotesContent_}) {
        if (view) view->layer()->removeAnimationForKey("flip");
    }
    flipping_.store(false);
    setBackgroundColor(UIColor::whiteColor());
    restingShadow();
    setSide(front);
}

// The delegate receives the card together with this cell.
void QDGridViewCell::favoritesTap() {
    if (auto delegate = delegate_.lock()) delegate->favoriteTappedForCard(card_, *this);
}

// The button's tag, 1 to 5, tells the delegate which sharer was pressed.
void QDGridViewCell::sharerTap(const std::shared_ptr<UIButton>& button) {
    if (!button) return;
    if (auto delegate = delegate_.lock()) delegate->shareCard(card_, button->tag(), button);
}

// Because flipTo toggles to the front, this also works from the back.
void QDGridViewCell::flipBackTap() { flipTo(front, true); }

void QDGridViewCell::handleImageTap() {
    if (auto delegate = delegate_.lock()) delegate->cardTapped(card_);
}

void QDGridViewCell::handleImageDoubleTap() { flipTo(back, true); }

void QDGridViewCell::handleImageTwoFingerTap() {
    if (auto delegate = delegate_.lock()) delegate->cardDoubleTapped(card_, *this);
}

void QDGridViewCell::handleDescriptionTap() {
    if (auto delegate = delegate_.lock()) delegate->cardTapped(card_);
}

void QDGridViewCell::handleDescriptionDoubleTap() { flipTo(front, true); }

// NSPostASAP posts at the end of the current run loop pass rather than at once. No coalescing
// keeps the begin and end posts separate.
void QDGridViewCell::postEditorChanged(const std::shared_ptr<NSObject>& object) {
    NSNotificationQueue::defaultQueue()->enqueueNotification(NSNotification(kEditorChanged, object), NSPostASAP,
                                                             NSNotificationNoCoalescing, {});
}

void QDGridViewCell::textViewDidBeginEditing(UITextView&) { postEditorChanged(shared_from_this()); }

// The text views are told apart by identity. The card is written only when the text differs from
// what it holds, a missing value counting as empty.
void QDGridViewCell::textViewDidEndEditing(UITextView& view) {
    // A cell emptied for reuse has no card to save into.
    if (card_) {
        if (&view == notesView_.get()) {
            if (view.text() != card_->notes().value_or("")) card_->setNotes(view.text());
        } else if (&view == tagsView_.get()) {
            if (view.text() != card_->tags().value_or("")) {
                // Cleaned tags go both into the card and back into the view, so the user sees the
                // stored form.
                const std::string cleaned = NSStringTagCleaner::cleanTags(view.text());
                view.setText(cleaned);
                card_->setTags(cleaned);
            }
        }
    }
    postEditorChanged(nullptr);
}
