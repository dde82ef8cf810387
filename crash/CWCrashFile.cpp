/*
 * Turns a parsed crash record into symbolicated threads and a packed protobuf-c Session written to
 * disk. CWCrashFile holds the record as a Value tree, together with the sibling log path, and
 * answers field lookups. Its symbolicateWithUUIDMap rebuilds threads_ and exceptionFrames_: each
 * frame's address is matched against the record's binary images, rebased through a
 * UUID-to-load-address map and passed to dladdr. writeCWFileToPath then runs a SessionBuilder
 * whose populate methods fill C message structs. Every string, byte array and message those
 * structs point at lives in one SessionArena that outlives the pack call. The report's threads and
 * exception frames are whatever the last symbolicate call produced.
 */
#include "crash/CWCrashFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <fmt/format.h>

#include "crash/CWCrashHelpers.h"
#include "crash/CWLog.h"
#include "crash/CWRecordReader.h"
#include "crash/CWSession.pb-c.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSString.h"

namespace {

using Frame = Crashwatch__Session__Event__Application__Execution__Thread__Frame;
using Thread = Crashwatch__Session__Event__Application__Execution__Thread;
using BinaryImage = Crashwatch__Session__Event__Application__Execution__BinaryImage;
using Process = Crashwatch__Session__Application__Process;

// Importance given to the crashed thread and to each of its frames; other threads and all
// exception frames keep their default importance.
constexpr uint32_t kCrashedImportance = 4;

// Owns everything the session's messages point at until the packed bytes are
// written; the messages themselves hold plain C pointers into it.
class SessionArena {
public:
    // Returns the kept copy's NUL-terminated buffer; the argument is moved into the deque and not
    // used again.
    char* text(std::string value) { return texts_.emplace_back(std::move(value)).data(); }
    // Byte fields carry their own length, so no terminator is needed; the bytes are kept in the
    // same deque as the texts.
    ProtobufCBinaryData bytes(const std::string& value) {
        std::string& kept = texts_.emplace_back(value);
        return ProtobufCBinaryData{kept.size(), reinterpret_cast<uint8_t*>(kept.data())};
    }
    template <typename Message, typename Init>
    Message* make(Init init) {
        // The block is zero-filled before init runs, so any field that init does not set starts as
        // 0 or null.
        auto* message = static_cast<Message*>(allocation(sizeof(Message)));
        init(message);
        return message;
    }
    template <typename Pointer>
    Pointer* pointers(std::size_t count) {
        // A count of zero still allocates one zeroed slot, so a repeated field's pointer is never
        // null even when its count is 0.
        return static_cast<Pointer*>(allocation(sizeof(Pointer) * (count ? count : 1)));
    }

private:
    void* allocation(std::size_t size) {
        // The trailing () value-initializes the bytes to zero; the unique_ptr frees them together
        // with the arena.
        auto& block = blocks_.emplace_back(new unsigned char[size]());
        return block.get();
    }
    // A deque never moves existing elements on emplace_back, so the data() pointers and block
    // pointers handed to messages stay valid as more are added. A vector's reallocation would move
    // short strings and leave those pointers dangling.
    std::deque<std::string> texts_;
    std::deque<std::unique_ptr<unsigned char[]>> blocks_;
};

uint64_t unsignedValue(const Value& value) { return static_cast<uint64_t>(value.integerValue()); }

// Only text values count; a number, or a missing member, gives nullopt rather than its string
// form.
std::optional<std::string> memberText(const Value& group, std::string_view member) {
    const Value& value = group[member];
    if (const std::string* text = value.ifText()) return *text;
    return std::nullopt;
}

// Percent-decodes text supplied by the user; an absent value stays nullopt.
std::optional<std::string> unescaped(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return NSString::stringByRemovingPercentEncoding(*text);
}

std::string lowercase(std::string text) { return NSString::lowercaseString(text); }

// True only when the prefix sits at index 0; rfind starting from position 0 cannot look anywhere
// else.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Parsing and the validity test both defer to CWRecordReader.
Value CWCrashFile::parse(const std::string& path) { return CWRecordReader::parse(path); }

bool CWCrashFile::isValid(const Value& record) { return CWRecordReader::isValid(record); }

// The log path replaces the extension with ".clslog", so "/c/a.b/r.json" gives "/c/a.b/r.clslog".
// For "/c/a.b/r" the last dot comes before the last slash, so nothing is cut and the result is
// "/c/a.b/r.clslog".
std::shared_ptr<CWCrashFile> CWCrashFile::initWithPath(const std::string& path) {
    std::string logPath = path;
    const auto dot = logPath.find_last_of('.');
    const auto slash = logPath.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) logPath.erase(dot);
    logPath += ".clslog";
    // The record is parsed once, here, and kept for the life of the object.
    return std::make_shared<CWCrashFile>(Passkey{}, parse(path), std::move(logPath));
}

