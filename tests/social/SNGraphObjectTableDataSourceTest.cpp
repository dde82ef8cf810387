/*
 * Tests the table data source that groups Graph objects into sections by a field, sorts each
 * section, and serves rows, headers and a section index to a table. The fixture groups by "name",
 * binds a 320 by 480 table and fixes the locale. load() appends people, runs update() and then
 * reloads the table, the order the tests rely on before reading rows. Helper delegates supply
 * titles, a filter, a selection rule and a record of requests for more data.
 */
#include "social/SNGraphObjectTableDataSource.h"

#include <array>

#include "platform/ui/UILocalizedIndexedCollation.h"
#include "platform/ui/UITableView.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableCell.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

// Names as rows: the title is the "name", the suffix the "last_name".
class NameController final : public SNGraphObjectViewControllerDelegate {
public:
    std::string graphObjectTableDataSourceTitleOfItem(SNGraphObjectTableDataSource&, SNGraphObject& item) override {
        return item.objectForKey("name").stringValue();
    }
    // A suffix is given only when last_name is text, and none otherwise.
    std::optional<std::string> graphObjectTableDataSourceTitleSuffixOfItem(SNGraphObjectTableDataSource&,
                                                                           SNGraphObject& item) override {
        Value last = item.objectForKey("last_name");
        return last.isText() ? std::optional<std::string>(last.stringValue()) : std::nullopt;
    }
    // Items with any non-null "hidden" value are left out of the rows.
    bool graphObjectTableDataSourceFilterIncludesItem(SNGraphObjectTableDataSource&, SNGraphObject& item) override {
        return item.objectForKey("hidden").isNull();
    }
};

class RecordingDataNeeded final : public SNGraphObjectDataSourceDataNeededDelegate {
public:
    // Keeps every index path at which more data was requested, in order.
    void graphObjectTableDataSourceNeedsData(SNGraphObjectTableDataSource&, const NSIndexPathPtr& path) override {
        asked.push_back(path);
    }
    std::vector<NSIndexPathPtr> asked;
};

class SelectEveryOther final : public SNGraphObjectSelectionQueryDelegate {
public:
    // Only the object whose id is "1" counts as selected.
    bool graphObjectTableDataSourceSelectionIncludesItem(SNGraphObjectTableDataSource&,
                                                         const std::shared_ptr<SNGraphObject>& item) override {
        return item->objectForKey("id").stringValue() == "1";
    }
};

std::vector<std::shared_ptr<SNGraphObject>> people(const std::vector<std::string>& names) {
    std::vector<std::shared_ptr<SNGraphObject>> objects;
    int id = 0;
    for (const auto& name : names)
        objects.push_back(name == "<none>" ? graphObjectFromJSON("{\"id\":\"" + std::to_string(++id) + "\"}")
                                           : graphObjectFromJSON("{\"id\":\"" + std::to_string(++id) +
                                                                 "\",\"name\":\"" + name + "\"}"));
    return objects;
}

std::vector<std::string> namesIn(SNGraphObjectTableDataSource& dataSource, long section) {
    std::vector<std::string> names;
    // A section that does not exist gives an empty list.
    if (const auto* items = dataSource.sectionItemsForSection(section))
        for (const auto& item : *items) names.push_back(item->objectForKey("name").stringValue());
    return names;
}

}  // namespace

class SNGraphObjectTableDataSourceTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        environment_.set("LANG", "en_US.UTF-8");
        environment_.set("LC_ALL", nullptr);
        dataSource_ = std::make_shared<SNGraphObjectTableDataSource>();
        dataSource_->setControllerDelegate(controller_);
        dataSource_->setGroupByField(std::string("name"));
        table_ = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
        dataSource_->bindTableView(table_);
    }

    void load(const std::vector<std::string>& names) {
        dataSource_->appendGraphObjects(people(names));
        dataSource_->update();
        table_->reloadData();
    }

    ScopedEnvironment environment_;
    std::shared_ptr<NameController> controller_ = std::make_shared<NameController>();
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource_;
    std::shared_ptr<UITableView> table_;
};

