// Package manager construction and destruction.
#include "Engine/Package/PKPackageMgr.h"

#include "Platform/Os/Log.h"

alignas(16) unsigned char guiPackageMgrBuf[sizeof(PKPackageMgr)];
PKPackageMgr* gpPackageMgrPtr = nullptr;

PKPackageMgr::PKPackageMgr() { VK_LOG("engine", "construct PKPackageMgr"); }

PKPackageMgr::~PKPackageMgr() { VK_LOG("engine", "destroy PKPackageMgr"); }
