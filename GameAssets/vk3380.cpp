// The game executable: parses the platform options, then starts the engine.
#include <cstdio>
#include <string>

#include "Engine/KNMain.h"
#include "Platform/Options.h"

int main(int argc, char** argv) {
    platform::Options options;
    std::string error;
    if (!platform::ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "vk3380: %s\n%s", error.c_str(), platform::OptionsUsage());
        return 2;
    }
    if (options.help) {
        std::printf("usage: vk3380 [options]\n%s", platform::OptionsUsage());
        return 0;
    }
    if (!platform::ApplyOptions(options, &error)) {
        std::fprintf(stderr, "vk3380: %s\n", error.c_str());
        return 2;
    }
    KNStartUp();
    return KNMain();
}
