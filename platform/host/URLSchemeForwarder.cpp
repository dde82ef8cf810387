/*
 * Lets a second start of the application hand a URL of a declared scheme to the instance already
 * running, over a per-user sequenced-packet Unix socket in XDG_RUNTIME_DIR. forMainBundle builds a
 * forwarder from the bundle's schemes and a checked socket path. At start, handOffLaunchURL
 * forwards an accepted argument and keeps it for startListening when nobody answers. The listening
 * instance takes a bounded number of same-user connections on the main run loop, reads one packet
 * from each, answers '1' or '0', and passes accepted URLs to a handler or the delegate. A shared
 * alive flag keeps delayed callbacks off a destroyed forwarder.
 */
#include "platform/host/URLSchemeForwarder.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"

namespace {

// Connections that have not yet sent their URL. While this many are open the
// listener stops accepting, so further peers wait in the kernel's backlog
// (first come, first served) instead of being turned away.
constexpr std::size_t kMaximumOpenConnections = 8;
constexpr int kListenBacklog = 16;
// A peer that connects and says nothing is dropped after this long, which
// frees its place for the next one waiting.
constexpr double kMessageDeadlineSeconds = 2.0;
// A sender waits for its answer long enough to outlast several rounds of
// idle peers ahead of it.
constexpr int kClientTimeoutSeconds = 10;
constexpr const char* kErrorDomain = "URLSchemeForwarder";

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool isValidScheme(const std::string& scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Schemes compare without regard to case; bytes pass through unsigned char so none reach tolower
// as negative values.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Zeroing first keeps the path NUL-terminated. A path as long as sun_path or longer is refused
// because the terminator would not fit (108 bytes on Linux).
bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// SO_PEERCRED reports the peer's credentials; only a peer with this process's effective user id
// passes, and a failed query counts as another user.
bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == geteuid();
}

std::shared_ptr<NSError> makeError(long code, const std::string& description) {
    return NSError::errorWithDomain(kErrorDomain, code, Value::dictionary({{NSLocalizedDescriptionKey, description}}));
}

}  // namespace

struct URLSchemeForwarder::Connection {
    int fd = -1;
    std::shared_ptr<RunLoopFileSource> source;
};

struct URLSchemeForwarder::LaunchObserver {
    NSNotificationToken token;
};

// Finding the schemes and the socket.

std::vector<std::string> URLSchemeForwarder::declaredSchemes(const NSBundle& bundle) {
    std::vector<std::string> schemes;
    // Expects an array of dictionaries, each with a CFBundleURLSchemes array. Other shapes,
    // non-text entries and invalid names are skipped, so a missing key gives an empty list.
    const Value types = bundle.objectForInfoDictionaryKey("CFBundleURLTypes");
    const auto* typeList = types.ifArray();
    if (!typeList) return schemes;
    for (const auto& type : *typeList) {
        const auto* list = type["CFBundleURLSchemes"].ifArray();
        if (!list) continue;
        for (const auto& entry : *list)
            if (const auto* scheme = entry.ifText(); scheme && isValidScheme(*scheme)) schemes.push_back(*scheme);
    }
    return schemes;
}

std::optional<std::string> URLSchemeForwarder::socketPath(const std::string& name, std::string* whyNot) {
    auto refuse = [whyNot](std::string reason) -> std::optional<std::string> {
        if (whyNot) *whyNot = std::move(reason);
        return std::nullopt;
    };
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || !*folder) return refuse("XDG_RUNTIME_DIR is not set");
    if (folder[0] != '/') return refuse("XDG_RUNTIME_DIR is not an absolute path");
    // lstat means a symlink fails the directory test. The folder must be owned by this user and
    // closed to group and others before a socket path inside it is offered.
    struct stat info {};
    if (lstat(folder, &info) != 0)
        return refuse(fmt::format("XDG_RUNTIME_DIR cannot be read: {}", std::strerror(errno)));
    if (!S_ISDIR(info.st_mode)) return refuse("XDG_RUNTIME_DIR is not a directory");
    if (info.st_uid != geteuid()) return refuse("XDG_RUNTIME_DIR belongs to another user");
    if (info.st_mode & (S_IRWXG | S_IRWXO)) return refuse("XDG_RUNTIME_DIR is open to other users");
    // Keeps only letters, digits, '.', '-' and '_', so "com.ex/ample" becomes "com.example". An
    // empty or dot-leading result gets a fixed prefix.
    std::string safeName;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') safeName += c;
    if (safeName.empty() || safeName[0] == '.') safeName = "quindara" + safeName;
    std::string path = fmt::format("{}/{}.url-socket", folder, safeName);
    sockaddr_un address{};
    // Checking the length here means bind and connect later receive a path that fits.
    if (!fillAddress(path, address)) return refuse("the socket path is too long");
    return path;
}

