/*
 * Checks the snapshot-driven rotation helper and its table-view variant. Scene builds a 400 × 400
 * container holding a 200 × 300 green view with a red 40-point stripe across its top, and Views
 * hands both views back as the delegate. The rotation tests call willRotate…, willAnimate… and
 * then didRotate…, in the order an interface rotation does. After each step they check stacking
 * order, frames, alpha and hidden state.
 */
#include "networking/uikit/TBSnapshotRotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "networking/uikit/TBTableViewSnapshotRotation.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIView.h"

namespace {

// Answers both delegate questions with the views it was built with; giving the same view twice
// sets up the disabled case below.
class Views : public TBSnapshotRotationDelegate {
public:
    Views(std::shared_ptr<UIView> container, std::shared_ptr<UIView> rotating)
        : container(std::move(container)), rotating(std::move(rotating)) {}
    std::shared_ptr<UIView> containerViewForSnapshotRotation(TBSnapshotRotation&) override { return container; }
    std::shared_ptr<UIView> rotatingViewForSnapshotRotation(TBSnapshotRotation&) override { return rotating; }
    std::shared_ptr<UIView> container;
    std::shared_ptr<UIView> rotating;
};

struct Scene {
    std::shared_ptr<UIView> container = std::make_shared<UIView>(CGRectMake(0, 0, 400, 400));
    std::shared_ptr<UIView> rotating = std::make_shared<UIView>(CGRectMake(0, 0, 200, 300));
    Scene() {
        container->addSubview(rotating);
        rotating->setBackgroundColor(UIColor::colorWithRed(0.1, 0.6, 0.3, 1));
        auto stripe = std::make_shared<UIView>(CGRectMake(0, 0, 200, 40));
        stripe->setBackgroundColor(UIColor::colorWithRed(0.9, 0.1, 0.1, 1));
        rotating->addSubview(stripe);
    }
    // Position of a view among the container's subviews, where a higher index draws on top; a view
    // that is not present yields the subview count.
    std::size_t indexOf(const std::shared_ptr<UIView>& view) const {
        const auto& subviews = container->subviews();
        return static_cast<std::size_t>(std::find(subviews.begin(), subviews.end(), view) - subviews.begin());
    }
};

TEST(TBSnapshotRotation, SnapshotShowsTheViewAsRendered) {
    Scene scene;
    auto image = SnapshotOfView(scene.rotating, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 200);
    EXPECT_EQ(image->size().height, 300);
    const double scale = image->scale();
    // pixelAt works in pixels, so the point offsets are multiplied by the scale: at scale 2 they
    // become rows 20 and 400. Point 10 lies in the 40-point stripe and point 200 in the green
    // body.
    const auto top = image->CGImage()->pixelAt(10, static_cast<std::size_t>(10 * scale));
    const auto body = image->CGImage()->pixelAt(10, static_cast<std::size_t>(200 * scale));
    // On a 0–255 scale, 0.9 red is about 230 and 0.6 green about 153, so these bounds leave room
    // for rounding and colour conversion.
    EXPECT_GT(top.red, 200);
    EXPECT_LT(top.green, 60);
    EXPECT_GT(body.green, 130);
    EXPECT_LT(body.red, 60);
    auto png = UIImagePNGRepresentation(image);
    ASSERT_TRUE(png);
    png->writeToFile(::testing::TempDir() + "TBSnapshotRotation-snapshot.png", true);
}

TEST(TBSnapshotRotation, CrossFadesTheShorterLayoutOverTheTallerAndCleansUp) {
    struct Row {
        const char* name;
        CGRect after;
        bool afterFadesIn;
    };
    // The shorter row (height 200 < 300) expects the after snapshot above the before one, with
    // both opaque. The taller row (380 > 300) expects it below, with the before snapshot faded to
    // alpha 0.
    const std::array rows{Row{"to a shorter layout", CGRectMake(0, 0, 300, 200), true},
                          Row{"to a taller layout", CGRectMake(0, 0, 150, 380), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scene scene;
        auto views = std::make_shared<Views>(scene.container, scene.rotating);
        auto rotation = std::make_shared<TBSnapshotRotation>(views);

        rotation->willRotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0.3);
        auto before = rotation->snapshotViewBeforeRotation();
        ASSERT_TRUE(before);
        // The before snapshot is inserted directly above the rotating view.
        EXPECT_EQ(scene.indexOf(before), scene.indexOf(scene.rotating) + 1);

        // Changing the frame between the two calls is what gives the after snapshot its new size.
        scene.rotating->setFrame(row.after);
        rotation->willAnimateRotationToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0.3);
        auto after = rotation->snapshotViewAfterRotation();
        ASSERT_TRUE(after);
        EXPECT_TRUE(scene.rotating->isHidden());
        EXPECT_EQ(after->frame().size.width, row.after.size.width);
        EXPECT_EQ(after->frame().size.height, row.after.size.height);
        // The before snapshot takes the new width but keeps its 300-point height, for example 300
        // × 300 in the shorter row.
        EXPECT_EQ(before->frame().size.width, row.after.size.width);
        EXPECT_EQ(before->frame().size.height, 300);
        if (row.afterFadesIn) {
            EXPECT_GT(scene.indexOf(after), scene.indexOf(before));
            EXPECT_EQ(after->alpha(), 1);
            EXPECT_EQ(before->alpha(), 1);
        } else {
            EXPECT_LT(scene.indexOf(after), scene.indexOf(before));
            EXPECT_EQ(before->alpha(), 0);
        }

        // Finishing removes both snapshots, shows the real view again and clears the stored before
        // snapshot.
        rotation->didRotateFromInterfaceOrientation(UIInterfaceOrientationPortrait);
        EXPECT_FALSE(scene.rotating->isHidden());
        EXPECT_EQ(scene.container->subviews().size(), 1u);
        EXPECT_FALSE(rotation->snapshotViewBeforeRotation());
    }
}

// With one view as both container and rotating view, no snapshot is made, nothing is hidden and
// the rotating view still holds only its stripe.
TEST(TBSnapshotRotation, SameContainerAndRotatingViewDisablesEveryStep) {
    Scene scene;
    auto views = std::make_shared<Views>(scene.rotating, scene.rotating);
    auto rotation = std::make_shared<TBSnapshotRotation>(views);
    rotation->willRotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0.3);
    rotation->willAnimateRotationToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0.3);
    EXPECT_FALSE(rotation->snapshotViewBeforeRotation());
    EXPECT_FALSE(scene.rotating->isHidden());
    EXPECT_EQ(scene.rotating->subviews().size(), 1u);
}

TEST(TBTableViewSnapshotRotation, ForwardsTheViewsAndGivesZeroInsetsWithoutVisibleCells) {
    Scene scene;
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 200, 300));
    auto views = std::make_shared<Views>(scene.container, table);
    auto rotation = TBTableViewSnapshotRotation::create();
    rotation->setDelegate(views);
    // The variant sets itself as its own delegate and keeps the one it was given as
    // forwardingDelegate, to which the container lookup goes.
    EXPECT_EQ(rotation->delegate().get(), static_cast<TBSnapshotRotationDelegate*>(rotation.get()));
    EXPECT_EQ(rotation->forwardingDelegate(), views);
    EXPECT_EQ(rotation->containerViewForSnapshotRotation(*rotation), scene.container);
    // The table has no data source, so it has no visible cells and the left and right insets are
    // zero.
    auto insets = rotation->fixedInsetsForSnapshotRotation(*rotation);
    ASSERT_TRUE(insets);
    EXPECT_EQ(insets->left, 0);
    EXPECT_EQ(insets->right, 0);
}

}  // namespace
