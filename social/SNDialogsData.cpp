/*
 * Holds one dialog's method, arguments, client state and results, and prints them for logs.
 */
#include "social/SNDialogsData.h"

#include <fmt/format.h>

SNDialogsData::SNDialogsData(std::optional<std::string> method, Value arguments)
    : method_(std::move(method)), arguments_(arguments.isNull() ? Value::dictionary() : std::move(arguments)) {}

std::string SNDialogsData::description() const {
    // A missing method prints as "(null)"; since the constructor never leaves arguments null they
    // are always printed, while client state and results appear only once set.
    std::string text = fmt::format("<SNDialogsData: {}, method: {}", static_cast<const void*>(this),
                                   method_.value_or("(null)"));
    if (!arguments_.isNull()) text += "\n arguments: " + arguments_.description();
    if (!results_.isNull()) text += "\n results: " + results_.description();
    if (!clientState_.isNull()) text += "\n clientState: " + clientState_.description();
    return text + ">";
}
