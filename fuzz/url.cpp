// links: platform_foundation
// URL parsing and resolution. The first line is parsed as a base URL, the rest
// as a reference resolved against it (against nothing when the base does not
// parse). Every part of both is read; a resolved URL's text must parse again
// to the same text, and the same input must make an equal URL.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/NSURL.h"

namespace {

void readEveryPart(const std::shared_ptr<NSURL>& url) {
    if (!url) return;
    (void)url->scheme();
    (void)url->user();
    (void)url->password();
    (void)url->host();
    (void)url->port();
    (void)url->path();
    (void)url->query();
    (void)url->fragment();
    (void)url->lastPathComponent();
    (void)url->pathComponents();
    (void)url->isFileURL();
    (void)url->description();
    (void)url->absoluteURL();
    if (auto longer = url->URLByAppendingPathComponent("a b%/c")) (void)longer->path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const std::string_view baseText = input.takeLine();
    const std::string_view referenceText = input.rest();

    const auto base = NSURL::URLWithString(baseText);
    readEveryPart(base);
    const auto url = NSURL::URLWithString(referenceText, base);
    readEveryPart(url);
    if (!url) return 0;

    const auto again = NSURL::URLWithString(referenceText, base);
    fuzzCheck(again && again->isEqual(*url) && again->hash() == url->hash(), "the same text makes an equal URL");

    // Against a relative base, or none, the text may resolve to nothing at all.
    if (url->absoluteString().empty()) return 0;
    const auto reread = NSURL::URLWithString(url->absoluteString());
    fuzzCheck(reread != nullptr, "a resolved URL's text parses");
    fuzzCheck(reread->absoluteString() == url->absoluteString(), "a resolved URL's text reads back unchanged");
    fuzzCheck(reread->path() == url->path() && reread->host() == url->host() && reread->query() == url->query(),
              "a resolved URL's text reads back to the same parts");
    return 0;
}
