/*
 * Wraps an operation's existing upload or download progress block so that block still runs on each
 * update and a progress bar follows along. followingBlock calls the kept block first, then posts
 * the bar update to the main queue, holding the bar only weakly.
 */
#include "networking/uikit/UIProgressView+Netkit.h"

#include "networking/http/NKURLConnectionOperation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/UIProgressView.h"

namespace {

using ProgressBlock = NKURLConnectionOperation::ProgressBlock;

ProgressBlock followingBlock(ProgressBlock kept, const std::shared_ptr<UIProgressView>& progressView, bool animated) {
    std::weak_ptr<UIProgressView> weakView = progressView;
    return [kept = std::move(kept), weakView, animated](uint64_t bytes, int64_t totalBytes, int64_t totalBytesExpected) {
        if (kept) kept(bytes, totalBytes, totalBytesExpected);
        dispatch_async(dispatch_get_main_queue(), [weakView, animated, totalBytes, totalBytesExpected] {
            auto strong = weakView.lock();
            // Example: 512 of 2048 bytes sets 0.25. A total of 0 or below counts as unknown and
            // leaves the bar unchanged, as does a bar that has already been released.
            if (!strong || totalBytesExpected <= 0) return;
            strong->setProgress(static_cast<float>(static_cast<double>(totalBytes) / totalBytesExpected), animated);
        });
    };
}

}  // namespace

void setProgressWithUploadProgressOfOperation(const std::shared_ptr<UIProgressView>& progressView,
                                              const std::shared_ptr<NKURLConnectionOperation>& operation,
                                              bool animated) {
    // A null operation does nothing. Calling this twice on one operation nests the first wrapper
    // inside the second, so both bars update.
    if (!operation) return;
    operation->setUploadProgressBlock(followingBlock(operation->uploadProgressBlock(), progressView, animated));
}

void setProgressWithDownloadProgressOfOperation(const std::shared_ptr<UIProgressView>& progressView,
                                                const std::shared_ptr<NKURLConnectionOperation>& operation,
                                                bool animated) {
    if (!operation) return;
    operation->setDownloadProgressBlock(followingBlock(operation->downloadProgressBlock(), progressView, animated));
}
