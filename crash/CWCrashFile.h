#pragma once
// CWCrashFile: one crash record left by the previous run, opened at this
// start. It answers the delegate's questions about the crash (CWCrashReport),
// symbolicates the recorded frames against the images loaded in this process
// (the same image, found by its identifier, loaded elsewhere), and writes the
// report file: one packed Crashwatch.Session message (CWSession.proto).
//
// Record numbers are read as unsigned 64-bit values: addresses, sizes and
// times of a 64-bit process do not fit 32 bits. User fields and custom values
// are percent-unescaped from the record. Used by one thread at a time:
// symbolication runs on the crash context queue, writing on the controller's
// queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crash/CWCrashReport.h"
#include "crash/CWStackFrame.h"
#include "crash/CWThread.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class CWCrashFile final : public NSObject, public CWCrashReport {
    struct Passkey {};

public:
    static Value parse(const std::string& path);
    static bool isValid(const Value& record);

    // The record at `path`, parsed (an unreadable file gives an invalid record).
    static std::shared_ptr<CWCrashFile> initWithPath(const std::string& path);
    CWCrashFile(Passkey, Value crashData, std::string logFilePath);

    bool isValid() const { return isValid(crashData_); }
    const Value& crashData() const { return crashData_; }

    // CWCrashReport.
    std::optional<std::string> identifier() const override;
    std::map<std::string, std::string> customKeys() const override;
    std::optional<std::string> bundleVersion() const override;
    std::optional<std::string> bundleShortVersionString() const override;
    std::optional<NSDate> crashedOnDate() const override;
    std::optional<std::string> OSVersion() const override;
    std::optional<std::string> OSBuildVersion() const override;

    std::optional<std::string> deviceId() const;
    std::optional<std::string> vendorId() const;
    std::optional<std::string> objcSelectorName() const;
    std::optional<std::string> mainExecutableUUID() const;
    const Value& sortedBinaryImageData() const;
    const std::vector<std::string>& binaryImageUUIDs();
    const Value& exceptionBacktrace() const;
    // The Architecture enumeration value of the executable's architecture.
    uint32_t architecture() const;

    const std::vector<std::shared_ptr<CWThread>>& threads() const { return threads_; }
    const std::vector<std::shared_ptr<CWStackFrame>>& exceptionFrames() const { return exceptionFrames_; }
    const std::string& processingExecutableUUID() const { return processingExecutableUUID_; }
    void setProcessingExecutableUUID(std::string uuid) { processingExecutableUUID_ = std::move(uuid); }
    bool executablesMatch() const { return executablesMatch_; }
    const std::string& logFilePath() const { return logFilePath_; }

    // Rebuilds threads() and exceptionFrames() from the record; `UUIDMap`
    // maps image identifier text to the image's load address here.
    void symbolicateWithUUIDMap(const Value& UUIDMap);
    // The recorded image containing `address`: its identifier and base.
    bool lookupUUID(std::string* uuid, uint64_t* baseAddress, uint64_t address) const;
    void symbolicateFrame(CWStackFrame& frame, const Value& UUIDMap) const;
    static std::shared_ptr<CWStackFrame> frameFromDictionary(const Value& frame);

    // Packs the session report into `path` (created 0644, truncated). False
    // for an invalid record (the path is not touched) or a failed write.
    bool writeCWFileToPath(const std::string& path) const;

private:
    std::optional<std::string> text(std::string_view line, std::string_view member) const;

    Value crashData_;
    std::string logFilePath_;
    std::string processingExecutableUUID_;
    bool executablesMatch_ = false;
    std::vector<std::shared_ptr<CWThread>> threads_;
    std::vector<std::shared_ptr<CWStackFrame>> exceptionFrames_;
    std::optional<std::vector<std::string>> uuids_;
};
