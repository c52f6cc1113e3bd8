// The trace pinger.
#include "GameAssets/Showcase/TracePinger.h"

#include <cstring>

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/Showcase/TraceMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Drives the message trace: it sends pings by each route, counts the pongs and then sets the other
// trace objects going. Serve does its work in two updates, first posting everything, then
// cancelling one message and moving to Wait, which has no update. From there only HandleMessage
// acts, and it counts answers in either state. The number of answers to wait for comes from the
// parameter data and has to match the pings that really get through.
GL_LOGIC_FACTORY(TracePinger)

namespace {

// The objects whose identifier is crc (plain objects).
GetObjParams Named(uint32_t crc) {
    GetObjParams query;
    query.muiFlags = kGetObj_Identifier | 0x01;
    query.muiIdentifier = crc;
    return query;
}

constexpr EngineStates_e kAutomaticQueue = EngineStates_e(0xFFFFFFFFu);
constexpr uint32_t kCancelMask = 0x4;

}  // namespace

TracePinger::TracePinger(void* paramData)
    : BaseObject(kState_Count, paramData, false), muiServes(0), muiAnswers(0), muiExpected(0) {
    // The count is the second 32-bit word, after the size. Without parameter data it stays 0,
    // which the answer count, raised before it is compared, does not match, so the final orders
    // are not sent.
    if (paramData != nullptr) std::memcpy(&muiExpected, static_cast<uint8_t*>(paramData) + 4, 4);
    SetStateFn(kState_Serve, UpdateFn(&TracePinger::Serve), nullptr, nullptr);
    SetStateFn(kState_Wait, nullptr, StateFn(&TracePinger::EnterWait), nullptr);
    SetNextState(kState_Serve);
    TRACE_LINE("Ping: constructed, expects %u answers", muiExpected);
}

void TracePinger::Serve(float) {
    ++muiServes;
    GetObjParams pong = Named(kTraceCRC_Pong);
    // Sequence numbers run on across both loops: 1 to 4 for the posted queues, 5 to 9 for the
    // delays. With all of them answered that makes nine pongs, so a change to either table also
    // changes the count the parameter data must hold.
    if (muiServes == 1) {
        const int32_t queues[] = {2, 1, 0, -1};
        uint32_t sequence = 1;
        for (int32_t queue : queues) {
            TracePingPayload ping = {sequence++, queue, 0};
            TRACE_LINE("Ping: posts ping #%u to queue %d", ping.uiSequence, queue);
            // The payload keeps the signed -1 for the log, while the call needs the engine's own
            // value for the automatic queue.
            gpAPILogic->PostMessage(kGameObjHandle_First, &pong, kMsg_TracePing, &ping, sizeof(ping),
                                    queue < 0 ? kAutomaticQueue : EngineStates_e(queue));
        }
        struct Delayed {
            uint32_t frames;
            MsgTimeDelayTypes_e clock;
            float delay;
        };
        // The first entry waits by frames alone, 3 of them; the others wait 0.05 s, each on a
        // different clock.
        const Delayed delayed[] = {{3, kMsgTimeDelay_None, 0.0f},
                                   {0, kMsgTimeDelay_FrameTime, 0.05f},
                                   {0, kMsgTimeDelay_MeasuredTime, 0.05f},
                                   {0, kMsgTimeDelay_UnscaledFrameTime, 0.05f},
                                   {0, kMsgTimeDelay_UnscaledMeasuredTime, 0.05f}};
        for (const Delayed& d : delayed) {
            TracePingPayload ping = {sequence++, -2, uint32_t(d.clock)};
            TRACE_LINE("Ping: delays ping #%u: %u frames, clock %u, %.2f s", ping.uiSequence, d.frames,
                       uint32_t(d.clock), double(d.delay));
            gpAPILogic->PostDelayedMessage(kGameObjHandle_First, &pong, kMsg_TracePing, &ping, sizeof(ping),
                                           d.frames, d.clock, d.delay, 0);
        }
        // Number 99 stands apart from the running sequence, so it is easy to spot if it is ever
        // answered. Such an answer would count like any other, so the cancel in the next update
        // has to come before the 0.02 s are over.
        TracePingPayload cancelled = {99, -2, 1};
        TRACE_LINE("Ping: delays ping #99 with cancel mask 0x%X, and one to nobody", kCancelMask);
        gpAPILogic->PostDelayedMessage(kGameObjHandle_First, &pong, kMsg_TracePing, &cancelled, sizeof(cancelled),
                                       0, kMsgTimeDelay_FrameTime, 0.02f, kCancelMask);
        gpAPILogic->PostDelayedMessage(0, nullptr, kMsg_TracePing, &cancelled, sizeof(cancelled), 0,
                                       kMsgTimeDelay_None, 0.0f, 0);
    } else if (muiServes == 2) {
        TRACE_LINE("Ping: cancels the delayed messages of mask 0x%X and waits", kCancelMask);
        // The other delayed messages were posted with mask 0, so they share no bit with 0x4.
        gpAPILogic->CancelPostedDelayedMessages(kCancelMask);
        SetNextState(kState_Wait);
    }
}

void TracePinger::EnterWait(uint32_t) { TRACE_LINE("Ping: waits without updates"); }

int32_t TracePinger::HandleMessage(uint32_t message, void* data) {
    // A pong without payload is turned away before it can be counted.
    if (message != kMsg_TracePong || data == nullptr) return 0;
    TracePingPayload pong;
    std::memcpy(&pong, data, sizeof(pong));
    ++muiAnswers;
    TRACE_LINE("Ping: answer #%u for ping #%u", muiAnswers, pong.uiSequence);
    // Tested for equality, so the orders go out once, at the exact count; later pongs are only
    // logged.
    if (muiAnswers == muiExpected) {
        GetObjParams tree = Named(kTraceCRC_Tree);
        GetObjParams owner = Named(kTraceCRC_Owner);
        TRACE_LINE("Ping: all answers in: nudges Tree (queue 1), forces it in 3 frames, orders Owner to aim (queue 2)");
        gpAPILogic->PostMessage(kGameObjHandle_First, &tree, kMsg_TraceNudge, nullptr, 0, EngineStates_e(1));
        // The force order is delayed by 3 frames so that it follows the nudge, which has requested
        // Walk on the same layer.
        gpAPILogic->PostDelayedMessage(kGameObjHandle_First, &tree, kMsg_TraceForce, nullptr, 0, 3,
                                       kMsgTimeDelay_None, 0.0f, 0);
        gpAPILogic->PostMessage(kGameObjHandle_First, &owner, kMsg_TraceAim, nullptr, 0, EngineStates_e(2));
    }
    return 1;
}