TEST_F(SNGraphObjectTableDataSourceTest, FieldsForARequestAreOneSortedListWithoutRepeats) {
    dataSource_->setGroupByField(std::string("first_name"));
    // The group-by field is added, repeats are dropped and the names are sorted ignoring case. So
    // "Zeta" follows "id", and "first_name" appears once although it is given twice.
    EXPECT_EQ(dataSource_->fieldsForRequestIncluding({"id", "name", "picture"}, {"first_name"}),
              "first_name,id,name,picture");
    EXPECT_EQ(dataSource_->fieldsForRequestIncluding({"Zeta", "alpha", "id"}, {"id", "beta", "first_name"}),
              "alpha,beta,first_name,id,Zeta");
}

TEST_F(SNGraphObjectTableDataSourceTest, SectionsHeadersAndIndexFollowTheFirstLetters) {
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::string> keys;
        bool headers;
        std::vector<std::string> index;
    };
    // Five visible rows show neither headers nor an index, while six show both. Keys are
    // upper-cased first letters, and a missing name gets the empty key, sorted first. A single key
    // gives headers but no index. The filtered "hidden" object leaves five visible rows, so no
    // headers appear.
    const std::array cases{
        Case{"five objects show no headers and no index", {"Bea", "ann", "Carl", "Ben", "Dan"}, {"A", "B", "C", "D"},
             false, {}},
        Case{"six objects show headers and the letters as index",
             {"Bea", "ann", "Carl", "Ben", "Dan", "Eve"}, {"A", "B", "C", "D", "E"}, true, {"A", "B", "C", "D", "E"}},
        Case{"a missing name falls in the empty key, sorted first",
             {"Bea", "<none>", "Carl", "Ben", "Dan", "Eve"}, {"", "B", "C", "D", "E"}, true, {"", "B", "C", "D", "E"}},
        Case{"a one-letter name is its own key, upper-cased", {"q", "Quinn", "Al", "Bo", "Cy", "Di"},
             {"A", "B", "C", "D", "Q"}, true, {"A", "B", "C", "D", "Q"}},
        Case{"one key only gives headers but no index", {"Ann", "Abe", "Ada", "Al", "Amy", "Ava"}, {"A"}, true, {}},
        Case{"objects the filter rejects are not counted", {"Ann", "Bo", "Cy", "Di", "Ed", "hidden"},
             {"A", "B", "C", "D", "E"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dataSource_->clearGraphObjects();
        auto objects = people(c.names);
        // The last object of the final case is marked hidden, which the controller's filter
        // rejects.
        if (c.names.back() == "hidden") objects.back()->setObject(true, "hidden");
        dataSource_->appendGraphObjects(objects);
        dataSource_->update();
        table_->reloadData();
        EXPECT_EQ(dataSource_->indexKeys(), c.keys);
        EXPECT_EQ(dataSource_->showSections(), c.headers);
        EXPECT_EQ(table_->numberOfSections(), static_cast<long>(c.keys.size()));
        EXPECT_EQ(dataSource_->sectionIndexTitlesForTableView(*table_), c.index);
        // The last header is its key when headers show, and empty otherwise.
        EXPECT_EQ(dataSource_->titleForHeaderInSection(*table_, static_cast<long>(c.keys.size()) - 1),
                  c.headers ? c.keys.back() : "");
    }
}

TEST_F(SNGraphObjectTableDataSourceTest, EachSectionIsSortedByItsFieldsInOrder) {
    dataSource_->setGroupByField(std::string("first_name"));
    // Sorting is ascending by first_name, then last_name, ignoring case. "ann" ties with "Ann", so
    // Best comes before Zorn. "Béa" sorts as Bea, ahead of Bob.
    dataSource_->setSortingByFields({"first_name", "last_name"}, true);
    std::vector<std::shared_ptr<SNGraphObject>> objects;
    for (const char* json : {R"({"id":"1","first_name":"bob","last_name":"Young","name":"bob Young"})",
                             R"({"id":"2","first_name":"Ann","last_name":"Zorn","name":"Ann Zorn"})",
                             R"({"id":"3","first_name":"Bob","last_name":"Adams","name":"Bob Adams"})",
                             R"({"id":"4","first_name":"ann","last_name":"Best","name":"ann Best"})",
                             R"({"id":"5","first_name":"Béa","last_name":"Cole","name":"Béa Cole"})"})
        objects.push_back(graphObjectFromJSON(json));
    dataSource_->appendGraphObjects(objects);
    dataSource_->update();
    EXPECT_EQ(namesIn(*dataSource_, 0), (std::vector<std::string>{"ann Best", "Ann Zorn"}));
    EXPECT_EQ(namesIn(*dataSource_, 1), (std::vector<std::string>{"Béa Cole", "Bob Adams", "bob Young"}));

    // Descending by last_name alone puts Zorn before Best.
    dataSource_->setSortingBySingleField("last_name", false);
    dataSource_->update();
    EXPECT_EQ(namesIn(*dataSource_, 0), (std::vector<std::string>{"Ann Zorn", "ann Best"}));
}

TEST_F(SNGraphObjectTableDataSourceTest, CollationGivesEveryLetterOfTheUsersAlphabetAsASection) {
    // With collation the sections are the letters A to Z plus "#", 27 in all, whether or not they
    // hold rows.
    dataSource_->setUseCollation(true);
    dataSource_->setSortingBySingleField("name", true);
    load({"Émile", "zoë", "Ann", "7 Eleven", "Eve", "Ólafur", "Ed"});
    ASSERT_NE(dataSource_->collation(), nullptr);
    const auto titles = dataSource_->collation()->sectionTitles();
    ASSERT_EQ(titles.size(), 27u);
    EXPECT_EQ(titles.front(), "A");
    EXPECT_EQ(titles.back(), "#");
    EXPECT_EQ(table_->numberOfSections(), 27);
    // Accented letters sort with their base letter; digits go last.
    EXPECT_EQ(namesIn(*dataSource_, 4), (std::vector<std::string>{"Ed", "Émile", "Eve"}));
    // Section 14 is O and 25 is Z. Section 26, the "#" section, takes the name that starts with a
    // digit.
    EXPECT_EQ(namesIn(*dataSource_, 14), (std::vector<std::string>{"Ólafur"}));
    EXPECT_EQ(namesIn(*dataSource_, 25), (std::vector<std::string>{"zoë"}));
    EXPECT_EQ(namesIn(*dataSource_, 26), (std::vector<std::string>{"7 Eleven"}));
    // Empty sections exist but show no header; the index is the whole alphabet.
    EXPECT_EQ(table_->numberOfRowsInSection(1), 0);
    // The empty B section has no header title, while E does.
    EXPECT_EQ(dataSource_->titleForHeaderInSection(*table_, 1), "");
    EXPECT_EQ(dataSource_->titleForHeaderInSection(*table_, 4), "E");
    EXPECT_EQ(dataSource_->sectionIndexTitlesForTableView(*table_).size(), 27u);
    // The index title E maps back to section 4.
    EXPECT_EQ(dataSource_->sectionForSectionIndexTitle(*table_, "E", 4), 4);

    // A new object with the same id and name as the loaded Émile (id 1, first in load order) is
    // found at row 1 of E, after Ed.
    auto emile = graphObjectFromJSON(R"({"id":"1","name":"Émile"})");
    auto path = dataSource_->indexPathForItem(emile);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->section(), 4);
    EXPECT_EQ(path->row(), 1);
}

