#include "platform/foundation/NSURL.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/Value.h"

namespace {

struct Resolution {
    const char* reference;
    const char* expected;
};

void expectResolutions(const Resolution* rows, std::size_t count) {
    auto base = NSURL::URLWithString("http://a/b/c/d;p?q");
    ASSERT_NE(base, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(std::string("reference \"") + rows[i].reference + "\"");
        auto url = NSURL::URLWithString(rows[i].reference, base);
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->absoluteString(), rows[i].expected);
        EXPECT_EQ(url->relativeString(), rows[i].reference);
    }
}

}  // namespace

TEST(NSURL, ResolvesTheNormalExamplesOfReferenceResolution) {
    const std::array<Resolution, 23> rows{{
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
    }};
    expectResolutions(rows.data(), rows.size());
}

TEST(NSURL, ResolvesTheAbnormalExamplesOfReferenceResolution) {
    const std::array<Resolution, 19> rows{{
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    }};
    expectResolutions(rows.data(), rows.size());
}

TEST(NSURL, ResolvesAgainstABaseWhosePathEndsInASlash) {
    auto api = NSURL::URLWithString("http://example.com/api/");
    EXPECT_EQ(NSURL::URLWithString("cards/popular", api)->absoluteString(), "http://example.com/api/cards/popular");
    auto bare = NSURL::URLWithString("http://example.com");
    EXPECT_EQ(NSURL::URLWithString("cards", bare)->absoluteString(), "http://example.com/cards");
    // An absolute text ignores the base.
    auto absolute = NSURL::URLWithString("https://other.org/x", api);
    EXPECT_EQ(absolute->absoluteString(), "https://other.org/x");
    EXPECT_EQ(absolute->baseURL(), nullptr);
    // A relative URL keeps its base and reports the resolved parts.
    auto relative = NSURL::URLWithString("test_login?x=1", api);
    EXPECT_EQ(relative->baseURL(), api);
    EXPECT_EQ(relative->host(), "example.com");
    EXPECT_EQ(relative->path(), "/api/test_login");
    EXPECT_EQ(relative->query(), "x=1");
    EXPECT_EQ(relative->description(), "test_login?x=1 -- http://example.com/api/");
    EXPECT_EQ(relative->absoluteURL()->absoluteString(), "http://example.com/api/test_login?x=1");
    EXPECT_EQ(relative->absoluteURL()->baseURL(), nullptr);
}

TEST(NSURL, MalformedTextGivesNoURL) {
    struct Row {
        const char* name;
        const char* text;
    };
    const std::array<Row, 23> rows{{
        {"empty", ""},
        {"blank in host", "http://a b/"},
        {"blank in path", "http://a/b c"},
        {"non-ASCII", "http://a/caf\xC3\xA9"},
        {"control character", "http://a/\tb"},
        {"angle brackets", "http://a/<b>"},
        {"percent without digits", "http://a/100%"},
        {"percent with one digit", "http://a/%2"},
        {"bad escape", "http://a/%zz"},
        {"port not a number", "http://a:port/"},
        {"port too large", "http://a:70000/"},
        {"unclosed address literal", "http://[::1/"},
        {"second fragment mark", "http://a/#x#y"},
        {"scheme starting with a digit", "1http://a/"},
        {"colon in a first relative segment", "://x"},
        {"quote", "http://a/\"q\""},
        {"bad escape in the host", "http://a%zz/"},
        {"bad escape in the user", "http://u%z@a/"},
        {"second at sign", "http://u@v@a/"},
        {"empty address literal", "http://[]/"},
        {"text after an address literal", "http://[::1]x/"},
        {"colon in a first relative segment after an escape", "a%41:b"},
        {"blank in the query", "http://a/?q=a b"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSURL::URLWithString(row.text), nullptr);
        if (*row.text) {
            EXPECT_EQ(NSURL::URLWithString(row.text, NSURL::URLWithString("http://base/")), nullptr);
        }
    }
    // Empty text refers to the base itself.
    EXPECT_EQ(NSURL::URLWithString("", NSURL::URLWithString("http://base/"))->absoluteString(), "http://base/");
}

TEST(NSURL, ReportsItsParts) {
    auto url = NSURL::URLWithString("https://ann:p%40ss@Example.com:8443/a%20b/c/?q=1&r=%5B#frag");
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "ann");
    EXPECT_EQ(url->password(), "p@ss");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a b/c");
    EXPECT_EQ(url->query(), "q=1&r=%5B");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->lastPathComponent(), "c");
    EXPECT_EQ(url->pathComponents(), (std::vector<std::string>{"/", "a b", "c"}));
    EXPECT_FALSE(url->isFileURL());

    auto plain = NSURL::URLWithString("http://a");
    EXPECT_EQ(plain->path(), "");
    EXPECT_EQ(plain->port(), std::nullopt);
    EXPECT_EQ(plain->query(), std::nullopt);
    EXPECT_EQ(plain->user(), std::nullopt);
    EXPECT_EQ(NSURL::URLWithString("http://a/?")->query(), "");
    EXPECT_EQ(NSURL::URLWithString("http://a:/")->port(), std::nullopt);
    EXPECT_EQ(NSURL::URLWithString("http://@a/")->user(), "");
    EXPECT_EQ(NSURL::URLWithString("http:///x")->host(), std::nullopt);
    EXPECT_EQ(NSURL::URLWithString("http://a/x")->relativeString(), "http://a/x");
    EXPECT_EQ(NSURL::URLWithString("http://[::1]:80/")->host(), "::1");
    EXPECT_EQ(NSURL::URLWithString("http://a/")->lastPathComponent(), "/");
    // Query strings use brackets in field names.
    auto query = NSURL::URLWithString("http://a/p?user[tags][]=a&user[name]=n");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->query(), "user[tags][]=a&user[name]=n");
}

