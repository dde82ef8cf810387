/*
 * Builds a complete crash record as a JSON array of 21 one-key objects, one per record line, and
 * writes such an array to a file. The first line is a schema line whose expected_lines, 21,
 * matches the number of lines that follow it in the array, itself included. A test takes the array
 * from sampleRecordLines, replaces any lines it needs to change, then calls writeRecordLines to
 * get a record file without crashing a process.
 */
#include "tests/crash/SampleRecord.h"

#include <fstream>

nlohmann::json sampleRecordLines() {
    using json = nlohmann::json;
    return nlohmann::json::array({
        {{"schema", {{"version", 1}, {"expected_lines", 21}}}},
        {{"mach_exception", json::object()}},
        {{"signal", {{"number", 11}, {"code", 1}, {"address", 0x7fff12345678ULL}, {"name", "SIGSEGV"},
                     {"code_name", "SEGV_MAPERR"}}}},
        {{"identity", {{"generator", "Crashwatch iOS SDK/2.1.6"}, {"api_key", "key"},
                       {"identifier", "ABCD-EF01"}, {"started_at", 1700000000}, {"ended_at", 1700000100},
                       {"device_id", "device-1"}, {"install_id", "install%201"}}}},
        {{"build", json::object()}},
        {{"process_info", {{"pid", 77}, {"name", "app"}, {"parent_pid", 1}, {"parent_name", "init"},
                           {"debugger", false}, {"dyld_insert", false}}}},
        {{"external_process_info", json::array()}},
        {{"host", {{"model", "box"}, {"locale", "en_GB"}, {"os_build", "6.1"}, {"os_version", "12"},
                   {"platform_code", 5}, {"cores", 8}, {"vendor_internal", false},
                   {"device_orientation", 1}, {"ui_orientation", 1}, {"charging_state", 0},
                   {"proximity_on", false}, {"is_backgrounded", true}}}},
        {{"executable", {{"bundle_id", "com.example.app"}, {"version", "42"}, {"display_version", "1.2"},
                         {"architecture", "armv7"}, {"uuid", "AABB"}, {"path", "/opt/app"}}}},
        {{"binary_images", json::array({{{"path", "/opt/app"}, {"address", 0x7f0000000000ULL},
                                         {"size", 0x100000000ULL},
                                         {"uuid", "00112233445566778899AABBCCDDEEFF"}}})}},
        {{"exception", json::object()}},
        {{"threads", {{"threads", json::array({json::array({{{"address", 0x7f0000000010ULL}}}),
                                               json::array({{{"address", 0x7f0000000020ULL}}})})},
                      {"crashed_thread", 1},
                      {"thread_count", 2}}}},
        {{"thread_state", json::object()}},
        {{"process_stats", {{"active", 1}, {"inactive", 2}, {"wired", 3}, {"freeMem", 4}}}},
        {{"thread_names", json::array({"main", "worker"})}},
        {{"dispatch_queue_names", json::array({"", "com.example.queue"})}},
        {{"runtime", {{"objc_selector", ""}}}},
        {{"storage", {{"free", 5000000000ULL}, {"total", 8000000000ULL}}}},
        {{"user", {{"name", "ann%20smith"}, {"id", "(null)"}, {"email", "a%40b.c"}}}},
        {{"log", {{"last_offset", 2}}}},
        {{"custom_attributes", {{"plain", "a%20b"}, {"broken", "%zz"}}}},
    });
}

// Opening by path truncates any existing file. dump() with no indent puts each element on a single
// line. If the file cannot be opened, the writes do nothing.
void writeRecordLines(const std::string& path, const nlohmann::json& lines) {
    std::ofstream out(path);
    for (const auto& line : lines) out << line.dump() << "\n";
}
