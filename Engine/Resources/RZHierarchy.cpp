// The hierarchy resource: loading with validation of every count and index, bone lookup, bone
// frames and the shared static frames.
#include "Engine/Resources/RZHierarchy.h"

#include <new>
#include <vector>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Resources/RZGeometryReader.h"
#include "Platform/Os/Log.h"

// Turns a hierarchy body into owned tables and serves lookups and frames from them. Load runs one
// loader per sub-chunk; the bones come first because LoadTransforms sizes its table by the bone
// count. A loader may leave partial tables behind when it fails, and Load then clears everything
// through Unload, so the loaders have no cleanup of their own. The rule that a parent precedes its
// children, enforced in LoadBones, is what lets GetStaticFrames build matrices in a single pass.
// The critical section is static, so all hierarchies share it, and it guards only the static
// frames.
BUCriticalSection RZHierarchy::sStaticFramesCritical;
BU_POOLED_CLASS_DEFINE(RZHierarchy, 16);

void RZHierarchy::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // The result of the pool's own initialisation is kept, so a failed attempt can be repeated by
    // a later call.
    sbDone = sPool.StaticInit(64, 32);
}

namespace {

void ReadMatrix(RZGeometryReader& r, BUMatrix& m) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) m.m[row][col] = r.F32();
}

// Reads count {CRC, value} entries into a new table; null (reader failed or no memory) on error.
RZHierarchy::CRCTable::entry* ReadCRCEntries(RZGeometryReader& r, uint32_t count) {
    // Each entry takes 8 bytes, so the count is tested against the payload before memory is
    // requested for it. A count of 0 also gives null, which callers would take for an error; they
    // handle zero before calling.
    if (count == 0 || count > r.Remaining() / 8) return nullptr;
    auto* entries = new (std::nothrow) RZHierarchy::CRCTable::entry[count];
    if (!entries) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        entries[i].uiKey = r.U32();
        entries[i].value = r.U32();
    }
    return entries;
}

}  // namespace

RZHierarchy::RZHierarchy(uint32_t crc)
    : RZResource(kRes_Hierarchy, crc),
      mpBones(nullptr),
      muiBoneCount(0),
      muiHierarchyFlags(0),
      mpStaticFrames(nullptr),
      mpBoneNames(nullptr),
      muiBoneWord(0),
      mfBoneValue(0.0f),
      muiColVolumeCount(0),
      muiColExtraCount(0),
      mpColData(nullptr),
      muiColDataSize(0),
      muiColVersion(0),
      mpTransforms(nullptr),
      mpColNames(nullptr),
      muiExtraCount(0),
      mpExtra(nullptr),
      muiExtraSize(0),
      muiConstraintCount(0),
      mpConstraints(nullptr),
      muiGroupCount(0),
      mpGroups(nullptr),
      muiDefaultGroupCRC(0xFFFFFFFFu) {}

RZHierarchy::~RZHierarchy() { Unload(); }

void RZHierarchy::Unload() {
    delete[] mpBones;
    mpBones = nullptr;
    delete[] mpBoneNames;
    mpBoneNames = nullptr;
    muiBoneCount = 0;
    // GetStaticFrames may be building or reading this pointer on another thread. Frames it handed
    // out earlier die here, so no user may still hold them.
    sStaticFramesCritical.Enter();
    delete[] mpStaticFrames;
    mpStaticFrames = nullptr;
    sStaticFramesCritical.Leave();
    delete[] mpColNames;
    mpColNames = nullptr;
    delete[] mpColData;
    mpColData = nullptr;
    muiColVolumeCount = muiColExtraCount = muiColDataSize = 0;
    delete[] mpTransforms;
    mpTransforms = nullptr;
    delete[] mpExtra;
    mpExtra = nullptr;
    muiExtraCount = muiExtraSize = 0;
    delete[] mpConstraints;
    mpConstraints = nullptr;
    delete[] mpGroups;
    mpGroups = nullptr;
    muiConstraintCount = muiGroupCount = 0;
}

