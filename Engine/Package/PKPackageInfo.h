// PKPackageInfo: what the package list says about one package (file name, dependencies).
#pragma once

#include <cstdint>

struct PKPackageInfo {
    static constexpr uint32_t kNameSize = 128;
    static constexpr uint32_t kMaxDependencies = 8;

    char szFileName[kNameSize] = {};  // "%s%s.pak": the carrier's directory and the entry's name
    uint32_t uiDependencyCount = 0;
    uint16_t uiDependencies[kMaxDependencies] = {};
    uint32_t uiLoadFlags = 0;  // 0 until SetPackageLoadFlags
};
