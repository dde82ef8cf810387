/*
 * Fetches the catalogue's services from the core's managed object context, groups them into letter
 * sections for the table and its index strip, and narrows the in-memory list as the search text
 * changes. allServices_ keeps the last full fetch; reloadTableWithArray rebuilds tableData_
 * (services by section key) and tableKeys_ (the sorted section order), and every data source
 * method finds its section through tableKeys_ before reading tableData_. When the fetch is empty
 * the screen asks the core to refresh, then fills on the cache-update notification it observes
 * between viewWillAppear and viewWillDisappear, or on the next viewDidAppear. The static queries
 * and shareService need no instance of the screen.
 */
#include "sharing/SYAllServicesViewController.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSSortDescriptor.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/TableHash.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYFavouriteListViewController.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SYTableViewCell.h"

namespace {

// Spaces and tabs, no line breaks.
const NSCharacterSet& spacesAndTabs() {
    static const NSCharacterSet set = NSCharacterSet::characterSetWithCharactersInString(" \t");
    return set;
}

// The first character of a UTF-8 text ("" for an empty one).
std::string firstCharacter(const std::string& text) {
    if (text.empty()) return "";
    std::size_t length = 1;
    // The lead byte gives the sequence length: 0xC0 and up starts two bytes, 0xE0 three, 0xF0
    // four, and anything lower, including a stray continuation byte, counts as one; example: "é"
    // starts with 0xC3, so two bytes are taken.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    return text.substr(0, std::min(length, text.size()));
}

std::string nameOf(const NSManagedObjectPtr& service) { return service->valueForKey("Name").stringValue(); }

}  // namespace

NSManagedObjectPtr SYAllServicesViewController::serviceObjectForCode(const std::string& code,
                                                                     const NSManagedObjectContextPtr& context) {
    // Without a context there is nothing to fetch, so the caller gets nullptr, the same answer as
    // for an unknown code.
    if (!context) return nullptr;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Service", context));
    // The code is an argument of the predicate, never part of its text.
    request.setPredicate(NSPredicate::predicateWithFormat("%K == %@", {"Code", code}));
    auto services = context->executeFetchRequest(request);
    // A failed fetch and an empty result both give nullptr; the request has no sort order, so
    // "first" is whatever order the fetch returns.
    if (!services || services->empty()) return nullptr;
    return services->front();
}

std::optional<std::vector<NSManagedObjectPtr>> SYAllServicesViewController::servicesForItemType(int itemType) {
    const auto& context = SYCoreController::sharedInstance()->managedObjectContext();
    if (!context) return std::nullopt;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Service", context));
    // Item type 1 also requires image sharing; any other value shows every service that is not
    // blacklisted.
    request.setPredicate(itemType == 1 ? NSPredicate::predicateWithFormat(
                                             "%K == %d && %K == %d", {"SupportsImageSharing", 1, "IsBlackListed", 0})
                                       : NSPredicate::predicateWithFormat("%K == %d", {"IsBlackListed", 0}));
    // Sorting by name here is what puts each section's rows in name order, since
    // reloadTableWithArray keeps list order.
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("Name", true)});
    return context->executeFetchRequest(request);
}

void SYAllServicesViewController::shareService(const NSManagedObjectPtr& service, SYNavigationController& navigation,
                                               bool insidePopover, bool lookUpAlertTexts) {
    const std::string code = service->valueForKey("Code").stringValue();
    const auto& item = navigation.shareItem();
    // Without an item there is nothing to share, and the tap is ignored.
    if (!item) return;
    // On a tablet inside a popover the core shares at once and the menu is closed; a missing share
    // URL is passed as an empty string.
    if (SYGenericUtility::isiPad() && insidePopover) {
        SYCoreController::sharedInstance()->shareItem(item->shareURL().value_or(""), item->shareImage(), item->type(),
                                                      code, item->title(), item->description());
        navigation.cancelButtonClicked(nullptr);
        return;
    }
    auto screen = SYCoreController::shareViewControllerFor(item, code);
    // A share screen that the core cannot make is reported to the user as a network failure.
    if (!screen) {
        const std::string title = "Network error";
        const std::string message = "Sharely could not connect to the network. Please check your connection";
        if (lookUpAlertTexts) SYGenericUtility::showAlertWithTitle(SYLocalizedString(title), SYLocalizedString(message));
        else SYGenericUtility::showAlertWithTitle(title, message);
        return;
    }
    screen->setTitle(nameOf(service));
    navigation.pushViewController(screen, true);
}

