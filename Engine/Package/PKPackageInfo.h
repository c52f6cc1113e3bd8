// What the package manager knows of a package before loading it.
#pragma once

#include <cstdint>

// One package's information record (152 bytes in the package list).
struct PKPackageInfo {
    static constexpr unsigned kMaxDependencies = 8;

    char szFileName[128] = {};
    uint32_t uiDependencyCount = 0;
    uint16_t uiDependencies[kMaxDependencies] = {};
    uint32_t uiLoadFlags = 0;
};
