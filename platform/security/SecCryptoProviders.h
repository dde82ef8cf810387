#pragma once
// Internal to platform/security: makes the crypto library's algorithm
// providers available before any cipher is fetched.
//
// RC4 lives in the library's "legacy" provider, which is not loaded by
// default; loading any provider explicitly also stops the "default" one from
// loading by itself, so both are loaded, once per process and thread-safely.
// Every entry point of this library that fetches an algorithm calls it first.

// True when both providers are loaded (the answer is computed once).
// Sets the library up first, as SecInitCryptoLibrary does.
bool SecLoadCryptoProviders();

// Sets the crypto and TLS library up without its exit handler: that handler
// frees the library's global state while the process exits, under threads
// that may still be in a TLS transfer, a digest or a cipher. The state stays
// until the process has ended instead. The first set-up in the process
// decides, so every entry point that uses the library calls this (or
// SecLoadCryptoProviders) first, URL loading included. Thread-safe; once.
void SecInitCryptoLibrary();
