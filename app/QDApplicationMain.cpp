#include "app/QDApplicationMain.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/QDAppDelegate.h"
#include "app/QDAppOptions.h"
#include "app/QDBundleCheck.h"
#include "app/QDDesktopProgram.h"
#include "app/QDHeadlessRuns.h"
#include "networking/blocks/BDDynamicDelegateRegistration.h"
#include "platform/foundation/NSBundle.h"
#include "platform/host/HeadlessApplication.h"
#include "platform/host/URLSchemeForwarder.h"

namespace {

// Folders given on the command line become the process's bundle and home,
// as absolute paths (the program may change directory later).
void pointAtFolders(const QDAppOptions& options) {
    if (!options.bundleDir.empty())
        setenv("QUINDARA_BUNDLE", std::filesystem::absolute(options.bundleDir).c_str(), 1);
    if (!options.homeDir.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(options.homeDir, ignored);
        setenv("QUINDARA_HOME", std::filesystem::absolute(options.homeDir).c_str(), 1);
    }
}

// The bundle's own fonts (its "fonts" folder, or its top folder) join the
// fonts every face is looked up in, so the program does not depend on which
// fonts the machine has installed.
void registerBundleFonts(const std::string& bundleDir) {
    for (const auto& folder : {bundleDir + "/fonts", bundleDir}) {
        std::error_code failure;
        if (std::filesystem::is_directory(folder, failure))
            FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.c_str()));
    }
}

bool displayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

std::shared_ptr<UIApplicationDelegate> makeDelegate() { return std::make_shared<QDAppDelegate>(); }

}  // namespace

int QDApplicationMain(int argc, char** argv, const QDDesktopRunner& runDesktop) {
    BDRegisterDynamicDelegates();

    QDAppOptions options;
    std::string error;
    switch (parseAppOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case QDAppParseOutcome::Help:
        std::fputs(appUsage().c_str(), stdout);
        return 0;
    case QDAppParseOutcome::Error:
        std::fprintf(stderr, "quindara: %s\n\n%s", error.c_str(), appUsage().c_str());
        return 2;
    case QDAppParseOutcome::Run: break;
    }
    // Scripts and screenshots run headless even where a display is available.
    const bool wantsWindow =
        options.scriptFile.empty() && options.screenshotFile.empty() && !options.headless && displayAvailable();
    // Before anything is set up: the desktop program sets up the same again.
    if (wantsWindow && !runDesktop) execDesktopProgram(argv);

    pointAtFolders(options);
    NSBundle::resetMainBundleForTesting();
    const std::string bundleDir = NSBundle::mainBundle()->bundlePath();
    if (auto problem = bundleProblem(bundleDir)) {
        std::fprintf(stderr, "quindara: %s\n", problem->c_str());
        return 1;
    }
    registerBundleFonts(bundleDir);

    auto forwarder = URLSchemeForwarder::forMainBundle();
    if (forwarder && forwarder->handOffLaunchURL(argc, argv)) return 0;
    if (forwarder) forwarder->startListening();

    if (!options.scriptFile.empty()) return runScriptFile(argc, argv, makeDelegate, options.scriptFile);
    if (!options.screenshotFile.empty())
        return runFirstPageScreenshot(argc, argv, makeDelegate, options.screenshotFile);
    if (wantsWindow && runDesktop) return runDesktop(argc, argv, makeDelegate);
    return HeadlessApplicationMain(argc, argv, makeDelegate, nullptr);
}
