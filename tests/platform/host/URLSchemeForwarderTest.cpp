/*
 * Tests the forwarder that lets a second start of the program hand its URL argument to an already
 * running instance over a Unix SEQPACKET socket in the user's private runtime folder. The listener
 * accepts only URLs of its declared schemes, answers each sender with one byte ('1' for delivered
 * and '0' for refused in these tests), and passes accepted URLs to the application delegate with
 * the source "desktop". Tests needing a real second process start this test binary again through
 * /proc/self/exe with a filter and an environment switch, so the child runs only the
 * second-instance test. The fixture swaps in a recording delegate and restores the previous one,
 * and a RuntimeFolder sets XDG_RUNTIME_DIR for the test's lifetime.
 */
#include "platform/host/URLSchemeForwarder.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSURL.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"

// Declared so the current environment can be copied into the child process.
extern char** environ;

namespace {

// Only with this variable present does the second-instance test run instead of skipping.
constexpr const char* kChildSwitch = "QUINDARA_URL_FORWARD_CHILD";
const std::vector<std::string> kSchemes{"fb555", "quindara"};

// Records each opened URL and its source in order of arrival and reports every URL as handled.
class RecordingDelegate : public UIApplicationDelegate {
public:
    bool applicationOpenURL(UIApplication&, const std::shared_ptr<NSURL>& url, const std::string& source,
                            const Value&) override {
        opened.push_back(url->absoluteString());
        sources.push_back(source);
        return true;
    }
    std::vector<std::string> opened;
    std::vector<std::string> sources;
};

// A private runtime folder of this user (0700) as $XDG_RUNTIME_DIR.
class RuntimeFolder {
public:
    // mkdtemp creates the folder with mode 0700, which socketPath requires; the old value is saved
    // along with whether it was set at all, so the destructor restores the exact prior state.
    RuntimeFolder() {
        char pattern[] = "/tmp/quindara-runtime-XXXXXX";
        path = mkdtemp(pattern);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) previous_ = old;
        hadPrevious_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (hadPrevious_)
            setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing during cleanup.
        std::filesystem::remove_all(path, ec);
    }
    std::string path;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

class URLSchemeForwarderTest : public ::testing::Test {
protected:
    // The recorder is installed before anything listens, so delivered URLs reach it; the socket
    // path comes from the runtime member, which is constructed before SetUp runs.
    void SetUp() override {
        previousDelegate_ = UIApplication::sharedApplication()->delegate();
        UIApplication::sharedApplication()->setDelegate(delegate);
        socket = *URLSchemeForwarder::socketPath("org.example.test");
    }
    void TearDown() override { UIApplication::sharedApplication()->setDelegate(previousDelegate_); }

