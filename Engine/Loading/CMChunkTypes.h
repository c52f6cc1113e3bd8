// Numbers of the top-level chunk types of package files (0 to 63), and of the sub-chunk types
// shared by their bodies. The loaders and the tools' writers both name them from here.
#pragma once

#include <cstdint>

// Top-level chunk types. Types read by resource libraries are named after the resource they carry;
// libraries whose resource class this system does not create keep their number in the name.
enum CMChunkTypes_e : uint32_t {
    kChunk_None = 0,
    kChunk_GameObjects = 4,
    kChunk_HierarchyLib = 5,
    kChunk_HAnimLib = 6,
    kChunk_GeometryLib = 7,
    kChunk_LogicCodeLib = 8,
    kChunk_TextureLib = 9,
    kChunk_RezLib10 = 10,
    kChunk_FontLib = 12,
    kChunk_ParticleTypeLib = 13,
    kChunk_RezLib15 = 15,
    kChunk_PackageHeader = 17,
    kChunk_StringTableLib = 18,
    kChunk_HUDWindowLib = 19,
    kChunk_RezLib20 = 20,
    kChunk_BinaryDataLib = 22,
    kChunk_Foliage = 24,
    kChunk_LanguageMap = 25,
    kChunk_EngineTexts = 26,
    kChunk_CutSceneLib = 27,
    kChunk_AudioSoundLib = 28,
    kChunk_AudioCueLib = 29,
    kChunk_AudioSampleLib = 30,
    kChunk_AudioCategoryLib = 31,
    kChunk_AudioRPCLib = 32,
    kChunk_RezLib34 = 34,
    kChunk_Skipped35 = 35,
    kChunk_MotionTrailLib = 36,
    kChunk_Record37 = 37,
    kChunk_DiscardableData = 38,
    kChunk_RezLib39 = 39,
    kChunk_LightGrids = 46,
    kChunk_Environments = 48,
    kChunk_ParamBlockLib = 50,
    kChunk_AudioReverbLib = 51,
    kChunk_AnimationCueLib = 52,
    kChunk_AnimTreeLib = 53,
    kChunk_TextStyleLib = 54,
    kChunk_AnimGraphLib = 55,
    kChunk_PackageList = 56,
    kChunk_CurveLib = 57,
    kChunk_ResourcesListLib = 58,
    kChunk_Container = 59,
    kChunk_Skipped60 = 60,
    kChunk_OfflineCacheData = 61,
    kChunk_RezLib62 = 62,
    kChunk_ParamBlockNames = 63,
    kChunk_TypeCount = 64
};

// Sub-chunk types inside top-level chunks: resource library entries (a count first, then entries,
// each a header, an optional reference list and parameter block, and a body), object and window
// records, geometry bodies and their streamed data, octree buffers.
enum CMSubChunkTypes_e : uint32_t {
    kSubChunk_LibraryCount = 0,        // a library's first sub-chunk: u32 entry count
    kSubChunk_GeometryLOD = 802,       // one LOD of a geometry body
    kSubChunk_StreamedLOD = 810,       // one LOD of a geometry's streamed data
    kSubChunk_ResourceHeader = 5000,   // resource header (name CRC, language mask)
    kSubChunk_EntryBody = 5001,        // a library entry's body
    kSubChunk_LibraryEntry = 5005,     // one library entry
    kSubChunk_ParamBlock = 5009,       // a parameter block
    kSubChunk_VertexBuffers = 5014,    // an octree's vertex buffers
    kSubChunk_IndexBuffers = 5016,     // an octree's index buffers
    kSubChunk_AutoPreload = 5019,      // a library's auto-preload list (ends the library)
    kSubChunk_RefList = 5020,          // referenced-resource list {type, CRC}
};

// Sub-chunks of the animation resources: the key-frame animation's body (header, buffer words)
// and streamed data (events, tables, key data, key-frame info), and the animation tree's four
// tables.
enum CMAnimSubChunks_e : uint32_t {
    kSubAnim_Header = 1200,
    kSubAnim_Events = 1206,
    kSubAnim_BufferWords = 1207,
    kSubAnim_EventTable = 1208,
    kSubAnim_MorphTable = 1209,
    kSubAnim_KeyData = 1210,
    kSubAnim_KFInfo = 1211,
    kSubAnim_BoneTable = 1212,
    kSubAnim_EventBlock = 1213,
    kSubAnimTree_Counts = 1300,
    kSubAnimTree_Leaves = 1301,
    kSubAnimTree_Blenders = 1302,
    kSubAnimTree_Links = 1303
};

// Sub-chunks of the audio resources: the sound's header, tracks and events (their type gives the
// event kind), the sound's curve list, the distance-curve header and curves, and the sample's
// streamed data (header, subtitle, sample).
enum CMAudioSubChunks_e : uint32_t {
    kSubAudio_SoundHeader = 1000,
    kSubAudio_Track = 1001,
    kSubAudio_TrackHeader = 1002,
    kSubAudio_SoundCurves = 1003,
    kSubAudio_PlayEvent = 1008,
    kSubAudio_StopEvent = 1009,
    kSubAudio_PitchEvent = 1010,
    kSubAudio_VolumeEvent = 1011,
    kSubAudio_NotifyEvent = 1012,
    kSubAudio_RPCHeader = 1016,
    kSubAudio_RPCCurve = 1017,
    kSubAudio_SampleHeader = 1020,
    kSubAudio_Subtitle = 1024,
    kSubAudio_Sample = 1025
};

// The parts of an environment inside chunk 48: its render octree, collision map (3004, below),
// occluders, sound occlusion map (3006, below), navigation mesh (3007, below) and light grids.
enum CMEnvironmentChunks_e : uint32_t {
    kChunk_EnvOctree = 3003,
    kChunk_EnvOccluders = 3005,
    kChunk_EnvLightGrids = 3050
};

// The navigation mesh of an environment (chunk 3007) and its optional sub-chunks: the octree
// over its triangles and the group values followed by their parameter blocks.
enum CMNavMeshChunks_e : uint32_t {
    kChunk_NavMesh = 3007,
    kChunk_NavGroupParams = 3009,
    kChunk_NavOctree = 3011
};

// The collision map of an environment (chunk 3004) and its two sub-chunks: the header words with
// the material CRC table, and the data (octree, materials, triangles, shapes, primitives,
// instances). The map's reader takes them in order.
enum CMCollisionMapChunks_e : uint32_t {
    kChunk_CollisionMap = 3004,
    kSubColMap_Header = 1,
    kSubColMap_Data = 2
};

// The sound occlusion map of an environment (chunk 3006) and its three sub-chunks, read in
// order: header words, data (octree, materials, primitives; version 1 gives materials in
// tenths of a doubling) and the propagation graph.
enum CMSoundOcclusionChunks_e : uint32_t {
    kChunk_SoundOcclusion = 3006,
    kSubSoundOcc_Header = 1,
    kSubSoundOcc_Data = 2,
    kSubSoundOcc_Graph = 3
};

// The streamed data of a cutscene: one object's key-frame block of a time chunk, a play-cue
// payload of a streamed sound track, and stream data of a sound track.
enum CMCutSceneChunks_e : uint32_t {
    kSubCutScene_KeyBlock = 1201,
    kSubCutScene_PlayCue = 1007,
    kSubCutScene_StreamData = 2152
};
