#pragma once
// An alert that reports an operation's error when it finishes. The observer
// is registered on the main queue, runs once (with or without an error) and
// then removes itself; no alert shows for an operation that succeeded.
// Texts come from the strings table "Netkit". Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <utility>

class NKURLConnectionOperation;
class NSError;
class UIAlertViewDelegate;

// The cancel title is the localized "Dismiss"; there is no other button.
void showAlertViewForRequestOperationWithErrorOnCompletion(const std::shared_ptr<NKURLConnectionOperation>& operation,
                                                           const std::shared_ptr<UIAlertViewDelegate>& delegate);
void showAlertViewForRequestOperationWithErrorOnCompletion(const std::shared_ptr<NKURLConnectionOperation>& operation,
                                                           const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                                           const std::string& cancelButtonTitle,
                                                           const std::optional<std::string>& otherButtonTitle);

// Title and message of the alert for `error`: its description over its
// recovery suggestion (or failure reason) when it has both, else "Error"
// over its description (or "<domain> Error: <code>" when it has none).
std::pair<std::string, std::string> nk_alertTitleAndMessageForError(const NSError& error);
