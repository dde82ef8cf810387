/*
 * Checks that taps on a table of graph objects pick and unpick items by their "id" text, that
 * picked rows carry a check mark, and that the selection's delegate hears of changes only after a
 * tenth of a second of virtual time. The fixture groups four objects by name, with id 2 listed
 * twice. It binds them to a laid-out table whose delegate is the selection under test. Tests drive
 * it through tap(), which marks the row in the table first and then calls the selection's row
 * handler, and read the result back as a list of ids.
 */
#include "social/SNGraphObjectTableSelection.h"

#include <array>

#include "platform/ui/UITableView.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

namespace {

// Gives each row the object's "name" as its title, which the data source needs in order to build
// rows.
class Titles final : public SNGraphObjectViewControllerDelegate {
public:
    std::string graphObjectTableDataSourceTitleOfItem(SNGraphObjectTableDataSource&, SNGraphObject& item) override {
        return item.objectForKey("name").stringValue();
    }
};

// Counts every change notice the selection sends, so tests can check both when a notice arrives
// and how many arrive.
class CountingSelectionDelegate final : public SNGraphObjectSelectionChangedDelegate {
public:
    void graphObjectTableSelectionDidChange(SNGraphObjectTableSelection&) override { ++changes; }
    int changes = 0;
};

// Lists the "id" text of each selected item in the order selection() returns them, which is the
// order the cases compare against.
std::vector<std::string> selectedIDs(const SNGraphObjectTableSelection& selection) {
    std::vector<std::string> ids;
    for (const auto& item : selection.selection()) ids.push_back(item->objectForKey("id").stringValue());
    return ids;
}

}  // namespace

class SNGraphObjectTableSelectionTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        dataSource_->setControllerDelegate(titles_);
        // Grouping by name gives section 0 for Ann, section 1 for Bo with two rows, and section 2
        // for Cy; the cases address rows as (row, section) in this layout.
        dataSource_->setGroupByField(std::string("name"));
        // Bo is received twice, as the same person.
        dataSource_->appendGraphObjects(std::vector<std::shared_ptr<SNGraphObject>>{
            graphObjectFromJSON(R"({"id":"1","name":"Ann"})"), graphObjectFromJSON(R"({"id":"2","name":"Bo"})"),
            graphObjectFromJSON(R"({"id":"3","name":"Cy"})"), graphObjectFromJSON(R"({"id":"2","name":"Bo"})")});
        dataSource_->update();
        selection_ = SNGraphObjectTableSelection::create(dataSource_);
        selection_->setDelegate(delegate_);
        // Routes the table's selection callbacks to the selection object, which keeps check marks
        // and the picked set in step.
        table_->setDelegate(selection_);
        dataSource_->bindTableView(table_);
        table_->reloadData();
        // Lays the table out so cells exist and cellForRowAtIndexPath can return them for the
        // check-mark assertions.
        table_->layoutIfNeeded();
    }

    // What a tap on a row does (the table calls its delegate the same way).
    void tap(long row, long section) {
        table_->selectRowAtIndexPath(NSIndexPath::indexPathForRow(row, section), false, UITableViewScrollPositionNone);
        selection_->didSelectRowAtIndexPath(*table_, NSIndexPath::indexPathForRow(row, section));
    }

    VirtualClock clock_;
    std::shared_ptr<Titles> titles_ = std::make_shared<Titles>();
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource_ = std::make_shared<SNGraphObjectTableDataSource>();
    std::shared_ptr<CountingSelectionDelegate> delegate_ = std::make_shared<CountingSelectionDelegate>();
    std::shared_ptr<SNGraphObjectTableSelection> selection_;
    std::shared_ptr<UITableView> table_ = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
};

TEST_F(SNGraphObjectTableSelectionTest, TapsPickAndUnpickByIdentifier) {
    struct Case {
        const char* name;
        bool multiple;
        std::vector<std::pair<long, long>> taps;  // (row, section)
        std::vector<std::string> selected;
    };
    // In the last case both taps hit the rows holding id 2. The second tap finds that id already
    // picked and unpicks it, so nothing stays selected.
    const std::array cases{
        Case{"multiple selection keeps adding", true, {{0, 0}, {0, 2}}, {"1", "3"}},
        Case{"a second pick replaces the first without multiple selection", false, {{0, 0}, {0, 2}}, {"3"}},
        Case{"tapping a picked row unpicks it", true, {{0, 0}, {0, 2}, {0, 0}}, {"3"}},
        Case{"tapping the picked row again clears a single selection", false, {{0, 1}, {0, 1}}, {}},
        Case{"the same person received twice is picked once", true, {{0, 1}, {1, 1}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all cases, so each one starts from an empty selection.
        selection_->clearSelectionInTableView(table_.get());
        selection_->setAllowsMultipleSelection(c.multiple);
        for (auto [row, section] : c.taps) tap(row, section);
        EXPECT_EQ(selectedIDs(*selection_), c.selected);
    }
}

TEST_F(SNGraphObjectTableSelectionTest, PickedRowsCarryACheckMarkAndChangesAreToldATenthOfASecondLater) {
    tap(0, 0);
    auto cell = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryCheckmark);
    // The notice is deferred, so none has arrived yet; advancing the virtual clock by 0.1 lets it
    // fire once the run loop spins.
    EXPECT_EQ(delegate_->changes, 0);
    clock_.advance(0.1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->changes == 1; }));

    // Picks made in code raise nothing; clearing raises once.
    selection_->selectItems({graphObjectFromJSON(R"({"id":"3","name":"Cy"})"), graphObjectFromJSON(R"({"id":"9"})")},
                           table_.get());
    // Items picked in code join the earlier tap rather than replace it, and id 9 is kept even
    // though no row shows it.
    EXPECT_EQ(selectedIDs(*selection_), (std::vector<std::string>{"1", "3", "9"}));
    EXPECT_EQ(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 2))->accessoryType(),
              UITableViewCellAccessoryCheckmark);
    selection_->clearSelectionInTableView(table_.get());
    EXPECT_TRUE(selection_->selection().empty());
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryNone);
    clock_.advance(0.1);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return delegate_->changes == 2; }));
    // The selection is already empty here, so this clear must send no further notice even after a
    // full second.
    selection_->clearSelectionInTableView(table_.get());
    clock_.advance(1);
    spinMainRunLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(delegate_->changes, 2) << "clearing nothing raises nothing";
}

TEST_F(SNGraphObjectTableSelectionTest, DescriptionListsTheSelectedIdentifiers) {
    // No table is passed, so only the selection changes; the item without an id later appears in
    // the description as a bare object.
    selection_->selectItem(graphObjectFromJSON(R"({"id":"7"})"), nullptr, false);
    selection_->selectItem(graphObjectFromJSON(R"({"name":"no id"})"), nullptr, false);
    const std::string text = selection_->description();
    EXPECT_EQ(text.rfind("<SNGraphObjectTableSelection: ", 0), 0u) << text;
    EXPECT_NE(text.find(", allowsMultipleSelection: YES, delegate: "), std::string::npos) << text;
    EXPECT_NE(text.find(", selection: [7, <SNGraphObject>]>"), std::string::npos) << text;
}
