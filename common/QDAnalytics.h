#pragma once
// What the content model tells usage analytics: failures as non-fatal
// exception hits, and the favourites' outcomes as events of category
// "events". Each call asks the analytics registry for its default tracker
// at that moment and keeps nothing; with no tracker made yet the call does
// nothing. The tracker's answer is not looked at: analytics never changes
// what the model does. Any thread.

#include <memory>
#include <string>

class NSError;

// An exception hit (not fatal) describing `error`; nothing for a null error.
void QDAnalyticsSendException(const std::shared_ptr<NSError>& error);
// An event of category "events" with this action, no label and no value.
void QDAnalyticsSendEvent(const std::string& action);
