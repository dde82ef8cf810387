#pragma once
// Where the application keeps its files: the home folder and the standard
// folders under it, laid out as on the platform (Documents, Library/Caches,
// Library/Preferences, tmp).
//
// The home is $QUINDARA_HOME when set (tests point it at a temporary
// folder), else the XDG data folder ($XDG_DATA_HOME, or ~/.local/share)
// followed by "/quindara". The environment is read on every call, so a test
// that changes QUINDARA_HOME sees the new home at once. Each function creates
// the folder it returns when it is missing (a failure to create shows up
// when the folder is used). Safe from any thread.

#include <string>
#include <vector>

enum NSSearchPathDirectory : unsigned long {
    NSLibraryDirectory = 5,
    NSDocumentDirectory = 9,
    NSCachesDirectory = 13,
    NSApplicationSupportDirectory = 14,
    // Library/Preferences, where user defaults live (this system's addition).
    NSPreferencesDirectory = 1000,
};

enum NSSearchPathDomainMask : unsigned long {
    NSUserDomainMask = 1,
    NSLocalDomainMask = 2,
    NSNetworkDomainMask = 4,
    NSSystemDomainMask = 8,
    NSAllDomainsMask = 0x0ffff,
};

// The application's home folder, without a trailing "/".
std::string NSHomeDirectory();
// The folder for temporary files: the home's "tmp", ending in "/" as on the platform.
std::string NSTemporaryDirectory();
// The folder of a kind in the user's domain (one path); the other domains
// hold nothing here. Paths are absolute, so `expandTilde` changes nothing.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask,
                                                             bool expandTilde = true);
