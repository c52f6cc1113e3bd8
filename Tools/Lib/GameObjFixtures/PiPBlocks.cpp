// The picture-in-picture blocks.
#include "Tools/Lib/GameObjFixtures/PiPBlocks.h"

namespace tools {

// Lays out view, motion and glitch blocks by writing fixed fields first, then appending the
// optional lists and records behind them. Each optional part is reached through a u16 distance in
// the fixed area, which stays zero when the part is absent. The offsets count from the size word,
// though the returned bytes omit it.
std::vector<uint8_t> PiPViewBlockBytes(const PiPViewBlock& v) {
    ParamBlockBuilder b(96);
    b.U32(12, v.index);
    b.U32(16, v.cameraNoticeCRC);
    b.U32(20, v.keepCameras ? 1 : 0);
    b.U32(24, v.introMotionCRC);
    b.U32(28, v.universe);
    b.U32(48, v.endMotionCRC);
    b.U32(52, v.handOver ? 1 : 0);
    b.U32(56, v.displayCRC);
    b.U32(72, v.stayVisible ? 1 : 0);
    b.U32(76, v.word76);
    b.U32(80, v.successCRC);
    b.U32(84, v.failureCRC);
    b.U32(88, v.kill ? 1 : 0);
    if (!v.steps.empty()) {
        // Must follow the write of word76, since the list header takes over those four bytes. The
        // first step's table starts at 96, so the header stores distance 20.
        const std::vector<size_t> at = b.List(76, uint32_t(v.steps.size()), 24);
        for (size_t i = 0; i < at.size(); ++i) {
            b.U32(at[i] + 12, v.steps[i].cutsceneA);
            b.U32(at[i] + 16, v.steps[i].cutsceneB);
            b.F32(at[i] + 20, v.steps[i].duration);
        }
    }
    if (!v.playActions.empty()) b.Actions(32, v.playActions);
    if (!v.stopActions.empty()) b.Actions(44, v.stopActions);
    if (!v.endActions.empty()) b.Actions(68, v.endActions);
    return b.Bytes();
}

std::vector<uint8_t> PiPMotionBlockBytes(const PiPMotionBlock& m) {
    ParamBlockBuilder b(88);
    b.U32(12, m.introAnimCRC);
    b.U32(16, m.loopAnimCRC);
    b.F32(28, m.timeScale);
    b.F32(32, m.timeScaleBlend);
    b.U32(36, m.timeScaleFlag ? 1 : 0);
    b.U32(40, m.soundCRC);
    b.F32(48, m.fogTime);
    b.U32(56, m.fogCurveCRC);
    b.U32(60, m.snapshotCRC);
    b.U32(84, m.fogRelative ? 1 : 0);
    if (m.fog) {
        // Reserves 36 zeroed bytes; the six floats then fill bytes 12 to 35.
        const size_t at = b.Record({0, 0, 0, 0, 0, 0, 0, 0, 0});
        for (uint32_t i = 0; i < 6; ++i) b.F32(at + 12 + 4 * i, m.fogValues[i]);
        b.SelfOffset(52, at);
    }
    // Without a camera CRC the priority is not written either.
    if (m.cameraCRC != 0xFFFFFFFFu) {
        const size_t at = b.Record({0, 0, 0, m.cameraCRC, m.cameraPriority});
        b.SelfOffset(80, at);
    }
    return b.Bytes();
}

// Each 24-byte step gets just its time at byte 12; the eight bytes after it stay zero.
std::vector<uint8_t> PiPGlitchBlockBytes(uint32_t tag, const std::vector<float>& times) {
    ParamBlockBuilder b(16, tag);
    const std::vector<size_t> at = b.List(12, uint32_t(times.size()), 24);
    for (size_t i = 0; i < at.size(); ++i) b.F32(at[i] + 12, times[i]);
    return b.Bytes();
}

}  // namespace tools
