#pragma once
// Cryptographically strong random bytes from the crypto library's generator.
//
// Safe from any thread. Returns errSecSuccess (0) with `count` bytes written,
// or -1 when the generator could not be seeded (nothing usable is written).

#include <cstddef>

struct SecRandomGenerator;
using SecRandomRef = const SecRandomGenerator*;
// The one generator there is; any SecRandomRef is treated as this one.
inline constexpr SecRandomRef kSecRandomDefault = nullptr;

int SecRandomCopyBytes(SecRandomRef rnd, std::size_t count, void* bytes);
