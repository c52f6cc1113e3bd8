// What the health and shield managers tell other managers when the player is damaged: the
// player's combo ends (the combo meter is told), the special ability manager hears the damage,
// and a reminder count goes to the reminder manager, which sets its handle here while it exists
// (-1 none). Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

struct VitalsLinks {
    static GameObjHandle smhReminderManager;

    // Combo count of the first player record and the previous hit's time to 0; the combo meter
    // is told when the record asks for it.
    static void ResetPlayerCombo();
    // kMsg_PlayerDamaged with the damage to the special ability manager (sent).
    static void TellPlayerDamaged(uint32_t damage);
    // kMsg_ReminderCount with `which` to the reminder manager (posted; nothing without one).
    static void PostReminder(uint8_t which);
};
