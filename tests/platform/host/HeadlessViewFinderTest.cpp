// Finding views by what they show: only what a person could see counts, the
// frontmost first.
#include "platform/host/HeadlessViewFinder.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/VirtualClock.h"

namespace {

// Fixture giving each test one visible 768×1024 key window, since the finder only answers views
// that can be seen on screen.
class HeadlessViewFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->makeKeyAndVisible();
    }
    // Hides both windows so a later test's lookups do not see them; overlay is only set by the
    // test that raises an alert-level window, hence the null check.
    void TearDown() override {
        window->setHidden(true);
        if (overlay) overlay->setHidden(true);
    }

    // Makes a label with the given text and frame, adds it to parent and returns it, so a test can
    // compare it with what the finder answers.
    std::shared_ptr<UILabel> label(const std::string& text, CGRect frame, const std::shared_ptr<UIView>& parent) {
        auto view = std::make_shared<UILabel>(frame);
        view->setText(text);
        parent->addSubview(view);
        return view;
    }

    VirtualClock clock;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIWindow> overlay;
};

}  // namespace

// Each row changes one property of the label or its parent and states whether the finder should
// still answer that label; a fresh parent is built for each row and removed after it, so rows
// cannot affect one another.
TEST_F(HeadlessViewFinderTest, OnlyWhatCanBeSeenIsFound) {
    struct Row {
        const char* name;
        std::function<void(UILabel&, UIView& parent)> change;
        bool found;
    };
    // The parent covers x 100–300 of the window and the label starts at (10,10) inside it; alpha
    // 0.2 still counts as seen while alpha 0 does not, and a parent moved to x 800 starts beyond
    // the window's 768-point width.
    const std::array rows{
        Row{"in plain sight", [](UILabel&, UIView&) {}, true},
        Row{"hidden", [](UILabel& l, UIView&) { l.setHidden(true); }, false},
        Row{"transparent", [](UILabel& l, UIView&) { l.setAlpha(0); }, false},
        Row{"faint but there", [](UILabel& l, UIView&) { l.setAlpha(0.2); }, true},
        Row{"in a hidden parent", [](UILabel&, UIView& p) { p.setHidden(true); }, false},
        Row{"in a transparent parent", [](UILabel&, UIView& p) { p.setAlpha(0); }, false},
        Row{"clipped away by its parent",
            [](UILabel& l, UIView& p) {
                // With clipping on, the label spanning x 250–350 lies wholly outside the parent's
                // 0–200 bounds, so nothing of it shows.
                p.setClipsToBounds(true);
                l.setFrame(CGRectMake(250, 10, 100, 30));
            },
            false},
        Row{"sticking out of a parent that does not clip",
            [](UILabel& l, UIView&) { l.setFrame(CGRectMake(250, 10, 100, 30)); }, true},
        Row{"partly clipped", [](UILabel& l, UIView& p) {
                // Here the label spans x 150–250, overlapping the parent's bounds on 150–200, so
                // half of it remains and it counts as seen.
                p.setClipsToBounds(true);
                l.setFrame(CGRectMake(150, 10, 100, 30));
            },
            true},
        Row{"off the screen", [](UILabel&, UIView& p) { p.setFrame(CGRectMake(800, 100, 200, 200)); }, false},
        Row{"out of the window", [](UILabel& l, UIView&) { l.removeFromSuperview(); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto parent = std::make_shared<UIView>(CGRectMake(100, 100, 200, 200));
        window->addSubview(parent);
        auto shown = label("Ready", CGRectMake(10, 10, 100, 30), parent);
        row.change(*shown, *parent);
        auto found = HeadlessViewFinder::viewShowingText("Ready");
        // Compares pointers, so a row expecting false passes whether the finder answers null or
        // some other view.
        EXPECT_EQ(found == shown, row.found);
        if (row.found) {
            // The visible rect must be non-null and lie within the label's whole rect in window
            // coordinates; in the partly clipped row that makes it narrower than the label.
            const CGRect visible = HeadlessViewFinder::visibleRectOnScreen(*shown);
            EXPECT_FALSE(CGRectIsNull(visible));
            EXPECT_TRUE(CGRectContainsRect(shown->convertRectToView(shown->bounds(), nullptr), visible));
        }
        // Removing the parent takes the label with it, so the next row starts with exactly one
        // label showing the text.
        parent->removeFromSuperview();
    }
}

// Both labels show the same text; front was added later and so sits above back until
// bringSubviewToFront reorders the window's subviews.
TEST_F(HeadlessViewFinderTest, FindsTheFrontmostByLabelTextTitleOrAccessibilityLabel) {
    auto back = label("Next", CGRectMake(10, 10, 100, 30), window);
    auto front = label("Next", CGRectMake(10, 60, 100, 30), window);
    EXPECT_EQ(HeadlessViewFinder::viewShowingText("Next"), front);
    window->bringSubviewToFront(back);
    EXPECT_EQ(HeadlessViewFinder::viewShowingText("Next"), back);

    // A subview is in front of its superview; a button's title label stands for the button.
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setTitle("Next", UIControlStateNormal);
    button->setFrame(CGRectMake(10, 200, 120, 44));
    window->addSubview(button);
    // Pending work is run before the lookup, and the finder must answer the button itself rather
    // than the title label inside it.
    HeadlessDriver().runUntilIdle();
    EXPECT_EQ(HeadlessViewFinder::viewShowingText("Next"), button);

    // A plain view without text is found by its accessibility label alone.
    auto icon = std::make_shared<UIView>(CGRectMake(10, 300, 40, 40));
    icon->setAccessibilityLabel("Favourite");
    window->addSubview(icon);
    EXPECT_EQ(HeadlessViewFinder::viewShowingText("Favourite"), icon);
    EXPECT_EQ(HeadlessViewFinder::viewShowingText("favourite"), nullptr);  // exact text only

    // A window above another wins, whatever order the views were added in.
    overlay = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    // The overlay gets the alert level and is made visible after its label is added; its label
    // wins over the key window's views showing the same text.
    overlay->setWindowLevel(UIWindowLevelAlert);
    auto onTop = label("Next", CGRectMake(300, 500, 100, 30), overlay);
    overlay->makeKeyAndVisible();
    EXPECT_EQ(HeadlessViewFinder::viewShowingText("Next"), onTop);
}

TEST_F(HeadlessViewFinderTest, FindsTheFrontmostScrollViewThatPagesSideways) {
    const auto scrollView = [&](CGRect frame, bool paging, CGSize content) {
        auto view = std::make_shared<UIScrollView>(frame);
        view->setPagingEnabled(paging);
        view->setContentSize(content);
        window->addSubview(view);
        return view;
    };
    // This view pages, and its content is three frame widths wide (2304 against 768), so it pages
    // sideways.
    auto pager = scrollView(CGRectMake(0, 0, 768, 500), true, CGSizeMake(768 * 3, 500));
    scrollView(CGRectMake(0, 500, 768, 500), false, CGSizeMake(768 * 3, 500));   // does not page
    scrollView(CGRectMake(0, 500, 768, 500), true, CGSizeMake(768, 2000));       // pages only downwards
    EXPECT_EQ(HeadlessViewFinder::horizontallyPagingScrollView(), pager);

    // Added last, this view sits above pager and wins; once it is hidden the answer falls back to
    // pager.
    auto front = scrollView(CGRectMake(0, 0, 300, 300), true, CGSizeMake(900, 300));
    EXPECT_EQ(HeadlessViewFinder::horizontallyPagingScrollView(), front);
    front->setHidden(true);
    EXPECT_EQ(HeadlessViewFinder::horizontallyPagingScrollView(), pager);
}
