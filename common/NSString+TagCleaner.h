#pragma once
// Turning free comma-separated text into a clean list of tags, as the user's
// tags, excluded words and submitter names are kept.
//
// tags(): the text in lower case, split at every ",", each piece trimmed of
// white space and line ends, empty pieces and repeats dropped, sorted in the
// user's locale ignoring case. cleanTags(): those tags joined with ", ".
// Pure; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

struct NSStringTagCleaner {
    static std::vector<std::string> tags(std::string_view text);
    static std::string cleanTags(std::string_view text);
};
