/*
 * Helpers for the application tests: a temporary folder removed on destruction, switching the
 * keychain backend to keep or forget a login, assembling a bundle folder from the demo site and
 * the app resources, and spawning the built program with its own home, environment and captured
 * output. They also cover running it on a script, writing the home's defaults plist and reading
 * PNG screenshots into RGBA pixels.
 */
#include "tests/app/AppTestSupport.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "common/QDCardSource.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "networking/storage/KSKeychainUtils.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/security/SecSecretServiceKeychainBackend.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/support/RunLoopSpinning.h"

extern char** environ;

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "quindara-app-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable string passed
    // through data().
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string keepPasswordAsAnEarlierRunDid(const std::string& username, const std::string& password) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return "no D-Bus session bus (run through scripts/with-keyring)";
    // The backend is process-wide; forgetKeptPassword sets the in-memory backend back.
    SecKeychainSetBackend(std::make_shared<SecSecretServiceKeychainBackend>());
    std::shared_ptr<NSError> error;
    if (!KSKeychainUtils::storeUsername(username, password, "vantler", true, &error))
        return "no Secret Service to keep the password in";
    return {};
}

void forgetKeptPassword(const std::string& username) {
    KSKeychainUtils::deleteItemForUsername(username, "vantler");
    SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>());
}

void assembleBundle(const std::string& folder) {
    auto& site = RunningDemoSite::shared();
    const fs::path siteBundle = site.site().bundleFolder();
    fs::create_directories(folder);
    fs::copy_file(siteBundle / "Quindara.plist", fs::path(folder) / "Quindara.plist");
    fs::copy_file(siteBundle / "public.pem", fs::path(folder) / "public.pem");
    fs::copy_file(siteBundle / "Info.plist", fs::path(folder) / "Info.plist");
    // Resources are linked rather than copied, and a name already present keeps the copied file.
    for (const auto& entry : fs::directory_iterator(QUINDARA_APP_RESOURCES)) {
        const fs::path target = fs::path(folder) / entry.path().filename();
        if (!fs::exists(target)) fs::create_symlink(entry.path(), target);
    }
}

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& home, bool turnRunLoop) {
    TemporaryFolder scratch;
    const std::string out = scratch.path() + "/stdout", err = scratch.path() + "/stderr";
    std::vector<std::string> argv{QUINDARA_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // These pointers point into argv's strings, so argv must stay unchanged until posix_spawn has
    // run.
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    // The child's own home; the rest of the environment is this process's.
    const std::string site = RunningDemoSite::shared().site().siteUrl();
    // Drops the last character of the site URL, so a site URL ending in "/" is passed without it.
    const std::string loopback = site.substr(0, site.size() - 1);
    std::vector<std::string> environment{"QUINDARA_HOME=" + (home.empty() ? scratch.path() + "/home" : home),
                                         "QUINDARA_ANALYTICS_URL=" + loopback, "CrashwatchAPIEndpoint=" + loopback,
                                         "CrashReporting=0", "CrashSubmission=0"};
    // Inherited variables that were set above are skipped, as are QUINDARA_BUNDLE and both display
    // variables, which the child therefore does not get at all.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const bool replaced = text.starts_with("QUINDARA_HOME=") || text.starts_with("QUINDARA_BUNDLE=") ||
                              text.starts_with("QUINDARA_ANALYTICS_URL=") ||
                              text.starts_with("CrashwatchAPIEndpoint=") || text.starts_with("DISPLAY=") ||
                              text.starts_with("WAYLAND_DISPLAY=");
        if (!replaced) environment.push_back(text);
    }
    std::vector<char*> environmentPointers;
    for (auto& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin reads nothing; stdout and stderr go to files in scratch, read back before scratch is
    // removed on return.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, argv[0].c_str(), &actions, nullptr, pointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    // If spawning fails, the run keeps exitStatus -1 and empty outputs.
    if (spawned != 0) return run;
    int status = 0;
    if (turnRunLoop) {
        // The program may be talking to this process, whose run loop must answer.
        if (!spinMainRunLoopUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 60)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    } else {
        // Waits again when a signal interrupts waitpid.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A child ended by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.standardOutput = readFile(out);
    run.standardError = readFile(err);
    return run;
}

ProgramRun runProgramScript(const std::string& folder, const std::string& home, const std::string& script,
                            const std::string& keptName) {
    const std::string scriptFile = folder + "/script.txt";
    // The temporary stream is flushed and closed at the end of this statement, before the program
    // reads the file.
    std::ofstream(scriptFile) << script;
    ProgramRun run = runProgram({"--bundle", folder + "/bundle", "--script", scriptFile}, home);
    if (keptName.empty()) return run;
    const std::filesystem::path kept = std::filesystem::temp_directory_path() / keptName;
    std::filesystem::create_directories(kept);
    // Only PNG files directly in folder are copied, replacing same-named ones from earlier runs.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            std::filesystem::copy_file(entry.path(), kept / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    return run;
}

std::string cardsPath(int period, int sort, int page, int source) {
    return fmt::format("cards/{}/{}/{}/{}", QDCardSource::apiStringForCardSourceType(source),
                       QDTimePeriod::apiStringForTimePeriodType(period), QDSort::apiStringForSortType(sort), page);
}

void writeHomeDefaults(const std::string& home, const std::string& username) {
    const fs::path folder = fs::path(home) / "Library" / "Preferences";
    fs::create_directories(folder);
    std::ofstream file(folder / "local.quindara.gallery.plist");
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         << "\t<key>GestureGuideShown</key>\n\t<true/>\n";
    // Without a user name, only the gestures guide key is written.
    if (!username.empty()) file << "\t<key>vantlerUsername</key>\n\t<string>" << username << "</string>\n";
    file << "</dict>\n</plist>\n";
}

uint32_t PngPicture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // Four bytes per pixel in rows of width pixels: in a 768-wide picture, (10, 2) starts at (2 ×
    // 768 + 10) × 4 = 6184.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    // Alpha is dropped; outside the picture the value is 0, so both pictures compare equal there.
    return uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
}

PngPicture readPngPicture(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PngPicture picture;
    // An unreadable file gives width and height 0, and then at() returns 0 everywhere.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // Width and height are set only when decoding succeeds; otherwise they stay 0 even though the
    // buffer was sized.
    if (png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        picture.width = static_cast<int>(image.width);
        picture.height = static_cast<int>(image.height);
    }
    return picture;
}
