// Parameter blocks of camera controllers and the manager's current camera for the sandbox tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace camtest {

// Parameter words at byte offsets of a block (its size word at 0 is not kept), at least
// `minimum` bytes long with the size word.
inline std::vector<uint8_t> Params(const std::vector<std::pair<uint32_t, float>>& floats,
                                   const std::vector<std::pair<uint32_t, uint32_t>>& words = {}, uint32_t minimum = 4) {
    std::vector<uint8_t> b(minimum - 4, 0);
    auto put = [&b](uint32_t offset, uint32_t w) {
        if (b.size() < offset) b.resize(offset, 0);
        std::memcpy(&b[offset - 4], &w, 4);
    };
    for (const auto& [offset, f] : floats) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        put(offset, w);
    }
    for (const auto& [offset, w] : words) put(offset, w);
    return b;
}

// The camera a manager holds current (its answer to kMsg_CameraGetCurrent).
inline uint32_t CurrentCamera(sandbox::LogicSandbox& sb, sandbox::Obj manager) {
    std::vector<uint8_t> out(4, 0xEE);
    sb.SendQuery(manager, kMsg_CameraGetCurrent, &out);
    uint32_t h;
    std::memcpy(&h, out.data(), 4);
    return h;
}

}  // namespace camtest