bool RZHierarchy::Load(LDChunk& body, BUStream& stream) {
    Unload();
    LDChunk sub;
    bool first = true;
    bool haveBones = false;
    bool ok = true;
    while (ok && body.ReadSub(sub, stream)) {
        const uint32_t type = sub.GetType();
        // Only the very first sub-chunk is tested. It must be the bones, since the other loaders
        // may depend on muiBoneCount.
        if (first && type != kChunk_Bones) {
            VK_LOG("resource", "hierarchy %08X: first sub-chunk is %u, not the bones (901): refused", GetCRC(), type);
            ok = false;
            break;
        }
        first = false;
        switch (type) {
            case kChunk_Bones:
                if (haveBones) {
                    VK_LOG("resource", "hierarchy %08X: second bone sub-chunk: refused", GetCRC());
                    ok = false;
                } else {
                    // Set together, so haveBones is true only after a successful load; a hierarchy
                    // with 0 bones also counts as having them.
                    ok = haveBones = LoadBones(sub, stream);
                }
                break;
            case kChunk_Collision: ok = LoadCollision(sub, stream); break;
            case kChunk_Transforms: ok = LoadTransforms(sub, stream); break;
            case kChunk_Extra: ok = LoadExtra(sub, stream); break;
            case kChunk_Constraints: ok = LoadConstraints(sub, stream); break;
            case kChunk_Flags: {
                RZGeometryReader r;
                if (!r.ReadPayload(sub, stream)) {
                    ok = false;
                    break;
                }
                muiHierarchyFlags = r.U32();
                ok = r.Ok();
                if (!ok) VK_LOG("resource", "hierarchy %08X: short flags sub-chunk: refused", GetCRC());
                break;
            }
            // Unknown types are passed over without failing the load.
            default: break;
        }
    }
    // The loop also ends when the body is damaged, which looks the same as a normal end until it
    // is asked for here.
    if (ok && (body.IsCorrupt() || stream.Fail())) ok = false;
    if (ok && !haveBones) {
        VK_LOG("resource", "hierarchy %08X: no bone sub-chunk (901): refused", GetCRC());
        ok = false;
    }
    if (!ok) {
        // Drops the tables of the sub-chunks that did load, so a refused hierarchy is left empty.
        // The flags word is reset separately because Unload does not touch it.
        Unload();
        muiHierarchyFlags = 0;
        return false;
    }
    return true;
}

bool RZHierarchy::LoadBones(LDChunk& chunk, BUStream& stream) {
    RZGeometryReader r;
    if (!r.ReadPayload(chunk, stream)) return false;
    const uint32_t n = r.U32();
    muiBoneWord = r.U32();
    mfBoneValue = r.F32();
    // The product is taken in 64 bits so that a huge count cannot wrap and pass. Each bone needs
    // an 8-byte name entry plus its node; the count is proved to fit before either table is
    // allocated, so the reads below cannot run short.
    if (!r.Ok() || n > kMaxBones || uint64_t(n) * (8 + kNodeBytes) > r.Remaining()) {
        VK_LOG("resource", "hierarchy %08X: %u bones do not fit a sub-chunk of %u bytes (at most %u bones): refused",
               GetCRC(), n, chunk.GetSize(), kMaxBones);
        return false;
    }
    if (n == 0) return true;
    mpBoneNames = ReadCRCEntries(r, n);
    mpBones = new (std::nothrow) CMHierarchyNode[n];
    if (!mpBoneNames || !mpBones) {
        VK_LOG("resource", "hierarchy %08X: no memory for %u bones", GetCRC(), n);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // The value of a name entry is a bone index and must be below n, or a lookup could lead
        // outside mpBones. The keys must not decrease, because FindBoneIndexFromCRC searches this
        // table; equal neighbours are accepted.
        if (mpBoneNames[i].value >= n || (i > 0 && mpBoneNames[i].uiKey < mpBoneNames[i - 1].uiKey)) {
            VK_LOG("resource", "hierarchy %08X: bone name entry %u (bone %u) is out of range or unsorted: refused",
                   GetCRC(), i, mpBoneNames[i].value);
            return false;
        }
    }
    // Nodes are stored in bone order, while the name table is in CRC order, so entry i of one does
    // not describe entry i of the other.
    for (uint32_t i = 0; i < n; ++i) {
        CMHierarchyNode& node = mpBones[i];
        ReadMatrix(r, node.mBindLocal);
        ReadMatrix(r, node.mInverseBind);
        node.iParent = r.S32();
        node.mSphere.center.x = r.F32();
        node.mSphere.center.y = r.F32();
        node.mSphere.center.z = r.F32();
        node.mSphere.radius = r.F32();
        // Frames are built in bone order: a parent must already exist.
        if (node.iParent < -1 || node.iParent >= int32_t(i)) {
            // With i = 3 the parent may be -1 (a root), 0, 1 or 2; bone 0 can only be a root. This
            // also rules out cycles and a bone that is its own parent.
            VK_LOG("resource", "hierarchy %08X: bone %u has parent %d, which does not precede it: refused", GetCRC(),
                   i, node.iParent);
            return false;
        }
    }
    // Published last: until every node has passed, the count stays 0 and the lookups treat the
    // hierarchy as having no bones.
    muiBoneCount = n;
    return r.Ok();
}

