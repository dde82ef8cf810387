#pragma once
// Collects the analytics log lines written while it lives.

#include <mutex>
#include <string>
#include <vector>

#include "analytics/MTLog.h"

class LogCapture {
public:
    LogCapture() {
        MTSetLogSinkForTesting([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { MTSetLogSinkForTesting(nullptr); }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // How many lines end with the text.
    int count(const std::string& ending) const {
        int n = 0;
        for (const auto& line : lines())
            if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0) ++n;
        return n;
    }
    bool contains(const std::string& ending) const { return count(ending) > 0; }
    // Whether any line holds the text anywhere.
    bool mentions(const std::string& text) const {
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
