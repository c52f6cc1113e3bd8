// ADOcclusionMap: the sound occlusion map of a level environment, kept whole for the audio
// code; its place in the audio manager's list of active maps is recorded here.
#pragma once

#include "Engine/Loading/LDRawPart.h"

class ADOcclusionMap : public LDRawPart<ADOcclusionMap> {};
