/*
 * Writes a byte buffer to a file, either in place or atomically through a uniquely named temporary
 * sibling that is flushed, closed and renamed over the target. An error from any step is kept as
 * an errno value and reported as a POSIX-domain NSError about the target path. A process-wide byte
 * limit set by the test hook makes atomic writes stop early and report EIO, leaving the temporary
 * file in place. NSIsAtomicWriteTemporaryFileName recognises such leftovers by their name pattern.
 */
#include "platform/foundation/NSFileWriting.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>

#include "platform/foundation/NSError.h"

namespace {

// -1 means no simulated failure. Any value of zero or more applies to every later atomic write
// until it is set back.
std::atomic<long long> gFailAfterBytes{-1};

bool writeAll(int fd, const uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        // An interrupted write is retried, and a short write continues from where it stopped. A
        // write of zero bytes counts as failure, so the loop cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::string_view kTemporaryMarker = ".tmp-";

// <path>.tmp-<process id>-<counter>-<random number>
std::string temporarySibling(const std::string& path) {
    // The counter keeps names distinct between threads of one process; the process id and random
    // number separate processes.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    return path + std::string(kTemporaryMarker) + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rd());
}

}  // namespace

bool NSIsAtomicWriteTemporaryFileName(const std::string& fileName) {
    const std::size_t marker = fileName.rfind(kTemporaryMarker);
    // rfind uses the last marker, and at least one character must come before it: "a.tmp-1-2-3"
    // can match but ".tmp-1-2-3" cannot.
    if (marker == std::string::npos || marker == 0) return false;
    // Three decimal numbers separated by dashes, nothing else.
    int numbers = 0;
    bool inNumber = false;
    for (std::size_t i = marker + kTemporaryMarker.size(); i < fileName.size(); ++i) {
        const char c = fileName[i];
        if (c >= '0' && c <= '9') {
            if (!inNumber) ++numbers;
            inNumber = true;
        } else if (c == '-' && inNumber) {
            inNumber = false;
        } else {
            return false;
        }
    }
    // Requiring inNumber rejects a trailing dash. "x.tmp-1-2-3-" fails, and "x.tmp-12-3" fails
    // with only two numbers.
    return numbers == 3 && inNumber;
}

void NSFileWritingSimulateFailureAfterBytes(long long bytes) { gFailAfterBytes = bytes; }

bool NSWriteFileContents(const std::string& path, const void* bytes, std::size_t length,
                         bool atomically, std::shared_ptr<NSError>* error) {
    auto data = static_cast<const uint8_t*>(bytes);
    const std::string target = atomically ? temporarySibling(path) : path;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = NSError::errorWithPOSIXCode(errno, path);
        return false;
    }
    long long failAfter = gFailAfterBytes.load();
    // Only atomic writes simulate failure, and only when the limit is below the length. With limit
    // 10 and length 100, 10 bytes are written and EIO is reported; with length 10 the write
    // succeeds.
    bool simulatedFailure = atomically && failAfter >= 0 && static_cast<std::size_t>(failAfter) < length;
    std::size_t toWrite = simulatedFailure ? static_cast<std::size_t>(failAfter) : length;
    bool ok = writeAll(fd, data, toWrite) && !simulatedFailure;
    // errno is captured right after writing, before fsync, close or rename can change it.
    int savedErrno = simulatedFailure ? EIO : errno;
    if (ok && atomically && ::fsync(fd) != 0) {
        ok = false;
        savedErrno = errno;
    }
    // close always runs, but its failure is recorded only when nothing failed before.
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && atomically && std::rename(target.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        // The simulated crash leaves its temporary file behind, as a real one would.
        if (atomically && !simulatedFailure) ::unlink(target.c_str());
        if (error) *error = NSError::errorWithPOSIXCode(savedErrno, path);
    }
    return ok;
}
