/*
 * Tests UINavigationController pushing and popping controllers. It checks the order of appearance
 * and delegate calls, the frames of bar and content, the back button, pushes asked for during an
 * animation, and the bar's item buttons. Screen, Menu and Watcher all append to one Log owned by
 * the fixture, so a test reads the combined order of events from a single list. HeadlessDriver
 * runs virtual time until idle and taps screen points found with centreOf; some tests also write
 * screenshots through HeadlessHost.
 */
#include "platform/ui/UINavigationController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/UIColor.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITableViewController.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/TemporaryHome.h"

namespace {

using Log = std::vector<std::string>;

// A controller that writes down what it hears.
class Screen : public UIViewController {
public:
    // The title is the name, which the delegate's lines and the back button show; the log pointer
    // is not owned and must outlive the controller.
    Screen(std::string name, Log* log) : name_(std::move(name)), log_(log) { setTitle(name_); }
    void viewWillAppear(bool) override { log_->push_back(name_ + " willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + " didDisappear"); }

private:
    std::string name_;
    Log* log_;
};

// A menu of services: picking a row pushes the service's screen.
class Menu : public UITableViewController {
public:
    explicit Menu(Log* log) : log_(log) { setTitle("Share"); }
    long numberOfRowsInSection(UITableView&, long) override { return long(names.size()); }
    // Cells are reused under the service identifier; the disclosure indicator is set only when a
    // cell is created.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPathPtr& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("service");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "service");
            cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        }
        cell->textLabel()->setText(names[std::size_t(path->row())]);
        return cell;
    }
    // Logs the pick, deselects the row, then pushes a Screen named for it, so select comes first
    // in the log.
    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPathPtr& path) override {
        log_->push_back("select " + names[std::size_t(path->row())]);
        table.deselectRowAtIndexPath(path, true);
        navigationController()->pushViewController(std::make_shared<Screen>(names[std::size_t(path->row())], log_), true);
    }
    // Of the appearance overrides, only this one forwards to the base before logging.
    void viewWillAppear(bool animated) override {
        UITableViewController::viewWillAppear(animated);
        log_->push_back("Share willAppear");
    }
    void viewDidAppear(bool) override { log_->push_back("Share didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back("Share willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back("Share didDisappear"); }

    // Rows are shown in this order, and the table's row count is taken from this list.
    std::vector<std::string> names{"Mail", "Message", "Bookmarks", "Print"};

private:
    Log* log_;
};

class Watcher : public UINavigationControllerDelegate {
public:
    explicit Watcher(Log* log) : log_(log) {}
    void willShowViewController(UINavigationController&, const std::shared_ptr<UIViewController>& c, bool) override {
        log_->push_back("delegate willShow " + c->title());
    }
    void didShowViewController(UINavigationController&, const std::shared_ptr<UIViewController>& c, bool) override {
        log_->push_back("delegate didShow " + c->title());
    }

private:
    Log* log_;
};

class UINavigationControllerTest : public UITestFixture {
protected:
    void SetUp() override { window = makeKeyWindow(); }
    // The root controller is removed and the window hidden before the base teardown.
    void TearDown() override {
        window->setRootViewController(nullptr);
        window->setHidden(true);
        UITestFixture::TearDown();
    }
    // The centre of a view on the screen.
    CGPoint centreOf(const std::shared_ptr<UIView>& view) {
        const CGRect b = view->bounds();
        // Converting to a nil view gives the point in window coordinates.
        return view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr);
    }

    std::shared_ptr<UIWindow> window;
    HeadlessDriver driver;
    Log log;
};

