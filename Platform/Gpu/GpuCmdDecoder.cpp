// Command decoding over the lists' stored requests.
#include "Platform/Gpu/GpuCmdDecoder.h"

namespace platform {
namespace {

// Walks the requests in queue order and recurses for saved-list calls, with depth 0 for the list
// the caller named. A missing request ends the walk at once. A bad block or call only makes the
// result false, so the sink still sees the requests after it.
bool DecodeRange(uint32_t name, uint32_t first, uint32_t count, GpuCmdSink& sink, unsigned depth) {
    bool ok = true;
    for (uint32_t i = first; i < first + count; ++i) {
        GpuRequestInfo r;
        if (!GpuGetCmdlistRequestInfo(name, i, &r)) {
            sink.OnError("request outside the list", i);
            return false;
        }
        sink.OnRequest(name, i, r, depth);
        switch (r.kind) {
            case kGpuRequest_3DCommands:
            case kGpuRequest_3DBlock:
                // A block's words are null when its physical address no longer maps to GPU memory.
                // With a word count of 0 the pointer is never read, so that case passes.
                if (!r.words && r.wordCount) {
                    sink.OnError("command block outside GPU memory", 0);
                    ok = false;
                    break;
                }
                // The decode stands left of && so that it still runs after an earlier failure.
                ok = GpuDecodeCommands(r.words, r.wordCount, sink) && ok;
                break;
            case kGpuRequest_SavedList: {
                GpuCmdlistInfo info;
                // The called list may have been cleared or deleted since the call was queued, so
                // its range is checked again, in 64 bits so the sum cannot wrap. Depth starts at 0
                // and the limit is 8, so calls met at depths 0 to 6 are followed and one at depth
                // 7 is an error.
                if (depth + 1 >= kGpuMaxCallDepth || !GpuGetCmdlistInfo(r.savedList, &info) ||
                    uint64_t(r.savedFirst) + r.savedCount > info.requestCount) {
                    sink.OnError("saved list call unknown, out of range or nested too deep", i);
                    ok = false;
                } else {
                    ok = DecodeRange(r.savedList, r.savedFirst, r.savedCount, sink, depth + 1) && ok;
                }
                // Sent for a refused call too, so each saved-list OnRequest has its matching
                // OnCallEnd.
                sink.OnCallEnd(depth);
                break;
            }
            default:
                break;
        }
    }
    return ok;
}

}  // namespace

bool GpuDecodeCommands(const uint32_t* words, uint32_t count, GpuCmdSink& sink) {
    uint32_t i = 0;
    while (i < count) {
        if (count - i < 2) {
            sink.OnError("odd word at the end of the commands", i);
            return false;
        }
        const uint32_t header = words[i + 1];
        const uint32_t extra = (header >> 20) & 0xFF;
        // With 3 extra parameters a command takes 2 + 3 + 1 = 6 words; with 2 it takes 4.
        const uint32_t words3 = 2 + extra + (extra & 1);  // filler keeps commands 8-byte aligned
        if (words3 > count - i) {
            sink.OnError("command parameters run past the end", i);
            return false;
        }
        const uint16_t reg = uint16_t(header & 0xFFFF);
        const uint8_t mask = uint8_t((header >> 16) & 0xF);
        const bool consecutive = (header & 0x80000000u) != 0;
        sink.OnRegWrite({reg, mask, words[i]});
        for (uint32_t k = 0; k < extra; ++k) {
            // In consecutive mode a header for register 0x100 with 2 extras writes 0x100, 0x101
            // and 0x102; otherwise all three values go to 0x100 in turn. The mask is the same for
            // each.
            sink.OnRegWrite({uint16_t(consecutive ? (reg + 1 + k) & 0xFFFF : reg), mask, words[i + 2 + k]});
        }
        i += words3;
    }
    return true;
}

bool GpuDecodeCmdlistRange(uint32_t name, uint32_t first, uint32_t count, GpuCmdSink& sink) {
    return DecodeRange(name, first, count, sink, 0);
}

bool GpuDecodeCmdlist(uint32_t name, GpuCmdSink& sink) {
    GpuCmdlistInfo info;
    if (!GpuGetCmdlistInfo(name, &info)) {
        sink.OnError("unknown list", 0);
        return false;
    }
    return DecodeRange(name, 0, info.requestCount, sink, 0);
}

}  // namespace platform
