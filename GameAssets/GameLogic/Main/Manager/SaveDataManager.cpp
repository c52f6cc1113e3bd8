/*
 * Moves a slot's records between the live game and two static copies, with the temporary copy as
 * the staging point in both directions. Making live data permanent goes live, temporary,
 * permanent; restoring it goes permanent, temporary, live, so both routes overwrite temporary data
 * on the way. The two collectible counters bypass these transfers and change in the live game and
 * in both copies at once.
 */
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"

AllGameSaveData SaveDataManager::smPermanentData;
AllGameSaveData SaveDataManager::smTemporaryData;
// Constant-initialised, so owners may join from their own program-start initialisers.
constinit SaveDataParticipants SaveDataManager::smParticipants;

void SaveDataManager::GetDataToSave(AllGameSaveData& out) { out = smPermanentData; }

void SaveDataManager::ApplyTemp(bool checkpointOnly) {
    const SaveDataParticipants& p = smParticipants;
    if (p.pfnGameSet) p.pfnGameSet(smTemporaryData.mGame, checkpointOnly);
    if (p.pfnChallengeSet) p.pfnChallengeSet(smTemporaryData.mChallenge, checkpointOnly);
    if (p.pfnPlayerSet) p.pfnPlayerSet(smTemporaryData.mPlayer, checkpointOnly);
}

void SaveDataManager::SetLoadedData(const AllGameSaveData& data) {
    smPermanentData = data;
    smTemporaryData = smPermanentData;
    ApplyTemp(false);
}

void SaveDataManager::TransferCurrentDataToTempData(bool withPlayer) {
    const SaveDataParticipants& p = smParticipants;
    if (p.pfnGameGet) p.pfnGameGet(smTemporaryData.mGame);
    if (p.pfnChallengeGet) p.pfnChallengeGet(smTemporaryData.mChallenge);
    // Without withPlayer the temporary copy keeps the player record it already had, and
    // TransferCurrentDataToPermanentData then makes that older record permanent too.
    if (withPlayer && p.pfnPlayerGet) p.pfnPlayerGet(smTemporaryData.mPlayer);
}

void SaveDataManager::TransferTempDataToCurrentData(bool checkpointOnly) { ApplyTemp(checkpointOnly); }

void SaveDataManager::TransferCurrentDataToPermanentData(bool withPlayer) {
    TransferCurrentDataToTempData(withPlayer);
    smPermanentData = smTemporaryData;
}

void SaveDataManager::TransferPermanentDataToCurrentData(bool checkpointOnly) {
    smTemporaryData = smPermanentData;
    ApplyTemp(checkpointOnly);
}

void SaveDataManager::ModifyCounter(int32_t delta, uint32_t* live, void (*notify)(uint32_t, uint32_t),
                                    uint32_t PlayerSaveData::*field) {
    // Both copies change along with the live counter, so a later restore from either one doesn't
    // bring back the old count. A null live pointer still leaves the copies updated.
    uint32_t* saved[2] = {&(smTemporaryData.mPlayer.*field), &(smPermanentData.mPlayer.*field)};
    if (delta > 0) {
        if (live) {
            // Called before the add, so the live counter still holds the old count during the
            // callback.
            if (notify) notify(*live, *live + uint32_t(delta));
            *live += uint32_t(delta);
        }
        for (uint32_t* c : saved) *c += uint32_t(delta);
        return;
    }
    // Each counter floors at 0 on its own; the live one notifies only a real decrease.
    const uint32_t down = uint32_t(-int64_t(delta));
    if (live) {
        if (*live <= down) {
            *live = 0;
        } else {
            if (notify) notify(*live, *live - down);
            *live -= down;
        }
    }
    // Comparing first keeps the unsigned subtraction from wrapping below 0. With delta -5, a live
    // counter at 3 ends at 0 while a copy at 8 ends at 3.
    for (uint32_t* c : saved) *c = *c <= down ? 0 : *c - down;
}

void SaveDataManager::ModifyGoldenVelkarCount(int32_t delta) {
    ModifyCounter(delta, smParticipants.puiGoldenVelkarCount, smParticipants.pfnNotifyGoldenVelkarChanged,
                  &PlayerSaveData::uiGoldenVelkarCount);
}

void SaveDataManager::ModifyVelkarEssenceCount(int32_t delta) {
    ModifyCounter(delta, smParticipants.puiVelkarEssenceCount, smParticipants.pfnNotifyVelkarEssenceChanged,
                  &PlayerSaveData::uiVelkarEssenceCount);
}

void SaveDataManager::Reset() {
    smPermanentData = AllGameSaveData();
    smTemporaryData = AllGameSaveData();
    smParticipants = SaveDataParticipants();
}
