// The factories of the game classes built so far (GLLogicClasses.def gives every class's place).
// GL_BUILT_CLASS(name) rows are expanded by the class registry.
#pragma once

#include <cstdint>

// Declares, for each game class in one macro list, the free function that creates an instance of
// it, and then the demo classes' creators by hand. The list is an X-macro: it takes the name of
// another macro and applies it to every row, so one list can yield declarations here and table
// entries elsewhere without the two drifting apart. Only declarations come out of this header;
// each creator has to be defined once in some source file. The creators share one signature and
// return a BaseObject pointer, so the forward declaration is enough and no class header is pulled
// in.
class BaseObject;

// To add a class, add a row and define its creator; the declaration follows by itself. Every row
// but the last must end in a backslash with nothing after it, or the macro stops there and the
// remaining rows become stray code. A // comment inside the list would swallow the rows below it,
// because lines are joined before comments are removed. Keep each name a single plain identifier,
// since it is pasted into a function name. A repeated row would be harmless as a declaration, but
// an expansion that defines something per row would define it twice.
#define GL_BUILT_CLASSES(X) \
    X(MoviePlayer) \
    X(SubtitleManager) \
    X(CutscenePlayer) \
    X(CutscenePlayerRedirector) \
    X(LevelManager) \
    X(InputManagerMain) \
    X(InputManagerVK3380) \
    X(ZoneManager) \
    X(UniverseManager) \
    X(TimeStamp) \
    X(HUDManager) \
    X(HUDManagerVK3380) \
    X(HUDTransitionScreen) \
    X(GameManager) \
    X(Checkpoint) \
    X(PseudoThread) \
    X(HUDAnimHelper) \
    X(BaseWindowComponentObj) \
    X(HUDButtonHelper) \
    X(StartupControl) \
    X(StartupControlVK3380) \
    X(GameStateManagerVK3380) \
    X(LevelStreamingManager) \
    X(VolumeManager) \
    X(AudioManager) \
    X(AudioManagerVK3380) \
    X(VOManager) \
    X(CameraManager) \
    X(CameraManagerVK3380) \
    X(CameraHolder) \
    X(CameraHolderVK3380) \
    X(BaseCameraControllerVK3380) \
    X(Camera3rd) \
    X(Camera1st) \
    X(CameraFollowBone) \
    X(CameraEndCutscene) \
    X(CameraShoulder) \
    X(CameraPiPFocus) \
    X(Camera3rdCombat) \
    X(Camera3rdCrawl) \
    X(CameraRubberBand) \
    X(CameraWebSwing) \
    X(CameraWebStrike) \
    X(CameraWebStrikeEvade) \
    X(CameraAerialAttack) \
    X(CameraRunningStart) \
    X(CameraMarketing) \
    X(CameraZorbastic) \
    X(CameraFix) \
    X(CameraRail) \
    X(CameraFocus) \
    X(CameraSpline) \
    X(CameraSplineCrawl) \
    X(CameraFocusAdvance) \
    X(CameraChase) \
    X(CameraDuoFocus) \
    X(SimpleCamMoment) \
    X(CameraTriggerHandler) \
    X(Camera3rdCrawlProto) \
    X(SimpleMusicManager) \
    X(SimpleAmbianceManager) \
    X(AmbianceZonesManager) \
    X(SaveGameManager) \
    X(HUDSaving) \
    X(HUDWindowManager) \
    X(HUDPopupManager) \
    X(ClickableHUD) \
    X(ClickableHUDManager) \
    X(EndLevelManager) \
    X(QuitGameManager) \
    X(HUDCheckpoint) \
    X(PostFXManager) \
    X(CamPropertiesManager) \
    X(PostFXInitializer) \
    X(ShadowMapInitializer) \
    X(FXFogUtil) \
    X(TimeScaleManager) \
    X(TimeScaleRequest) \
    X(HUDNotification) \
    X(HUDNotificationBonus) \
    X(HUDVelkarEssence) \
    X(HUDHiddenVelkars) \
    X(HUDHiddenVelkarsHints) \
    X(HUDTargetBase) \
    X(HUDTarget3D) \
    X(HUDLoadingScreen) \
    X(HUDMiniLoading) \
    X(Simple3DSound) \
    X(SimpleRPCSpeed) \
    X(SimpleRPCDistance) \
    X(FXListenerDistance) \
    X(SoundPlacementObj) \
    X(SimpleVolumetricSoundBox) \
    X(SimpleVolumetricSoundSphere) \
    X(SimpleVolumetricSoundCylinder) \
    X(FXVolumetricSoundZone) \
    X(HUDChallengeResult) \
    X(HUDChallengeStatus) \
    X(DebugPauseControl) \
    X(DebugPauseMenu) \
    X(PauseMenu) \
    X(ChallengePauseMenu) \
    X(HUDChallengeMedal) \
    X(ChallengeTracker) \
    X(ChallengeManager) \
    X(ChallengeControl) \
    X(TimerChallengeControl) \
    X(ComboChallengeControl) \
    X(CollectibleChallengeControl) \
    X(MinimizeHitChallengeControl) \
    X(FXEmitter) \
    X(FXEmitterFadeOut) \
    X(FXEmitterPositionUpdater) \
    X(FXManager) \
    X(FX3dObj) \
    X(FXSimpleInZoneSpawner) \
    X(FXDecalManager) \
    X(FXLayeredDecalObj) \
    X(FXDecalObj) \
    X(OpacityManager) \
    X(EnvironmentMatAnim) \
    X(FXMatAnimWorld) \
    X(FXMatSwapper) \
    X(FXBSplineObject) \
    X(FXBoneToBone) \
    X(FXSplashOnCamera) \
    X(FXTimeRewinder) \
    X(FXGravityControl) \
    X(FXHandleAnimationMessage) \
    X(FXZoneActivator) \
    X(FXPhysicObject) \
    X(FXPhysicObjectSpawner) \
    X(ManagedLight) \
    X(LightManager) \
    X(SimpleLight) \
    X(FlickerLight) \
    X(FXLightAnimated) \
    X(GlowManager) \
    X(PathfindingManager) \
    X(PathfindingConflictManager) \
    X(FXEmitterAnimationTime) \
    X(FXEmitterLight) \
    X(FXMultipleEmitterOnObject) \
    X(InputEventHelper) \
    X(CheatsManagerVK3380) \
    X(HUDGlobals) \
    X(HUDOptionsScreen) \
    X(HUDNewControlerLayout) \
    X(Logger) \
    X(StressTester) \
    X(ProfileControl) \
    X(DataMining) \
    X(ExternTimer) \
    X(DSParallaxControler) \
    X(RenderToTextureCam) \
    X(RedirectionObj) \
    X(VKCloneRedirectionObj) \
    X(WiiNoHomeMenuHUD) \
    X(HUDGenericSelector) \
    X(HUDGenericSelectorPanel) \
    X(HUDCredits) \
    X(HUDSpecialThanks) \
    X(HUDCharacterMenu) \
    X(WebZipNode) \
    X(LedgeRunSpline) \
    X(WebRope) \
    X(WebZipSpline) \
    X(WebPP) \
    X(HUDWebPP) \
    X(Switch) \
    X(SimpleDoor) \
    X(Key) \
    X(SecurityDoor) \
    X(TargetManager) \
    X(CooldownManager) \
    X(ReminderManager) \
    X(ChallengeWaypoint) \
    X(DebugGameText) \
    X(NotificationsManager) \
    X(ChunkHelper) \
    X(DestructibleChunkManager) \
    X(RainChunkSpawnerManager) \
    X(Destructible) \
    X(DestructibleChunk) \
    X(InteractiveObject) \
    X(PickableManager) \
    X(VacuumManager) \
    X(AntiGravityManager) \
    X(VelkarEssenceLauncher) \
    X(Collectible) \
    X(HiddenVelkar) \
    X(VelkarTotem) \
    X(VelkarEssence) \
    X(ContextualActionManager) \
    X(HUDContextualAction) \
    X(HUDInteractButton) \
    X(HUDCombatVelkar) \
    X(AoeManager) \
    X(BulletManager) \
    X(DoTManager) \
    X(DelayedHitManager) \
    X(DamageSurfaceManager) \
    X(HealthManager) \
    X(ShieldManager) \
    X(SpecialAbilityManager) \
    X(TimeParadoxManager) \
    X(ComboScoreManager) \
    X(HUDHealth) \
    X(HUDCombo) \
    X(HUDBossHealthBar) \
    X(HUDSpecialAbility) \
    X(HUDVelkarSenseButton) \
    X(HUDSpecialAttack) \
    X(HUDTimeParadoxFlux) \
    X(HUDTimeParadoxHidden) \
    X(EnemyGroupManager) \
    X(VKForceWalkTrigger) \
    X(BaseEnemiesInitializer) \
    X(BaseEnemiesControl) \
    X(CombatManager) \
    X(PatternManager) \
    X(PatternLoader) \
    X(Spawner) \
    X(EnemyExtraDataLoader) \
    X(ArenaController) \
    X(PatrolPoint) \
    X(EnemyZoneTrigger) \
    X(ZoneTrigger) \
    X(ProximityTrigger) \
    X(ButtonTrigger) \
    X(TimerTrigger) \
    X(MultiTimerTrigger) \
    X(RandomTimerTrigger) \
    X(CounterTrigger) \
    X(SequenceTrigger) \
    X(RelayTrigger) \
    X(LoadingTrigger) \
    X(VOTrigger) \
    X(ObjectiveCounter) \
    X(SyncObjGroup) \
    X(HUDGenericTimer) \
    X(HUDDoorTimer) \
    X(HUDFlash) \
    X(HUDObjectiveCounter) \
    X(HUDKey) \
    X(EnvironmentManager) \
    X(BaseGameplayInitializer) \
    X(GenericSectionControl) \
    X(StreamedLevelControl) \
    X(SimpleScriptedEvents) \
    X(CostumeManager) \
    X(HUDButtonTip) \
    X(HUDPrompt3D) \
    X(HUDVelkarSense) \
    X(HUDGoalReminder) \
    X(HUDTutorialHints) \
    X(LegalScreen) \
    X(LegalControl) \
    X(FrontScreenControl) \
    X(CacheManager) \
    X(HUDStartScreen) \
    X(HUDSavegameSelect) \
    X(HUDGameScreen) \
    X(HUDLevelSelect) \
    X(HUDDebugLevelSelection) \
    X(FXMatAnimByDistance) \
    X(PreparedCue) \
    X(FXEnvForceFieldManager) \
    X(TimeParadoxSphere) \
    X(FXPortal) \
    X(ButtonTip) \
    X(ButtonPromptWindow) \
    X(TutorialScreen) \
    X(ContextualActionButton) \
    X(MovingObject) \
    X(Simple3DObj) \
    X(Simple3DObjAnimated) \
    X(SimpleCostumedObject) \
    X(AnimatedObject) \
    X(SplineAnimatedObject) \
    X(SpikeTentacle) \
    X(SlammerTentacle) \
    X(InLoopOutTentacle) \
    X(MultiTentacleManager) \
    X(VK3150) \
    X(VK3150Ghost) \
    X(VK3150_CombatGhost) \
    X(StartFreefall) \
    X(FreefallCamTarget) \
    X(FlyingCarSpawner) \
    X(FlyingCar) \
    X(VelkarSense3150) \
    X(VelkarSenseOstral) \
    X(VKOstral) \
    X(VKOEvadeTrailClone) \
    X(GroundWeapon) \
    X(EvadeClone) \
    X(TeleportZone) \
    X(CrawlCamOverrideZone) \
    X(ConfinedCrawl) \
    X(RunningStartTrigger) \
    X(BaseHeroInitializer) \
    X(SimpleProjectile) \
    X(BaseCannon) \
    X(Cannon) \
    X(BaseStand) \
    X(SplineStand) \
    X(RotatingStand) \
    X(EnemyBaseWeapon) \
    X(EnemyMeleeWeapon) \
    X(EnemyShield) \
    X(EnemyRangedWeapon) \
    X(EnemyHuman) \
    X(EnemyCreature) \
    X(EnemyCreatureMother) \
    X(EnemyHeavy) \
    X(Enemy_Zombie) \
    X(Enemy_Ghost3150) \
    X(Enemy_Duskfell) \
    X(MissileHUD3150) \
    X(StaticMine) \
    X(HomingMine) \
    X(HomingMineIndicator) \
    X(SoldierSIEGERocket) \
    X(EnemyGrenade) \
    X(EnemyEgg) \
    X(Laser) \
    X(FlameThrower) \
    X(PatrolStand) \
    X(TrackingStand) \
    X(DialogManager) \
    X(DialogPlayer) \
    X(PiPManager) \
    X(PiPTVControl) \
    X(PiPNarrativeControl) \
    X(PiPTimerControl) \
    X(PiPDangerControl) \
    X(PiPWhiteFlash) \
    X(HUDTimeLine) \
    X(HUDPiPTimeLine) \
    X(HUDPipReminder) \
    X(HUDPiP) \
    X(WebOfChallengeObj) \
    X(WebOfChallengeControl) \
    X(WebOfChallengeCamera) \
    X(WebOfChallengeAdvertiser) \
    X(WebOfChallengeBackground) \
    X(WebOfChallengeHUD) \
    X(WebOfChallengeDetailsHUD) \
    X(HUDUpgrade) \
    X(HUDMemo) \
    X(HUDNewspaper) \
    X(PickDropObject) \
    X(Cart) \
    X(DamageZone) \
    X(DamageSurface) \
    X(ForceField) \
    X(WebShotTarget) \
    X(SchmuSpot) \
    X(PromptFinish) \
    X(GalleryControl) \
    X(HUDGalleryOptions) \
    X(HUDCostumesOp) \
    X(ActionFigureControl) \
    X(HUDActionsFiguresOp) \
    X(HUDComicsMoviesOp) \
    X(HUDCharacterBiosOp) \
    X(HUDConceptArtOp) \
    X(HUDConceptArtViewer) \
    X(HUDUnlockableStats) \
    X(HUDCurrentSession) \
    X(BaseDravex) \
    X(Dravex1) \
    X(Dravex1Controller) \
    X(CEO) \
    X(MonsterTharn) \
    X(Dravex6Controller) \
    X(Dravex6) \
    X(Dravex_WebShot) \
    X(Dravex5) \
    X(DravexController)

