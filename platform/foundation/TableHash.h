#pragma once
// The hash of tables that outside input fills (the keys of a reply's
// dictionaries, the members of its sets, the ids of its cards).
//
// A fixed hash gives the same value in every process, so keys chosen once in
// advance to share one slot would stall every copy of the application: each
// insertion would walk all the keys before it. This hash is keyed (SipHash-2-4)
// with 16 bytes drawn from the system's random source once per process, so
// such keys spread like ordinary ones. Tables whose keys the program makes
// itself keep the standard hash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

using TableHashKey = std::array<unsigned char, 16>;

// 16 fresh bytes from the system's random source.
TableHashKey TableHashDrawKey();

// Hashes under the process's key, drawn on first use.
uint64_t TableHash(std::string_view bytes);
uint64_t TableHash(uint64_t number);

// Hashes under a given key.
uint64_t TableHashWithKey(const TableHashKey& key, std::string_view bytes);

// The hasher argument of a standard hash table, for text or integer keys.
struct TableHasher {
    std::size_t operator()(std::string_view bytes) const noexcept { return std::size_t(TableHash(bytes)); }
    std::size_t operator()(uint64_t number) const noexcept { return std::size_t(TableHash(number)); }
};