TEST_F(SNGraphObjectTableDataSourceTest, LookupsOutsideTheListGiveNothing) {
    load({"Ann", "Bo"});
    // Ann and Bo land in sections 0 and 1 with one row each. A second row, a negative row and a
    // missing section all give null.
    EXPECT_EQ(dataSource_->itemAtIndexPath(NSIndexPath::indexPathForRow(0, 1))->objectForKey("name"), Value("Bo"));
    EXPECT_EQ(dataSource_->itemAtIndexPath(NSIndexPath::indexPathForRow(1, 1)), nullptr);
    EXPECT_EQ(dataSource_->itemAtIndexPath(NSIndexPath::indexPathForRow(-1, 0)), nullptr);
    EXPECT_EQ(dataSource_->itemAtIndexPath(NSIndexPath::indexPathForRow(0, 5)), nullptr);
    // A known name with an unknown id is not found, and neither is a known id with a different
    // name.
    EXPECT_EQ(dataSource_->indexPathForItem(graphObjectFromJSON(R"({"id":"9","name":"Ann"})")), nullptr);
    EXPECT_EQ(dataSource_->indexPathForItem(graphObjectFromJSON(R"({"id":"1","name":"Zed"})")), nullptr);
}

TEST_F(SNGraphObjectTableDataSourceTest, TheLoadingRowAsksForMoreUntilTheListEnds) {
    auto needed = std::make_shared<RecordingDataNeeded>();
    load({"Ann", "Bo"});
    // Without a data-needed delegate the last section gets no extra row.
    EXPECT_EQ(table_->numberOfRowsInSection(1), 1) << "no one to ask: no loading row";

    dataSource_->setDataNeededDelegate(needed);
    table_->reloadData();
    // Once a delegate is set, only the last section gains a loading row at its end.
    EXPECT_EQ(table_->numberOfRowsInSection(0), 1);
    ASSERT_EQ(table_->numberOfRowsInSection(1), 2);
    auto loadingRow = NSIndexPath::indexPathForRow(1, 1);
    EXPECT_TRUE(dataSource_->isActivityIndicatorIndexPath(loadingRow));
    // The loading row's cell shows a spinning indicator with no title or suffix. Fetching it asks
    // the delegate for more data at that path.
    auto cell = std::dynamic_pointer_cast<SNGraphObjectTableCell>(dataSource_->cellForRowAtIndexPath(*table_, loadingRow));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isAnimatingActivityIndicator());
    EXPECT_EQ(cell->title(), "");
    EXPECT_EQ(cell->titleSuffix(), std::nullopt);
    ASSERT_FALSE(needed->asked.empty());
    EXPECT_TRUE(NSIndexPathEqual(needed->asked.back(), loadingRow));

    // Appending nullopt marks the end of the list, so after update and reload the loading row is
    // gone.
    dataSource_->appendGraphObjects(std::nullopt);
    dataSource_->update();
    table_->reloadData();
    EXPECT_EQ(table_->numberOfRowsInSection(1), 1);
}

