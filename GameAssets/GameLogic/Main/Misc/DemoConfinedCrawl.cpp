// The confined crawl stand-in.
#include "GameAssets/GameLogic/Main/Misc/DemoConfinedCrawl.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/VK3380/GLLogicFactories.h"

namespace {

// Answers one query message with the route data of a crawl. The parameter block is decoded once at
// construction into stored arguments, and each query turns the stored name CRCs into live handles
// and writes the whole record back into the sender's buffer; other messages go to the base class.
constexpr uint32_t kSplineType = 263;
constexpr uint32_t kConfinedAnyObjType = 0xFFFFFFFFu;

}  // namespace

DemoConfinedCrawl::Args DemoConfinedCrawl::Read(const void* block) {
    Args a;
    const camparams::Reader r(block);
    a.uiSplineCRC = r.U32(12, a.uiSplineCRC);
    a.uiBothDirections = r.U32(16, a.uiBothDirections);
    a.uiExitKind = r.U32(20, a.uiExitKind);
    a.fSpeed = r.F32(24, a.fSpeed);
    a.uiCameraCRC = r.U32(28, a.uiCameraCRC);
    // The negated comparison also catches NaN, which fails every ordering test; isfinite is still
    // needed for positive infinity, which passes it.
    if (!(a.fSpeed > 0.0f) || !std::isfinite(a.fSpeed)) a.fSpeed = 1.0f;
    return a;
}

DemoConfinedCrawl::DemoConfinedCrawl(void* paramData) : BaseLogic(0, paramData), mArgs(Read(paramData)) {}

int32_t DemoConfinedCrawl::HandleMessage(uint32_t message, void* data) {
    if (message != kMsg_ConfinedCrawlQuery) return BaseLogic::HandleMessage(message, data);
    // A null record still counts as handled, so the base class does not see the message.
    if (data == nullptr) return 1;
    QueryData q;
    std::memcpy(&q, data, sizeof q);
    // Looked up again on each query, so no handle is kept between queries; a CRC of 0xFFFFFFFF
    // skips the search and gives the invalid handle.
    q.hSpline = mArgs.uiSplineCRC != 0xFFFFFFFFu && gpAPIGameObj != nullptr
                    ? gpAPIGameObj->FindGameObjFromCRC(kSplineType, mArgs.uiSplineCRC)
                    : kInvalidGameObjHandle;
    q.hCamera = mArgs.uiCameraCRC != 0xFFFFFFFFu && gpAPIGameObj != nullptr
                    ? gpAPIGameObj->FindGameObjFromCRC(kConfinedAnyObjType, mArgs.uiCameraCRC)
                    : kInvalidGameObjHandle;
    q.uiBothDirections = mArgs.uiBothDirections;
    q.uiExitKind = mArgs.uiExitKind;
    q.fSpeed = mArgs.fSpeed;
    std::memcpy(data, &q, sizeof q);
    return 1;
}

GL_LOGIC_FACTORY(DemoConfinedCrawl)
