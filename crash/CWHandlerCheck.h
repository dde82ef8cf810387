#pragma once
// The handler check: warns (always, through the platform log) about each
// catcher of the capture that something else has replaced since set-up:
// "[Crashwatch] Warning: NSUncaughtExceptionHandler is '<symbol>' in
// '<image>'" for the terminate handler, "[Crashwatch] Warning: sig<name>
// handler is '<symbol>' in '<image>'" for a signal, and "[Crashwatch]
// Warning: Missing sig<name> handler" when a signal's action cannot be read.
// A name the loader cannot supply is "unknown"; an address it cannot place
// at all gives "(null)" for both. Not for crash time.

void CWRunHandlerCheck();
