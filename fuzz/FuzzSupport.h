#pragma once
// What the fuzz targets share: a reader that splits the fuzzer's bytes into
// the few choices and texts a target needs, and fuzzCheck(), which stops the
// run (so the fuzzer keeps the input) when an invariant of the parser fails.
//
// Header only, used by one fuzzer thread at a time; the reader views the
// fuzzer's buffer and never copies it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    // The next byte, or 0 once the input is used up.
    uint8_t takeByte() {
        if (rest_.empty()) return 0;
        const auto byte = static_cast<uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }
    // The text up to the next "\n" (which is dropped), or all that is left.
    std::string_view takeLine() {
        const std::size_t end = rest_.find('\n');
        const std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return line;
    }
    // Everything not taken yet.
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

// Stops the run with the reason when an invariant does not hold.
inline void fuzzCheck(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
    std::abort();
}
