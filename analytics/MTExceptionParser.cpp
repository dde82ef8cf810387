/*
 * Turns call stacks into short exception texts. Frames are captured and laid out as platform-style
 * lines, each line is split at white space to pick out its symbol, and the joined text is cut by
 * counting UTF-16 units over UTF-8 bytes. The length helpers read only lead bytes: a four-byte
 * character counts as two units and any shorter one as one.
 */
#include "analytics/MTExceptionParser.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fmt/format.h>

#include <cstdlib>
#include <sstream>

namespace {

// Byte length of the longest prefix of text that has at most units UTF-16 units.
std::size_t prefixForUnits(const std::string& text, std::size_t units) {
    std::size_t i = 0, counted = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        // For valid UTF-8 the lead byte gives the length (0xE2 means 3 bytes, 0xF0 means 4), and i
        // jumps by whole characters, so continuation bytes are never read as leads.
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::size_t cost = length == 4 ? 2 : 1;
        // Stops before a character that would pass the limit: with units 3 and "a😀b", "a" costs 1
        // and the emoji 2, so the prefix is 5 bytes and "b" is dropped.
        if (counted + cost > units) break;
        counted += cost;
        i += length;
    }
    return std::min(i, text.size());
}

std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

// "ns::Type::call(int, char const*)" -> "ns::Type::call", with no spaces left,
// so that a frame line splits into its pieces at white space.
std::string compactSymbol(const char* mangled) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Only a trailing parameter list is removed: counting parentheses back from the end finds the
    // '(' that matches the last ')', so nested lists such as function-pointer parameters stay
    // whole.
    if (!name.empty() && name.back() == ')') {
        int depth = 0;
        for (std::size_t i = name.size(); i-- > 0;) {
            if (name[i] == ')') ++depth;
            else if (name[i] == '(' && --depth == 0) {
                name.erase(i);
                break;
            }
        }
    }
    std::string compact;
    for (char c : name)
        if (c != ' ') compact += c;
    return compact;
}

}  // namespace

std::optional<std::string> MTExceptionParser::symbolFromStackFrame(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> pieces;
    for (std::string piece; stream >> piece;) pieces.push_back(piece);
    if (pieces.size() < 4) return std::nullopt;
    if (pieces[3] == "+[NSException") return std::nullopt;
    // A fifth piece of "+" means the symbol was a single word followed by its offset; otherwise a
    // method like "-[Class method:]" spans two pieces and both are joined.
    if (pieces.size() < 5 || pieces[4] == "+") return pieces[3];
    return pieces[3] + " " + pieces[4];
}

std::string MTExceptionParser::exceptionDescription(const std::string& name,
                                                    const std::vector<std::string>& callStackSymbols,
                                                    std::size_t maxLength) {
    std::string text = name;
    auto full = [&] { return maxLength > 0 && utf16Length(text) >= maxLength; };
    // The first two lines are skipped, and with fewer than three no "Trace:" heading is added.
    if (callStackSymbols.size() >= 3) {
        bool first = true;
        for (std::size_t i = 2; i < callStackSymbols.size(); ++i) {
            auto symbol = symbolFromStackFrame(callStackSymbols[i]);
            if (!symbol) continue;
            if (first) {
                text += "\nTrace:";
                first = false;
                // full() is checked after the heading and after each symbol, so the text stops
                // growing once the limit is reached and the final cut trims any overshoot.
                if (full()) break;
            }
            text += "\n" + *symbol;
            if (full()) break;
        }
    }
    return descriptionCutToLength(std::move(text), maxLength);
}

std::string MTExceptionParser::descriptionCutToLength(std::string text, std::size_t maxLength) {
    if (maxLength > 0) text.resize(prefixForUnits(text, maxLength));
    return text;
}

std::vector<std::string> MTExceptionParser::currentCallStackSymbols() {
    void* frames[64];
    // At most 64 frames are captured; deeper stacks lose their outermost frames.
    int count = backtrace(frames, 64);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        auto address = reinterpret_cast<uintptr_t>(frames[i]);
        std::string image = "???";
        if (dladdr(frames[i], &info) && info.dli_fname) {
            image = info.dli_fname;
            image = image.substr(image.find_last_of('/') == std::string::npos ? 0 : image.find_last_of('/') + 1);
        }
        if (info.dli_sname) {
            auto offset = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
            lines.push_back(fmt::format("{:<4}{:<35} 0x{:016x} {} + {}", i, image, address,
                                        compactSymbol(info.dli_sname), offset));
        } else {
            lines.push_back(fmt::format("{:<4}{:<35} 0x{:016x}", i, image, address));
        }
    }
    return lines;
}
