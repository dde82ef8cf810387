/*
 * Supports crash tests run as gtest death tests. The parent makes a temporary home and publishes
 * its path through an environment variable; the re-executed child finds and reuses that folder, so
 * the parent can read the record the child writes. Helpers start the reporter with core dumps off
 * and find the first record or crash marker under the home. They also map frame addresses from the
 * child's executable onto this process's image to name them.
 */
#include "tests/crash/CrashChild.h"

#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "crash/CWBinaryImages.h"
#include "crash/CWRecordReader.h"
#include "crash/Crashwatch.h"
#include "tests/support/TemporaryHome.h"

namespace {

constexpr const char* kSharedHomeVariable = "QUINDARA_CRASH_TEST_HOME";

// Every crash test runs with its own home, so starting the reporter in this
// process never touches the user's folders.
class HomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A death-test child inherits the variable, so only the process started first makes a home
        // of its own.
        if (!std::getenv(kSharedHomeVariable)) home_ = std::make_unique<TemporaryHome>();
        // A started reporter talks to no service unless a test sets one up.
        ::setenv("CrashSubmission", "0", 0);
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TemporaryHome> home_;
};

// Registered during static initialization; gtest takes the environment and runs its SetUp before
// any test.
[[maybe_unused]] ::testing::Environment* const gHome = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

}  // namespace

void CrashChild::SetUp() {
#if defined(QUINDARA_SANITIZED)
    GTEST_SKIP() << "the sanitizers own the fatal signals";
#endif
    // Threadsafe death tests re-execute the test binary for the child, which is why the folder's
    // path travels through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* shared = std::getenv(kSharedHomeVariable)) {
        home_ = shared;  // the child: use the parent's folder
    } else {
        std::string pattern = std::filesystem::temp_directory_path() / "crash-test-XXXXXX";
        // mkdtemp replaces the X's in place, hence the writable buffer; only the process that
        // created the folder is owner_ and removes it in TearDown.
        home_ = ::mkdtemp(pattern.data());
        owner_ = true;
        ::setenv(kSharedHomeVariable, home_.c_str(), 1);
    }
    ::setenv("QUINDARA_HOME", home_.c_str(), 1);
}

void CrashChild::TearDown() {
    if (!owner_) return;
    ::unsetenv(kSharedHomeVariable);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

void CrashChild::startReporter() {
    // Core dumps are switched off before the reporter starts, so a deliberate crash writes no core
    // file.
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    Crashwatch::startWithAPIKey("crash-test-key");
}

std::string CrashChild::recordPath() const {
    std::error_code error;
    // Takes the first .clsrecord met in iteration order; if the home cannot be read, the loop sees
    // nothing and the result is an empty string.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_, error))
        if (entry.path().extension() == ".clsrecord") return entry.path();
    return "";
}

Value CrashChild::readRecord() const {
    std::string path = recordPath();
    // With no record found, an empty dictionary stands in, so lookups on it find nothing.
    return path.empty() ? Value::dictionary() : CWRecordReader::parse(path);
}

bool CrashChild::markerExists() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_, error))
        if (entry.path().filename() == "crash_marker") return true;
    return false;
}

// The internal death-test flag is set only in the re-executed child.
bool InDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

std::vector<std::string> FrameSymbols(const Value& record, const Value& frames) {
    const auto childBase = static_cast<uint64_t>(record["executable"]["address"].integerValue());
    const uint64_t ownBase = CWExecutableImage().address;
    const auto childEnd = childBase + static_cast<uint64_t>(record["executable"]["size"].integerValue());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < frames.count(); ++i) {
        auto address = static_cast<uint64_t>(frames[i]["address"].integerValue());
        std::string name;
        if (address >= childBase && address < childEnd) {
            Dl_info info{};
            // A return address points just past its call; step back into the caller.
            void* own = reinterpret_cast<void*>(address - childBase + ownBase - (i > 0 ? 1 : 0));
            if (::dladdr(own, &info) != 0 && info.dli_sname) name = info.dli_sname;
        }
        // Frames outside the child's executable or without a symbol keep an empty name, so names
        // stays aligned with frames.
        names.push_back(name);
    }
    return names;
}
