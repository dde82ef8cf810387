// The share menu: the favourites menu and the all-services list over the
// seeded catalogue, their editing, and how picking a service shares.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/coredata/NSEntityDescription.h"
#include "platform/coredata/NSPredicate.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "sharing/JNJsonWriter.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYFavouriteListViewController.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SYPopoverViewController.h"
#include "sharing/SYSplitViewController.h"
#include "sharing/SYTableViewCell.h"
#include "sharing/SYWebViewController.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharingUIFixture.h"

namespace {

// Shows the share menu through the kit's public calls and drives its tables by calling the data
// source and delegate directly, as taps would.
class SYShareMenuTest : public SharingUIFixture {
protected:
    // The menu as the kit shows it modally, for a URL item.
    std::shared_ptr<SYFavouriteListViewController> showMenu(int itemType = SYItemTypeURL) {
        // Any item type other than the URL type takes the image path, using an image from the
        // kit's bundle.
        if (itemType == SYItemTypeURL) SharelySDK::presentSharelyMenuForURL("http://site.test/page/3", "Best of", "");
        else SharelySDK::presentSharelyMenuForImage(UIImage::imageNamed("SYResources.bundle/images/email.png"), "t", "");
        settle();
        auto navigation = presentedMenu();
        if (!navigation) return nullptr;
        // Null when nothing was presented or when the top of the navigation stack is not the
        // favourites list, so callers assert before use.
        return std::dynamic_pointer_cast<SYFavouriteListViewController>(navigation->topViewController());
    }

    static std::vector<std::string> rowTexts(UITableView& table) {
        std::vector<std::string> texts;
        auto source = table.dataSource();
        // Walks every section and row the data source reports and asks it for each cell, so the
        // texts are what the table would show, the More row included. A cell of another class
        // gives a question mark.
        for (long section = 0; section < source->numberOfSectionsInTableView(table); ++section) {
            for (long row = 0; row < source->numberOfRowsInSection(table, section); ++row) {
                auto cell = std::dynamic_pointer_cast<SYTableViewCell>(
                    source->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(row, section)));
                texts.push_back(cell ? cell->serviceLabel()->text() : "?");
            }
        }
        return texts;
    }

    // Calls the table's delegate as a tap on the row would, bypassing the table view's own
    // selection handling.
    static void select(UITableView& table, long row, long section = 0) {
        table.tableDelegate()->didSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(row, section));
    }

    // Null unless the all-services list is the top controller of the presented menu.
    std::shared_ptr<SYAllServicesViewController> allServicesOnTop() const {
        auto navigation = presentedMenu();
        return navigation ? std::dynamic_pointer_cast<SYAllServicesViewController>(navigation->topViewController())
                          : nullptr;
    }
};

}  // namespace

TEST_F(SYShareMenuTest, FavouritesListNewestFirstWithTheMoreRow) {
    // Favourites are stored oldest first and shown newest first. The mailto service, added last,
    // leads as Email, and More follows the services.
    core()->setFavouriteMenuServices({"facebook", "twitter", "mailto"});
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Share");
    EXPECT_EQ(rowTexts(*menu->tableView()), (std::vector<std::string>{"Email", "Twitter", "Facebook", "More . . ."}));
    ASSERT_TRUE(menu->leftButton());
    EXPECT_EQ(menu->leftButton()->title(), "Close");
    ASSERT_TRUE(menu->rightButton());
    EXPECT_EQ(menu->rightButton()->title(), "Edit");

    // Turning More off takes effect only when the menu reloads its data.
    core()->setShouldDisplayMore(false);
    menu->loadDataAndReloadTable();
    EXPECT_EQ(rowTexts(*menu->tableView()), (std::vector<std::string>{"Email", "Twitter", "Facebook"}));
}

TEST_F(SYShareMenuTest, AnImageMenuListsOnlyServicesThatShareImages) {
    // StumbleUpon does not share images, so an image menu leaves it out while the other rows keep
    // their newest-first order.
    core()->setFavouriteMenuServices({"facebook", "stumbleupon", "twitter"});
    auto menu = showMenu(SYItemTypeImage);
    ASSERT_TRUE(menu);
    EXPECT_EQ(rowTexts(*menu->tableView()), (std::vector<std::string>{"Twitter", "Facebook", "More . . ."}));
}