CWCrashFile::CWCrashFile(Passkey, Value crashData, std::string logFilePath)
    : crashData_(std::move(crashData)), logFilePath_(std::move(logFilePath)) {}

// Reads a text member of a top-level group; a missing group or member, or a value that is not
// text, gives nullopt.
std::optional<std::string> CWCrashFile::text(std::string_view line, std::string_view member) const {
    return memberText(crashData_[line], member);
}

std::optional<std::string> CWCrashFile::identifier() const {
    auto identifier = text("identity", "identifier");
    if (!identifier) return std::nullopt;
    // The raw identity identifier is formatted through CWIdentifierText; when it is absent the
    // result is nullopt.
    return CWIdentifierText(*identifier);
}

// The result is a std::map, so attributes come out sorted by key, and values that are not text are
// skipped.
std::map<std::string, std::string> CWCrashFile::customKeys() const {
    std::map<std::string, std::string> keys;
    const Value::Dictionary* attributes = crashData_["custom_attributes"].ifDictionary();
    if (!attributes) return keys;
    for (const auto& [key, value] : *attributes) {
        // A value that does not unescape is dropped rather than sent garbled.
        const std::string* text = value.ifText();
        if (!text) continue;
        if (auto plain = NSString::stringByRemovingPercentEncoding(*text)) keys[key] = *plain;
    }
    return keys;
}

std::optional<std::string> CWCrashFile::bundleVersion() const { return text("executable", "version"); }
std::optional<std::string> CWCrashFile::bundleShortVersionString() const {
    return text("executable", "display_version");
}

std::optional<NSDate> CWCrashFile::crashedOnDate() const {
    const Value& ended = crashData_["identity"]["ended_at"];
    if (!ended.isNumber()) return std::nullopt;
    // ended_at is taken as whole seconds since the Unix epoch; a non-numeric value gives nullopt.
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(ended.integerValue()));
}

std::optional<std::string> CWCrashFile::OSVersion() const { return text("host", "os_version"); }
std::optional<std::string> CWCrashFile::OSBuildVersion() const { return text("host", "os_build"); }
std::optional<std::string> CWCrashFile::deviceId() const { return text("identity", "device_id"); }
std::optional<std::string> CWCrashFile::vendorId() const { return text("identity", "vendor_id"); }
std::optional<std::string> CWCrashFile::objcSelectorName() const { return text("runtime", "objc_selector"); }

// Lowercased so it compares equal to the lowercased image uuids produced by binaryImageUUIDs and
// lookupUUID.
std::optional<std::string> CWCrashFile::mainExecutableUUID() const {
    auto uuid = text("executable", "uuid");
    if (!uuid) return std::nullopt;
    return lowercase(*uuid);
}

const Value& CWCrashFile::sortedBinaryImageData() const { return crashData_["binary_images"]; }

// Computed on the first call and cached. Images without a text uuid are skipped, so positions in
// the list need not match image indices.
const std::vector<std::string>& CWCrashFile::binaryImageUUIDs() {
    if (!uuids_) {
        uuids_.emplace();
        const Value& images = sortedBinaryImageData();
        for (std::size_t i = 0; i < images.count(); ++i)
            if (auto uuid = memberText(images[i], "uuid")) uuids_->push_back(lowercase(*uuid));
    }
    return *uuids_;
}

const Value& CWCrashFile::exceptionBacktrace() const { return crashData_["exception"]["backtrace"]; }

