/*
 * Keeps header fields in a vector in the order they were added and finds names without regard to
 * ASCII case. Below kIndexedSize fields it scans linearly; from then on it uses a PositionIndex
 * keyed by hashes of lowercased names. set, add and remove all locate fields through position().
 * append builds the index from scratch when the vector first reaches kIndexedSize and extends it
 * afterwards, and remove either shifts the index or drops it when the count falls below the
 * threshold.
 */
#include "platform/foundation/HTTPHeaderFields.h"

#include "platform/foundation/TableHash.h"

namespace {

// Only ASCII A to Z change; every other byte, UTF-8 included, passes through.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names that differ only in ASCII case hash alike.
uint64_t nameHash(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) c = lower(c);
    // Lowering before hashing keeps the hash consistent with sameName, so "Content-Type" and
    // "content-type" probe the same place.
    return TableHash(lowered);
}

}  // namespace

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields) {
    for (const auto& [name, value] : fields) set(name, value);
}

// The index is deep-copied because a unique_ptr cannot be shared between two header sets.
HTTPHeaderFields::HTTPHeaderFields(const HTTPHeaderFields& other)
    : fields_(other.fields_), index_(other.index_ ? std::make_unique<PositionIndex>(*other.index_) : nullptr) {}

HTTPHeaderFields& HTTPHeaderFields::operator=(const HTTPHeaderFields& other) {
    if (this != &other) {
        // Copy first, then move in: if the copy throws, *this is left as it was.
        HTTPHeaderFields copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool HTTPHeaderFields::sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::size_t HTTPHeaderFields::position(std::string_view name) const {
    if (!index_) {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (sameName(fields_[i].first, name)) return i;
        return fields_.size();
    }
    // The probe yields candidate positions for the hash; sameName weeds out collisions, and kEnd
    // means no field has the name.
    for (auto probe = index_->probe(nameHash(name));;) {
        const uint32_t at = probe.next();
        if (at == PositionIndex::kEnd) return fields_.size();
        if (sameName(fields_[at].first, name)) return at;
    }
}

void HTTPHeaderFields::append(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
    if (!index_) {
        // With 15 fields no index exists; appending the 16th builds one covering all 16 positions.
        if (fields_.size() < kIndexedSize) return;
        index_ = std::make_unique<PositionIndex>(fields_.size());
        for (std::size_t i = 0; i < fields_.size(); ++i) index_->add(nameHash(fields_[i].first), uint32_t(i));
        return;
    }
    if (!index_->fits(fields_.size())) index_->grow(fields_.size());
    index_->add(nameHash(name), uint32_t(fields_.size() - 1));
}

const std::string* HTTPHeaderFields::find(std::string_view name) const {
    const std::size_t at = position(name);
    return at < fields_.size() ? &fields_[at].second : nullptr;
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const {
    const std::string* found = find(name);
    if (!found) return std::nullopt;
    return *found;
}

void HTTPHeaderFields::set(std::string_view name, std::string_view value) {
    const std::size_t at = position(name);
    if (at < fields_.size())
        fields_[at].second = std::string(value);
    else
        append(name, value);
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value, std::string_view separator) {
    const std::size_t at = position(name);
    if (at < fields_.size()) {
        // With "Accept: a", add("accept", "b") gives "Accept: a,b".
        fields_[at].second.append(separator);
        fields_[at].second.append(value);
    } else {
        append(name, value);
    }
}

bool HTTPHeaderFields::remove(std::string_view name) {
    const std::size_t at = position(name);
    if (at == fields_.size()) return false;
    fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(at));
    // Going from 16 fields to 15 drops the index; above that, removeShifting keeps stored
    // positions matching the shifted vector.
    if (fields_.size() < kIndexedSize)
        index_.reset();
    else if (index_)
        index_->removeShifting(uint32_t(at));  // later fields moved down by one
    return true;
}

bool HTTPHeaderFields::operator==(const HTTPHeaderFields& other) const {
    // Equal sizes plus each of our names found with an equal value is enough, since set and add
    // never store a name twice; name case is ignored but values compare exactly.
    if (size() != other.size()) return false;
    for (const auto& [name, value] : fields_) {
        const std::string* theirs = other.find(name);
        if (!theirs || *theirs != value) return false;
    }
    return true;
}
