#pragma once
// The collection-view cell of one card in the card grid. A card has three
// sides: 0 the front (picture, view count, favourite count and button), 1 the
// back (title, author, description) and 2 the back with notes (the user's
// notes and tags, edited in place). The front is built with the cell; the
// two backs are built on their first flip and then kept, hidden below the
// front. A flip turns the old side away and the new one in around the
// vertical axis; while it runs further flips are dropped.
//
// The cell reports taps and side changes to its delegate (the grid screen,
// held weakly) and changes only what the user types into the notes and tags,
// which it hands to the card when editing ends. It watches the card's
// "favorited" to keep the heart in step. The picture loads through the image
// view's URL loading; reuse cancels it.
//
// Made with create(); main thread only.

#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSNumberFormatter.h"
#include "platform/graphics/CATransform3D.h"
#include "platform/ui/UICollectionViewCell.h"
#include "platform/ui/UITextView.h"

class QDCard;
class QDFavoriteButton;
class QDGridViewCellDelegate;
class UIButton;
class UIImageView;
class UILabel;
class UITapGestureRecognizer;

class QDGridViewCell : public UICollectionViewCell, public UITextViewDelegate {
public:
    enum Side : long { front = 0, back = 1, backNotes = 2 };

    static std::shared_ptr<QDGridViewCell> create(CGRect frame);
    explicit QDGridViewCell(CGRect frame);
    ~QDGridViewCell() override;

    const std::shared_ptr<QDCard>& card() const { return card_; }
    // Fills every loaded side from the card; nullptr empties the front.
    void setCard(const std::shared_ptr<QDCard>& card);

    std::shared_ptr<QDGridViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDGridViewCellDelegate>& delegate) { delegate_ = delegate; }

    // Asking for the side shown turns a back to the front; the front stays.
    void flipTo(long side, bool animated);
    long side() const { return side_; }
    // Stores the side and tells the delegate.
    void setSide(long side);
    // True while a flip runs.
    bool isFlipping() const { return flipping_.load(std::memory_order_acquire); }

    long cardIndex() const { return cardIndex_.load(); }
    void setCardIndex(long index) { cardIndex_.store(index); }

    void updateFavoritedIcon(bool favorited);
    // A rotation about the vertical axis seen with perspective.
    static CATransform3D makeRotationAndPerspectiveTransform(float angle);

    void prepareForReuse() override;

    // Actions of the sides' controls and recognisers.
    void favoritesTap();
    void sharerTap(const std::shared_ptr<UIButton>& button);
    void flipBackTap();
    void handleImageTap();
    void handleImageDoubleTap();
    void handleImageTwoFingerTap();
    void handleDescriptionTap();
    void handleDescriptionDoubleTap();

    void textViewDidBeginEditing(UITextView& view) override;
    void textViewDidEndEditing(UITextView& view) override;

    // The views of the sides (null until a side is loaded).
    const std::shared_ptr<UIView>& frontContent() const { return frontContent_; }
    const std::shared_ptr<UIView>& backContent() const { return backContent_; }
    const std::shared_ptr<UIView>& backNotesContent() const { return backNotesContent_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UILabel>& vantledLabel() const { return vantledLabel_; }
    const std::shared_ptr<UIImageView>& vantledIcon() const { return vantledIcon_; }
    const std::shared_ptr<QDFavoriteButton>& favoritedIcon() const { return favoritedIcon_; }
    const std::shared_ptr<UILabel>& favoritedLabel() const { return favoritedLabel_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UILabel>& authorLabel() const { return authorLabel_; }
    const std::shared_ptr<UILabel>& descLabel() const { return descLabel_; }
    const std::shared_ptr<UITextView>& notesView() const { return notesView_; }
    const std::shared_ptr<UITextView>& tagsView() const { return tagsView_; }
    const std::shared_ptr<UITapGestureRecognizer>& doubleTapRecognizer() const { return doubleTapRecognizer_; }

private:
    void loadFront();
    void loadBack();
    void loadBackNotes();
    // Puts a just-built back side under the front, hidden, and fills it.
    void insertSide(const std::shared_ptr<UIView>& side);
    void finishFlip(long side);
    void restingShadow();
    void stopObservingCard();
    static void postEditorChanged(const std::shared_ptr<NSObject>& object);

    std::shared_ptr<QDCard> card_;
    KVOToken favoritedObservation_;
    std::weak_ptr<QDGridViewCellDelegate> delegate_;
    std::atomic<bool> flipping_{false};
    std::atomic<long> cardIndex_{0};
    long side_ = front;
    // Counts reuses, so that a turn begun for an earlier card ends quietly.
    unsigned flipGeneration_ = 0;
    // The two counts, grouped by thousands as the current locale does.
    NSNumberFormatter numberFormatter_;

    std::shared_ptr<UIView> frontContent_, backContent_, backNotesContent_;
    std::shared_ptr<UIImageView> vantledIcon_;
    std::shared_ptr<UILabel> vantledLabel_;
    std::shared_ptr<QDFavoriteButton> favoritedIcon_;
    std::shared_ptr<UILabel> favoritedLabel_;
    std::shared_ptr<UIImageView> imageView_;
    std::shared_ptr<UIImageView> frontBackground_, backBackground_, backNotesBackground_;
    std::shared_ptr<UILabel> titleLabel_, authorLabel_, descLabel_;
    std::shared_ptr<UITextView> notesView_, tagsView_;
    std::shared_ptr<UITapGestureRecognizer> singleTapRecognizer_, doubleTapRecognizer_, twoFingerTapRecognizer_;
    std::shared_ptr<UITapGestureRecognizer> descriptionSingleTapRecognizer_, descriptionDoubleTapRecognizer_;
};
