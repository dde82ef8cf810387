#pragma once
// What an alert is given to show is cut to what a person reads in one
// glance, before anything measures or lays it out. Alert texts often come
// from outside (a server's refusal, a broadcast message); laying out a text
// of megabytes takes seconds to minutes and gigabytes of memory, and nobody
// reads past a few paragraphs in a modal panel anyway.
//
// The bound: at most kAlertTextMaxCharacters characters (code points) and at
// most kAlertTextMaxLines lines (a line ends at "\n", "\r\n", "\r", U+2028
// or U+2029). A longer text is cut on a character boundary (at the end of a
// user-perceived character, and at a space shortly before the cut when there
// is one), loses the blanks at its new end and ends in "…". A text within
// the bound comes back unchanged, byte for byte; one whose excess is only
// blank loses that excess and gets no "…".
//
// Pure function; safe from any thread. Bytes that are not UTF-8 count as one
// character each and are never split from their neighbours.

#include <cstddef>
#include <string>
#include <string_view>

// A thousand characters wrap to some twenty-five lines in a 300-point alert,
// about as much as still reads as a message; twenty lines of text plus a
// title and buttons still fit a landscape screen.
inline constexpr std::size_t kAlertTextMaxCharacters = 1000;
inline constexpr std::size_t kAlertTextMaxLines = 20;

std::string limitAlertText(std::string_view text);
