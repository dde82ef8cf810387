/*
 * Holds a card's ten fields and archives them by keyed coding, registered under "QDCard" so the
 * page cache can rebuild cards through initWithCoder. The user's favourite flag, notes and tags
 * are not fields: each getter and setter goes to the shared favourites manager by card id.
 * valueForKey exposes those three keys and passes others to NSObject.
 */
#include "common/QDCard.h"

#include <fmt/format.h>

#include "common/QDFavoritesManager.h"
#include "platform/foundation/NSCoder.h"

namespace {

// The registration runs during static initialization, binding the class name to the decoding
// function before any archive is read.
const NSCodingRegistration registration("QDCard", [](NSCoder& decoder) -> std::shared_ptr<NSObject> {
    return QDCard::initWithCoder(decoder);
});

// Missing text is archived as a null value, which textForKey reads back as nothing.
Value archived(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

std::optional<std::string> textForKey(NSCoder& decoder, std::string_view key) {
    const Value value = decoder.decodeObjectForKey(key);
    // A value that is not text, including a null value or one under a missing key, gives nothing
    // rather than failing.
    if (const std::string* text = value.ifText()) return *text;
    return std::nullopt;
}

}  // namespace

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

void QDCard::encodeWithCoder(NSCoder& coder) const {
    // Ids are written in 64 bits: the server's ids must come back whole.
    coder.encodeInt64(static_cast<int64_t>(cardId_), "cardId");
    coder.encodeObject(archived(title_), "title");
    coder.encodeObject(archived(number_), "number");
    coder.encodeObject(archived(desc_), "desc");
    coder.encodeObject(archived(author_), "author");
    // Counters go through int32 and back to uint32 unchanged: 3000000000 is written as -1294967296
    // and read back as 3000000000.
    coder.encodeInt32(static_cast<int32_t>(vantledCount_), "vantledCount");
    coder.encodeInt32(static_cast<int32_t>(favoritedCount_), "favoritedCount");
    coder.encodeObject(Value(postUrl_), "postUrl");
    coder.encodeObject(Value(permalink_), "permalink");
    coder.encodeObject(Value(image_), "image");
}

std::shared_ptr<QDCard> QDCard::initWithCoder(NSCoder& decoder) {
    // The arguments must follow the constructor's order: id, four texts, two counters, three
    // links.
    return std::make_shared<QDCard>(
        static_cast<QDCardId>(decoder.decodeInt64ForKey("cardId")), textForKey(decoder, "title"),
        textForKey(decoder, "number"), textForKey(decoder, "desc"), textForKey(decoder, "author"),
        static_cast<uint32_t>(decoder.decodeInt32ForKey("vantledCount")),
        static_cast<uint32_t>(decoder.decodeInt32ForKey("favoritedCount")),
        decoder.decodeObjectOfClass<NSURL>("postUrl"), decoder.decodeObjectOfClass<NSURL>("permalink"),
        decoder.decodeObjectOfClass<NSURL>("image"));
}

bool QDCard::isFavorited() const { return QDFavoritesManager::sharedInstance()->isFavorited(cardId_); }

std::optional<std::string> QDCard::notes() const {
    return QDFavoritesManager::sharedInstance()->notesForCardId(cardId_);
}

std::optional<std::string> QDCard::tags() const { return QDFavoritesManager::sharedInstance()->tagsForCardId(cardId_); }

void QDCard::setFavorited(bool favorited) {
    // sharedFromThis needs the card to be owned by a shared_ptr, as the favourites manager
    // receives the card itself.
    QDFavoritesManager::sharedInstance()->setFavorited(favorited, sharedFromThis<QDCard>());
}

void QDCard::setNotes(std::optional<std::string> notes) {
    QDFavoritesManager::sharedInstance()->setNotes(std::move(notes), sharedFromThis<QDCard>());
}

void QDCard::setTags(std::optional<std::string> tags) {
    QDFavoritesManager::sharedInstance()->setTags(std::move(tags), sharedFromThis<QDCard>());
}

Value QDCard::valueForKey(const std::string& key) const {
    auto text = [](const std::optional<std::string>& value) { return value ? Value(*value) : Value(); };
    // Each call reads the favourites table anew, so the answer follows the manager without the
    // card storing anything.
    if (key == "favorited") return isFavorited();
    if (key == "notes") return text(notes());
    if (key == "tags") return text(tags());
    return NSObject::valueForKey(key);
}

std::string QDCard::description() const {
    // A missing number or title is printed as "(null)".
    return fmt::format("<QDCard id='{}' number='{}' title='{}' />", cardId_, number_.value_or("(null)"),
                       title_.value_or("(null)"));
}
