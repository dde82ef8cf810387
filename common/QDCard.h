#pragma once
// One card of the site: a picture with a title, a number, a description, a
// submitter, two counters and three links (the blog post, the card's own page
// and the picture). Immutable once handed out (the page reader that makes a
// card may still set its counters first); safe to read from any thread.
//
// What the user adds to a card (favourite flag, notes, tags) is not stored in
// it: isFavorited(), notes() and tags() read the shared favourites table by
// the card's id every time. Card ids are kept in 64 bits so that no id the
// server sends is ever cut short. Cards have no equality of their own; code
// that matches cards compares cardId().
//
// Observers may watch "favorited", "notes" and "tags"; the favourites manager
// announces their changes on the card (filling the table from a card page
// announces nothing).
//
// Cards are archived (keyed archiving, class name "QDCard") into the card
// list's page cache; an archive missing a field, or holding it as another
// kind of value, gives 0 or nothing for that field.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

using QDCardId = uint64_t;

class QDCard final : public NSObject, public NSCoding {
public:
    QDCard(QDCardId cardId, std::optional<std::string> title, std::optional<std::string> number,
           std::optional<std::string> desc, std::optional<std::string> author, uint32_t vantledCount,
           uint32_t favoritedCount, std::shared_ptr<NSURL> postUrl, std::shared_ptr<NSURL> permalink,
           std::shared_ptr<NSURL> image);

    QDCardId cardId() const { return cardId_; }
    const std::optional<std::string>& title() const { return title_; }
    // The card's number, as text ("0042").
    const std::optional<std::string>& number() const { return number_; }
    const std::optional<std::string>& desc() const { return desc_; }
    // The submitter's name.
    const std::optional<std::string>& author() const { return author_; }
    // The server's "vantled" counter.
    uint32_t vantledCount() const { return vantledCount_; }
    // How many users have the card among their favourites.
    uint32_t favoritedCount() const { return favoritedCount_; }
    // The blog post the card links to.
    const std::shared_ptr<NSURL>& postUrl() const { return postUrl_; }
    // The card's own page on the site.
    const std::shared_ptr<NSURL>& permalink() const { return permalink_; }
    // The picture.
    const std::shared_ptr<NSURL>& image() const { return image_; }

    // From the favourites table: whether the card is a favourite; its notes and
    // tags ("" when it is not a favourite; nothing for a favourite made on this
    // device and not yet given any).
    bool isFavorited() const;
    std::optional<std::string> notes() const;
    std::optional<std::string> tags() const;
    // The user's changes, handed to the shared favourites manager, which
    // applies them at once and sends them to the server. The card must be
    // owned by a shared_ptr. Main thread.
    void setFavorited(bool favorited);
    void setNotes(std::optional<std::string> notes);
    void setTags(std::optional<std::string> tags);

    // Writes the ten fields under their own names; the id as a 64-bit integer.
    void encodeWithCoder(NSCoder& coder) const override;
    // A card read back from an archive.
    static std::shared_ptr<QDCard> initWithCoder(NSCoder& decoder);

    // "favorited" (boolean), "notes" and "tags" (text, null when absent).
    Value valueForKey(const std::string& key) const override;

    // "<QDCard id='42' number='0042' title='Pie' />"
    std::string description() const override;

private:
    // A page's counters may come after its cards in a reply; the page reader
    // sets them on the cards it made before it hands any of them out.
    friend class QDLatestParserDelegate;
    void setVantledCount(uint32_t count) { vantledCount_ = count; }
    void setFavoritedCount(uint32_t count) { favoritedCount_ = count; }

    QDCardId cardId_ = 0;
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

using QDCardPtr = std::shared_ptr<QDCard>;
