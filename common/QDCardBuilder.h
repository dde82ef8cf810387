#pragma once
// Collects a card's fields one by one while a server reply is read, then makes
// the card. build() leaves the builder as it is, so it may build again; reset()
// clears only the id and the title, which every card of a reply sets anew.
//
// Used by one reader at a time; the id alone may be read from another thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/QDCard.h"
#include "platform/foundation/NSObject.h"

class QDCardBuilder final : public NSObject {
public:
    QDCardBuilder() = default;

    QDCardId cardId() const { return cardId_.load(); }
    void setCardId(QDCardId cardId) { cardId_.store(cardId); }

    void withCardId(QDCardId cardId) { setCardId(cardId); }
    void withTitle(std::optional<std::string> title) { title_ = std::move(title); }
    void withNumber(std::optional<std::string> number) { number_ = std::move(number); }
    void withDesc(std::optional<std::string> desc) { desc_ = std::move(desc); }
    void withAuthor(std::optional<std::string> author) { author_ = std::move(author); }
    void withVantledCount(uint32_t count) { vantledCount_ = count; }
    void withFavoritedCount(uint32_t count) { favoritedCount_ = count; }
    void withPostUrl(std::shared_ptr<NSURL> postUrl) { postUrl_ = std::move(postUrl); }
    void withPermalink(std::shared_ptr<NSURL> permalink) { permalink_ = std::move(permalink); }
    void withImage(std::shared_ptr<NSURL> image) { image_ = std::move(image); }

    // Id 0 and no title; the other eight fields keep their values.
    void reset();
    // A new card of the ten fields as they are now.
    QDCardPtr build() const;
    // The same card, made by handing the builder's texts and links over to it
    // rather than copying them; the builder is left without them.
    QDCardPtr buildByMovingFields();

private:
    std::atomic<QDCardId> cardId_{0};
    std::optional<std::string> title_;
    std::optional<std::string> number_;
    std::optional<std::string> desc_;
    std::optional<std::string> author_;
    uint32_t vantledCount_ = 0;
    uint32_t favoritedCount_ = 0;
    std::shared_ptr<NSURL> postUrl_;
    std::shared_ptr<NSURL> permalink_;
    std::shared_ptr<NSURL> image_;
};
