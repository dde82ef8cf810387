#pragma once
// Lists the logged-in user's tags (QDUserTags) for the search popover's
// list, in lower case, with the tags the user ticked marked as selected. It
// follows the store: every change of the store's "userTags" replaces its own
// list and is announced to observers of the source's "userTags". A tag
// counts as ticked only with the same capitals as in the selection.
//
// The owning collection view registers a QDPopoverCollectionViewCell kind
// under "cell". Main thread only for the collection calls; the list may be
// read from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/ui/UICollectionViewDataSource.h"

class QDUserTags;

class QDUserTagsCollectionDataSource final : public NSObject, public UICollectionViewDataSource {
public:
    // Over the application's shared store.
    QDUserTagsCollectionDataSource();
    explicit QDUserTagsCollectionDataSource(std::shared_ptr<QDUserTags> store);

    std::vector<std::string> userTags() const;
    // Announced to observers of "userTags".
    void setUserTags(std::vector<std::string> userTags);
    std::vector<std::string>& selectedUserTags() { return selectedUserTags_; }
    const std::vector<std::string>& selectedUserTags() const { return selectedUserTags_; }

    long numberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPathPtr& indexPath) override;

    Value valueForKey(const std::string& key) const override;

private:
    const std::shared_ptr<QDUserTags> store_;
    mutable std::mutex mutex_;
    std::vector<std::string> userTags_;
    std::vector<std::string> selectedUserTags_;
    KVOToken storeObservation_;
};
