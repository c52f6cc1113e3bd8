// A reference for handle tables: the lowest-free rule by a linear scan, and a scripted run of
// adds and removes that checks a table against it handle by handle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

// The table's contract spelled out the slow way: scan from entry 0 for the first free entry.
class HandleTableModel {
public:
    explicit HandleTableModel(uint32_t entries) : mSerial(entries, 1), mUsed(entries, 0) {}

    uint32_t Add() {
        // (memchr: the scan stays quick in unoptimised and sanitizer builds.)
        const void* hit = std::memchr(mUsed.data(), 0, mUsed.size());
        if (!hit) return 0;
        const uint32_t i = uint32_t(static_cast<const uint8_t*>(hit) - mUsed.data());
        mUsed[i] = 1;
        return (i << 16) | mSerial[i];
    }

    bool Remove(uint32_t handle) {
        const uint32_t i = handle >> 16;
        if (handle == 0 || i >= mUsed.size() || !mUsed[i] || mSerial[i] != (handle & 0xFFFFu)) return false;
        mSerial[i] = mSerial[i] == 0xFFFFu ? 1 : mSerial[i] + 1;
        mUsed[i] = 0;
        return true;
    }

private:
    std::vector<uint32_t> mSerial;
    std::vector<uint8_t> mUsed;  // 1: in use
};

// Runs `steps` scripted operations (a fixed generator: adds until the table fills, removes of
// live and of stale handles, bursts that empty whole regions) on table (Add(T*) -> handle,
// Remove(handle) -> bool) and on the model, expecting the same handle or result every step.
// object(i) gives distinct non-null objects.
template <class Table, class MakeObject>
void RunHandleScript(Table& table, uint32_t entries, uint32_t steps, uint32_t seed, MakeObject object) {
    HandleTableModel model(entries);
    std::vector<uint32_t> live, dead;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (uint32_t step = 0; step < steps; ++step) {
        const uint32_t r = next() % 100;
        // Phases of mostly adds and mostly removes, so the table fills and drains.
        const bool filling = (step / (entries + 7)) % 2 == 0;
        if (live.empty() || (filling ? r < 90 : r < 10)) {
            const uint32_t expected = model.Add();
            const uint32_t got = table.Add(object(step));
            ASSERT_EQ(got, expected) << "add at step " << step;
            if (got) live.push_back(got);
        } else if (r < 95 || dead.empty()) {
            const size_t k = next() % live.size();
            const uint32_t h = live[k];
            live[k] = live.back();
            live.pop_back();
            ASSERT_TRUE(model.Remove(h));
            ASSERT_TRUE(table.Remove(h)) << "remove at step " << step;
            dead.push_back(h);
        } else {
            const uint32_t h = dead[next() % dead.size()];
            ASSERT_FALSE(model.Remove(h));
            ASSERT_FALSE(table.Remove(h)) << "stale remove at step " << step;
        }
    }
    for (uint32_t h : live) table.Remove(h);
}

}  // namespace test
