/*
 * Keeps the demo site's data in one SQLite file behind SiteDatabase: the card catalogue, accounts,
 * favourites with notes and tags, saved pages with a homepage, and submissions. open runs the
 * schema, which drops and recreates the two catalogue tables each time but keeps every account
 * table, so the catalogue is empty until replaceCatalogue fills it. Every public method first
 * takes mutex_ and runs its SQL through the local Statement and Transaction helpers, which turn
 * any SQLite error into a std::runtime_error. Multi-step changes run in a Transaction, so a thrown
 * error or early return leaves nothing half written.
 */
#include "tools/demo-site/SiteDatabase.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string_view>
#include <variant>

#include <fmt/format.h>

namespace demosite {
namespace {

// Run as one script at every open. The catalogue tables are dropped and recreated, while the
// account tables use IF NOT EXISTS and keep their rows; the write-ahead log lets readers of the
// file go on while a writer holds it.
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
DROP TABLE IF EXISTS card_categories;
DROP TABLE IF EXISTS cards;
CREATE TABLE cards (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    number TEXT NOT NULL,
    description TEXT NOT NULL,
    author TEXT NOT NULL,
    age_seconds INTEGER NOT NULL,
    vantled INTEGER NOT NULL,
    favorited_base INTEGER NOT NULL,
    random_key INTEGER NOT NULL
);
CREATE TABLE card_categories (
    card_id INTEGER NOT NULL,
    category TEXT NOT NULL,
    PRIMARY KEY (card_id, category)
);
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    username TEXT NOT NULL UNIQUE COLLATE NOCASE,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    email_me INTEGER NOT NULL DEFAULT 0,
    public_favorites INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS favorites (
    account_id INTEGER NOT NULL,
    card_id INTEGER NOT NULL,
    added_at INTEGER NOT NULL,
    notes TEXT,
    tags TEXT,
    PRIMARY KEY (account_id, card_id)
);
CREATE INDEX IF NOT EXISTS favorites_by_card ON favorites (card_id);
CREATE TABLE IF NOT EXISTS favorite_tags (
    account_id INTEGER NOT NULL,
    card_id INTEGER NOT NULL,
    tag TEXT NOT NULL,
    PRIMARY KEY (account_id, card_id, tag)
);
CREATE TABLE IF NOT EXISTS saved_pages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL,
    title TEXT NOT NULL,
    search_params TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS homepages (
    account_id INTEGER PRIMARY KEY,
    page_id INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS submissions (
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL,
    outcome INTEGER NOT NULL,
    title TEXT NOT NULL,
    submitted_at INTEGER NOT NULL,
    published_at INTEGER,
    feedback TEXT
);
)sql";

using Bound = std::variant<std::int64_t, std::string>;

// Reads the latest error of this connection, so it has to be called before another call on the
// connection replaces that error.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw std::runtime_error(fmt::format("storage: {}: {}", what, sqlite3_errmsg(db)));
}

// One prepared statement; values are bound in order with bind().
class Statement {
public:
    // The text must hold a single statement: prepare compiles only the first and ignores whatever
    // follows it.
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
            SQLITE_OK)
            fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1 and next_ is pre-incremented, so the first bind fills the
    // first placeholder and each later one the next in SQL order.
    Statement& bind(std::int64_t value) {
        check(sqlite3_bind_int64(stmt_, ++next_, value));
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may be a temporary that dies
    // before the statement steps.
    Statement& bind(const std::string& value) {
        check(sqlite3_bind_text(stmt_, ++next_, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindNull() {
        check(sqlite3_bind_null(stmt_, ++next_));
        return *this;
    }
    // Lets a list of mixed values, collected before the SQL text is complete, be bound in one
    // loop.
    Statement& bind(const Bound& value) {
        return std::holds_alternative<std::int64_t>(value) ? bind(std::get<std::int64_t>(value))
                                                           : bind(std::get<std::string>(value));
    }

    // True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Any other result throws through fail, which never returns, so no final return is needed.
        fail(db_, "step");
    }
    // Steps to the end, for statements whose rows are not read.
    void run() {
        while (step()) {
        }
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    // A NULL column has no text pointer and reads as an empty string, so NULL notes, tags or
    // feedback come back empty.
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
                     : std::string();
    }

private:
    // Any failed bind, such as an index past the statement's placeholders, throws.
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, "bind");
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    // Index of the last bound parameter; 0 before the first bind.
    int next_ = 0;
};

// Commits when the scope ends normally, rolls back when an exception leaves it.
class Transaction {
public:
    // IMMEDIATE takes the write lock when the transaction begins rather than at its first write,
    // so a check followed by an insert cannot interleave with another writer on the file.
    explicit Transaction(sqlite3* db) : db_(db) { exec("BEGIN IMMEDIATE"); }
    // Runs on early returns and exceptions alike. Methods declare their lock_guard before the
    // Transaction, so the rollback happens while mutex_ is still held; the rollback's own result
    // is not checked.
    ~Transaction() {
        if (!committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec("COMMIT");
        // Set only after COMMIT succeeds; when COMMIT throws, the destructor still tries a
        // rollback.
        committed_ = true;
    }

private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_, sql);
    }

    sqlite3* db_ = nullptr;
    bool committed_ = false;
};

// Example: 3 gives "?, ?, ?"; 0 gives an empty text.
std::string placeholders(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
    return text;
}

// Live favourite count of card c: the stored base plus one per favourites row, so a base of 10
// with 3 accounts favouring the card reads 13.
constexpr const char* kFavoritedCount =
    "c.favorited_base + (SELECT COUNT(*) FROM favorites x WHERE x.card_id = c.id)";

// Each order ends with a unique key as tie-breaker, so equal sort values keep a fixed order and
// LIMIT/OFFSET pages neither repeat nor skip rows.
std::string orderClause(CardSort sort) {
    switch (sort) {
    case CardSort::DateAdded: return " ORDER BY f.added_at DESC, f.rowid DESC";
    case CardSort::ByDate: return " ORDER BY c.age_seconds ASC, c.id DESC";
    case CardSort::ByFavorited: return " ORDER BY favorited DESC, c.id DESC";
    case CardSort::ByVantled: return " ORDER BY c.vantled DESC, c.id DESC";
    case CardSort::Random: return " ORDER BY c.random_key ASC, c.id ASC";
    }
    // Reached only with a value outside the enumeration; the query then runs without ORDER BY.
    return {};
}

// Expects the columns id, title, search parameters and homepage flag in that order, as both
// savedPages and homepage select them.
SavedPageRow readSavedPage(const Statement& row) {
    return SavedPageRow{row.integer(0), row.text(1), row.text(2), row.integer(3) != 0};
}

// Column order follows kAccountColumns.
Account readAccount(const Statement& row) {
    return Account{row.integer(0), row.text(1), row.text(2), row.text(3), row.integer(4) != 0,
                   row.integer(5) != 0};
}

constexpr const char* kAccountColumns =
    "SELECT id, username, email, password_hash, email_me, public_favorites FROM accounts";

}  // namespace

