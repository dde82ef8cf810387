#pragma once
// The protocols that tie the graph-object table machinery together: the
// controller that says what each row shows, the selection that says which
// rows are checked, the loader that is asked for more rows, the screen that
// hears selection changes, and the screen that hears the paging loader.
// Every object is held weakly by the one that calls it; all calls come on
// the main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSIndexPath.h"
#include "platform/foundation/Value.h"

class SNGraphObject;
class SNGraphObjectPagingLoader;
class SNGraphObjectTableCell;
class SNGraphObjectTableDataSource;
class SNGraphObjectTableSelection;

// What a row shows. The suffix, subtitle and picture URL are asked for only
// when the data source enables that feature.
class SNGraphObjectViewControllerDelegate {
public:
    virtual ~SNGraphObjectViewControllerDelegate() = default;
    virtual std::string graphObjectTableDataSourceTitleOfItem(SNGraphObjectTableDataSource& dataSource,
                                                              SNGraphObject& item) = 0;
    virtual std::optional<std::string> graphObjectTableDataSourceTitleSuffixOfItem(SNGraphObjectTableDataSource&,
                                                                                   SNGraphObject&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> graphObjectTableDataSourceSubtitleOfItem(SNGraphObjectTableDataSource&,
                                                                                SNGraphObject&) {
        return std::nullopt;
    }
    virtual std::optional<std::string> graphObjectTableDataSourcePictureUrlOfItem(SNGraphObjectTableDataSource&,
                                                                                  SNGraphObject&) {
        return std::nullopt;
    }
    // Every object by default.
    virtual bool graphObjectTableDataSourceFilterIncludesItem(SNGraphObjectTableDataSource&, SNGraphObject&) {
        return true;
    }
    virtual void graphObjectTableDataSourceCustomizeTableCell(SNGraphObjectTableDataSource&, SNGraphObjectTableCell&) {}
};

class SNGraphObjectSelectionQueryDelegate {
public:
    virtual ~SNGraphObjectSelectionQueryDelegate() = default;
    virtual bool graphObjectTableDataSourceSelectionIncludesItem(SNGraphObjectTableDataSource& dataSource,
                                                                 const std::shared_ptr<SNGraphObject>& item) = 0;
};

// Asked for the next page when the loading row at the end is displayed.
class SNGraphObjectDataSourceDataNeededDelegate {
public:
    virtual ~SNGraphObjectDataSourceDataNeededDelegate() = default;
    virtual void graphObjectTableDataSourceNeedsData(SNGraphObjectTableDataSource& dataSource,
                                                     const NSIndexPathPtr& triggeredByIndexPath) = 0;
};

class SNGraphObjectSelectionChangedDelegate {
public:
    virtual ~SNGraphObjectSelectionChangedDelegate() = default;
    virtual void graphObjectTableSelectionDidChange(SNGraphObjectTableSelection& selection) = 0;
};

// Hears a paging loader; every operation optional.
class SNGraphObjectPagingLoaderDelegate {
public:
    virtual ~SNGraphObjectPagingLoaderDelegate() = default;
    virtual void pagingLoaderWillLoadURL(SNGraphObjectPagingLoader&, const std::string& url) { (void)url; }
    virtual void pagingLoaderDidLoadData(SNGraphObjectPagingLoader&, const Value& results) { (void)results; }
    virtual void pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader&) {}
    virtual void pagingLoaderHandleError(SNGraphObjectPagingLoader&, const std::shared_ptr<NSError>& error) {
        (void)error;
    }
    virtual void pagingLoaderWasCancelled(SNGraphObjectPagingLoader&) {}
};
