/*
 * Checks the site's sealed-token functions against tokens made by sealForSite: a round trip,
 * refusal with a reason for broken tokens, splitting the opened text into credentials, and
 * matching the sealed path to the request. All tests share one 2048-bit RSA key from keyPair. Its
 * public PEM is used for sealing and the key itself for opening.
 */
#include "tools/demo-site/SealedToken.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <memory>

#include "tests/demo-site/SealForTest.h"

namespace {

struct KeyPair {
    // EVP_RSA_gen makes a full key pair, so this also holds the private half that openSealedToken
    // needs. It is never freed and lasts until exit.
    EVP_PKEY* key = nullptr;
    std::string publicPem;
};

// One RSA key for the whole suite: making keys is the slow part.
const KeyPair& keyPair() {
    static const KeyPair pair = [] {
        KeyPair made;
        made.key = EVP_RSA_gen(2048);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, made.key);
        char* data = nullptr;
        // The returned pointer is into the BIO's own buffer and has no terminating NUL, so it is
        // copied by length before BIO_free.
        const long length = BIO_get_mem_data(bio, &data);
        made.publicPem.assign(data, static_cast<std::size_t>(length));
        BIO_free(bio);
        return made;
    }();
    return pair;
}

}  // namespace

TEST(SealedToken, OpensWhatTheClientSealed) {
    // The cases are a header-shaped text, multi-byte UTF-8, 2048 bytes, and an empty text. The
    // trace shows the size because the texts can be long.
    for (const std::string& text : {std::string("demo\ndemo\n/categories"), std::string("ü ß 東京"),
                                   std::string(2048, 'x'), std::string()}) {
        SCOPED_TRACE(text.size());
        std::string reason;
        const auto opened = demosite::openSealedToken(keyPair().key, sealForSite(keyPair().publicPem, text), &reason);
        ASSERT_TRUE(opened) << reason;
        EXPECT_EQ(*opened, text);
    }
}

TEST(SealedToken, RefusesTokensItCannotOpenWithAReason) {
    const std::string good = sealForSite(keyPair().publicPem, "demo\ndemo\n/profile");
    const std::size_t colon = good.find(':');
    std::string wrongKey = good;
    // A 2048-bit key seals a 256-byte session key, which is 344 base64 characters, so the colon
    // sits at 344 and character 172 is changed. Swapping 'A' and 'B' makes sure the character
    // really changes.
    wrongKey[colon / 2] = wrongKey[colon / 2] == 'A' ? 'B' : 'A';
    // A second key, whose public PEM seals a token that the suite's key cannot open.
    EVP_PKEY* otherKey = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, otherKey);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    const std::string otherPem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    EVP_PKEY_free(otherKey);

    struct Row {
        const char* name;
        std::string token;
    };
    // Every row must be refused with a non-empty reason.
    const std::array<Row, 8> rows{{
        {"empty", ""},
        {"no colon", good.substr(0, colon) + good.substr(colon + 1)},
        {"two colons", good + ":"},
        {"not base64", "!!!!:????"},
        {"padding in the middle", "QQ==QQ==:QQ=="},
        {"session key of the wrong size", "QUJD:QUJD"},
        {"session key altered", wrongKey},
        {"sealed for another site", sealForSite(otherPem, "demo\ndemo\n/profile")},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string reason;
        EXPECT_FALSE(demosite::openSealedToken(keyPair().key, row.token, &reason));
        EXPECT_FALSE(reason.empty());
    }
    std::string reason;
    // This is one byte over the 2048 that the first test opens. Only the refusal is checked here,
    // not the reason.
    const std::string tooLong = sealForSite(keyPair().publicPem, std::string(2049, 'x'));
    EXPECT_FALSE(demosite::openSealedToken(keyPair().key, tooLong, &reason));
}

TEST(SealedToken, SplitsCredentialsAtTheFirstAndLastLineFeed) {
    // The username ends at the first line feed and the path starts after the last one, so any line
    // feeds between them stay in the password. A text with fewer than two line feeds is refused.
    const auto plain = demosite::splitSealedCredentials("ann\nsecret\n/cards/all/all-time/by-date/1?x=1");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->username, "ann");
    EXPECT_EQ(plain->password, "secret");
    EXPECT_EQ(plain->path, "/cards/all/all-time/by-date/1?x=1");
    const auto multiline = demosite::splitSealedCredentials("ann\npass\nword\n/profile");
    ASSERT_TRUE(multiline);
    EXPECT_EQ(multiline->password, "pass\nword");
    const auto empty = demosite::splitSealedCredentials("\n\n/profile");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->username, "");
    EXPECT_EQ(empty->password, "");
    EXPECT_FALSE(demosite::splitSealedCredentials("ann\n/profile"));
    EXPECT_FALSE(demosite::splitSealedCredentials("ann"));
}

TEST(SealedToken, SealedPathMustNameTheRequestItCameWith) {
    struct Row {
        const char* name;
        const char* sealed;
        const char* target;
        bool matches;
    };
    // By these rows, extra leading slashes are ignored, hex case in escapes does not matter, the
    // query must match too, and a bare "/" matches nothing.
    const std::array<Row, 9> rows{{
        {"one slash", "/profile", "profile", true},
        {"two slashes from a base without a final slash", "//profile", "profile", true},
        {"query included", "/cards/all/all-time/by-date/1?authors=ann", "cards/all/all-time/by-date/1?authors=ann", true},
        {"same query escaped differently", "/cards/all/all-time/by-date/1?authors=a%2Cb",
         "cards/all/all-time/by-date/1?authors=a%2cb", true},
        {"another call", "/profile", "submissions", false},
        {"query left out", "/cards/all/all-time/by-date/1", "cards/all/all-time/by-date/1?authors=ann", false},
        {"another query", "/cards/all/all-time/by-date/1?authors=bob", "cards/all/all-time/by-date/1?authors=ann", false},
        {"another page", "/cards/all/all-time/by-date/2", "cards/all/all-time/by-date/1", false},
        {"empty path", "/", "profile", false},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(demosite::sealedPathMatches(row.sealed, row.target), row.matches);
    }
}
