// The enemy zoo's robot yards, listed beside the human kinds' yards (ZooArea) and built by the
// same pieces. ZooAndroid: a white Android of class 36 (three blows to its combo) and one of
// class 1 (one blow), each through its combo (8) and its grenade throw (9) in turn, the class-1
// one from 8 s on. The grenade (the template the Android's grenade pool names) is an
// EnemyGrenade thrown as a body under gravity: its landing lights a 0.5 s fuse, then it bursts.
// ZooCleaner: an orange Cleaner on the way, dashing in and grabbing the hero (7) in turn; the hero
// mashes A to break free. ZooBlocker: a purple Blocker on the way, its move to a slot (3) and its
// guard breaker (7) in turn. ZooLaserBot: a grey LaserBot on the way, its beam (10) and its dash
// back (3) in turn.
#pragma once

#include <vector>

#include "Tools/MakeDemo/ZooArea.h"

namespace zoorobots {

const std::vector<zoo::ZooYard>& Yards();
// The robots' looks, written with the human kinds'.
std::vector<enemykinds::KindLook> Looks();

void AddYards(tools::ColMapData& map);
void AddBlocks(std::vector<tools::PakParamEntry>& entries);
void AddObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes);

}  // namespace zoorobots