// MARK: the screen

SYAllServicesViewController::SYAllServicesViewController(int itemType) : itemType_(itemType) {}

void SYAllServicesViewController::loadView() {
    SYBaseViewController::loadView();
    auto core = SYCoreController::sharedInstance();
    auto root = view();
    const CGRect bounds = root->bounds();
    // The table starts below the search bar and is shorter by its height; example: bounds of 320
    // by 480 give a table at y 44 that is 320 by 436.
    tableView_ = std::make_shared<UITableView>(
        CGRectMake(bounds.origin.x, kSearchBarHeight, bounds.size.width, bounds.size.height - kSearchBarHeight),
        UITableViewStyle(core->tableStyle()));
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tableView_->setDataSource(sharedFromThis<SYAllServicesViewController>());
    tableView_->setDelegate(sharedFromThis<SYAllServicesViewController>());
    tableView_->setBackgroundColor(core->tableCellColor());
    tableView_->setSeparatorColor(core->tableCellBorderColor());
    tableView_->setRowHeight(core->tableCellHeight());
    root->addSubview(tableView_);

    searchBar_ = std::make_shared<UISearchBar>(CGRectMake(0, 0, bounds.size.width, kSearchBarHeight));
    searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    searchBar_->setDelegate(sharedFromThis<SYAllServicesViewController>());
    searchBar_->setTintColor(core->searchBarColor());
    searchBar_->setPlaceholder(SYLocalizedString("Find a service"));
    root->addSubview(searchBar_);

    setTitle(SYLocalizedString("Find a service"));
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizesSubviews(true);
}

void SYAllServicesViewController::viewDidLoad() {
    SYBaseViewController::viewDidLoad();
    navigationItem()->setBackBarButtonItem(std::make_shared<UIBarButtonItem>("Back", UIBarButtonItemStylePlain));
    loadTableDataFromSQL();
}

void SYAllServicesViewController::viewWillAppear(bool animated) {
    SYBaseViewController::viewWillAppear(animated);
    // The observer holds only a weak reference, so the notification center never keeps the screen
    // alive, and a notification after the screen is gone does nothing.
    std::weak_ptr<SYAllServicesViewController> weak = sharedFromThis<SYAllServicesViewController>();
    cacheUpdateObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        SYCacheUpdateNotification, nullptr, nullptr, [weak](const NSNotification&) {
            if (auto strong = weak.lock()) strong->updateCacheNotificationReceived();
        });
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

void SYAllServicesViewController::viewDidAppear(bool animated) {
    SYBaseViewController::viewDidAppear(animated);
    // A refresh that ended while the screen was away leaves the table empty; reading the store
    // again on each appearance picks it up.
    if (tableData_.empty()) loadTableDataFromSQL();
}

void SYAllServicesViewController::viewWillDisappear(bool animated) {
    SYBaseViewController::viewWillDisappear(animated);
    // Removing the observer here pairs with its creation in viewWillAppear, so notifications reach
    // the screen only while it is on screen.
    cacheUpdateObserver_.invalidate();
}

void SYAllServicesViewController::loadTableDataFromSQL() {
    auto services = servicesForItemType(itemType_);
    // An empty result is treated like a failed fetch: both ask the core to refresh instead of
    // showing an empty table, and allServices_ keeps its earlier contents.
    if (services && !services->empty()) {
        allServices_ = *services;
        reloadTableWithArray(allServices_);
    } else {
        updateDatabase();
    }
}

void SYAllServicesViewController::updateDatabase() { SYCoreController::sharedInstance()->updateDatabase(); }

void SYAllServicesViewController::updateCacheNotificationReceived() {
    // Only an empty table reloads, so a finished refresh does not reset a list the user is already
    // searching.
    if (tableData_.empty()) loadTableDataFromSQL();
}

