#pragma once
// The build environment the application describes when it starts the
// reporter; crash records carry it in their "build" line. The start
// operations without one pass these defaults.

#include <cstdint>
#include <string>

struct CWBuildEnvironment {
    int32_t osMin = 0;
    int32_t osMax = 0;
    std::string config = "unknown";
    int32_t arc = 0;
    std::string compiler = "unknown";
    int32_t debug = 0;
};
