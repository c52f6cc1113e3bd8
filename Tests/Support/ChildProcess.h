// Runs a part of a test in a child process: for tests that start the whole engine, which runs
// once per process.
#pragma once

#include <functional>

namespace test {

// Forks, runs `body` in the child (its failures are printed there as usual) and fails the
// calling test when the child fails a check or dies. Main thread, with no engine running.
void RunInChildProcess(const std::function<void()>& body);

}  // namespace test
