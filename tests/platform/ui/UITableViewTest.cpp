/*
 * Checks the table view against Names, a model of string rows that serves as both data source and
 * delegate and logs every selection, move and delete it hears into events. Each test fills
 * names->sections, builds a table with makeTable, then drives it with HeadlessDriver taps and
 * drags in window coordinates. It checks row geometry, cell reuse, the order of delegate calls and
 * how the model and the table agree after edits. The expected numbers assume 44-point rows and,
 * when titles are given, 22-point section headers.
 */
#include "platform/ui/UITableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UILabel.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

// Sections of names, editable and movable as the test says.
class Names : public UITableViewDataSource, public UITableViewDelegate {
public:
    long numberOfSectionsInTableView(UITableView&) override { return long(sections.size()); }
    // Indexes the vector directly, so the table must only ask for sections it was told exist.
    long numberOfRowsInSection(UITableView&, long section) override { return long(sections[std::size_t(section)].size()); }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPathPtr& path) override {
        // Reuse comes first, and made counts only fresh allocations, so the first test can bound
        // how many cells ever existed.
        auto cell = table.dequeueReusableCellWithIdentifier("name");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleSubtitle, "name");
            ++made;
        }
        cell->textLabel()->setText(sections[std::size_t(path->section())][std::size_t(path->row())]);
        return cell;
    }
    std::string titleForHeaderInSection(UITableView&, long section) override {
        // Without titles each header title is empty; the selection and editing tests use no titles
        // and tap row 0 at y=22, which is the middle of a row starting at 0.
        return titles.empty() ? "" : titles[std::size_t(section)];
    }
    std::vector<std::string> sectionIndexTitlesForTableView(UITableView&) override { return titles; }
    bool canMoveRowAtIndexPath(UITableView&, const NSIndexPathPtr&) override { return movable; }
    void moveRowAtIndexPath(UITableView&, const NSIndexPathPtr& from, const NSIndexPathPtr& to) override {
        auto& rows = sections[std::size_t(from->section())];
        // Swaps the two rows rather than removing and reinserting:
        // {"facebook","twitter","email","print"} moved 0 to 3 becomes
        // {"print","twitter","email","facebook"}, which is enough for the drag test because it
        // only checks row 3.
        std::swap(rows[std::size_t(from->row())], rows[std::size_t(to->row())]);
        events.push_back("move " + std::to_string(from->row()) + " " + std::to_string(to->row()));
    }
    void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle, const NSIndexPathPtr& path) override {
        auto& rows = sections[std::size_t(path->section())];
        // The name is logged before the erase, while the row still exists.
        events.push_back("delete " + rows[std::size_t(path->row())]);
        // The model shrinks before deleteRowsAtIndexPaths is called, so the count the table asks
        // for afterwards already matches the update; the last part of the deletion test shows that
        // a mismatch throws.
        rows.erase(rows.begin() + path->row());
        table.deleteRowsAtIndexPaths({path}, UITableViewRowAnimationMiddle);
    }
    NSIndexPathPtr willSelectRowAtIndexPath(UITableView&, const NSIndexPathPtr& path) override {
        events.push_back("willSelect " + std::to_string(path->row()));
        // Returning the same path lets the selection go ahead unchanged.
        return path;
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPathPtr& path) override {
        events.push_back("didSelect " + std::to_string(path->row()));
    }
    void didDeselectRowAtIndexPath(UITableView&, const NSIndexPathPtr& path) override {
        events.push_back("didDeselect " + std::to_string(path->row()));
    }

    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> titles;
    std::vector<std::string> events;
    bool movable = false;
    // The number of cells created rather than dequeued.
    int made = 0;
};

class UITableViewTest : public UITestFixture {
protected:
    void SetUp() override { window = makeKeyWindow(); }
    // The window is hidden before the fixture's own teardown settles and resets the shared
    // application state.
    void TearDown() override {
        window->setHidden(true);
        UITestFixture::TearDown();
    }
    std::shared_ptr<UITableView> makeTable(CGRect frame) {
        auto table = std::make_shared<UITableView>(frame);
        table->setDataSource(names);
        table->setDelegate(names);
        window->addSubview(table);
        // Laying out here means visible cells exist before any test asks for them.
        table->layoutIfNeeded();
        return table;
    }
    // Passing nullptr converts to window coordinates, which the driver taps in.
    CGPoint onScreen(const std::shared_ptr<UIView>& view, CGPoint point) { return view->convertPointToView(point, nullptr); }

    std::shared_ptr<UIWindow> window;
    // One Names object serves each table as both data source and delegate.
    std::shared_ptr<Names> names = std::make_shared<Names>();
    HeadlessDriver driver;
};

