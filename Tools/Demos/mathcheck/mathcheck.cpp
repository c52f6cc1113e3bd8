// mathcheck: evaluates the game math's edge cases (math types, math utilities, Hermite curves)
// and prints each with the expected numbers beside ours. Exit status 1 when any differ.
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/Lib/GameMathCases/GameMathCases.h"

namespace {

std::string Numbers(const std::vector<float>& values) {
    std::string out;
    char buffer[32];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%.9g", i == 0 ? "" : " ", double(values[i]));
        out += buffer;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: mathcheck\nPrints the game math's edge cases: expected | ours | ok or DIFFERS.\n");
            return 0;
        }
        std::fprintf(stderr, "mathcheck: unknown argument '%s'\n", argv[i]);
        return 2;
    }
    const std::vector<gamemath::MathCase> cases = gamemath::EvaluateCases();
    unsigned differ = 0;
    for (const gamemath::MathCase& c : cases) {
        const bool ok = gamemath::Agrees(c);
        if (!ok) ++differ;
        std::printf("%-80s expected %-28s ours %-28s %s\n", c.name.c_str(), Numbers(c.expected).c_str(),
                    Numbers(c.ours).c_str(), ok ? "ok" : "DIFFERS");
    }
    std::printf("mathcheck: %zu cases, %u differ\n", cases.size(), differ);
    return differ == 0 ? 0 : 1;
}
