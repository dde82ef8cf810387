#pragma once
// URLSchemeForwarder: brings URLs of the application's own schemes (those
// its bundle declares under CFBundleURLTypes / CFBundleURLSchemes, such as
// the social network's login reply "fb<app id>://…") to the one running
// instance, whose application delegate receives them through
// applicationOpenURL with the source application "desktop".
//
// The desktop starts the program with the URL as an argument (the desktop
// entry of URLSchemeDesktopEntry registers the schemes). The application's
// main does:
//
//   auto forwarder = URLSchemeForwarder::forMainBundle();   // nullptr: no safe runtime folder
//   if (forwarder && forwarder->handOffLaunchURL(argc, argv)) return 0;
//   if (forwarder) forwarder->startListening();
//   return UIApplicationMain(argc, argv, makeDelegate);
//
// handOffLaunchURL sends the first argument that is a URL of a declared
// scheme to a running instance and answers true when there is one (this
// process should then end); with none running the URL is kept, and once
// listening, delivered to the delegate after launch.
//
// The channel is a Unix sequenced-packet socket in $XDG_RUNTIME_DIR, which
// must be a directory of this user open to nobody else (checked; without one
// nothing is forwarded and nothing listens). The socket file is made
// owner-only, a connecting peer must run as the same user (SO_PEERCRED,
// checked on both ends), one message is one URL of at most 8 KiB, and the
// listener accepts only URLs of the declared schemes: anything else is
// refused with a "0" reply and never reaches the delegate. Each accepted URL
// reaches the delegate exactly once. At most eight peers are served at a
// time; more wait in the listen backlog until a place frees up, and a peer
// that sends nothing is dropped after two seconds, so peers that only
// connect cannot turn later senders away.
//
// Threading: startListening and the deliveries belong to the main thread
// (the listener is a source of the main run loop); handOffLaunchURL and
// forward block their caller for at most ten seconds.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSBundle;
class NSError;
class NSURL;
class RunLoopFileSource;

class URLSchemeForwarder final {
public:
    // The largest message (one URL, in bytes) the listener takes.
    static constexpr std::size_t kMaximumMessageSize = 8192;
    // The source application the delegate is told.
    static constexpr const char* kSourceApplication = "desktop";

    // The schemes `bundle` declares, in order; names that are not valid
    // scheme names are skipped.
    static std::vector<std::string> declaredSchemes(const NSBundle& bundle);
    // "$XDG_RUNTIME_DIR/<name>.url-socket" (name reduced to letters, digits,
    // '.', '-' and '_'); nullopt, with the reason in `whyNot`, when the
    // runtime folder is unset, relative, not a directory, not this user's or
    // open to others.
    static std::optional<std::string> socketPath(const std::string& name, std::string* whyNot = nullptr);
    // A forwarder for the main bundle's declared schemes, on the socket named
    // after its identifier; nullptr (and a log line) without a safe runtime folder.
    static std::unique_ptr<URLSchemeForwarder> forMainBundle();

    URLSchemeForwarder(std::vector<std::string> schemes, std::string socketPath);
    ~URLSchemeForwarder();
    URLSchemeForwarder(const URLSchemeForwarder&) = delete;
    URLSchemeForwarder& operator=(const URLSchemeForwarder&) = delete;

    const std::vector<std::string>& schemes() const { return schemes_; }
    const std::string& socketPath() const { return socketPath_; }

    // Whether `url` is a URL of a declared scheme (schemes compare ignoring case).
    bool accepts(const std::string& url) const;
    // The first argument after the program name that `accepts`.
    std::optional<std::string> urlArgument(int argc, char** argv) const;

    enum class ForwardResult { Delivered, Refused, NoRunningInstance };
    // Sends `url` to the instance listening on the socket and waits for its answer.
    ForwardResult forward(const std::string& url) const;
    // See the top of this file.
    bool handOffLaunchURL(int argc, char** argv);

    // Listens on the socket (replacing a stale socket file left by a crashed
    // instance, never a file of another kind); false, with `error`, when
    // another instance listens or the socket cannot be made.
    bool startListening(std::shared_ptr<NSError>* error = nullptr);
    bool isListening() const { return listener_ >= 0; }
    // Peers accepted that have not yet sent their URL.
    std::size_t openConnectionCount() const { return connections_.size(); }

    // Where accepted URLs go; by default the shared application's delegate
    // (URLs that arrive before the application launched wait for it).
    void setURLHandler(std::function<void(const std::shared_ptr<NSURL>& url, const std::string& source)> handler) {
        handler_ = std::move(handler);
    }

private:
    struct Connection;

    void acceptConnections();
    void readMessage(int fd);
    void closeConnection(int fd);
    void deliver(const std::shared_ptr<NSURL>& url);
    void deliverPendingAfterLaunch();
    void stopListening();

    std::vector<std::string> schemes_;
    std::string socketPath_;
    int listener_ = -1;
    std::shared_ptr<RunLoopFileSource> listenerSource_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::function<void(const std::shared_ptr<NSURL>&, const std::string&)> handler_;
    std::optional<std::string> launchURL_;
    std::vector<std::shared_ptr<NSURL>> waitingForLaunch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct LaunchObserver;
    std::unique_ptr<LaunchObserver> launchObserver_;
};
