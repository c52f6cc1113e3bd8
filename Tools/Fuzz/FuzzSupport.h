// Shared pieces of the libFuzzer targets: one engine environment per process (resource,
// package, parameter-block, logic and game object managers), and chunk framing of inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {
class LogicTestEnv;
}

namespace fuzz {

// The environment every target reads through; made on first use and kept for the process.
// withStreaming: also a stream manager over a temporary ROM directory (package files).
test::LogicTestEnv& Env(bool withStreaming = false);

// A chunk header (type, version, payload size) followed by the bytes as its payload.
std::vector<uint8_t> WrapChunk(uint32_t type, uint16_t version, const uint8_t* data, size_t size);

// Runs resource deletion passes and the package manager until nothing is left to delete, so
// that one input leaves nothing behind for the next.
void Settle();

}  // namespace fuzz