TEST_F(SNGraphObjectTableDataSourceTest, RowsShowTheControllersTextsAndTheSelection) {
    auto selection = std::make_shared<SelectEveryOther>();
    dataSource_->setSelectionDelegate(selection);
    // Suffixes are on and the selection delegate marks id 1. With no sort set, rows keep their
    // arrival order.
    dataSource_->setItemTitleSuffixEnabled(true);
    dataSource_->appendGraphObjects(std::vector<std::shared_ptr<SNGraphObject>>{
        graphObjectFromJSON(R"({"id":"1","name":"Ann","last_name":"Lee"})"),
        graphObjectFromJSON(R"({"id":"2","name":"Abe"})")});
    dataSource_->update();
    table_->reloadData();

    auto row = [&](long r) {
        return std::dynamic_pointer_cast<SNGraphObjectTableCell>(
            dataSource_->cellForRowAtIndexPath(*table_, NSIndexPath::indexPathForRow(r, 0)));
    };
    auto first = row(0);  // unsorted: arrival order
    EXPECT_EQ(first->title(), "Ann");
    EXPECT_EQ(first->titleSuffix(), std::optional<std::string>("Lee"));
    // The selected row gets a checkmark, and the other row gets none.
    EXPECT_EQ(first->accessoryType(), UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(first->picture(), nullptr) << "pictures are off";
    auto second = row(1);
    EXPECT_EQ(second->title(), "Abe");
    EXPECT_EQ(second->titleSuffix(), std::nullopt);
    EXPECT_EQ(second->accessoryType(), UITableViewCellAccessoryNone);
    // An ordinary row is expected not to be editable.
    EXPECT_FALSE(dataSource_->canEditRowAtIndexPath(*table_, NSIndexPath::indexPathForRow(0, 0)));
}
