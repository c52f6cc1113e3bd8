// A temporary host directory behind "data:" for the length of a test, with helpers that read
// and write its files directly.
#pragma once

#include <string>

namespace test {

class TempSaveDir {
public:
    // Creates an empty directory under /tmp and points "data:" at its "save" subdirectory,
    // which does not exist yet (the first mount finds the archive unformatted).
    TempSaveDir();
    // Unmounts "data:", clears the save directory setting and fault injection, and removes the
    // directory with everything inside.
    ~TempSaveDir();
    TempSaveDir(const TempSaveDir&) = delete;
    TempSaveDir& operator=(const TempSaveDir&) = delete;

    // The host directory behind "data:".
    const std::string& Path() const { return mDir; }
    // Creates it (as formatting would).
    bool Create() const;
    // Contents of a file of the save directory; "<missing>" when it cannot be opened.
    std::string Read(const std::string& name) const;
    // Replaces a file of the save directory; false on failure.
    bool Write(const std::string& name, const std::string& bytes) const;

private:
    std::string mRoot;
    std::string mDir;
};

}  // namespace test
