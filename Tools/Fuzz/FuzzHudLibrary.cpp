// libFuzzer target: arbitrary bytes as the payload of a package's HUD window library (chunk
// 19), read into windows that hang under the HUD manager's screen roots, laid out, hit-tested
// and freed again; nothing may read outside the data and a refused library leaves no window.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Hud/HUDMgr.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Support/LogicTestEnv.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    fuzz::Env(false);
    static HUDMgrImp* hud = nullptr;
    if (!gpHUDMgrPtr) {
        if (!hud) hud = new HUDMgrImp();
        gpHUDMgrPtr = hud;
    }
    std::vector<uint8_t> bytes = fuzz::WrapChunk(19, 1, data, size);
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(s)) return 0;
    {
        PKPackage package;
        package.Preload(3, 0xFFFFFFFFu, 0, kLoadingPriority_2);
        const bool ok = package.LoadHUDWindowsLib(chunk, s);
        if (!ok && package.GetHUDWindowCount() != 0) __builtin_trap();
        for (uint32_t i = 0; i < package.GetHUDWindowCount(); ++i) {
            if (HUDWindow* w = package.GetHUDWindow(i)) w->ComputePos(true);
        }
        gpHUDMgrPtr->HitTest(0.5f, 0.5f, 0);
        gpHUDMgrPtr->HitTest(0.5f, 0.5f, 1);
    }
    if (gpHUDMgrPtr->GetRoot(0)->GetFirstChild() || gpHUDMgrPtr->GetRoot(1)->GetFirstChild()) __builtin_trap();
    return 0;
}