std::unique_ptr<URLSchemeForwarder> URLSchemeForwarder::forMainBundle() {
    auto bundle = NSBundle::mainBundle();
    std::string whyNot;
    // Without a bundle identifier, a fixed default name is used.
    auto path = socketPath(bundle->bundleIdentifier().value_or("quindara"), &whyNot);
    if (!path) {
        NSLog(fmt::format("URLs of the application's schemes are not forwarded: {}", whyNot));
        return nullptr;
    }
    return std::make_unique<URLSchemeForwarder>(declaredSchemes(*bundle), *path);
}

URLSchemeForwarder::URLSchemeForwarder(std::vector<std::string> schemes, std::string socketPath)
    : schemes_(std::move(schemes)), socketPath_(std::move(socketPath)) {}

// Clearing the flag first makes any deadline or launch callback that still fires do nothing.
URLSchemeForwarder::~URLSchemeForwarder() {
    *alive_ = false;
    stopListening();
}

// Which URLs are ours.

bool URLSchemeForwarder::accepts(const std::string& url) const {
    // An empty, oversize or control-character URL is rejected before parsing. The scheme is what
    // comes before the first colon: "Foo:bar" gives "Foo", which matches a declared "foo" once
    // both are lowercased, and the whole string must still parse as an NSURL.
    if (url.empty() || url.size() > kMaximumMessageSize) return false;
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    const std::string scheme = url.substr(0, colon);
    if (!isValidScheme(scheme)) return false;
    const std::string wanted = lowercase(scheme);
    const bool declared =
        std::any_of(schemes_.begin(), schemes_.end(), [&](const std::string& s) { return lowercase(s) == wanted; });
    return declared && NSURL::URLWithString(url) != nullptr;
}

std::optional<std::string> URLSchemeForwarder::urlArgument(int argc, char** argv) const {
    // argv[0] is skipped; the first accepted argument wins.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && accepts(argv[i])) return std::string(argv[i]);
    return std::nullopt;
}

// The second instance's side.

