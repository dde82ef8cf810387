#pragma once
// The site's storage, one SQLite file in the data folder: the catalogue, which is
// rewritten from the seed at every start, and what users make (accounts,
// favourites with notes and tags, saved pages and home pages, submissions), which
// survives restarts. Every statement is prepared with bound values, so outside
// text never becomes SQL. One connection behind one mutex serialises the calls of
// the server's request threads. Storage failures throw std::runtime_error, which
// the server answers with status 500.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/demo-site/CardQuery.h"
#include "tools/demo-site/Catalogue.h"

struct sqlite3;

namespace demosite {

struct Account {
    std::int64_t id = 0;
    std::string username;
    std::string email;
    std::string passwordHash;
    bool emailMe = false;
    bool publicFavorites = false;
};

struct CardRow {
    int id = 0;
    std::string title;
    std::string number;
    std::string description;
    std::string author;
    std::int64_t vantled = 0;
    std::int64_t favorited = 0;  // outside favourites plus this site's users'
};

struct CardPage {
    std::int64_t total = 0;  // cards matching the query, over all pages
    std::vector<CardRow> cards;
};

struct FavoriteEntry {
    int cardId = 0;
    std::string notes;
    std::string tags;
};

struct SavedPageRow {
    std::int64_t id = 0;
    std::string title;
    std::string searchParams;
    bool homepage = false;
};

enum class SubmissionOutcome { Accepted = 0, Rejected = 1, Pending = 2 };

struct SubmissionRow {
    SubmissionOutcome outcome = SubmissionOutcome::Pending;
    std::string title;
    std::int64_t submittedAt = 0;                // seconds since 1970
    std::optional<std::int64_t> publishedAt;     // accepted ones only
    std::string feedback;                        // rejected ones only
};

enum class NewAccountResult { Created, UsernameTaken, EmailTaken };
enum class ProfileUpdateResult { Updated, EmailTaken };

class SiteDatabase final {
public:
    static std::unique_ptr<SiteDatabase> open(const std::string& path, std::string* error);
    ~SiteDatabase();
    SiteDatabase(const SiteDatabase&) = delete;
    SiteDatabase& operator=(const SiteDatabase&) = delete;

    void replaceCatalogue(const std::vector<CatalogueCard>& cards);

    // One page of the query. `elapsedSeconds` is the time since the site started,
    // which ages every card; `accountId` is required when the query needs one.
    CardPage cards(const CardQuery& query, std::optional<std::int64_t> accountId,
                   std::int64_t elapsedSeconds);
    bool cardExists(int cardId);
    std::vector<std::string> categories();

    NewAccountResult createAccount(const std::string& username, const std::string& email,
                                   const std::string& passwordHash, std::int64_t* id = nullptr);
    std::optional<Account> account(const std::string& username);
    std::optional<Account> accountByEmail(const std::string& email);
    ProfileUpdateResult updateProfile(std::int64_t accountId, const std::optional<std::string>& email,
                                      const std::optional<std::string>& passwordHash, bool emailMe,
                                      bool publicFavorites);
    void setPasswordHash(std::int64_t accountId, const std::string& passwordHash);

    // Adding keeps an existing favourite (and its notes, tags and date) as it is;
    // removing drops its notes and tags too.
    void setFavorite(std::int64_t accountId, int cardId, bool favorite, std::int64_t now);
    // False when the card is not among the account's favourites.
    bool setNotes(std::int64_t accountId, int cardId, const std::string& notes);
    bool setTags(std::int64_t accountId, int cardId, const std::string& tags,
                 const std::vector<std::string>& cleanTags);
    std::vector<FavoriteEntry> favoritesAmong(std::int64_t accountId, const std::vector<int>& cardIds);
    std::vector<std::string> userTags(std::int64_t accountId);
    std::vector<std::string> userCategories(std::int64_t accountId);

    std::vector<SavedPageRow> savedPages(std::int64_t accountId);
    SavedPageRow createSavedPage(std::int64_t accountId, const std::string& title,
                                 const std::string& searchParams);
    // These three are false when the page is not one of the account's.
    bool renameSavedPage(std::int64_t accountId, std::int64_t pageId, const std::string& title);
    bool deleteSavedPage(std::int64_t accountId, std::int64_t pageId);
    bool setHomepage(std::int64_t accountId, std::int64_t pageId);
    void clearHomepage(std::int64_t accountId);
    std::optional<SavedPageRow> homepage(std::int64_t accountId);

    std::vector<SubmissionRow> submissions(std::int64_t accountId);
    void addSubmission(std::int64_t accountId, const SubmissionRow& submission);

private:
    explicit SiteDatabase(sqlite3* db) : db_(db) {}

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace demosite
