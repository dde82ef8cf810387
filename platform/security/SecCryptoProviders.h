#pragma once
// Internal to platform/security: makes the crypto library's algorithm
// providers available before any cipher is fetched.
//
// RC4 lives in the library's "legacy" provider, which is not loaded by
// default; loading any provider explicitly also stops the "default" one from
// loading by itself, so both are loaded, once per process and thread-safely.
// Every entry point of this library that fetches an algorithm calls it first.

// True when both providers are loaded (the answer is computed once).
bool SecLoadCryptoProviders();
