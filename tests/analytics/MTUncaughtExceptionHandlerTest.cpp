/*
 * Death tests that let a child process crash while metrics tracking points at a local collection
 * server. Each throws from a noexcept call so that std::terminate runs the handler installed by
 * tracking uncaught exceptions. The checks cover that the handler sends exactly one hit and then
 * runs the terminate handler installed before it, and that re-entering the handler only logs. A
 * plain test checks that install and restore swap the terminate handler, and that restoring twice
 * changes nothing.
 */
#include "analytics/MTUncaughtExceptionHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "analytics/MTCollectionEndpoint.h"
#include "analytics/MTMetrics.h"
#include "tests/analytics/CollectionServer.h"
#include "tests/support/TemporaryHome.h"

namespace {

// A global because previousHandler is a plain terminate function and cannot capture the server.
CollectionServer* crashServer = nullptr;

// Stands for whatever handler the process had before analytics installed its own.
[[noreturn]] void previousHandler() {
    // The report goes to stderr, where EXPECT_EXIT matches it; _Exit ends with code 3 and skips
    // static destructors.
    std::string report = "previous handler ran after " + std::to_string(crashServer->requestCount()) + " hit(s)";
    if (crashServer->requestCount() == 1) {
        const auto parameters = crashServer->hits()[0].parameters;
        report += "; t=" + parameters.at("t") + "; exf " + (parameters.count("exf") ? "present" : "absent") +
                  "; exd=" + parameters.at("exd").substr(0, parameters.at("exd").find('\n'));
    }
    std::fprintf(stderr, "%s\n", report.c_str());
    std::_Exit(3);
}

[[noreturn]] void raiseTestException() { throw NSException("QDTestException", "boom"); }
// Because of noexcept, the throw calls std::terminate without unwinding, so the home and server of
// crashWhileTracking are still alive while the handlers run.
void callWithoutUnwinding(void (*function)()) noexcept { function(); }

void crashWhileTracking(bool reenter) {
    TemporaryHome home;
    CollectionServer server;
    crashServer = &server;
    MTSetCollectionBaseUrl(server.baseUrl());
    MTMetrics::setBundleInfoProvider([] { return Value::dictionary({{"CFBundleName", "Quindara"}}); });
    auto metrics = MTMetrics::sharedInstance();
    metrics->reset();
    ASSERT_TRUE(metrics->trackerWithTrackingId("UA-CRASH"));
    MTSetUncaughtExceptionWaitForTesting(1.0);
    // On reenter the earlier handler calls the analytics handler again, making it face a second
    // uncaught exception.
    if (reenter) std::set_terminate([] { MTUncaughtExceptionHandler(); });
    else std::set_terminate(previousHandler);
    metrics->setTrackUncaughtExceptions(true);
    metrics->setTrackUncaughtExceptions(true);  // installing twice keeps the first previous handler
    callWithoutUnwinding(raiseTestException);
}

}  // namespace

TEST(MTUncaughtExceptionHandlerDeathTest, SendsAFatalHitThenRunsThePreviousHandler) {
    // The threadsafe style runs the death test in a freshly started child of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashWhileTracking(false), ::testing::ExitedWithCode(3),
                "Uncaught exception: QDTestException: boom(.|\n)*previous handler ran after 1 hit\\(s\\); t=exception; "
                "exf absent; exd=QDTestException");
}

TEST(MTUncaughtExceptionHandlerDeathTest, ASecondExceptionWhileHandlingOnlyLogs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(crashWhileTracking(true), "Bailing on multiple uncaught exceptions: QDTestException: boom");
}

TEST(MTUncaughtExceptionHandler, RestoringPutsThePreviousHandlerBack) {
    std::terminate_handler original = std::get_terminate();
    MTInstallUncaughtExceptionHandler();
    EXPECT_EQ(std::get_terminate(), &MTUncaughtExceptionHandler);
    MTRestoreUncaughtExceptionHandler();
    EXPECT_EQ(std::get_terminate(), original);
    // A second restore leaves the original handler in place.
    MTRestoreUncaughtExceptionHandler();
    EXPECT_EQ(std::get_terminate(), original);
}