TEST_F(UINavigationControllerTest, ATableRowPushesAControllerAndBackPopsIt) {
    auto menu = std::make_shared<Menu>(&log);
    auto navigation = std::make_shared<UINavigationController>(menu);
    auto watcher = std::make_shared<Watcher>(&log);
    navigation->setDelegate(watcher);
    window->setRootViewController(navigation);
    // Lets the first appearance finish; only the root's will- and did-appear are logged, with no
    // delegate calls for the root set here.
    driver.runUntilIdle();
    EXPECT_EQ(log, (Log{"Share willAppear", "Share didAppear"}));
    EXPECT_EQ(menu->navigationController(), navigation);
    EXPECT_EQ(navigation->navigationBar()->topItem()->title(), "Share");
    // The bar sits below the status bar; the table below the bar.
    EXPECT_EQ(navigation->navigationBar()->frame(), CGRectMake(0, 20, 768, 44));
    // 64 is the 20-point status bar plus the 44-point bar, leaving 1024 - 64 = 960 points of table
    // height.
    EXPECT_EQ(menu->tableView()->frame(), CGRectMake(0, 64, 768, 1024 - 64));
    // Row 1 is selected without animation only for the screenshot, then deselected before the tap
    // that follows.
    menu->tableView()->selectRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0), false, UITableViewScrollPositionNone);
    TemporaryHome home;
    // The screenshot goes to a temporary home; a copy is kept only when QUINDARA_KEEP_SCREENSHOTS
    // names a directory.
    ASSERT_TRUE(HeadlessHost::writeScreenshot(home.path() + "/menu.png", 1));
    if (const char* keep = std::getenv("QUINDARA_KEEP_SCREENSHOTS"))
        HeadlessHost::writeScreenshot(std::string(keep) + "/navigation-table.png", 1);
    menu->tableView()->deselectRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0), false);

    log.clear();
    auto row = menu->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    ASSERT_TRUE(row);
    // The log is checked right after the tap, so the push has run all its callbacks by then; the
    // delegate hears willShow before either controller and didShow after both.
    driver.tap(centreOf(row));
    EXPECT_EQ(log, (Log{"select Bookmarks", "delegate willShow Bookmarks", "Share willDisappear", "Bookmarks willAppear",
                        "Share didDisappear", "Bookmarks didAppear", "delegate didShow Bookmarks"}));
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto pushed = navigation->topViewController();
    EXPECT_EQ(pushed->title(), "Bookmarks");
    EXPECT_EQ(pushed->navigationController(), navigation);
    EXPECT_EQ(pushed->view()->frame(), CGRectMake(0, 64, 768, 1024 - 64));
    // The covered controller's view leaves the hierarchy once the push finishes.
    EXPECT_FALSE(menu->view()->superview());  // the menu left the screen
    EXPECT_EQ(navigation->navigationBar()->titleLabel()->text(), "Bookmarks");
    auto back = navigation->navigationBar()->backButtonItem();
    ASSERT_TRUE(back);
    // The menu sets no back item of its own, so its title becomes the back button's text.
    EXPECT_EQ(back->title(), "Share");

    log.clear();
    // Tapping the back button pops; the callbacks mirror the push with the roles swapped.
    driver.tap(centreOf(back->barView()));
    EXPECT_EQ(log, (Log{"delegate willShow Share", "Bookmarks willDisappear", "Share willAppear", "Bookmarks didDisappear",
                        "Share didAppear", "delegate didShow Share"}));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), menu);
    // A popped controller has no parent any more, and at the root the bar has no back button.
    EXPECT_EQ(pushed->parentViewController(), nullptr);
    EXPECT_EQ(navigation->navigationBar()->backButtonItem(), nullptr);
    // The row picked before is no longer marked.
    EXPECT_TRUE(menu->tableView()->indexPathsForSelectedRows().empty());
}

