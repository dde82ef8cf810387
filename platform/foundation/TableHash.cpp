/*
 * Hashes bytes with libsodium's keyed short hash, either under a key drawn once per process on
 * first use or under a key the caller supplies. Integers are hashed as their in-memory bytes, so
 * the same number hashes differently on machines of different byte order.
 */
#include "platform/foundation/TableHash.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The 16-byte key type and the 8-byte digest must match libsodium's sizes, because the digest is
// copied straight into a uint64_t.
static_assert(crypto_shorthash_KEYBYTES == sizeof(TableHashKey));
static_assert(crypto_shorthash_BYTES == sizeof(uint64_t));

namespace {

const TableHashKey& processKey() {
    // A function-local static is initialised once, thread-safely, on the first call, so the key is
    // drawn lazily.
    static const TableHashKey key = TableHashDrawKey();
    return key;
}

}  // namespace

TableHashKey TableHashDrawKey() {
    // Without a random source every table would be open to crafted keys:
    // stop rather than run unprotected.
    if (sodium_init() < 0) {
        std::fputs("table hash: the system's random source cannot be used\n", stderr);
        std::abort();
    }
    TableHashKey key;
    crypto_shorthash_keygen(key.data());
    return key;
}

uint64_t TableHashWithKey(const TableHashKey& key, std::string_view bytes) {
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key.data());
    uint64_t hash;
    std::memcpy(&hash, out, sizeof hash);
    return hash;
}

uint64_t TableHash(std::string_view bytes) { return TableHashWithKey(processKey(), bytes); }

uint64_t TableHash(uint64_t number) {
    char bytes[sizeof number];
    std::memcpy(bytes, &number, sizeof number);
    return TableHash(std::string_view(bytes, sizeof bytes));
}
