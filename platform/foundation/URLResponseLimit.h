#pragma once
// The cap on a reply body kept in memory, shared by every client that
// gathers a whole body before it reads it (HTTP operations, the crash
// reporter's and the social client's connections), and the failure a longer
// body ends with: NSURLErrorDataLengthExceedsMaximum in NSURLErrorDomain.
//
// A client checks before it keeps each chunk: against the announced length in
// didReceiveResponse, then against what it holds in didReceiveData, on the
// connection's delegate thread, and cancels its connection as soon as the
// check fails. Because a URL connection pauses its transfer while its
// delegate has not yet taken what was read (about a megabyte), a client that
// keeps each chunk within that call never holds more than the limit, however
// fast or long the reply. Pure functions: safe from any thread.

#include <cstdint>
#include <memory>

class NSError;
class NSURL;
class NSURLResponse;

// Room to spare over the largest reply this system expects.
inline constexpr uint64_t kURLDefaultMaximumResponseLength = uint64_t{32} << 20;

// The cap on a reply that is parsed whole into values (JSON, property
// lists). Parsing expands the text: about 9 times for an everyday Graph page,
// and up to about 30 times for a reply built to do so (a long array of
// one-digit numbers, each a value of 40 bytes), with the callers' own copies
// on top; at this cap the parsed form of any reply stays far under 256 MB.
// The social network's Graph replies and the crash reporter's JSON and
// property-list replies use it.
inline constexpr uint64_t kURLParsedResponseMaximumLength = uint64_t{4} << 20;

// Whether a body holding `held` bytes would pass `limit` with `arriving` more.
bool URLResponseBodyExceedsLimit(uint64_t held, uint64_t arriving, uint64_t limit);
// Whether `response` announces a body longer than `limit` (false when it
// announces none).
bool URLResponseAnnouncesMoreThan(const NSURLResponse* response, uint64_t limit);
// The failure of such a body: "The response body is longer than the limit of
// <limit> bytes kept in memory.", with the failing URL when there is one.
std::shared_ptr<NSError> URLResponseTooLongError(uint64_t limit, const std::shared_ptr<NSURL>& URL);
