#pragma once
// Reading memory of the own process that may not be mapped, without faulting:
// the copies go through the kernel (process_vm_readv), which reports an
// unmapped address as a failure. All of it is async-signal-safe.

#include <cstddef>
#include <cstdint>

// Copies `length` bytes from `source`; false when any of them is unreadable.
bool CWSafeCopy(void* destination, uintptr_t source, std::size_t length);

// Copies the zero-terminated text at `source` into `destination` (always
// terminated), reading at most `capacity - 1` bytes; a longer text is cut.
// Returns the copied length, or -1 when the text cannot be read at all.
long CWSafeStringCopy(char* destination, std::size_t capacity, uintptr_t source);

// Two lowercase hexadecimal digits per byte into `text` (2 * length + 1 bytes).
void CWHexText(char* text, const uint8_t* bytes, std::size_t length);
