#pragma once
// NSInputStream: a source of bytes read in pieces: over data in memory, over
// a file, or a subclass that makes its bytes on demand (a request body
// assembled from parts).
//
// URL connections read a request's body stream on their run loop's thread,
// after opening it, until read() gives 0 at the end or -1 on failure; they
// close it when the request ends. One reader at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSStream.h"

class NSURL;

class NSInputStream : public NSStream {
public:
    static std::shared_ptr<NSInputStream> inputStreamWithData(NSData data);
    static std::shared_ptr<NSInputStream> inputStreamWithFileAtPath(const std::string& path);
    // nullptr for a URL that is not a file URL.
    static std::shared_ptr<NSInputStream> inputStreamWithURL(const std::shared_ptr<NSURL>& URL);

    // Copies up to `maxLength` bytes into `buffer`: the number copied; 0 at the
    // end (status AtEnd) or for a closed stream; -1 on failure (streamError())
    // or when the stream was never opened.
    virtual long read(uint8_t* buffer, std::size_t maxLength) = 0;
    // True while a read may give bytes (or the end); false once at the end,
    // closed or failed.
    virtual bool hasBytesAvailable() const = 0;
    // Direct access to the stream's buffer; streams here have none.
    virtual bool getBuffer(uint8_t** buffer, std::size_t* length);
};
