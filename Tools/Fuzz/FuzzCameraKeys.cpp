// Fuzz target: the level cameras' key data. The input is read as a spline camera key resource
// (the kept counts, then loaded by a live spline camera and its keys picked across and beyond
// their distances), as a focus-advance key resource (checked, its tables read and blended at
// points across key space, then loaded by a live focus-advance camera) and as the slice table of
// a chase camera's block (from byte 80; offsets looked up across and beyond its slices). With
// libFuzzer (the sanitizer build) it is a libFuzzer target; otherwise a driver that runs seeded
// mutations of written key data (--runs N) or each INPUT file once.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/Camera/CameraChase.h"
#include "GameAssets/GameLogic/Common/Camera/CameraFocusAdvance.h"
#include "GameAssets/GameLogic/Common/Camera/CameraSpline.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameSandbox/CameraKeyData.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kChaseTableAt = 80;  // the slice array's place in the chase block

struct KeyCameras {
    sandbox::LogicSandbox sb;
    sandbox::Obj spline, advance;
};

// One sandbox for the process (the engine starts once) with a spline and a focus-advance camera.
KeyCameras& Cameras() {
    static KeyCameras* c = [] {
        KeyCameras* k = new KeyCameras;
        if (!k->sb.Start()) std::abort();
        const std::vector<uint8_t> none(96, 0xFF);
        k->spline = k->sb.Spawn("CameraSpline", none, {.package = 2, .name = "FuzzSpline"});
        k->advance = k->sb.Spawn("CameraFocusAdvance", none, {.package = 4, .name = "FuzzAdvance"});
        if (!k->spline.Valid() || !k->advance.Valid()) std::abort();
        return k;
    }();
    return *c;
}

template <class T>
T* LogicOf(sandbox::LogicSandbox& sb, sandbox::Obj o, GLLogicInstance** instance) {
    GOGameObj* g = GOGameObjMgrBC::sHandles.Get(sb.Handle(o));
    if (g == nullptr || g->GetLogicInstance() == nullptr) std::abort();
    *instance = g->GetLogicInstance();
    return static_cast<T*>(g->GetLogicInstance()->GetLogicObj());
}

void RunSpline(KeyCameras& c, const uint8_t* data, uint32_t size) {
    uint32_t n = 0, m = 0;
    CameraSpline::KeptCounts(data, size, n, m);
    GLLogicInstance* self = nullptr;
    CameraSpline* cam = LogicOf<CameraSpline>(c.sb, c.spline, &self);
    GLLogicMgrBC::PushLogicInstance(self);
    cam->LoadKeys(data, size);
    GLLogicMgrBC::PopLogicInstance();
    if (cam->GetCameraKeyCount() != n || cam->GetStrafeKeyCount() != m) __builtin_trap();
    if (n == 0) return;
    for (int i = -2; i < 40; ++i) {
        BXVector3 pos;
        BXMatrix3 ori;
        cam->GetWantedCamPos(BXVector3(0.0f, 0.0f, 0.0f), float(i) * 0.75f, pos, ori);
    }
}

void RunAdvance(KeyCameras& c, const uint8_t* data, uint32_t size) {
    CameraFocusAdvanceLayout layout;
    const bool ok = CameraFocusAdvance::CheckKeyData(data, size, layout);
    if (ok && layout.uiKeys <= 4096 && layout.uiLines <= 4096 && layout.uiTriangles <= 4096) {
        std::vector<CameraFocusAdvanceKey> keys(layout.uiKeys);
        for (uint32_t i = 0; i < layout.uiKeys; ++i) CameraFocusAdvance::ReadKey(data, i, keys[i]);
        std::vector<CameraFocusAdvanceLine> lines(layout.uiLines);
        for (uint32_t i = 0; i < layout.uiLines; ++i) CameraFocusAdvance::ReadLine(data, layout, keys.data(), i, lines[i]);
        std::vector<CameraFocusAdvanceTriangle> triangles(layout.uiTriangles);
        for (uint32_t i = 0; i < layout.uiTriangles; ++i) CameraFocusAdvance::ReadTriangle(data, layout, keys.data(), i, triangles[i]);
        const BXVector2 direction = CameraFocusAdvance::ReadLineDirection(data, layout);
        for (int x = -3; x <= 12; x += 3) {
            for (int y = -3; y <= 6; y += 3) {
                BXVector3 offset;
                BXMatrix3 look;
                const BXVector2 p{float(x), float(y)};
                CameraFocusAdvance::KeysByLines(lines.data(), layout.uiLines, direction, p, offset, look);
                CameraFocusAdvance::KeysByNearestLine(lines.data(), layout.uiLines, p, offset, look);
                CameraFocusAdvance::KeysByTriangles(triangles.data(), layout.uiTriangles, p, offset, look);
            }
        }
    }
    GLLogicInstance* self = nullptr;
    CameraFocusAdvance* cam = LogicOf<CameraFocusAdvance>(c.sb, c.advance, &self);
    GLLogicMgrBC::PushLogicInstance(self);
    cam->LoadKeys(data, size);
    GLLogicMgrBC::PopLogicInstance();
    if (!ok && (cam->GetKeyCount() != 0 || cam->GetLineCount() != 0 || cam->GetTriangleCount() != 0)) __builtin_trap();
}

