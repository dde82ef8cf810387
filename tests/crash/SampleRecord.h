#pragma once
// A complete crash record (21 lines) for tests that need one without a
// crash: lines as JSON values, which the test may replace before writing.

#include <nlohmann/json.hpp>
#include <string>

nlohmann::json sampleRecordLines();
void writeRecordLines(const std::string& path, const nlohmann::json& lines);
