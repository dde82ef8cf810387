#pragma once
// Base64 with line breaks, written into a caller's buffer: the standard
// alphabet with "=" padding, and CR LF after every full line of 72 characters
// (also after a last line of exactly 72; a shorter last line has no line end).
// The output is not terminated.
//
// A plain function, safe from any thread. It never writes past the capacity:
// a buffer too small for the whole text makes it return false having written
// nothing and leaving the count as it was.

#include <cstddef>

// Encodes `inputLength` bytes of `input` into `output`, whose capacity comes in
// `*outputLength`. True with the written length in `*outputLength`; false when
// the capacity is too small. No input gives an empty text and true.
bool Base64EncodeWrapped(const unsigned char* input, std::size_t inputLength, char* output,
                         std::size_t* outputLength);
