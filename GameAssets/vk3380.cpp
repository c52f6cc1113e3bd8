// The game executable: parses the platform options, then starts the engine.
#include <cstdio>
#include <string>

#include "Engine/KNMain.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Options.h"

int main(int argc, char** argv) {
    platform::Options options;
    const int status = platform::ParseProgramOptions("vk3380", "vk3380 --rom DIR [options]", nullptr, argc, argv,
                                                     platform::kOpt_All | platform::kOpt_QuickStart, &options);
    if (status >= 0) return status;
    if (options.romDir.empty()) {
        std::fprintf(stderr, "vk3380: no ROM directory: give --rom DIR (--help lists the options)\n");
        return 2;
    }
    std::string error;
    int exitStatus = 2;
    if (!platform::ApplyOptions(options, &error, &exitStatus)) {
        std::fprintf(stderr, "vk3380: %s\n", error.c_str());
        return exitStatus;
    }
    // A ROM file the package list names and the run cannot read ends the run at once.
    PKPackageMgr::SetCheckListedFiles(true);
    KNStartUp();
    const int result = KNMain();
    if (result != 0) std::fprintf(stderr, "vk3380: %s\n", KNStartUpError());
    if (result == 0 && platform::GpuPngOutputFailed()) {
        std::fprintf(stderr, "vk3380: pictures could not be written to %s\n", options.pngDir.c_str());
        return 1;
    }
    return result;
}
