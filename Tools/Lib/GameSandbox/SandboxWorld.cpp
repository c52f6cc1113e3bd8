// The logic sandbox's fake world.
#include "Tools/Lib/GameSandbox/SandboxWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Package/PKPackageInfo.h"

namespace sandbox {
namespace {

// Entries that are pure helpers: the world lets them through to the real entry.
bool PassesThrough(const std::string& table, const std::string& entry) {
    // The whole table goes to the real entries, since this test looks at no entry name.
    if (table == "APIUtil") return true;
    if (table == "APIString") {
        // The three entries named here go on to AnswerString, which looks their third argument up
        // in mStrings. The rest of the table runs for real.
        return entry != "GetUnformattedWString" && entry != "VFormatString" && entry != "VFormatWString";
    }
    if (table == "APIResource") {
        // Answer asks this after the cue, binary and cutscene handlers have declined, so the
        // world's own resources are answered there and real ones still reach the engine. A
        // resource entry missing from this list ends up unanswered.
        return entry == "GetParamBlock" || entry == "GetParamBlock_Deprecated" || entry == "FindResourceFromCRC" ||
               entry == "GetResourceCRC" || entry == "GetResourceType" || entry == "IsAvailable" ||
               entry == "GetBinaryData";
    }
    return false;
}

Answer Pass() {
    Answer a;
    a.eReply = Reply::PassThrough;
    return a;
}
// Booleans, counts and handles share this 64-bit form. A handle given as 0xFFFFFFFFu stays the
// positive number 4294967295, while GetNewMovieHandle passes a signed -1.
Answer Int(int64_t v) {
    Answer a;
    a.eReply = Reply::Value;
    a.value = Value::Int(v);
    return a;
}
Answer Float(double v) {
    Answer a;
    a.eReply = Reply::Value;
    a.value = Value::Float(v);
    return a;
}
Answer Ptr(const void* p) {
    Answer a;
    a.eReply = Reply::Value;
    a.value = Value::Ptr(p);
    return a;
}

// An argument the call does not have reads as 0, so a short argument list is not read past its
// end. Where 0 and "missing" must differ, the caller checks call.values.size() itself. The value
// is cut to 32 bits, so -1 reads as 0xFFFFFFFF.
uint32_t U(const CallIn& call, size_t i) { return i < call.values.size() ? uint32_t(call.values[i].i) : 0u; }
float F(const CallIn& call, size_t i) { return i < call.values.size() ? float(call.values[i].f) : 0.0f; }
const void* P(const CallIn& call, size_t i) { return i < call.values.size() ? call.values[i].p : nullptr; }

// These are the immediate answers of a save request. Accepted means just that the request was
// taken: how it went is told by the result code that PostSaveResult stores and sends.
constexpr int32_t kAccepted = 1;
constexpr int32_t kRefused = 2;
// Counted without the terminator: a name of 16 characters is accepted and one of 17 is refused.
constexpr size_t kMaxSaveName = 16;

}  // namespace

FakeWorld::FakeWorld() = default;

// An input that was not set reads as 0, which the edge tests in AnswerInput take as released.
float FakeWorld::Input(uint32_t input) const {
    auto it = mInputs.find(input);
    return it != mInputs.end() ? it->second : 0.0f;
}

// Moves the world to a new frame and hands out the messages that are due. The input snapshot is
// taken here, so an input changed after this call shows as an edge during the frame, while one
// changed before it is already in both maps and shows none.
void FakeWorld::BeginFrame(uint32_t frame, std::vector<WorldMessage>* due) {
    muiFrame = frame;
    mPrevious = mInputs;
    for (auto& [index, p] : mPackages) {
        // The comparison is "at or after", so a package still becomes loaded when the frame number
        // jumps past its ready frame.
        if (p.bLoading && frame >= p.uiReadyFrame) {
            p.bLoading = false;
            p.bLoaded = true;
        }
        // An unload asked for during a frame takes effect here, at the next BeginFrame. Until then
        // the package still reports loaded, and IsUnloaded stays 0.
        if (p.bUnloading) {
            p.bUnloading = false;
            p.bLoaded = false;
            p.bActive = false;
        }
    }
    // Messages leave in the order they were posted, not sorted by frame, and late ones are
    // delivered too. The erase returns the next element, so the iterator moves on by itself in
    // that case.
    for (auto it = mPending.begin(); it != mPending.end();) {
        if (it->uiFrame <= frame) {
            // uiMovie says who posted the message: a movie uses handle + 1, a cutscene sets
            // 0x40000000, a cue sets 0x80000000, and PostSaveResult leaves the field alone.
            // Clearing the flag here lets the next save request through.
            if (it->uiMovie == 0) mbSavePending = false;  // a save service answer
            // The high bit marks a cue and the low 31 bits are its audio handle. Message 12 is the
            // same number as kCueEnded further down, so the two must change together.
            if ((it->uiMovie & 0x80000000u) != 0 && it->uiMessage == 12) mPlaying[it->uiMovie & 0x7FFFFFFFu].bDone = true;
            due->push_back(std::move(*it));
            it = mPending.erase(it);
        } else {
            ++it;
        }
    }
}

// Routes one recorded call by table and entry name. True means *out holds the reply, and false
// leaves the call unanswered. The reply type is written sandbox::Answer because inside the class
// the plain name means this method.
bool FakeWorld::Answer(const CallIn& call, sandbox::Answer* out) {
    if (!mbEnabled) return false;
    const std::string table = call.pInfo->szName;
    const std::string entry = call.pInfo->aszEntries[call.uiSlot];
    // The three resource handlers must run before PassesThrough. Otherwise FindResourceFromCRC,
    // GetParamBlock and the like would go to the real entries with CRCs and handles that exist
    // just in this world.
    if (table == "APIResource" && AnswerCueResource(entry, call, out)) return true;
    if (table == "APIResource" && AnswerBinaryResource(entry, call, out)) return true;
    if (table == "APIResource" && AnswerCutsceneResource(entry, call, out)) return true;
    if (table == "APICutscene") return AnswerCutscene(entry, call, out);
    if (table == "APIAudio" && AnswerAudio(entry, call, out)) return true;
    if (PassesThrough(table, entry)) {
        *out = Pass();
        return true;
    }
    if (table == "APIEngine") return AnswerEngine(entry, call, out);
    if (table == "APIInput") return AnswerInput(entry, call, out);
    if (table == "APIPackage") return AnswerPackage(entry, call, out);
    if (table == "APIString") return AnswerString(entry, call, out);
    if (table == "APIMovie") return AnswerMovie(entry, call, out);
    if (table == "APISaveGame") return AnswerSave(entry, call, out);
    if (table == "APICamera" && AnswerCamera(entry, call, out)) return true;
    if (table == "APICamera" && AnswerLens(entry, call, out)) return true;
    if (table == "APIPhysic" && AnswerPhysic(entry, call, out)) return true;
    if (table == "API3dObj" && AnswerBones(entry, call, out)) return true;
    if (table == "APIBSpline") return AnswerSpline(entry, call, out);
    if (table == "APILight" && AnswerLight(entry, call, out)) return true;
    // The last stop for these three tables: what their own handlers declined gets a fresh handle
    // if the entry's name begins like a maker, and otherwise stays unanswered.
    if (table == "APIAudio" || table == "APICamera" || table == "APIPhysic") return AnswerHandle(table, entry, out);
    if (table == "API3DS" && entry == "AllowHomeMenu") {
        // Kept in the world so that a later IsHomeMenuAllowed reads back what the logic last asked
        // for.
        mbHomeMenuAllowed = U(call, 0) != 0;
        *out = Int(0);
        return true;
    }
    if (table == "API3DS" && entry == "IsHomeMenuAllowed") {
        *out = Int(mbHomeMenuAllowed ? 1 : 0);
        return true;
    }
    return false;
}

bool FakeWorld::AnswerEngine(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    if (entry == "GetDeltaTime") {
        *out = Float(GLAPIDeltaTime(DeltaTypes_e(U(call, 0)), mfDt * mfTimeScale, mfTimeScale));
    } else if (entry == "GetTimeScale") {
        *out = Float(mfTimeScale);
    } else if (entry == "SetTimeScale") {
        // Takes effect at once, so GetDeltaTime later in the same frame already uses it. With mfDt
        // at 1/30 and a scale of 0.5, GLAPIDeltaTime is handed 1/60 and 0.5. Cue and cutscene
        // lengths are counted with the unscaled mfDt, so the scale does not stretch them.
        mfTimeScale = F(call, 0);
        *out = Int(0);
    } else if (entry == "GetFrameCount") {
        *out = Int(muiFrame);
    } else {
        return false;
    }
    return true;
}

bool FakeWorld::AnswerInput(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    // The second argument is the caller's mask, and one bit shared with the current mask is
    // enough: 6 against 4 opens the gate, 2 against 4 closes it. Behind a closed gate the value,
    // both edges and the delta read as 0.
    const bool gate = (U(call, 1) & muiInputMask) != 0;
    const uint32_t input = U(call, 0);
    // The value from the BeginFrame snapshot. For an input going 0, 0.7, 1.0 over three frames,
    // IsInputDown is 1 in the second frame alone, and GetInputDelta gives 0.7 and then 0.3.
    auto previous = [&]() {
        auto it = mPrevious.find(input);
        return it != mPrevious.end() ? it->second : 0.0f;
    };
    if (entry == "GetInput") {
        *out = Float(gate ? Input(input) : 0.0f);
    } else if (entry == "IsInputDown") {
        *out = Int(gate && Input(input) != 0.0f && previous() == 0.0f);
    } else if (entry == "IsInputUp") {
        *out = Int(gate && Input(input) == 0.0f && previous() != 0.0f);
    } else if (entry == "GetInputDelta") {
        *out = Float(gate ? Input(input) - previous() : 0.0f);
    } else if (entry == "AddInputMask") {
        muiInputMask |= U(call, 0);
        *out = Int(0);
    } else if (entry == "RemoveInputMask") {
        muiInputMask &= ~U(call, 0);
        *out = Int(0);
    } else if (entry == "GetInputMask" || entry == "GetCurrentlyAppliedInputMask") {
        *out = Int(muiInputMask);
    } else {
        return false;
    }
    return true;
}

// A load starts the loads of the package's dependencies first, as the package service does; a
// package is ready no earlier than its dependencies.
uint32_t FakeWorld::LoadPackage(uint32_t index, uint32_t depth) {
    // Indexing creates the record when the package is unknown, so loading an index nobody
    // described works with the default latency and no dependencies.
    FakePackage& q = mPackages[index];
    if (q.bLoaded) return muiFrame;
    // A load already under way keeps its ready frame, so asking again does not push it back.
    if (q.bLoading) return q.uiReadyFrame;
    uint32_t ready = muiFrame + q.uiLatency;
    // The list is copied, and the record looked up again below, because the recursive loads can
    // add packages to mPackages while this one is being worked on.
    const std::vector<uint16_t> dependencies = q.dependencies;
    // The loading flag is set after the recursion, so packages that depend on each other would
    // call one another without end. The depth limit stops that.
    if (depth < 16) {
        // Takes the latest ready frame. A package with latency 2 loaded at frame 10 would be ready
        // at 12, but a dependency with latency 5 moves it to 15.
        for (uint16_t d : dependencies) ready = std::max(ready, LoadPackage(d, depth + 1));
    }
    FakePackage& p = mPackages[index];
    // With no latency and no later dependency the package is loaded right here, without waiting
    // for BeginFrame. Exactly one of the two flags is set.
    p.bLoading = ready > muiFrame;
    p.bLoaded = ready == muiFrame;
    p.uiReadyFrame = ready;
    return ready;
}

bool FakeWorld::AnswerPackage(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    const uint32_t i = U(call, 0);
    auto found = mPackages.find(i);
    // Looked up without creating, so asking about an unknown package leaves the map as it was.
    // Such a package counts as unloaded.
    FakePackage* p = found != mPackages.end() ? &found->second : nullptr;
    if (entry == "Load") {
        LoadPackage(i, 0);
        *out = Int(0);
    } else if (entry == "IsLoaded") {
        *out = Int(p != nullptr && p->bLoaded);
    } else if (entry == "IsLoading") {
        *out = Int(p != nullptr && p->bLoading);
    } else if (entry == "IsUnloaded") {
        *out = Int(p == nullptr || (!p->bLoaded && !p->bLoading && !p->bUnloading));
    } else if (entry == "Activate") {
        // A package still loading cannot be activated. The 0 tells the caller to try again later.
        if (p == nullptr || !p->bLoaded) {
            *out = Int(0);
        } else {
            p->bActive = U(call, 1) != 0;
            *out = Int(1);
        }
    } else if (entry == "IsActivated") {
        *out = Int(p != nullptr && p->bActive);
    } else if (entry == "Unload" || entry == "ForceUnload") {
        // Just marks the package, and BeginFrame finishes the job. Clearing bLoading also cancels
        // a load that was still running.
        if (p != nullptr && (p->bLoaded || p->bLoading)) {
            p->bLoading = false;
            p->bUnloading = true;
        }
        *out = Int(0);
    } else if (entry == "Pause") {
        // Index 0xFFFFFFFF stands for every package the world knows. The mask is set whether or
        // not the package is loaded, unlike in PauseRange.
        for (auto& [index, q] : mPackages) {
            if (i == 0xFFFFFFFFu || index == i) q.uiPausedMask = U(call, 1);
        }
        *out = Int(0);
    } else if (entry == "PauseRange") {
        // Both ends of the range are included, and packages that are not loaded keep their old
        // mask.
        for (auto& [index, q] : mPackages) {
            if (index >= U(call, 0) && index <= U(call, 1) && q.bLoaded) q.uiPausedMask = U(call, 2);
        }
        *out = Int(0);
    } else if (entry == "GetPausedMask") {
        *out = Int(p != nullptr ? p->uiPausedMask : 0u);
    } else if (entry == "GetInformation" || entry == "GetInformation_Deprecated") {
        PKPackageInfo* info = static_cast<PKPackageInfo*>(const_cast<void*>(P(call, 1)));
        if (p == nullptr || info == nullptr) {
            *out = Int(0);
        } else {
            *info = PKPackageInfo();
            std::snprintf(info->szFileName, sizeof(info->szFileName), "Data/Package%u.pak", i);
            info->uiDependencyCount = 0;
            for (uint16_t d : p->dependencies) {
                // The record's array has a fixed size, so dependencies beyond it are left out and
                // the count stays within bounds.
                if (info->uiDependencyCount < PKPackageInfo::kMaxDependencies) {
                    info->uiDependencies[info->uiDependencyCount++] = d;
                }
            }
            *out = Int(1);
        }
    } else {
        return false;
    }
    return true;
}

bool FakeWorld::AnswerString(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    // The unformatted text of a string of the table, cut to the capacity.
    char16_t* destination = static_cast<char16_t*>(const_cast<void*>(P(call, 0)));
    const uint32_t capacity = U(call, 1);
    auto it = mStrings.find(U(call, 2));
    // A zero capacity must be turned away here, because capacity - 1 below would wrap to a huge
    // number. An unknown string id leaves the call unanswered.
    if (destination == nullptr || capacity == 0 || it == mStrings.end()) return false;
    // The capacity is in char16_t units and includes the terminator. Seven characters into a
    // capacity of 5 copy 4, then a zero, and the answer is 4.
    const uint32_t n = uint32_t(std::min<size_t>(it->second.size(), capacity - 1));
    for (uint32_t k = 0; k < n; ++k) destination[k] = it->second[k];
    destination[n] = 0;
    (void)entry;
    *out = Int(n);
    return true;
}

// Queues a message for the owner of movie player h. A player without an owner has nobody to tell,
// so nothing is queued.
void FakeWorld::PostMovieMessage(uint32_t h, uint32_t message, uint32_t frame) {
    const Movie& m = mMoviePlayers[h];
    if (m.hOwner == 0xFFFFFFFFu) return;
    WorldMessage w;
    w.uiFrame = frame;
    // The + 1 keeps player 0 apart from the save service, whose messages BeginFrame recognises by
    // 0.
    w.uiMovie = h + 1;
    w.hTarget = m.hOwner;
    w.uiMessage = message;
    // The handle as four bytes, lowest first. One byte is enough because handles stay below 8.
    w.payload = {uint8_t(h), 0, 0, 0};
    mPending.push_back(w);
}

void FakeWorld::DropMovieMessages(uint32_t h) {
    for (auto it = mPending.begin(); it != mPending.end();) {
        it = it->uiMovie == h + 1 ? mPending.erase(it) : it + 1;
    }
}

bool FakeWorld::AnswerMovie(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    const uint32_t h = U(call, 0);
    // There are eight players. Any other handle gives null and is turned away below, after
    // GetNewMovieHandle, which needs no handle to begin with.
    Movie* m = h < 8 ? &mMoviePlayers[h] : nullptr;
    if (entry == "GetNewMovieHandle") {
        for (int32_t k = 0; k < 8; ++k) {
            // The lowest free player is taken and reset, so nothing of its previous use remains.
            // When all eight are in use the answer is -1.
            if (!mMoviePlayers[k].bUsed) {
                mMoviePlayers[k] = Movie();
                mMoviePlayers[k].bUsed = true;
                *out = Int(k);
                return true;
            }
        }
        *out = Int(-1);
        return true;
    }
    if (m == nullptr) return false;
    const bool ready = m->bPrepared && muiFrame >= m->uiReadyFrame;
    // Starts the movie now or on its ready frame, whichever is later, and queues both messages
    // ahead. PlayMovie at frame 20 with a 90-frame movie is ready and starts at 21, so Started
    // comes at 22 and Ended at 111.
    auto start = [&]() {
        m->bPlaying = true;
        m->uiStart = std::max(muiFrame, m->uiReadyFrame);
        PostMovieMessage(h, MovieMessages_e::kMsg_MovieStarted, m->uiStart + 1);
        PostMovieMessage(h, MovieMessages_e::kMsg_MovieEnded, m->uiStart + m->uiFrames);
    };
    if (entry == "ReleaseMovieHandle") {
        // Without this, the next holder of the same handle could be sent the old movie's messages.
        DropMovieMessages(h);
        *m = Movie();
        *out = Int(0);
    } else if (entry == "PlayMovie" || entry == "PrepareMovie" || entry == "PlayMovieFromResource") {
        // A known file is ready on the next frame (PlayMovie then plays it); any other is refused.
        const MovieParams* params = static_cast<const MovieParams*>(P(call, entry == "PlayMovieFromResource" ? 2 : 1));
        // One byte longer than the field and zeroed, so a name that fills szFileName completely
        // still ends with a terminator.
        char name[sizeof(params->szFileName) + 1] = {};
        if (params != nullptr) std::memcpy(name, params->szFileName, sizeof(params->szFileName));
        auto it = mMovies.find(name);
        if (it == mMovies.end()) {
            *out = Int(0);
            return true;
        }
        // The player may still have messages queued from an earlier movie, which would otherwise
        // arrive during the new one.
        DropMovieMessages(h);
        m->uiFrames = it->second;
        m->bPrepared = true;
        m->bPlaying = false;
        m->uiReadyFrame = muiFrame + 1;
        // The owner is resolved to an object handle now, as the messages need a target. With no
        // game-object table published the movie still plays but sends nothing.
        m->hOwner = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(params->hOwner, nullptr) : 0xFFFFFFFFu;
        if (entry == "PrepareMovie") PostMovieMessage(h, MovieMessages_e::kMsg_MovieReady, m->uiReadyFrame);
        else start();
        *out = Int(1);
    } else if (entry == "PlayPreparedMovie") {
        // Refused unless PrepareMovie has run on this player and it is not already playing, so the
        // start and end messages are not queued twice.
        if (!m->bPrepared || m->bPlaying) {
            *out = Int(0);
        } else {
            start();
            *out = Int(1);
        }
    } else if (entry == "StopMovie" || entry == "CancelMovie") {
        // The end queued by start() has to go first, or it would arrive long after the stop.
        // CancelMovie then leaves the owner without an end message.
        DropMovieMessages(h);
        // A stopped movie that was playing finishes on the next frame, as at its end.
        if (entry == "StopMovie" && m->bPlaying) PostMovieMessage(h, MovieMessages_e::kMsg_MovieEnded, muiFrame + 1);
        m->bPlaying = false;
        m->bPrepared = false;
        *out = Int(0);
    } else if (entry == "PauseMovie" || entry == "UnPauseMovie") {
        m->bPaused = entry == "PauseMovie";
        *out = Int(0);
    } else if (entry == "IsMoviePlaying") {
        *out = Int(m->bPlaying && muiFrame >= m->uiStart && muiFrame < m->uiStart + m->uiFrames);
    } else if (entry == "IsMoviePaused") {
        *out = Int(m->bPaused);
    } else if (entry == "GetMovieTime") {
        // The frames played stop growing at the movie's length. Movies count 30 frames a second,
        // so 45 frames played read as 1.5 seconds.
        const uint32_t played = m->bPlaying && muiFrame > m->uiStart ? std::min(muiFrame - m->uiStart, m->uiFrames) : 0;
        *out = Float(double(played) / 30.0);
    } else if (entry == "GetMovieDuration" || entry == "GetAudioMovieDuration") {
        *out = Float(ready ? double(m->uiFrames) / 30.0 : 0.0);
    } else {
        return false;
    }
    return true;
}

// Stores the outcome at once, so GetLastResult and GetActiveDeviceState know it before the message
// arrives on the next frame. With no target registered no message is queued, and the service does
// not become busy.
void FakeWorld::PostSaveResult(uint32_t message, uint8_t result, uint8_t device) {
    mucLastResult = result;
    mucDeviceState = device;
    if (mhSaveTarget == 0xFFFFFFFFu) return;
    // Held until BeginFrame delivers the message. Meanwhile GetCurrentState answers 1 and new
    // requests are refused.
    mbSavePending = true;
    WorldMessage m;
    m.uiFrame = muiFrame + 1;
    m.hTarget = mhSaveTarget;
    m.uiMessage = message;
    m.payload = {result, device};
    mPending.push_back(m);
}

bool FakeWorld::AnswerSave(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    const char* name = static_cast<const char*>(P(call, 0));
    const bool nameOk = name != nullptr && std::strlen(name) >= 1 && std::strlen(name) <= kMaxSaveName;
    const bool unusable = meSaveFault == SaveFault::Unusable;
    const uint8_t device = unusable ? 1 : 0;
    if (entry == "SetLogicSaveGameMgr") {
        mhSaveTarget = U(call, 0);
        *out = Int(0);
    } else if (entry == "GetCurrentState") {
        *out = Int(mbSavePending ? 1 : 0);
    } else if (entry == "GetLastResult") {
        *out = Int(mucLastResult);
    } else if (entry == "GetActiveDeviceState") {
        *out = Int(mucDeviceState);
    } else if (entry == "HasEnoughRoomFor") {
        *out = Int(meSaveFault != SaveFault::Full && !unusable);
    } else if (entry == "GetSaveGameSize") {
        *out = Int(U(call, 0) + 5);
    } else if (entry == "AllocSaveGameData") {
        // The block is zero-filled and owned by the world. ReleaseGameData frees nothing, so the
        // logic must not free it by other means either.
        mAllocated.emplace_back(U(call, 0), uint8_t(0));
        *out = Ptr(mAllocated.back().data());
    } else if (entry == "ReleaseGameData") {
        *out = Int(0);
    } else if (entry == "GetLoadedGameData") {
        // The size is written even when nothing is loaded: it is then 0, and the pointer is null.
        // The pointer leads into mLoaded, so it holds until the next LoadGame.
        unsigned* size = static_cast<unsigned*>(const_cast<void*>(P(call, 0)));
        if (size != nullptr) *size = unsigned(mLoaded.size());
        *out = Ptr(mLoaded.empty() ? nullptr : mLoaded.data());
    } else if (entry == "GetGameCount") {
        *out = Int(mFiles.size());
    } else if (mbSavePending || (!nameOk && entry != "RefreshGameList")) {
        // Reached when a request comes while another is pending, or with a null, empty or too long
        // name. It is refused on the spot and no message follows. The queries above are tested
        // earlier, so they still answer while the service is busy.
        mucLastResult = 2;
        *out = Int(kRefused);
    } else if (entry == "SaveGame") {
        const uint8_t* data = static_cast<const uint8_t*>(P(call, 3));
        const uint32_t size = U(call, 4);
        if (unusable) {
            PostSaveResult(EngineMessages_e::kMsg_SaveGameSaved, 2, 1);
        } else if (meSaveFault == SaveFault::Full) {
            // Nothing is stored in this case, so an older file of the same name survives the
            // failed save.
            PostSaveResult(EngineMessages_e::kMsg_SaveGameSaved, 2, 6);
        } else {
            // Each file starts with four zero bytes that LoadGame takes off again: 100 bytes of
            // data are stored as 104 and come back as 100.
            std::vector<uint8_t> file(4, 0);
            if (data != nullptr) file.insert(file.end(), data, data + size);
            mFiles[name] = file;
            PostSaveResult(EngineMessages_e::kMsg_SaveGameSaved, 0, 0);
        }
        *out = Int(kAccepted);
    } else if (entry == "LoadGame") {
        auto it = mFiles.find(name);
        // Cleared before the outcome is known, so after a failed load GetLoadedGameData gives null
        // and not the previous file.
        mLoaded.clear();
        if (unusable) {
            PostSaveResult(EngineMessages_e::kMsg_SaveGameLoaded, 2, 1);
        } else if (it == mFiles.end()) {
            // Result 7 means there is no such file. DeleteGame and SaveGameExists use the same
            // code.
            PostSaveResult(EngineMessages_e::kMsg_SaveGameLoaded, 7, 0);
        } else if (meSaveFault == SaveFault::Damaged || meSaveFault == SaveFault::ShortFile || it->second.size() <= 4) {
            // Result 3 covers the damaged and short-file faults, and also a file holding nothing
            // beyond its four leading bytes, which is what saving empty data produces.
            PostSaveResult(EngineMessages_e::kMsg_SaveGameLoaded, 3, 0);
        } else {
            mLoaded.assign(it->second.begin() + 4, it->second.end());
            // The load still reports success. Just the first byte of the loaded copy is inverted,
            // for example 0x01 to 0xFE, so it is up to the logic's own check to notice. The stored
            // file keeps its bytes.
            if (meSaveFault == SaveFault::WrongVersion && mLoaded.size() >= 4) mLoaded[0] ^= 0xFF;
            PostSaveResult(EngineMessages_e::kMsg_SaveGameLoaded, 0, 0);
        }
        *out = Int(kAccepted);
    } else if (entry == "DeleteGame") {
        const bool had = mFiles.erase(name) > 0;
        PostSaveResult(EngineMessages_e::kMsg_SaveGameDeleted, unusable ? 2 : had ? 0 : 7, device);
        *out = Int(kAccepted);
    } else if (entry == "SaveGameExists") {
        const bool has = mFiles.count(name) > 0;
        PostSaveResult(EngineMessages_e::kMsg_SaveGameExists, unusable ? 2 : has ? 0 : 7, device);
        *out = Int(kAccepted);
    } else if (entry == "RefreshGameList") {
        PostSaveResult(EngineMessages_e::kMsg_SaveGameListed, unusable ? 2 : 0, device);
        *out = Int(kAccepted);
    } else {
        return false;
    }
    return true;
}

// Lenses keep what they are given: field of view, near and far clipping, aspect ratio.
bool FakeWorld::AnswerLens(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    // The order matters: the position of a name is also its index in Lens::afValues. Entry names
    // are matched as "Get" or "Set" plus the property.
    static const char* const kProperties[] = {"FOVAngle", "NearClipping", "FarClipping", "AspectRatio"};
    for (size_t k = 0; k < 4; ++k) {
        const bool get = entry == std::string("Get") + kProperties[k];
        const bool set = entry == std::string("Set") + kProperties[k];
        if (!get && !set) continue;
        // Indexing creates the lens on first use, so reading one that was not set gives the
        // default values of Lens.
        Lens& lens = mLenses[U(call, 0)];
        if (set) {
            lens.afValues[k] = F(call, 2);
            *out = Int(0);
        } else {
            *out = Float(lens.afValues[k]);
        }
        return true;
    }
    return false;
}

// Intensities, descriptions and shadow-map records of lights, by the object the handle names.
bool FakeWorld::AnswerLight(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    if (call.values.size() < 2 || gpAPIGameObj == nullptr) return false;
    // The first two arguments can name the object in more than one way. Resolving them to one
    // handle makes those ways share a single record.
    const uint32_t h = gpAPIGameObj->GetGameObj(U(call, 0), static_cast<GetObjParams*>(const_cast<void*>(P(call, 1))));
    if (h == 0xFFFFFFFFu) return false;
    if (entry == "IntensityGet") {
        *out = Float(Known(h).info.fIntensity);
        return true;
    }
    if (entry == "IntensitySet" && call.values.size() >= 3) {
        Known(h).info.fIntensity = F(call, 2);
        *out = Int(0);
        return true;
    }
    // From here on the third argument must be a record. A missing or null one leaves the call
    // unanswered, as does an IntensitySet without its value.
    void* record = call.values.size() >= 3 ? const_cast<void*>(P(call, 2)) : nullptr;
    if (record == nullptr) return false;
    if (entry == "LightInfoGet" || entry == "LightInfoSet") {
        if (entry == "LightInfoGet") {
            // Copies the full structure, so the caller's record must really be a LightInfo. Get
            // writes into the caller's record and Set reads from it.
            std::memcpy(record, &Known(h).info, sizeof(LightInfo));
        } else {
            std::memcpy(&Known(h).info, record, sizeof(LightInfo));
        }
        *out = Int(0);
        return true;
    }
    if (entry == "ShadowMapCastGet" || entry == "ShadowMapCastSet") {
        if (entry == "ShadowMapCastGet") {
            std::memcpy(record, &Known(h).cast, sizeof(ShadowMapCast));
        } else {
            std::memcpy(&Known(h).cast, record, sizeof(ShadowMapCast));
        }
        *out = Int(0);
        return true;
    }
    return false;
}

void FakeWorld::AddWall(const float min[3], const float max[3]) {
    Wall w{};
    // The corners may come in any order. AnswerPhysic counts on min being no greater than max on
    // each axis.
    for (int k = 0; k < 3; ++k) w.min[k] = std::min(min[k], max[k]), w.max[k] = std::max(min[k], max[k]);
    mWalls.push_back(w);
}

// Velocities as set; sphere casts against the walls (each box grown by the sphere's radius):
// the nearest entry fraction along the cast, 0 when it starts inside, and the normal of the face
// entered. A ray against one object meets a ball of kObjectRayRadius about its position (the
// objects have no bodies here).
bool FakeWorld::AnswerPhysic(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    if (entry == "RayIntersectVsGameObject") return AnswerObjectRay(call, out);
    if (entry == "GetLinearVelocity" && call.values.size() >= 3 && call.values[2].p != nullptr) {
        // An object whose velocity was not set reads as zero, and the call still counts as
        // answered.
        auto it = mVelocities.find(U(call, 0));
        BUVector3* v = static_cast<BUVector3*>(const_cast<void*>(call.values[2].p));
        *v = it != mVelocities.end() ? BUVector3(it->second.x, it->second.y, it->second.z) : BUVector3(0.0f, 0.0f, 0.0f);
        *out = Int(0);
        return true;
    }
    if (entry != "RayIntersect" || call.values.size() < 2 || call.values[0].p == nullptr || call.values[1].p == nullptr) return false;
    const PSRayIntersectionIn& in = *static_cast<const PSRayIntersectionIn*>(call.values[0].p);
    PSRayIntersectionOut& hit = *static_cast<PSRayIntersectionOut*>(const_cast<void*>(call.values[1].p));
    // The delta is the whole path of the cast and not a unit direction, so fractions run from 0 at
    // the origin to 1 at origin + delta.
    const float o[3] = {in.vOrigin.x, in.vOrigin.y, in.vOrigin.z}, d[3] = {in.vDelta.x, in.vDelta.y, in.vDelta.z};
    // Means "nothing hit yet". A real hit has a fraction of at most 1, so the test after the loop
    // can tell the two apart.
    float best = 2.0f;
    int bestAxis = -1;  // the face entered (its normal faces the cast); -1 when starting inside
    for (const Wall& w : mWalls) {
        // t0 is the latest entry and t1 the earliest exit over the three axes. The cast is inside
        // the box between them, so it misses once t0 passes t1.
        float t0 = 0.0f, t1 = 1.0f;
        int axis = -1;
        bool miss = false;
        for (int k = 0; k < 3 && !miss; ++k) {
            const float lo = w.min[k] - in.fRadius, hi = w.max[k] + in.fRadius;
            // A cast that does not move along this axis cannot enter or leave through its faces.
            // It misses if it starts outside them, and skipping the rest avoids a division by
            // zero.
            if (d[k] == 0.0f) {
                miss = o[k] < lo || o[k] > hi;
                continue;
            }
            // For a box from -1 to 1 and radius 0.5, a cast from x = -4 with delta 5 enters at
            // (-1.5 + 4) / 5 = 0.5 and leaves at (1.5 + 4) / 5 = 1.1. A negative delta yields the
            // two the other way round, hence the swap.
            float a = (lo - o[k]) / d[k], b = (hi - o[k]) / d[k];
            if (a > b) std::swap(a, b);
            // The axis is recorded just when it moves the entry later. A cast starting inside
            // keeps t0 at 0 and axis at -1.
            if (a > t0) t0 = a, axis = k;
            t1 = std::min(t1, b);
            // A cast that only touches a face at its start while leaving the box misses it.
            miss = t0 > t1 || b <= 0.0f;
        }
        // The strict comparison keeps the wall that was added first when two are entered at the
        // same fraction.
        if (!miss && t0 < best) best = t0, bestAxis = axis;
    }
    if (best > 1.0f) {
        *out = Int(0);
        return true;
    }
    hit.fFraction = best;
    hit.vPoint = BUVector3(o[0] + d[0] * best, o[1] + d[1] * best, o[2] + d[2] * best);
    // When the cast starts inside a wall there is no face to report, so vNormal stays as the
    // caller left it.
    if (bestAxis >= 0) {
        float n[3] = {0.0f, 0.0f, 0.0f};
        n[bestAxis] = d[bestAxis] > 0.0f ? -1.0f : 1.0f;
        hit.vNormal = BUVector3(n[0], n[1], n[2]);
        // Flag 0x200: a fat ray reports the point on the surface, not the sphere's centre.
        if ((in.uiFlags & 0x200u) != 0) {
            // The point so far is the sphere's centre. In the example above that is x = -1.5 with
            // normal -1, and adding the radius of 0.5 puts it on the face at -1.
            hit.vPoint = BUVector3(hit.vPoint.x - n[0] * in.fRadius, hit.vPoint.y - n[1] * in.fRadius,
                                   hit.vPoint.z - n[2] * in.fRadius);
        }
    }
    hit.iResult = 1;
    *out = Int(1);
    return true;
}

bool FakeWorld::AnswerObjectRay(const CallIn& call, sandbox::Answer* out) {
    // Bad arguments leave the call unanswered. Past this point the call is answered, with 0 for no
    // hit set in advance for the early returns.
    if (call.values.size() < 4 || call.values[2].p == nullptr || call.values[3].p == nullptr || gpAPIGameObj == nullptr) {
        return false;
    }
    const PSRayIntersectionVsGOIn& in = *static_cast<const PSRayIntersectionVsGOIn*>(call.values[2].p);
    PSRayIntersectionVsGOOut& hit = *static_cast<PSRayIntersectionVsGOOut*>(const_cast<void*>(call.values[3].p));
    const uint32_t object = gpAPIGameObj->GetGameObj(U(call, 0), static_cast<GetObjParams*>(const_cast<void*>(P(call, 1))));
    *out = Int(0);
    if (object == 0xFFFFFFFFu) return true;
    BUVector3 centre(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(object, nullptr, nullptr, nullptr, nullptr, &centre);
    // The smallest t in [0, 1] with |origin + t delta - centre| = r (0 when the ray starts inside).
    const BUVector3 m = in.vOrigin - centre;
    // The coefficients of a t^2 + 2 b t + c = 0, where b is half the usual one. A positive c means
    // the ray starts outside the ball.
    const float a = in.vDelta.Dot(in.vDelta), b = m.Dot(in.vDelta), c = m.Dot(m) - kObjectRayRadius * kObjectRayRadius;
    // A ray without length hits nothing, even inside the ball. This also keeps a from being a zero
    // divisor below.
    if (a <= 0.0f) return true;
    float t = 0.0f;
    if (c > 0.0f) {
        const float disc = b * b - a * c;
        // A positive b means the ray heads away from the centre, and a negative discriminant means
        // its line passes the ball by.
        if (b > 0.0f || disc < 0.0f) return true;
        // The smaller root is the entry. With a radius of 1, a ray starting 5 from the centre with
        // delta 8 straight at it has a = 64, b = -40, c = 24. The discriminant is 64, so t = (40 -
        // 8) / 64 = 0.5.
        t = (-b - std::sqrt(disc)) / a;
        if (t > 1.0f) return true;
    }
    hit.vPoint = in.vOrigin + in.vDelta * t;
    BUVector3 n = hit.vPoint - centre;
    const float len = std::sqrt(n.Dot(n));
    // A ray that starts exactly at the centre has no outward direction, so the normal falls back
    // to +Y and the division by zero is avoided.
    hit.vNormal = len > 0.0f ? n * (1.0f / len) : BUVector3(0.0f, 1.0f, 0.0f);
    hit.hObject = object;
    hit.iPrimitive = 0;
    hit.fFraction = t;
    hit.ucResult = 2;
    *out = Int(2);
    return true;
}

// A spline made at run time is a real spline object of the engine (so paths can be measured,
// edited and swept); calls on it go to the real entries. Other splines stay unanswered.
bool FakeWorld::AnswerSpline(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    if (entry == "Create") {
        if (call.values.empty() || call.values[0].p == nullptr) return false;
        const GameObjHandle h = GLAPIBSpline::Create(*static_cast<const BSplineDefinition*>(call.values[0].p));
        if (h == kInvalidGameObjHandle) return false;
        // Remembering the handle is what lets later calls on this spline through. AnswerSpline
        // checks the first argument against this list.
        mSplines.push_back(h);
        *out = Int(h);
        return true;
    }
    if (call.values.empty() || std::find(mSplines.begin(), mSplines.end(), U(call, 0)) == mSplines.end()) return false;
    *out = Pass();
    return true;
}

bool FakeWorld::AnswerHandle(const std::string& table, const std::string& entry, sandbox::Answer* out) {
    static const char* const kMakers[] = {"Create", "Play", "Prepare", "Add", "GetNew"};
    for (const char* prefix : kMakers) {
        // Matches by prefix, so "Create" covers each entry whose name begins with it.
        if (entry.compare(0, std::strlen(prefix), prefix) == 0) {
            // Each table counts for itself and its first handle is 1. That leaves 0 free, which
            // StartCue uses for "no handle yet". The APIAudio counter is shared with the cue code.
            uint32_t& next = mHandles[table];
            *out = Int(++next);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cameras: each keeps the post-effect records last set (none before the first).

namespace {
template <class T>
bool GetKept(const std::optional<T>& kept, const CallIn& call, size_t at, sandbox::Answer* out) {
    // The caller's record is written just when something is kept. Otherwise it stays untouched and
    // the answer is 0.
    if (kept && at < call.values.size() && call.values[at].p != nullptr) {
        *const_cast<T*>(static_cast<const T*>(call.values[at].p)) = *kept;
    }
    *out = Int(kept ? 1 : 0);
    return true;
}
template <class T>
bool SetKept(std::optional<T>& kept, const CallIn& call, size_t at, sandbox::Answer* out) {
    const T* r = at < call.values.size() ? static_cast<const T*>(call.values[at].p) : nullptr;
    if (r != nullptr) {
        kept = *r;
    } else {
        // Setting a null record clears the effect, so the next Get answers 0 again.
        kept.reset();
    }
    *out = Int(0);
    return true;
}
}  // namespace

bool FakeWorld::AnswerCamera(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    // State is held per first argument, and the record is created on first sight. The deprecated
    // bloom entries share one record with the current ones.
    FakeCamera& c = mCameras[U(call, 0)];
    if (entry == "PostFxGetFog") return GetKept(c.fog, call, 2, out);
    if (entry == "PostFxSetFog") return SetKept(c.fog, call, 2, out);
    if (entry == "PostFxGetBloom" || entry == "PostFxGetBloom_Deprecated") return GetKept(c.bloom, call, 2, out);
    if (entry == "PostFxSetBloom" || entry == "PostFxSetBloom_Deprecated") return SetKept(c.bloom, call, 2, out);
    if (entry == "PostFxGetHalo") return GetKept(c.halo, call, 2, out);
    if (entry == "PostFxSetHalo") return SetKept(c.halo, call, 2, out);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cues.

namespace {
// A cue's handle is this base plus its index in mCues, so the third cue is 0x7C000002. Entries
// must therefore keep their place in the list.
constexpr uint32_t kCueHandleBase = 0x7C000000u;
constexpr uint32_t kCueResourceType = 12;
constexpr uint32_t kCueNone = 0xFFFFFFFFu;
constexpr uint32_t kCueStarted = 124;
constexpr uint32_t kCueEnded = 12;
// Marks the world's cue messages among the pending ones (movie messages carry handle + 1,
// the save service's 0).
constexpr uint32_t kCueMessageTag = 0x80000000u;
}  // namespace

uint32_t FakeWorld::SetCue(const std::string& name, float seconds) {
    const uint32_t crc = BUCRCGenerate(name.c_str());
    for (size_t i = 0; i < mCues.size(); ++i) {
        if (mCues[i].uiCRC != crc) continue;
        // Setting a known name again changes its length and keeps its handle. A cue already
        // playing keeps the length it started with.
        mCues[i].fSeconds = seconds;
        return kCueHandleBase + uint32_t(i);
    }
    mCues.push_back({crc, seconds});
    return kCueHandleBase + uint32_t(mCues.size() - 1);
}

// A cue counts as playing, even while paused, until StopHandle or the delivery of its end message
// in BeginFrame sets bDone.
bool FakeWorld::IsPlaying(uint32_t audio) const {
    auto it = mPlaying.find(audio);
    return it != mPlaying.end() && !it->second.bDone;
}

bool FakeWorld::AnswerCueResource(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    if (entry == "FindResourceFromCRC" && U(call, 0) == kCueResourceType) {
        for (size_t i = 0; i < mCues.size(); ++i) {
            if (mCues[i].uiCRC != U(call, 1)) continue;
            *out = Int(kCueHandleBase + uint32_t(i));
            return true;
        }
        // An unknown cue is not an error here: returning false lets the other resource handlers
        // and then the real entry look for it.
        return false;
    }
    // The subtraction is unsigned, so a handle below the base wraps to a huge index and fails the
    // size checks. The binary and cutscene handlers use the same trick.
    const uint32_t index = U(call, 0) - kCueHandleBase;
    if (entry == "GetResourceCRC" && index < mCues.size()) {
        *out = Int(mCues[index].uiCRC);
        return true;
    }
    if ((entry == "GetParamBlock" || entry == "GetParamBlock_Deprecated") && index < mCues.size()) {
        *out = Int(0);  // a cue without a parameter block
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Binary data resources: handles 0xB1000000 + i.

namespace {
constexpr uint32_t kBinaryResourceType = 6;
constexpr uint32_t kParamBlockResourceType = 21;
constexpr uint32_t kBinaryHandleBase = 0xB1000000u;
}  // namespace

uint32_t FakeWorld::SetBinary(uint32_t crc, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < mBinaries.size(); ++i) {
        if (mBinaries[i].first != crc) continue;
        mBinaries[i].second = bytes;
        return kBinaryHandleBase + uint32_t(i);
    }
    mBinaries.emplace_back(crc, bytes);
    return kBinaryHandleBase + uint32_t(mBinaries.size() - 1);
}

bool FakeWorld::AnswerBinaryResource(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    // A data resource is also found as a parameter block of the same name.
    if (entry == "FindResourceFromCRC" && (U(call, 0) == kBinaryResourceType || U(call, 0) == kParamBlockResourceType)) {
        for (size_t i = 0; i < mBinaries.size(); ++i) {
            if (mBinaries[i].first != U(call, 1)) continue;
            *out = Int(kBinaryHandleBase + uint32_t(i));
            return true;
        }
        return false;
    }
    const uint32_t index = U(call, 0) - kBinaryHandleBase;
    if (index >= mBinaries.size()) return false;
    if (entry == "GetBinaryData") {
        const std::vector<uint8_t>& bytes = mBinaries[index].second;
        // The size goes through the second argument when there is one. Empty data gives size 0 and
        // a null pointer, and otherwise the pointer leads straight into the world's copy.
        if (call.values.size() >= 2 && P(call, 1) != nullptr) *static_cast<unsigned*>(const_cast<void*>(P(call, 1))) = unsigned(bytes.size());
        out->eReply = Reply::Value;
        out->value = sandbox::Value::Ptr(bytes.empty() ? nullptr : bytes.data());
        return true;
    }
    if (entry == "GetResourceCRC") {
        *out = Int(mBinaries[index].first);
        return true;
    }
    if (entry == "GetParamBlock" || entry == "GetParamBlock_Deprecated") {
        // Blocks are held by unique_ptr, so a block already handed out keeps its address when this
        // list grows.
        if (mBinaryBlocks.size() < mBinaries.size()) mBinaryBlocks.resize(mBinaries.size());
        std::unique_ptr<GLParamBlock>& block = mBinaryBlocks[index];
        if (!block) {
            const std::vector<uint8_t>& bytes = mBinaries[index].second;
            // A parameter block begins with its total size, which counts the four size bytes too:
            // 12 bytes of data get the size 16 in front.
            std::vector<uint8_t> sized(4);
            const uint32_t size = uint32_t(bytes.size() + 4);
            std::memcpy(sized.data(), &size, 4);
            sized.insert(sized.end(), bytes.begin(), bytes.end());
            block = std::make_unique<GLParamBlock>();
            block->SetParamBlock(sized.data());
        }
        out->eReply = Reply::Value;
        out->value = sandbox::Value::Ptr(block.get());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cutscenes: resources 0xC5000000 + i, instances 1, 2, ... (their messages marked 0x40000000).

namespace {
constexpr uint32_t kCutsceneResourceType = 11;
constexpr uint32_t kCutsceneHandleBase = 0xC5000000u;
constexpr uint32_t kCutsceneMark = 0x40000000u;
// A cutscene prepared at frame 10 is ready at frame 12.
constexpr uint32_t kCutsceneReadyFrames = 2;
}  // namespace

void FakeWorld::SetCutscene(const std::string& name, float seconds, uint32_t objects) {
    mCutscenes.push_back({BUCRCGenerate(name.c_str()), seconds, objects});
}

bool FakeWorld::AnswerCutsceneResource(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    if (entry == "FindResourceFromCRC" && U(call, 0) == kCutsceneResourceType) {
        for (size_t i = 0; i < mCutscenes.size(); ++i) {
            if (mCutscenes[i].uiCRC != U(call, 1)) continue;
            *out = Int(kCutsceneHandleBase + uint32_t(i));
            return true;
        }
        return false;
    }
    const uint32_t index = U(call, 0) - kCutsceneHandleBase;
    if ((entry == "GetParamBlock" || entry == "GetParamBlock_Deprecated") && index < mCutscenes.size()) {
        *out = Int(0);  // a cutscene without a settings block
        return true;
    }
    return false;
}

void FakeWorld::PostCutsceneMessage(uint32_t instance, uint32_t message, uint32_t frame) {
    // Instance handles start at 1, so that 0 can mean none. The list index is one less.
    const CutsceneInstance& c = mCutsceneInstances[instance - 1];
    if (c.hOwner == 0xFFFFFFFFu) return;
    Cutscene_MsgData data;
    data.hResource = kCutsceneHandleBase + c.uiResource;
    data.hCutscene = instance;
    WorldMessage w;
    w.uiFrame = frame;
    // This mark lacks the cue tag's high bit, so BeginFrame does not take a cutscene message for
    // the end of a cue.
    w.uiMovie = kCutsceneMark | instance;
    w.hTarget = c.hOwner;
    w.uiMessage = message;
    if (message == 116) {
        // An object's start: the whole start record, which the receiver may change.
        CutSceneObjectStart_MsgData start;
        start.hResource = data.hResource;
        start.hCutscene = instance;
        w.payload.resize(sizeof start);
        std::memcpy(w.payload.data(), &start, sizeof start);
    } else {
        w.payload.resize(sizeof data);
        std::memcpy(w.payload.data(), &data, sizeof data);
    }
    mPending.push_back(w);
}

void FakeWorld::DropCutsceneMessages(uint32_t instance) {
    for (auto it = mPending.begin(); it != mPending.end();) {
        it = it->uiMovie == (kCutsceneMark | instance) ? mPending.erase(it) : it + 1;
    }
}

void FakeWorld::EndCutscene(uint32_t instance, uint32_t frame) {
    CutsceneInstance& c = mCutsceneInstances[instance - 1];
    // The messages queued by PlayPrepared must go before the new ones are posted, or the owner
    // would hear of the end twice. The same pair, 22 and then 143 a frame later, is sent as at a
    // natural end.
    DropCutsceneMessages(instance);
    c.bPlaying = false;
    c.bEnded = true;
    PostCutsceneMessage(instance, 22, frame);
    PostCutsceneMessage(instance, 143, frame + 1);
}

bool FakeWorld::AnswerCutscene(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    if (entry == "GetDuration" || entry == "GetObjCount") {
        const uint32_t index = U(call, 0) - kCutsceneHandleBase;
        const bool known = index < mCutscenes.size();
        if (entry == "GetDuration") *out = Float(known ? mCutscenes[index].fSeconds : 0.0);
        else *out = Int(known ? mCutscenes[index].uiObjects : 0);
        return true;
    }
    if (entry == "GetObjByIndex") {
        *out = Int(0xFFFFFFFFu);  // the fake's animated objects are not in the world
        return true;
    }
    if (entry == "Prepare" || entry == "Play") {
        const auto* params = static_cast<const CutscenePlayParams*>(P(call, 0));
        // Null parameters and handles that are not cutscenes both lead to an index out of range,
        // which is answered with the invalid handle.
        const uint32_t index = params != nullptr ? params->hResource - kCutsceneHandleBase : 0xFFFFFFFFu;
        if (index >= mCutscenes.size()) {
            *out = Int(0xFFFFFFFFu);
            return true;
        }
        CutsceneInstance c;
        c.uiResource = index;
        c.hOwner = params->hOwner;
        c.uiReadyFrame = muiFrame + kCutsceneReadyFrames;
        mCutsceneInstances.push_back(c);
        // Taken after the push, so the count is the 1-based handle of the new instance.
        const uint32_t h = uint32_t(mCutsceneInstances.size());
        PostCutsceneMessage(h, 130, c.uiReadyFrame);
        *out = Int(h);
        return true;
    }
    // These three entries pass a parameter record that holds the handle, and the others pass the
    // handle itself. A null record becomes 0 and is turned away below.
    const uint32_t h = entry == "PlayPrepared" || entry == "Skip" || entry == "StopNew"
                           ? (P(call, 0) != nullptr ? static_cast<const CutsceneSkipParams*>(P(call, 0))->hCutscene : 0u)
                           : U(call, 0);
    if (h == 0 || h > mCutsceneInstances.size()) return false;
    CutsceneInstance& c = mCutsceneInstances[h - 1];
    // The length rounded to whole frames: 2.5 seconds at 1/30 make 75.
    const uint32_t frames = uint32_t(mCutscenes[c.uiResource].fSeconds / mfDt + 0.5f);
    if (entry == "IsPrepared") {
        *out = Int(muiFrame >= c.uiReadyFrame && !c.bEnded ? 1 : 0);
    } else if (entry == "PlayPrepared") {
        c.bPlaying = true;
        // Playing before the cutscene is ready delays the start. Prepared at 10 and played at 11
        // with 75 frames, it starts at 12, the object starts come at 13, message 22 at 87 and 143
        // at 88.
        c.uiStart = std::max(muiFrame, c.uiReadyFrame);
        for (uint32_t i = 0; i < mCutscenes[c.uiResource].uiObjects; ++i) PostCutsceneMessage(h, 116, c.uiStart + 1);
        PostCutsceneMessage(h, 22, c.uiStart + frames);
        PostCutsceneMessage(h, 143, c.uiStart + frames + 1);
        *out = Int(1);
    } else if (entry == "Skip" || entry == "StopNew") {
        // An instance that has been ended already is left alone, so a second Skip sends nothing.
        if (!c.bEnded) EndCutscene(h, muiFrame + 1);
        *out = Int(0);
    } else if (entry == "GetTime") {
        *out = Float(c.bPlaying ? double(muiFrame - c.uiStart) * double(mfDt) : 0.0);
    } else {
        return false;
    }
    return true;
}

void FakeWorld::PostCueMessage(uint32_t audio, uint32_t message, uint32_t frame, uint8_t reason) {
    const PlayingCue& c = mPlaying[audio];
    if (c.hNotify == kCueNone) return;
    WorldMessage w;
    w.uiFrame = frame;
    w.uiMovie = kCueMessageTag | audio;
    w.hTarget = c.hNotify;
    w.uiMessage = message;
    // The middle words depend on the message. A start carries the cue, no category, the audio
    // handle and the owner, while an end carries the cue, the audio handle, the reason and the
    // owner.
    const uint32_t category = kCueNone;
    const uint32_t words[4] = {c.hCue, message == kCueStarted ? category : audio, message == kCueStarted ? audio : reason,
                               c.hOwner};
    w.payload.resize(sizeof words);
    std::memcpy(w.payload.data(), words, sizeof words);
    mPending.push_back(w);
}

void FakeWorld::DropCueMessages(uint32_t audio, uint32_t message) {
    for (auto it = mPending.begin(); it != mPending.end();) {
        // Matches the kind of message too, so dropping a cue's end leaves a start message that is
        // still waiting.
        const bool drop = it->uiMovie == (kCueMessageTag | audio) && it->uiMessage == message;
        it = drop ? mPending.erase(it) : it + 1;
    }
}

uint32_t FakeWorld::StartCue(uint32_t cue, uint32_t owner, uint32_t notify, uint32_t audio) {
    // Every play answers a handle, as the world's other makers do (a prepared cue keeps its
    // own); only a known cue has an end.
    if (audio == 0) audio = ++mHandles["APIAudio"];
    // The caller still gets a handle, but no playing state is kept for it, so GetHandleState
    // answers 0.
    if (cue == kCueNone) return audio;
    PlayingCue& c = mPlaying[audio];
    // These fields must be filled before the first PostCueMessage, which reads the target, cue and
    // owner back from mPlaying.
    c.hCue = cue;
    c.hOwner = owner;
    c.hNotify = notify;
    c.uiStart = muiFrame;
    PostCueMessage(audio, kCueStarted, muiFrame + 1, 0);
    const uint32_t index = cue - kCueHandleBase;
    if (index < mCues.size()) {
        const float dt = mfDt > 0.0f ? mfDt : 1.0f / 30.0f;
        // Rounded to whole frames but at least one, so the end does not fall in the starting
        // frame. Two seconds at 1/30 are 60 frames: started at 100, the cue ends at 160.
        c.uiFrames = std::max(1u, uint32_t(mCues[index].fSeconds / dt + 0.5f));
        PostCueMessage(audio, kCueEnded, muiFrame + c.uiFrames, 0);
    } else {
        // The same value is tested when unpausing and in GetHandleTimeInfos, so such a cue gets no
        // end message and reports no times.
        c.uiFrames = 0xFFFFFFFFu;  // a cue the world does not know plays on
    }
    return audio;
}

bool FakeWorld::AnswerAudio(const std::string& entry, const CallIn& call, sandbox::Answer* out) {
    if (entry == "PlayCue") {
        *out = Int(StartCue(U(call, 2), U(call, 0), U(call, 6)));
    } else if (entry == "PlayCueEx") {
        // Null parameters answer kCueNone and use up no handle.
        const auto* p = call.values.empty() ? nullptr : static_cast<const PlayCueExParams*>(call.values[0].p);
        *out = Int(p != nullptr ? StartCue(p->hCue, p->hObject, p->hNotify) : kCueNone);
    } else if (entry == "PrepareCue") {
        // Prepared at once (its samples are there); it starts when played.
        const uint32_t audio = ++mHandles["APIAudio"];
        // Kept apart from mPlaying until played, so no start or end is scheduled yet, though the
        // handle is already taken.
        PlayingCue& c = mPrepared[audio];
        c.hCue = U(call, 2), c.hOwner = U(call, 0), c.hNotify = U(call, 6);
        *out = Int(audio);
    } else if (entry == "PlayPreparedHandle") {
        auto it = mPrepared.find(U(call, 0));
        if (it != mPrepared.end()) {
            // Copied because the erase destroys the entry. The cue then starts under the handle
            // the caller already holds.
            const PlayingCue c = it->second;
            mPrepared.erase(it);
            StartCue(c.hCue, c.hOwner, c.hNotify, U(call, 0));
        }
        *out = Int(0);
    } else if (entry == "GetHandleState") {
        // The state is 2 for a prepared cue, 3 for one playing or paused, and 0 for anything else.
        auto it = mPlaying.find(U(call, 0));
        *out = Int(mPrepared.count(U(call, 0)) != 0 ? 2 : it != mPlaying.end() && !it->second.bDone ? 3 : 0);
    } else if (entry == "PlayCueOnceAtPosition") {
        *out = Int(StartCue(U(call, 0), kCueNone, U(call, 3)));
    } else if (entry == "IsCueResourceEmpty" && U(call, 0) - kCueHandleBase < mCues.size()) {
        *out = Int(0);
    } else if (entry == "StopHandle") {
        auto it = mPlaying.find(U(call, 0));
        if (it != mPlaying.end() && !it->second.bDone) {
            // Done at once, though the message comes on the next frame. The scheduled end is
            // replaced by one with reason 1, where a natural end has 0.
            it->second.bDone = true;
            DropCueMessages(it->first, kCueEnded);
            PostCueMessage(it->first, kCueEnded, muiFrame + 1, 1);
        }
        *out = Int(0);
    } else if (entry == "PauseHandle" || entry == "PauseHandleEx") {
        auto it = mPlaying.find(U(call, 0));
        const bool pause = U(call, 1) != 0;
        // Pausing twice must not move uiPausedAt, and unpausing a running cue must not post a
        // second end, so a request that changes nothing is ignored.
        if (it != mPlaying.end() && !it->second.bDone && pause != it->second.bPaused) {
            PlayingCue& c = it->second;
            c.bPaused = pause;
            if (pause) {
                c.uiPausedAt = muiFrame;
                DropCueMessages(it->first, kCueEnded);
            } else {
                c.uiPausedFrames += muiFrame - c.uiPausedAt;
                if (c.uiFrames != 0xFFFFFFFFu) {
                    // The end moves by the time spent paused. A 60-frame cue started at 100 and
                    // paused from 120 to 150 has 30 paused frames and ends at 190. The maximum
                    // keeps the message from being due before the next frame.
                    PostCueMessage(it->first, kCueEnded, std::max(c.uiStart + c.uiPausedFrames + c.uiFrames, muiFrame + 1), 0);
                }
            }
        }
        *out = Int(0);
    } else if (entry == "GetHandleTimeInfos") {
        auto it = mPlaying.find(U(call, 0));
        // With no known length there is nothing to report, so the answer is 0 and the caller's
        // floats are not written.
        if (it == mPlaying.end() || it->second.bDone || it->second.uiFrames == 0xFFFFFFFFu) {
            *out = Int(0);
            return true;
        }
        const PlayingCue& c = it->second;
        const float dt = mfDt > 0.0f ? mfDt : 1.0f / 30.0f;
        // While paused the clock stands still at the frame of the pause. Earlier pauses are taken
        // off below: the cue of the previous example has played 160 - 100 - 30 = 30 frames at
        // frame 160, one second at 1/30.
        const uint32_t now = c.bPaused ? c.uiPausedAt : muiFrame;
        const float current = float(now - c.uiStart - c.uiPausedFrames) * dt;
        const float total = float(c.uiFrames) * dt;
        float* outs[3] = {};
        for (size_t i = 0; i < 3; ++i) {
            // The third to fifth arguments receive the elapsed, total and remaining seconds. Each
            // may be null or missing, and is then skipped.
            outs[i] = 2 + i < call.values.size() ? static_cast<float*>(const_cast<void*>(call.values[2 + i].p)) : nullptr;
        }
        if (outs[0] != nullptr) *outs[0] = current;
        if (outs[1] != nullptr) *outs[1] = total;
        if (outs[2] != nullptr) *outs[2] = std::max(total - current, 0.0f);
        *out = Int(1);
    } else {
        return false;
    }
    return true;
}

}  // namespace sandbox