TEST_F(SYShareMenuTest, WithoutEditingRightsThereIsNoEditButton) {
    // With neither editing nor moving allowed, no Edit button is created and no row can be moved.
    core()->setCanUserEdit(false);
    core()->setCanUserMove(false);
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->rightButton());
    EXPECT_FALSE(menu->canMoveRowAtIndexPath(*menu->tableView(), NSIndexPath::indexPathForRow(0, 0)));
}

TEST_F(SYShareMenuTest, EditingHidesMoreAndAddsFromTheAllServicesList) {
    core()->setFavouriteMenuServices({"facebook"});
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    // The first click enters editing: More is hidden, the right button becomes the system Add item
    // and the left one becomes Done.
    menu->rightButtonClicked();
    EXPECT_TRUE(menu->tableView()->isEditing());
    EXPECT_EQ(rowTexts(*menu->tableView()), std::vector<std::string>{"Facebook"});
    ASSERT_TRUE(menu->rightButton() && menu->rightButton()->isSystemItem());
    EXPECT_EQ(menu->rightButton()->systemItem(), UIBarButtonSystemItemAdd);
    EXPECT_EQ(menu->leftButton()->systemItem(), UIBarButtonSystemItemDone);

    // The add button opens the list in editing mode instead of leaving editing.
    menu->rightButtonClicked();
    // The second click, now on Add, pushes the list, which settles through the run loop.
    settle();
    auto list = allServicesOnTop();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->editingMode());
    EXPECT_TRUE(menu->tableView()->isEditing());

    // Picking a favourite again does nothing; a new one goes first and the
    // list goes back to a refreshed menu.
    select(*list->tableView(), 0, 1);  // F: Facebook
    settle();
    EXPECT_EQ(allServicesOnTop(), list);
    select(*list->tableView(), 0, 3);  // T: Tumblr
    settle();
    // A new favourite pops back to the menu, which shows it first and is still editing, without
    // More.
    EXPECT_EQ(presentedMenu()->topViewController(), menu);
    EXPECT_EQ(rowTexts(*menu->tableView()), (std::vector<std::string>{"Tumblr", "Facebook"}));

    // Done leaves editing, restores the Edit title and brings More back.
    menu->doneButtonClicked();
    EXPECT_FALSE(menu->tableView()->isEditing());
    EXPECT_EQ(menu->rightButton()->title(), "Edit");
    EXPECT_EQ(rowTexts(*menu->tableView()), (std::vector<std::string>{"Tumblr", "Facebook", "More . . ."}));
}

TEST_F(SYShareMenuTest, ReorderingSwapsTwoRowsAndDeletingKeepsTheService) {
    core()->setFavouriteMenuServices({"facebook", "twitter", "tumblr", "mailto"});
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    auto& table = *menu->tableView();
    menu->rightButtonClicked();
    EXPECT_EQ(rowTexts(table), (std::vector<std::string>{"Email", "Tumblr", "Twitter", "Facebook"}));
    // Moving row 0 to row 3 swaps the two rows instead of shifting the others. Email and Facebook
    // trade places while Tumblr and Twitter stay put, where a shifting move would give Tumblr,
    // Twitter, Facebook, Email.
    menu->moveRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 0), NSIndexPath::indexPathForRow(3, 0));
    // The table is reloaded so the texts are read from the updated data.
    table.reloadData();
    EXPECT_EQ(table.numberOfRowsInSection(0), 4);
    EXPECT_EQ(rowTexts(table), (std::vector<std::string>{"Facebook", "Tumblr", "Twitter", "Email"}));

    // Deleting row 1, Tumblr, removes it from the favourites only.
    menu->commitEditingStyle(table, UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(rowTexts(table), (std::vector<std::string>{"Facebook", "Twitter", "Email"}));
    // The service itself stays in the catalogue.
    EXPECT_TRUE(service("tumblr"));
    // The stored favourites keep the order of the remaining rows.
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              (std::vector<std::string>{"facebook", "twitter", "mailto"}));
}

