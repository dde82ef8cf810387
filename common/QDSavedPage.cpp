/*
 * The getter and setter each take the page's lock for one read or write, so a reader never sees a
 * half-written id or description pointer.
 */
#include "common/QDSavedPage.h"

#include <fmt/format.h>

uint32_t QDSavedPage::pageId() const {
    std::lock_guard guard(lock_);
    return pageId_;
}

void QDSavedPage::setPageId(uint32_t pageId) {
    std::lock_guard guard(lock_);
    pageId_ = pageId;
}

QDCardListDescriptionPtr QDSavedPage::cardListDescription() const {
    std::lock_guard guard(lock_);
    return cardListDescription_;
}

void QDSavedPage::setCardListDescription(QDCardListDescriptionPtr description) {
    std::lock_guard guard(lock_);
    cardListDescription_ = std::move(description);
}

std::string QDSavedPage::description() const {
    // Goes through the locking getters and holds no lock itself, because std::mutex is not
    // recursive. The two values are read under separate locks, so they may come from different
    // moments.
    const uint32_t id = pageId();
    const auto listDescription = cardListDescription();
    return fmt::format("<QDSavedPage id:{} cardListDescription:{}>", id,
                       listDescription ? listDescription->description() : "(null)");
}
