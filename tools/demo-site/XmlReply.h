#pragma once
// Writes the XML documents the site answers with: a declaration, one root
// element, nested elements with escaped text. Text is written inline, exactly as
// given (a reader keeps the line breaks of a note), and carriage returns are
// written as character references so XML's line-end folding cannot change them.
// A value used by one request thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demosite {

class XmlReply {
public:
    explicit XmlReply(std::string_view root);

    void open(std::string_view name);
    void close();
    void element(std::string_view name, std::string_view text);
    void element(std::string_view name, std::int64_t value);
    // Flags are written "1" or "0".
    void flag(std::string_view name, bool value) { element(name, std::string_view(value ? "1" : "0")); }

    // Closes every open element and returns the document.
    std::string finish();

private:
    void indent();

    std::string text_;
    std::vector<std::string> open_;
};

// The whole reply of a call that only says whether it worked, with a message.
std::string successReply(bool success, std::string_view message = {});

}  // namespace demosite
