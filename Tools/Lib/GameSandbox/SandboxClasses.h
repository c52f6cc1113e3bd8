// Logic classes of the sandbox's own, registered after the game's 384 classes (never counted
// among them):
// - SandboxEcho: one state; answers every message with 1. A target for message tests.
// - SandboxDecoy: SandboxEcho that also writes 1 into kMsg_IsDecoy's reply byte (the hero's
//   decoy double as the hazards ask it).
// - SandboxEvader: SandboxEcho that writes 1 into kMsg_IsWebSwinging's reply byte (a target
//   evading a rocket).
// - SandboxShielded: SandboxEcho that writes 1 into kMsg_QueryDamperBlock's reply byte (a hero
//   whose main ability is active).
// - SandboxPassThrough: SandboxEcho that writes 1 into kMsg_ProjectileQueryIgnore's reply byte
//   (a target the shooter's projectiles pass).
// - SandboxFreeHero: SandboxEcho that answers kMsg_CanInteract with 1 and
//   kMsg_QueryHeroUnavailable with 0 (a hero free to pick things up and to be hurt).
// - SandboxLogic: a BaseLogic with one empty state, for the logic base's own behaviour.
// - SandboxGameStateManager: the base game state manager under a name of its own (the game
//   places only its subclass), to run the flag sets' transitions alone.
// - SandboxHudElement: a HUD element base on a window of its own (parameters: appear and
//   disappear kinds, home rectangle, slide duration).
// - TestCamController: a camera controller of the game's base class that runs the trigger
//   action carried in kMsg_TestCamAction (the action's parameter record itself); a parameter
//   word at byte 80 registers it from its constructor at that priority.
// - SandboxChallengeManager: the challenge manager's object (its handle published for the
//   challenge services); its package holds the costume reward map (kSandboxCostumeRewards).
// - SandboxMenuBar: a plain menu bar answering the menu bar's messages (the pause tests).
// - SandboxMasher, SandboxTargetProbe: see SandboxAimClasses.h.
// - PiPControl: the picture-in-picture view base (level data places only its kinds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

struct SpawnOptions;

// The costume reward map the sandbox's challenge manager brings: {costume, reward}.
constexpr uint32_t kSandboxCostumeRewards[][2] = {{13, 20}, {6, 21}, {21, 22}};
// The map as a parameter block (without its size word).
std::vector<uint8_t> CostumeRewardMapBlock();
// Resources a sandbox class brings into its package (none for most classes).
void AddSandboxClassResources(const std::string& className, SpawnOptions& options);

constexpr uint32_t kMsg_TestCamAction = 0x7E57CA01u;

// Registers the sandbox's classes (once per process). Returns how many are registered.
uint32_t RegisterSandboxClasses();

}  // namespace sandbox
