#pragma once
// What the web dialog tests share: a tablet window on a virtual clock (so
// the dialog's animations and delayed show are moved on at will) with the
// desktop browser recorded, dialog pages served by the fake Graph server
// under "/dialog/", a delegate that writes down every dialog callback, and
// helpers to wait for pages and click their links.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "social/SNDialog.h"
#include "tests/social/SocialScreenTestSupport.h"
#include "tests/support/VirtualClock.h"

class SNDialogTestBase : public SocialScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An HTML page titled `title` whose body is `body`.
    static std::string page(const std::string& title, const std::string& body);
    // A link with this id and target.
    static std::string link(const std::string& id, const std::string& href);
    // Serves `html` at `path` of the network's hosts.
    void servePage(const std::string& path, const std::string& html);
    // The full URL of a network page of the fake server ("http://m.localhost:<port><path>").
    std::string networkURL(const std::string& path) const;

    // Waits (real time) until the dialog's page has the title.
    bool waitForPage(SNDialog& dialog, const std::string& title);
    void click(SNDialog& dialog, const std::string& id);
    // Moves the virtual clock on in small steps, turning the main run loop,
    // until `condition` holds; false when it does not within 5 virtual seconds.
    bool advanceUntil(const std::function<bool()>& condition);
    // Lets every running animation and its follow-ups end.
    void settle();

    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<RecordingURLOpener> browser_;
};

// Writes every dialog callback down as one line.
class RecordingDialogDelegate : public SNDialogDelegate {
public:
    void dialogCompleteWithUrl(const std::shared_ptr<NSURL>& url) override;
    void dialogDidNotCompleteWithUrl(const std::shared_ptr<NSURL>& url) override;
    void dialogDidComplete(SNDialog& dialog) override;
    void dialogDidNotComplete(SNDialog& dialog) override;
    void dialogDidFailWithError(SNDialog& dialog, const std::shared_ptr<NSError>& error) override;
    bool dialogShouldOpenURLInExternalBrowser(SNDialog& dialog, const std::shared_ptr<NSURL>& url) override;

    std::vector<std::string> calls;
    std::shared_ptr<NSError> error;
    bool allowExternal = true;
};
