#pragma once
// What the social-network client's tests share: a fixture that gives each
// test a fresh home, an in-memory keychain, fresh user defaults and settings,
// no active session and captured log lines; and a fake Graph server on
// loopback that the client reaches through the "localhost:<port>" domain.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/TemporaryHome.h"

// Captures every NSLog line while it lives.
class SocialLogCapture {
public:
    SocialLogCapture();
    ~SocialLogCapture();
    std::vector<std::string> lines() const;
    bool mentions(const std::string& text) const;
    int count(const std::string& text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class SocialTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TemporaryHome> home_;
    std::unique_ptr<SocialLogCapture> log_;
};

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    std::optional<std::string> filename;
    std::optional<std::string> contentType;
    std::string value;
};

// The Graph API as the tests script it: answers every request by path with a
// reply, records what came, and reads query strings and multipart bodies leniently.
class FakeGraphServer {
public:
    FakeGraphServer();
    // Points the client at this server (domain "localhost:<port>").
    void install();

    LoopbackHTTPServer& http() { return server_; }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

    static Value queryOf(const std::string& target);
    static std::vector<FormPart> formParts(const RecordedRequest& request);
    static std::optional<std::string> formValue(const RecordedRequest& request, const std::string& name);

    static ScriptedReply json(const std::string& body, int status = 200);

private:
    LoopbackHTTPServer server_;
};

// Drains the disk cache's queues so that everything queued so far is done.
void flushDiskCacheQueues();

// While it lives, the main bundle is `folder` with an information file of
// these entries (XML property-list text inside the root dictionary).
class InfoPlistBundle {
public:
    InfoPlistBundle(const std::string& folder, const std::string& entries);
    ~InfoPlistBundle();
    InfoPlistBundle(const InfoPlistBundle&) = delete;
    InfoPlistBundle& operator=(const InfoPlistBundle&) = delete;
};

// The information-file entries declaring the URL scheme `scheme`.
std::string urlSchemeEntries(const std::string& scheme);

// While it lives, URLs the application would send to the desktop are
// recorded instead (and count as opened).
class RecordingURLOpener {
public:
    RecordingURLOpener();
    ~RecordingURLOpener();
    RecordingURLOpener(const RecordingURLOpener&) = delete;
    RecordingURLOpener& operator=(const RecordingURLOpener&) = delete;
    std::vector<std::string> urls() const;

private:
    std::shared_ptr<std::vector<std::string>> urls_ = std::make_shared<std::vector<std::string>>();
};