TEST_F(SYShareMenuTest, PickingAServiceOutsideAPopoverPushesItsPage) {
    core()->setFavouriteMenuServices({"stumbleupon"});
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    // Row 0 is the only favourite, StumbleUpon.
    select(*menu->tableView(), 0);
    settle();
    auto page = std::dynamic_pointer_cast<SYWebViewController>(presentedMenu()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "StumbleUpon");
    // The share page URL escapes the item. Slashes become %2F while the colon stays, the title's
    // space becomes %20, the empty description stays empty, and a pco parameter is appended.
    EXPECT_EQ(page->serviceURL()->absoluteString(),
              sharingPage("/oexchange/0.8/forward/stumbleupon/offer?url=http:%2F%2Fsite.test%2Fpage%2F3&"
                          "title=Best%20of&description=&pco=ios-0.3.0"));

    // Going back lands on a reloaded menu.
    presentedMenu()->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(presentedMenu()->topViewController(), menu);
}

TEST_F(SYShareMenuTest, PickingAServiceOfflineShowsTheNetworkAlertAndStays) {
    core()->setFavouriteMenuServices({"stumbleupon"});
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    // Clearing all reachability flags makes the device look offline before the pick.
    reachability_.setFlags(0);
    select(*menu->tableView(), 0);
    settle();
    // Offline, the menu stays on top and exactly one alert, titled Network error, is shown.
    EXPECT_EQ(presentedMenu()->topViewController(), menu);
    const auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "Network error");
}

TEST_F(SYShareMenuTest, InATabletPopoverPickingAServiceSharesAndClosesTheMenu) {
    core()->setFavouriteMenuServices({"stumbleupon"});
    SharelySDK::presentSharelyMenuInPopoverForURL("http://site.test/page/3", CGRectMake(100, 200, 40, 30), "Best of",
                                                  "");
    settle();
    auto popover = std::dynamic_pointer_cast<SYPopoverViewController>(core()->popoverController());
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The popover shows the menu at 320 by 480 points, and a later size request is ignored, as the
    // next check shows.
    EXPECT_EQ(popover->popoverContentSize(), CGSizeMake(320, 480));
    popover->setPopoverContentSize(CGSizeMake(10, 10));
    EXPECT_EQ(popover->popoverContentSize(), CGSizeMake(320, 480));
    auto menu = std::dynamic_pointer_cast<SYFavouriteListViewController>(
        popover->atNavigationController()->topViewController());
    ASSERT_TRUE(menu);
    // The favourites list knows it is inside the popover, which changes what a pick does.
    EXPECT_TRUE(menu->isInsidePopover());

    select(*menu->tableView(), 0);
    settle();
    // Picking in the popover dismisses it and presents the menu modally, with the service page on
    // top.
    EXPECT_FALSE(core()->popoverController());
    ASSERT_TRUE(presentedMenu());
    EXPECT_TRUE(std::dynamic_pointer_cast<SYWebViewController>(presentedMenu()->topViewController()));
}

TEST_F(SYShareMenuTest, OnAPhoneThePopoverMenuIsPresentedModally) {
    // On a phone, the popover call falls back to a modal menu.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPhone);
    SharelySDK::presentSharelyMenuInPopoverForURL("http://site.test/", CGRectMake(1, 2, 3, 4), "t", "");
    settle();
    // The idiom goes back to tablet before any assertion can end the test early, so a failure
    // cannot leave the phone idiom set.
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
    EXPECT_FALSE(core()->popoverController());
    ASSERT_TRUE(presentedMenu());
    EXPECT_TRUE(std::dynamic_pointer_cast<SYFavouriteListViewController>(presentedMenu()->topViewController()));
}

