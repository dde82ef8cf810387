#pragma once
// SNGraphObjectTableDataSource: the graph objects a picker has loaded, shown
// as a sectioned, indexed table. update() groups the objects that the
// controller's filter lets through by the first letter of a field (or, with
// collation, by the sections of the user's alphabet), sorts each section,
// and decides whether section headers and the index show (six objects or
// more). While more pages may come, and someone wants to be asked for them,
// the last section ends in a loading row whose display asks for the next
// page. Row pictures are fetched in the background; the default picture
// shows until a row's own arrives.
//
// Main thread only. Made with std::make_shared; the loader and the picker
// hold it, the table view holds it weakly. The controller, selection and
// data-needed delegates are held weakly.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UITableViewDataSource.h"
#include "social/SNGraphObjectTableDelegates.h"

class SNGraphObject;
class SNGraphObjectTableCell;
class SNURLConnection;
class UIImage;
class UILocalizedIndexedCollation;
class UITableView;

// One sort key: a field of the objects and its direction.
struct SNGraphObjectSortDescriptor {
    std::string key;
    bool ascending = true;
};

class SNGraphObjectTableDataSource : public NSObject, public UITableViewDataSource {
public:
    static constexpr const char* kCellIdentifier = "fbTableCell";

    SNGraphObjectTableDataSource();
    ~SNGraphObjectTableDataSource() override;

    // The set, the further names and the grouping field, without repeats,
    // sorted case-insensitively and joined by ",".
    std::string fieldsForRequestIncluding(const std::set<std::string>& fields,
                                          const std::vector<std::string>& moreFields = {}) const;
    void setSortingBySingleField(const std::string& field, bool ascending);
    void setSortingByFields(const std::vector<std::string>& fields, bool ascending);

    bool useCollation() const { return useCollation_; }
    void setUseCollation(bool useCollation);
    const std::shared_ptr<UILocalizedIndexedCollation>& collation() const { return collation_; }

    void prepareForNewRequest();
    void clearGraphObjects();
    // nullopt marks the end of the list.
    void appendGraphObjects(const std::optional<std::vector<std::shared_ptr<SNGraphObject>>>& objects);
    bool hasGraphObjects() const { return !data_.empty(); }
    void bindTableView(const std::shared_ptr<UITableView>& tableView);
    void cancelPendingRequests();
    void update();

    std::shared_ptr<SNGraphObject> itemAtIndexPath(const NSIndexPathPtr& indexPath) const;
    NSIndexPathPtr indexPathForItem(const std::shared_ptr<SNGraphObject>& item) const;
    bool isLastSection(long section) const;
    bool isActivityIndicatorIndexPath(const NSIndexPathPtr& indexPath) const;
    std::string titleForSection(long section) const;
    const std::vector<std::shared_ptr<SNGraphObject>>* sectionItemsForSection(long section) const;
    std::string indexKeyOfItem(SNGraphObject& item) const;
    bool filterIncludesItem(SNGraphObject& item);
    std::shared_ptr<SNGraphObjectTableCell> cellWithTableView(UITableView& tableView);
    std::shared_ptr<UIImage> tableViewImageForItem(UITableView& tableView, const std::shared_ptr<SNGraphObject>& item);
    void addOrRemovePendingConnection(const std::shared_ptr<SNURLConnection>& connection);
    std::size_t pendingConnectionCount() const { return pendingURLConnections_.size(); }

    // ---- Table view data source ----
    long numberOfSectionsInTableView(UITableView& tableView) override;
    long numberOfRowsInSection(UITableView& tableView, long section) override;
    std::string titleForHeaderInSection(UITableView& tableView, long section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(UITableView& tableView) override;
    long sectionForSectionIndexTitle(UITableView& tableView, const std::string& title, long index) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                                           const NSIndexPathPtr& indexPath) override;
    bool canEditRowAtIndexPath(UITableView&, const NSIndexPathPtr&) override { return false; }

    // ---- Properties ----
    bool showSections() const { return showSections_; }
    bool itemTitleSuffixEnabled() const { return itemTitleSuffixEnabled_; }
    void setItemTitleSuffixEnabled(bool enabled) { itemTitleSuffixEnabled_ = enabled; }
    bool itemPicturesEnabled() const { return itemPicturesEnabled_; }
    void setItemPicturesEnabled(bool enabled) { itemPicturesEnabled_ = enabled; }
    bool itemSubtitleEnabled() const { return itemSubtitleEnabled_; }
    void setItemSubtitleEnabled(bool enabled) { itemSubtitleEnabled_ = enabled; }
    bool expectingMoreGraphObjects() const { return expectingMoreGraphObjects_; }
    const std::vector<std::shared_ptr<SNGraphObject>>& data() const { return data_; }
    const std::shared_ptr<UIImage>& defaultPicture() const { return defaultPicture_; }
    void setDefaultPicture(std::shared_ptr<UIImage> picture) { defaultPicture_ = std::move(picture); }
    std::shared_ptr<SNGraphObjectViewControllerDelegate> controllerDelegate() const { return controllerDelegate_.lock(); }
    void setControllerDelegate(const std::shared_ptr<SNGraphObjectViewControllerDelegate>& delegate) {
        controllerDelegate_ = delegate;
    }
    const std::optional<std::string>& groupByField() const { return groupByField_; }
    void setGroupByField(std::optional<std::string> field) { groupByField_ = std::move(field); }
    const std::vector<std::string>& indexKeys() const { return indexKeys_; }
    std::shared_ptr<SNGraphObjectSelectionQueryDelegate> selectionDelegate() const { return selectionDelegate_.lock(); }
    void setSelectionDelegate(const std::shared_ptr<SNGraphObjectSelectionQueryDelegate>& delegate) {
        selectionDelegate_ = delegate;
    }
    const std::vector<SNGraphObjectSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::vector<SNGraphObjectSortDescriptor> descriptors) {
        sortDescriptors_ = std::move(descriptors);
    }
    std::shared_ptr<SNGraphObjectDataSourceDataNeededDelegate> dataNeededDelegate() const {
        return dataNeededDelegate_.lock();
    }
    void setDataNeededDelegate(const std::shared_ptr<SNGraphObjectDataSourceDataNeededDelegate>& delegate) {
        dataNeededDelegate_ = delegate;
    }

private:
    // The section titles: the collation's with collation, else the key list.
    const std::vector<std::string>& sectionTitles() const;
    bool isOrdered(SNGraphObject& a, SNGraphObject& b) const;

    bool useCollation_ = false;
    bool showSections_ = false;
    bool itemTitleSuffixEnabled_ = false;
    bool itemPicturesEnabled_ = false;
    bool itemSubtitleEnabled_ = false;
    bool expectingMoreGraphObjects_ = true;
    std::vector<std::shared_ptr<SNGraphObject>> data_;
    std::shared_ptr<UIImage> defaultPicture_;
    std::weak_ptr<SNGraphObjectViewControllerDelegate> controllerDelegate_;
    std::optional<std::string> groupByField_;
    std::vector<std::string> indexKeys_;
    std::map<std::string, std::vector<std::shared_ptr<SNGraphObject>>> indexMap_;
    std::set<std::shared_ptr<SNURLConnection>> pendingURLConnections_;
    std::weak_ptr<SNGraphObjectSelectionQueryDelegate> selectionDelegate_;
    std::vector<SNGraphObjectSortDescriptor> sortDescriptors_;
    std::weak_ptr<SNGraphObjectDataSourceDataNeededDelegate> dataNeededDelegate_;
    std::shared_ptr<UILocalizedIndexedCollation> collation_;
};
