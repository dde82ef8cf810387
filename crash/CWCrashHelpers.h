#pragma once
// Small helpers of the crash reporter that are not part of the crash path:
// digests and identifiers as text, the installation identifier and where
// crash files live. Safe from any thread.

#include <string>

// SHA-1 of the bytes as 40 lowercase hexadecimal digits.
std::string CWSHA1Text(const std::string& bytes);
// A new random UUID, upper-case hexadecimal with dashes.
std::string CWNewUUIDString();
// The text with every "-" removed, in lower case (record base names).
std::string CWIdentifierText(const std::string& text);
// The identifier under user default "com.crashwatch.iuuid", made and stored
// on first use; `created` tells whether this call made it.
std::string CWInstallationIdentifier(bool* created = nullptr);
// The bundle identifier as a file name: every "/" replaced by "_".
std::string CWBundleIdentifierFileText();
// The folder of crash records, markers and logs: the caches folder joined
// with "com.crashwatch.data" and the bundle identifier.
std::string CWCrashFileDirectory();