TEST_F(SYShareMenuTest, AllServicesAreListedInLetterSectionsAndFiltered) {
    // Tumblr is blacklisted, so it appears in neither the index nor the rows.
    core()->setBlackListedServices({"tumblr"});
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    // More sits right after the favourite rows, so its row index equals the number of favourites.
    select(*menu->tableView(), long(menu->tableData().size()));  // "More . . ."
    settle();
    auto list = allServicesOnTop();
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->editingMode());
    EXPECT_EQ(list->title(), "Find a service");
    auto& table = *list->tableView();
    // There is one index title per first letter among the listed services, in alphabetical order.
    EXPECT_EQ(list->sectionIndexTitlesForTableView(table), (std::vector<std::string>{"E", "F", "S", "T"}));
    EXPECT_EQ(rowTexts(table), (std::vector<std::string>{"Email", "Facebook", "StumbleUpon", "Twitter"}));

    struct Filter {
        const char* text;
        std::vector<std::string> rows;
    };
    // Filtering matches anywhere in the name and ignores case. "book" finds Facebook, and "T"
    // finds StumbleUpon and Twitter but not Email or Facebook. No match empties the table, and an
    // empty filter restores every row.
    const std::array<Filter, 4> filters{{{"book", {"Facebook"}},
                                         {"T", {"StumbleUpon", "Twitter"}},
                                         {"zz", {}},
                                         {"", {"Email", "Facebook", "StumbleUpon", "Twitter"}}}};
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter.text);
        list->searchBarTextDidChange(*list->searchBar(), filter.text);
        EXPECT_EQ(rowTexts(table), filter.rows);
    }

    // Cancel ends the typing and keeps the filter.
    list->searchBarTextDidChange(*list->searchBar(), "book");
    // Cancel ends the search typing but leaves the table filtered.
    list->searchBarCancelButtonClicked(*list->searchBar());
    EXPECT_EQ(rowTexts(table), std::vector<std::string>{"Facebook"});
}

TEST_F(SYShareMenuTest, SectionsPlaceEveryServiceOnceWhateverItsName) {
    const auto& context = core()->managedObjectContext();
    // Services are inserted straight into the managed object context, without saving, only to feed
    // the list.
    auto make = [&](const std::string& name) {
        auto service = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
        service->setValue(name, "Name");
        return service;
    };
    // The names cover the edge cases: a leading digit, the same letter in both cases, a leading
    // space, an empty name and a non-ASCII first letter.
    const std::vector<std::string> names{"9gag", "delicious", "Digg", "email", "Evernote", " spaced", "", "Ælf"};
    std::vector<NSManagedObjectPtr> services;
    for (const auto& name : names) services.push_back(make(name));
    auto list = std::make_shared<SYAllServicesViewController>(SYItemTypeURL);
    list->reloadTableWithArray(services);
    // Keys are capitalised first letters, sorted without regard to case. The empty name goes under
    // #, 9gag under 9, and delicious and Digg share D, while the leading space is skipped so "
    // spaced" falls under S.
    EXPECT_EQ(list->tableKeys(), (std::vector<std::string>{"#", "9", "D", "E", "S", "Æ"}));
    auto names_in = [&](const std::string& key) {
        std::vector<std::string> out;
        for (const auto& service : list->servicesInSection(key)) out.push_back(service->valueForKey("Name").stringValue());
        return out;
    };
    // Within a section, names keep the order they were given in.
    EXPECT_EQ(names_in("D"), (std::vector<std::string>{"delicious", "Digg"}));
    EXPECT_EQ(names_in("E"), (std::vector<std::string>{"email", "Evernote"}));
    EXPECT_EQ(names_in("S"), std::vector<std::string>{" spaced"});
    EXPECT_EQ(names_in("#"), std::vector<std::string>{""});
    std::size_t placed = 0;
    for (const auto& key : list->tableKeys()) placed += list->servicesInSection(key).size();
    // Every service appears exactly once across the sections.
    EXPECT_EQ(placed, names.size());
    // Rolling back discards the inserted services so they never reach the store that other tests
    // read.
    context->rollback();
}

