// The six combiner stages and the blend unit, on 8-bit components.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "Platform/Gpu/SoftGpu.h"

namespace platform {

namespace {

// Turns the combiner and blend registers into a plan once, then applies that plan to one fragment
// or eight at a time. The GpuCombinerSetup constructor decodes the stage words into operand slots,
// modes and shifts, notes which inputs are read, and gives each kept stage a routine compiled for
// its modes or the general one. Run and RunGroup then walk the stages in order, handing on the
// previous result and a buffer colour that lags one stage behind, and must agree byte for byte.
// The shape queries describe simple setups so that a caller can bypass the stages. GpuBlendSetup
// does the same for blending, with a short path for two common register values.
constexpr uint16_t kStageBase[6] = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
constexpr uint16_t kRegUpdateBuffer = 0x0E0, kRegBufferColor = 0x0FD;
constexpr uint16_t kRegBlendFunc = 0x101, kRegBlendColor = 0x103;

// Splits a register word into four components, lowest byte first: 0x80FF4020 gives 0x20, 0x40,
// 0xFF, 0x80, so alpha is the top byte.
void Unpack(uint32_t v, uint8_t* c) {
    for (unsigned k = 0; k < 4; ++k) c[k] = uint8_t(v >> (8 * k));
}

// Colour slots a stage reads: the inputs, then the buffer, the stage constant, the previous
// stage's output and zero.
enum : uint8_t { kSlotPrimary, kSlotTex0, kSlotTex1, kSlotTex2, kSlotLit0, kSlotLit1, kSlotBuffer, kSlotConst,
                 // The order matters. Run lists its slot pointers in this order, Shape in the
                 // header compares the copy slot with 0 and 1, and ModulateShape hands out slots 0
                 // to 3 unchanged. kSlotCount must stay last, as it sizes the slot arrays.
                 kSlotPrev, kSlotZero, kSlotCount };

// Maps a 4-bit source code to a slot. Without lighting, codes 1 and 2 are redirected here, so
// later code needs no lit colours. Codes 6 to 12 read as zero.
uint8_t SourceSlot(uint32_t source, bool lighting) {
    switch (source) {
    case 0: return kSlotPrimary;
    case 1: return lighting ? kSlotLit0 : kSlotPrimary;
    case 2: return lighting ? kSlotLit1 : kSlotZero;
    case 3: return kSlotTex0;
    case 4: return kSlotTex1;
    case 5: return kSlotTex2;
    case 13: return kSlotBuffer;
    case 14: return kSlotConst;
    case 15: return kSlotPrev;
    default: return kSlotZero;
    }
}

// x / 255 rounded to the nearest integer for x in [0, 255 * 255], without a division.
inline int Div255Round(int x) {
    // Adding 128 rounds, and t + (t >> 8) corrects for dividing by 256 instead of 255. For 128 *
    // 128 = 16384, t is 16512, then (16512 + 64) >> 8 = 64, where 16384 / 255 is 64.25.
    const int t = x + 128;
    return (t + (t >> 8)) >> 8;
}

// Products of 0..255 components are rounded, not cut, so that halves of a colour come out
// even rather than a level dark.
[[gnu::always_inline]] inline int Combine(uint32_t mode, int a, int b, int c) {
    // Each result stays within 0..255, so the callers only clamp again after their scale shift.
    // Modes not listed, including 6 and 7 when they appear as an alpha mode, give the first
    // operand.
    switch (mode) {
    case 0: return a;
    case 1: return Div255Round(a * b);
    case 2: return std::min(a + b, 255);
    // 128 stands for zero in the signed add: 128 + 100 - 128 leaves 100, and sums below 128 clamp
    // to 0.
    case 3: return std::clamp(a + b - 128, 0, 255);
    // The two weights add up to 255, so the sum never exceeds 255 * 255 and stays in Div255Round's
    // range. One rounding of the whole sum keeps equal a and b unchanged for every c.
    case 4: return Div255Round(a * c + b * (255 - c));
    case 5: return std::max(a - b, 0);
    case 8: return std::min(Div255Round(a * b) + c, 255);
    // The sum saturates before the multiply: 200 + 100 with c = 128 gives 255 * 128 / 255 = 128,
    // not 151.
    case 9: return Div255Round(std::min(a + b, 255) * c);
    default: return a;
    }
}

inline int Operand(const uint8_t* s, uint8_t index, uint8_t invert) { return invert ? 255 - s[index] : s[index]; }

// A stage of any shape: its operands picked channel by channel, its modes chosen per fragment.
template <class Stage>
void GeneralStage(const Stage& st, const uint8_t* const* slots, uint8_t* result) {
    const uint8_t *a = slots[st.slot[0]], *b = slots[st.slot[1]], *c = slots[st.slot[2]];
    if (st.rgbMode == 6 || st.rgbMode == 7) {  // dot products of (2x - 1) vectors
        // Each component maps from 0..255 to -255..255. For a and b both (255, 128, 128) the sum
        // is 65025 + 1 + 1 = 65027.
        int dot = 0;
        for (unsigned ch = 0; ch < 3; ++ch) {
            dot += (2 * Operand(a, st.rgbIndex[0][ch], st.rgbInvert[0]) - 255) *
                   (2 * Operand(b, st.rgbIndex[1][ch], st.rgbInvert[1]) - 255);
        }
        // 65027 / 255 / 4 is 63, so two equal unit vectors need the shift of 2 to come near full
        // scale, at 252. The clamp follows the shift and turns negative products into 0.
        const int v = std::clamp((dot / 255 / 4) << st.rgbShift, 0, 255);
        result[0] = result[1] = result[2] = uint8_t(v);
        // Mode 7 puts the dot product into alpha as well, with the colour's shift. The alpha
        // operands, mode and shift are then skipped below.
        if (st.rgbMode == 7) result[3] = uint8_t(v);
    } else if (st.rgbMode == 0) {  // replace: only the first operand
        for (unsigned ch = 0; ch < 3; ++ch) {
            result[ch] = uint8_t(std::min(Operand(a, st.rgbIndex[0][ch], st.rgbInvert[0]) << st.rgbShift, 255));
        }
    } else {
        for (unsigned ch = 0; ch < 3; ++ch) {
            const int v = Combine(st.rgbMode, Operand(a, st.rgbIndex[0][ch], st.rgbInvert[0]),
                                  Operand(b, st.rgbIndex[1][ch], st.rgbInvert[1]),
                                  Operand(c, st.rgbIndex[2][ch], st.rgbInvert[2]));
            // The scale applies after the combine has clamped, and saturates: 100 << 2 is 400 and
            // becomes 255.
            result[ch] = uint8_t(std::min(v << st.rgbShift, 255));
        }
    }
    if (st.rgbMode != 7) {
        // Alpha operands may pick a colour channel of the previous output, and the colour result
        // is already written by now. That is why result must not share storage with any slot.
        const int av = Operand(slots[st.slot[3]], st.alphaIndex[0], st.alphaInvert[0]);
        const int v = st.alphaMode == 0 ? av
                                        : Combine(st.alphaMode, av,
                                                  Operand(slots[st.slot[4]], st.alphaIndex[1], st.alphaInvert[1]),
                                                  Operand(slots[st.slot[5]], st.alphaIndex[2], st.alphaInvert[2]));
        result[3] = uint8_t(std::min(v << st.alphaShift, 255));
    }
}

// A stage whose operands are plain colours (rgb as rgb, alpha as alpha, nothing inverted), its
// modes compiled in: GeneralStage's values without its per-channel choices.
template <uint32_t RgbMode, uint32_t AlphaMode, class Stage>
void PlainStage(const Stage& st, const uint8_t* const* slots, uint8_t* result) {
    // All three operands are passed to Combine whatever the mode, so even slots the mode ignores
    // must point at real colours.
    const uint8_t *a = slots[st.slot[0]], *b = slots[st.slot[1]], *c = slots[st.slot[2]];
    for (unsigned ch = 0; ch < 3; ++ch) result[ch] = uint8_t(std::min(Combine(RgbMode, a[ch], b[ch], c[ch]) << st.rgbShift, 255));
    const int v = Combine(AlphaMode, slots[st.slot[3]][3], slots[st.slot[4]][3], slots[st.slot[5]][3]);
    result[3] = uint8_t(std::min(v << st.alphaShift, 255));
}

// The stages for eight fragments: a plain stage lane by lane with its modes compiled in (the
// compiler works the lanes as vectors), any other stage through GeneralStage per fragment.
template <uint32_t RgbMode, uint32_t AlphaMode, class Stage>
void PlainStageGroup(const Stage& st, const uint8_t (*slots)[GpuCombinerSetup::kLanes][4], uint8_t (*result)[4]) {
    // Takes every slot as an array of eight colours and gives PlainStage's values for each lane.
    // The operand arrays are found once, outside the loop, since all lanes share the same stage.
    constexpr unsigned L = GpuCombinerSetup::kLanes;
    const uint8_t(*a)[4] = slots[st.slot[0]];
    const uint8_t(*b)[4] = slots[st.slot[1]];
    const uint8_t(*c)[4] = slots[st.slot[2]];
    const uint8_t(*aa)[4] = slots[st.slot[3]];
    const uint8_t(*ab)[4] = slots[st.slot[4]];
    const uint8_t(*ac)[4] = slots[st.slot[5]];
    const unsigned rgbShift = st.rgbShift, alphaShift = st.alphaShift;
    for (unsigned j = 0; j < L; ++j) {
        for (unsigned ch = 0; ch < 3; ++ch) {
            result[j][ch] = uint8_t(std::min(Combine(RgbMode, a[j][ch], b[j][ch], c[j][ch]) << rgbShift, 255));
        }
        const int v = Combine(AlphaMode, aa[j][3], ab[j][3], ac[j][3]);
        result[j][3] = uint8_t(std::min(v << alphaShift, 255));
    }
}

// Slots is the number of slot arrays the caller laid out; RunGroup's layout needs kSlotCount.
template <class Stage, unsigned Slots>
void GeneralStageGroup(const Stage& st, const uint8_t (*slots)[GpuCombinerSetup::kLanes][4], uint8_t (*result)[4]) {
    for (unsigned j = 0; j < GpuCombinerSetup::kLanes; ++j) {
        const uint8_t* lane[Slots];
        // Gathers one fragment's slots as the pointer list GeneralStage expects. Only addresses
        // are taken here, so slots that RunGroup left unfilled are not read.
        for (unsigned k = 0; k < Slots; ++k) lane[k] = slots[k][j];
        GeneralStage<Stage>(st, lane, result[j]);
    }
}

// The modes PlainStage is compiled for (Combine's), or -1.
constexpr int kPlainModeIndex[16] = {0, 1, 2, 3, 4, 5, -1, -1, 6, 7, -1, -1, -1, -1, -1, -1};
// The inverse of kPlainModeIndex: mode 8 has index 6, and entry 6 here is 8. Adding a mode means
// changing both tables and the sizes of 8 in the table builders. The dot products stay out because
// they mix channels, which the plain stages cannot do.
constexpr uint32_t kPlainModes[8] = {0, 1, 2, 3, 4, 5, 8, 9};

// One row of the routine table: a fixed colour mode with each of the eight alpha modes. Stage is a
// template parameter because the class's stage type is private and cannot be named by these free
// functions.
template <class Stage, uint32_t RgbMode, size_t... A>
constexpr auto PlainRow(std::index_sequence<A...>) {
    using Fn = void (*)(const Stage&, const uint8_t* const*, uint8_t*);
    return std::array<Fn, 8>{&PlainStage<RgbMode, kPlainModes[A], Stage>...};
}

// The full table, indexed [colour mode index][alpha mode index], 64 routines in all. It is built
// at compile time, so choosing a stage's routine is two array lookups.
template <class Stage, size_t... R>
constexpr auto PlainTable(std::index_sequence<R...>) {
    return std::array{PlainRow<Stage, kPlainModes[R]>(std::make_index_sequence<8>())...};
}

// The same row for the eight-fragment routines. The order must match PlainRow, because the
// constructor uses one pair of indices for both tables.
template <class Stage, uint32_t RgbMode, size_t... A>
constexpr auto PlainGroupRow(std::index_sequence<A...>) {
    using Fn = void (*)(const Stage&, const uint8_t (*)[GpuCombinerSetup::kLanes][4], uint8_t (*)[4]);
    return std::array<Fn, 8>{&PlainStageGroup<RgbMode, kPlainModes[A], Stage>...};
}

// The eight-fragment counterpart of PlainTable, with the same indexing.
template <class Stage, size_t... R>
constexpr auto PlainGroupTable(std::index_sequence<R...>) {
    return std::array{PlainGroupRow<Stage, kPlainModes[R]>(std::make_index_sequence<8>())...};
}

}  // namespace

// Works in passes that depend on each other: decode all six stages and find the last useful one,
// collect the slots and inputs read by the kept stages, choose their routines, then look for the
// single-stage shortcuts.
GpuCombinerSetup::GpuCombinerSetup(const uint32_t* regs, bool lighting) {
    Unpack(regs[kRegBufferColor], mBufferColor);
    const uint32_t update = regs[kRegUpdateBuffer];
    // Stages after the last one that does anything are left out (a pass-through stage in
    // between still moves the buffer on, so it stays).
    for (unsigned s = 0; s < 6; ++s) {
        // A stage's registers follow its base: sources, operands, modes, constant colour and
        // scale.
        const uint16_t base = kStageBase[s];
        const uint32_t source = regs[base], operand = regs[base + 1], combiner = regs[base + 2];
        const uint32_t scale = regs[base + 4];
        Stage& st = mStages[s];
        uint8_t src[6], op[6];
        for (unsigned k = 0; k < 3; ++k) {
            // Sources are 4 bits each, colour from bit 0 and alpha from bit 16. In the operand
            // word the colour fields also start at bit 0, but the alpha fields start at bit 12 and
            // use 3 bits.
            src[k] = uint8_t((source >> (4 * k)) & 0xF), src[3 + k] = uint8_t((source >> (16 + 4 * k)) & 0xF);
            op[k] = uint8_t((operand >> (4 * k)) & 0xF), op[3 + k] = uint8_t((operand >> (12 + 4 * k)) & 7);
        }
        st.rgbMode = uint8_t(combiner & 0xF), st.alphaMode = uint8_t((combiner >> 16) & 0xF);
        // The scale is kept as a shift for a factor of 1, 2 or 4; the code 3 is treated as 2.
        st.rgbShift = uint8_t(std::min(scale & 3, 2u)), st.alphaShift = uint8_t(std::min((scale >> 16) & 3, 2u));
        Unpack(regs[base + 3], st.konst);
        // Only the first four stages can write the buffer: bits 8 to 11 enable it for colour and
        // bits 12 to 15 for alpha.
        st.updateRgb = s < 4 && ((update >> (8 + s)) & 1), st.updateAlpha = s < 4 && ((update >> (12 + s)) & 1);
        // Testing the first operands is enough, since replace ignores the others. Source 15 is the
        // previous stage's output.
        const bool passThrough = src[0] == 15 && src[3] == 15 && op[0] == 0 && op[3] == 0 && st.rgbMode == 0 &&
                                 st.alphaMode == 0 && st.rgbShift == 0 && st.alphaShift == 0 && !st.updateRgb &&
                                 !st.updateAlpha;
        // mCount ends just past the last stage that does something: if only stages 0 and 2 do, it
        // is 3 and stage 1 is kept. Stage 0 always counts, so mCount is at least 1; if all six
        // pass through, the output is the initial zero colour.
        if (!passThrough || s == 0) mCount = s + 1;
        st.readsConst = false;
        for (unsigned k = 0; k < 6; ++k) {
            st.slot[k] = SourceSlot(src[k], lighting);
            st.readsConst = st.readsConst || st.slot[k] == kSlotConst;
        }
        for (unsigned k = 0; k < 3; ++k) {
            // Colour operands: the colour (or one minus), the alpha, or one channel for all three.
            const uint32_t o = op[k];
            // The low bit of an operand code means one minus the value. Code 9 sets every index to
            // 1 and inverts, so all three channels read 255 minus green. Codes outside the listed
            // pairs read the plain colour, not inverted.
            st.rgbInvert[k] = o & 1;
            for (unsigned ch = 0; ch < 3; ++ch) {
                uint8_t idx = uint8_t(ch);
                if (o == 2 || o == 3) idx = 3;
                else if (o == 4 || o == 5) idx = 0;
                else if (o == 8 || o == 9) idx = 1;
                else if (o == 12 || o == 13) idx = 2;
                else if (o != 0 && o != 1) st.rgbInvert[k] = 0;
                st.rgbIndex[k][ch] = idx;
            }
            static const uint8_t alphaChannel[4] = {3, 0, 1, 2};
            // The upper two bits pick alpha, red, green or blue in that order, and the low bit
            // inverts. Code 5 gives entry 2, the green channel, inverted.
            st.alphaIndex[k] = alphaChannel[(op[3 + k] >> 1) & 3], st.alphaInvert[k] = op[3 + k] & 1;
        }
    }
    // Only the operands a mode uses are read: replace reads one, the sums and products two,
    // the lerp, multiply-add and add-multiply three; a dot product into alpha reads no alpha.
    auto operands = [](uint32_t mode) -> unsigned { return mode == 0 ? 1 : (mode == 4 || mode == 8 || mode == 9 ? 3 : 2); };
    // All six operands count here, even those the mode ignores, because the plain routines pass
    // them all to Combine and RunGroup fills only the slots in this mask. mReads below is narrower
    // and covers just what affects the result, so a caller can skip preparing the other inputs.
    for (unsigned s = 0; s < mCount; ++s) {
        for (unsigned k = 0; k < 6; ++k) mSlotsRead |= 1u << mStages[s].slot[k];
    }
    for (unsigned s = 0; s < mCount; ++s) {
        const Stage& st = mStages[s];
        const unsigned rgbUsed = operands(st.rgbMode), alphaUsed = st.rgbMode == 7 ? 0 : operands(st.alphaMode);
        for (unsigned k = 0; k < 6; ++k) {
            if (k < 3 ? k >= rgbUsed : k - 3 >= alphaUsed) continue;
            const uint8_t slot = mStages[s].slot[k];
            if (slot == kSlotPrimary || (slot == kSlotLit0 && !lighting)) mReads |= 1;
            // Texture unit n sets bit 1 + n, the bit ReadsTexture tests; unit 2 sets 2 << 2 = 8.
            if (slot >= kSlotTex0 && slot <= kSlotTex2) mReads |= 2u << (slot - kSlotTex0);
        }
    }
    // Stages reading plain colours in the common modes run compiled for their modes.
    static constexpr auto kPlain = PlainTable<Stage>(std::make_index_sequence<8>());
    static constexpr auto kPlainGroup = PlainGroupTable<Stage>(std::make_index_sequence<8>());
    for (unsigned s = 0; s < mCount; ++s) {
        Stage& st = mStages[s];
        // The general routines are the default and stay in place whenever a check below fails, so
        // every kept stage has something to call.
        st.run = GeneralStage<Stage>;
        st.runGroup = GeneralStageGroup<Stage, kSlotCount>;
        const int rgb = kPlainModeIndex[st.rgbMode], alpha = kPlainModeIndex[st.alphaMode];
        if (rgb < 0 || alpha < 0) continue;
        bool plain = true;
        // Only operands the mode uses are checked. An inverted third operand does not keep a plain
        // multiply from its compiled routine, as Combine ignores it there.
        for (unsigned k = 0; k < operands(st.rgbMode); ++k) {
            plain = plain && !st.rgbInvert[k] && st.rgbIndex[k][0] == 0 && st.rgbIndex[k][1] == 1 && st.rgbIndex[k][2] == 2;
        }
        for (unsigned k = 0; k < operands(st.alphaMode); ++k) plain = plain && !st.alphaInvert[k] && st.alphaIndex[k] == 3;
        if (plain) st.run = kPlain[size_t(rgb)][size_t(alpha)], st.runGroup = kPlainGroup[size_t(rgb)][size_t(alpha)];
    }
    // The common single stage that replaces the colour with one source as it is.
    const Stage& f = mStages[0];
    if (mCount == 1 && f.rgbMode == 0 && f.alphaMode == 0 && f.rgbShift == 0 && f.alphaShift == 0 &&
        f.slot[0] == kSlotConst && f.slot[3] == kSlotConst && !f.updateRgb && !f.updateAlpha) {
        // A constant colour (clears): worked out once.
        mConstant = true;
        // Unlike the copy below, the constant may be inverted or have its channels picked, since
        // its final bytes are computed here: a constant alpha of 128 read inverted gives 127.
        for (unsigned ch = 0; ch < 3; ++ch) mConstantOut[ch] = uint8_t(Operand(f.konst, f.rgbIndex[0][ch], f.rgbInvert[0]));
        mConstantOut[3] = uint8_t(Operand(f.konst, f.alphaIndex[0], f.alphaInvert[0]));
        mReads = 0;
    }
    if (mCount == 1 && f.rgbMode == 0 && f.alphaMode == 0 && f.rgbShift == 0 && f.alphaShift == 0 &&
        f.slot[0] == f.slot[3] && !f.rgbInvert[0] && !f.alphaInvert[0] && f.rgbIndex[0][0] == 0 &&
        f.rgbIndex[0][1] == 1 && f.rgbIndex[0][2] == 2 && f.alphaIndex[0] == 3 && f.slot[0] != kSlotConst &&
        f.slot[0] != kSlotBuffer && !f.updateRgb && !f.updateAlpha) {
        // The buffer is excluded because Run's copy path knows only the inputs and zero. The
        // previous output is allowed: for a first stage it is zero, which is what Run copies for
        // that slot.
        mCopySlot = f.slot[0];
    }
}

namespace {

bool TextureSlot(uint8_t slot) { return slot >= kSlotTex0 && slot <= kSlotTex2; }

// The slot as a Modulate operand: primary 0, texture units 1..3, the constant 4; -1 otherwise.
int PlainSlot(uint8_t slot) {
    // Relies on the primary and texture slots being numbered 0 to 3, the same numbers Modulate
    // uses. The lit colours, the buffer, the previous output and zero have no number there and
    // give -1.
    if (slot == kSlotPrimary || TextureSlot(slot)) return slot;
    return slot == kSlotConst ? 4 : -1;
}

}  // namespace

// Matches one exact operand order, texture then constant in the first stage and previous output
// then texture in the second. The same product written the other way round returns false. out is
// written only on a match. Buffer updates need no test, because none of the matched operands reads
// the buffer.
bool GpuCombinerSetup::AlphaProductShape(AlphaProduct& out) const {
    if (mCount != 2) return false;
    const Stage& a = mStages[0];
    const Stage& b = mStages[1];
    if (a.rgbMode != 0 || a.rgbShift != 0 || a.slot[0] != kSlotConst) return false;
    if (a.alphaMode != 1 || a.alphaShift != 0 || !TextureSlot(a.slot[3]) || a.alphaInvert[0] || a.slot[4] != kSlotConst ||
        a.alphaInvert[1]) {
        return false;
    }
    if (b.rgbMode != 0 || b.rgbShift != 0 || b.slot[0] != kSlotPrev || b.rgbInvert[0] || b.rgbIndex[0][0] != 0 ||
        b.rgbIndex[0][1] != 1 || b.rgbIndex[0][2] != 2) {
        return false;
    }
    if (b.alphaMode != 1 || b.alphaShift != 0 || b.slot[3] != kSlotPrev || b.alphaIndex[0] != 3 || b.alphaInvert[0] ||
        !TextureSlot(b.slot[4]) || b.alphaInvert[1]) {
        return false;
    }
    // The colour is final here, with the first stage's channel choice and inversion already
    // applied, as the second stage only passes it on.
    for (unsigned ch = 0; ch < 3; ++ch) out.rgb[ch] = uint8_t(Operand(a.konst, a.rgbIndex[0][ch], a.rgbInvert[0]));
    // The alpha factor may be any component of the constant, not just its alpha. The stages round
    // after each product, so a span routine must too: 200 * 128 gives 100, then 100 * 64 gives 25.
    out.unitA = uint8_t(a.slot[3] - kSlotTex0), out.chanA = a.alphaIndex[0], out.konst = a.konst[a.alphaIndex[1]];
    out.unitB = uint8_t(b.slot[4] - kSlotTex0), out.chanB = b.alphaIndex[1];
    return true;
}

// Also matches a single stage that only replaces, including plain copies and an unmodified
// constant that Shape reports too. out stays untouched when false is returned.
bool GpuCombinerSetup::ModulateShape(Modulate& out) const {
    if (mCount != 1) return false;
    const Stage& st = mStages[0];
    // Scaled stages are turned away because Modulate has no field for a shift.
    if (st.rgbMode > 1 || st.alphaMode > 1 || st.rgbShift != 0 || st.alphaShift != 0) return false;
    const unsigned rgbUsed = st.rgbMode ? 2 : 1, alphaUsed = st.alphaMode ? 2 : 1;
    // An unused second operand stays 0, which is also the primary colour's number, so rgbMul and
    // alphaMul decide whether it counts.
    int slots[4] = {0, 0, 0, 0};
    for (unsigned k = 0; k < rgbUsed; ++k) {
        slots[k] = PlainSlot(st.slot[k]);
        if (slots[k] < 0 || st.rgbInvert[k] || st.rgbIndex[k][0] != 0 || st.rgbIndex[k][1] != 1 ||
            st.rgbIndex[k][2] != 2) {
            return false;
        }
    }
    for (unsigned k = 0; k < alphaUsed; ++k) {
        slots[2 + k] = PlainSlot(st.slot[3 + k]);
        if (slots[2 + k] < 0 || st.alphaInvert[k] || st.alphaIndex[k] != 3) return false;
    }
    out.rgbA = uint8_t(slots[0]), out.rgbB = uint8_t(slots[1]), out.alphaA = uint8_t(slots[2]);
    out.alphaB = uint8_t(slots[3]);
    out.rgbMul = st.rgbMode == 1, out.alphaMul = st.alphaMode == 1;
    std::memcpy(out.konst, st.konst, 4);
    return true;
}

void GpuCombinerSetup::Run(const GpuCombinerInputs& in, uint8_t* out) const {
    // The shortcuts come first and leave the stage loop for setups that really compute something.
    // mConstant and mCopySlot are never both set, since a copy excludes the constant slot.
    if (mConstant) {
        std::memcpy(out, mConstantOut, 4);
        return;
    }
    if (mCopySlot >= 0 && mCopySlot <= kSlotTex2) {
        std::memcpy(out, mCopySlot == kSlotPrimary ? in.primary : in.tex[mCopySlot - kSlotTex0], 4);
        return;
    }
    if (mCopySlot >= 0) {  // the lit colours (or zero) as they are
        static const uint8_t kZero[4] = {0, 0, 0, 0};
        std::memcpy(out, mCopySlot == kSlotLit0 ? in.litPrimary : (mCopySlot == kSlotLit1 ? in.litSecondary : kZero), 4);
        return;
    }
    // The slots as pointers: the inputs, the buffer a stage reads, the stage's constant, the
    // previous stage's output and zero.
    alignas(4) uint8_t bufferRead[4], nextBuffer[4], prev[4] = {0, 0, 0, 0};
    static const uint8_t kZeroSlot[4] = {0, 0, 0, 0};
    std::memcpy(bufferRead, mBufferColor, 4);
    std::memcpy(nextBuffer, mBufferColor, 4);
    // The constant's entry is null only until the loop sets it, before each stage runs. The
    // entries for prev and bufferRead stay valid throughout, because the loop changes the bytes
    // behind them and not the pointers.
    const uint8_t* slots[kSlotCount] = {in.primary, in.tex[0], in.tex[1], in.tex[2], in.litPrimary, in.litSecondary,
                                        bufferRead, nullptr, prev, kZeroSlot};
    for (unsigned s = 0; s < mCount; ++s) {
        const Stage& st = mStages[s];
        slots[kSlotConst] = st.konst;
        uint8_t result[4];
        st.run(st, slots, result);
        // The buffer a stage reads holds what the stages before the previous one left.
        std::memcpy(bufferRead, nextBuffer, 4);
        // This must follow the copy into bufferRead. If stage 0 updates the buffer, stage 1 still
        // reads the register's colour and stage 2 is the first to see stage 0's result. Colour and
        // alpha update separately, so one can keep an older value.
        if (st.updateRgb) std::memcpy(nextBuffer, result, 3);
        if (st.updateAlpha) nextBuffer[3] = result[3];
        std::memcpy(prev, result, 4);
    }
    std::memcpy(out, prev, 4);
}

// Reads eight inputs and writes eight colours whatever the caller needs, so both arrays must hold
// kLanes entries even for a partly used group.
void GpuCombinerSetup::RunGroup(const GpuCombinerInputs* in, uint8_t (*out)[4]) const {
    if (mConstant || mCopySlot >= 0) {
        for (unsigned j = 0; j < kLanes; ++j) Run(in[j], out[j]);
        return;
    }
    // Run's slots with a colour per fragment; only the slots some stage names are filled.
    alignas(32) uint8_t slots[kSlotCount][kLanes][4];
    alignas(32) uint8_t nextBuffer[kLanes][4];
    const uint32_t read = mSlotsRead;
    auto fill = [&](uint8_t slot, auto colour) {
        // A slot no stage names stays uninitialised, which saves copying eight colours per unused
        // input.
        if (!((read >> slot) & 1)) return;
        for (unsigned j = 0; j < kLanes; ++j) std::memcpy(slots[slot][j], colour(in[j]), 4);
    };
    fill(kSlotPrimary, [](const GpuCombinerInputs& i) { return i.primary; });
    fill(kSlotTex0, [](const GpuCombinerInputs& i) { return i.tex[0]; });
    fill(kSlotTex1, [](const GpuCombinerInputs& i) { return i.tex[1]; });
    fill(kSlotTex2, [](const GpuCombinerInputs& i) { return i.tex[2]; });
    fill(kSlotLit0, [](const GpuCombinerInputs& i) { return i.litPrimary; });
    fill(kSlotLit1, [](const GpuCombinerInputs& i) { return i.litSecondary; });
    // When no stage names the buffer, its updates cannot affect the output, so the whole buffer
    // path is skipped and nextBuffer is left unset.
    const bool buffer = (read >> kSlotBuffer) & 1;
    if (buffer) {
        for (unsigned j = 0; j < kLanes; ++j) std::memcpy(slots[kSlotBuffer][j], mBufferColor, 4);
        for (unsigned j = 0; j < kLanes; ++j) std::memcpy(nextBuffer[j], mBufferColor, 4);
    }
    // The first stage may name the previous output, which starts as zero just as in Run.
    std::memset(slots[kSlotPrev], 0, sizeof slots[kSlotPrev]);
    std::memset(slots[kSlotZero], 0, sizeof slots[kSlotZero]);
    for (unsigned s = 0; s < mCount; ++s) {
        const Stage& st = mStages[s];
        // The stages share one constant slot, so it is refilled for each stage that names it.
        // Otherwise it keeps an earlier stage's constant, which the current stage does not read.
        if (st.readsConst) {
            for (unsigned j = 0; j < kLanes; ++j) std::memcpy(slots[kSlotConst][j], st.konst, 4);
        }
        alignas(32) uint8_t result[kLanes][4];
        st.runGroup(st, slots, result);
        if (buffer) {
            // The same one-stage delay as in Run: the readable buffer takes the older colours
            // before this stage's results go into nextBuffer.
            std::memcpy(slots[kSlotBuffer], nextBuffer, sizeof nextBuffer);
            for (unsigned j = 0; j < kLanes; ++j) {
                if (st.updateRgb) std::memcpy(nextBuffer[j], result[j], 3);
                if (st.updateAlpha) nextBuffer[j][3] = result[j][3];
            }
        }
        std::memcpy(slots[kSlotPrev], result, sizeof result);
    }
    std::memcpy(out, slots[kSlotPrev], sizeof slots[kSlotPrev]);
}

// Decodes the registers for a single fragment; loops should keep a GpuCombinerSetup instead.
// Lighting is taken as on, so sources 1 and 2 read the lit colours, which are zero unless the
// caller sets them.
void GpuRunCombiners(const uint32_t* regs, const GpuCombinerInputs& in, uint8_t* out) {
    GpuCombinerSetup(regs).Run(in, out);
}

namespace {

// Gives a blend factor on a 0..255 scale where 255 means one. Colour channels use their own
// component or an alpha, depending on the code.
int Factor(uint32_t f, const uint8_t* src, const uint8_t* dst, const uint8_t* konst, unsigned ch) {
    switch (f) {
    case 0: return 0;
    case 1: return 255;
    case 2: return src[ch];
    case 3: return 255 - src[ch];
    case 4: return dst[ch];
    case 5: return 255 - dst[ch];
    case 6: return src[3];
    case 7: return 255 - src[3];
    case 8: return dst[3];
    case 9: return 255 - dst[3];
    case 10: return konst[ch];
    case 11: return 255 - konst[ch];
    case 12: return konst[3];
    case 13: return 255 - konst[3];
    // The source alpha, limited to the room left in the target's alpha: with 200 and 100 it is
    // min(200, 155) = 155. For the alpha channel itself the factor is one.
    case 14: return ch == 3 ? 255 : std::min<int>(src[3], 255 - dst[3]);
    default: return 255;
    }
}

// Takes products already scaled to 0..255 and clamps the result to that range. Codes 0 and 5 to 7
// add.
int Equation(uint32_t e, int s, int d) {
    switch (e) {
    case 1: return std::max(s - d, 0);
    case 2: return std::max(d - s, 0);
    case 3: return std::min(s, d);
    case 4: return std::max(s, d);
    default: return std::min(s + d, 255);
    }
}

}  // namespace

GpuBlendSetup::GpuBlendSetup(const uint32_t* regs) : mFunc(regs[kRegBlendFunc]) {
    Unpack(regs[kRegBlendColor], mConst);
    // The fields as RunGeneral splits them: both equations 0 (add), source factor 6 and target
    // factor 7 for colour and for alpha. The second value has alpha factors 1 and 0 instead. The
    // whole word must match; any other value takes the general path.
    mSourceAlpha = mFunc == 0x76760000u;
    mSourceAlphaOverAlpha = mFunc == 0x01760000u;
}

void GpuBlendSetup::Run(const uint8_t* src, uint8_t* dst) const {
    if (!mSourceAlpha && !mSourceAlphaOverAlpha) {
        RunGeneral(src, dst);
        return;
    }
    // With source 200, alpha 128 and target 100, the products round to 100 and 50 and the result
    // is 150. Both are rounded separately, as in RunGeneral, so the two paths give the same bytes.
    const int a = src[3], na = 255 - a;
    for (unsigned ch = 0; ch < 3; ++ch) {
        dst[ch] = uint8_t(std::min(Div255Round(src[ch] * a) + Div255Round(dst[ch] * na), 255));
    }
    // Alpha by the same factors, or (one, zero) the source alpha as it is.
    dst[3] = mSourceAlpha ? uint8_t(std::min(Div255Round(a * a) + Div255Round(dst[3] * na), 255)) : src[3];
}

void GpuBlendSetup::RunGeneral(const uint8_t* src, uint8_t* dst) const {
    const uint32_t f = mFunc;
    const uint8_t* konst = mConst;
    uint8_t out[4];
    for (unsigned ch = 0; ch < 4; ++ch) {
        const bool alpha = ch == 3;
        // Colour and alpha have their own equation and factors in one word: equations at bits 0
        // and 8, colour factors at 16 and 20, alpha factors at 24 and 28.
        const uint32_t eq = alpha ? (f >> 8) & 7 : f & 7;
        const uint32_t sf = alpha ? (f >> 24) & 0xF : (f >> 16) & 0xF, df = alpha ? f >> 28 : (f >> 20) & 0xF;
        // Minimum and maximum compare the unscaled components, so the factors are ignored.
        if (eq == 3 || eq == 4) {
            out[ch] = uint8_t(Equation(eq, src[ch], dst[ch]));
        } else {
            // Each product rounded to the nearest level, as a careful blender does.
            out[ch] = uint8_t(Equation(eq, Div255Round(src[ch] * Factor(sf, src, dst, konst, ch)),
                                       Div255Round(dst[ch] * Factor(df, src, dst, konst, ch))));
        }
    }
    std::copy(out, out + 4, dst);
}

// Decodes the blend registers on every call, which suits single pixels; a draw keeps one
// GpuBlendSetup.
void GpuBlend(const uint32_t* regs, const uint8_t* src, uint8_t* dst) { GpuBlendSetup(regs).Run(src, dst); }

}  // namespace platform
