// The deferred animation operation stack.
#include "Engine/Animation/ANAPIStack.h"

#include <cstring>
#include <new>

#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Platform/Os/Log.h"

ANAPIStack::~ANAPIStack() {
    // A stack destroyed while on gives its storage back without replaying.
    if (!mbOn || !mpWork) return;
    if (mpData) mpWork->Free(muiDataCapacity, mpData);
    if (mpRecords) mpWork->Free(uint32_t(muiCapacity * sizeof(ANOperationNode)), mpRecords);
}

bool ANAPIStack::TurnOn(unsigned capacity, unsigned dataBytes, MMWorkBuffer* work) {
    if (!work) {
        MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
        work = td ? &td->mWorkBuffer : nullptr;
    }
    mLock.Enter();
    if (mbOn || !work) {
        mLock.Leave();
        if (!work) VK_LOG("anim", "operation stack: no work buffer on this thread, operations act at once");
        return false;
    }
    void* records = work->Get(uint32_t(capacity * sizeof(ANOperationNode)));
    void* data = nullptr;
    if (records && dataBytes) {
        data = work->Get(dataBytes);
        if (!data) {
            work->Free(uint32_t(capacity * sizeof(ANOperationNode)), records);
            records = nullptr;
        }
    }
    if (!records) {
        mLock.Leave();
        VK_LOG("anim", "operation stack: no room for %u records and %u bytes, operations act at once", capacity,
               dataBytes);
        return false;
    }
    mpWork = work;
    mbOn = 1;
    muiCapacity = capacity;
    muiCount = 0;
    mpRecords = static_cast<ANOperationNode*>(records);
    mpData = static_cast<uint8_t*>(data);
    muiDataCapacity = dataBytes;
    muiDataUsed = 0;
    mLock.Leave();
    return true;
}

int ANAPIStack::Add(const ANOperationNode& node, const void* data, unsigned dataLen, const void* array,
                    unsigned arrayLen) {
    mLock.Enter();
    if (!mbOn || muiCount >= muiCapacity) {
        const uint32_t capacity = muiCapacity;
        mLock.Leave();
        VK_LOG("anim", "deferred op %u obj=%08X dropped: the operation stack is %s", node.ucOperation, node.hObject,
               capacity ? "full" : "off");
        return 0;
    }
    ANOperationNode* rec = new (&mpRecords[muiCount]) ANOperationNode(node);
    ++muiCount;
    rec->pData = nullptr;
    rec->pArray = nullptr;
    if (data) {
        if (uint64_t(muiDataUsed) + dataLen < muiDataCapacity) {
            std::memcpy(mpData + muiDataUsed, data, dataLen);
            rec->pData = mpData + muiDataUsed;
            muiDataUsed += (dataLen + 7u) & ~7u;  // copies stay 8-byte aligned for their pointers
            if (muiDataUsed > muiDataCapacity) muiDataUsed = muiDataCapacity;
            if (array && uint64_t(muiDataUsed) + arrayLen < muiDataCapacity) {
                std::memcpy(mpData + muiDataUsed, array, arrayLen);
                rec->pArray = mpData + muiDataUsed;
                muiDataUsed += (arrayLen + 7u) & ~7u;
                if (muiDataUsed > muiDataCapacity) muiDataUsed = muiDataCapacity;
            }
        }
    }
    mLock.Leave();
    return 1;
}

void ANAPIStack::TurnOff(ReplayFn replay) {
    mLock.Enter();
    if (!mbOn) {
        mLock.Leave();
        return;
    }
    mbOn = 0;
    mLock.Leave();
    for (uint32_t i = 0; i < muiCount; ++i)
        if (replay) replay(&mpRecords[i]);
    if (muiDataCapacity && mpData) mpWork->Free(muiDataCapacity, mpData);
    mpWork->Free(uint32_t(muiCapacity * sizeof(ANOperationNode)), mpRecords);
    mpData = nullptr;
    mpRecords = nullptr;
    muiCount = 0;
    mpWork = nullptr;
}