namespace {

// The sections as they are defined, round by round: the first service not
// yet placed opens a round for its first letter (spaces and tabs skipped,
// "#" for none), which takes it and every unplaced name beginning with the
// letter in lower case or as the capitalised key (for "#", every blank name).
std::map<std::string, std::vector<NSManagedObjectPtr>> sectionsByRounds(std::vector<NSManagedObjectPtr> remaining,
                                                                        std::vector<std::string>& keys) {
    // Only spaces and tabs count as blanks when finding a name's first letter.
    const NSCharacterSet blanks = NSCharacterSet::characterSetWithCharactersInString(" \t");
    auto trimmedName = [&](const NSManagedObjectPtr& service) {
        return NSString::stringByTrimmingCharactersInSet(service->valueForKey("Name").stringValue(), blanks);
    };
    std::map<std::string, std::vector<NSManagedObjectPtr>> sections;
    keys.clear();
    // Each round removes at least its opening service, so the loop ends after at most one round
    // per service.
    while (!remaining.empty()) {
        const auto first = remaining.front();
        const std::string trimmed = trimmedName(first);
        std::string character;
        if (!trimmed.empty()) {
            const auto lead = static_cast<unsigned char>(trimmed[0]);
            // The first character's UTF-8 length comes from its lead byte: a name starting with Æ
            // has lead byte 0xC3, so two bytes are taken. The min stops a sequence cut short at
            // the end of the name from reading past it.
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            character = trimmed.substr(0, std::min(length, trimmed.size()));
        }
        // An empty trimmed name maps to #. Otherwise the key is the capitalised character, which
        // need not equal the character itself.
        const std::string key = character.empty() ? "#" : NSString::capitalizedString(character);
        // The predicate tests the untrimmed name, so a service whose name begins with blanks joins
        // only the round it opens itself.
        auto predicate = NSPredicate::predicateWithFormat("Name BEGINSWITH %@ || Name BEGINSWITH %@",
                                                          {NSString::lowercaseString(character), key});
        std::vector<NSManagedObjectPtr> rest;
        // A key reached again in a later round adds to its existing section. The keys list records
        // each key once, on the round that first created it.
        auto& section = sections[key];
        if (section.empty()) keys.push_back(key);
        for (const auto& service : remaining) {
            // For the # round, membership is by blank name, not by prefix.
            const bool member = character.empty() ? trimmedName(service).empty() : predicate->evaluateWithObject(service);
            // The opening service is always taken, even when the predicate does not match it. A
            // second listing of the same object is taken with it, since the check compares
            // pointers.
            if (service == first || member) section.push_back(service);
            else rest.push_back(service);
        }
        remaining = std::move(rest);
    }
    // Keys are sorted only at the end, case-insensitively, while each section keeps the order of
    // the rounds that filled it.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return NSString::caseInsensitiveCompare(a, b) == NSOrderedAscending;
    });
    return sections;
}

}  // namespace

// Many names built from letters whose cases and capitals differ in length
// and form, with blanks in front or alone: the list's sections, their order
// and the order within each are those of the rounds.
TEST_F(SYShareMenuTest, SectionsKeepTheirOrderOverManyNames) {
    const auto& context = core()->managedObjectContext();
    // The pieces mix blanks, letters whose lower, upper and title case forms differ, a digit, a
    // symbol and an incomplete byte sequence.
    const std::array<const char*, 22> pieces{"",  " ", "\t", "a", "A", "b",  "B", "\u00df", "\u01c5", "\u01c6", "\u01c4",
                                             "\u00e9", "\u00c9", "9", "#", "\u00e6", "\u00c6", "i", "\u0130", "\ufb03",
                                             "z", "\xe2\x80"};
    std::vector<NSManagedObjectPtr> services;
    // A fixed-seed linear congruential generator makes the 3000 names the same on every run. The
    // shift drops the low bits, which cycle quickly.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % pieces.size();
    };
    for (int i = 0; i < 3000; ++i) {
        std::string name = std::string(pieces[next()]) + pieces[next()] + pieces[next()];
        // Two names in three get a unique suffix, while the rest are bare three-piece names that
        // often repeat.
        if (i % 3) name += "x" + std::to_string(i);
        auto service = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
        service->setValue(name, "Name");
        services.push_back(service);
    }
    // A service listed twice goes where its first listing went.
    services.push_back(services[0]);
    services.push_back(services[1234]);

    std::vector<std::string> keys;
    // The model builds the expected sections from the same list, duplicates included.
    const auto expected = sectionsByRounds(services, keys);
    auto list = std::make_shared<SYAllServicesViewController>(SYItemTypeURL);
    list->reloadTableWithArray(services);
    // Guards against a run that forms too few sections to test anything.
    EXPECT_GT(keys.size(), 10u);
    EXPECT_EQ(list->tableKeys(), keys);
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        // Each section must hold the same objects in the same order.
        EXPECT_EQ(list->servicesInSection(key), expected.at(key));
    }
    context->rollback();
}