void SYAllServicesViewController::reloadTableWithArray(const std::vector<NSManagedObjectPtr>& services) {
    // Sections are made in rounds. The first service not yet placed opens a
    // round for the first letter of its name (spaces and tabs skipped); the
    // round takes that service and every other one not yet placed whose name
    // begins with the letter in lower case or as the round's key, the letter
    // capitalised; a name of nothing but spaces has no letter, and its round,
    // keyed "#", takes every such name. A round's services join its key's
    // section in list order, after those of earlier rounds of the same key.
    //
    // One pass gives the same sections: a service belongs to the earliest
    // round opened before it that takes it, found through the rounds'
    // prefixes (a letter and its key are a few bytes), and opens a round of
    // its own when there is none.
    struct Round {
        std::string key;
        std::vector<NSManagedObjectPtr> members;
    };
    // kNone marks "no round yet"; it is larger than any index, so std::min over the rounds found
    // picks the earliest.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<Round> rounds;
    // The earliest round of each prefix; names come from the catalogue.
    std::unordered_map<std::string, std::size_t, TableHasher> roundOfPrefix;
    // Lookups never need to be longer than the longest prefix recorded, which keeps the inner loop
    // to a few bytes whatever the name's length.
    std::size_t longestPrefix = 0;
    std::size_t blankRound = kNone;
    // A service that opened a round goes back to that round if it appears again in the list.
    std::unordered_map<const NSManagedObject*, std::size_t> openedBy;
    for (const auto& service : services) {
        std::size_t round = kNone;
        if (auto opened = openedBy.find(service.get()); opened != openedBy.end()) round = opened->second;
        const Value name = service->valueForKey("Name");
        // Only a text Name is matched against prefixes, and the raw name is used, so a name that
        // starts with spaces matches no letter round and opens one of its own.
        if (const std::string* text = name.ifText()) {
            // Example: with rounds for "f"/"F" and "t"/"T", the name "flickr" tries "" and "f" and
            // lands in the "F" round.
            for (std::size_t length = 0; length <= std::min(longestPrefix, text->size()); ++length) {
                auto found = roundOfPrefix.find(text->substr(0, length));
                if (found != roundOfPrefix.end()) round = std::min(round, found->second);
            }
        }
        // A name of only spaces and tabs joins the blank round when that round is earlier than any
        // letter round it matched.
        if (blankRound < round && NSString::stringByTrimmingCharactersInSet(nameOf(service), spacesAndTabs()).empty())
            round = blankRound;
        if (round == kNone) {
            round = rounds.size();
            const std::string character =
                firstCharacter(NSString::stringByTrimmingCharactersInSet(nameOf(service), spacesAndTabs()));
            // The key is the capitalised first character, or "#" when the trimmed name is empty;
            // example: "  tumblr" opens a round keyed "T".
            const std::string key = character.empty() ? "#" : NSString::capitalizedString(character);
            rounds.push_back({key, {}});
            openedBy.emplace(service.get(), round);
            if (character.empty()) {
                blankRound = std::min(blankRound, round);
            } else {
                // Both the lower-case letter and the key are recorded, so "tumblr" and "Tumblr"
                // join the same round; emplace keeps an existing entry, so each prefix stays with
                // its earliest round.
                for (const std::string& prefix : {NSString::lowercaseString(character), key}) {
                    roundOfPrefix.emplace(prefix, round);
                    longestPrefix = std::max(longestPrefix, prefix.size());
                }
            }
        }
        rounds[round].members.push_back(service);
    }

    // Rounds with the same key merge into one section in round order; the key is listed only when
    // its section is first filled, because every round holds at least the service that opened it.
    tableData_.clear();
    std::vector<std::string> keys;
    for (auto& round : rounds) {
        auto& section = tableData_[round.key];
        if (section.empty()) keys.push_back(round.key);
        section.insert(section.end(), std::make_move_iterator(round.members.begin()),
                       std::make_move_iterator(round.members.end()));
    }
    // Sections are ordered by a case-insensitive comparison of their keys; tableKeys_, not the
    // map's own order, decides which section is which.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return NSString::caseInsensitiveCompare(a, b) == NSOrderedAscending;
    });
    tableKeys_ = std::move(keys);
    // Before loadView there is no table; the data is kept and shown when the table first asks for
    // it.
    if (tableView_) tableView_->reloadData();
}

const std::vector<NSManagedObjectPtr>& SYAllServicesViewController::servicesInSection(const std::string& key) const {
    // An unknown key gives a shared empty list, so callers always get a valid reference without
    // checking the lookup.
    static const std::vector<NSManagedObjectPtr> none;
    auto found = tableData_.find(key);
    return found == tableData_.end() ? none : found->second;
}

