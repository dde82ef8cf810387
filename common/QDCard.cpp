#include "common/QDCard.h"

#include <fmt/format.h>

#include "common/QDFavoritesManager.h"

QDCard::QDCard(QDCardId cardId, std::optional<std::string> title, std::optional<std::string> number,
               std::optional<std::string> desc, std::optional<std::string> author, uint32_t vantledCount,
               uint32_t favoritedCount, std::shared_ptr<NSURL> postUrl, std::shared_ptr<NSURL> permalink,
               std::shared_ptr<NSURL> image)
    : cardId_(cardId),
      title_(std::move(title)),
      number_(std::move(number)),
      desc_(std::move(desc)),
      author_(std::move(author)),
      vantledCount_(vantledCount),
      favoritedCount_(favoritedCount),
      postUrl_(std::move(postUrl)),
      permalink_(std::move(permalink)),
      image_(std::move(image)) {}

bool QDCard::isFavorited() const { return QDFavoritesManager::sharedInstance()->isFavorited(cardId_); }

std::optional<std::string> QDCard::notes() const {
    return QDFavoritesManager::sharedInstance()->notesForCardId(cardId_);
}

std::optional<std::string> QDCard::tags() const { return QDFavoritesManager::sharedInstance()->tagsForCardId(cardId_); }

Value QDCard::valueForKey(const std::string& key) const {
    auto text = [](const std::optional<std::string>& value) { return value ? Value(*value) : Value(); };
    if (key == "favorited") return isFavorited();
    if (key == "notes") return text(notes());
    if (key == "tags") return text(tags());
    return NSObject::valueForKey(key);
}

std::string QDCard::description() const {
    return fmt::format("<QDCard id='{}' number='{}' title='{}' />", cardId_, number_.value_or("(null)"),
                       title_.value_or("(null)"));
}