bool RZHierarchy::LoadCollision(LDChunk& chunk, BUStream& stream) {
    RZGeometryReader r;
    if (!r.ReadPayload(chunk, stream)) return false;
    const uint32_t a = r.U32();
    const uint32_t b = r.U32();
    // Summed in 64 bits, since two 32-bit counts can wrap. Once the names are known to fit the
    // payload, the narrowing to uint32_t below loses nothing.
    const uint64_t names = uint64_t(a) + b;
    if (!r.Ok() || names * 8 > r.Remaining()) {
        VK_LOG("resource", "hierarchy %08X: %u + %u collision names do not fit %u bytes: refused", GetCRC(), a, b,
               chunk.GetSize());
        return false;
    }
    delete[] mpColNames;
    delete[] mpColData;
    mpColNames = nullptr;
    mpColData = nullptr;
    if (names) {
        mpColNames = ReadCRCEntries(r, uint32_t(names));
        if (!mpColNames) return false;
    }
    // Whatever follows the names is kept as raw bytes for InitColVolumes. With counts 3 and 2 in a
    // payload of 200 bytes, 8 bytes of counts and 40 of names leave 152.
    const uint32_t size = r.Remaining();
    if (size) {
        mpColData = new (std::nothrow) uint8_t[size];
        if (!mpColData || !r.Bytes(mpColData, size)) return false;
    }
    muiColVolumeCount = a;
    muiColExtraCount = b;
    muiColDataSize = size;
    muiColVersion = chunk.GetVersion();
    return true;
}

bool RZHierarchy::LoadTransforms(LDChunk& chunk, BUStream& stream) {
    if (!mpBones && muiBoneCount == 0 && chunk.GetSize() != 0) {
        VK_LOG("resource", "hierarchy %08X: bind transforms without bones: refused", GetCRC());
        return false;
    }
    // The size must match exactly, one record per bone, so the reads below need no check of their
    // own until the end.
    if (chunk.GetSize() != uint64_t(muiBoneCount) * kTransformBytes) {
        VK_LOG("resource", "hierarchy %08X: bind transforms of %u bytes for %u bones: refused", GetCRC(),
               chunk.GetSize(), muiBoneCount);
        return false;
    }
    if (muiBoneCount == 0) return true;
    RZGeometryReader r;
    if (!r.ReadPayload(chunk, stream)) return false;
    delete[] mpTransforms;
    mpTransforms = new (std::nothrow) CMTransforms[muiBoneCount];
    if (!mpTransforms) return false;
    for (uint32_t i = 0; i < muiBoneCount; ++i) {
        CMTransforms& t = mpTransforms[i];
        t.vTranslation.x = r.F32();
        t.vTranslation.y = r.F32();
        t.vTranslation.z = r.F32();
        t.qRotation.x = r.F32();
        t.qRotation.y = r.F32();
        t.qRotation.z = r.F32();
        t.qRotation.w = r.F32();
        t.vScale.x = r.F32();
        t.vScale.y = r.F32();
        t.vScale.z = r.F32();
    }
    return r.Ok();
}

bool RZHierarchy::LoadExtra(LDChunk& chunk, BUStream& stream) {
    RZGeometryReader r;
    if (!r.ReadPayload(chunk, stream)) return false;
    const uint32_t count = r.U32();
    if (!r.Ok()) return false;
    // A zero count is accepted and the rest of the payload ignored; no table is made.
    if (count == 0) return true;
    delete[] mpExtra;
    mpExtra = nullptr;
    const uint32_t size = r.Remaining();
    if (size) {
        mpExtra = new (std::nothrow) uint8_t[size];
        if (!mpExtra || !r.Bytes(mpExtra, size)) return false;
    }
    muiExtraCount = count;
    muiExtraSize = size;
    return true;
}