// Any other name, including an absent one, maps to UNKNOWN.
uint32_t CWCrashFile::architecture() const {
    const std::string name = text("executable", "architecture").value_or("");
    if (name == "armv6") return CRASHWATCH__ARCHITECTURE__ARMV6;
    if (name == "armv7") return CRASHWATCH__ARCHITECTURE__ARMV7;
    if (name == "armv7s") return CRASHWATCH__ARCHITECTURE__ARMV7S;
    if (name == "x86_64") return CRASHWATCH__ARCHITECTURE__X86_64;
    if (name == "i386") return CRASHWATCH__ARCHITECTURE__X86_32;
    if (name == "arm64") return CRASHWATCH__ARCHITECTURE__ARM64;
    return CRASHWATCH__ARCHITECTURE__UNKNOWN;
}

// Address, file, symbol and line come straight from the record; offset and importance are left for
// symbolication to set.
std::shared_ptr<CWStackFrame> CWCrashFile::frameFromDictionary(const Value& dictionary) {
    auto frame = CWStackFrame::stackFrameWithAddress(unsignedValue(dictionary["address"]));
    frame->setFileName(memberText(dictionary, "file"));
    frame->setSymbol(memberText(dictionary, "symbol"));
    frame->setLineNumber(static_cast<uint32_t>(dictionary["line"].integerValue()));
    return frame;
}

// Scans the images linearly in record order, and the first one with base <= address <= base+size
// wins. The upper end is included, so base 0x1000 with size 0x200 matches 0x1200. On a hit the
// uuid is lowercased, or "" when the image has none.
bool CWCrashFile::lookupUUID(std::string* uuid, uint64_t* baseAddress, uint64_t address) const {
    if (!uuid || !baseAddress) {
        CWDebugLog("[Crashwatch] [Symbolication] Invalid arguments to lookupUUID:andBaseAddress:forAddress:");
        return false;
    }
    const Value& images = sortedBinaryImageData();
    for (std::size_t i = 0; i < images.count(); ++i) {
        const uint64_t base = unsignedValue(images[i]["address"]);
        const uint64_t size = unsignedValue(images[i]["size"]);
        if (base <= address && address <= base + size) {
            *uuid = lowercase(memberText(images[i], "uuid").value_or(""));
            *baseAddress = base;
            return true;
        }
    }
    return false;
}

// Rebases the frame into this process. With base 0x100000, frame 0x100420 and a map value of
// 0x7f0000 for that uuid, dladdr is asked about 0x7f0420, and the offset is the distance from the
// start of the symbol it finds. The frame is left unchanged when no image holds the address, when
// the uuid has no numeric map entry, or when dladdr finds no symbol name.
void CWCrashFile::symbolicateFrame(CWStackFrame& frame, const Value& UUIDMap) const {
    std::string uuid;
    uint64_t base = 0;
    if (!lookupUUID(&uuid, &base, frame.address())) {
        CWDebugLog("[Crashwatch] [Symbolication] Unable to look up binary image info during symbolication");
        return;
    }
    const Value& loadAddress = UUIDMap[uuid];
    if (!loadAddress.isNumber()) return;
    const uint64_t running = unsignedValue(loadAddress) + (frame.address() - base);
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(running), &info) == 0 || !info.dli_sname) return;
    frame.setSymbol(std::string(info.dli_sname));
    frame.setOffset(running - reinterpret_cast<uint64_t>(info.dli_saddr));
}