    // Starts this test program again as a second instance given `url`;
    // answers its exit status once it ended (-1 when it did not in time).
    int runSecondInstance(const std::string& url) {
        // /proc/self/exe starts this very binary again; the filter limits the child to the
        // second-instance test, and the URL is passed as a plain argument.
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=URLSchemeForwarderSecondInstance.HandsItsURLArgumentToTheRunningOne";
        std::vector<char*> argv{program.data(), filter.data(), const_cast<char*>(url.c_str()), nullptr};
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        // Appending the switch to a copy of the environment keeps XDG_RUNTIME_DIR pointing at this
        // test's folder, so the child computes the same socket path.
        environment.push_back(std::string(kChildSwitch) + "=1");
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        int status = -1;
        bool reaped = false;
        // The main run loop is spun while waiting so this process can serve the child's
        // connection, which a blocking waitpid would stall; reaped latches so waitpid is not
        // called again after the child was collected.
        const bool ended =
            spinMainRunLoopUntil([&] { return reaped = reaped || waitpid(pid, &status, WNOHANG) == pid; }, 30);
        if (!ended) {
            // A child still running at the limit is killed and reaped so that no zombie stays
            // behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        // Only a normal exit gives its status; a death by signal counts as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs `client` on another thread while the main run loop serves the listener.
    template <typename Client>
    void whileServing(Client client) {
        // The client runs on its own thread because its sends wait for a reply that only the main
        // run loop, spun here, can produce; done is atomic since one thread writes it and the spin
        // predicate reads it.
        std::atomic<bool> done{false};
        std::thread thread([&] {
            client();
            done = true;
        });
        EXPECT_TRUE(spinMainRunLoopUntil([&] { return done.load(); }, 10));
        // Joined even after a time-out, because the thread uses done by reference.
        thread.join();
    }

    RuntimeFolder runtime;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::string socket;

private:
    std::shared_ptr<UIApplicationDelegate> previousDelegate_;
};

// Sends one raw packet to the socket and answers the reply byte (0 when none came).
char sendRaw(const std::string& path, const std::string& message) {
    // SEQPACKET keeps message boundaries, so one send is one message; strncpy leaves the last byte
    // of sun_path to the zeroed address as its terminator.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    char reply = 0;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; the reply is read
    // only if the whole message went out, otherwise 0 is answered.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, message.data(), message.size(), MSG_NOSIGNAL) == ssize_t(message.size()))
        recv(fd, &reply, 1, 0);
    close(fd);
    return reply;
}

// Connects to the socket without sending anything; -1 on failure.
int connectRaw(const std::string& path) {
    // Used to hold connections open in silence; the caller owns and closes the returned
    // descriptor.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace

// Each row sets XDG_RUNTIME_DIR to one bad value and expects socketPath to fail with a reason
// containing the given phrase.
TEST(URLSchemeForwarder, TheSocketNeedsAPrivateRuntimeFolder) {
    RuntimeFolder runtime;
    const std::string open = runtime.path + "/open";
    const std::string file = runtime.path + "/file";
    // Mode 0755 lets others read the folder, so it is refused; the file gives the last row a path
    // that is not a folder.
    mkdir(open.c_str(), 0755);
    std::ofstream(file) << "x";
    struct Case {
        const char* name;
        const char* folder;  // nullptr: unset
        const char* reason;
    };
    const std::array<Case, 4> cases{{
        {"unset", nullptr, "not set"},
        {"relative", "run/user", "absolute"},
        {"open to others", open.c_str(), "open to other users"},
        {"not a folder", file.c_str(), "not a directory"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.folder)
            setenv("XDG_RUNTIME_DIR", row.folder, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::string reason;
        EXPECT_FALSE(URLSchemeForwarder::socketPath("app", &reason));
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
    }
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    // The id's slashes are dropped: "org.example/../app" becomes "org.example..app" plus
    // ".url-socket", so the id cannot reach outside the folder.
    EXPECT_EQ(URLSchemeForwarder::socketPath("org.example/../app"), runtime.path + "/org.example..app.url-socket");
}

TEST(URLSchemeForwarder, AcceptsOnlyURLsOfTheDeclaredSchemes) {
    // accepts needs no listener, so a socket path that does not exist is enough.
    URLSchemeForwarder forwarder(kSchemes, "/nonexistent/socket");
    struct Case {
        const char* url;
        bool accepted;
    };
    // The capitalised form of a declared scheme is accepted, but a scheme must match whole
    // ("fb5556" is not "fb555"); a bare scheme without "://", a newline and an empty string are
    // refused.
    const std::array<Case, 7> cases{{
        {"fb555://authorize#access_token=abc&expires_in=3600", true},
        {"Quindara://card/12", true},
        {"fb5556://authorize", false},
        {"https://example.com/", false},
        {"fb555", false},
        {"fb555://x\ny", false},
        {"", false},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(forwarder.accepts(row.url), row.accepted);
    }
    EXPECT_FALSE(forwarder.accepts("fb555://" + std::string(URLSchemeForwarder::kMaximumMessageSize, 'a')));
    std::string program = "quindara", flag = "--verbose", url = "fb555://authorize";
    char* argv[] = {program.data(), flag.data(), url.data(), nullptr};
    // urlArgument looks only at the first argc entries: with 3 it finds the URL after the flag,
    // and with 2 the URL lies out of range.
    EXPECT_EQ(forwarder.urlArgument(3, argv), url);
    EXPECT_FALSE(forwarder.urlArgument(2, argv));
}

// The other half of the next test: run as a second instance with the URL as
// its argument, it hands the URL over and would end at once.
TEST(URLSchemeForwarderSecondInstance, HandsItsURLArgumentToTheRunningOne) {
    // In a normal run this test only skips; runSecondInstance runs it with the switch set.
    if (!std::getenv(kChildSwitch)) GTEST_SKIP() << "runs only as the second instance";
    // argv is rebuilt from /proc/self/cmdline, whose arguments are separated by NUL bytes, because
    // a test body has no access to main's argc and argv.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string commandLine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < commandLine.size();) {
        const std::size_t end = commandLine.find('\0', start);
        arguments.push_back(commandLine.substr(start, end - start));
        // The trailing NUL makes start reach the end; without one, npos ends the loop after the
        // last piece.
        start = end == std::string::npos ? commandLine.size() : end + 1;
    }
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    URLSchemeForwarder forwarder(kSchemes, *URLSchemeForwarder::socketPath("org.example.test"));
    // The assertion's outcome becomes the child's exit status, which the parent expects to be 0.
    EXPECT_TRUE(forwarder.handOffLaunchURL(int(argv.size()), argv.data()));
}

TEST_F(URLSchemeForwarderTest, ASecondProcessDeliversItsURLToTheRunningOneExactlyOnce) {
    URLSchemeForwarder forwarder(kSchemes, socket);
    // The socket file must exist with mode 0600, so only its owner can connect.
    ASSERT_TRUE(forwarder.startListening());
    struct stat info {};
    ASSERT_EQ(lstat(socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string login = "fb555://authorize#access_token=abc&expires_in=3600";
    // The child must exit 0, having passed its own test, and its URL must then reach the delegate
    // once the run loop dispatches it.
    EXPECT_EQ(runSecondInstance(login), 0);
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return !delegate->opened.empty(); }));
    // A second start with another URL: both arrive, each once, in order.
    EXPECT_EQ(runSecondInstance("quindara://card/12"), 0);
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return delegate->opened.size() >= 2; }));
    // Comparing whole vectors proves neither URL came twice and the order followed the starts.
    EXPECT_EQ(delegate->opened, (std::vector<std::string>{login, "quindara://card/12"}));
    EXPECT_EQ(delegate->sources, (std::vector<std::string>{"desktop", "desktop"}));
}

TEST_F(URLSchemeForwarderTest, UndeclaredSchemesAndOversizedMessagesAreRefused) {
    URLSchemeForwarder listening(kSchemes, socket);
    ASSERT_TRUE(listening.startListening());
    // A sender that knows other schemes than the listener.
    URLSchemeForwarder sender({"evil", "fb555"}, socket);
    URLSchemeForwarder::ForwardResult undeclared{}, declared{};
    char oversized = 0, empty = 0;
    whileServing([&] {
        undeclared = sender.forward("evil://steal?token=1");
        // Raw sends skip the sender's checks; a message over the maximum size and a lone NUL byte
        // must both get the reply '0'.
        oversized = sendRaw(socket, "fb555://" + std::string(URLSchemeForwarder::kMaximumMessageSize, 'a'));
        empty = sendRaw(socket, std::string(1, '\0'));
        declared = sender.forward("fb555://authorize?code=1");
    });
    EXPECT_EQ(undeclared, URLSchemeForwarder::ForwardResult::Refused);
    EXPECT_EQ(oversized, '0');
    EXPECT_EQ(empty, '0');
    EXPECT_EQ(declared, URLSchemeForwarder::ForwardResult::Delivered);
    // The declared URL, sent after the refusals, still arrives, so refusing a message does not
    // stop the listener.
    EXPECT_EQ(delegate->opened, (std::vector<std::string>{"fb555://authorize?code=1"}));
}

TEST_F(URLSchemeForwarderTest, OnlyAStaleSocketOfThisUserIsReplaced) {
    // A socket left behind by an instance that crashed.
    {
        // Binding and closing without unlinking leaves a socket file that nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    URLSchemeForwarder first(kSchemes, socket);
    // first replaces that stale file and listens; second must then fail with an error, because
    // first is live, and first keeps listening.
    EXPECT_TRUE(first.startListening());
    URLSchemeForwarder second(kSchemes, socket);
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(second.startListening(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(first.isListening());

    // Something else in the way is left alone.
    const std::string other = runtime.path + "/other.url-socket";
    // A regular file at the socket path is not a socket, so startListening fails and the file is
    // kept.
    std::ofstream(other) << "not a socket";
    URLSchemeForwarder third(kSchemes, other);
    EXPECT_FALSE(third.startListening());
    EXPECT_TRUE(std::filesystem::is_regular_file(other));
}

TEST_F(URLSchemeForwarderTest, ALaunchURLWithNoRunningInstanceReachesTheDelegateAfterLaunch) {
    URLSchemeForwarder forwarder(kSchemes, socket);
    std::string program = "quindara", url = "quindara://card/7";
    char* argv[] = {program.data(), url.data(), nullptr};
    // With nothing listening, the hand-off fails and the URL is kept for delivery after launch.
    EXPECT_FALSE(forwarder.handOffLaunchURL(2, argv));

    // Without a delegate nothing is delivered; once a delegate is set, posting the launch
    // notification delivers the URL before the post returns, as the check right after shows.
    UIApplication::sharedApplication()->setDelegate(nullptr);  // not launched yet
    ASSERT_TRUE(forwarder.startListening());
    EXPECT_TRUE(delegate->opened.empty());
    UIApplication::sharedApplication()->setDelegate(delegate);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidFinishLaunchingNotification);
    EXPECT_EQ(delegate->opened, (std::vector<std::string>{url}));
}

// Peers that connect and say nothing must not turn a real sender away: while
// every place is taken it waits in the backlog, and once the idle peers are
// dropped at their time-out its URL arrives.
TEST_F(URLSchemeForwarderTest, IdlePeersCannotTurnALaterSenderAway) {
    // The virtual clock lets the test move past the idle time-out without waiting.
    VirtualClock clock;
    URLSchemeForwarder forwarder(kSchemes, socket);
    ASSERT_TRUE(forwarder.startListening());
    std::vector<int> idle;
    // Eight silent connections fill every place, as openConnectionCount reaching 8 confirms.
    for (int i = 0; i < 8; ++i) {
        idle.push_back(connectRaw(socket));
        ASSERT_GE(idle.back(), 0);
    }
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return forwarder.openConnectionCount() == idle.size(); }));