bool RZHierarchy::LoadConstraints(LDChunk& chunk, BUStream& stream) {
    RZGeometryReader r;
    if (!r.ReadPayload(chunk, stream)) return false;
    // Version 1 has no default group word, so the group count comes first there. The 0 stands for
    // "not given" and is replaced near the end.
    uint32_t defaultCRC = chunk.GetVersion() >= 2 ? r.U32() : 0;
    const uint32_t groups = r.U32();
    // Every group takes at least 8 bytes and every constraint 8: counts are bounded by the payload.
    if (!r.Ok() || groups > r.Remaining() / 8) {
        VK_LOG("resource", "hierarchy %08X: %u constraint groups do not fit %u bytes: refused", GetCRC(), groups,
               chunk.GetSize());
        return false;
    }
    // First pass: validate and count; second pass: fill.
    const uint32_t start = r.Pos();
    uint64_t total = 0;
    for (uint32_t g = 0; g < groups && r.Ok(); ++g) {
        r.U32();
        const uint32_t c = r.U32();
        if (!r.Ok() || c > r.Remaining() / 8) {
            // Asks for one byte more than there is, which puts the reader in its failed state, so
            // the test after the loop reports this case too.
            r.Skip(r.Remaining() + 1);
            break;
        }
        for (uint32_t i = 0; i < c && r.Ok(); ++i) {
            r.U32();
            const uint32_t flags = r.U32();
            // The optional part is four words plus two or three floats: 24 bytes with bit 0x2, 28
            // with only bit 0x4. When both are set, 0x2 decides. The second pass must choose in
            // the same way, or the two would drift apart.
            if (flags & (0x2 | 0x4)) r.Skip(16 + ((flags & 0x2) ? 8 : 12));
        }
        // Cannot grow out of hand, because each counted constraint has used up at least 8 bytes of
        // the payload.
        total += c;
    }
    if (!r.Ok()) {
        VK_LOG("resource", "hierarchy %08X: a constraint group runs past its sub-chunk: refused", GetCRC());
        return false;
    }
    delete[] mpConstraints;
    delete[] mpGroups;
    mpConstraints = nullptr;
    mpGroups = nullptr;
    muiConstraintCount = muiGroupCount = 0;
    if (groups) {
        mpGroups = new (std::nothrow) RZConstraintGroup[groups];
        // All groups share one array, which the second pass fills in order. It is sized by the
        // total, so the first pass has to be complete before this point.
        mpConstraints = total ? new (std::nothrow) RZConstraint[total] : nullptr;
        if (!mpGroups || (total && !mpConstraints)) {
            VK_LOG("resource", "hierarchy %08X: no memory for %u constraint groups", GetCRC(), groups);
            return false;
        }
    }
    // Back to the first group. The second pass reads the same bytes in the same steps, so its
    // counts need no further checks.
    r.Seek(start);
    RZConstraint* next = mpConstraints;
    for (uint32_t g = 0; g < groups; ++g) {
        RZConstraintGroup& group = mpGroups[g];
        group.uiNameCRC = r.U32();
        group.uiCount = r.U32();
        // A group points into the shared array and owns nothing. Groups of 2, 0 and 3 constraints
        // start at element 0, null and element 2.
        group.pFirst = group.uiCount ? next : nullptr;
        for (uint32_t i = 0; i < group.uiCount; ++i, ++next) {
            RZConstraint& c = *next;
            c = RZConstraint{};
            c.uiWord = r.U32();
            c.uiFlags = r.U32();
            if (c.uiFlags & (0x2 | 0x4)) {
                for (uint32_t& w : c.auiWords) w = r.U32();
                const uint32_t values = (c.uiFlags & 0x2) ? 2 : 3;
                for (uint32_t v = 0; v < values; ++v) c.afValues[v] = r.F32();
            }
        }
    }
    muiGroupCount = groups;
    muiConstraintCount = uint32_t(total);
    // A default of 0, whether stored or absent, selects the first group; with no groups it stays
    // 0.
    if (defaultCRC == 0 && groups > 0) defaultCRC = mpGroups[0].uiNameCRC;
    muiDefaultGroupCRC = defaultCRC;
    return r.Ok();
}

uint32_t RZHierarchy::FindBoneIndexFromCRC(uint32_t crc, bool) const {
    const uint32_t v = CRCTable::Find(mpBoneNames, muiBoneCount, crc);
    // Any value outside the bone range, including the one the table gives for a missing key,
    // becomes kNoBone.
    return v < muiBoneCount ? v : kNoBone;
}

