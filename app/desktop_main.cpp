// quindara-desktop: the gallery application in the desktop host's window;
// `quindara` hands its command line over to this program when it should
// open one. See app/QDDesktopProgram.h.

#include <string>

#include "app/QDApplicationMain.h"
#include "common/QDConfiguration.h"
#include "platform/desktop/DesktopApplication.h"
#include "platform/system/MailHandOff.h"
#include "platform/system/SKStoreProductViewController.h"

namespace {

int runInWindow(int argc, char** argv, const QDDelegateMaker& makeDelegate) {
    MailHandOff::setEnabled(true);
    // This platform has no store: a product's page is the site's own.
    if (const std::string* site = QDConfiguration::sharedConfiguration()->configValueForName("siteUrl").ifText())
        SKStoreProductViewController::setStoreURLTemplate(*site + "/app/{id}");
    return DesktopApplicationMain(argc, argv, makeDelegate);
}

}  // namespace

int main(int argc, char** argv) { return QDApplicationMain(argc, argv, runInWindow); }
