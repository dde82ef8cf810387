#pragma once
// A search the user saved on the site under a name: the server's id of it and
// the card list description it stands for, whose forced title is the page's
// name. A page read from a reply without a saved search has no description.
//
// Its two properties are read and written whole under the page's own lock, so
// a page may be handed from the reply queue to the main thread and read there
// while it is being replaced.

#include <cstdint>
#include <memory>
#include <mutex>

#include "common/QDCardListDescription.h"
#include "platform/foundation/NSObject.h"

class QDSavedPage final : public NSObject {
public:
    QDSavedPage() = default;

    uint32_t pageId() const;
    void setPageId(uint32_t pageId);
    QDCardListDescriptionPtr cardListDescription() const;
    void setCardListDescription(QDCardListDescriptionPtr description);

    // "<QDSavedPage id:7 cardListDescription:...>"
    std::string description() const override;

private:
    mutable std::mutex lock_;
    uint32_t pageId_ = 0;
    QDCardListDescriptionPtr cardListDescription_;
};

using QDSavedPagePtr = std::shared_ptr<QDSavedPage>;
