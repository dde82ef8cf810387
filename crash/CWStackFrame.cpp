/*
 * Creates frames and formats one as text.
 */
#include "crash/CWStackFrame.h"

#include <fmt/format.h>

std::shared_ptr<CWStackFrame> CWStackFrame::stackFrameWithAddress(uint64_t address) {
    auto frame = stackFrame();
    frame->setAddress(address);
    return frame;
}

std::string CWStackFrame::description() const {
    const std::string symbol = symbol_.value_or("(null)");
    if (fileName_) return fmt::format("{{[0x{:x}] {} - {}:{}}}", address_, *fileName_, symbol, lineNumber_);
    return fmt::format("{{[0x{:x} + {}] {}}}", address_, lineNumber_, symbol);
}