URLSchemeForwarder::ForwardResult URLSchemeForwarder::forward(const std::string& url) const {
    if (url.size() > kMaximumMessageSize) return ForwardResult::Refused;
    sockaddr_un address{};
    if (!fillAddress(socketPath_, address)) return ForwardResult::NoRunningInstance;
    struct stat info {};
    // No file at the path means no instance. A file that is not this user's socket is logged and
    // treated the same, so nothing is sent to it.
    if (lstat(socketPath_.c_str(), &info) != 0) return ForwardResult::NoRunningInstance;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) {
        NSLog(fmt::format("Not forwarding a URL: {} is not this user's socket", socketPath_));
        return ForwardResult::NoRunningInstance;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return ForwardResult::NoRunningInstance;
    // Closes the socket on every return below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // The timeouts keep a busy or stuck instance from holding this start for longer than
    // kClientTimeoutSeconds per call.
    const timeval timeout{kClientTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return ForwardResult::NoRunningInstance;  // a stale socket of an instance that is gone
    // The listener's user is checked too, so the URL never goes to another user's process
    // listening at this path.
    if (!peerIsThisUser(fd)) {
        NSLog("Not forwarding a URL: the listening process runs as another user");
        return ForwardResult::Refused;
    }
    // A sequenced packet arrives whole, so one send is the message and a short send is refused;
    // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE.
    if (send(fd, url.data(), url.size(), MSG_NOSIGNAL) != ssize_t(url.size())) return ForwardResult::Refused;
    char reply = 0;
    if (recv(fd, &reply, 1, 0) != 1) return ForwardResult::Refused;
    // A timeout, a closed socket or a reply of '0' all count as Refused.
    return reply == '1' ? ForwardResult::Delivered : ForwardResult::Refused;
}

bool URLSchemeForwarder::handOffLaunchURL(int argc, char** argv) {
    auto url = urlArgument(argc, argv);
    if (!url) return false;
    // Refused still returns true, because a running instance answered and this start does not open
    // the URL itself. Only NoRunningInstance keeps the URL for startListening.
    switch (forward(*url)) {
    case ForwardResult::Delivered: return true;
    case ForwardResult::Refused: NSLog("The running instance refused the URL this start was given"); return true;
    case ForwardResult::NoRunningInstance: break;
    }
    launchURL_ = std::move(url);
    return false;
}

// The running instance's side.

bool URLSchemeForwarder::startListening(std::shared_ptr<NSError>* error) {
    // A second call while already listening does nothing.
    if (listener_ >= 0) return true;
    auto fail = [&](long code, const std::string& description) {
        NSLog(fmt::format("Not listening for URLs: {}", description));
        if (error) *error = makeError(code, description);
        return false;
    };
    sockaddr_un address{};
    if (!fillAddress(socketPath_, address)) return fail(1, "the socket path is too long");
    struct stat info {};
    if (lstat(socketPath_.c_str(), &info) == 0) {
        // Only our own socket is replaced, and only when nobody answers on it.
        if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid())
            return fail(2, fmt::format("{} is in the way and is not this user's socket", socketPath_));
        // A probe connect succeeds only when some process listens; a refused connect marks a
        // socket left by a gone instance, which is unlinked so bind can reuse the path.
        const int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const bool live =
            probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) close(probe);
        if (live) return fail(3, "another instance is listening");
        unlink(socketPath_.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(errno, fmt::format("socket: {}", std::strerror(errno)));
    // chmod limits the socket to its owner before listen. On any failure both the descriptor and
    // the file are removed, with errno saved before close and unlink can change it.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath_.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(fd, kListenBacklog) != 0) {
        const int code = errno;
        close(fd);
        unlink(socketPath_.c_str());
        return fail(code, fmt::format("{}: {}", socketPath_, std::strerror(code)));
    }
    listener_ = fd;
    // The run loop calls acceptConnections whenever connections are waiting.
    listenerSource_ = NSRunLoop::mainRunLoop()->addFileDescriptor(fd, RunLoopFileSource::Read,
                                                                  [this](unsigned) { acceptConnections(); });
    // A URL kept by handOffLaunchURL is delivered only now, once this instance is the listener.
    if (launchURL_) {
        if (auto url = NSURL::URLWithString(*launchURL_)) deliver(url);
        launchURL_.reset();
    }
    return true;
}

void URLSchemeForwarder::stopListening() {
    // Open connections are closed and their deadlines cancelled even when the listener is already
    // gone.
    for (const auto& connection : connections_) {
        if (connection->source) connection->source->invalidate();
        NSRunLoop::mainRunLoop()->cancelPreviousPerformRequestsWithTarget(connection.get());
        close(connection->fd);
    }
    connections_.clear();
    if (listener_ < 0) return;
    if (listenerSource_) listenerSource_->invalidate();
    listenerSource_.reset();
    close(listener_);
    listener_ = -1;
    // Removing the file spares the next instance a stale socket to probe.
    unlink(socketPath_.c_str());
}

