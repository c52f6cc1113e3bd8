// moviedemo's subtitles: the string tables of the ROM's packages give a movie the row named
// "<movie>Subtitle" as its subtitle string, as the demo level does for its movie. Each package
// file's header, language map and string table library are installed from memory in the
// package's own slot (nothing else of the package is read), so the handles are the game's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moviedemo {

class MovieSubtitles {
public:
    MovieSubtitles() = default;
    MovieSubtitles(const MovieSubtitles&) = delete;
    MovieSubtitles& operator=(const MovieSubtitles&) = delete;
    ~MovieSubtitles() { Stop(); }

    // Starts the resource and package managers and installs the string tables of every package
    // file in romDir/Data (a file that does not read as a package is passed over). Main thread.
    void Start(const std::string& romDir);
    // The string handle of the row named `row` in the installed tables, -1 when none has it.
    uint32_t Find(const std::string& row) const;
    // Removes the packages and ends the managers.
    void Stop();

private:
    std::vector<uint32_t> mPackages;  // installed package indices
    bool mbStarted = false;
};

}  // namespace moviedemo
