// The demo site as a whole: pictures, pages, the control endpoint, the test
// endpoints, its data folder across restarts, and the program's command line
// and clean stop.

#include "tools/demo-site/DemoSite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/demo-site/RunningDemoSite.h"
#include "tests/demo-site/SealForTest.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"

// Passed to posix_spawn so that the child inherits the test's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Most tests share this one running site, so state one test sets (a message, a failure rule, a
// hold) is seen by later ones; the tests below undo or use up what they set.
RunningDemoSite& site() { return RunningDemoSite::shared(); }

// Reads the whole file as bytes; a missing file gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads four bytes starting at the given offset as a big-endian number, e.g. 00 00 01 E0 gives
// 480; at() throws if the string is too short.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The demo site program as a child process, its standard output and error on
// pipes. Every wait has a deadline; a child still running at the end is killed.
class ChildProgram {
public:
    // Both pipes are close-on-exec; the dup2 actions copy the write ends onto descriptors 1 and 2
    // in the child, and dup2 clears that flag on the copies, so the child keeps only those.
    explicit ChildProgram(const std::vector<std::string>& arguments) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // argv[0] is the program path, followed by the given words; argv points into all, which
        // must live until posix_spawn returns.
        std::vector<std::string> all{DEMO_SITE_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, DEMO_SITE_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // The parent's write ends are closed above, so a read returns end of file once the child
        // side closes, which readMore treats as the end.
        stdout_ = out[0];
        stderr_ = err[0];
        // A failed spawn throws only after the file actions are freed and the write ends are
        // closed.
        if (rc != 0) throw std::runtime_error("cannot start the demo site program");
        // pidfd_open gives a descriptor that turns readable when the child exits, so waitForExit
        // can poll with a timeout; if it is -1, waitForExit reports no exit.
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }

    // A child not yet reaped is killed and waited for, so no process outlives the test.
    ~ChildProgram() {
        if (!exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stdout_);
        ::close(stderr_);
        if (pidfd_ >= 0) ::close(pidfd_);
    }

    // The next line of standard output, or nullopt at the deadline or at its end.
    std::optional<std::string> readLine(std::chrono::seconds patience) {
        const auto deadline = Clock::now() + patience;
        while (true) {
            // Only whole lines are cut from pending_; bytes after the newline stay for the next
            // call.
            if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return line;
            }
            // A timeout or end of output gives nullopt even when part of a line is pending.
            if (!readMore(stdout_, pending_, deadline)) return std::nullopt;
        }
    }

    void signal(int number) { ::kill(pid_, number); }

    // The exit status, or nullopt when the child is still running at the deadline.
    std::optional<int> waitForExit(std::chrono::seconds patience) {
        pollfd exited{pidfd_, POLLIN, 0};
        // The patience goes to poll in milliseconds, e.g. 20 s gives 20000.
        const int timeout = static_cast<int>(std::chrono::milliseconds(patience).count());
        if (pidfd_ < 0 || ::poll(&exited, 1, timeout) != 1) return std::nullopt;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Marks the child as reaped so the destructor neither kills it nor waits again.
        exited_ = true;
        return status;
    }

    // Reads standard error until end of output or until five seconds pass without new bytes, since
    // each loop test sets a fresh deadline.
    std::string errorOutput() {
        std::string text;
        while (readMore(stderr_, text, Clock::now() + std::chrono::seconds(5))) {
        }
        return text;
    }

private:
    // One poll and at most one read of up to 4096 bytes; false when the deadline has passed, poll
    // times out or fails, or read reports an error or end of file.
    static bool readMore(int fd, std::string& into, Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) return false;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    bool exited_ = false;
    std::string pending_;
};

// The port of "Demo site: http://127.0.0.1:PORT/", or -1 when the line is not that.
int portFromFirstLine(const std::string& line) {
    const std::string prefix = "Demo site: http://127.0.0.1:";
    // rfind at position 0 tests for the prefix only at the start; an empty line fails that test
    // before back() is reached.
    if (line.rfind(prefix, 0) != 0 || line.back() != '/') return -1;
    const std::string digits = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(digits);
}

}  // namespace

