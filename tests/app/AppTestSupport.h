#pragma once
// Helpers of the application's tests: a bundle folder assembled as
// scripts/run-app does (the demo site's settings and key, the application's
// information file, the images and fonts made at build time), an analytics
// tracker that records events, and running the built program as a child
// process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analytics/MTTracker.h"

// A fresh temporary folder, removed at destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Fills `folder` with the bundle of the test program's demo site.
void assembleBundle(const std::string& folder);

struct TrackedEvent {
    std::string category;
    std::string action;
    std::optional<std::string> label;
    Value value;
};

// Records events; every other call is accepted and ignored.
class EventRecordingTracker final : public MTTracker {
public:
    std::vector<TrackedEvent> events;

    bool sendView() override { return true; }
    bool sendView(const MTValue&) override { return true; }
    bool sendEventWithCategory(const MTValue& category, const MTValue& action, const MTValue& label,
                               const Value& value) override {
        events.push_back({category.value_or(""), action.value_or(""), label, value});
        return true;
    }
    bool sendTransaction(const MTTransaction&) override { return true; }
    bool sendExceptionWithDescription(bool, const std::string&) override { return true; }
    bool sendExceptionWithNSException(bool, const NSException&) override { return true; }
    bool sendExceptionWithNSError(bool, const std::shared_ptr<NSError>&) override { return true; }
    bool sendTimingWithCategory(const MTValue&, double, const MTValue&, const MTValue&) override { return true; }
    bool sendSocial(const MTValue&, const MTValue&, const MTValue&) override { return true; }
    bool send(const std::string&, const ValueDictionary&) override { return true; }
    bool set(const std::string&, const Value&) override { return true; }
    MTValue get(const std::string&) override { return std::nullopt; }
    bool setCustomDimension(int, const Value&) override { return true; }
    bool setCustomMetric(int, const Value&) override { return true; }
    void close() override {}
    std::string trackingId() override { return "recording"; }
    MTValue appName() override { return std::nullopt; }
    void setAppName(const MTValue&) override {}
    MTValue appId() override { return std::nullopt; }
    void setAppId(const MTValue&) override {}
    MTValue appVersion() override { return std::nullopt; }
    void setAppVersion(const MTValue&) override {}
    bool anonymize() override { return false; }
    void setAnonymize(bool) override {}
    bool useHttps() override { return false; }
    void setUseHttps(bool) override {}
    double sampleRate() override { return 100; }
    void setSampleRate(double) override {}
    std::string clientId() override { return "client"; }
    MTValue appScreen() override { return std::nullopt; }
    void setAppScreen(const MTValue&) override {}
    std::optional<std::string> referrerUrl() override { return std::nullopt; }
    void setReferrerUrl(const std::optional<std::string>&) override {}
    std::optional<std::string> campaignUrl() override { return std::nullopt; }
    void setCampaignUrl(const std::optional<std::string>&) override {}
    bool sessionStart() override { return false; }
    void setSessionStart(bool) override {}
    double sessionTimeout() override { return 30; }
    void setSessionTimeout(double) override {}
    std::string httpDispatchUrl() override { return {}; }
    void setHttpDispatchUrl(const std::string&) override {}
    std::string httpsDispatchUrl() override { return {}; }
    void setHttpsDispatchUrl(const std::string&) override {}
};

// Keeps `password` in the Secret Service under the application's keychain
// service, as a login of an earlier run left it. Empty when kept, else why
// not (no D-Bus session bus, no Secret Service). `forgetKeptPassword` removes
// it and puts the in-memory keychain back.
std::string keepPasswordAsAnEarlierRunDid(const std::string& username, const std::string& password);
void forgetKeptPassword(const std::string& username);

struct ProgramRun {
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs the built `quindara` with these arguments and waits for it to end
// (turning this process's main run loop meanwhile when asked, for a program
// that talks to this process). Its home is `home`, or a temporary folder when
// empty; its analytics hits and crash reports go to the test program's demo site.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& home = {},
                      bool turnRunLoop = false);

// Writes `script` into `folder` and runs the program on it, with the bundle that
// assembleBundle() made in folder/bundle. With a `keptName`, the screenshots the
// script wrote into `folder` are copied to <temporary folder>/<keptName>, where a
// person can look at them after the run.
ProgramRun runProgramScript(const std::string& folder, const std::string& home, const std::string& script,
                            const std::string& keptName = {});

// The site's API path of a page of cards ("cards/<source>/<period>/<sort>/<page>").
std::string cardsPath(int period, int sort, int page, int source = 0);

// Writes the user defaults of a home whose user has seen the gestures guide;
// with a user name, that user's login is kept there too.
void writeHomeDefaults(const std::string& home, const std::string& username = {});

// A PNG file's pixels (empty when it cannot be read); at() is 0xRRGGBB.
struct PngPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint32_t at(int x, int y) const;
};
PngPicture readPngPicture(const std::string& path);
