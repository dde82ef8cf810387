/*
 * Builds an XML reply as text, keeping a stack of open element names whose depth sets the indent
 * of each new line. Closing pops the stack, and finish closes whatever is still open in reverse
 * order.
 */
#include "tools/demo-site/XmlReply.h"

#include <fmt/format.h>

#include "tools/demo-site/MarkupEscaping.h"

namespace demosite {

XmlReply::XmlReply(std::string_view root) {
    text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text_ += fmt::format("<{}>", root);
    open_.emplace_back(root);
}

void XmlReply::indent() {
    text_ += '\n';
    // Two spaces per open element: a child of the root is indented two spaces, and its own
    // children four.
    text_.append(open_.size() * 2, ' ');
}

void XmlReply::open(std::string_view name) {
    indent();
    text_ += fmt::format("<{}>", name);
    open_.emplace_back(name);
}

void XmlReply::close() {
    // Closing with nothing open does nothing instead of writing a stray end tag.
    if (open_.empty()) return;
    const std::string name = open_.back();
    open_.pop_back();
    indent();
    text_ += fmt::format("</{}>", name);
}

void XmlReply::element(std::string_view name, std::string_view text) {
    indent();
    text_ += fmt::format("<{0}>{1}</{0}>", name, escapeMarkup(text));
}

void XmlReply::element(std::string_view name, std::int64_t value) {
    element(name, std::string_view(fmt::format("{}", value)));
}

std::string XmlReply::finish() {
    while (!open_.empty()) close();
    text_ += '\n';
    // Moves the text out, so the object holds no document once finish returns.
    return std::move(text_);
}

std::string successReply(bool success, std::string_view message) {
    XmlReply reply("quindara_response");
    reply.flag("success", success);
    reply.element("message", message);
    return reply.finish();
}

}  // namespace demosite
