// links: platform_host
// Driver scripts handed to the headless application. Reading gives either a
// script or one message per bad line, each naming the script and a line that
// exists; the actions keep their lines in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/host/HeadlessScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const long lines = std::count(source.begin(), source.end(), '\n') + 1;
    std::string error;
    const auto script = HeadlessScript::parse(source, "f", &error);
    if (script) {
        int previous = 0;
        for (const auto& action : script->actions()) {
            fuzzCheck(action.line > previous && action.line <= lines, "actions keep their lines, in order");
            previous = action.line;
        }
        return 0;
    }
    fuzzCheck(!error.empty(), "a script that does not read says why");
    std::istringstream messages(error);
    std::string message;
    while (std::getline(messages, message)) {
        fuzzCheck(message.rfind("f:", 0) == 0, "every message names the script");
        const long line = std::strtol(message.c_str() + 2, nullptr, 10);
        fuzzCheck(line >= 1 && line <= lines, "every message names a line of the script");
    }
    return 0;
}
