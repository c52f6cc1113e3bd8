// The command decoder: turns recorded command lists into what the GPU would do with them,
// register writes with their byte masks and the lists' other requests, following saved-list
// calls into the lists they call. Used by the software executor, picadump and the tests.
#pragma once

#include <cstdint>

#include "Platform/Gpu/GpuCommandList.h"

namespace platform {

// One register write: the value goes to the bytes of the register whose bit is set in the
// byte-enable mask (bit n: byte n); mask 0 writes nothing.
struct GpuRegWrite {
    uint16_t reg;
    uint8_t mask;
    uint32_t value;
    bool operator==(const GpuRegWrite&) const = default;
};

// Receives what the decoder finds, in the order the GPU would meet it. Default handlers do
// nothing. Called on the decoding thread.
class GpuCmdSink {
public:
    virtual ~GpuCmdSink() = default;
    // A register write.
    virtual void OnRegWrite(const GpuRegWrite&) {}
    // A request of a list (3D spans and blocks are also decoded into writes after this call;
    // a saved-list call is followed by the called requests and then OnCallEnd). depth counts
    // nested saved-list calls.
    virtual void OnRequest(uint32_t list, uint32_t index, const GpuRequestInfo&, unsigned depth) {
        (void)list, (void)index, (void)depth;
    }
    virtual void OnCallEnd(unsigned depth) { (void)depth; }
    // A list starts running (GpuRunCmdlist) and has run: between the two the sink may finish
    // its drawing later than the writes that asked for it, up to the next OnSync or the end.
    virtual void OnRunStart() {}
    virtual void OnRunEnd() {}
    // Memory the drawing reads or writes is about to be touched outside the sink (a fill,
    // transfer or copy of the running list): drawing asked for so far is finished first.
    virtual void OnSync() {}
    // A malformed command or request: what is wrong and the word offset inside its span.
    virtual void OnError(const char* what, uint32_t wordOffset) { (void)what, (void)wordOffset; }
};

// Decodes command words (a whole number of commands: parameter, header, extra parameters,
// a filler word when the count is odd). False, after sink.OnError, for a header whose
// parameters run past the words or a trailing odd word (what came before is decoded). Any
// thread.
bool GpuDecodeCommands(const uint32_t* words, uint32_t count, GpuCmdSink& sink);

// Decodes the requests of a list in order, descending into saved-list calls (at most 8 deep;
// deeper or unknown calls are errors). False when anything was malformed. Main thread.
bool GpuDecodeCmdlist(uint32_t name, GpuCmdSink& sink);
// The same for requests [first, first + count) of a list.
bool GpuDecodeCmdlistRange(uint32_t name, uint32_t first, uint32_t count, GpuCmdSink& sink);

// Applies a write to a register value through its byte mask.
inline uint32_t GpuApplyRegWrite(uint32_t old, const GpuRegWrite& w) {
    uint32_t keep = 0;
    for (unsigned b = 0; b < 4; ++b) {
        if (!(w.mask & (1u << b))) keep |= 0xFFu << (8 * b);
    }
    return (old & keep) | (w.value & ~keep);
}

// The name of a register for dumps ("" when it has none). Any thread.
const char* GpuRegisterName(uint16_t reg);

}  // namespace platform
