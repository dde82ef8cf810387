/*
 * Compares the current terminate handler and each fatal signal's action with the capture's own
 * catchers and logs a warning naming whatever replaced them. The symbol and image come from
 * dladdr. It builds std::string lines, so it allocates.
 */
#include "crash/CWHandlerCheck.h"

#include <dlfcn.h>
#include <signal.h>

#include <exception>
#include <string>

#include "crash/CWLog.h"
#include "crash/CWSignalHandlers.h"
#include "crash/CWSignalTables.h"
#include "crash/CWUncaughtExceptionHandler.h"

namespace {

// "'symbol' in 'image'" for an address.
std::string placeOf(const void* address) {
    Dl_info info{};
    // dladdr returns 0 for an address outside every loaded image; SIG_DFL, a null handler, is also
    // reported as '(null)' in '(null)'.
    if (!address || ::dladdr(address, &info) == 0) return "'(null)' in '(null)'";
    return std::string("'") + (info.dli_sname ? info.dli_sname : "unknown") + "' in '" +
           (info.dli_fname ? info.dli_fname : "unknown") + "'";
}

}  // namespace

void CWRunHandlerCheck() {
    std::terminate_handler current = std::get_terminate();
    if (current != CWUncaughtExceptionHandler)
        CWAlwaysLog("[Crashwatch] Warning: NSUncaughtExceptionHandler is " +
                    placeOf(reinterpret_cast<const void*>(current)));
    for (int signal : kCWFatalSignals) {
        struct sigaction action {};
        // A null new action makes sigaction only read the current one.
        if (::sigaction(signal, nullptr, &action) != 0) {
            CWAlwaysLog(std::string("[Crashwatch] Warning: Missing sig") + CWSignalShortName(signal) + " handler");
            continue;
        }
        if (CWSignalHandlerIsCaptures(action)) continue;
        // SA_SIGINFO decides which member of the action's handler union is in use.
        const void* handler = (action.sa_flags & SA_SIGINFO) ? reinterpret_cast<const void*>(action.sa_sigaction)
                                                              : reinterpret_cast<const void*>(action.sa_handler);
        CWAlwaysLog(std::string("[Crashwatch] Warning: sig") + CWSignalShortName(signal) + " handler is " +
                    placeOf(handler));
    }
}
