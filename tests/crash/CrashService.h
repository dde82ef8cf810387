#pragma once
// A loopback crash-reporting service for the tests: it answers the settings
// GET with a property list (by default one that points configure and upload
// at itself), answers configure and upload with scripted statuses, and
// unpacks each upload's multipart form and its session report with the same
// generated descriptors the reporter packs with.
//
// The server runs on its own threads; every member may be called from any
// thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "crash/CWSession.pb-c.h"
#include "platform/foundation/Value.h"
#include "tests/support/LoopbackHTTPServer.h"

struct MultipartPart {
    std::string name;
    std::string fileName;  // empty for text parts
    std::string contentType;
    std::string body;
};

// The parts of a body made with boundary "AaB03x", in order.
std::vector<MultipartPart> parseMultipart(const std::string& body);
// The first part of that name; nullptr when none.
const MultipartPart* findPart(const std::vector<MultipartPart>& parts, const std::string& name);

// A session unpacked from report bytes; freed with the object.
class UnpackedSession {
public:
    explicit UnpackedSession(const std::string& bytes);
    ~UnpackedSession();
    UnpackedSession(const UnpackedSession&) = delete;
    UnpackedSession& operator=(const UnpackedSession&) = delete;
    const Crashwatch__Session* operator->() const { return session_; }
    const Crashwatch__Session* get() const { return session_; }

private:
    Crashwatch__Session* session_ = nullptr;
};

class CrashService {
public:
    CrashService();
    // Stops the server before the members its handlers use are gone.
    ~CrashService();
    CrashService(const CrashService&) = delete;
    CrashService& operator=(const CrashService&) = delete;

    std::string baseURL() const { return server_.URL(""); }
    // The settings path the client asks for a bundle without identifier.
    static std::string settingsPath();
    LoopbackHTTPServer& server() { return server_; }

    // The settings dictionary served (default: active app, collection on,
    // "url" at /app and "reports_url" at /reports on this server).
    Value defaultSettings() const;
    void setSettings(Value settings);
    void setSettingsStatus(int status) { settingsStatus_ = status; }
    void setReportStatus(int status) { reportStatus_ = status; }
    void setConfigureStatus(int status) { configureStatus_ = status; }

    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    std::vector<RecordedRequest> settingsRequests() const { return requestsTo(settingsPath()); }
    std::vector<RecordedRequest> uploads() const { return requestsTo("/reports"); }

private:
    LoopbackHTTPServer server_;
    mutable std::mutex mutex_;
    Value settings_;
    std::atomic<int> settingsStatus_{200};
    std::atomic<int> reportStatus_{201};
    std::atomic<int> configureStatus_{200};
};
