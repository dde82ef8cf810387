/*
 * Turns the loaded graph objects into table sections and rows, and answers the table view's
 * data-source calls from that grouping. Objects accumulate in data_ through appendGraphObjects,
 * but what the table shows changes only when update() rebuilds indexKeys_ and indexMap_, filtering
 * through the controller delegate, grouping by indexKeyOfItem and sorting. Sections come from
 * sectionTitles(), so with collation they are the collation's full list, including sections that
 * hold nothing. Cells are filled from the controller delegate's answers, and picture downloads are
 * kept in pendingURLConnections_ so they can be cancelled.
 */
#include "social/SNGraphObjectTableDataSource.h"

#include <algorithm>

#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UILocalizedIndexedCollation.h"
#include "platform/ui/UITableView.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableCell.h"
#include "social/SNURLConnection.h"
#include "social/SNUtility.h"

namespace {

// The text under `key`, or the empty text when the object has none.
std::string textOf(SNGraphObject& object, const std::string& key) {
    // Number fields become their text so they sort and group like strings. A missing or other
    // value counts as empty text, so such objects sort together and share the empty key.
    Value value = object.objectForKey(key);
    if (const auto* text = value.ifText()) return *text;
    return value.isNumber() ? value.stringValue() : "";
}

// The first character of the text (a whole code point), or the text itself when it is one character long.
std::string firstCharacter(const std::string& text) {
    // Takes the byte count of the first UTF-8 code point from its lead byte, so an initial whose
    // lead byte is at least 0xC0 keeps all of its bytes instead of being cut. The min keeps a
    // truncated sequence in range.
    if (text.empty()) return text;
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    return text.substr(0, std::min(length, text.size()));
}

}  // namespace

SNGraphObjectTableDataSource::SNGraphObjectTableDataSource() = default;

SNGraphObjectTableDataSource::~SNGraphObjectTableDataSource() { cancelPendingRequests(); }

std::string SNGraphObjectTableDataSource::fieldsForRequestIncluding(const std::set<std::string>& fields,
                                                                    const std::vector<std::string>& moreFields) const {
    // The set removes only exact repeats, so "Name" and "name" both survive and the stable sort
    // leaves them in the set's byte order. For example, fields {picture, id} with grouping field
    // name give "id,name,picture".
    std::set<std::string> unique(fields.begin(), fields.end());
    unique.insert(moreFields.begin(), moreFields.end());
    if (groupByField_) unique.insert(*groupByField_);
    std::vector<std::string> names(unique.begin(), unique.end());
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return NSString::caseInsensitiveCompare(a, b) == NSOrderedAscending;
    });
    return NSString::componentsJoinedByString(names, ",");
}

void SNGraphObjectTableDataSource::setSortingBySingleField(const std::string& field, bool ascending) {
    setSortingByFields({field}, ascending);
}

void SNGraphObjectTableDataSource::setSortingByFields(const std::vector<std::string>& fields, bool ascending) {
    std::vector<SNGraphObjectSortDescriptor> descriptors;
    for (const auto& field : fields) descriptors.push_back({field, ascending});
    sortDescriptors_ = std::move(descriptors);
}

void SNGraphObjectTableDataSource::setUseCollation(bool useCollation) {
    if (useCollation == useCollation_) return;
    useCollation_ = useCollation;
    // The collation is fetched on enabling and dropped on disabling. The early return keeps the
    // current object when the flag does not change.
    collation_ = useCollation ? UILocalizedIndexedCollation::currentCollation() : nullptr;
}

void SNGraphObjectTableDataSource::prepareForNewRequest() {
    // Unlike clearGraphObjects, this keeps the built sections, so the table shows the old rows
    // until the next update().
    data_.clear();
    expectingMoreGraphObjects_ = true;
}

void SNGraphObjectTableDataSource::clearGraphObjects() {
    indexKeys_.clear();
    indexMap_.clear();
    prepareForNewRequest();
}

void SNGraphObjectTableDataSource::appendGraphObjects(
    const std::optional<std::vector<std::shared_ptr<SNGraphObject>>>& objects) {
    // nullopt means no page follows. The loading row drops out at the next row count, and objects
    // already appended stay.
    if (!objects) {
        expectingMoreGraphObjects_ = false;
        return;
    }
    data_.insert(data_.end(), objects->begin(), objects->end());
}

void SNGraphObjectTableDataSource::bindTableView(const std::shared_ptr<UITableView>& tableView) {
    if (!tableView) return;
    tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(
        sharedFromThis<SNGraphObjectTableDataSource>()));
    tableView->setRowHeight(SNGraphObjectTableCell::rowHeight());
}

