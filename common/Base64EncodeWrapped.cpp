/*
 * Encodes bytes as Base64 three at a time into four characters, with endLineIfFull adding CR LF
 * each time a line reaches 72 characters; the full output length is computed and checked against
 * the capacity before anything is written.
 */
#include "common/Base64EncodeWrapped.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 72;
constexpr std::size_t kLineWithEnd = kLineLength + 2;

// Ends the line when the characters just written fill it.
void endLineIfFull(char* output, std::size_t& position) {
    // Characters come in fours and 72 is a multiple of 4, so a line's end is hit exactly rather
    // than stepped over.
    if (position % kLineWithEnd == kLineLength) {
        output[position++] = '\r';
        output[position++] = '\n';
    }
}

}  // namespace

bool Base64EncodeWrapped(const unsigned char* input, std::size_t inputLength, char* output,
                         std::size_t* outputLength) {
    if (!outputLength) return false;
    // Counted in size_t throughout; an input whose text could not even be
    // measured cannot fit any buffer.
    const std::size_t groups = inputLength / 3 + (inputLength % 3 != 0 ? 1 : 0);
    if (groups > static_cast<std::size_t>(-1) / 8) return false;
    const std::size_t unwrapped = groups * 4;
    // Example: 54 bytes give 18 groups and 72 characters, so 0 + 1 × 74 = 74 with a closing CR LF;
    // 55 bytes give 76 characters and 4 + 74 = 78.
    const std::size_t needed = unwrapped % kLineLength + unwrapped / kLineLength * kLineWithEnd;
    if (*outputLength < needed) return false;
    *outputLength = needed;
    if (needed == 0) return true;

    std::size_t position = 0;
    std::size_t i = 0;
    for (; i + 3 <= inputLength; i += 3) {
        const unsigned value = (unsigned(input[i]) << 16) | (unsigned(input[i + 1]) << 8) | input[i + 2];
        output[position++] = kAlphabet[(value >> 18) & 63];
        output[position++] = kAlphabet[(value >> 12) & 63];
        output[position++] = kAlphabet[(value >> 6) & 63];
        output[position++] = kAlphabet[value & 63];
        endLineIfFull(output, position);
    }
    const std::size_t rest = inputLength - i;
    if (rest > 0) {
        // One leftover byte gives two characters and "==", two leftover bytes give three
        // characters and "=".
        const unsigned value = (unsigned(input[i]) << 16) | (rest == 2 ? unsigned(input[i + 1]) << 8 : 0u);
        output[position++] = kAlphabet[(value >> 18) & 63];
        output[position++] = kAlphabet[(value >> 12) & 63];
        output[position++] = rest == 2 ? kAlphabet[(value >> 6) & 63] : '=';
        output[position++] = '=';
        endLineIfFull(output, position);
    }
    return true;
}
