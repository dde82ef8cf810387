#pragma once
// The composers' completion blocks: the end of a mail or message composition
// answered beside the composer's delegate, on its dynamic delegate
// (BDDynamicMFMailComposeViewControllerDelegate.h, which also says who
// dismisses the composer). An empty block removes it. Main thread only.

#include <functional>

#include "platform/system/MFMailComposeViewController.h"
#include "platform/system/MFMessageComposeViewController.h"

struct MFMailComposeViewControllerBlockExtras {
    using CompletionBlock = std::function<void(MFMailComposeViewController* controller, long result, NSError* error)>;
    static CompletionBlock completionBlock(MFMailComposeViewController& controller);
    static void setCompletionBlock(MFMailComposeViewController& controller, CompletionBlock block);
};

struct MFMessageComposeViewControllerBlockExtras {
    using CompletionBlock = std::function<void(MFMessageComposeViewController* controller, long result)>;
    static CompletionBlock completionBlock(MFMessageComposeViewController& controller);
    static void setCompletionBlock(MFMessageComposeViewController& controller, CompletionBlock block);
};
