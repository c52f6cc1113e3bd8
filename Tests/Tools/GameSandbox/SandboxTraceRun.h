// A sandbox run's trace lines with the lookups the class suites make on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandboxtest {

struct TraceRun {
    std::vector<std::string> trace;
    // Lines holding `part`.
    uint32_t Count(const std::string& part) const {
        uint32_t n = 0;
        for (const std::string& l : trace) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // The frame of the first line holding `part`; -1 none.
    int32_t Frame(const std::string& part) const {
        for (const std::string& l : trace) {
            if (l.find(part) != std::string::npos) return int32_t(std::stoul(l.substr(1)));
        }
        return -1;
    }
    std::string Text() const {
        std::string t;
        for (const std::string& l : trace) t += l + "\n";
        return t;
    }
};

}  // namespace sandboxtest
