/*
 * Tests UIPasteboard: the general pasteboard with its mirror callback and change count,
 * replacement of items, and named pasteboards that are looked up, made on request and removed.
 * General and named pasteboards are found through the same pasteboardWithName call, whose second
 * argument says whether a missing pasteboard is made.
 */
#include "platform/ui/UIPasteboard.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSURL.h"

TEST(UIPasteboard, GeneralPasteboardHoldsTheLastCopiedValue) {
    auto general = UIPasteboard::generalPasteboard();
    EXPECT_EQ(UIPasteboard::pasteboardWithName(UIPasteboardNameGeneral, false), general);
    std::string mirrored;
    // The mirror hears each string set on the general pasteboard; it is reset to null before the
    // test ends, so no later call writes into this test's local.
    UIPasteboard::setGeneralPasteboardMirror([&](const std::string& text) { mirrored = text; });
    const long before = general->changeCount();
    general->setString("copied text");
    EXPECT_EQ(general->string(), "copied text");
    EXPECT_EQ(mirrored, "copied text");
    // Each set counts as one change.
    EXPECT_EQ(general->changeCount(), before + 1);
    general->setURL(NSURL::URLWithString("https://example.org/a"));
    EXPECT_FALSE(general->string()) << "setting replaces the item";
    ASSERT_TRUE(general->URL());
    EXPECT_EQ(general->URL()->absoluteString(), "https://example.org/a");
    UIPasteboard::setGeneralPasteboardMirror(nullptr);
    // Removing the general pasteboard empties the instance held here.
    UIPasteboard::removePasteboardWithName(UIPasteboardNameGeneral);
    EXPECT_EQ(general->numberOfItems(), 0u);
}

TEST(UIPasteboard, NamedPasteboardsAreMadeOnRequestAndRemoved) {
    // Without create, a name not yet in use gives null.
    EXPECT_EQ(UIPasteboard::pasteboardWithName("attribution", false), nullptr);
    auto named = UIPasteboard::pasteboardWithName("attribution", true);
    ASSERT_TRUE(named);
    // Data is stored under a type; asking for any other type gives nothing.
    named->setData(NSData::fromString("bytes"), "com.example.bridge");
    EXPECT_EQ(UIPasteboard::pasteboardWithName("attribution", false), named);
    EXPECT_EQ(UIPasteboard::pasteboardWithName("attribution", false)->dataForPasteboardType("com.example.bridge"),
              NSData::fromString("bytes"));
    EXPECT_FALSE(named->dataForPasteboardType("other"));
    UIPasteboard::removePasteboardWithName("attribution");
    EXPECT_EQ(UIPasteboard::pasteboardWithName("attribution", false), nullptr);
    auto unique = UIPasteboard::pasteboardWithUniqueName();
    // Two unique pasteboards get different names.
    EXPECT_NE(unique->name(), UIPasteboard::pasteboardWithUniqueName()->name());
}
