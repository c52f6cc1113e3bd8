// Per-test temporary directories.
#include "Support/TestTempDir.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace testsupport {
namespace {
// Gives a test a uniquely named directory and deletes the whole tree through nftw, which calls
// RemoveEntry on each entry.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

TestTempDir::TestTempDir(const char* prefix) {
    std::string base = ::testing::TempDir();
    if (!base.empty() && base.back() != '/') base += '/';
    std::string pattern = base + prefix + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) mPath = buf.data();
}

TestTempDir::~TestTempDir() {
    // FTW_DEPTH visits contents before their directory, which must be empty to go; FTW_PHYS does
    // not follow links.
    if (!mPath.empty()) nftw(mPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace testsupport
