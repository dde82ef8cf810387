#pragma once
// Points QUINDARA_HOME at a fresh temporary folder for the lifetime of the
// object and removes the folder afterwards, so no test leaves files behind.

#include <string>

class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};
