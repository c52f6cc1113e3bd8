// Building game objects from their chunk: entries, the object sub-chunks in file order, the
// object's logic instance, placement, parent link, activation and distances.
#include "Engine/GameObj/GOGameObjLoader.h"

#include <cfloat>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/CMChunkGOZone.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOEmitterLoader.h"
#include "Engine/GameObj/GOGameObjKindLoaders.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOZone.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Loading/LDCorruptionWatch.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {

// Turns an object chunk into game objects. LoadChunk walks the entries; LoadObj reads each entry's
// sub-chunks in file order and holds logic, collision volumes and distances in locals until the
// information chunk has produced the object. It then attaches them, places the object, passes its
// parent link to the package and applies activation. Damage ends the walk and makes LoadChunk
// return false, while an entry refused by language or yielding no object is merely skipped.
constexpr uint32_t kLoaderNoCRC = 0xFFFFFFFFu;
// Per-object limits on trails and emitter fields.
constexpr uint32_t kMaxTrails = 32;
constexpr uint32_t kMaxFields = 32;

GOGameObjLoader sLoader;

// A null package and an index of kMaxPackageIndex or more both become kNoPackage, so objects and
// log lines share one value for having no package.
uint32_t PackageIndexOf(const PKPackage* package) {
    if (package == nullptr || package->GetIndex() >= GOGameObjMgrBC::kMaxPackageIndex) return GOGameObj::kNoPackage;
    return package->GetIndex();
}

}  // namespace

GOGameObjLoader& GOGameObjLoader::Get() { return sLoader; }

bool GOGameObjLoader::RegisterLoader() { return sLoader.Register(kChunk_GameObjects); }

// Objects are added to the package one by one, so those made before damage is found are already in
// it when this returns false. The caller has to deal with them through the package.
bool GOGameObjLoader::LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage* package) {
    // Damage in any entry, at any depth, fails the whole chunk (and so the package).
    LDCorruptionWatch damage;
    LDChunk first;
    // A chunk without a first sub-chunk counts as empty and succeeds, unless the attempt to read
    // it marked the chunk corrupt.
    if (!chunk.ReadSub(first, stream)) {
        chunk.Skip(stream);
        return !chunk.IsCorrupt();
    }
    // The value of this word is dropped: the number of entries comes from walking until ReadSub
    // fails.
    if (first.GetSize() >= 4) stream.Read32();
    uint32_t made = 0;
    uint32_t refused = 0;
    bool corrupt = false;
    LDChunk entry;
    // The damage test comes first, so damage met deep inside one entry ends the loop before the
    // next entry is read.
    while (!damage.Found() && chunk.ReadSub(entry, stream)) {
        LDChunk sub;
        if (!entry.ReadSub(sub, stream)) {
            if (entry.IsCorrupt()) break;
            VK_LOG("gameobj", "object entry without header, skipped");
            continue;
        }
        RZResChunkHeader header;
        if (!header.Load(sub, stream, package)) {
            // Load fails for two different reasons. A damaged header fails the whole chunk; a
            // language refusal is a normal outcome that costs just this entry.
            if (header.bCorrupt || stream.Fail()) {
                LDChunk::ReportCorruption(sub.GetType(), sub.GetStartPos(), "object header too short");
                corrupt = true;
                break;
            }
            VK_LOG("gameobj", "object '%s' (%08X) refused by language", header.szName, header.uiCRC);
            ++refused;
            // The refused entry is not built, but its remaining sub-chunks are still checked, and
            // a failed check ends the loop.
            if (!entry.CheckRemainingSubs(stream)) break;
            continue;
        }
        if (!entry.ReadSub(sub, stream)) {
            VK_LOG("gameobj", "object '%s' (%08X) has no object chunk, skipped", header.szName, header.uiCRC);
            continue;
        }
        GOGameObj* object = LoadObj(sub, stream, package, header.uiKind, header.uiCRC, header.szName);
        if (object == nullptr) {
            VK_LOG("gameobj", "object '%s' (%08X) yields no object, skipped", header.szName, header.uiCRC);
            continue;
        }
        ++made;
        const bool loadingThread = package != nullptr && package->IsLoadingThread();
        VK_LOG("gameobj", "object '%s' (%08X) created%s, handle %08X, type %u%s", header.szName, header.uiCRC,
               loadingThread ? " on the package's loading thread" : "", object->GetHandle(),
               uint32_t(object->GetType()), object->GetLogicInstance() != nullptr ? ", with logic" : "");
        // The code resource is acquired just to print its class name, so the lookup is skipped
        // when the channel is off and the reference is given back right after the message.
        if (object->GetLogicInstance() != nullptr && platform::LogEnabled("logic")) {
            RZLogicCode* code = RZLogicCode::AcquireByHandle(object->GetLogicInstance()->GetLogicCodeHandle());
            VK_LOG("logic", "object '%s' (%08X) of package %u created%s, logic class \"%s\"", header.szName,
                   header.uiCRC, PackageIndexOf(package), loadingThread ? " on the package's loading thread" : "",
                   code != nullptr ? code->GetClassName() : "(resource not loaded)");
            if (code != nullptr) code->Release();
        }
        // By now LoadObj has already handed the object's parent information to the package.
        if (package != nullptr) package->AddGameObj(object);
    }
    // Several breaks above leave the flag unset, so the result is gathered here from the flag, the
    // watch, the chunk and the stream.
    corrupt = corrupt || damage.Found() || chunk.IsCorrupt() || stream.Fail();
    VK_LOG("gameobj", "object chunk of package %u: %u objects, %u refused by language%s", PackageIndexOf(package),
           made, refused, corrupt ? ", corrupt" : "");
    if (package != nullptr && !corrupt) package->PostGameObjLoadChunk();
    chunk.Skip(stream);
    return !corrupt;
}

