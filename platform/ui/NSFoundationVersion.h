#pragma once
// The Foundation version number of the simulated system. The interface has
// two looks, chosen by its integer part (993 and below: the older system;
// above: the newer one with a status-bar band drawn by the application).
// A setting: the environment variable QUINDARA_FOUNDATION_VERSION when it
// holds a number, else 1047.25; tests may set it. Safe from any thread.

double NSFoundationVersionNumber();
void NSSetFoundationVersionNumber(double version);

// The numbers of the two systems the interface knows.
inline constexpr double NSFoundationVersionNumber_iOS_6_1 = 993.0;
inline constexpr double NSFoundationVersionNumber_iOS_7_1 = 1047.25;

// True when a version number belongs to the older system's look.
bool isOlderSystemFoundationVersion(double version);