NSManagedObjectPtr SYAllServicesViewController::serviceAt(const NSIndexPathPtr& indexPath) const {
    // Out-of-range sections and rows give nullptr, which the cell and selection code treat as no
    // service.
    if (indexPath->section() < 0 || indexPath->section() >= long(tableKeys_.size())) return nullptr;
    const auto& services = servicesInSection(tableKeys_[std::size_t(indexPath->section())]);
    if (indexPath->row() < 0 || indexPath->row() >= long(services.size())) return nullptr;
    return services[std::size_t(indexPath->row())];
}

long SYAllServicesViewController::numberOfSectionsInTableView(UITableView&) { return long(tableKeys_.size()); }

long SYAllServicesViewController::numberOfRowsInSection(UITableView&, long section) {
    if (section < 0 || section >= long(tableKeys_.size())) return 0;
    return long(servicesInSection(tableKeys_[std::size_t(section)]).size());
}

std::string SYAllServicesViewController::titleForHeaderInSection(UITableView&, long section) {
    return section >= 0 && section < long(tableKeys_.size()) ? tableKeys_[std::size_t(section)] : std::string();
}

std::vector<std::string> SYAllServicesViewController::sectionIndexTitlesForTableView(UITableView&) {
    return tableKeys_;
}

std::shared_ptr<UITableViewCell> SYAllServicesViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                    const NSIndexPathPtr& indexPath) {
    auto cell = std::dynamic_pointer_cast<SYTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(SYTableViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<SYTableViewCell>();
    // Each cell, new or reused, is sized to the table's width with a fixed height of 40.
    cell->setFrame(CGRectMake(0, 0, tableView.bounds().size.width, 40.0));
    if (auto service = serviceAt(indexPath)) {
        cell->serviceLabel()->setText(nameOf(service));
        const Value image = service->valueForKey("Image");
        // A service without image data gets no icon, which clears any icon a reused cell still
        // showed.
        cell->iconImageView()->setImage(image.ifData() ? UIImage::imageWithData(*image.ifData()) : nullptr);
    }
    cell->setSelectionStyle(UITableViewCellSelectionStyleGray);
    cell->setBackgroundColor(SYCoreController::sharedInstance()->tableCellColor());
    return cell;
}

void SYAllServicesViewController::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
    // The row is deselected and the keyboard dismissed before anything else, even when the tap
    // finds no service.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (searchBar_ && searchBar_->isFirstResponder()) searchBar_->resignFirstResponder();
    auto service = serviceAt(indexPath);
    auto navigation = std::dynamic_pointer_cast<SYNavigationController>(navigationController());
    if (!service || !navigation) return;
    // In editing mode the tap adds the service to the favourites and goes back only when the add
    // succeeds; it never shares.
    if (editingMode_) {
        const std::string code = service->valueForKey("Code").stringValue();
        if (SYFavouriteListViewController::addService(code, SYCoreController::sharedInstance()->managedObjectContext())) {
            navigation->popViewControllerAnimated(true);
        }
        return;
    }
    // The alert texts are shown as written here, not through the kit's lookup.
    shareService(service, *navigation, isInsidePopover(), false);
}

bool SYAllServicesViewController::searchBarShouldBeginEditing(UISearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    return true;
}

bool SYAllServicesViewController::searchBarShouldEndEditing(UISearchBar& bar) {
    bar.setShowsCancelButton(false, true);
    return true;
}

void SYAllServicesViewController::searchBarCancelButtonClicked(UISearchBar& bar) { bar.resignFirstResponder(); }

void SYAllServicesViewController::searchBarSearchButtonClicked(UISearchBar& bar) { bar.resignFirstResponder(); }

void SYAllServicesViewController::searchBarTextDidChange(UISearchBar&, const std::string& text) {
    // Clearing the search shows the full list again without a new fetch.
    if (text.empty()) {
        reloadTableWithArray(allServices_);
        return;
    }
    // The text is passed as a predicate argument; [cd] makes the match ignore case and diacritics,
    // and only the services in allServices_ are filtered.
    auto predicate = NSPredicate::predicateWithFormat("Name CONTAINS[cd] %@", {text});
    std::vector<NSManagedObjectPtr> matching;
    for (const auto& service : allServices_) {
        if (predicate->evaluateWithObject(service)) matching.push_back(service);
    }
    reloadTableWithArray(matching);
}
