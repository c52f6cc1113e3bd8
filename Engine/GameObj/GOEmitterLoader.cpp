// Building emitters from game object chunks.
#include "Engine/GameObj/GOEmitterLoader.h"

#include "Engine/GameObj/GOEmitter.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOGameObjRecords.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"

namespace {

// Builds emitters from loaded records and feeds their later sub-chunks into them. GOLoadEmitterObj
// either copies an already loaded source emitter or makes a new one with its groups, so a source
// has to be loaded before its instances. The two sub-chunk loaders then pass the object through
// AsOwnEmitter, which yields null for a null object, another type or an instance, and in that case
// the chunk is skipped so that the stream moves on.
GOEmitter* AsOwnEmitter(GOGameObj* object) {
    if (object == nullptr || object->GetType() != kGOType_Emitter) return nullptr;
    GOEmitter* e = static_cast<GOEmitter*>(object);
    return (e->GetEmitterFlags() & kEmitterFlag_Instance) ? nullptr : e;
}

}  // namespace

GOGameObj* GOLoadEmitterObj(const GOInfoRecord& record, uint32_t nameCRC, const char* name, unsigned packageIndex) {
    // The last field read is the four-byte count at offset 80, so a record needs at least 84
    // bytes.
    if (record.uiSize < kEmitterRecord_GroupCount + 4) {
        VK_LOG("gameobj", "'%s': emitter record of %u bytes is too short", name, record.uiSize);
        return nullptr;
    }
    GOEmitter::StaticInit();
    const uint32_t sourceCRC = record.U32At(kEmitterRecord_SourceCRC);
    if (sourceCRC != 0xFFFFFFFFu) {
        GOGameObj* source = nullptr;
        if (gpGameObjMgrPtr != nullptr) {
            const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Emitter, sourceCRC, false);
            source = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Emitter);
        }
        // A missing manager leaves source null and ends here too.
        if (source == nullptr || source->GetType() != kGOType_Emitter) {
            VK_LOG("gameobj", "'%s': source emitter %08X is not loaded, entry skipped", name, sourceCRC);
            return nullptr;
        }
        VK_LOG("gameobj", "'%s': instance of emitter %08X", name, sourceCRC);
        return source->Copy(nullptr, true, packageIndex, nullptr);
    }
    GOEmitter* e = new GOEmitter(nameCRC);
    if (e != nullptr) e->InitEmissionData(record.U32At(kEmitterRecord_GroupCount));
    return e;
}

void GOLoadEmitterData(LDChunk& chunk, BUStream& stream, GOGameObj* object) {
    GOEmitter* e = AsOwnEmitter(object);
    if (e == nullptr) {
        chunk.Skip(stream);
        return;
    }
    // One backup object spans all three calls: Preload receives it before Load runs, and Postload
    // gets the same one afterwards.
    GOEmitterDataBackup backup;
    e->Preload(GOEmitterBC::kAllGroups, backup);
    e->Load(chunk, stream, GOEmitterBC::kAllGroups);
    e->Postload(GOEmitterBC::kAllGroups, backup);
}

void GOLoadEmitterField(LDChunk& chunk, BUStream& stream, GOGameObj* object, unsigned slot) {
    GOEmitter* e = AsOwnEmitter(object);
    if (e == nullptr) {
        chunk.Skip(stream);
        return;
    }
    e->LoadField(chunk, stream, slot);
}
