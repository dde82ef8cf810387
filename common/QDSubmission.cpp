/*
 * Prints each kind of submission for logs, with "(null)" for an absent title, date or feedback.
 * The base's describe() handles the date case for all three printers.
 */
#include "common/QDSubmission.h"

#include <fmt/format.h>

std::string QDSubmission::describe(const std::optional<NSDate>& date) { return date ? date->description() : "(null)"; }

std::string QDAcceptedSubmission::description() const {
    // Only the accepted kind has a publish date; it is printed before the submit date.
    return fmt::format("<QDAcceptedSubmission title={} published={} submitted={}>", title().value_or("(null)"),
                       describe(published_), describe(submitted()));
}

std::string QDPendingSubmission::description() const {
    return fmt::format("<QDPendingSubmission title={} submitted={}>", title().value_or("(null)"),
                       describe(submitted()));
}

std::string QDRejectedSubmission::description() const {
    return fmt::format("<QDRejectedSubmission title={} submitted={} feedback={}>", title().value_or("(null)"),
                       describe(submitted()), feedback_.value_or("(null)"));
}