void URLSchemeForwarder::acceptConnections() {
    // Accepts until accept4 fails, as it does with nothing waiting on the non-blocking listener,
    // or until the table is full. With 8 places, a ninth peer stays in the backlog, and read
    // interest is switched off so the run loop does not keep waking for it.
    for (;;) {
        if (connections_.size() >= kMaximumOpenConnections) {
            // Full: leave the rest in the backlog until a place frees up.
            if (listenerSource_) listenerSource_->setInterest(RunLoopFileSource::None);
            return;
        }
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // A peer of another user is closed at once and takes no place.
        if (!peerIsThisUser(fd)) {
            NSLog("Refused a URL connection from another user");
            close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->source = NSRunLoop::mainRunLoop()->addFileDescriptor(fd, RunLoopFileSource::Read,
                                                                         [this, fd](unsigned) { readMessage(fd); });
        std::weak_ptr<bool> alive = alive_;
        // The callback checks the alive flag. closeConnection cancels it by target, so it fires
        // only for a peer still silent after the deadline.
        NSRunLoop::mainRunLoop()->performAfterDelay(connection.get(), kMessageDeadlineSeconds, [this, alive, fd] {
            if (auto living = alive.lock(); living && *living) closeConnection(fd);
        });
        connections_.push_back(std::move(connection));
    }
}

void URLSchemeForwarder::readMessage(int fd) {
    // One packet is one message; MSG_TRUNC tells its whole length even when
    // it is longer than the buffer, so an oversized one is seen as such.
    std::string buffer(kMaximumMessageSize + 1, '\0');
    // MSG_DONTWAIT keeps a spurious wake from blocking. EAGAIN and EINTR leave the connection open
    // for the next wake, while 0 (peer closed) or another error closes it.
    const ssize_t length = recv(fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (length <= 0) {
        closeConnection(fd);
        return;
    }
    std::shared_ptr<NSURL> url;
    // With a limit of N, a packet of N+5 bytes reports length N+5 and is refused without reading
    // past the buffer.
    if (std::size_t(length) > kMaximumMessageSize) {
        NSLog(
            fmt::format("Refused a forwarded message of {} bytes (a URL has at most {})", length, kMaximumMessageSize));
    } else {
        buffer.resize(std::size_t(length));
        // The URL itself is never logged: a login reply carries a token.
        if (accepts(buffer))
            url = NSURL::URLWithString(buffer);
        else
            NSLog("Refused a forwarded URL: it is not a URL of a declared scheme");
    }
    // The sender is answered and the connection closed before delivery, so the reply does not wait
    // on the handler.
    const char reply = url ? '1' : '0';
    send(fd, &reply, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    closeConnection(fd);
    if (url) deliver(url);
}

void URLSchemeForwarder::closeConnection(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const auto& connection) { return connection->fd == fd; });
    // An fd that is already closed, as when a read and a deadline both reach it, is ignored.
    if (it == connections_.end()) return;
    if ((*it)->source) (*it)->source->invalidate();
    NSRunLoop::mainRunLoop()->cancelPreviousPerformRequestsWithTarget(it->get());
    close(fd);
    connections_.erase(it);
    // A place is free again: peers waiting in the backlog come in.
    if (listenerSource_) listenerSource_->setInterest(RunLoopFileSource::Read);
}

void URLSchemeForwarder::deliver(const std::shared_ptr<NSURL>& url) {
    // An installed handler takes every URL, whether or not the application has launched.
    if (handler_) {
        handler_(url, kSourceApplication);
        return;
    }
    auto application = UIApplication::sharedApplication();
    auto delegate = application->delegate();
    if (!delegate) {
        // Not launched yet: the delegate hears the URL after did-finish-launching, as on the platform.
        waitingForLaunch_.push_back(url);
        // One observer serves however many URLs queue before launch.
        if (!launchObserver_) {
            launchObserver_ = std::make_unique<LaunchObserver>();
            std::weak_ptr<bool> alive = alive_;
            launchObserver_->token = NSNotificationCenter::defaultCenter()->addObserverForName(
                UIApplicationDidFinishLaunchingNotification, nullptr, nullptr, [this, alive](const NSNotification&) {
                    if (auto a = alive.lock(); a && *a) deliverPendingAfterLaunch();
                });
        }
        return;
    }
    // The delegate receives the URL with kSourceApplication and empty options.
    delegate->applicationOpenURL(*application, url, kSourceApplication, Value());
}

void URLSchemeForwarder::deliverPendingAfterLaunch() {
    // The list is moved out and emptied first; a URL that still finds no delegate is queued again
    // instead of being looped over.
    auto waiting = std::move(waitingForLaunch_);
    waitingForLaunch_.clear();
    for (const auto& url : waiting) deliver(url);
}