TEST_F(SYShareMenuTest, AnEmptyCatalogueRefreshesAndFillsWhenTheRefreshEnds) {
    const auto& context = core()->managedObjectContext();
    // Deleting the five seeded services and saving leaves the catalogue empty.
    for (const auto& code : {"mailto", "facebook", "twitter", "tumblr", "stumbleupon"}) {
        if (auto found = service(code)) context->deleteObject(found);
    }
    core()->managedObjectContextSave();
    server_.reply("/icons/digg.png", {200, "OK", {}, "icon"});
    // A one-service catalogue in the JSON shape the kit reads, with its icon served by the same
    // fake server.
    const Value catalogue = Value::dictionary(
        {{"data", Value::array({Value::dictionary(
                      {{"code", "digg"}, {"name", "Digg"}, {"icon", server_.URL("/icons/digg.png")}})})},
         {"version", 2}});
    server_.reply("/services/v1/sharing.en.json",
                  {200, "OK", {{"Content-Type", "application/json"}}, JNJsonWriter().stringWithObject(catalogue).value()});
    // Points the kit's catalogue fetch at the fake server.
    core()->setCatalogueBaseURL(server_.URL("/services/v1/"));

    auto menu = showMenu();
    ASSERT_TRUE(menu);
    menu->pushAllServicesViewControllerWithEditing(false);
    auto list = allServicesOnTop();
    ASSERT_TRUE(list);
    // The list opens with no sections while the refresh runs, and it must fill within twenty
    // seconds of the refresh ending.
    EXPECT_TRUE(list->tableKeys().empty());
    ASSERT_TRUE(waitFor([&] { return !list->tableKeys().empty(); }, 20));
    EXPECT_EQ(rowTexts(*list->tableView()), std::vector<std::string>{"Digg"});
}

TEST_F(SYShareMenuTest, TheSplitViewMenuSetsTheListBesideThePageByOrientation) {
    core()->setFavouriteMenuServices({"facebook"});
    SharelySDK::presentSharelyMenuInSplitViewForURL("http://site.test/", "t", "");
    settle();
    std::shared_ptr<SYSplitViewController> split;
    // Searches the whole view tree under the window for a view whose next responder is a split
    // view controller, keeping the last one found.
    std::function<void(const std::shared_ptr<UIView>&)> find = [&](const std::shared_ptr<UIView>& view) {
        if (auto found = std::dynamic_pointer_cast<SYSplitViewController>(view->nextResponder())) split = found;
        for (const auto& subview : view->subviews()) find(subview);
    };
    find(window_);
    ASSERT_TRUE(split);
    auto list = split->favouriteViewController();
    // Inside the split view the list has no Close button of its own.
    ASSERT_TRUE(list && list->isInsideSplitView());
    EXPECT_FALSE(list->leftButton());
    EXPECT_EQ(rowTexts(*list->tableView()), (std::vector<std::string>{"Facebook", "More . . ."}));
    // Portrait: the page takes the width, over the list.
    EXPECT_EQ(split->detailViewController()->view()->frame(), CGRectMake(0, 0, 768, 960));

    // Landscape is set only for the layout pass and restored before the checks. The frames
    // compared are the ones adjustSubViews computed for landscape: the list beside the page, and
    // the page starting at x 320, 704 points square.
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationLandscapeLeft);
    split->adjustSubViews();
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    const CGFloat height = split->view()->bounds().size.height;
    EXPECT_EQ(split->listViewNavController()->view()->frame(), CGRectMake(0, 0, 50, height - 44));
    EXPECT_EQ(split->detailViewController()->view()->frame(), CGRectMake(320, 0, 704, 704));

    // Its Close takes the host away once the menu has gone.
    auto menu = std::dynamic_pointer_cast<SYNavigationController>(split->navigationController());
    ASSERT_TRUE(menu);
    menu->cancelButtonClicked(nullptr);
    settle();
    // The pointer is cleared and the view tree searched again, so the check fails if any split
    // view controller remains after the menu has closed.
    split.reset();
    find(window_);
    EXPECT_FALSE(split);
}
