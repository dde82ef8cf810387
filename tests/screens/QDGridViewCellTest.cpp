// The card cell: its sides and flips, what it shows of a card, the picture
// load and what reuse resets; front and back as drawn.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "common/QDCard.h"
#include "common/QDFavoritesManager.h"
#include "networking/uikit/UIImageView+Netkit.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/CAAnimation.h"
#include "platform/graphics/CALayer.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "screens/QDFavoriteButton.h"
#include "screens/QDGridViewCell.h"
#include "screens/QDGridViewCellDelegate.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

// Every cell in this file uses a 236 by 236 frame at the origin.
constexpr CGRect kCellFrame = {{0, 0}, {236, 236}};

// This delegate counts each kind of tap and keeps the last sharer tag, every side reported by a
// flip and the card that came with the last flip.
struct RecordingDelegate : QDGridViewCellDelegate {
    void cardTapped(const std::shared_ptr<QDCard>&) override { ++taps; }
    void cardDoubleTapped(const std::shared_ptr<QDCard>&, QDGridViewCell&) override { ++twoFingerTaps; }
    void favoriteTappedForCard(const std::shared_ptr<QDCard>&, QDGridViewCell&) override { ++favoriteTaps; }
    void shareCard(const std::shared_ptr<QDCard>&, long sharer, const std::shared_ptr<UIView>&) override {
        lastSharer = sharer;
    }
    void cardDidFlipTo(const std::shared_ptr<QDCard>& card, long side) override {
        flips.push_back(side);
        lastFlipCard = card;
    }
    int taps = 0, twoFingerTaps = 0, favoriteTaps = 0;
    long lastSharer = 0;
    std::vector<long> flips;
    std::shared_ptr<QDCard> lastFlipCard;
};

// Card ids of this file, far from any other test's.
QDCardId nextCardId() {
    // The counter is static, so the first call returns 9,100,001 and each later call returns one
    // more. Favourite state is kept in the shared QDFavoritesManager, and fresh ids keep one
    // test's marks off another test's cards.
    static QDCardId id = 9'100'000;
    return ++id;
}

std::shared_ptr<QDCard> makeCard(std::shared_ptr<NSURL> image = nullptr, uint32_t favorites = 1234,
                                 uint32_t views = 56, std::optional<std::string> title = "Lemon Pie",
                                 std::optional<std::string> author = "Ann Baker") {
    // The defaults give a card with a title, an author, 1234 favorites and 56 views, and no image
    // URL, so no picture load starts unless a URL is passed.
    return std::make_shared<QDCard>(nextCardId(), std::move(title), "0042", "a tart lemon pie with a crisp crust",
                                    std::move(author), views, favorites, nullptr, nullptr, std::move(image));
}

void markFavorite(const QDCard& card, std::optional<std::string> notes, std::optional<std::string> tags) {
    // One card id is marked with its notes and tags, passing an empty second argument.
    QDFavoritesManager::sharedInstance()->markFavorites({{card.cardId(), QDNotesTags(notes, tags)}}, {});
}

bool waitForFlipToEnd(const QDGridViewCell& cell) {
    // The spin's result is returned so callers can ASSERT that the flip really ended.
    return spinMainRunLoopUntil([&] { return !cell.isFlipping(); });
}