// With SQLITE_OPEN_NOMUTEX the connection does no locking of its own, which is why every method
// takes mutex_. On failure the handle is closed too, since SQLite can hand one back that carries
// the error; a null handle means none could be allocated.
std::unique_ptr<SiteDatabase> SiteDatabase::open(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK || sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error) *error = fmt::format("cannot open {}: {}", path, db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 2000 milliseconds for a lock held by another connection before a statement
    // reports busy.
    sqlite3_busy_timeout(db, 2000);
    return std::unique_ptr<SiteDatabase>(new SiteDatabase(db));
}

SiteDatabase::~SiteDatabase() { sqlite3_close(db_); }

// Deletes and refills the catalogue in one transaction, so readers see either the old cards or the
// new ones; favourites and tags keyed by card id are not touched.
void SiteDatabase::replaceCatalogue(const std::vector<CatalogueCard>& cards) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    Statement(db_, "DELETE FROM card_categories").run();
    Statement(db_, "DELETE FROM cards").run();
    for (const auto& card : cards) {
        // Prepared anew for each card. A category repeated within one card breaks the primary key
        // of card_categories, throws, and rolls back the whole load.
        Statement insert(db_,
                         "INSERT INTO cards (id, title, number, description, author, age_seconds, "
                         "vantled, favorited_base, random_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(std::int64_t{card.id}).bind(card.title).bind(card.number).bind(card.description);
        insert.bind(card.author).bind(card.ageSeconds).bind(card.vantled).bind(card.favoritedBase);
        insert.bind(card.randomKey).run();
        for (const auto& category : card.categories)
            Statement(db_, "INSERT INTO card_categories (card_id, category) VALUES (?, ?)")
                .bind(std::int64_t{card.id})
                .bind(category)
                .run();
    }
    transaction.commit();
}

