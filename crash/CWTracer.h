#pragma once
// CWTracer: a diagnostic aid for working on the crash reporter; nothing in
// the system makes one. It holds a trace file open, samples every 60 s (10 s
// leeway) and logs each device, application and keyboard notification it
// hears, as debug lines ("[Crashwatch] Tracer: sampling",
// "[Crashwatch] Tracer: <name>"), written only in the reporter's debug mode.
//
// Threads: all its work runs on its own serial queue "com.crashwatch.tracing"
// (background priority); notifications reach it there asynchronously, from
// whichever thread posted them. The timer counts on the monotonic clock, so
// tests drive it with virtual time. Destroying the tracer removes its
// observers, cancels its timer and closes the file; work already queued
// then finds it gone and does nothing.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"

class NSNotification;

class CWTracer final : public NSObject {
    struct Passkey {};

public:
    static constexpr double kSampleInterval = 60.0;
    static constexpr double kSampleLeeway = 10.0;

    // Opens (creates or truncates, mode 0644) the file at `path` and starts
    // tracing; nullptr when the file cannot be opened.
    static std::shared_ptr<CWTracer> initWithPath(const std::string& path);
    CWTracer(Passkey, int fd);
    ~CWTracer() override;

    // What the tracer listens to: the notifications of the device, the
    // application, the status bar and the keyboard that this platform posts.
    static const std::vector<std::string>& observedNotificationNames();

    // On the tracer's queue.
    void sample();
    void handleNotification(const NSNotification& notification);

    const dispatch_queue_t& queue() const { return queue_; }

private:
    void start();

    int fd_ = -1;
    dispatch_queue_t queue_;
    dispatch_source_t timer_;
    std::vector<NSNotificationToken> observers_;
};