    // The ninth peer sends a URL while every place is taken.
    const int sender = connectRaw(socket);
    ASSERT_GE(sender, 0);
    const std::string url = "fb555://authorize#access_token=abc";
    ASSERT_EQ(send(sender, url.data(), url.size(), MSG_NOSIGNAL), ssize_t(url.size()));
    // Five run loop passes with distantPast as their limit handle what is ready without blocking;
    // the count staying at 8 shows no idle peer was dropped early.
    for (int turn = 0; turn < 5; ++turn)
        NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    EXPECT_EQ(forwarder.openConnectionCount(), idle.size()) << "no place is taken from an idle peer early";
    EXPECT_TRUE(delegate->opened.empty());

    // Advancing the clock by 2.0 moves past the idle peers' time-out, so they are dropped and the
    // waiting sender is served.
    clock.advance(2.0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !delegate->opened.empty(); }));
    EXPECT_EQ(delegate->opened, std::vector<std::string>{url});
    char reply = 0;
    EXPECT_EQ(recv(sender, &reply, 1, 0), 1);
    EXPECT_EQ(reply, '1');
    for (int fd : idle) {
        char byte = 0;
        // recv answering 0 under MSG_DONTWAIT means the listener closed that connection; no data
        // yet would answer -1 instead.
        EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "an idle peer is dropped at its time-out";
    }
    EXPECT_EQ(forwarder.openConnectionCount(), 0u);
    close(sender);
    for (int fd : idle) close(fd);
}
