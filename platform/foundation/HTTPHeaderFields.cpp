#include "platform/foundation/HTTPHeaderFields.h"

#include <algorithm>

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields) {
    for (const auto& [name, value] : fields) set(name, value);
}

bool HTTPHeaderFields::sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const std::string* HTTPHeaderFields::find(std::string_view name) const {
    for (const auto& field : fields_)
        if (sameName(field.first, name)) return &field.second;
    return nullptr;
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const {
    const std::string* found = find(name);
    if (!found) return std::nullopt;
    return *found;
}

void HTTPHeaderFields::set(std::string_view name, std::string_view value) {
    for (auto& field : fields_) {
        if (sameName(field.first, name)) {
            field.second = std::string(value);
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value, std::string_view separator) {
    for (auto& field : fields_) {
        if (sameName(field.first, name)) {
            field.second.append(separator);
            field.second.append(value);
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::string(value));
}

bool HTTPHeaderFields::remove(std::string_view name) {
    auto found = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, name); });
    if (found == fields_.end()) return false;
    fields_.erase(found);
    return true;
}

bool HTTPHeaderFields::operator==(const HTTPHeaderFields& other) const {
    if (size() != other.size()) return false;
    for (const auto& [name, value] : fields_) {
        const std::string* theirs = other.find(name);
        if (!theirs || *theirs != value) return false;
    }
    return true;
}
