#pragma once
// CWStackFrame: one frame of a crash's stack as the report shows it: its
// address, and, when known, the symbol with the offset into it, the source
// file and line, and its importance (4 on the crashed thread, else 0). Used
// by the crash file while it symbolicates, and by the application when it
// records its own exceptions. A plain value, changed by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class CWStackFrame final : public NSObject {
public:
    static std::shared_ptr<CWStackFrame> stackFrame() { return std::make_shared<CWStackFrame>(); }
    static std::shared_ptr<CWStackFrame> stackFrameWithAddress(uint64_t address);

    const std::optional<std::string>& symbol() const { return symbol_; }
    void setSymbol(std::optional<std::string> symbol) { symbol_ = std::move(symbol); }
    const std::optional<std::string>& fileName() const { return fileName_; }
    void setFileName(std::optional<std::string> fileName) { fileName_ = std::move(fileName); }
    uint32_t lineNumber() const { return lineNumber_; }
    void setLineNumber(uint32_t line) { lineNumber_ = line; }
    uint64_t offset() const { return offset_; }
    void setOffset(uint64_t offset) { offset_ = offset; }
    uint64_t address() const { return address_; }
    void setAddress(uint64_t address) { address_ = address; }
    uint32_t importance() const { return importance_; }
    void setImportance(uint32_t importance) { importance_ = importance; }

    // "{[0x%llx] symbol - file:line}" with a file name, else "{[0x%llx + line] symbol}".
    std::string description() const override;

private:
    std::optional<std::string> symbol_;
    std::optional<std::string> fileName_;
    uint32_t lineNumber_ = 0;
    uint64_t offset_ = 0;
    uint64_t address_ = 0;
    uint32_t importance_ = 0;
};
