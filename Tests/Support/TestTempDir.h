// A directory of its own under the test temporary directory for the files of one test, removed
// with everything inside when it goes: tests that run at the same time (copies of one suite side
// by side) never share a file.
#pragma once

#include <string>

namespace testsupport {

class TestTempDir {
public:
    // Creates "<TempDir>/<prefix>.XXXXXX"; Path() is empty when that failed.
    explicit TestTempDir(const char* prefix = "vktest");
    ~TestTempDir();
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    const std::string& Path() const { return mPath; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

}  // namespace testsupport
