// A one-dimensional animation curve from a curve data resource: cubic Hermite (or constant)
// sections between keys, and a rule for times before the first key and after the last (hold,
// linear, loop, loop with an offset per loop, ping-pong). The owner supplies the sections; the
// curve never allocates. Main thread.
//
// Curve data (little-endian 32-bit words): key count; kind before, kind after (low 8 bits:
// 0 hold, 1 loop, 2 loop with offset, 3 ping-pong, 4 linear, others hold); then per key its
// time, value, in-tangent, out-tangent (floats) and the kind of the section it starts (low
// 8 bits: 0 cubic, 1 constant, others read 0). Tangents are per section, not per second. Keys
// beyond the owner's capacity + 1 are left unused. Times must not decrease.
//
// Loop with offset: before the first key each loop adds (first value − last value); after the
// last key each loop adds the last value itself (not last − first). Curves authored for
// accumulating loops after the end must start at 0 to climb by their span per loop.
#pragma once

#include <cstdint>


using ResourceHandle = uint32_t;

// One section between two keys: a + b·s + c·s² + d·s³ over s in [0, 1).
struct SplineSection {
    float fStartTime;
    float fEndTime;
    float fInvLength;
    uint8_t ucKind;  // 0 cubic Hermite, 1 constant (a held)
    float fA, fB, fC, fD;
};

class CubicHermiteSplineBase {
public:
    // Extrapolation mode bits; 0 holds the end value.
    enum Mode_e : uint32_t {
        kMode_Hold = 0,
        kMode_Loop = 1,
        kMode_Offset = 2,
        kMode_PingPong = 4,
        kMode_Linear = 8,
    };

    CubicHermiteSplineBase(SplineSection* sections, uint32_t capacity);

    // Loads the curve from the resource's binary data; no data leaves the curve unchanged. A
    // block that is too short for its keys or whose times decrease is refused (one `game` line):
    // the curve then keeps its constructor values.
    void Init(ResourceHandle resource);
    // As Init, from the bytes of a curve data block. False when the block is refused.
    bool InitFromData(const void* data, uint32_t size);
    // The curve's value at time t.
    float Evaluate(float t) const;

    uint32_t GetSectionCount() const { return muiSectionCount; }
    float GetStartTime() const { return mfStartTime; }
    float GetEndTime() const { return mfEndTime; }
    float GetDuration() const { return mfDuration; }
    uint32_t GetModeBefore() const { return muiModeBefore; }
    uint32_t GetModeAfter() const { return muiModeAfter; }

    // The mode bits of a data kind number.
    static uint32_t ModeOfKind(uint32_t kind);

private:
    float EvaluateInside(float t) const;

    SplineSection* mpSections;
    uint32_t muiCapacity;
    uint32_t muiSectionCount = 0;
    uint32_t muiModeBefore = 0;
    uint32_t muiModeAfter = 0;
    float mfStartTime;
    float mfStartValue = 0.0f;
    float mfStartSlope = 0.0f;
    float mfEndTime;
    float mfEndValue = 0.0f;
    float mfEndSlope = 0.0f;
    float mfDuration = 1.0f;
    float mfInvDuration = 1.0f;
};
