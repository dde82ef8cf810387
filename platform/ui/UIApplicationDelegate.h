#pragma once
// UIApplicationDelegate: what the application tells the object that runs
// it. Every method is optional (the defaults do nothing and answer YES/NO as
// the platform assumes). Called on the main thread. The application holds
// its delegate weakly; UIApplicationMain keeps the one it made alive.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"

class NSURL;
class UIApplication;
class UIWindow;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication& application, const Value& launchOptions) {
        (void)application;
        (void)launchOptions;
        return true;
    }
    virtual void applicationDidBecomeActive(UIApplication& application) { (void)application; }
    virtual void applicationWillResignActive(UIApplication& application) { (void)application; }
    virtual void applicationDidEnterBackground(UIApplication& application) { (void)application; }
    virtual void applicationWillEnterForeground(UIApplication& application) { (void)application; }
    virtual void applicationWillTerminate(UIApplication& application) { (void)application; }
    virtual void applicationDidReceiveMemoryWarning(UIApplication& application) { (void)application; }
    // A URL handed to the application by another one; true when handled.
    virtual bool applicationOpenURL(UIApplication& application, const std::shared_ptr<NSURL>& url,
                                    const std::string& sourceApplication, const Value& annotation) {
        (void)application;
        (void)url;
        (void)sourceApplication;
        (void)annotation;
        return false;
    }
    // The delegate's main window, when it keeps one.
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
};
