/*
 * Renders notes and tags as one log line, with "(null)" for any absent text.
 */
#include "common/QDNotesTags.h"

#include <fmt/format.h>

std::string QDNotesTags::description() const {
    return fmt::format("<QDNotesTags notes={} tags={}>", notes_.value_or("(null)"), tags_.value_or("(null)"));
}