void SNGraphObjectTableDataSource::cancelPendingRequests() {
    // Cancelling completes a connection, which takes itself out of the set.
    auto pending = pendingURLConnections_;
    // Looping over a copy keeps the iteration valid while each cancel erases its connection from
    // the real set.
    for (const auto& connection : pending) connection->cancel();
    pendingURLConnections_.clear();
}

bool SNGraphObjectTableDataSource::isOrdered(SNGraphObject& a, SNGraphObject& b) const {
    // The first key on which the two objects differ decides the order. When every key ties, the
    // result is false, so the stable sorts in update() keep the objects in arrival order.
    for (const auto& descriptor : sortDescriptors_) {
        NSComparisonResult result =
            NSString::localizedCaseInsensitiveCompare(textOf(a, descriptor.key), textOf(b, descriptor.key));
        if (result == NSOrderedSame) continue;
        return descriptor.ascending ? result == NSOrderedAscending : result == NSOrderedDescending;
    }
    return false;
}

void SNGraphObjectTableDataSource::update() {
    std::vector<std::string> keys;
    std::map<std::string, std::vector<std::shared_ptr<SNGraphObject>>> map;
    std::size_t included = 0;
    // Sections are keyed in the order their first object appears in data_. Null objects and
    // objects the filter rejects are skipped and not counted.
    for (const auto& object : data_) {
        if (!object || !filterIncludesItem(*object)) continue;
        std::string key = indexKeyOfItem(*object);
        auto found = map.find(key);
        if (found == map.end()) {
            keys.push_back(key);
            map.emplace(key, std::vector<std::shared_ptr<SNGraphObject>>{object});
        } else {
            found->second.push_back(object);
        }
        ++included;
    }
    if (!sortDescriptors_.empty()) {
        for (auto& [key, objects] : map)
            std::stable_sort(objects.begin(), objects.end(),
                             [this](const auto& a, const auto& b) { return isOrdered(*a, *b); });
    }
    // With collation the sections are the collation's, in its order.
    if (!useCollation_) {
        // Without collation the keys are sorted, so "b", "A", "c" become sections A, b, c.
        std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            return NSString::localizedCaseInsensitiveCompare(a, b) == NSOrderedAscending;
        });
    }
    // Headers and the index show only with six or more included objects; five or fewer form a
    // plain list.
    showSections_ = included > 5;
    indexKeys_ = std::move(keys);
    indexMap_ = std::move(map);
}

std::string SNGraphObjectTableDataSource::indexKeyOfItem(SNGraphObject& item) const {
    // With no grouping field, every object gets the empty key, so all of them share one section.
    const std::string value = groupByField_ ? textOf(item, *groupByField_) : "";
    if (useCollation_ && collation_) {
        const auto& titles = collation_->sectionTitles();
        // The collation picks a section index for the text, and that section's title becomes the
        // key, matching the titles sectionTitles() returns.
        return titles[static_cast<std::size_t>(collation_->sectionForText(value))];
    }
    // Texts of two or more characters are cut to their first, so "smith" gives "S". A
    // one-character text is kept whole, and empty text gives the empty key.
    return NSString::uppercaseString(NSString::length(value) >= 2 ? firstCharacter(value) : value);
}

bool SNGraphObjectTableDataSource::filterIncludesItem(SNGraphObject& item) {
    auto controller = controllerDelegate_.lock();
    // With no live controller delegate, every object is included.
    return !controller || controller->graphObjectTableDataSourceFilterIncludesItem(*this, item);
}

const std::vector<std::string>& SNGraphObjectTableDataSource::sectionTitles() const {
    if (useCollation_ && collation_) return collation_->sectionTitles();
    return indexKeys_;
}

std::string SNGraphObjectTableDataSource::titleForSection(long section) const {
    const auto& titles = sectionTitles();
    if (section < 0 || section >= static_cast<long>(titles.size())) return "";
    return titles[static_cast<std::size_t>(section)];
}

const std::vector<std::shared_ptr<SNGraphObject>>* SNGraphObjectTableDataSource::sectionItemsForSection(
    long section) const {
    const auto& titles = sectionTitles();
    if (section < 0 || section >= static_cast<long>(titles.size())) return nullptr;
    // A collation section that no object fell into has no map entry and yields nullptr.
    auto found = indexMap_.find(titles[static_cast<std::size_t>(section)]);
    return found == indexMap_.end() ? nullptr : &found->second;
}

bool SNGraphObjectTableDataSource::isLastSection(long section) const {
    return section == static_cast<long>(sectionTitles().size()) - 1;
}

