#pragma once
// The user's notes and tags on one favourite card, as the site server sends
// them: two texts, each absent until given (a card made a favourite on this
// device has neither until the user writes some).
//
// A plain value: the favourites table keeps its own copies, so a record can
// be built on the reply queue and handed over without sharing.

#include <optional>
#include <string>

class QDNotesTags {
public:
    QDNotesTags() = default;
    QDNotesTags(std::optional<std::string> notes, std::optional<std::string> tags)
        : notes_(std::move(notes)), tags_(std::move(tags)) {}

    const std::optional<std::string>& notes() const { return notes_; }
    void setNotes(std::optional<std::string> notes) { notes_ = std::move(notes); }
    // One comma-separated text.
    const std::optional<std::string>& tags() const { return tags_; }
    void setTags(std::optional<std::string> tags) { tags_ = std::move(tags); }

    // "<QDNotesTags notes=... tags=...>", "(null)" for an absent text.
    std::string description() const;

    bool operator==(const QDNotesTags&) const = default;

private:
    std::optional<std::string> notes_;
    std::optional<std::string> tags_;
};
