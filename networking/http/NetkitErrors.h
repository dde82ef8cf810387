#pragma once
// The error domain and user-info key of the HTTP stack. Its errors reach the
// callers of the operations unchanged: code -1016 (content type refused, or
// text that cannot be decoded), -1011 (status code refused) and -1000 (a
// multipart part given a URL that is not a reachable file), with the response
// that failed under NetkitOperationFailingURLResponseErrorKey.

inline constexpr const char* NetkitErrorDomain = "NetkitErrorDomain";
inline constexpr const char* NetkitOperationFailingURLResponseErrorKey = "NetkitOperationFailingURLResponseErrorKey";
// Localized texts of the stack are looked up in this strings table.
inline constexpr const char* NetkitStringsTable = "Netkit";