// A PNG of one colour.
std::string pngOf(uint32_t rgb, CGSize size) {
    UIGraphicsBeginImageContext(size);
    auto context = UIGraphicsGetCurrentContext();
    // rgb is packed as 0xRRGGBB. For example, 0xCC2233 gives red 204/255 = 0.8, green 34/255 ≈
    // 0.133 and blue 51/255 = 0.2, always at full alpha.
    context->setRGBFillColor(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1);
    context->fillRect(CGRectMake(0, 0, size.width, size.height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    const auto data = UIImagePNGRepresentation(image);
    // When encoding yields no data, an empty body is returned.
    return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

class QDGridViewCellTest : public ::testing::Test {
protected:
    // Each test gets a new cell that already has the recording delegate attached.
    void SetUp() override {
        cell = QDGridViewCell::create(kCellFrame);
        cell->setDelegate(delegate);
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<QDGridViewCell> cell;
};

}  // namespace

TEST_F(QDGridViewCellTest, FlipsBetweenSides) {
    // From a side, ask for a side: which side shows afterwards, and whether
    // "FlipDescription" was sent for the analytics.
    struct Row {
        const char* name;
        long from;
        long requested;
        bool animated;
        long shown;
        bool tracked;
    };
    // The rows show the rules. Asking for the side already shown turns back to the front, except
    // front to front, which stays. Side 3 is ignored. Only arriving at the back (1) posts
    // "FlipDescription", whether coming from the front or from notes.
    const std::array<Row, 9> rows{{
        {"front to back", 0, 1, true, 1, true},
        {"front to notes", 0, 2, true, 2, false},
        {"front to front stays", 0, 0, true, 0, false},
        {"back again turns to the front", 1, 1, true, 0, false},
        {"back to front", 1, 0, false, 0, false},
        {"notes again turns to the front", 2, 2, false, 0, false},
        {"notes to back", 2, 1, false, 1, true},
        {"back to notes", 1, 2, true, 2, false},
        {"outside the sides is dropped", 0, 3, true, 0, false},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reuse followed by a new card puts each row back at the front with no flip running.
        cell->prepareForReuse();
        cell->setCard(makeCard());
        // A non-animated flip reaches the starting side at once.
        if (row.from != 0) cell->flipTo(row.from, false);
        ASSERT_EQ(cell->side(), row.from);
        int tracked = 0;
        // The token is kept for the row's whole scope, so the observer counts only posts made
        // during this row.
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "TrackEvent", nullptr, nullptr, [&](const NSNotification& note) {
                if (note.userInfo().isText() && note.userInfo().stringValue() == "FlipDescription") ++tracked;
            });
        // The setup flip above already reported to the delegate, so its record is cleared first.
        delegate->flips.clear();
        cell->flipTo(row.requested, row.animated);
        ASSERT_TRUE(waitForFlipToEnd(*cell));
        EXPECT_EQ(cell->side(), row.shown);
        EXPECT_EQ(tracked, row.tracked ? 1 : 0);
        // Exactly one side shows, at rest, and the resting shadow is back.
        const std::array<std::shared_ptr<UIView>, 3> sides{cell->frontContent(), cell->backContent(),
                                                           cell->backNotesContent()};
        for (long side = 0; side < 3; ++side) {
            // A side can still be null if it has never been shown.
            // AFlipWhileAnotherRunsOrWithoutACardIsDropped shows backContent staying null until a
            // flip creates it.
            if (!sides[side]) continue;
            EXPECT_EQ(sides[side]->isHidden(), side != row.shown) << "side " << side;
        }
        EXPECT_TRUE(sides[row.shown]->layer()->transform() == CATransform3DIdentity);
        EXPECT_NE(cell->contentView()->layer()->shadowPath(), nullptr);
        ASSERT_NE(cell->backgroundColor(), nullptr);
        EXPECT_TRUE(cell->backgroundColor()->isEqual(*UIColor::whiteColor()));
        // Only a turn tells the delegate.
        if (row.requested <= 2 && !(row.from == 0 && row.requested == 0)) {
            ASSERT_EQ(delegate->flips.size(), 1u);
            EXPECT_EQ(delegate->flips.back(), row.shown);
        } else {
            EXPECT_TRUE(delegate->flips.empty());
        }
    }
}

TEST_F(QDGridViewCellTest, FlipsTurnTheOldSideAwayInTheDirectionOfTheNewOne) {
    cell->setCard(makeCard());
    // Even a non-animated flip leaves the old side turned away, not reset to identity.
    cell->flipTo(1, false);
    // The front went to +90° (its x axis now points into the screen).
    const CATransform3D frontAway = cell->frontContent()->layer()->transform();
    EXPECT_TRUE(frontAway == QDGridViewCell::makeRotationAndPerspectiveTransform(float(M_PI / 2)));
    cell->flipTo(0, false);
    // Going from the front to the notes turns the front the other way, to -90°, unlike the +90°
    // used for the back.
    cell->flipTo(2, false);
    EXPECT_TRUE(cell->frontContent()->layer()->transform() ==
                QDGridViewCell::makeRotationAndPerspectiveTransform(float(-M_PI / 2)));
    // The perspective entry.
    EXPECT_DOUBLE_EQ(QDGridViewCell::makeRotationAndPerspectiveTransform(0).m34, -0.002);
}

TEST_F(QDGridViewCellTest, AFlipWhileAnotherRunsOrWithoutACardIsDropped) {
    // Without a card the request is dropped and no back view is even created.
    cell->flipTo(1, true);
    EXPECT_FALSE(cell->isFlipping());
    EXPECT_EQ(cell->backContent(), nullptr);

    cell->setCard(makeCard());
    cell->flipTo(1, true);
    EXPECT_TRUE(cell->isFlipping());
    // This request comes while the first flip is still running and is dropped, so the notes view
    // is never built and the cell ends on side 1.
    cell->flipTo(2, true);
    ASSERT_TRUE(waitForFlipToEnd(*cell));
    EXPECT_EQ(cell->side(), 1);
    EXPECT_EQ(cell->backNotesContent(), nullptr);
}

TEST_F(QDGridViewCellTest, BackSidesShowTheCardAndItsFavouriteState) {
    // Notes and tags: present, absent (a favourite made here) or not a favourite.
    struct Row {
        const char* name;
        bool favorite;
        std::optional<std::string> notes, tags;
        const char* shownNotes;
        const char* shownTags;
    };
    const std::array<Row, 4> rows{{
        {"favourite with notes and tags", true, "for sunday", "dessert, lemon", "for sunday", "dessert, lemon"},
        {"favourite without any yet", true, std::nullopt, std::nullopt, "", ""},
        {"favourite with empty texts", true, "", "", "", ""},
        {"not a favourite", false, std::nullopt, std::nullopt, "", ""},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto card = makeCard();
        // The card is marked before setCard, so the cell must read its favourite state when the
        // card is set.
        if (row.favorite) markFavorite(*card, row.notes, row.tags);
        cell->prepareForReuse();
        cell->setCard(card);
        EXPECT_EQ(cell->favoritedIcon()->favorited(), row.favorite);
        cell->flipTo(2, false);
        EXPECT_EQ(cell->notesView()->text(), row.shownNotes);
        EXPECT_EQ(cell->tagsView()->text(), row.shownTags);
        cell->flipTo(1, false);
        // Title and author are shown in lower case, and the author gets a "by " prefix.
        EXPECT_EQ(cell->titleLabel()->text(), "lemon pie");
        EXPECT_EQ(cell->authorLabel()->text(), "by ann baker");
        EXPECT_EQ(cell->descLabel()->text(), "a tart lemon pie with a crisp crust");
        // The description wraps within 185 points.
        EXPECT_LE(cell->descLabel()->frame().size.width, 185);
    }
}

TEST_F(QDGridViewCellTest, MissingTextsShowEmpty) {
    // This card has no title, no author, no counts and no image URL.
    auto card = makeCard(nullptr, 0, 0, std::nullopt, std::nullopt);
    cell->setCard(card);
    cell->flipTo(1, false);
    EXPECT_EQ(cell->titleLabel()->text(), "");
    // A missing author still gets the "by " prefix.
    EXPECT_EQ(cell->authorLabel()->text(), "by ");
    EXPECT_EQ(cell->favoritedLabel()->text(), "0");
    EXPECT_EQ(cell->imageView()->image(), nullptr);
    // Without a URL, no image request is attached to the image view.
    EXPECT_EQ(nk_imageRequestOperation(cell->imageView()), nullptr);
}

TEST_F(QDGridViewCellTest, CountsAreGroupedByThousands) {
    struct Row {
        uint32_t count;
        const char* shown;
    };
    // The largest uint32_t value, 4294967295, is grouped in full with no overflow.
    const std::array<Row, 5> rows{{{0, "0"}, {999, "999"}, {1234, "1,234"}, {1000000, "1,000,000"},
                                   {4294967295u, "4,294,967,295"}}};
    for (const Row& row : rows) {
        // Favorites and views get the same number, so both labels must show it.
        cell->setCard(makeCard(nullptr, row.count, row.count));
        EXPECT_EQ(cell->favoritedLabel()->text(), row.shown);
        EXPECT_EQ(cell->vantledLabel()->text(), row.shown);
    }
}

TEST_F(QDGridViewCellTest, CountsFollowTheLocaleCurrentWhenTheCellWasMade) {
    struct Row {
        const char* locale;
        const char* shown;
    };
    const std::array<Row, 3> rows{{{"de_DE.UTF-8", "1.234.567"},
                                   {"fr_FR.UTF-8", "1\u202F234\u202F567"},
                                   {"C.UTF-8", "1,234,567"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale);
        ScopedEnvironment environment;
        environment.set("LC_ALL", row.locale);
        // The cell is made while LC_ALL is set, which is when its formatting locale is taken.
        auto made = QDGridViewCell::create(kCellFrame);
        made->setCard(makeCard(nullptr, 1234567, 1234567));
        EXPECT_EQ(made->favoritedLabel()->text(), row.shown);
        EXPECT_EQ(made->vantledLabel()->text(), row.shown);
    }
}

TEST_F(QDGridViewCellTest, TheFavouriteIconFollowsTheCard) {
    auto card = makeCard();
    cell->setCard(card);
    EXPECT_FALSE(cell->favoritedIcon()->favorited());
    // Changing the favourite through the shared manager updates the icon of the card being shown.
    QDFavoritesManager::sharedInstance()->internalSetFavorited(true, *card);
    EXPECT_TRUE(cell->favoritedIcon()->favorited());
    cell->prepareForReuse();
    // A card no longer shown changes nothing.
    cell->setCard(makeCard());
    // After reuse the old card's changes no longer reach this cell, so the icon stays off for the
    // new card.
    QDFavoritesManager::sharedInstance()->internalSetFavorited(false, *card);
    QDFavoritesManager::sharedInstance()->internalSetFavorited(true, *card);
    EXPECT_FALSE(cell->favoritedIcon()->favorited());
}

TEST_F(QDGridViewCellTest, ActionsReachTheDelegate) {
    cell->setCard(makeCard());
    // The image tap and the description tap both report as cardTapped, which is why taps ends at
    // 2.
    cell->handleImageTap();
    cell->handleDescriptionTap();
    cell->handleImageTwoFingerTap();
    cell->favoritesTap();
    auto button = std::make_shared<UIButton>(CGRectZero);
    button->setTag(3);
    cell->sharerTap(button);
    // The null sharer comes last and leaves lastSharer at the button's tag, 3.
    cell->sharerTap(nullptr);
    EXPECT_EQ(delegate->taps, 2);
    EXPECT_EQ(delegate->twoFingerTaps, 1);
    EXPECT_EQ(delegate->favoriteTaps, 1);
    EXPECT_EQ(delegate->lastSharer, 3);

    // A double tap on the image turns to the back. A double tap on the description then turns back
    // to the front.
    cell->handleImageDoubleTap();
    ASSERT_TRUE(waitForFlipToEnd(*cell));
    EXPECT_EQ(cell->side(), 1);
    cell->handleDescriptionDoubleTap();
    ASSERT_TRUE(waitForFlipToEnd(*cell));
    EXPECT_EQ(cell->side(), 0);
}

TEST_F(QDGridViewCellTest, EditingAnnouncesTheEditingCellAndUnchangedNotesSaveNothing) {
    auto card = makeCard();
    markFavorite(*card, "keep", "a, b");
    cell->setCard(card);
    cell->flipTo(2, false);
    std::vector<std::shared_ptr<NSObject>> objects;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "CardTextFieldEditorChanged", nullptr, nullptr,
        [&](const NSNotification& note) { objects.push_back(note.object()); });
    // Beginning an edit posts the cell as the notification's object. Ending it posts a null
    // object, which is how observers learn editing stopped.
    cell->textViewDidBeginEditing(*cell->notesView());
    cell->textViewDidEndEditing(*cell->notesView());
    // Enqueued, not posted at once.
    EXPECT_TRUE(objects.empty());
    // Both posts arrive only once the main run loop runs, in begin-then-end order.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return objects.size() == 2; }));
    EXPECT_EQ(objects[0].get(), cell.get());
    EXPECT_EQ(objects[1], nullptr);
    // Ending an edit without changing anything leaves the stored notes as they were, and the notes
    // view keeps the cell as its delegate.
    EXPECT_EQ(card->notes(), "keep");
    EXPECT_EQ(cell->notesView()->delegate().get(), cell.get());
}

TEST_F(QDGridViewCellTest, ShowingACardLoadsItsPicture) {
    LoopbackHTTPServer server;
    // The server replies with a real 40 by 30 PNG, so the image view receives a decodable picture.
    server.reply("/pie.png", ScriptedReply{.headers = {{"Content-Type", "image/png"}},
                                           .body = pngOf(0xCC2233, CGSizeMake(40, 30))});
    cell->setCard(makeCard(NSURL::URLWithString(server.URL("/pie.png"))));
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return cell->imageView()->image() != nullptr; }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string* accept = requests[0].headers.find("Accept");
    ASSERT_NE(accept, nullptr);
    // The picture is fetched once, with an Accept header that admits any image type.
    EXPECT_NE(accept->find("image/*"), std::string::npos);
}

TEST_F(QDGridViewCellTest, ReuseCancelsTheLoadAndShowsTheFrontAtOnce) {
    LoopbackHTTPServer server;
    // hold keeps the reply pending, so the picture request is still in flight when the cell is
    // reused.
    server.reply("/slow.png", ScriptedReply{.hold = true});
    auto card = makeCard(NSURL::URLWithString(server.URL("/slow.png")));
    markFavorite(*card, "n", "t");
    cell->setCard(card);
    ASSERT_NE(nk_imageRequestOperation(cell->imageView()), nullptr);
    cell->flipTo(2, false);
    cell->flipTo(0, true);
    // An animated turn from the notes to the front is still running when prepareForReuse is
    // called.
    ASSERT_TRUE(cell->isFlipping());
    delegate->flips.clear();

    cell->prepareForReuse();
    // Reuse cancels the request, clears the card and counts, unsets the notes delegate and shows
    // the front at rest without waiting for the turn.
    EXPECT_EQ(nk_imageRequestOperation(cell->imageView()), nullptr);
    EXPECT_EQ(cell->card(), nullptr);
    EXPECT_EQ(cell->side(), 0);
    EXPECT_FALSE(cell->isFlipping());
    EXPECT_FALSE(cell->frontContent()->isHidden());
    EXPECT_TRUE(cell->backNotesContent()->isHidden());
    EXPECT_TRUE(cell->frontContent()->layer()->transform() == CATransform3DIdentity);
    EXPECT_EQ(cell->favoritedLabel()->text(), "");
    EXPECT_EQ(cell->vantledLabel()->text(), "");
    EXPECT_FALSE(cell->favoritedIcon()->favorited());
    EXPECT_EQ(cell->notesView()->delegate(), nullptr);
    // The interrupted turn is reported once, as side 0 with a null card.
    ASSERT_FALSE(delegate->flips.empty());
    EXPECT_EQ(delegate->flips.back(), 0);
    EXPECT_EQ(delegate->lastFlipCard, nullptr);
    // The interrupted turn ends without touching the reused cell.
    // (Its stop reports are queued on the main queue before this marker.)
    bool drained = false;
    // This block is queued behind the stopped animation's reports, so once it runs they have all
    // been handled. They must neither change the side nor report again.
    dispatch_async(dispatch_get_main_queue(), [&] { drained = true; });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return drained; }));
    EXPECT_EQ(cell->side(), 0);
    EXPECT_EQ(delegate->flips.size(), 1u);
    EXPECT_FALSE(cell->frontContent()->isHidden());
    // The next card can be turned at once.
    cell->setCard(makeCard());
    // No flip is left running after reuse, so a non-animated turn on the next card takes effect at
    // once.
    cell->flipTo(1, false);
    EXPECT_EQ(cell->side(), 1);
    server.stop();
}