// Writes deactivationDistance just before returning an instance, so the caller's default stands on
// failure. A missing code resource is no failure: the instance comes back without a code handle.
// The caller owns the result.
GLLogicInstance* GOGameObjLoader::LoadLogic(LDChunk& chunk, BUStream& stream, float& deactivationDistance) {
    LDChunk sub;
    GOLogicRecord record;
    if (!chunk.ReadSub(sub, stream) || !ReadLogicRecord(sub, stream, record)) {
        VK_LOG("gameobj", "logic chunk without a readable record, no logic");
        return nullptr;
    }
    GLLogicInstance* logic = new GLLogicInstance;
    if (logic == nullptr) {
        VK_LOG("gameobj", "no logic instance left in the pool");
        return nullptr;
    }
    RZResource* code = gpResourceMgrPtr != nullptr ? gpResourceMgrPtr->GetResourceByCRC(kRes_LogicCode, record.uiLogicCodeCRC)
                                                   : nullptr;
    if (code != nullptr) {
        // The instance is given the handle, not the pointer, so the reference from the lookup can
        // be released at once.
        logic->SetLogicCodeHandle(code->GetHandle());
        code->Release();
    } else {
        VK_LOG("gameobj", "logic class resource %08X is not loaded", record.uiLogicCodeCRC);
    }
    logic->SetUpdateFrequencyParams(record.mFrequency);
    // The parameter block is an optional second sub-chunk and can be reached only after the record
    // has been read.
    if (chunk.ReadSub(sub, stream)) logic->ReadParamBlock(sub, stream);
    deactivationDistance = record.fDeactivationDistance;
    return logic;
}

