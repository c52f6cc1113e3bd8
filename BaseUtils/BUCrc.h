// CRC-32 of names: the identifier of every named thing in the engine and its data.
#pragma once

#include <cstdint>

// The 256-entry table of the reflected CRC-32 (polynomial 0x04C11DB7). Holds the right values
// from the start, so tools may hash before the engine runs; BUCrcInitTable rebuilds it.
extern uint32_t gpuiCrc32_table[256];

// Rebuilds gpuiCrc32_table. Main thread, before other threads hash.
void BUCrcInitTable();
// Builds the table the long way (bit reversal and eight shifts per entry) into `table`.
void BUCrcInitTable32(uint32_t* table);

// CRC-32 (ISO-HDLC, as zlib and PNG) of a zero-terminated string, terminator excluded; bytes
// are taken as unsigned. "" gives 0. Any thread.
uint32_t BUCRCGenerate(const char* text);
// CRC-32 of len bytes. Any thread.
uint32_t BUCRCGenerate(const void* data, uint32_t len);
