// Writes the demo ROM directory that the game runs on: the files under its Data/ folder.
#include <cstdio>
#include <cstdint>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeDemo OUTDIR\n");
        return 2;
    }
    std::string root = argv[1];
    mkdir(root.c_str(), 0755);
    std::string data = root + "/Data";
    mkdir(data.c_str(), 0755);
    // An empty main package: the file's leading chunk header and no top-level chunk.
    FILE* f = std::fopen((data + "/Main.pak").c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "MakeDemo: cannot write %s/Main.pak\n", data.c_str());
        return 1;
    }
    const uint8_t header[12] = {0};
    std::fwrite(header, 1, sizeof(header), f);
    std::fclose(f);
    return 0;
}
