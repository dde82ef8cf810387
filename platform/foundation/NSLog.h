#pragma once
// Logging: one line per call to a sink, by default standard error with the
// platform's prefix ("2001-01-01 00:00:00.000 quindara[pid:tid] message").
//
// Tests (and hosts) replace the sink to capture or redirect lines; the sink
// receives the message alone, without the prefix. Calls may come from any
// thread; they reach the sink one at a time (a sink may log again from
// within, on the same thread).

#include <functional>
#include <string_view>

using NSLogSink = std::function<void(std::string_view message)>;

void NSLog(std::string_view message);
// Installs a sink and returns the one it replaces; an empty function
// restores standard error.
NSLogSink NSLogSetSink(NSLogSink sink);