TEST_F(UITableViewTest, SectionsWithTitlesStackUnderTheirHeadersAndOnlyVisibleRowsHaveCells) {
    names->sections = {std::vector<std::string>(30, "a"), std::vector<std::string>(500, "b")};
    names->titles = {"A", "B"};
    auto table = makeTable(CGRectMake(0, 0, 320, 440));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), CGRectMake(0, 22, 320, 44));
    // Section 1's first row follows header A, 30 rows and header B: 22 + 1320 + 22 = 1364.
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)), CGRectMake(0, 22 + 30 * 44 + 22, 320, 44));
    // 1364 for section A and header B, plus 500 rows of 44, gives 23364.
    EXPECT_EQ(table->contentSize().height, 22 + 30 * 44 + 22 + 500 * 44);
    EXPECT_EQ(table->visibleCells().size(), 10u);  // rows 0-9 under the 22-point header: 9.5 rows show
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 22 + 44 * 3 + 5))->row(), 3);
    // y=5 falls in header A, above row 0, so no row is found there.
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 5)), nullptr);  // on the header

    // A step of 131 is not a multiple of 44, so the scroll stops at many different offsets within
    // a row. Each stop must keep no more than 13 cells alive, about the 10 that fit the 440-point
    // height plus partial rows at both ends.
    for (double y = 0; y < table->contentSize().height - 440; y += 131) {
        table->setContentOffset(CGPointMake(0, y));
        table->layoutIfNeeded();
        ASSERT_LE(table->liveCellCount(), 13u);
    }
    // 530 rows, but no more than 13 cells ever built, so scrolled-off cells were reused.
    EXPECT_LE(names->made, 13);

    // The index strip jumps to a section.
    table->setContentOffset(CGPointZero);
    table->layoutIfNeeded();
    // The index strip is expected to be the table's last subview.
    auto strip = table->subviews().back();
    EXPECT_EQ(strip->frame().size.width, 22);
    // Eight points below the strip's middle is expected to fall on "B". The jump must put header
    // B's top, 22 + 30*44 = 1342, at the top of the table.
    driver.tap(onScreen(strip, CGPointMake(11, strip->bounds().size.height / 2 + 8)));  // the second title
    EXPECT_EQ(table->contentOffset().y, 22 + 30 * 44);
}

TEST_F(UITableViewTest, TappingRowsSelectsWithTheDelegateCallsInOrder) {
    names->sections = {{"mail", "message", "print"}};
    auto table = makeTable(CGRectMake(0, 0, 320, 440));
    driver.tap(CGPointMake(100, 22));
    // With no headers, y=22 and y=66 are the middles of rows 0 and 1.
    driver.tap(CGPointMake(100, 44 + 22));
    // When the selection changes, willSelect for the new row comes before didDeselect for the old
    // one, and didSelect comes last.
    EXPECT_EQ(names->events, (std::vector<std::string>{"willSelect 0", "didSelect 0", "willSelect 1", "didDeselect 0",
                                                       "didSelect 1"}));
    EXPECT_EQ(table->indexPathForSelectedRow()->row(), 1);
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->isSelected());
    table->deselectRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0), true);
    // The cell is unselected as soon as the call returns, even with the animated flag.
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->isSelected());

    // While editing, rows are not selected by touch.
    names->events.clear();
    table->setEditing(true, false);
    // y=110 is the middle of row 2; editing mode must swallow the tap without any delegate call.
    driver.tap(CGPointMake(100, 88 + 22));
    EXPECT_TRUE(names->events.empty());
}

TEST_F(UITableViewTest, EditingDeletesThroughTheControlAndItsConfirmation) {
    names->sections = {{"mail", "message", "print"}};
    auto table = makeTable(CGRectMake(0, 0, 320, 440));
    table->setEditing(true, false);
    table->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    // The content makes room for the delete control.
    EXPECT_EQ(cell->contentView()->frame().origin.x, UITableViewCell::kEditingControlWidth);
    // x=16 lies on the delete control. The tap only shows the confirmation and commits nothing.
    driver.tap(onScreen(cell, CGPointMake(16, 22)));
    EXPECT_TRUE(cell->showsDeleteConfirmation());
    EXPECT_TRUE(names->events.empty());
    // A touch elsewhere only puts the button away.
    driver.tap(CGPointMake(150, 22));
    EXPECT_FALSE(cell->showsDeleteConfirmation());
    driver.tap(onScreen(cell, CGPointMake(16, 22)));
    // The control tap shows the confirmation again. x=280 is then expected to hit the confirmation
    // button, which commits the delete of "message".
    driver.tap(onScreen(cell, CGPointMake(320 - 40, 22)));
    EXPECT_EQ(names->events, (std::vector<std::string>{"delete message"}));
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->textLabel()->text(), "print");

    // A data source whose counts disagree with the update is a programming error.
    names->sections[0].push_back("extra");
    // The model now has 3 rows while the table has 2, so deleting one more would leave the table
    // expecting 1 and the data source reporting 3.
    EXPECT_THROW(table->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(0, 0)}, UITableViewRowAnimationFade), NSException);
}

TEST_F(UITableViewTest, DraggingTheReorderGripMovesTheRow) {
    names->sections = {{"facebook", "twitter", "email", "print"}};
    names->movable = true;
    auto table = makeTable(CGRectMake(0, 0, 320, 440));
    table->setEditing(true, false);
    table->layoutIfNeeded();
    auto first = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    // The drag starts on the reorder grip at x=304 of row 0 and ends three rows (132 points)
    // lower.
    driver.drag(onScreen(first, CGPointMake(320 - 16, 22)), onScreen(first, CGPointMake(320 - 16, 22 + 3 * 44)), 300);
    EXPECT_EQ(names->events, (std::vector<std::string>{"move 0 3"}));
    // The touch went to the grip, not to scrolling, so the offset stays zero.
    EXPECT_EQ(table->contentOffset(), CGPointZero);  // the drag moved the row, not the table
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0))->textLabel()->text(), "facebook");
}

}  // namespace
