#pragma once
// Writing whole files. An atomic write goes to a temporary file in the same
// folder, is flushed to disk and then renamed over the target, so a reader
// (or a crash half-way) sees either the old file or the new one, never a mix.

#include <cstddef>
#include <memory>
#include <string>

class NSError;

bool NSWriteFileContents(const std::string& path, const void* bytes, std::size_t length,
                         bool atomically, std::shared_ptr<NSError>* error = nullptr);

// Whether a file name is that of an atomic write's temporary file. A process
// killed in the middle of a write leaves one behind; folders whose writes all
// go through one queue can remove them when nothing is being written.
bool NSIsAtomicWriteTemporaryFileName(const std::string& fileName);

// Test hook: when set, an atomic write stops after writing this many bytes of
// the temporary file and reports failure, as if the process died half-way.
void NSFileWritingSimulateFailureAfterBytes(long long bytes);