// Logic and physics chunks may stand before or after the information chunk, because their results
// wait in locals. Parameter blocks and resource lists write straight into the object, so they are
// skipped when they come too early. Returns null, with the waiting data freed, when no object was
// made.
GOGameObj* GOGameObjLoader::LoadObj(LDChunk& chunk, BUStream& stream, PKPackage* package, uint32_t kindWord,
                                   uint32_t nameCRC, const char* name) {
    GOInfoRecord record;
    // Both distances reach the object as FLT_MAX unless a logic or physics chunk supplies a value.
    float deactivation = FLT_MAX;
    float physic = FLT_MAX;
    uint32_t physicFlags = 0;
    GLLogicInstance* logic = nullptr;
    GOGameObj* object = nullptr;
    bool failed = false;
    GOCollisionVolumes* volumes = nullptr;  // the physics chunk's volumes, until the object exists
    LDChunk sub;
    while (!failed && chunk.ReadSub(sub, stream)) {
        switch (sub.GetType()) {
            case kGOChunk_Logic: {
                float distance = FLT_MAX;
                // A later readable logic chunk replaces the earlier instance and its distance
                // together; an unreadable one leaves both as they were.
                if (GLLogicInstance* read = LoadLogic(sub, stream, distance)) {
                    delete logic;
                    logic = read;
                    deactivation = distance;
                }
                break;
            }
            case kGOChunk_Physic: {
                // The physics body is kept as its record: its distance applies; a body whose
                // collision volumes cannot be read is rejected whole.
                LDChunk part;
                GOPhysicRecord body;
                // This break leaves the switch, so an unreadable record keeps whatever an earlier
                // physics chunk supplied.
                if (!sub.ReadSub(part, stream) || !ReadPhysicRecord(part, stream, body)) break;
                bool accepted = true;
                if (sub.ReadSub(part, stream)) {
                    delete volumes;
                    // With nothrow, a failed allocation takes the same path as unreadable volumes:
                    // the body is rejected and loading goes on.
                    volumes = new (std::nothrow) GOCollisionVolumes;
                    accepted = volumes != nullptr && ReadCollisionVolumes(part, stream, *volumes);
                    if (!accepted) {
                        delete volumes;
                        volumes = nullptr;
                    }
                }
                // A record without a volumes sub-chunk is accepted too: its distance applies
                // although it brings no shapes to build a body from. A rejection can leave the
                // flags alone, since they are used only together with volumes.
                if (accepted) {
                    physic = body.fPhysicDistance;
                    physicFlags = body.uiBodyFlags;
                }
                else physic = FLT_MAX;
                break;
            }
            case kGOChunk_Info: {
                LDChunk first;
                // The first object is already registered under its CRC, so its pointer must not be
                // overwritten.
                if (object != nullptr) {
                    VK_LOG("gameobj", "'%s': second information chunk ignored", name);
                    break;
                }
                if (sub.ReadSub(first, stream)) {
                    object = LoadGameObjInfos(first, stream, package, kindWord, nameCRC, name, record);
                }
                // An entry that yields no object skips its remaining steps.
                if (object == nullptr) failed = true;
                else LoadSubGOChunks(sub, stream, object);
                break;
            }
            case kGOChunk_ParamBlock:
                if (object != nullptr) object->LoadParamBlock(sub, stream);
                else VK_LOG("gameobj", "'%s': parameter block before the information chunk, skipped", name);
                break;
            case kGOChunk_RefResources:
                if (object == nullptr) {
                    VK_LOG("gameobj", "'%s': referenced-resource list before the information chunk, skipped", name);
                } else if (!object->LoadRefResourceArray(sub, stream) && package != nullptr) {
                    package->MarkCorrupt(kGOChunk_RefResources, stream.GetPos(), "object referenced-resource list");
                }
                break;
            default:
                break;
        }
    }
    if (object == nullptr) {
        delete logic;
        delete volumes;
        return nullptr;
    }
    // Logic already on the object wins, and the instance read from the chunk is then freed.
    if (object->GetLogicInstance() == nullptr && logic != nullptr) {
        object->SetLogicInstance(logic);
        logic->SetOwner(object);
    } else {
        delete logic;
    }
    // Placement has to precede BuildBody, which ends by resetting the body's transform.
    FinalizeLoad(object, record, true);
    if (volumes != nullptr) {
        BuildBody(object, record, *volumes, physicFlags);
        delete volumes;
        volumes = nullptr;
    }
    if (package != nullptr) {
        package->AddParentInfoForGO(object->GetHandle(), record.mCommon.uiParentCRC, record.mCommon.uiParentBoneCRC);
    }
    // The record's active bit picks the call; the full flag word and the distances are handed over
    // afterwards.
    if ((record.mCommon.uiFlags & kGOFlag_Active) != 0) object->Activate();
    else object->DeActivate(true);
    object->SetFlags(record.mCommon.uiFlags);
    GODeactivableDistances distances;
    distances.fDeactivation = deactivation;
    distances.fPhysic = physic;
    object->SetDeactivableDistances(distances);
    return object;
}