void CWCrashFile::symbolicateWithUUIDMap(const Value& UUIDMap) {
    // The match requires the record's executable uuid to exist and to equal
    // processingExecutableUUID_; a missing uuid never matches.
    executablesMatch_ = mainExecutableUUID() && processingExecutableUUID_ == *mainExecutableUUID();
    // Threads and exception frames are rebuilt from scratch, so repeated calls do not accumulate
    // entries.
    threads_.clear();
    const Value& threads = crashData_["threads"]["threads"];
    const Value& crashedIndex = crashData_["threads"]["crashed_thread"];
    const Value& names = crashData_["thread_names"];
    const Value& queueNames = crashData_["dispatch_queue_names"];
    for (std::size_t i = 0; i < threads.count(); ++i) {
        auto thread = std::make_shared<CWThread>();
        // crashed_thread is an index into threads; a missing or non-numeric value marks no thread
        // as crashed.
        const bool crashed = crashedIndex.isNumber() && unsignedValue(crashedIndex) == i;
        if (crashed) thread->setImportance(kCrashedImportance);
        Value frames = Value::array();
        for (std::size_t f = 0; f < threads[i].count(); ++f) {
            auto frame = frameFromDictionary(threads[i][f]);
            symbolicateFrame(*frame, UUIDMap);
            if (crashed) frame->setImportance(kCrashedImportance);
            // Frames are wrapped as Values, and populateExecution later reads them back with
            // objectAs<CWStackFrame>.
            frames.append(Value(frame));
        }
        thread->setFrames(std::move(frames));
        // Names are matched by position; threads past the end of either name list stay unnamed.
        if (i < names.count()) thread->setPthreadName(names[i].stringValue());
        if (i < queueNames.count()) thread->setDispatchQueueName(queueNames[i].stringValue());
        threads_.push_back(std::move(thread));
    }
    exceptionFrames_.clear();
    const Value& backtrace = exceptionBacktrace();
    // Exception frames are symbolicated the same way but keep the default importance.
    for (std::size_t f = 0; f < backtrace.count(); ++f) {
        auto frame = frameFromDictionary(backtrace[f]);
        symbolicateFrame(*frame, UUIDMap);
        exceptionFrames_.push_back(std::move(frame));
    }
}

// ---- The session report -------------------------------------------------

namespace {

// Reads from the file's record and fills caller-allocated C messages, keeping all the data they
// point at in its own arena. Because it holds references, the file must outlive the builder, and
// the arena must outlive packing.
class SessionBuilder {
public:
    // record_ refers to the file's own record, so nothing is copied.
    SessionBuilder(const CWCrashFile& file) : file_(file), record_(file.crashData()) {}

    bool populateSession(Crashwatch__Session* session);
    bool populateUser(Crashwatch__Session__User* user);
    bool populateApp(Crashwatch__Session__Application* app);
    bool populateOS(Crashwatch__Session__OperatingSystem* os);
    bool populateDevice(Crashwatch__Session__Device* device);
    bool populateEvent(Crashwatch__Session__Event* event);

    SessionArena& arena() { return arena_; }

private:
    std::optional<std::string> text(std::string_view line, std::string_view member) const {
        return memberText(record_[line], member);
    }
    // Required string fields get "" when the value is absent, never a null pointer.
    char* textOrEmpty(const std::optional<std::string>& value) { return arena_.text(value.value_or("")); }
    // Optional string fields stay null when the value is absent, which leaves them out of the
    // packed message.
    char* optionalText(const std::optional<std::string>& value) {
        return value ? arena_.text(*value) : nullptr;
    }
    // Presence test for numeric and boolean members; their has_ flags follow this test.
    bool has(std::string_view line, std::string_view member) const { return !record_[line][member].isNull(); }
    uint64_t number(std::string_view line, std::string_view member) const {
        return unsignedValue(record_[line][member]);
    }
    void populatePbufFrames(Frame*** out, std::size_t* count, const std::vector<std::shared_ptr<CWStackFrame>>& frames);
    Crashwatch__Session__Event__Application__Execution* populateExecution();
    Crashwatch__CustomAttribute** customAttributes(std::size_t* count);

