// What tools and benchmarks use of the platform renderer: the device and its command buffers,
// lists and raw commands, the cameras, the shaders, the renderer and its passes (3D objects,
// emitters, lighting, materials, shadows, trails, webs, HUD, post effects, bloom, halo, movies).
// The demos, readers and benchmarks that drive the renderer without a running game include
// this header, never a 3ds/ header (scripts/check-includes).
#pragma once

#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRCmdList.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRGraphicsMgrImp.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRPicaCmd.h"
#include "Engine/Graphics/3ds/GRRender3dObj.h"
#include "Engine/Graphics/3ds/GRRenderBloom.h"
#include "Engine/Graphics/3ds/GRRenderEmitter.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "Engine/Graphics/3ds/GRRenderHUDText.h"
#include "Engine/Graphics/3ds/GRRenderHaloPostFX.h"
#include "Engine/Graphics/3ds/GRRenderLighting.h"
#include "Engine/Graphics/3ds/GRRenderMaterial.h"
#include "Engine/Graphics/3ds/GRRenderMotionTrail.h"
#include "Engine/Graphics/3ds/GRRenderMovie.h"
#include "Engine/Graphics/3ds/GRRenderPostEffects.h"
#include "Engine/Graphics/3ds/GRRenderShadows.h"
#include "Engine/Graphics/3ds/GRRenderWeb.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/3ds/GRShader.h"
#include "Engine/Graphics/3ds/GRUberShader.h"