// One FROM and WHERE text is shared by a COUNT query and a page query, so total and cards agree on
// the filter. binds collects values in the order their placeholders appear in that text, and the
// two must stay in step.
CardPage SiteDatabase::cards(const CardQuery& query, std::optional<std::int64_t> accountId,
                             std::int64_t elapsedSeconds) {
    // These filters dereference accountId below, so a missing account is refused first.
    if (query.needsAccount() && !accountId)
        throw std::logic_error("a favourites or user-tag query needs an account");
    // The shape of the SQL depends only on which filters are present and how many
    // values each has; every value itself is bound.
    std::string from = " FROM cards c";
    std::vector<Bound> binds;
    if (query.source == CardSource::Favorites) {
        // Joining the account's favourites both limits the cards to them and supplies f.added_at
        // for the date-added order.
        from += " JOIN favorites f ON f.card_id = c.id AND f.account_id = ?";
        binds.emplace_back(*accountId);
    }
    std::vector<std::string> conditions;
    // A card counts when its age plus the elapsed seconds fits the period: age 100, elapsed 50 and
    // a 3600-second period give 150 ≤ 3600, so it is kept. A period without a span adds no
    // condition.
    if (const auto span = periodSeconds(query.period)) {
        conditions.emplace_back("c.age_seconds + ? <= ?");
        binds.emplace_back(elapsedSeconds);
        binds.emplace_back(*span);
    }
    // Stored categories are lower-cased, but the bound names are compared as given, so only
    // lower-case names can match; any one listed category is enough.
    if (!query.categories.empty()) {
        conditions.push_back(fmt::format(
            "EXISTS (SELECT 1 FROM card_categories k WHERE k.card_id = c.id AND lower(k.category) IN ({}))",
            placeholders(query.categories.size())));
        for (const auto& category : query.categories) binds.emplace_back(category);
    }
    // Tags are matched exactly against this account's own tag rows; any one listed tag is enough.
    if (!query.userTags.empty()) {
        conditions.push_back(fmt::format(
            "EXISTS (SELECT 1 FROM favorite_tags t WHERE t.account_id = ? AND t.card_id = c.id "
            "AND t.tag IN ({}))",
            placeholders(query.userTags.size())));
        binds.emplace_back(*accountId);
        for (const auto& tag : query.userTags) binds.emplace_back(tag);
    }
    // Each word must occur, or below must not occur, in the lower-cased title and description
    // joined by a space; instr compares case-sensitively, so words only match when given in lower
    // case.
    for (const auto& word : query.includeWords) {
        conditions.emplace_back("instr(lower(c.title || ' ' || c.description), ?) > 0");
        binds.emplace_back(word);
    }
    for (const auto& word : query.excludeWords) {
        conditions.emplace_back("instr(lower(c.title || ' ' || c.description), ?) = 0");
        binds.emplace_back(word);
    }
    if (!query.authors.empty()) {
        conditions.push_back(fmt::format("lower(c.author) IN ({})", placeholders(query.authors.size())));
        for (const auto& author : query.authors) binds.emplace_back(author);
    }
    const std::string where =
        conditions.empty() ? std::string() : fmt::format(" WHERE {}", fmt::join(conditions, " AND "));

    // The lock is taken only now, since building the SQL touches no shared state.
    std::lock_guard lock(mutex_);
    CardPage page;
    // The same text and values without ORDER BY or LIMIT give the number of matches over all
    // pages.
    Statement count(db_, "SELECT COUNT(*)" + from + where);
    for (const auto& value : binds) count.bind(value);
    if (count.step()) page.total = count.integer(0);

    Statement select(db_, fmt::format("SELECT c.id, c.title, c.number, c.description, c.author, "
                                      "c.vantled, {} AS favorited{}{}{} LIMIT ? OFFSET ?",
                                      kFavoritedCount, from, where, orderClause(query.sort)));
    for (const auto& value : binds) select.bind(value);
    // Page numbers start at 1: page 1 has offset 0, and page 3 skips two full pages of
    // kCardsPerPage cards.
    select.bind(std::int64_t{kCardsPerPage})
        .bind(static_cast<std::int64_t>(query.page - 1) * kCardsPerPage);
    while (select.step())
        page.cards.push_back(CardRow{static_cast<int>(select.integer(0)), select.text(1),
                                     select.text(2), select.text(3), select.text(4),
                                     select.integer(5), select.integer(6)});
    return page;
}

