// Test parts run in a child process.
#include "Support/ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace test {

// The child's verdict travels back as its exit status, 1 for a failed check and 0 otherwise, while
// a fatal signal is reported by number.
void RunInChildProcess(const std::function<void()>& body) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _Exit skips the atexit handlers and static destructors copied from the parent.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child process died of signal " << WTERMSIG(status);
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the child process failed a check (see its lines above)";
    }
}

}  // namespace test
