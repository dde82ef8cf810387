/*
 * Parses HTML bytes with libxml2's recovering HTML parser into a tree that the document owns
 * through Tree, then answers queries by walking that tree. The queries cover the title, the base
 * href, readable text blocks, the inner HTML of an element by id, what activating an element by id
 * would do, and the link targets. Every query starts at the root element and uses findNode's
 * depth-first, document-order walk, so "first" means first in the source. A failed parse leaves
 * doc null, and root() then turns every query into an empty or absent result.
 */
#include "platform/ui/WebPageDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <cstring>
#include <functional>

// Frees the libxml2 document along with the WebPageDocument; doc stays null if parsing failed.
struct WebPageDocument::Tree {
    ~Tree() {
        if (doc) xmlFreeDoc(doc);
    }
    xmlDocPtr doc = nullptr;
};

namespace {

// Tag names match case-insensitively, so <TITLE> counts as title; null and non-element nodes never
// match.
bool isElement(xmlNodePtr node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && node->name &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// xmlGetProp returns a copy the caller must free; it is copied into a std::string first. A missing
// attribute reads as empty, so code that must tell it apart from an empty value uses hasAttribute.
std::string attribute(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool hasAttribute(xmlNodePtr node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string lowercase(std::string text) {
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Runs of white space become one space; none at either end.
std::string collapseSpace(const std::string& text) {
    std::string out;
    // `space` is set only once text has been written, and a pending space goes out only before the
    // next character, so " a \n b " becomes "a b".
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

// Depth first, document order; stops when `visit` returns true.
xmlNodePtr findNode(xmlNodePtr node, const std::function<bool(xmlNodePtr)>& visit) {
    // Covers `node` and its following siblings, descending only into element children. A visitor
    // that always returns false turns this into a full traversal, as in linkHrefs and formFields.
    for (; node; node = node->next) {
        if (visit(node)) return node;
        if (node->type == XML_ELEMENT_NODE)
            if (auto found = findNode(node->children, visit)) return found;
    }
    return nullptr;
}

xmlNodePtr root(const xmlDocPtr doc) { return doc ? xmlDocGetRootElement(doc) : nullptr; }

std::string textContent(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (!content) return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

// Elements that end a text block in textBlocks; empty ones like br and hr still split the text
// around them.
bool isBlock(xmlNodePtr node) {
    static const char* const blocks[] = {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "tr", "br",
                                         "pre", "blockquote", "form", "table", "ul", "ol", "section",
                                         "article", "header", "footer", "nav", "dt", "dd", "hr"};
    for (const char* name : blocks)
        if (isElement(node, name)) return true;
    return false;
}

// collectText skips these subtrees whole, children included.
bool isHidden(xmlNodePtr node) {
    return isElement(node, "script") || isElement(node, "style") || isElement(node, "head") ||
           isElement(node, "noscript") || isElement(node, "template") ||
           (isElement(node, "input") && lowercase(attribute(node, "type")) == "hidden");
}

// Text and CDATA gather in `current` across inline elements, and a block element flushes before
// and after its contents. So "<p>Hi <b>there</b></p>x" yields the block "Hi there" and leaves "x"
// pending for the caller. Comments and other node kinds add nothing.
void collectText(xmlNodePtr node, std::string& current, std::vector<std::string>& blocks) {
    auto flush = [&] {
        auto text = collapseSpace(current);
        if (!text.empty()) blocks.push_back(text);
        current.clear();
    };
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content) current += reinterpret_cast<const char*>(node->content);
            continue;
        }
        if (node->type != XML_ELEMENT_NODE || isHidden(node)) continue;
        const bool block = isBlock(node);
        if (block) flush();
        if (isElement(node, "input") || isElement(node, "button")) {
            // Buttons show their label; text fields their value.
            auto value = attribute(node, "value");
            // The bracketed value comes before the element's own children, so a button with a
            // value and a label shows both.
            if (!value.empty()) current += " [" + value + "] ";
        }
        collectText(node->children, current, blocks);
        if (block) flush();
    }
}

xmlNodePtr elementWithId(xmlDocPtr doc, const std::string& id) {
    // The first element in document order whose id matches exactly; later elements with the same
    // id are never found.
    return findNode(root(doc), [&](xmlNodePtr node) {
        return node->type == XML_ELEMENT_NODE && hasAttribute(node, "id") && attribute(node, "id") == id;
    });
}

// Starts at the node itself, so an <a> is its own enclosing anchor.
xmlNodePtr enclosing(xmlNodePtr node, const char* name) {
    for (; node; node = node->parent)
        if (isElement(node, name)) return node;
    return nullptr;
}

// A <button> with no type submits, as do inputs of type submit or image; reset and plain buttons
// do not.
bool isSubmitControl(xmlNodePtr node) {
    if (isElement(node, "button")) {
        auto type = lowercase(attribute(node, "type"));
        return type.empty() || type == "submit";
    }
    if (isElement(node, "input")) {
        auto type = lowercase(attribute(node, "type"));
        return type == "submit" || type == "image";
    }
    return false;
}

// The fields a browser would send for `form` when `submitter` (may be null) was clicked.
std::vector<std::pair<std::string, std::string>> formFields(xmlNodePtr form, xmlNodePtr submitter) {
    std::vector<std::pair<std::string, std::string>> fields;
    // Only named, enabled descendants of the form are sent, in document order. Checked checkboxes
    // and radios send their value ("on" if none is given), button-like inputs and buttons send
    // only when they are the submitter, and file inputs never send. Any other input sends its
    // value attribute.
    findNode(form->children, [&](xmlNodePtr node) {
        if (node->type != XML_ELEMENT_NODE || !hasAttribute(node, "name") || hasAttribute(node, "disabled"))
            return false;
        const std::string name = attribute(node, "name");
        if (isElement(node, "input")) {
            const auto type = lowercase(attribute(node, "type"));
            if (type == "checkbox" || type == "radio") {
                if (hasAttribute(node, "checked"))
                    fields.emplace_back(name, hasAttribute(node, "value") ? attribute(node, "value") : "on");
            } else if (type == "submit" || type == "image" || type == "button" || type == "reset") {
                if (node == submitter) fields.emplace_back(name, attribute(node, "value"));
            } else if (type != "file") {
                fields.emplace_back(name, attribute(node, "value"));
            }
        } else if (isElement(node, "button")) {
            if (node == submitter) fields.emplace_back(name, attribute(node, "value"));
        } else if (isElement(node, "textarea")) {
            fields.emplace_back(name, textContent(node));
        } else if (isElement(node, "select")) {
            // The first option marked selected wins, else the first option; its value attribute is
            // sent, or else its collapsed text. A select with no options sends nothing.
            xmlNodePtr chosen = nullptr;
            xmlNodePtr first = nullptr;
            findNode(node->children, [&](xmlNodePtr option) {
                if (!isElement(option, "option")) return false;
                if (!first) first = option;
                if (hasAttribute(option, "selected")) chosen = option;
                return chosen != nullptr;
            });
            if (!chosen) chosen = first;
            if (chosen)
                fields.emplace_back(name, hasAttribute(chosen, "value") ? attribute(chosen, "value")
                                                                        : collapseSpace(textContent(chosen)));
        }
        return false;
    });
    return fields;
}

}  // namespace

WebPageDocument::WebPageDocument(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
WebPageDocument::~WebPageDocument() = default;

std::unique_ptr<WebPageDocument> WebPageDocument::parse(const std::string& bytes,
                                                        const std::optional<std::string>& encoding) {
    auto tree = std::make_unique<Tree>();
    // RECOVER keeps going through malformed markup, the two quiet flags drop diagnostics, and
    // NONET forbids network fetches while parsing.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    // An empty page is still a page (with an empty title).
    const std::string& text = bytes.empty() ? std::string("<html></html>") : bytes;
    // htmlReadMemory takes an int length, so input is cut at INT32_MAX bytes. A null encoding
    // leaves detection to libxml2.
    tree->doc = htmlReadMemory(text.data(), int(std::min<std::size_t>(text.size(), INT32_MAX)), nullptr,
                               encoding ? encoding->c_str() : nullptr, options);
    return std::unique_ptr<WebPageDocument>(new WebPageDocument(std::move(tree)));
}

std::string WebPageDocument::title() const {
    // The first <title> anywhere in the tree, with white space collapsed; without one the result
    // is empty.
    auto node = findNode(root(tree_->doc), [](xmlNodePtr n) { return isElement(n, "title"); });
    return node ? collapseSpace(textContent(node)) : std::string();
}

std::string WebPageDocument::baseHref() const {
    auto node = findNode(root(tree_->doc),
                         [](xmlNodePtr n) { return isElement(n, "base") && hasAttribute(n, "href"); });
    // The href is returned as written, unresolved.
    return node ? attribute(node, "href") : std::string();
}

std::vector<std::string> WebPageDocument::textBlocks() const {
    std::vector<std::string> blocks;
    std::string current;
    auto body = findNode(root(tree_->doc), [](xmlNodePtr n) { return isElement(n, "body"); });
    // Only the first <body> is read. Text still in `current` after the last block becomes the
    // final block.
    if (body) collectText(body->children, current, blocks);
    auto last = collapseSpace(current);
    if (!last.empty()) blocks.push_back(last);
    return blocks;
}

std::optional<std::string> WebPageDocument::innerHTMLOfElementWithId(const std::string& id) const {
    auto node = elementWithId(tree_->doc, id);
    if (!node) return std::nullopt;
    std::string html;
    xmlBufferPtr buffer = xmlBufferCreate();
    // Each child is dumped into the emptied buffer and appended, so nothing repeats. An element
    // with no children yields an empty string, not nullopt.
    for (auto child = node->children; child; child = child->next) {
        xmlBufferEmpty(buffer);
        htmlNodeDump(buffer, tree_->doc, child);
        html.append(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    }
    xmlBufferFree(buffer);
    return html;
}

WebPageActivation WebPageDocument::activationOfElementWithId(const std::string& id) const {
    WebPageActivation activation;
    auto node = elementWithId(tree_->doc, id);
    if (!node) return activation;
    // A link wins over a form: an element with an <a href> anywhere among its ancestors reports
    // that link, even inside a form.
    if (auto anchor = enclosing(node, "a"); anchor && hasAttribute(anchor, "href")) {
        activation.kind = WebPageActivation::Kind::link;
        activation.href = attribute(anchor, "href");
        return activation;
    }
    // Only the form itself or a submit control inside one submits; any other element, such as a
    // text field, yields the default activation.
    xmlNodePtr form = isElement(node, "form") ? node : (isSubmitControl(node) ? enclosing(node, "form") : nullptr);
    if (!form) return activation;
    activation.kind = WebPageActivation::Kind::form;
    activation.form.action = attribute(form, "action");
    // Any method other than "post" in some letter case, including none, gives GET.
    activation.form.method = lowercase(attribute(form, "method")) == "post" ? "POST" : "GET";
    // Activating the form itself has no submitter, so no button's name and value are sent.
    activation.form.fields = formFields(form, form == node ? nullptr : node);
    return activation;
}

std::vector<std::string> WebPageDocument::linkHrefs() const {
    std::vector<std::string> hrefs;
    // Every <a href> in document order, with duplicates kept and hrefs unresolved.
    findNode(root(tree_->doc), [&](xmlNodePtr n) {
        if (isElement(n, "a") && hasAttribute(n, "href")) hrefs.push_back(attribute(n, "href"));
        return false;
    });
    return hrefs;
}