// A chase block: collision off, no transition curve, the input from byte 80 on.
void RunChase(KeyCameras& c, const uint8_t* data, uint32_t size) {
    std::vector<uint8_t> block(kChaseTableAt - 4, 0);
    const float half = 0.5f;
    std::memcpy(&block[12 - 4], &half, 4);
    std::memset(&block[28 - 4], 0xFF, 8);
    block.insert(block.end(), data, data + size);
    const sandbox::Obj chase = c.sb.Spawn("CameraChase", block, {.package = 3, .name = "FuzzChase"});
    if (!chase.Valid()) return;
    GLLogicInstance* self = nullptr;
    CameraChase* cam = LogicOf<CameraChase>(c.sb, chase, &self);
    for (int z = -2; z <= 8; z += 2) {
        for (int x = -6; x <= 6; x += 3) {
            CameraChase::CameraParams p{};
            cam->GetParamsByOffset(BXVector3(float(x), float(x) * 0.5f, float(z)), p);
        }
    }
    if (!c.sb.Unload(chase)) __builtin_trap();
    c.sb.ClearRecord();
}

// A chase slice table (from byte 80): slices {depth, rectangles {half width, half height}}
// with distinct corner values.
std::vector<uint8_t> ChaseTable(const std::vector<std::pair<float, std::vector<std::pair<float, float>>>>& slices) {
    camkeys::Bytes b;
    const uint32_t count = uint32_t(slices.size());
    b.U32((count << 16) | 16u);
    while (b.mBytes.size() < 16) b.U32(0);
    uint32_t rect = kChaseTableAt + 16 + 20 * count;
    std::vector<uint32_t> rectAt;
    for (const auto& s : slices) {
        const uint32_t at = kChaseTableAt + uint32_t(b.mBytes.size());
        b.U32(20);
        b.U32(0);
        b.U32(0);
        b.F32(s.first);
        b.U32((uint32_t(s.second.size()) << 16) | (rect - (at + 16)));
        rectAt.push_back(rect);
        rect += 116 * uint32_t(s.second.size());
    }
    for (const auto& s : slices) {
        for (const auto& r : s.second) {
            b.U32(116);
            b.U32(0);
            b.U32(0);
            for (uint32_t v = 0; v < 24; ++v) b.F32(float(v % 7) - 3.0f);
            b.F32(r.second);
            b.F32(r.first);
        }
    }
    return b.mBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x4000) return 0;
    KeyCameras& c = Cameras();
    const uint8_t* in = size == 0 ? nullptr : data;
    RunSpline(c, in, uint32_t(size));
    RunAdvance(c, in, uint32_t(size));
    RunChase(c, in, uint32_t(size));
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_camera_keys",
        "usage: fuzz_camera_keys [--runs N] | INPUT...\n"
        "  reads N seeded mutations of written camera key data (default 300) as a spline camera's\n"
        "  keys, a focus-advance camera's keys and a chase camera's slice table, or each INPUT once\n",
        300, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"spline-three-keys", camkeys::SplineKeys({{2.0f, {0, 3, -5}}, {8.0f, {3, 2, -4}}, {14.0f, {0, 6, -2}}}, {})},
        {"spline-strafe", camkeys::SplineKeys({{1.0f, {0, 2, -4}}, {6.0f, {1, 2, -3}}}, {0.5f, 4.0f, 9.0f})},
        {"advance-chain", camkeys::AdvanceKeys({{{2, 0}, {0, 2, -3}}, {{6, 0}, {0, 4, -6}}, {{10, 0}, {0, 6, -9}}},
                                               {{0, 1, 4.0f}, {1, 2, 4.0f}}, {1.0f, 0.0f}, {})},
        {"advance-triangles",
         camkeys::AdvanceKeys({{{0, 0}, {0, 2, -3}}, {{8, 0}, {0, 4, -6}}, {{8, 4}, {0, 6, -2}}, {{0, 4}, {1, 3, -3}}},
                              {{0, 1, 8.0f}, {1, 2, 4.0f}, {2, 3, 8.0f}, {3, 0, 4.0f}}, {1.0f, 0.0f}, {{0, 1, 2}, {0, 2, 3}})},
        {"chase-slices", ChaseTable({{0.0f, {{2.0f, 1.0f}, {4.0f, 3.0f}}}, {5.0f, {{3.0f, 2.0f}}}})},
    };
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.second.data(), s.second.size());
    fuzz::RunMutations(seeds, runs, 0x3380, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_camera_keys: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
