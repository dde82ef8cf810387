#pragma once
// WebPageDocument: a page parsed by libxml2's forgiving HTML parser, with the
// few things the headless web view needs from it: the title, the base
// address, the visible text in blocks, the inner HTML of an element, and
// what clicking an element does (follow a link, submit a form with its
// fields). No network access and no entity loading happen while parsing.
//
// Immutable after parse(); one thread at a time.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct WebPageFormSubmission {
    std::string action;  // as written; "" submits to the page's own address
    std::string method;  // "GET" or "POST"
    std::vector<std::pair<std::string, std::string>> fields;
};

struct WebPageActivation {
    enum class Kind { none, link, form };
    Kind kind = Kind::none;
    std::string href;  // the link's address as written
    WebPageFormSubmission form;
};

class WebPageDocument final {
public:
    // `encoding`: the response's character set (nullopt: from the page, else UTF-8).
    static std::unique_ptr<WebPageDocument> parse(const std::string& bytes,
                                                  const std::optional<std::string>& encoding);
    ~WebPageDocument();

    // The <title> text with white space collapsed; "" without one.
    std::string title() const;
    // The first <base href>, "" without one.
    std::string baseHref() const;
    // The text of the body, one entry per block (paragraph, heading, list item...).
    std::vector<std::string> textBlocks() const;
    // The markup inside the element with that id; nullopt when there is none.
    std::optional<std::string> innerHTMLOfElementWithId(const std::string& id) const;
    // What a click on the element with that id does (a link, a submit button or a form).
    WebPageActivation activationOfElementWithId(const std::string& id) const;
    // The addresses of the page's links, in document order.
    std::vector<std::string> linkHrefs() const;

private:
    struct Tree;
    explicit WebPageDocument(std::unique_ptr<Tree> tree);
    std::unique_ptr<Tree> tree_;
};