int32_t RZHierarchy::FindConstraintGroupIDFromCRC(uint32_t crc) const {
    for (uint32_t g = 0; g < muiGroupCount; ++g) {
        // If two groups carry the same CRC, the first one is found.
        if (mpGroups[g].uiNameCRC == crc) return int32_t(g);
    }
    return -1;
}

void RZHierarchy::InitFrames(BUFrame* frames, BUFrame* root) const {
    // The caller supplies at least muiBoneCount frames. Only local matrices and links are set;
    // mMatrix is left to whoever updates the frames. Bones without a parent hang on root, and
    // parents are addressed inside the same array, so it must not be moved afterwards.
    for (uint32_t i = 0; i < muiBoneCount; ++i) {
        BUFrame& f = frames[i];
        f.mLocalMatrix = mpBones[i].mBindLocal;
        f.mpParent = mpBones[i].iParent < 0 ? root : &frames[mpBones[i].iParent];
        f.mpExtra = root;
    }
}

BUFrame* RZHierarchy::GetStaticFrames() {
    // Held during the build as well, so two threads asking at once get the same array and it is
    // built only once. If memory runs out the pointer stays null, the caller gets null and the
    // next call tries again.
    sStaticFramesCritical.Enter();
    if (!mpStaticFrames) {
        const uint32_t n = muiBoneCount;
        BUFrame* frames = new (std::nothrow) BUFrame[n + 1];
        if (!frames) {
            VK_LOG("resource", "hierarchy %08X: no memory for %u static frames", GetCRC(), n + 1);
        } else {
            // The extra element at the end is an identity root, so bone i keeps index i in the
            // array: with 20 bones, the root is element 20.
            BUFrame& root = frames[n];
            root.mLocalMatrix.SetIdentity();
            root.mMatrix.SetIdentity();
            for (uint32_t i = 0; i < n; ++i) {
                BUFrame& f = frames[i];
                f.mLocalMatrix = mpBones[i].mBindLocal;
                f.mpExtra = &root;
                if (mpBones[i].iParent < 0) {
                    f.mpParent = &root;
                    f.mMatrix = f.mLocalMatrix;
                } else {
                    f.mpParent = &frames[mpBones[i].iParent];
                    // The parent's mMatrix is already final, because its index is lower than i.
                    f.mLocalMatrix.Multiply(f.mMatrix, f.mpParent->mMatrix);
                }
            }
            // Stored only after every frame is complete.
            mpStaticFrames = frames;
        }
    }
    BUFrame* frames = mpStaticFrames;
    sStaticFramesCritical.Leave();
    return frames;
}

void RZHierarchy::InitColVolumes(PSRigidBodyGO* body) {
    if (!body || muiColVolumeCount == 0) return;
    PSColModelBC& model = body->GetColModel();
    // A body that already has primitives is left as it is, so repeated calls do not add them
    // twice.
    if (model.GetNbPrim() != 0) return;
    GOGameObj* owner = body->GetRigidBodyOwner();
    // The primitives hang on the owner's own bone frames.
    const BUFrame* frames = nullptr;
    uint32_t frameCount = 0;
    if (owner && owner->GetType() == kGOType_3dObj) {
        if (GO3dObjSourceInfo* info = static_cast<GO3dObj*>(owner)->GetSourceInfo()) {
            frames = info->pFrames;
            // The count is 0 whenever there are no frames, so the two always agree. Owners of
            // another type, or without source info, pass null and 0.
            frameCount = frames ? muiBoneCount : 0;
        }
    }
    std::vector<PSColModelBC::CRCEntry> table;
    if (mpColNames) {
        table.resize(muiColVolumeCount);
        // Only the first muiColVolumeCount names are copied. The muiColExtraCount names behind
        // them in the same table are not passed on.
        for (uint32_t i = 0; i < muiColVolumeCount; ++i) table[i] = {mpColNames[i].uiKey, mpColNames[i].value};
    }
    model.SetSphere(BUSphere(owner ? owner->GetWorldPosition() : BUVector3(0.0f, 0.0f, 0.0f), 0.0f));
    if (model.InitCollisionVolumes(muiColVolumeCount, mpColData, muiColDataSize, table.empty() ? nullptr : table.data(),
                                   uint32_t(table.size()), frames, frameCount) == 0) {
        VK_LOG("resource", "hierarchy %08X: collision volumes refused, the body has no primitive", GetCRC());
        return;
    }
    // Reached only when primitives were made, since the mass is worked out from them.
    body->InitMassFromPrimitives();
    body->ResetTransform();
}