// The unnamed parameter is the header's kind word, which is not consulted: the type inside the
// record picks the builder. The filled record goes back to LoadObj, which takes matrix, parent and
// flags from it.
GOGameObj* GOGameObjLoader::LoadGameObjInfos(LDChunk& chunk, BUStream& stream, PKPackage* package, uint32_t,
                                             uint32_t nameCRC, const char* name, GOInfoRecord& record) {
    if (!ReadInfoRecord(chunk, stream, record)) return nullptr;
    const uint32_t packageIndex = PackageIndexOf(package);
    GOGameObj* object = nullptr;
    switch (record.uiType) {
        case kGOType_GameObj: {
            const uint32_t sourceCRC = record.U32At(76);
            GOGameObj* source = nullptr;
            if (sourceCRC != kLoaderNoCRC && gpGameObjMgrPtr != nullptr) {
                const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Any, sourceCRC, false);
                source = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
            }
            // An unknown source CRC is no error: the entry becomes a new plain object, so a copy
            // requires its source to be registered earlier. Either way the object gets this
            // entry's own name below.
            if (source != nullptr) {
                object = source->Copy(nullptr, true, packageIndex, nullptr);
                VK_LOG("gameobj", "'%s': copy of %08X", name, sourceCRC);
            } else {
                object = new GOGameObj(nameCRC, kGOType_GameObj);
            }
            break;
        }
        case kGOType_3dObj:
            object = Make3dObj(record, packageIndex, nameCRC);
            break;
        case kGOType_Zone: {
            // The zone's points follow its record inside the same sub-chunk.
            CMChunkGOZone zoneRecord;
            if (!zoneRecord.Read(record.aBytes, record.uiSize)) return nullptr;
            GOZone* zone = new GOZone(nameCRC);
            // A null zone falls through to the shared allocation check after the switch. Points
            // that do not fit are reported as corruption, which costs more than the one entry.
            if (zone != nullptr && !zone->Load(zoneRecord, stream, chunk.GetEndPos())) {
                VK_LOG("gameobj", "'%s': zone entry is corrupt", name);
                LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), "zone points do not fit their chunk");
                delete zone;
                return nullptr;
            }
            object = zone;
            break;
        }
        case kGOType_Emitter:
            object = GOLoadEmitterObj(record, nameCRC, name, packageIndex);
            // Returning here keeps the general allocation message below from being logged for
            // emitters.
            if (object == nullptr) return nullptr;
            break;
        case kGOType_Light: object = GOLoadLightObj(record, nameCRC, name); break;
        case kGOType_Camera: object = GOLoadCameraObj(record, nameCRC, name); break;
        case kGOType_Spline: object = GOLoadSplineObj(record, nameCRC, name); break;
        default:
            // The other kinds keep their readers in their own object classes.
            VK_LOG("gameobj", "'%s': objects of type %u (record of %u bytes) are not built here, entry skipped", name,
                   record.uiType, record.uiSize);
            return nullptr;
    }
    if (object == nullptr) {
        VK_LOG("gameobj", "'%s': no object could be allocated", name);
        return nullptr;
    }
    object->SetPackageIndex(uint16_t(packageIndex));
    object->SetNameCRC(nameCRC);
    object->SetIdentifier(nameCRC);
    const GameObjHandle handle = object->GetHandle();
    // Registration comes before placement: the object is listed under its CRC while its matrix
    // still waits for FinalizeLoad.
    if (gpGameObjMgrPtr != nullptr) gpGameObjMgrPtr->SetObjectHandle(record.uiType, nameCRC, handle);
    return object;
}

