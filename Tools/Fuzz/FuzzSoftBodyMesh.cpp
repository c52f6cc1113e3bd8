// libFuzzer target: arbitrary bytes as a geometry primitive's soft-body mesh data. The first
// byte gives the first section's entry count (bit 7: halve flag); the rest is the data, read by
// the mesh reader and built into a mesh spring system that is stepped a few times and destroyed.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Physic/SoftBody/SBSpringSystems.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t entries = data[0] & 0x7F;
    SBMeshData d;
    const char* why = nullptr;
    const bool ok = SBReadMeshData(bytes.data(), uint32_t(bytes.size()), entries, d, &why);
    if (!ok && !why) __builtin_trap();
    SBSoftBodyMgr mgr;
    SBMeshParams p{data[0] & 0x7Fu, uint8_t(data[0] >> 7), 0, bytes.data(), uint32_t(bytes.size())};
    const SoftBodyHandle h = mgr.CreateSpringSystem(kSBSpringSystem_Mesh, &p, 0);
    if (PSSoftBody* sb = SBSoftBodyMgr::Resolve(h)) {
        if (!ok && !p.ucHalve) __builtin_trap();  // refused data made a system
        for (int i = 0; i < 3; ++i) {
            sb->ResetCollisions();
            sb->PredictMotion(1.0f / 60.0f, 1.0f);
            sb->SolveConstraints();
        }
        for (uint32_t i = 0; i < sb->GetLinkCount(); ++i)
            if (sb->GetLink(i).uiFirst >= sb->GetParticleCount() || sb->GetLink(i).uiSecond >= sb->GetParticleCount())
                __builtin_trap();
    }
    mgr.DestroySpringSystem(h);
    if (mgr.GetHandleCount() != 0) __builtin_trap();
    return 0;
}