TEST(NSURL, AppendsPathComponents) {
    struct Row {
        const char* url;
        const char* component;
        const char* expected;
    };
    const std::array<Row, 6> rows{{
        {"http://x/api", "", "http://x/api/"},
        {"http://x/api/", "", "http://x/api/"},
        {"http://x", "", "http://x/"},
        {"http://x/api", "cards", "http://x/api/cards"},
        {"http://x/a?q=1#f", "b c", "http://x/a/b%20c?q=1#f"},
        {"http://x/a/", "100%", "http://x/a/100%25"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.url) + " + \"" + row.component + "\"");
        auto url = NSURL::URLWithString(row.url)->URLByAppendingPathComponent(row.component);
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->absoluteString(), row.expected);
    }
}

TEST(NSURL, FileURLsEscapeThePathAndMarkFolders) {
    auto file = NSURL::fileURLWithPath("/tmp/a b/c.png", false);
    EXPECT_EQ(file->absoluteString(), "file:///tmp/a%20b/c.png");
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->path(), "/tmp/a b/c.png");
    EXPECT_EQ(file->host(), std::nullopt);
    EXPECT_EQ(NSURL::fileURLWithPath("/tmp/dir", true)->absoluteString(), "file:///tmp/dir/");
    EXPECT_EQ(NSURL::fileURLWithPath("/")->absoluteString(), "file:///");
    EXPECT_TRUE(NSURL::URLWithString("FILE:///x")->isFileURL());
}

TEST(NSURL, EqualityComparesTextAndBase) {
    auto base = NSURL::URLWithString("http://a/b/");
    auto otherBase = NSURL::URLWithString("http://a/c/");
    auto one = NSURL::URLWithString("x", base);
    EXPECT_TRUE(one->isEqual(*NSURL::URLWithString("x", NSURL::URLWithString("http://a/b/"))));
    EXPECT_FALSE(one->isEqual(*NSURL::URLWithString("x", otherBase)));
    EXPECT_FALSE(one->isEqual(*NSURL::URLWithString("http://a/b/x")));  // same place, other text
    EXPECT_EQ(one->hash(), NSURL::URLWithString("x", base)->hash());
    // Values holding URLs compare through the URLs.
    EXPECT_EQ(Value(NSURL::URLWithString("http://a/")), Value(NSURL::URLWithString("http://a/")));
    EXPECT_NE(Value(NSURL::URLWithString("http://a/")), Value(NSURL::URLWithString("http://b/")));
    EXPECT_EQ(Value(NSURL::URLWithString("http://a/")).description(), "http://a/");
}
