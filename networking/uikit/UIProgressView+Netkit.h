#pragma once
// A progress bar that follows an operation's upload or download. The
// operation's own progress block, if it had one, keeps being called with
// the same values; the bar is then set on the main queue to the bytes so far
// over the bytes expected, when that total is known (above 0). The bar is
// not kept alive by the operation. Call on the main thread.

#include <memory>

class NKURLConnectionOperation;
class UIProgressView;

void setProgressWithUploadProgressOfOperation(const std::shared_ptr<UIProgressView>& progressView,
                                              const std::shared_ptr<NKURLConnectionOperation>& operation,
                                              bool animated);
void setProgressWithDownloadProgressOfOperation(const std::shared_ptr<UIProgressView>& progressView,
                                                const std::shared_ptr<NKURLConnectionOperation>& operation,
                                                bool animated);