// True when the lookup yields a row.
bool SiteDatabase::cardExists(int cardId) {
    std::lock_guard lock(mutex_);
    return Statement(db_, "SELECT 1 FROM cards WHERE id = ?").bind(std::int64_t{cardId}).step();
}

std::vector<std::string> SiteDatabase::categories() {
    std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT DISTINCT category FROM card_categories ORDER BY category");
    std::vector<std::string> names;
    while (select.step()) names.push_back(select.text(0));
    return names;
}

// Both checks and the insert run in one immediate transaction. The columns collate without case,
// so "Ann" is taken when "ann" exists; the early returns leave the transaction uncommitted and it
// rolls back.
NewAccountResult SiteDatabase::createAccount(const std::string& username, const std::string& email,
                                             const std::string& passwordHash, std::int64_t* id) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    if (Statement(db_, "SELECT 1 FROM accounts WHERE username = ?").bind(username).step())
        return NewAccountResult::UsernameTaken;
    if (Statement(db_, "SELECT 1 FROM accounts WHERE email = ?").bind(email).step())
        return NewAccountResult::EmailTaken;
    Statement(db_, "INSERT INTO accounts (username, email, password_hash) VALUES (?, ?, ?)")
        .bind(username)
        .bind(email)
        .bind(passwordHash)
        .run();
    // Read before commit, while this insert is still the connection's last one.
    if (id) *id = sqlite3_last_insert_rowid(db_);
    transaction.commit();
    return NewAccountResult::Created;
}

std::optional<Account> SiteDatabase::account(const std::string& username) {
    std::lock_guard lock(mutex_);
    Statement select(db_, std::string(kAccountColumns) + " WHERE username = ?");
    select.bind(username);
    if (!select.step()) return std::nullopt;
    return readAccount(select);
}

std::optional<Account> SiteDatabase::accountByEmail(const std::string& email) {
    std::lock_guard lock(mutex_);
    Statement select(db_, std::string(kAccountColumns) + " WHERE email = ?");
    select.bind(email);
    if (!select.step()) return std::nullopt;
    return readAccount(select);
}

// Email and password hash change only when given; the two flags are always written. A taken email
// returns before any update, so nothing of the call is kept.
ProfileUpdateResult SiteDatabase::updateProfile(std::int64_t accountId,
                                                const std::optional<std::string>& email,
                                                const std::optional<std::string>& passwordHash,
                                                bool emailMe, bool publicFavorites) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    if (email) {
        // Excludes this account, so keeping one's own email is not reported as taken.
        Statement taken(db_, "SELECT 1 FROM accounts WHERE email = ? AND id != ?");
        if (taken.bind(*email).bind(accountId).step()) return ProfileUpdateResult::EmailTaken;
        Statement(db_, "UPDATE accounts SET email = ? WHERE id = ?").bind(*email).bind(accountId).run();
    }
    if (passwordHash)
        Statement(db_, "UPDATE accounts SET password_hash = ? WHERE id = ?")
            .bind(*passwordHash)
            .bind(accountId)
            .run();
    Statement(db_, "UPDATE accounts SET email_me = ?, public_favorites = ? WHERE id = ?")
        .bind(std::int64_t{emailMe})
        .bind(std::int64_t{publicFavorites})
        .bind(accountId)
        .run();
    transaction.commit();
    return ProfileUpdateResult::Updated;
}

// A single statement, so no Transaction; an unknown account id changes nothing and is not
// reported.
void SiteDatabase::setPasswordHash(std::int64_t accountId, const std::string& passwordHash) {
    std::lock_guard lock(mutex_);
    Statement(db_, "UPDATE accounts SET password_hash = ? WHERE id = ?")
        .bind(passwordHash)
        .bind(accountId)
        .run();
}

// INSERT OR IGNORE keeps the first added_at when the card is already a favourite. Removing a
// favourite also removes its tag rows, so tag lists and tag filters drop the card too.
void SiteDatabase::setFavorite(std::int64_t accountId, int cardId, bool favorite, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    if (favorite) {
        Statement(db_, "INSERT OR IGNORE INTO favorites (account_id, card_id, added_at) VALUES (?, ?, ?)")
            .bind(accountId)
            .bind(std::int64_t{cardId})
            .bind(now)
            .run();
    } else {
        Statement(db_, "DELETE FROM favorites WHERE account_id = ? AND card_id = ?")
            .bind(accountId)
            .bind(std::int64_t{cardId})
            .run();
        Statement(db_, "DELETE FROM favorite_tags WHERE account_id = ? AND card_id = ?")
            .bind(accountId)
            .bind(std::int64_t{cardId})
            .run();
    }
    transaction.commit();
}

