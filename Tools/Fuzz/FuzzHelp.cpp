// --help of the libFuzzer targets: libFuzzer takes only single-dash options and reads any other
// argument as an input, so a target answers --help (and -h) itself before libFuzzer starts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* a = (*argv)[i];
        if (std::strcmp(a, "--help") != 0 && std::strcmp(a, "-h") != 0) continue;
        const char* name = std::strrchr((*argv)[0], '/');
        name = name ? name + 1 : (*argv)[0];
        std::printf("usage: %s [-runs=N] [-max_total_time=S] [LIBFUZZER OPTION...] [CORPUS_DIR | INPUT...]\n"
                    "  feeds inputs to one of the engine's loaders: mutations of the corpus in the\n"
                    "  directories given (new inputs are written into the first), or each INPUT file\n"
                    "  once; -help=1 lists libFuzzer's options, scripts/fuzz runs the targets\n",
                    name);
        std::exit(0);
    }
    return 0;
}
