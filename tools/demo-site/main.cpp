// quindara-demo-site: runs the local demo site until SIGTERM or SIGINT.
// The first line on standard output is "Demo site: http://127.0.0.1:PORT/", so
// scripts and tests can read the port; the API, control and bundle lines follow.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/demo-site/DemoSite.h"
#include "tools/demo-site/DemoSiteOptions.h"

int main(int argc, char** argv) {
    using namespace demosite;
    DemoSiteOptions options;
    std::string error;
    switch (parseDemoSiteOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case ParseOutcome::Help:
        std::fputs(demoSiteUsage().c_str(), stdout);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "quindara-demo-site: %s\n\n%s", error.c_str(), demoSiteUsage().c_str());
        return 2;
    case ParseOutcome::Run: break;
    }

    // Stop signals are taken by one waiting thread instead of a handler, so that
    // stopping the server happens in ordinary code. Blocked before any thread
    // starts, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    DemoSite site(options);
    if (!site.start(&error)) {
        std::fprintf(stderr, "quindara-demo-site: %s\n", error.c_str());
        return 1;
    }
    std::printf("Demo site: %s\n", site.siteUrl().c_str());
    std::printf("API: %s\n", site.apiUrl().c_str());
    std::printf("Control: %s\n", site.controlUrl().c_str());
    std::printf("Bundle: %s\n", site.bundleFolder().c_str());
    std::printf("Demo account: %s\n", options.demoUser.c_str());
    std::fflush(stdout);

    std::thread signalWaiter([&site, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        site.stop();
    });
    const bool served = site.run();
    // When the server ended on its own, wake the waiter so it can be joined.
    if (!served) pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    if (!served) {
        std::fprintf(stderr, "quindara-demo-site: the server stopped unexpectedly\n");
        return 1;
    }
    return 0;
}
