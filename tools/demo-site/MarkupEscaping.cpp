/*
 * Replaces each markup character and the carriage return with its reference, and copies every
 * other byte unchanged, including non-ASCII ones.
 */
#include "tools/demo-site/MarkupEscaping.h"

namespace demosite {

std::string escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\r': out += "&#13;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace demosite
