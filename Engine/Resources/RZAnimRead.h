// Whole-payload reads of animation resource sub-chunks into checked byte arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"

// Largest sub-chunk payload an animation resource reads into memory (16 MB).
constexpr uint32_t kRZAnimMaxPayload = 16u << 20;

// Reads the open sub-chunk's whole payload (the stream stands at its start). False, with
// nothing kept, when it is larger than the limit or the read fails.
inline bool RZAnimReadPayload(const LDChunk& sub, BUStream& stream, std::vector<uint8_t>& out) {
    out.clear();
    if (sub.GetSize() > kRZAnimMaxPayload) return false;
    out.resize(sub.GetSize());
    if (!out.empty() && (stream.Read(out.data(), unsigned(out.size())) != out.size() || stream.Fail())) {
        out.clear();
        return false;
    }
    return true;
}
