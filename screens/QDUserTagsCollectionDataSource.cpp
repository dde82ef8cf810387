/*
 * Keeps a mutex-guarded copy of the store's tags, refreshed through an observation set up in the
 * constructor, and serves it both to the collection view and through key-value coding. Cells read
 * one snapshot of the list, so the count and the index are checked against the same copy.
 */
#include "screens/QDUserTagsCollectionDataSource.h"

#include <algorithm>

#include "common/QDUserTags.h"
#include "platform/foundation/NSString.h"
#include "platform/ui/UICollectionView.h"
#include "screens/QDPopoverCollectionViewCell.h"

namespace {
constexpr long kTextPadding = 10;
}

QDUserTagsCollectionDataSource::QDUserTagsCollectionDataSource()
    : QDUserTagsCollectionDataSource(QDUserTags::sharedInstance()) {}

QDUserTagsCollectionDataSource::QDUserTagsCollectionDataSource(std::shared_ptr<QDUserTags> store)
    : store_(std::move(store)) {
    // Without a store the list stays empty and nothing is observed.
    if (!store_) return;
    userTags_ = store_->userTags();
    // The token ends the observation when this source goes.
    storeObservation_ = store_->addObserver("userTags", NSKeyValueObservingOptionNone,
                                            [this](const KVOChange&) { setUserTags(store_->userTags()); });
}

std::vector<std::string> QDUserTagsCollectionDataSource::userTags() const {
    std::lock_guard lock(mutex_);
    return userTags_;
}

void QDUserTagsCollectionDataSource::setUserTags(std::vector<std::string> userTags) {
    // The lock is released before didChangeValueForKey, so observers that call userTags() do not
    // block on the non-recursive mutex.
    willChangeValueForKey("userTags");
    {
        std::lock_guard lock(mutex_);
        userTags_ = std::move(userTags);
    }
    didChangeValueForKey("userTags");
}

Value QDUserTagsCollectionDataSource::valueForKey(const std::string& key) const {
    // Other keys go to NSObject; "userTags" becomes an array of string values taken from a fresh
    // snapshot.
    if (key != "userTags") return NSObject::valueForKey(key);
    Value::Array tags;
    for (const auto& tag : userTags()) tags.emplace_back(tag);
    return Value(std::move(tags));
}

long QDUserTagsCollectionDataSource::numberOfItemsInSection(UICollectionView&, long) { return long(userTags().size()); }

std::shared_ptr<UICollectionViewCell> QDUserTagsCollectionDataSource::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier("cell", indexPath);
    auto row = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(cell);
    const auto tags = userTags();
    const long item = indexPath->item();
    // Index checks use the snapshot: item 5 against five tags, or a cell of another kind, returns
    // the dequeued cell unchanged.
    if (!row || item < 0 || item >= long(tags.size())) return cell;
    const std::string& tag = tags[std::size_t(item)];
    row->setText(NSString::lowercaseString(tag));
    row->setLeftPadding(kTextPadding);
    row->setSelected(std::find(selectedUserTags_.begin(), selectedUserTags_.end(), tag) != selectedUserTags_.end());
    return cell;
}