bool SNGraphObjectTableDataSource::isActivityIndicatorIndexPath(const NSIndexPathPtr& indexPath) const {
    // The loading row can only be the row just past the last item of the last section, so with
    // three items there it is row 3.
    if (!indexPath || !isLastSection(indexPath->section())) return false;
    const auto* items = sectionItemsForSection(indexPath->section());
    return indexPath->row() == static_cast<long>(items ? items->size() : 0);
}

std::shared_ptr<SNGraphObject> SNGraphObjectTableDataSource::itemAtIndexPath(const NSIndexPathPtr& indexPath) const {
    if (!indexPath) return nullptr;
    const auto* items = sectionItemsForSection(indexPath->section());
    if (!items || indexPath->row() < 0 || indexPath->row() >= static_cast<long>(items->size())) return nullptr;
    return (*items)[static_cast<std::size_t>(indexPath->row())];
}

NSIndexPathPtr SNGraphObjectTableDataSource::indexPathForItem(const std::shared_ptr<SNGraphObject>& item) const {
    if (!item) return nullptr;
    // The key is recomputed from the item's current fields. SNUtility::graphObjectInArray then
    // finds the matching object in that section, which may be a different instance, and its
    // position gives the row. Any failed lookup yields nullptr.
    const std::string key = indexKeyOfItem(*item);
    auto found = indexMap_.find(key);
    if (found == indexMap_.end()) return nullptr;
    const auto& titles = sectionTitles();
    auto title = std::find(titles.begin(), titles.end(), key);
    if (title == titles.end()) return nullptr;
    auto same = SNUtility::graphObjectInArray(found->second, item);
    if (!same) return nullptr;
    auto row = std::find(found->second.begin(), found->second.end(), same) - found->second.begin();
    return NSIndexPath::indexPathForRow(static_cast<long>(row), static_cast<long>(title - titles.begin()));
}

long SNGraphObjectTableDataSource::numberOfSectionsInTableView(UITableView&) {
    return static_cast<long>(sectionTitles().size());
}

long SNGraphObjectTableDataSource::numberOfRowsInSection(UITableView&, long section) {
    const auto* items = sectionItemsForSection(section);
    long rows = items ? static_cast<long>(items->size()) : 0;
    // One extra loading row goes at the end of the last section, but only while more objects are
    // expected and a data-needed delegate is still alive.
    if (isLastSection(section) && expectingMoreGraphObjects_ && dataNeededDelegate()) ++rows;
    return rows;
}

std::string SNGraphObjectTableDataSource::titleForHeaderInSection(UITableView&, long section) {
    const auto* items = sectionItemsForSection(section);
    // Empty sections, which are common with collation, and lists too short for sections get no
    // header.
    if (!showSections_ || !items || items->empty()) return "";
    return titleForSection(section);
}

std::vector<std::string> SNGraphObjectTableDataSource::sectionIndexTitlesForTableView(UITableView&) {
    if (!showSections_) return {};
    if (useCollation_ && collation_) return collation_->sectionIndexTitles();
    // Without collation, the index titles are the keys themselves, shown only when there are at
    // least two.
    return indexKeys_.size() >= 2 ? indexKeys_ : std::vector<std::string>{};
}

long SNGraphObjectTableDataSource::sectionForSectionIndexTitle(UITableView&, const std::string&, long index) {
    // Without collation, each index title is the key at the same position in the section list, so
    // the index maps straight through.
    return useCollation_ && collation_ ? collation_->sectionForSectionIndexTitleAtIndex(index) : index;
}

std::shared_ptr<SNGraphObjectTableCell> SNGraphObjectTableDataSource::cellWithTableView(UITableView& tableView) {
    auto cell = std::dynamic_pointer_cast<SNGraphObjectTableCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        // New cells use the subtitle style, so the subtitle label exists, and they never highlight
        // when touched; selection shows as a checkmark instead.
        cell = std::make_shared<SNGraphObjectTableCell>(UITableViewCellStyleSubtitle, kCellIdentifier);
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    return cell;
}

