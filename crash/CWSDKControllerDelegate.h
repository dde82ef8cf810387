#pragma once
// CWSDKControllerDelegate: what the report controller tells its owner (the
// facade). Every method has an empty default body.

#include <memory>

class CWCrashFile;
class CWSDKController;

class CWSDKControllerDelegate {
public:
    virtual ~CWSDKControllerDelegate() = default;
    // On the controller's queue, before the record becomes a report.
    virtual void controllerWillProcessFile(CWSDKController&, const std::shared_ptr<CWCrashFile>&) {}
    // On the main queue, once the sendable folder is empty.
    virtual void controllerCompletedSubmissions(CWSDKController&) {}
    virtual void controllerCollectProcesses(CWSDKController&, bool) {}
};
