#pragma once
// Where hits are sent: the collection endpoint's base URL, a process-wide
// setting. It is read once from the environment variable
// QUINDARA_ANALYTICS_URL (so the demo and tests can send to a loopback
// server), may be replaced in code before trackers are made, and is HTTPS
// by default. Hits go to the base URL followed by "/collect".

#include <string>

inline constexpr const char* kMTCollectionPath = "/collect";
inline constexpr const char* kMTDefaultCollectionBaseUrl = "https://collector.quindara.com";
inline constexpr const char* kMTDefaultHttpCollectionBaseUrl = "http://collector.quindara.com";

std::string MTCollectionBaseUrl();
// An empty text restores the environment's or the default value.
void MTSetCollectionBaseUrl(std::string baseUrl);
