#pragma once
// An activity indicator that follows an operation: it animates while the
// operation runs and stops when it finishes. The operation's start and
// finish notifications may be posted on any thread; the indicator is always
// changed on the main queue. Following a new operation (or none) stops
// following the previous one. Main thread only.

#include <memory>

class NKURLConnectionOperation;
class UIActivityIndicatorView;

// Nothing is followed, and the indicator left as it is, for a null or
// finished operation.
void setAnimatingWithStateOfOperation(const std::shared_ptr<UIActivityIndicatorView>& indicator,
                                      const std::shared_ptr<NKURLConnectionOperation>& operation);
