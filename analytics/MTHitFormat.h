#pragma once
// The hit format: every long key a hit can carry, with its URL parameter,
// read-only and temporary flags and assumed value (58 keys), plus the hit
// type names. Built once per process on first use, from any thread, then
// only read.

#include <map>
#include <string>
#include <vector>

#include "analytics/MTMetaInfo.h"

inline constexpr const char* kMTHitTypeAppView = "appview";
inline constexpr const char* kMTHitTypeEvent = "event";
inline constexpr const char* kMTHitTypeSocial = "social";
inline constexpr const char* kMTHitTypeTransaction = "tran";
inline constexpr const char* kMTHitTypeItem = "item";
inline constexpr const char* kMTHitTypeException = "exception";
inline constexpr const char* kMTHitTypeTiming = "timing";
inline constexpr const char* kMTSessionControlStart = "start";

class MTHitFormat final {
public:
    MTHitFormat() = delete;
    static const std::map<std::string, MTMetaInfoPtr>& hitMetaInfos();
    static std::vector<std::string> allKeys();
    static MTMetaInfoPtr metaInfoForKey(const std::string& key);
};
