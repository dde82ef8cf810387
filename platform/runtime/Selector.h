#pragma once
// Selectors: method names ("cache:willEvictObject:") interned once per
// process, so that two selectors are the same method exactly when their
// pointers are equal. A SEL is a plain pointer: it travels through call
// frames as one machine word (type encoding ":"), and it stays valid for the
// whole run. Interning is safe from any thread.

#include <string_view>

struct objc_selector;
using SEL = const objc_selector*;

// The selector of this name, made on first request.
SEL sel_registerName(std::string_view name);
// The selector's name; "<null selector>" for nullptr.
const char* sel_getName(SEL selector);
