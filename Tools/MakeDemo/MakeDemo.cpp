// Writes the demo ROM directory that the game runs on: the files under its Data/ folder.
#include <cstdio>
#include <string>

#include "Tools/PakWriter/PakWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeDemo OUTDIR\n");
        return 2;
    }
    std::string root = argv[1];
    // An empty main package: the file's leading chunk header and no top-level chunk.
    tools::PakWriter main;
    main.FileHeader();
    if (!main.SaveToRom(root, "Data/Main.pak")) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/Data/Main.pak\n", root.c_str());
        return 1;
    }
    return 0;
}