std::shared_ptr<UITableViewCell> SNGraphObjectTableDataSource::cellForRowAtIndexPath(UITableView& tableView,
                                                                                     const NSIndexPathPtr& indexPath) {
    auto cell = cellWithTableView(tableView);
    auto clear = [&] {
        cell->setPicture(nullptr);
        cell->setSubtitle(std::nullopt);
        // A reused cell must not keep a friend's bold surname beside the spinner.
        cell->setTitleSuffix(std::nullopt);
        cell->setTitle("");
        cell->setAccessoryType(UITableViewCellAccessoryNone);
        cell->setSelected(false);
    };
    // Displaying the loading row is what asks the data-needed delegate for the next page. The cell
    // is wiped first because it may be a reused item cell.
    if (isActivityIndicatorIndexPath(indexPath)) {
        clear();
        cell->startAnimatingActivityIndicator();
        if (auto delegate = dataNeededDelegate()) delegate->graphObjectTableDataSourceNeedsData(*this, indexPath);
        return cell;
    }
    auto item = itemAtIndexPath(indexPath);
    if (!item) {
        clear();
        cell->stopAnimatingActivityIndicator();
        return cell;
    }
    // A reused cell may have been a loading row, so its indicator is stopped before the item is
    // filled in.
    cell->stopAnimatingActivityIndicator();
    auto controller = controllerDelegate();
    cell->setPicture(itemPicturesEnabled_ ? tableViewImageForItem(tableView, item) : nullptr);
    cell->setTitleSuffix(itemTitleSuffixEnabled_ && controller
                             ? controller->graphObjectTableDataSourceTitleSuffixOfItem(*this, *item)
                             : std::nullopt);
    cell->setSubtitle(itemSubtitleEnabled_ && controller
                          ? controller->graphObjectTableDataSourceSubtitleOfItem(*this, *item)
                          : std::nullopt);
    cell->setTitle(controller ? controller->graphObjectTableDataSourceTitleOfItem(*this, *item) : "");
    auto selection = selectionDelegate();
    // With no selection delegate, nothing shows as selected.
    const bool selected = selection && selection->graphObjectTableDataSourceSelectionIncludesItem(*this, item);
    cell->setAccessoryType(selected ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    cell->setSelected(selected);
    // Customisation runs last, so the controller sees everything set above and can override it.
    if (controller) controller->graphObjectTableDataSourceCustomizeTableCell(*this, *cell);
    return cell;
}

std::shared_ptr<UIImage> SNGraphObjectTableDataSource::tableViewImageForItem(UITableView& tableView,
                                                                             const std::shared_ptr<SNGraphObject>& item) {
    auto controller = controllerDelegate();
    auto urlText = controller ? controller->graphObjectTableDataSourcePictureUrlOfItem(*this, *item) : std::nullopt;
    auto url = urlText ? NSURL::URLWithString(*urlText) : nullptr;
    // Without a controller, URL text or a parsable URL, the row shows the default picture and
    // nothing is fetched.
    if (!url) return defaultPicture_;

    std::weak_ptr<SNGraphObjectTableDataSource> weakSelf = sharedFromThis<SNGraphObjectTableDataSource>();
    std::weak_ptr<UITableView> weakTable = tableView.sharedFromThis<UITableView>();
    // immediate and returned are shared with the completion handler, to tell a completion during
    // createWithURL apart from a later one.
    auto immediate = std::make_shared<std::shared_ptr<UIImage>>();
    auto returned = std::make_shared<bool>(false);
    auto connection = SNURLConnection::createWithURL(
        url, [weakSelf, weakTable, item, immediate, returned](SNURLConnection& finished,
                                                              const std::shared_ptr<NSError>& error,
                                                              const std::shared_ptr<NSURLResponse>&, const NSData& data) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Runs on every completion, even with an error or undecodable data, so the connection
            // always leaves the pending set.
            self->addOrRemovePendingConnection(finished.shared_from_this());
            if (error) return;
            auto image = UIImage::imageWithData(data);
            if (!image) return;
            if (!*returned) {
                // A cached picture that came before the row was handed back goes straight into it.
                *immediate = image;
                return;
            }
            auto table = weakTable.lock();
            // The row is looked up again on arrival, because sorting, filtering or new pages may
            // have moved the item since the request. If the table or the item is gone, the picture
            // is dropped.
            auto indexPath = self->indexPathForItem(item);
            if (!table || !indexPath) return;
            if (auto cell = std::dynamic_pointer_cast<SNGraphObjectTableCell>(table->cellForRowAtIndexPath(indexPath)))
                cell->setPicture(image);
        });
    *returned = true;
    // For an asynchronous fetch this adds the connection. If it already completed during
    // createWithURL, the handler's call added it and this call removes it, leaving nothing
    // pending.
    addOrRemovePendingConnection(connection);
    return *immediate ? *immediate : defaultPicture_;
}

void SNGraphObjectTableDataSource::addOrRemovePendingConnection(const std::shared_ptr<SNURLConnection>& connection) {
    if (!connection) return;
    // Toggles membership: the first call for a connection adds it and the second removes it,
    // whichever of the two callers comes first.
    if (!pendingURLConnections_.erase(connection)) pendingURLConnections_.insert(connection);
}