TEST(DemoSite, PicturesArePngsDrawnOncePerCard) {
    const auto first = site().getSite("/images/1.png");
    ASSERT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Content-Type"), "image/png");
    const std::string& png = first->body;
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // In a PNG the first chunk type sits at offset 12 and the width and height at 16 and 20,
    // big-endian; pictures are 480 by 360.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(bigEndian(png, 16), 480u);
    EXPECT_EQ(bigEndian(png, 20), 360u);
    // The file ends with the IEND chunk type and then its four-byte CRC.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");

    // The same id gives the same bytes, and another id gives other bytes.
    EXPECT_EQ(site().getSite("/images/1.png")->body, png);
    EXPECT_NE(site().getSite("/images/2.png")->body, png);
    // Id 0, an id past the catalogue, a non-number and another extension all answer 404.
    for (const char* missing : {"/images/0.png", "/images/9999.png", "/images/x.png", "/images/1.jpg"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(site().getSite(missing)->status, 404);
    }
}

TEST(DemoSite, ServesPostsCardPagesAndFixedPagesAsHtml) {
    // Post pages, card pages and fixed pages all answer as UTF-8 HTML.
    for (const char* path : {"/", "/posts/5/", "/cards/5/", "/faqs", "/terms", "/privacy", "/about-ipad",
                             "/connect/social-1"}) {
        SCOPED_TRACE(path);
        const auto page = site().getSite(path);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(page->body.find("<html"), std::string::npos);
    }
    // An unknown post still gets an HTML page, with status 404.
    const auto missing = site().getSite("/posts/99999/");
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST(DemoSite, ControlEndpointAnswersNoContentUntilAMessageIsSet) {
    httplib::Client client("127.0.0.1", site().port());
    // Before any message is set the endpoint answers 204 with an empty body.
    const auto quiet = client.Get("/control/com.example.gallery");
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->status, 204);
    EXPECT_TRUE(quiet->body.empty());

    // The message is set by a form post; + decodes to a space, giving "Back at six" with id 7.
    ASSERT_EQ(client.Post("/_demo/message", "text=Back+at+six&id=7", "application/x-www-form-urlencoded")->status, 204);
    const auto message = client.Get("/control/com.example.gallery");
    EXPECT_EQ(message->status, 200);
    EXPECT_EQ(message->body, "Back at six");
    EXPECT_EQ(message->get_header_value("X-Quindara-MessageId"), "7");

    // Without an id the next message takes the next one.
    ASSERT_EQ(client.Post("/_demo/message", "text=Again", "application/x-www-form-urlencoded")->status, 204);
    EXPECT_EQ(client.Get("/control/com.example.gallery")->get_header_value("X-Quindara-MessageId"), "8");

    ASSERT_EQ(client.Delete("/_demo/message")->status, 204);
    EXPECT_EQ(client.Get("/control/com.example.gallery")->status, 204);
    // A control path without a name is a bad request, and POST is refused with 405.
    EXPECT_EQ(client.Get("/control/")->status, 400);
    EXPECT_EQ(client.Post("/control/com.example.gallery", "", "text/plain")->status, 405);
}

TEST(DemoSite, TestEndpointsReportWhatTheSiteSaw) {
    httplib::Client client("127.0.0.1", site().port());
    // Clearing the log first leaves last-request empty, and the two requests below become the only
    // ones recorded.
    ASSERT_EQ(client.Delete("/_demo/requests")->status, 204);
    EXPECT_EQ(client.Get("/_demo/last-request")->status, 404);
    site().get("categories");
    site().post("forgot_password", {{"email", "a@example.com"}});
    const auto all = client.Get("/_demo/requests");
    ASSERT_EQ(all->status, 200);
    EXPECT_EQ(all->get_header_value("Content-Type"), "application/json; charset=utf-8");
    const auto categories = all->body.find("/api/categories");
    // Form fields are recorded and appear in the JSON log.
    const auto reminder = all->body.find("\"email\": \"a@example.com\"");
    EXPECT_NE(categories, std::string::npos);
    EXPECT_NE(reminder, std::string::npos);
    EXPECT_LT(categories, reminder);  // oldest first
    // last-request holds the most recent request, the forgot_password post.
    EXPECT_NE(client.Get("/_demo/last-request")->body.find("\"target\": \"/api/forgot_password\""), std::string::npos);
}

TEST(DemoSite, AnswersConcurrentClients) {
    // The application loads pages and pictures side by side, logged in.
    std::vector<std::thread> clients;
    // A thread counts only when all three of its answers are 200, so 8 means no request failed.
    std::atomic<int> answered{0};
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back([i, &answered] {
            // Pages 1 to 8 and pictures 100 to 107, so each thread asks for different content.
            const std::string page = "cards/all/all-time/by-date/" + std::to_string(i % 10 + 1);
            const auto cards = site().get(page, &RunningDemoSite::demoAccount());
            const auto picture = site().getSite("/images/" + std::to_string(100 + i) + ".png");
            const auto tags = site().get("user_tags", &RunningDemoSite::demoAccount());
            if (cards && cards->status == 200 && picture && picture->status == 200 && tags && tags->status == 200)
                ++answered;
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(answered, 8);
}

TEST(DemoSite, WritesTheBundleFolderForTheApplication) {
    // The bundle folder sits inside the data folder and holds a copy of the public key and a
    // settings file naming the API and control URLs.
    const std::filesystem::path bundle = site().site().bundleFolder();
    EXPECT_EQ(bundle, std::filesystem::path(site().dataFolder()) / "bundle");
    EXPECT_EQ(readFile(bundle / "public.pem"), readFile(std::filesystem::path(site().dataFolder()) / "public.pem"));
    const std::string settings = readFile(bundle / "Quindara.plist");
    EXPECT_NE(settings.find("<string>" + site().site().apiUrl() + "</string>"), std::string::npos);
    EXPECT_NE(settings.find("<string>" + site().site().controlUrl() + "</string>"), std::string::npos);
    // The private key stays in the data folder, readable by its owner only.
    const auto key = std::filesystem::path(site().dataFolder()) / "site-key.pem";
    // Masking with perms::all keeps only permission bits, so the key must be exactly owner read
    // and write.
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(DemoSite, KeepsItsKeyAndAccountsAcrossRestarts) {
    TemporaryHome home;
    demosite::DemoSiteOptions options;
    options.dataDir = (std::filesystem::path(home.path()) / "site").string();
    options.logRequests = false;
    options.demoUser = "keeper";
    options.demoPassword = "first";
    std::string pem;
    // Two runs on one data folder: the key from the first run must be reused by the second, while
    // the password comes from the options each time.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        if (run == 1) options.demoPassword = "second";  // the command line decides the demo password
        // start prepares and binds, run serves on its own thread until stop, and the thread is
        // joined before the next run.
        demosite::DemoSite restarted(options);
        std::string error;
        ASSERT_TRUE(restarted.start(&error)) << error;
        std::thread server([&] { restarted.run(); });
        const std::string current = readFile(std::filesystem::path(restarted.bundleFolder()) / "public.pem");
        if (run == 0) pem = current;
        EXPECT_EQ(current, pem);
        httplib::Client client("127.0.0.1", restarted.port());
        const auto login = [&](const std::string& password) {
            httplib::Headers headers{{"X-QUINDARA-AUTHENTICATION",
                                      authenticationHeader(current, "keeper", password, "test_login")}};
            // firstText takes the text of the first valid_login element, which is "1" when the
            // login is accepted.
            return firstText(client.Get("/api/test_login", headers)->body, "valid_login");
        };
        EXPECT_EQ(login(options.demoPassword), "1");
        // The other password is refused, so in the second run the first password no longer works.
        EXPECT_EQ(login(run == 0 ? "second" : "first"), "0");
        const auto saved = client.Get("/api/saved_pages",
                                      {{"X-QUINDARA-AUTHENTICATION",
                                        authenticationHeader(current, "keeper", options.demoPassword, "saved_pages")}});
        EXPECT_EQ(allTexts(saved->body, "item").size(), 2u);  // seeded once, not again
        // stop must come before join, or run would not return.
        restarted.stop();
        server.join();
    }
}

TEST(DemoSite, ProgramPrintsItsAddressAndStopsCleanlyOnSigterm) {
    TemporaryHome home;
    const std::string data = (std::filesystem::path(home.path()) / "site").string();
    {
        ChildProgram program({"--data", data, "--quiet"});
        const auto line = program.readLine(std::chrono::seconds(60));
        // If no line arrives, the child's standard error is shown.
        ASSERT_TRUE(line) << program.errorOutput();
        const int port = portFromFirstLine(*line);
        ASSERT_GT(port, 0) << *line;
        // The second line gives the API base on the same port.
        EXPECT_EQ(program.readLine(std::chrono::seconds(5)), "API: http://127.0.0.1:" + std::to_string(port) + "/api/");
        httplib::Client client("127.0.0.1", port);
        const auto categories = client.Get("/api/categories");
        ASSERT_TRUE(categories);
        EXPECT_EQ(categories->status, 200);
        // SIGTERM must end the program with exit status 0, after which nothing answers on the
        // port.
        program.signal(SIGTERM);
        const auto status = program.waitForExit(std::chrono::seconds(20));
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_FALSE(client.Get("/api/categories"));  // nothing listens any more
    }
    {
        // A stop that arrives right after the address line is not lost.
        ChildProgram program({"--data", data, "--quiet"});
        // The same data folder is reused, and SIGTERM follows the first line at once, without
        // waiting for more output.
        ASSERT_TRUE(program.readLine(std::chrono::seconds(60)));
        program.signal(SIGTERM);
        const auto status = program.waitForExit(std::chrono::seconds(20));
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }
}

TEST(DemoSite, ProgramRefusesBadCommandLinesAndABusyPort) {
    TemporaryHome home;
    const std::string data = (std::filesystem::path(home.path()) / "site").string();
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    };
    // Command-line mistakes exit with 2, a taken port with 1 and --help with 0; the error output
    // must name the option or the cause, and the help row always passes that check because an
    // empty text is found in any output.
    const std::vector<Row> rows{
        {"help", {"--help"}, 0, ""},
        {"no data folder", {"--port", "0"}, 2, "--data"},
        {"unknown option", {"--data", data, "--colour"}, 2, "--colour"},
        {"port out of range", {"--data", data, "--port", "70000"}, 2, "--port"},
        {"seed not a number", {"--data", data, "--seed", "x"}, 2, "--seed"},
        {"busy port", {"--data", data, "--port", std::to_string(site().port()), "--quiet"}, 1, "in use"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChildProgram program(row.arguments);
        const auto status = program.waitForExit(std::chrono::seconds(60));
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), row.exitCode);
        EXPECT_NE(program.errorOutput().find(row.says), std::string::npos);
    }
}

TEST(DemoSite, TestControlsRefuseAPathSoManyTimes) {
    httplib::Client client("127.0.0.1", site().port());
    // Fails the next two categories requests with 503; the count drops with each matching request,
    // and then requests are served as usual.
    ASSERT_EQ(client.Post("/_demo/fail", "path=categories&times=2&status=503", "application/x-www-form-urlencoded")
                  ->status,
              204);
    EXPECT_EQ(site().get("user_tags")->status, 401) << "other paths are answered as usual";
    EXPECT_EQ(site().get("categories")->status, 503);
    EXPECT_EQ(site().get("categories")->status, 503);
    const auto third = site().get("categories");
    EXPECT_EQ(third->status, 200);
    // The third request is served normally with a non-empty category list.
    EXPECT_FALSE(itemsOf(third->body, "categories").empty());

    struct Case {
        const char* name;
        const char* body;
    };
    // Each malformed rule is refused with 400 and leaves no rule behind, as the final request
    // shows.
    const std::array cases{
        Case{"no path", "times=1"},
        Case{"a status that is no failure", "path=categories&status=200"},
        Case{"a count that is no number", "path=categories&times=x"},
        Case{"an unknown field", "path=categories&what=1"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(client.Post("/_demo/fail", row.body, "application/x-www-form-urlencoded")->status, 400);
    }
    EXPECT_EQ(site().get("categories")->status, 200);
}

TEST(DemoSite, TestControlsHoldARequestUntilReleased) {
    // holdNextRequest arms a hold; isHolding turns true only once a matching request has arrived
    // and is parked.
    site().site().holdNextRequest("categories");
    std::atomic<int> status{0};
    EXPECT_FALSE(site().site().isHolding("categories"));
    std::thread waiting([&] { status = site().get("categories")->status; });
    // Spins the main run loop until the request is parked; a false result fails the test.
    ASSERT_TRUE(spinMainRunLoopUntil([] { return site().site().isHolding("categories"); }));
    // Other requests are not held up meanwhile.
    EXPECT_EQ(site().get("user_tags")->status, 401);
    // The held request has not been answered yet.
    EXPECT_EQ(status.load(), 0);
    EXPECT_TRUE(site().site().isHolding("categories"));
    httplib::Client client("127.0.0.1", site().port());
    // Releasing through the test endpoint lets the parked request finish with 200.
    ASSERT_EQ(client.Post("/_demo/release", "path=categories", "application/x-www-form-urlencoded")->status, 204);
    waiting.join();
    EXPECT_EQ(status.load(), 200);
    EXPECT_EQ(site().get("categories")->status, 200) << "a hold applies to one request";
}
