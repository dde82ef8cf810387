#pragma once
// Running a crash in a child process and reading the record it left.
//
// Each test that crashes on purpose does so inside EXPECT_EXIT, in a fresh
// copy of the test program (the "threadsafe" death-test style), with core
// dumps off. The parent and the child share one home folder, handed down
// through the environment, so the parent finds the record the child wrote.
// Under the address or thread sanitizer these tests are skipped: the
// sanitizers own the fatal signals there.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class CrashChild : public ::testing::Test {
public:
    // In the child: core dumps off, then the reporter started.
    static void startReporter();

protected:
    void SetUp() override;
    void TearDown() override;

    // In the parent: the one crash record under the home folder (empty when none).
    std::string recordPath() const;
    Value readRecord() const;
    bool markerExists() const;
    const std::string& home() const { return home_; }

private:
    std::string home_;
    bool owner_ = false;
};

// True in the child copy of the program that runs a death test's statement.
bool InDeathTestChild();

// Frame addresses of the child translated into this process (the same
// program, loaded elsewhere) and named by the loader; "" when unnamed.
std::vector<std::string> FrameSymbols(const Value& record, const Value& frames);
