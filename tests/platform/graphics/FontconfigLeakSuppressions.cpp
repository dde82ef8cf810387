// Under the address sanitizer, fontconfig's pattern caches (kept by the font
// map for the whole run, and stored with encoded offsets instead of
// pointers) look like leaks at exit. They are the library's own and live as
// long as the process by design; every other leak is still reported.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
