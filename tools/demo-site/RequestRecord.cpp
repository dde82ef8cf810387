/*
 * Turns request records into the indented JSON that the test endpoints return, and keeps a
 * bounded, mutex-guarded history of them. Request threads add records while the test endpoints
 * read the last one or all of them. Every RequestLog method takes the lock, and the reads return
 * copies, so no caller keeps a reference into the deque.
 */
#include "tools/demo-site/RequestRecord.h"

#include <nlohmann/json.hpp>

namespace demosite {
namespace {

// Repeated names are joined with ", ", as HTTP folds repeated headers.
nlohmann::json object(const HeaderList& pairs) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [name, value] : pairs) {
        // Two "Accept" pairs with values "a" and "b" give "a, b".
        if (json.contains(name)) json[name] = json[name].get<std::string>() + ", " + value;
        else json[name] = value;
    }
    return json;
}

nlohmann::json toJson(const RequestRecord& record) {
    nlohmann::json json;
    json["method"] = record.method;
    json["target"] = record.target;
    // find returns npos when there is no '?', and substr then keeps the whole target.
    json["path"] = record.target.substr(0, record.target.find('?'));
    json["query"] = object(record.query);
    json["form"] = object(record.form);
    json["headers"] = object(record.headers);
    json["status"] = record.status;
    nlohmann::json auth;
    auth["present"] = record.authPresent;
    auth["opened"] = record.authOpened;
    auth["state"] = record.authState;
    // User name, password, path and match flag appear only once the token was opened.
    if (record.authOpened) {
        auth["username"] = record.authUsername;
        auth["password"] = record.authPassword;
        auth["path"] = record.authPath;
        auth["pathMatches"] = record.authPathMatches;
    }
    json["authentication"] = auth;
    json["sealedFields"] = object(record.sealedFields);
    return json;
}

std::string dump(const nlohmann::json& json) {
    // Bytes that are not UTF-8 (a mangled header) are replaced, never thrown over.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string recordJson(const RequestRecord& record) { return dump(toJson(record)); }

std::string recordsJson(const std::vector<RequestRecord>& records) {
    nlohmann::json json = nlohmann::json::array();
    for (const auto& record : records) json.push_back(toJson(record));
    return dump(json);
}

void RequestLog::add(RequestRecord record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
    while (records_.size() > capacity_) records_.pop_front();
}

std::optional<RequestRecord> RequestLog::last() const {
    std::lock_guard lock(mutex_);
    if (records_.empty()) return std::nullopt;
    return records_.back();
}

std::vector<RequestRecord> RequestLog::all() const {
    std::lock_guard lock(mutex_);
    return {records_.begin(), records_.end()};
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace demosite