    const CWCrashFile& file_;
    const Value& record_;
    SessionArena arena_;
};

bool SessionBuilder::populateSession(Crashwatch__Session* session) {
    const std::string generator = text("identity", "generator").value_or("");
    session->generator = arena_.text(generator);
    // Only these generator prefixes set a generator type; any other generator leaves
    // has_generator_type false, as the init function set it.
    if (startsWith(generator, "Crashwatch iOS") || startsWith(generator, "Crashwatch Enterprise iOS")) {
        session->has_generator_type = true;
        session->generator_type = CRASHWATCH__GENERATOR_TYPE__IOS_SDK;
    } else if (startsWith(generator, "Crashwatch Mac") || startsWith(generator, "Crashwatch Enterprise Mac")) {
        session->has_generator_type = true;
        session->generator_type = CRASHWATCH__GENERATOR_TYPE__MACOS_SDK;
    }
    // The identifier is sent as the bytes of its formatted text, empty when the record has none.
    session->identifier = arena_.bytes(file_.identifier().value_or(""));
    session->started_at = number("identity", "started_at");
    session->has_ended_at = true;
    session->ended_at = number("identity", "ended_at");
    // Every record written through this path is a crash, so crashed is set unconditionally.
    session->has_crashed = true;
    session->crashed = true;
    return true;
}

bool SessionBuilder::populateUser(Crashwatch__Session__User* user) {
    // User fields are percent-decoded. Only the identifier is required, and it falls back to "".
    user->identifier = textOrEmpty(unescaped(text("user", "id")));
    user->name = optionalText(unescaped(text("user", "name")));
    user->email = optionalText(unescaped(text("user", "email")));
    return true;
}

bool SessionBuilder::populateApp(Crashwatch__Session__Application* app) {
    app->identifier = textOrEmpty(text("executable", "bundle_id"));
    app->version = textOrEmpty(text("executable", "version"));
    app->display_version = optionalText(text("executable", "display_version"));
    app->installation_uuid = optionalText(unescaped(text("identity", "install_id")));
    app->development_platform = optionalText(unescaped(text("executable", "dev_platform")));
    app->development_platform_version = optionalText(unescaped(text("executable", "dev_platform_version")));

    auto* process = arena_.make<Process>(crashwatch__session__application__process__init);
    process->name = optionalText(text("process_info", "name"));
    process->pid = static_cast<uint32_t>(number("process_info", "pid"));
    process->path = optionalText(text("executable", "path"));
    process->parent_process_name = optionalText(text("process_info", "parent_name"));
    // parent_process_id is flagged only when the record has it, whereas pid above is set either
    // way.
    if (has("process_info", "parent_pid")) {
        process->has_parent_process_id = true;
        process->parent_process_id = static_cast<uint32_t>(number("process_info", "parent_pid"));
    }
    app->process = process;

    auto* organization = arena_.make<Crashwatch__Session__Application__Organization>(
        crashwatch__session__application__organization__init);
    organization->api_key = optionalText(text("identity", "api_key"));
    app->organization = organization;
    return true;
}

bool SessionBuilder::populateOS(Crashwatch__Session__OperatingSystem* os) {
    // The record's platform code is cast to the enum exactly as stored.
    os->platform = static_cast<Crashwatch__Platform>(number("host", "platform_code"));
    os->version = textOrEmpty(text("host", "os_version"));
    os->build_version = optionalText(text("host", "os_build"));
    return true;
}

bool SessionBuilder::populateDevice(Crashwatch__Session__Device* device) {
    device->arch = static_cast<Crashwatch__Architecture>(file_.architecture());
    device->model = optionalText(text("host", "model"));
    // has_cores follows presence, while cores is assigned either way.
    device->has_cores = has("host", "cores");
    device->cores = static_cast<uint32_t>(number("host", "cores"));
    device->language = optionalText(text("host", "locale"));
    // A platform_code of 2 is the only thing that sets simulator.
    const bool simulator = has("host", "platform_code") && number("host", "platform_code") == 2;
    device->has_simulator = true;
    device->simulator = simulator;
    // The state bits are 1 for simulator, 4 for debugger, 16 for vendor internal and 32 for
    // injected libraries. A traced process with injected libraries, for example, gives 4|32 = 36.
    uint32_t state = 0;
    if (record_["host"]["vendor_internal"].boolValue()) state |= 16;
    if (simulator) state |= 1;
    if (record_["process_info"]["debugger"].boolValue()) state |= 4;
    if (record_["process_info"]["dyld_insert"].boolValue()) state |= 32;
    device->has_state = true;
    device->state = state;
    device->has_ram = true;
    // Device RAM is the sum of active, inactive, wired and free memory from the process stats.
    device->ram = number("process_stats", "active") + number("process_stats", "inactive") +
                  number("process_stats", "wired") + number("process_stats", "freeMem");
    if (has("storage", "total")) {
        device->has_disk_space = true;
        device->disk_space = number("storage", "total");
    }

    std::vector<std::pair<Crashwatch__DeviceIdentifierType, std::string>> identifiers;
    // A device id sets the hashed identifier, the raw udid and the first identifiers entry. The
    // hash is CWSHA1Text of the api key followed by the device id.
    if (auto deviceId = file_.deviceId()) {
        const std::string apiKey = text("identity", "api_key").value_or("");
        device->has_identifier = true;
        device->identifier = arena_.bytes(CWSHA1Text(apiKey + *deviceId));
        device->has_udid = true;
        device->udid = arena_.bytes(*deviceId);
        identifiers.emplace_back(CRASHWATCH__DEVICE_IDENTIFIER_TYPE__IOS_UDID, *deviceId);
    }
    if (auto vendorId = file_.vendorId())
        identifiers.emplace_back(CRASHWATCH__DEVICE_IDENTIFIER_TYPE__IOS_VENDOR_IDENTIFIER, *vendorId);
    // Holds zero, one or two identifiers, in an array the arena owns like every message.
    device->n_identifiers = identifiers.size();
    device->identifiers = arena_.pointers<Crashwatch__Session__Device__Identifier*>(identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        auto* identifier = arena_.make<Crashwatch__Session__Device__Identifier>(
            crashwatch__session__device__identifier__init);
        identifier->key = identifiers[i].first;
        identifier->value = arena_.text(identifiers[i].second);
        device->identifiers[i] = identifier;
    }
    return true;
}

// Sets the count and the array even for an empty list, and marks offset and importance present on
// every frame.
void SessionBuilder::populatePbufFrames(Frame*** out, std::size_t* count,
                                        const std::vector<std::shared_ptr<CWStackFrame>>& frames) {
    *count = frames.size();
    *out = arena_.pointers<Frame*>(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const CWStackFrame& source = *frames[i];
        auto* frame = arena_.make<Frame>(
            crashwatch__session__event__application__execution__thread__frame__init);
        frame->pc = source.address();
        frame->symbol = optionalText(source.symbol());
        frame->file = optionalText(source.fileName());
        frame->has_offset = true;
        frame->offset = source.offset();
        frame->has_importance = true;
        frame->importance = source.importance();
        (*out)[i] = frame;
    }
}

// Keys come out of the map in ascending order, and the values have already been percent-decoded by
// customKeys.
Crashwatch__CustomAttribute** SessionBuilder::customAttributes(std::size_t* count) {
    const auto keys = file_.customKeys();
    *count = keys.size();
    auto** attributes = arena_.pointers<Crashwatch__CustomAttribute*>(keys.size());
    std::size_t i = 0;
    for (const auto& [key, value] : keys) {
        auto* attribute = arena_.make<Crashwatch__CustomAttribute>(crashwatch__custom_attribute__init);
        attribute->key = arena_.text(key);
        attribute->value = arena_.text(value);
        attributes[i++] = attribute;
    }
    return attributes;
}

Crashwatch__Session__Event__Application__Execution* SessionBuilder::populateExecution() {
    auto* execution = arena_.make<Crashwatch__Session__Event__Application__Execution>(
        crashwatch__session__event__application__execution__init);

    auto* signal = arena_.make<Crashwatch__Session__Event__Application__Execution__Signal>(
        crashwatch__session__event__application__execution__signal__init);
    // A named POSIX signal wins. Otherwise the Mach exception fills name, code and address, and
    // when it has no code name its numeric code is turned into text, so code 1 gives "1".
    if (auto name = text("signal", "name")) {
        signal->name = arena_.text(*name);
        signal->code = textOrEmpty(text("signal", "code_name"));
        signal->address = number("signal", "address");
    } else {
        signal->name = textOrEmpty(text("mach_exception", "name"));
        auto code = text("mach_exception", "code_name");
        if (!code && has("mach_exception", "code")) code = std::to_string(number("mach_exception", "code"));
        signal->code = textOrEmpty(code);
        signal->address = number("mach_exception", "subcode");
    }
    execution->signal = signal;

    const Value& images = file_.sortedBinaryImageData();
    // Every binary image is given the executable's architecture, not one of its own.
    execution->n_binaries = images.count();
    execution->binaries = arena_.pointers<BinaryImage*>(images.count());
    for (std::size_t i = 0; i < images.count(); ++i) {
        auto* image = arena_.make<BinaryImage>(crashwatch__session__event__application__execution__binary_image__init);
        image->base_address = unsignedValue(images[i]["address"]);
        image->size = unsignedValue(images[i]["size"]);
        image->name = textOrEmpty(memberText(images[i], "path"));
        if (auto uuid = memberText(images[i], "uuid")) {
            image->has_uuid = true;
            image->uuid = arena_.bytes(lowercase(*uuid));
        }
        image->has_arch = true;
        image->arch = static_cast<Crashwatch__Architecture>(file_.architecture());
        execution->binaries[i] = image;
    }

    // These are the threads left by the last symbolicateWithUUIDMap call.
    const auto& threads = file_.threads();
    execution->n_threads = threads.size();
    execution->threads = arena_.pointers<Thread*>(threads.size());
    const auto selector = file_.objcSelectorName();
    for (std::size_t i = 0; i < threads.size(); ++i) {
        const CWThread& source = *threads[i];
        auto* thread = arena_.make<Thread>(crashwatch__session__event__application__execution__thread__init);
        if (!source.pthreadName().empty()) thread->name = arena_.text(source.pthreadName());
        if (!source.dispatchQueueName().empty()) thread->alternate_name = arena_.text(source.dispatchQueueName());
        thread->importance = source.importance();
        // The selector is attached only to the crashed thread, and only when it is non-empty.
        if (source.crashed() && selector && !selector->empty()) thread->objc_selector_name = arena_.text(*selector);
        std::vector<std::shared_ptr<CWStackFrame>> frames;
        for (std::size_t f = 0; f < source.frames().count(); ++f)
            if (auto frame = source.frames()[f].objectAs<CWStackFrame>()) frames.push_back(std::move(frame));
        populatePbufFrames(&thread->frames, &thread->n_frames, frames);
        execution->threads[i] = thread;
    }

    // Always present, so the service can tell "no exception" from "not sent".
    auto* exception = arena_.make<Crashwatch__Session__Event__Application__Execution__Exception>(
        crashwatch__session__event__application__execution__exception__init);
    // Type, reason and frames are filled only when the record names an exception; otherwise the
    // message stays empty.
    if (auto name = text("exception", "name")) {
        exception->type = arena_.text(*name);
        exception->reason = optionalText(unescaped(text("exception", "reason")));
        populatePbufFrames(&exception->frames, &exception->n_frames, file_.exceptionFrames());
    }
    execution->exception = exception;
    return execution;
}

bool SessionBuilder::populateEvent(Crashwatch__Session__Event* event) {
    event->timestamp = number("identity", "ended_at");
    event->type = arena_.text("crash");

    auto* device = arena_.make<Crashwatch__Session__Event__Device>(crashwatch__session__event__device__init);
    // Battery level is stored as text and parsed to a float.
    if (auto level = text("host", "battery_level")) {
        device->has_battery_level = true;
        device->battery_level = NSString::floatValue(*level);
    }
    // Each has_ flag follows the presence of its member, while the values are read either way.
    device->has_battery_velocity = has("host", "charging_state");
    device->battery_velocity = static_cast<int32_t>(record_["host"]["charging_state"].integerValue());
    device->has_proximity_on = has("host", "proximity_on");
    device->proximity_on = record_["host"]["proximity_on"].boolValue();
    device->has_orientation = has("host", "device_orientation");
    device->orientation = static_cast<uint32_t>(number("host", "device_orientation"));
    device->has_ram_used = true;
    // RAM used leaves out free memory, unlike the device RAM total in populateDevice.
    device->ram_used = number("process_stats", "active") + number("process_stats", "inactive") +
                       number("process_stats", "wired");
    if (has("storage", "total")) {
        device->has_disk_used = true;
        // Disk used is total minus free, and it is present only when total is.
        device->disk_used = number("storage", "total") - number("storage", "free");
    }
    event->device = device;

    auto* os = arena_.make<Crashwatch__Session__Event__OperatingSystem>(
        crashwatch__session__event__operating_system__init);
    const Value& external = record_["external_process_info"];
    os->n_processes = external.count();
    os->processes = arena_.pointers<Process*>(external.count());
    // External processes carry only a name and a pid.
    for (std::size_t i = 0; i < external.count(); ++i) {
        auto* process = arena_.make<Process>(crashwatch__session__application__process__init);
        process->name = optionalText(memberText(external[i], "name"));
        process->pid = static_cast<uint32_t>(unsignedValue(external[i]["pid"]));
        os->processes[i] = process;
    }
    event->os = os;

    auto* app = arena_.make<Crashwatch__Session__Event__Application>(crashwatch__session__event__application__init);
    app->has_background = has("host", "is_backgrounded");
    app->background = record_["host"]["is_backgrounded"].boolValue();
    app->has_ui_orientation = has("host", "ui_orientation");
    app->ui_orientation = static_cast<uint32_t>(number("host", "ui_orientation"));
    app->custom_attributes = customAttributes(&app->n_custom_attributes);
    app->execution = populateExecution();
    event->app = app;

    if (has("log", "last_offset")) {
        // The log is attached only when the record has a last offset and the log file can be read.
        if (auto data = NSData::dataWithContentsOfFile(file_.logFilePath())) {
            const std::string bytes(reinterpret_cast<const char*>(data->bytes()), data->length());
            // An offset beyond the file is clamped to its size. As an example of the rotation,
            // bytes "XYZabc" with last_offset 3 become "abcXYZ".
            const std::size_t split = std::min<std::size_t>(number("log", "last_offset"), bytes.size());
            auto* log = arena_.make<Crashwatch__Session__Event__Log>(crashwatch__session__event__log__init);
            // The log is a ring: the oldest bytes follow the last write.
            log->content = arena_.text(bytes.substr(split) + bytes.substr(0, split));
            event->log = log;
        }
    }
    return true;
}

}  // namespace