TEST_F(UINavigationControllerTest, PushesAskedDuringASlideWaitAndPopToRootTakesAll) {
    auto root = std::make_shared<Screen>("root", &log);
    auto navigation = std::make_shared<UINavigationController>(root);
    window->setRootViewController(navigation);
    driver.runUntilIdle();
    auto a = std::make_shared<Screen>("a", &log);
    auto b = std::make_shared<Screen>("b", &log);
    navigation->pushViewController(a, true);
    // The first push starts an animated slide.
    EXPECT_TRUE(navigation->isTransitioning());
    // A second push during the slide waits to be shown, though it is added to the stack at once.
    navigation->pushViewController(b, true);
    EXPECT_EQ(navigation->viewControllers().size(), 3u);  // the stack changes at once
    driver.runUntilIdle();
    // Once idle, only b's view is in the navigation view, and a's view is not on screen.
    EXPECT_EQ(b->view()->superview(), navigation->view());
    EXPECT_FALSE(a->view()->superview());

    log.clear();
    // Popping to root without animation returns the removed controllers in stack order, a then b.
    auto popped = navigation->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<UIViewController>>{a, b}));
    driver.runUntilIdle();
    // Only the controller that was showing hears it leave.
    EXPECT_EQ(log, (Log{"b willDisappear", "root willAppear", "b didDisappear", "root didAppear"}));
    EXPECT_EQ(navigation->popViewControllerAnimated(true), nullptr);  // the root stays
    EXPECT_EQ(a->parentViewController(), nullptr);

    navigation->setNavigationBarHidden(true);
    driver.runUntilIdle();
    EXPECT_TRUE(navigation->navigationBar()->isHidden());
    // With the bar hidden, the content view takes the whole screen, including the status bar area:
    // 768 by 1024 at the origin.
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 768, 1024));
}

TEST_F(UINavigationControllerTest, TheBarShowsTheTopItemsButtonsAndTitle) {
    auto root = std::make_shared<Screen>("Share", &log);
    int closed = 0;
    // The left item's action counts taps in closed and Edit has no action; the back item is shown
    // by the controller pushed next.
    root->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Close", UIBarButtonItemStylePlain, nullptr, "", [&](const std::shared_ptr<NSObject>&, UIEvent*) { ++closed; }));
    root->navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>("Edit", UIBarButtonItemStyleBordered));
    root->navigationItem()->setBackBarButtonItem(std::make_shared<UIBarButtonItem>("Back", UIBarButtonItemStyleBordered));
    auto navigation = std::make_shared<UINavigationController>(root);
    navigation->navigationBar()->setTintColor(UIColor::colorWithRed(0.1, 0.3, 0.6, 1));
    window->setRootViewController(navigation);
    driver.runUntilIdle();
    auto bar = navigation->navigationBar();
    auto left = root->navigationItem()->leftBarButtonItem()->barView();
    auto right = root->navigationItem()->rightBarButtonItem()->barView();
    EXPECT_EQ(left->superview(), bar);
    // The left button sits within 20 points of the left edge and the right one within 20 of the
    // right edge (768 - 20); the title is centred on 384, half the width, to within a point.
    EXPECT_LT(left->frame().origin.x, 20);
    EXPECT_GT(CGRectGetMaxX(right->frame()), 768 - 20);
    EXPECT_NEAR(CGRectGetMidX(bar->titleLabel()->frame()), 384, 1);
    // Tapping the left button calls its action exactly once.
    driver.tap(centreOf(left));
    EXPECT_EQ(closed, 1);

    TemporaryHome home;
    ASSERT_TRUE(HeadlessHost::writeScreenshot(home.path() + "/navigation.png", 1));
    if (const char* keep = std::getenv("QUINDARA_KEEP_SCREENSHOTS"))
        HeadlessHost::writeScreenshot(std::string(keep) + "/navigation-root.png", 1);

    // Pushed: the back button carries the item's own back title.
    auto next = std::make_shared<Screen>("Mail", &log);
    // Pushed without animation: the back button uses the root's own back item title, Back, rather
    // than its title, Share, and the root's left button leaves the bar.
    navigation->pushViewController(next, false);
    driver.runUntilIdle();
    ASSERT_TRUE(bar->backButtonItem());
    EXPECT_EQ(bar->backButtonItem()->title(), "Back");
    EXPECT_FALSE(left->superview());
    // Changing the top controller's title updates the bar's label at once, without running the
    // loop.
    next->setTitle("Mail to a friend");
    EXPECT_EQ(bar->titleLabel()->text(), "Mail to a friend");
    if (const char* keep = std::getenv("QUINDARA_KEEP_SCREENSHOTS"))
        HeadlessHost::writeScreenshot(std::string(keep) + "/navigation-pushed.png", 1);
}

}  // namespace
