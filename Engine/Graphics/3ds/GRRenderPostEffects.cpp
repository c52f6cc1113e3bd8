// Post effects: the area is set up by the device; the effects arrive with the post-effect
// chain, the frame's call is traced.
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"

#include "Platform/Os/Log.h"

uint32_t GRRenderPostEffects::smuiRTCopy = 0;
uint32_t GRRenderPostEffects::smuiRTAddr = 0;

void GRRenderPostEffects::RenderPostFX(GRCamera*) { VK_LOG("render", "post effects"); }