bool CWCrashFile::writeCWFileToPath(const std::string& path) const {
    // A record that fails validation writes nothing and returns false.
    if (!isValid()) return false;
    // The builder and its arena live until this function returns, past the pack call that reads
    // their pointers.
    SessionBuilder builder(*this);
    SessionArena& arena = builder.arena();
    Crashwatch__Session session = CRASHWATCH__SESSION__INIT;
    auto* user = arena.make<Crashwatch__Session__User>(crashwatch__session__user__init);
    auto* app = arena.make<Crashwatch__Session__Application>(crashwatch__session__application__init);
    auto* os = arena.make<Crashwatch__Session__OperatingSystem>(crashwatch__session__operating_system__init);
    auto* device = arena.make<Crashwatch__Session__Device>(crashwatch__session__device__init);
    auto* event = arena.make<Crashwatch__Session__Event>(crashwatch__session__event__init);
    // Each populate method shown returns true, so all of them run; a false would stop the chain
    // and skip writing.
    if (!builder.populateSession(&session) || !builder.populateUser(user) || !builder.populateApp(app) ||
        !builder.populateOS(os) || !builder.populateDevice(device) || !builder.populateEvent(event))
        return false;
    session.user = user;
    session.app = app;
    session.os = os;
    session.device = device;
    // The event array is on the stack and is read only by the pack call below.
    Crashwatch__Session__Event* events[] = {event};
    session.n_events = 1;
    session.events = events;

    const std::size_t size = crashwatch__session__get_packed_size(&session);
    // new is told not to throw, so allocation failure shows up as a null buffer; a zero size still
    // gets a one-byte buffer.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!buffer) {
        CWDebugLog("[Crashwatch] [CrashFile] Unable to allocate buffer to seralize protobuf file");
        return false;
    }
    crashwatch__session__pack(&session, buffer.get());
    ssize_t written = -1;
    // An existing file is truncated, and the bytes go out in a single write call; a short write
    // counts as failure.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        written = ::write(fd, buffer.get(), size);
        ::close(fd);
    }
    // written stays -1 when open fails, so that case is logged too, along with errno.
    if (written != static_cast<ssize_t>(size)) {
        CWDebugLog(fmt::format("[Crashwatch] Protobuf write failed.  Wrote {}/{} ({})", written, size, errno));
        return false;
    }
    return true;
}
