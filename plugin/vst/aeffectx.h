// The VST 2 binary interface between a host and a plug-in: descriptor, opcodes, events, callback.
// Shared by the plug-in and by our own hosts; the layout is the one every VST 2 host expects.
#ifndef BRUMVEX_PLUGIN_VST_AEFFECTX_H
#define BRUMVEX_PLUGIN_VST_AEFFECTX_H

#include <cstddef>
#include <cstdint>

namespace brumvex {

// 32-bit Windows hosts call with the C convention; x86-64 has only one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

struct AEffect;

using audioMasterCallback = intptr_t(VSTCALLBACK *)(AEffect *effect, int32_t opcode, int32_t index,
                                                    intptr_t value, void *ptr, float opt);
using AEffectDispatcherProc = intptr_t(VSTCALLBACK *)(AEffect *effect, int32_t opcode,
                                                      int32_t index, intptr_t value, void *ptr,
                                                      float opt);
using AEffectProcessProc = void(VSTCALLBACK *)(AEffect *effect, float **inputs, float **outputs,
                                               int32_t sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALLBACK *)(AEffect *effect, double **inputs,
                                                     double **outputs, int32_t sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK *)(AEffect *effect, int32_t index,
                                                    float parameter);
using AEffectGetParameterProc = float(VSTCALLBACK *)(AEffect *effect, int32_t index);

// The signature of the library's entry points `VSTPluginMain` and `main`.
using VstPluginMainProc = AEffect *(VSTCALLBACK *)(audioMasterCallback host);

// Four-character codes put their first character in the most significant byte.
constexpr int32_t vstFourCC(char a, char b, char c, char d) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

constexpr int32_t kEffectMagic = vstFourCC('V', 's', 't', 'P');

// The descriptor a plug-in hands to its host. Field order, sizes and padding are the ABI.
struct AEffect {
    int32_t magic; // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // accumulating; kept for hosts that still call it
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags; // VstAEffectFlags
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void *object; // the plug-in's own object
    void *user;   // free for the host
    int32_t uniqueID;
    int32_t version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in, through AEffect::dispatcher.
enum AEffectOpcodes : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,     // value: program index
    effGetProgram = 3,     // returns the program index
    effSetProgramName = 4, // ptr: text
    effGetProgramName = 5, // ptr: buffer of kVstMaxProgNameLen
    effGetParamLabel = 6,  // index, ptr: buffer
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10, // opt: rate
    effSetBlockSize = 11,  // value: frames
    effMainsChanged = 12,  // value: 0 suspend, 1 resume
    effEditGetRect = 13,   // ptr: ERect**
    effEditOpen = 14,      // ptr: parent window
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effGetChunk = 23,      // index: 0 bank, 1 program; ptr: void** for the chunk; returns its bytes
    effSetChunk = 24,      // index: 0 bank, 1 program; value: bytes; ptr: the chunk
    effProcessEvents = 25, // ptr: VstEvents*
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29, // index: program, value: category, ptr: buffer
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45, // ptr: buffer of kVstMaxEffectNameLen
    effGetErrorText = 46,
    effGetVendorString = 47,  // ptr: buffer of kVstMaxVendorStrLen
    effGetProductString = 48, // ptr: buffer of kVstMaxProductStrLen
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51, // ptr: text; returns 1 yes, -1 no, 0 don't know
    effGetTailSize = 52,
    effIdle = 53, // the host's idle loop, when asked for with audioMasterNeedIdle
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in to host, through audioMasterCallback.
enum AudioMasterOpcodes : int32_t {
    audioMasterAutomate = 0, // index: parameter, opt: value
    audioMasterVersion = 1,  // returns the host's VST version, 0 for none
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6, // value: 1
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14, // the plug-in asks for effIdle calls from the host's idle loop
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42, // program, names or parameters changed: refresh their view
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// effEditKeyDown's value: the keys that are not characters. A character key comes as its ASCII
// code in index with value 0 (space as both ' ' and kVstKeySpace).
enum VstVirtualKey : int32_t {
    kVstKeyBack = 1,
    kVstKeyTab = 2,
    kVstKeyReturn = 4,
    kVstKeyEscape = 6,
    kVstKeySpace = 7,
    kVstKeyEnd = 9,
    kVstKeyHome = 10,
    kVstKeyLeft = 11,
    kVstKeyUp = 12,
    kVstKeyRight = 13,
    kVstKeyDown = 14,
    kVstKeyEnter = 19,
    kVstKeyDelete = 22,
};

// effEditKeyDown's opt, as a float: the modifier keys held. Command is the Control key of a Mac
// keyboard; Control is Ctrl elsewhere.
enum VstModifierKeys : int32_t {
    kVstModifierShift = 1 << 0,
    kVstModifierAlternate = 1 << 1,
    kVstModifierCommand = 1 << 2,
    kVstModifierControl = 1 << 3,
};

// Sizes of the text buffers hosts hand over, terminator included.
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxParamStrLen = 8; // the nominal size; real hosts give more
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;

enum VstPlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

enum VstEventTypes : int32_t {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Any timed event; read `type` before looking further.
struct VstEvent {
    int32_t type;
    int32_t byteSize; // of the whole event, minus the first two fields
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent {
    int32_t type; // kVstMidiType
    int32_t byteSize;
    int32_t deltaFrames; // frames into the coming block
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4]; // status, data1, data2, 0
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    int32_t type; // kVstSysExType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    intptr_t resvd1;
    char *sysexDump;
    intptr_t resvd2;
};

// A block of events; hosts allocate it with as many pointers as numEvents needs.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent *events[2];
};

// Editor rectangle in pixels.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(AEffect) == 192, "AEffect layout");
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 128, "AEffect layout");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout");
static_assert(sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent layout");
#endif
static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(sizeof(ERect) == 8, "ERect layout");

} // namespace brumvex

#endif
