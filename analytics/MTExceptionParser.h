#pragma once
// Short texts for exceptions in exception hits: the exception's name, then
// "\nTrace:" and one symbol per call-stack line from the third on, cut to a
// maximum length (counted in UTF-16 units; 0 = no limit). Call-stack lines
// have the platform's layout: "<index> <image> <address> <symbol> + <offset>"
// or "<index> <image> <address> -[Class method:] + <offset>".
// Pure functions, any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class MTExceptionParser final {
public:
    MTExceptionParser() = delete;

    static std::string exceptionDescription(const std::string& name, const std::vector<std::string>& callStackSymbols,
                                            std::size_t maxLength);
    // The text cut to at most maxLength UTF-16 units, never inside a
    // character (0 = no limit): how every exception description is bounded.
    static std::string descriptionCutToLength(std::string text, std::size_t maxLength);
    // The symbol of one call-stack line; nullopt for short lines and for the
    // frames of the exception machinery ("+[NSException ...").
    static std::optional<std::string> symbolFromStackFrame(const std::string& line);
    // The calling thread's stack in the layout above (this function first).
    static std::vector<std::string> currentCallStackSymbols();
};
