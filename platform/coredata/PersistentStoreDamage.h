#pragma once
// Telling a damaged store file from other failures, and setting one aside.
//
// A store that keeps only what can be had again (a queue of hits, a cached
// catalogue) need not stop working when its file is damaged: the file is
// moved aside for a later look, with its SQLite companions so that no stale
// journal pairs with the fresh file, and a fresh store takes its place.
// Plain functions over errors and paths: safe from any thread, but the file
// must not be open while it is moved.
#include <memory>
#include <string>

class NSError;

// Whether `error` says the store file is damaged or not one of ours: SQLite
// found it corrupt or no database at all, or it was made for another model.
bool NSPersistentStoreErrorIsDamage(const std::shared_ptr<NSError>& error);
// An error of that kind for a file that is empty (SQLite would take it for a
// new, empty store).
std::shared_ptr<NSError> NSPersistentStoreEmptyFileError(const std::string& path);
// Moves the store file at `path` and its companions ("-journal", "-wal",
// "-shm") to "<path>.damaged" (replacing an earlier damaged copy) and
// answers that path.
std::string NSPersistentStoreMoveDamagedFilesAside(const std::string& path);
