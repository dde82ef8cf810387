// The holder of process-wide objects, and the exit of a process whose other
// threads still load: a child program starts endless loads on a run loop of
// its own thread, as the network thread does, and returns from main while
// they deliver. Exit-time destructors then run beside the loading thread;
// whatever it reaches must still be there, and the transfer and TLS
// libraries must not be torn down under it.
#include "platform/foundation/ProcessLifetime.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/NSMachPort.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLAuthenticationChallenge.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLCredential.h"
#include "platform/foundation/NSURLProtectionSpace.h"
#include "platform/foundation/NSURLRequest.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/TestCertificateAuthority.h"

extern char** environ;

namespace {

// Counts its constructions and destructions.
struct Probe {
    static inline int made = 0;
    static inline int destroyed = 0;
    explicit Probe(int value) : value(value) { ++made; }
    ~Probe() { ++destroyed; }
    int value = 0;
};

Probe& sharedProbe() {
    static ProcessLifetime<Probe> probe(7);
    return *probe;
}

}  // namespace

// Nothing is registered to run at exit for a holder, whatever it holds.
static_assert(std::is_trivially_destructible_v<ProcessLifetime<std::map<std::string, std::shared_ptr<int>>>>);
static_assert(std::is_trivially_destructible_v<ProcessLifetime<std::string>>);

TEST(ProcessLifetime, MakesItsObjectOnceWithTheArgumentsGiven) {
    const int before = Probe::made;
    Probe& first = sharedProbe();
    Probe& second = sharedProbe();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.value, 7);
    EXPECT_LE(Probe::made - before, 1);
}

TEST(ProcessLifetime, NeverDestroysItsObject) {
    const int destroyedBefore = Probe::destroyed;
    {
        ProcessLifetime<Probe> held(3);
        EXPECT_EQ(held->value, 3);
        held->value = 4;
        EXPECT_EQ((*held).value, 4);
    }
    EXPECT_EQ(Probe::destroyed, destroyedBefore);
}

namespace {

constexpr const char* kChildSwitch = "QUINDARA_EXIT_CHILD_URL";
constexpr int kConnections = 8;

// Counts what each connection received; takes any server trust (the loopback
// server's certificate signs itself).
class CountingDelegate final : public NSURLConnectionDelegate {
public:
    void willSendRequestForAuthenticationChallenge(
        NSURLConnection&, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        challenge->sender()->useCredential(
            NSURLCredential::credentialForTrust(challenge->protectionSpace()->serverTrust()), *challenge);
    }
    void didReceiveData(NSURLConnection&, const NSData&) override { deliveries.fetch_add(1); }
    void didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>&) override { failed = true; }

    std::atomic<long> deliveries{0};
    std::atomic<bool> failed{false};
};

// A reply whose body never ends: the server writes until the client goes.
ScriptedReply endlessReply() {
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.fillerBodyLength = std::size_t(1) << 50;
    reply.chunkSize = 1024;
    return reply;
}

// Runs this test program again as the child below, loading from `url`;
// answers its wait status, or -1 when it did not end in time. What it
// printed is left in `output`.
int runChild(const std::string& url, std::string& output) {
    TemporaryHome home;
    const std::string outputPath = home.path() + "/child-output.txt";
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=ProcessLifetimeExitChild.ReturnsFromMainWhileLoadsDeliver";
    std::vector<char*> argv{program.data(), filter.data(), nullptr};
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.push_back(std::string(kChildSwitch) + "=" + url);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;

    int status = -1;
    bool reaped = false;
    const bool ended = spinMainRunLoopUntil([&] { return reaped = reaped || waitpid(pid, &status, WNOHANG) == pid; },
                                            kBulkTransferSeconds);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
    }
    std::ifstream file(outputPath);
    std::stringstream text;
    text << file.rdbuf();
    output = text.str();
    return status;
}

}  // namespace

// The child: endless loads on a detached thread that turns its run loop for
// ever, and a return from main as soon as they deliver. (Six connections to
// one server run at once; the others wait for one of them to end.)
TEST(ProcessLifetimeExitChild, ReturnsFromMainWhileLoadsDeliver) {
    const char* url = std::getenv(kChildSwitch);
    if (!url) GTEST_SKIP() << "runs only as the child of ProcessLifetimeExit";

    auto loader = NSThread::create([] {
        auto loop = NSRunLoop::currentRunLoop();
        loop->addPort(NSMachPort::port(), NSDefaultRunLoopMode);
        for (;;) loop->run();
    });
    loader->setName("exit-loader");
    loader->start();
    std::shared_ptr<NSRunLoop> loop;
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return (loop = loader->runLoop()) != nullptr; }));

    std::vector<std::shared_ptr<CountingDelegate>> delegates;
    for (int i = 0; i < kConnections; ++i) {
        auto delegate = std::make_shared<CountingDelegate>();
        auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(url));
        auto connection = NSURLConnection::create(request, delegate, false);
        ASSERT_TRUE(connection);
        connection->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
        connection->start();
        delegates.push_back(delegate);
    }
    // The connections hold themselves and their delegates while they load.
    const bool delivering = spinMainRunLoopUntil(
        [&] {
            long deliveries = 0;
            for (const auto& delegate : delegates) {
                if (delegate->failed) return false;
                deliveries += delegate->deliveries.load();
            }
            return deliveries >= 2 * kConnections;
        },
        kBulkTransferSeconds);
    ASSERT_TRUE(delivering) << "the loads never delivered";
}

TEST(ProcessLifetimeExit, EndsCleanlyWhileLoadsStillDeliverOnAnotherThread) {
    const auto identity = TestCertificateAuthority::selfSigned({"localhost"}, {"127.0.0.1"});
    struct Row {
        const char* name;
        bool tls;
    };
    for (const Row& row : std::array<Row, 2>{{{"plain", false}, {"TLS", true}}}) {
        SCOPED_TRACE(row.name);
        auto server = row.tls ? std::make_unique<LoopbackHTTPServer>(identity) : std::make_unique<LoopbackHTTPServer>();
        server->reply("/endless", endlessReply());
        std::string output;
        const int status = runChild(server->URL("/endless"), output);
        ASSERT_NE(status, -1) << "the child did not end\n" << output;
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << output;
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << output;
    }
}
