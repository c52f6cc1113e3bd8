// Animation test helpers: loading animation resources from library chunks, streamed data from
// memory, and a small skeleton.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/TexResTestEnv.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace animtest {

// Loads an animation's streamed data chunk from memory.
inline bool LoadStreamed(RZHAnim& a, const std::vector<uint8_t>& chunk) {
    BUMemStream s;
    s.Open(const_cast<uint8_t*>(chunk.data()), uint32_t(chunk.size()), BUStream::kAcc_Read);
    LDChunk c, first;
    if (!c.Read(s) || !c.ReadSub(first, s)) return false;
    return a.LoadDiscardableData(c, s, 0);
}

// A clip of n bones named Bone0.. with two keys: translation (i, 0, 0) -> (i, 1, 0) over 1 s.
inline tools::AnimClip SimpleClip(uint32_t bones, float duration = 1.0f) {
    tools::AnimClip c;
    c.name = "Simple";
    c.duration = duration;
    c.period = 0.1f;
    for (uint32_t i = 0; i < bones; ++i) {
        tools::AnimClipBone b;
        b.name = "Bone" + std::to_string(i);
        b.times = {0.0f, duration};
        b.pos = {{float(i), 0, 0}, {float(i), 1, 0}};
        c.bones.push_back(b);
    }
    return c;
}

}  // namespace animtest