TEST_F(QDGridViewCellTest, FrontAndBackAsDrawn) {
    UIGraphicsBeginImageContext(CGSizeMake(200, 150));
    // The fill (0.2, 0.5, 0.9) becomes 0x33, 0x80, 0xE6 in 8-bit channels (51, 127.5 rounded to
    // 128, 229.5 rounded to 230), which is why 0x3380E6FF is expected below, with a tolerance of
    // 12.
    UIGraphicsGetCurrentContext()->setRGBFillColor(0.2, 0.5, 0.9, 1);
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 200, 150));
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    auto card = makeCard();
    markFavorite(*card, "for sunday", "dessert");
    cell->setCard(card);
    // The picture is set directly, so no request is needed to draw the front.
    cell->imageView()->setImage(picture);
    cell->layoutIfNeeded();
    auto front = screenshotOf(*cell, "card-front");
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(pixelNear(*front, 200, 150, 0x3380E6FF, 12));  // the picture
    EXPECT_TRUE(pixelNear(*front, 3, 3, 0xFFFFFFFF));          // the white frame
    EXPECT_TRUE(pixelNear(*front, 20, 214, 0xDE2938FF, 40));   // the red heart

    cell->flipTo(1, false);
    auto back = screenshotOf(*cell, "card-back");
    ASSERT_NE(back, nullptr);
    // Only the back's light paper colour is drawn at the same point, since the back does not show
    // the picture.
    EXPECT_TRUE(pixelNear(*back, 200, 150, 0xF5F5F5FF, 4));  // the back's paper, no picture
}