// Trails are collected first and handed over together after the walk; the other chunk kinds act on
// the object as they are met.
void GOGameObjLoader::LoadSubGOChunks(LDChunk& chunk, BUStream& stream, GOGameObj* object) {
    uint32_t trails = 0;
    uint32_t fields = 0;
    GOTrailRecord trailRecords[kMaxTrails];
    LDChunk sub;
    while (chunk.ReadSub(sub, stream)) {
        switch (sub.GetType()) {
            case kGOChunk_Trail: {
                GOTrailRecord trail;
                // Only readable trails take a place, so the array has no gaps. Of 34 readable
                // trails, the first 32 are kept and two are logged.
                if (trails >= kMaxTrails) {
                    VK_LOG("gameobj", "object %08X: motion trail beyond %u ignored", object->GetNameCRC(), kMaxTrails);
                } else if (ReadTrailRecord(sub, stream, trail)) {
                    trailRecords[trails++] = trail;
                }
                break;
            }
            case kGOChunk_EmitterData: GOLoadEmitterData(sub, stream, object); break;
            case kGOChunk_EmitterField:
                // The index advances for each field chunk passed on, whether or not it could be
                // read, so indices follow file order. Chunks from the 33rd on are dropped without
                // a message.
                if (fields < kMaxFields) GOLoadEmitterField(sub, stream, object, fields++);
                break;
            case kGOChunk_SplineNodes: GOLoadSplineNodes(chunk, sub, stream, object); break;
            case kGOChunk_ZoneCubeMap:
                if (object->GetType() != kGOType_Zone) {
                    VK_LOG("gameobj", "object %08X of type %u: cube map ignored", object->GetNameCRC(),
                           uint32_t(object->GetType()));
                } else if (!static_cast<GOZone*>(object)->LoadCubeMap(sub, stream)) {
                    VK_LOG("gameobj", "zone %08X: unreadable cube map, the zone has none", object->GetNameCRC());
                }
                break;
            default:
                break;
        }
    }
    if (object->GetType() == kGOType_3dObj) {
        HandTrailsTo3dObj(object, trailRecords, trails);
        // Zeroing the count marks the trails as used, so the message below does not report them.
        trails = 0;
    }
    // Fields belong to emitters (read above); trails of other types are not used.
    if (trails != 0 || (fields != 0 && object->GetType() != kGOType_Emitter)) {
        VK_LOG("gameobj", "object %08X of type %u: %u trails and %u fields not used by this type",
               object->GetNameCRC(), uint32_t(object->GetType()), trails, fields);
    }
}

// Leaves the object without a new body when there are no volumes, no physics world or no body to
// be had, or when it already has one. The volumes stay the caller's.
void GOGameObjLoader::BuildBody(GOGameObj* object, const GOInfoRecord& record, const GOCollisionVolumes& volumes,
                                uint32_t physicFlags) {
    if (volumes.uiCount == 0 || object->GetPhysic() != nullptr) return;
    if (gpPhysicMgrPtr == nullptr) {
        VK_LOG("gameobj", "no physics world: a body of %u collision volumes not built", volumes.uiCount);
        return;
    }
    PSRigidBodyGO* body = new PSRigidBodyGO;  // from the body pool
    if (body == nullptr) return;
    // The chunk's physic flags; a newly set rotation flag first computes the (empty) inertia.
    const bool rotation = (physicFlags & PSRigidBody::kPhys_Rotation) && !(body->GetFlags() & PSRigidBody::kPhys_Rotation);
    // The test above must come before this call, because afterwards the rotation flag would
    // already be set and the change could not be seen.
    body->AddFlags(physicFlags);
    if (rotation) body->CalculateInertiaTensor();
    // One table entry per volume, which is why the same count is passed twice to
    // InitCollisionVolumes.
    std::vector<PSColModelBC::CRCEntry> table(volumes.uiCount);
    for (uint32_t i = 0; i < volumes.uiCount; ++i) table[i] = {volumes.pEntries[i].uiCRC, volumes.pEntries[i].uiValue};
    PSColModelBC& model = body->GetColModel();
    // Elements 12 to 14 are the position, row 3 of the record's matrix: 3 * 4 + 0 = 12.
    model.SetSphere(BUSphere(BUVector3(record.mCommon.afMatrix[12], record.mCommon.afMatrix[13], record.mCommon.afMatrix[14]), 3.0f));
    // Zero means that no volume was set up. The object does not hold the body yet, so it is
    // deleted here.
    if (model.InitCollisionVolumes(volumes.uiCount, volumes.aData, volumes.uiDataSize, table.data(), volumes.uiCount) == 0) {
        delete body;
        return;
    }
    object->SetPhysic(body);
    // The mass is derived from the primitives, so this has to follow InitCollisionVolumes.
    body->InitMassFromPrimitives();
    body->ResetTransform();
}

// Copies the record's 16 floats row by row, so afMatrix[13] lands in m[3][1], then lets
// UpdateFrame derive the world matrix. Without a parent frame, world equals local; the parent
// named in the record is not linked here.
void GOGameObjLoader::FinalizeLoad(GOGameObj* object, const GOInfoRecord& record, bool setMatrix) {
    if (setMatrix) {
        BUMatrix& local = object->GetFrame().mLocalMatrix;
        for (uint32_t row = 0; row < 4; ++row) {
            for (uint32_t column = 0; column < 4; ++column) local.m[row][column] = record.mCommon.afMatrix[row * 4 + column];
        }
    }
    // Runs even when the matrix is left alone, so world matrices of the object and its children
    // match their local ones.
    object->UpdateFrame();
}