// Notes live on the favourites row, so the result is false when the card is not a favourite of the
// account; sqlite3_changes counts the rows of the last statement.
bool SiteDatabase::setNotes(std::int64_t accountId, int cardId, const std::string& notes) {
    std::lock_guard lock(mutex_);
    Statement(db_, "UPDATE favorites SET notes = ? WHERE account_id = ? AND card_id = ?")
        .bind(notes)
        .bind(accountId)
        .bind(std::int64_t{cardId})
        .run();
    return sqlite3_changes(db_) > 0;
}

// tags is stored as given on the favourites row, while cleanTags replaces the searchable rows in
// favorite_tags and repeats collapse through INSERT OR IGNORE. False, with nothing changed, when
// the card is not a favourite.
bool SiteDatabase::setTags(std::int64_t accountId, int cardId, const std::string& tags,
                           const std::vector<std::string>& cleanTags) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    Statement(db_, "UPDATE favorites SET tags = ? WHERE account_id = ? AND card_id = ?")
        .bind(tags)
        .bind(accountId)
        .bind(std::int64_t{cardId})
        .run();
    if (sqlite3_changes(db_) == 0) return false;
    Statement(db_, "DELETE FROM favorite_tags WHERE account_id = ? AND card_id = ?")
        .bind(accountId)
        .bind(std::int64_t{cardId})
        .run();
    for (const auto& tag : cleanTags)
        Statement(db_, "INSERT OR IGNORE INTO favorite_tags (account_id, card_id, tag) VALUES (?, ?, ?)")
            .bind(accountId)
            .bind(std::int64_t{cardId})
            .bind(tag)
            .run();
    transaction.commit();
    return true;
}

// Returns before locking when there are no ids, so no IN list without placeholders is built. Ids
// that are not favourites are simply absent, and rows come sorted by card id, not in the order
// asked.
std::vector<FavoriteEntry> SiteDatabase::favoritesAmong(std::int64_t accountId,
                                                        const std::vector<int>& cardIds) {
    std::vector<FavoriteEntry> entries;
    if (cardIds.empty()) return entries;
    std::lock_guard lock(mutex_);
    Statement select(db_, fmt::format("SELECT card_id, notes, tags FROM favorites WHERE account_id = ? "
                                      "AND card_id IN ({}) ORDER BY card_id",
                                      placeholders(cardIds.size())));
    select.bind(accountId);
    for (int id : cardIds) select.bind(std::int64_t{id});
    while (select.step())
        entries.push_back(FavoriteEntry{static_cast<int>(select.integer(0)), select.text(1), select.text(2)});
    return entries;
}

std::vector<std::string> SiteDatabase::userTags(std::int64_t accountId) {
    std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT DISTINCT tag FROM favorite_tags WHERE account_id = ? ORDER BY tag");
    select.bind(accountId);
    std::vector<std::string> tags;
    while (select.step()) tags.push_back(select.text(0));
    return tags;
}

// Categories of the cards this account has favourited, each listed once.
std::vector<std::string> SiteDatabase::userCategories(std::int64_t accountId) {
    std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT DISTINCT k.category FROM favorites f JOIN card_categories k "
                          "ON k.card_id = f.card_id WHERE f.account_id = ? ORDER BY k.category");
    select.bind(accountId);
    std::vector<std::string> names;
    while (select.step()) names.push_back(select.text(0));
    return names;
}

std::vector<SavedPageRow> SiteDatabase::savedPages(std::int64_t accountId) {
    std::lock_guard lock(mutex_);
    // The LEFT JOIN leaves h.page_id NULL for every page but the account's homepage, so the fourth
    // column is 1 only there.
    Statement select(db_, "SELECT p.id, p.title, p.search_params, h.page_id IS NOT NULL "
                          "FROM saved_pages p LEFT JOIN homepages h "
                          "ON h.account_id = p.account_id AND h.page_id = p.id "
                          "WHERE p.account_id = ? ORDER BY p.id");
    select.bind(accountId);
    std::vector<SavedPageRow> pages;
    while (select.step()) pages.push_back(readSavedPage(select));
    return pages;
}

