// The fuzz targets' shared environment.
#include "Tools/Fuzz/FuzzSupport.h"

#include <cstdlib>
#include <thread>

#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/LogicTestEnv.h"
#include "Support/PackageTestEnv.h"

namespace fuzz {

test::LogicTestEnv& Env(bool withStreaming) {
    // The package loader's pause between chunks only yields to a main thread; none here.
    static test::LogicTestEnv* env = [withStreaming] {
        PKPackageBC::SetChunkPauseForTest(false);
        test::LogicTestEnv* made = new test::LogicTestEnv(withStreaming);
        // The environment lives to the end of the process; its discardable-data loader must not
        // outlive the static objects whose memory it reads (it is stopped before they go).
        std::atexit([] {
            if (gpResourceMgrPtr) gpResourceMgrPtr->GetDiscardableLoader().Stop();
        });
        return made;
    }();
    return *env;
}

std::vector<uint8_t> WrapChunk(uint32_t type, uint16_t version, const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(12 + size);
    const uint32_t n = uint32_t(size);
    const uint8_t header[12] = {uint8_t(type),      uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24),
                                uint8_t(version),   uint8_t(version >> 8), 0, 0,
                                uint8_t(n),         uint8_t(n >> 8),    uint8_t(n >> 16),    uint8_t(n >> 24)};
    for (size_t i = 0; i < 12; ++i) out[i] = header[i];
    for (size_t i = 0; i < size; ++i) out[12 + i] = data[i];
    return out;
}

void Settle() {
    // Resolved resources are unresolved by the request thread before they can go: frames pass
    // and the thread gets its turn until the list is empty.
    for (int i = 0; i < 10000 && gpResourceMgrPtr->GetDeleteListCount() != 0; ++i) {
        Env().Packages().AdvanceFrames(1);
        gpResourceMgrPtr->Update(0.0f);
        if (gpResourceMgrPtr->GetDeleteListCount() != 0) std::this_thread::yield();
    }
    gpPackageMgrPtr->UpdateGOToDelete(true);
}

}  // namespace fuzz