// The name is glued on with ##, so X(Camera3rd) becomes GLInstanciateCamera3rd and X(Enemy_Zombie)
// becomes GLInstanciateEnemy_Zombie. A ## operand is not macro-expanded first, so short names such
// as Key or Switch are pasted exactly as written. The functions are global with C++ linkage, which
// makes the parameter types part of the linked symbol: a definition inside a namespace, or with
// other parameter types, is a different function and leaves this one unresolved at link time.
// Change the signature here, in the demo declarations below and in the definitions together.
#define GL_DECLARE_FACTORY(name) \
    BaseObject* GLInstanciate##name(void* paramData, uint32_t* out1, uint32_t* out2);
// Expands to one declaration per row. No semicolon follows because the helper macro already ends
// each declaration with its own. The helper is undefined straight afterwards so that its name does
// not leak into including files, while GL_BUILT_CLASSES stays defined for others to expand with a
// macro of their own. Declaring a creator that has no definition still compiles; the link fails
// only once something refers to it, for example by taking its address for a table.
GL_BUILT_CLASSES(GL_DECLARE_FACTORY)
#undef GL_DECLARE_FACTORY

// The game ROM's demo classes (registered after the game's classes).
BaseObject* GLInstanciateDemoFlagProbe(void* paramData, uint32_t* out1, uint32_t* out2);
// The demo creators stand outside GL_BUILT_CLASSES, so expanding that list does not reach them:
// each has to be named explicitly wherever it is registered. They repeat the signature of the
// listed creators, so both kinds fit the same function pointer type. A new demo class needs its
// own line here as well as a definition and a registration.
BaseObject* GLInstanciateDemoDummy(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoLevelControl(void* paramData, uint32_t* out1, uint32_t* out2);
// The Demo part of the name keeps this creator apart from the listed one: the row X(LegalScreen)
// declares GLInstanciateLegalScreen, and this is a separate function. Both can therefore be linked
// into the same program. The same holds for the ConfinedCrawl pair.
BaseObject* GLInstanciateDemoLegalScreen(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoStartScreen(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoTrigger(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoEssencePickup(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoMarkerDriver(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoCrateThrow(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoHeroVK(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoImpactMaker(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoLightCues(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoContextual(void* paramData, uint32_t* out1, uint32_t* out2);
// The confined crawl object standing in for the game's own.
BaseObject* GLInstanciateDemoConfinedCrawl(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoHitPost(void* paramData, uint32_t* out1, uint32_t* out2);
// A stand-in grabber that takes the hero over (until the grabbing enemies exist).
BaseObject* GLInstanciateDemoGrabber(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoThrowable(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoSentry(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoEnemy(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoSpawnPoint(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoCombatDummy(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateDemoWebBullet(void* paramData, uint32_t* out1, uint32_t* out2);
// The arena's loot gems (until the collectibles exist).
BaseObject* GLInstanciateDemoLoot(void* paramData, uint32_t* out1, uint32_t* out2);
// Demo data's no-swing zones (a section's list until sections carry one).
BaseObject* GLInstanciateNoSwingZone(void* paramData, uint32_t* out1, uint32_t* out2);
// The demo's boss in its yard (until the fights' variants exist).
BaseObject* GLInstanciateDemoDravex(void* paramData, uint32_t* out1, uint32_t* out2);
// As with the legal screen, the list already yields GLInstanciateDravexController from its last
// row, so the Demo prefix has to stay for the two to remain distinct symbols.
BaseObject* GLInstanciateDemoDravexController(void* paramData, uint32_t* out1, uint32_t* out2);