SavedPageRow SiteDatabase::createSavedPage(std::int64_t accountId, const std::string& title,
                                           const std::string& searchParams) {
    std::lock_guard lock(mutex_);
    Statement(db_, "INSERT INTO saved_pages (account_id, title, search_params) VALUES (?, ?, ?)")
        .bind(accountId)
        .bind(title)
        .bind(searchParams)
        .run();
    // The row is built from the inputs, not read back; a new page is never the homepage.
    return SavedPageRow{sqlite3_last_insert_rowid(db_), title, searchParams, false};
}

// Matching on the account too means a page of another account is neither renamed nor reported as
// renamed.
bool SiteDatabase::renameSavedPage(std::int64_t accountId, std::int64_t pageId, const std::string& title) {
    std::lock_guard lock(mutex_);
    Statement(db_, "UPDATE saved_pages SET title = ? WHERE id = ? AND account_id = ?")
        .bind(title)
        .bind(pageId)
        .bind(accountId)
        .run();
    return sqlite3_changes(db_) > 0;
}

// A deleted page also stops being the homepage, so homepage() does not point at a removed page.
bool SiteDatabase::deleteSavedPage(std::int64_t accountId, std::int64_t pageId) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    Statement(db_, "DELETE FROM saved_pages WHERE id = ? AND account_id = ?")
        .bind(pageId)
        .bind(accountId)
        .run();
    if (sqlite3_changes(db_) == 0) return false;
    Statement(db_, "DELETE FROM homepages WHERE account_id = ? AND page_id = ?")
        .bind(accountId)
        .bind(pageId)
        .run();
    transaction.commit();
    return true;
}

// The page must belong to the account; INSERT OR REPLACE on the account key keeps one homepage per
// account, replacing any earlier one.
bool SiteDatabase::setHomepage(std::int64_t accountId, std::int64_t pageId) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    if (!Statement(db_, "SELECT 1 FROM saved_pages WHERE id = ? AND account_id = ?")
             .bind(pageId)
             .bind(accountId)
             .step())
        return false;
    Statement(db_, "INSERT OR REPLACE INTO homepages (account_id, page_id) VALUES (?, ?)")
        .bind(accountId)
        .bind(pageId)
        .run();
    transaction.commit();
    return true;
}

// Clearing when none is set changes nothing.
void SiteDatabase::clearHomepage(std::int64_t accountId) {
    std::lock_guard lock(mutex_);
    Statement(db_, "DELETE FROM homepages WHERE account_id = ?").bind(accountId).run();
}

std::optional<SavedPageRow> SiteDatabase::homepage(std::int64_t accountId) {
    std::lock_guard lock(mutex_);
    // The constant 1 fills the homepage flag that readSavedPage reads.
    Statement select(db_, "SELECT p.id, p.title, p.search_params, 1 FROM homepages h "
                          "JOIN saved_pages p ON p.id = h.page_id AND p.account_id = h.account_id "
                          "WHERE h.account_id = ?");
    select.bind(accountId);
    if (!select.step()) return std::nullopt;
    return readSavedPage(select);
}

// Newest submission first; equal times fall back to the higher id first.
std::vector<SubmissionRow> SiteDatabase::submissions(std::int64_t accountId) {
    std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT outcome, title, submitted_at, published_at, feedback FROM submissions "
                          "WHERE account_id = ? ORDER BY submitted_at DESC, id DESC");
    select.bind(accountId);
    std::vector<SubmissionRow> rows;
    while (select.step()) {
        SubmissionRow row;
        // The stored integer becomes the enumeration as is, holding whatever addSubmission wrote.
        row.outcome = static_cast<SubmissionOutcome>(select.integer(0));
        row.title = select.text(1);
        row.submittedAt = select.integer(2);
        // A NULL published time leaves publishedAt empty.
        if (!select.isNull(3)) row.publishedAt = select.integer(3);
        row.feedback = select.text(4);
        rows.push_back(std::move(row));
    }
    return rows;
}

void SiteDatabase::addSubmission(std::int64_t accountId, const SubmissionRow& submission) {
    std::lock_guard lock(mutex_);
    Statement insert(db_, "INSERT INTO submissions (account_id, outcome, title, submitted_at, "
                          "published_at, feedback) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(accountId).bind(static_cast<std::int64_t>(submission.outcome)).bind(submission.title);
    insert.bind(submission.submittedAt);
    // bindNull still advances the parameter count, so feedback lands in the sixth place either
    // way.
    if (submission.publishedAt) insert.bind(*submission.publishedAt);
    else insert.bindNull();
    insert.bind(submission.feedback).run();
}

}  // namespace demosite
