#pragma once
// A private X display for the desktop host's tests: starts the virtual X
// server (Xvfb) on a free display number, points DISPLAY at it, and stops it
// at the end. available() is false (and the tests skip) when the server is
// not installed or did not start.

#include <sys/types.h>

#include <string>

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool available() const { return !name_.empty(); }
    // ":N"
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};
