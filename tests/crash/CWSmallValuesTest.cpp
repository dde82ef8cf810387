/*
 * Checks the reporter's small value types one at a time. It covers how CWSettings writes a cached
 * settings plist, reads it back and answers from it, and how CWUUID lays out its sixteen bytes. It
 * also covers how CWThread keeps its crashed flag inside its importance bits, the signal and
 * exception name tables, the exception mask claimed per OS version code, and the signal-safe text
 * writer CWRawFormat. The settings tests share one plist under NSHomeDirectory() and the
 * process-wide user defaults, and put back any defaults key or main bundle they change.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "crash/CWLog.h"
#include "crash/CWMachExceptionClaims.h"
#include "crash/CWSettings.h"
#include "crash/CWSignalTables.h"
#include "crash/CWThread.h"
#include "crash/CWUUID.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSUserDefaults.h"

namespace {

std::string settingsPath() { return NSHomeDirectory() + "/settings.plist"; }

// Writes the dictionary to the shared path and loads it back, so every answer tested comes from
// the file on disk; a failed write is recorded as a failure, but the read still runs and may then
// return null.
std::shared_ptr<CWSettings> written(const Value& settings) {
    EXPECT_TRUE(CWSettings::writeSettings(settings, settingsPath()));
    return CWSettings::initWithCachePath(settingsPath());
}

}  // namespace

TEST(CWSettings, CacheLifetimeDefaultsToAnHour) {
    struct Case {
        const char* name;
        Value settings;
        double lifetime;
    };
    // A missing settings group and a cache_duration of 0 both fall back to 3600 seconds, while a
    // duration of 120 replaces it.
    const std::array cases{
        Case{"no settings group", Value::dictionary(), 3600},
        Case{"duration 0", Value::dictionary({{"settings", Value::dictionary({{"cache_duration", Value(0)}})}}), 3600},
        Case{"duration 120", Value::dictionary({{"settings", Value::dictionary({{"cache_duration", Value(120)}})}}),
             120},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto settings = written(row.settings);
        ASSERT_NE(settings, nullptr);
        EXPECT_FALSE(settings->isOutdated());
        const NSDate* until = settings->settingsDictionary()["valid_until"].ifDate();
        ASSERT_NE(until, nullptr);
        // valid_until is the write time plus the lifetime, so its distance from now should equal
        // the lifetime; 5 seconds of slack covers a slow run.
        EXPECT_NEAR(until->timeIntervalSinceNow(), row.lifetime, 5);
    }
    // A default-constructed Value is refused by the writer, and a path with no file behind it
    // yields no settings object at all.
    EXPECT_FALSE(CWSettings::writeSettings(Value(), settingsPath()));
    EXPECT_EQ(CWSettings::initWithCachePath(NSHomeDirectory() + "/missing.plist"), nullptr);
    // Read back without a lifetime, the cache counts as outdated.
    std::ofstream(NSHomeDirectory() + "/bare.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    auto bare = CWSettings::initWithCachePath(NSHomeDirectory() + "/bare.plist");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->isOutdated());
}

TEST(CWSettings, AnswersAndTheirDefaults) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Earlier runs may have left these keys in the process-wide defaults; clearing them makes the
    // empty file's answers the settings' own defaults.
    defaults->removeObjectForKey("CrashwatchShouldCollectCrashReports");
    defaults->removeObjectForKey("CrashwatchAlwaysSendCrashReports");
    auto empty = written(Value::dictionary());
    // With nothing in the file, collection is on, no permission prompt is asked for, no URL or
    // icon is known and the prompt titles fall back to built-in English text.
    EXPECT_TRUE(empty->shouldCollectCrashReports());
    EXPECT_FALSE(empty->shouldRequestPermissionToSubmit());
    EXPECT_FALSE(empty->appNeedsOnboarding());
    EXPECT_FALSE(empty->requiresUpdate());
    EXPECT_FALSE(empty->shouldCollectProcesess());
    EXPECT_EQ(empty->reportsURL(), nullptr);
    EXPECT_EQ(empty->iconSize().width, 0);
    EXPECT_EQ(empty->interactivePromptTitle(), "Send Crash Report?");
    EXPECT_EQ(empty->interactivePromptCancelTitle(), "Don't Send");

    auto full = written(Value::dictionary({
        {"app", Value::dictionary({{"status", Value("new")},
                                   {"reports_url", Value("https://reports.example/upload")},
                                   {"update_required", Value(true)},
                                   {"icon", Value::dictionary({{"hash", Value("abc")},
                                                               {"width", Value(57)},
                                                               {"height", Value(58)}})}})},
        {"prompt", Value::dictionary({{"enabled", Value(true)}, {"send_button_title", Value("Go")}})},
        {"settings", Value::dictionary({{"collect_reports", Value(false)}, {"collect_procesess", Value(true)}})},
    }));
    // status "new" asks for onboarding, collect_reports false turns collection off, and the icon's
    // width and height become iconSize, here 57 by 58.
    EXPECT_TRUE(full->appNeedsOnboarding());
    EXPECT_TRUE(full->requiresUpdate());
    EXPECT_FALSE(full->shouldCollectCrashReports());
    EXPECT_TRUE(full->shouldCollectProcesess());
    ASSERT_NE(full->reportsURL(), nullptr);
    EXPECT_EQ(full->reportsURL()->absoluteString(), "https://reports.example/upload");
    EXPECT_EQ(full->iconHash(), std::optional<std::string>("abc"));
    EXPECT_EQ(full->iconSize().height, 58);
    EXPECT_EQ(full->interactivePromptSendTitle(), "Go");
    // An enabled prompt asks permission only until the user's always-send choice is stored; that
    // choice is static and outlives the settings object, so it is set back to false at once.
    EXPECT_TRUE(full->shouldRequestPermissionToSubmit());
    CWSettings::setUserDesiresReportsAlwaysBeSent(true);
    EXPECT_FALSE(full->shouldRequestPermissionToSubmit());
    CWSettings::setUserDesiresReportsAlwaysBeSent(false);

    // The application's veto wins over the service.
    defaults->setBool(false, "CrashwatchShouldCollectCrashReports");
    // The veto reaches a settings object loaded before it was set, so this answer is not fixed
    // when the file is read.
    EXPECT_FALSE(empty->shouldCollectCrashReports());
    defaults->removeObjectForKey("CrashwatchShouldCollectCrashReports");
}

TEST(CWSettings, LocalizedPromptTextWinsOverTheService) {
    const std::string bundle = NSHomeDirectory() + "/bundle";
    // A strings table in en.lproj under the folder named by QUINDARA_BUNDLE, with LANGUAGE set to
    // en, supplies the send title; the main bundle is reset so it is looked up again under the new
    // environment.
    std::filesystem::create_directories(bundle + "/en.lproj");
    std::ofstream(bundle + "/en.lproj/Crashwatch.strings")
        << "\"CrashwatchCrashSubmissionSendTitle\" = \"Send it\";\n";
    ::setenv("QUINDARA_BUNDLE", bundle.c_str(), 1);
    ::setenv("LANGUAGE", "en", 1);
    NSBundle::resetMainBundleForTesting();
    auto settings = written(Value::dictionary({{"prompt", Value::dictionary({{"send_button_title", Value("Go")}})}}));
    // The localized "Send it" beats the service's "Go".
    EXPECT_EQ(settings->interactivePromptSendTitle(), "Send it");
    ::unsetenv("QUINDARA_BUNDLE");
    // Reset again after unsetting, so later tests see the default main bundle.
    NSBundle::resetMainBundleForTesting();
}

TEST(CWUUID, FieldsAndSequence) {
    const NSData segment("abcdefgh", 8);
    // A five-byte segment is refused with null, while the eight-byte one is accepted.
    EXPECT_EQ(CWUUID::generateWithSegmentData(NSData("abcde", 5)), nullptr);
    auto first = CWUUID::generateWithSegmentData(segment);
    auto second = CWUUID::generateWithSegmentData(segment);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string text = first->stringValue();
    // 35 characters are 32 hex digits for 16 bytes plus three dashes, in groups of 12, 4, 4 and
    // 12, which puts the dashes at 12, 17 and 22.
    ASSERT_EQ(text.size(), 35u) << text;
    EXPECT_EQ(text[12], '-');
    EXPECT_EQ(text[17], '-');
    EXPECT_EQ(text[22], '-');
    EXPECT_EQ(text.substr(23), "616263646566") << "the first six bytes of the segment";
    const uint8_t* a = first->data().bytes();
    const uint8_t* b = second->data().bytes();
    // Bytes 6 and 7, read big-endian, count up by one between two generations in a row; bytes 8
    // and 9 hold the low 16 bits of the process id, and bytes 0 to 3 the seconds since 1970,
    // within 5 of now.
    EXPECT_EQ((b[6] << 8 | b[7]), (a[6] << 8 | a[7]) + 1);
    EXPECT_EQ((a[8] << 8 | a[9]), ::getpid() & 0xFFFF);
    EXPECT_NEAR(static_cast<double>(static_cast<uint32_t>(a[0] << 24 | a[1] << 16 | a[2] << 8 | a[3])),
                NSDate::now().timeIntervalSince1970(), 5);
    EXPECT_EQ(first->description(), text);
}

TEST(CWThread, CrashedIsOneBitOfImportance) {
    CWThread thread;
    // Importance 1|8 is 9; marking the thread crashed sets bit 4, giving 13, and clearing it
    // returns exactly 9, so the other bits are untouched.
    thread.setImportance(1 | 8);
    thread.setCrashed(true);
    EXPECT_TRUE(thread.crashed());
    EXPECT_EQ(thread.importance(), 1u | 4u | 8u);
    thread.setCrashed(false);
    EXPECT_FALSE(thread.crashed());
    EXPECT_EQ(thread.importance(), 1u | 8u);
}

TEST(CWSignalTables, NamesOfSignalsAndCodes) {
    struct Case {
        int signal;
        int code;
        const char* name;
        const char* codeName;
    };
    // Known signal and code pairs name both; an unknown code such as 99 names only the signal, and
    // a signal outside the table, SIGTERM here, is UNKNOWN for both.
    const std::array cases{
        Case{SIGSEGV, SEGV_MAPERR, "SIGSEGV", "SEGV_MAPERR"}, Case{SIGSEGV, SEGV_ACCERR, "SIGSEGV", "SEGV_ACCERR"},
        Case{SIGBUS, BUS_ADRALN, "SIGBUS", "BUS_ADRALN"},     Case{SIGFPE, FPE_INTDIV, "SIGFPE", "FPE_INTDIV"},
        Case{SIGILL, ILL_BADSTK, "SIGILL", "ILL_BADSTK"},     Case{SIGTRAP, TRAP_BRKPT, "SIGTRAP", "TRAP_BRKPT"},
        Case{SIGABRT, SI_TKILL, "SIGABRT", "SI_TKILL"},       Case{SIGABRT, 99, "SIGABRT", "UNKNOWN"},
        Case{SIGSYS, SI_USER, "SIGSYS", "SI_USER"},           Case{SIGTERM, 1, "UNKNOWN", "UNKNOWN"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.codeName);
        EXPECT_STREQ(CWSignalName(row.signal), row.name);
        EXPECT_STREQ(CWSignalCodeName(row.signal, row.code), row.codeName);
    }
    EXPECT_STREQ(CWSignalShortName(SIGABRT), "abrt");
}

TEST(CWMachExceptionClaims, ClaimedKindsAndSignalMasks) {
    // The claimed mask depends on the OS version code; with the second argument true nothing is
    // claimed, and bits given in the third argument are left out, so 78 becomes 76 once SIGSEGV's
    // mask is passed.
    EXPECT_EQ(CWExceptionMaskToClaim(CWOSVersionCode("5.1"), false, 0), 78u);
    EXPECT_EQ(CWExceptionMaskToClaim(CWOSVersionCode("6.1"), false, 0), 4174u);
    EXPECT_EQ(CWExceptionMaskToClaim(CWOSVersionCode("6.1"), true, 0), 0u);
    EXPECT_EQ(CWExceptionMaskToClaim(CWOSVersionCode("5.1"), false, CWSignalExceptionMask(SIGSEGV)), 76u);
    EXPECT_EQ(CWSignalExceptionMask(SIGBUS), 2u);
    EXPECT_EQ(CWSignalExceptionMask(SIGSYS), 1024u);
    // A signal with no exception counterpart, SIGTERM, maps to an empty mask, and exception 13 has
    // no name in the table.
    EXPECT_EQ(CWSignalExceptionMask(SIGTERM), 0u);
    EXPECT_STREQ(CWExceptionName(1), "EXC_BAD_ACCESS");
    EXPECT_STREQ(CWExceptionCodeName(1, 1), "KERN_INVALID_ADDRESS");
    EXPECT_STREQ(CWExceptionName(13), "EXC_UNKNOWN");
}

// The writer of the crash path's diagnostics: values in, text out, without
// the standard library's formatting (which a signal handler may not use).
TEST(CWRawFormat, WritesTheValuesItIsGiven) {
    // Formats into a 64-byte stack buffer and copies the text out, so each case keeps its own
    // result.
    auto formatted = [](auto... arguments) {
        char text[64];
        CWRawFormat(text, sizeof text, arguments...);
        return std::string(text);
    };
    int local = 0;
    char localAddress[32];
    // The expected address text comes from snprintf, so CWRawFormat's %p must print 0x and
    // lowercase hex the same way; a null pointer prints as 0x0.
    std::snprintf(localAddress, sizeof localAddress, "at 0x%lx.", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&local)));
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // An unknown conversion such as %x is copied as it stands and takes no argument, so the 5 goes
    // to the following %d.
    const std::array cases{
        Case{"the signal line", formatted("signal %d, info %p, uapVoid %p", 11, nullptr, reinterpret_cast<void*>(0xdeadbeefUL)),
             "signal 11, info 0x0, uapVoid 0xdeadbeef"},
        Case{"an address", formatted("at %p.", static_cast<void*>(&local)), localAddress},
        Case{"extreme numbers", formatted("%d|%u", INT_MIN, UINT_MAX), "-2147483648|4294967295"},
        Case{"a text and a percent sign", formatted("%s at 100%%", "named"), "named at 100%"},
        Case{"an unknown conversion is kept", formatted("%x then %d", 5), "%x then 5"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.text, row.expected);
    }
    // A line longer than the buffer is cut and still terminated.
    char small[8];
    // "signal 11" is nine characters; the 8-byte buffer holds seven of them plus the terminator,
    // and the returned 7 counts the characters written.
    EXPECT_EQ(CWRawFormat(small, sizeof small, "signal %d", 11), 7u);
    EXPECT_STREQ(small, "signal ");
}
