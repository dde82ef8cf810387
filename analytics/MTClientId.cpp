/*
 * Builds a random version 4 UUID string from four 32-bit draws of std::random_device.
 */
#include "analytics/MTClientId.h"

#include <fmt/format.h>

#include <random>

std::string MTClientId::generateClientId() {
    std::random_device device;
    std::uniform_int_distribution<uint32_t> draw;
    // Each half is made of two 32-bit draws joined together; high gives the first three groups and
    // low gives the last two.
    uint64_t high = (uint64_t(draw(device)) << 32) | draw(device);
    uint64_t low = (uint64_t(draw(device)) << 32) | draw(device);
    high = (high & ~uint64_t(0xF000)) | 0x4000;                      // version 4
    low = (low & ~(uint64_t(0xC) << 60)) | (uint64_t(0x8) << 60);  // RFC 4122 variant
    return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xFFFF, high & 0xFFFF,
                       low >> 48, low & 0xFFFFFFFFFFFFULL);
}
