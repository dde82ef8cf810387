/*
 * Maps a card source to its word through one shared switch, so the API, display and analytics
 * words are always identical.
 */
#include "common/QDCardSource.h"

namespace {

std::string wordFor(int source) {
    switch (source) {
        case QDCardSource::all: return "all";
        case QDCardSource::favorites: return "favorites";
        default: return "";
    }
}

}  // namespace

std::string QDCardSource::apiStringForCardSourceType(int source) { return wordFor(source); }
std::string QDCardSource::stringForCardSourceType(int source) { return wordFor(source); }
std::string QDCardSource::analyticsStringForCardSourceType(int source) { return wordFor(source); }
