/*
 * Gives a host and a plug-in one flat C-style contract to talk through. The entry function
 * receives the host's callback and answers with an AEffect; from then on the host calls through
 * the function pointers in that record, and the plug-in calls back with the same record as first
 * argument. Most calls share one generic shape in which the opcode decides what index, value, ptr
 * and opt mean, and the smaller records here are what such a pointer leads to. The header holds no
 * state.
 */
#pragma once
// The binary records, opcodes and entry signatures of the VST2 host interface on Linux
// x86-64, written from the published layout facts (record sizes, field offsets, opcode
// numbers). Hosts and the plug-in both see exactly these bytes, so every field the
// interface defines is pinned by a static_assert below: a change that moves one breaks
// the build instead of a host.
//
// No M types here: the adapter above and the test host both include this header.
#include <cstddef>
#include <cstdint>

namespace Vst2 {

// Named ahead because the function types below take an AEffect*, while the record itself stores
// pointers of those types.
struct AEffect;

using VstIntPtr = std::intptr_t;
// Host callback and plug-in dispatcher share one shape.
using AudioMasterCallback = VstIntPtr (*)(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                          float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, int32_t index);
// The entry a host looks up by name ("VSTPluginMain"); null refuses.
using VstPluginMainProc = AEffect* (*)(AudioMasterCallback host);

// Packs four characters into one integer, the first in the highest byte.
constexpr int32_t FourCharCode(char a, char b, char c, char d) {
  // Each character goes through uint8_t first: a signed char above 0x7F would otherwise widen with
  // its upper bits set and overwrite its neighbours in the OR. The shifts are done unsigned, so a
  // large first character cannot overflow a signed int.
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// 'V' 0x56, 's' 0x73, 't' 0x74 and 'P' 0x50 give 0x56737450. The AudioEffect constructor stores it
// in magic, where a host looks to tell a real record from a stray pointer.
constexpr int32_t kEffectMagic = FourCharCode('V', 's', 't', 'P');
constexpr int32_t kVstVersion = 2400;

// AEffect flag bits.
enum VstAEffectFlags : int32_t {
  // Follows the editor pointer: AudioEffect::setEditor sets it for an editor and clears it for
  // null.
  effFlagsHasEditor = 1,
  // The only bit the AudioEffect constructor sets; the others have to be added after it has run.
  effFlagsCanReplacing = 16,
  effFlagsProgramChunks = 32,
  effFlagsIsSynth = 256,
  effFlagsNoSoundInStop = 512,
  // This bit, not the pointer, announces 64-bit processing: processDoubleReplacing is filled in
  // whether or not the bit is set.
  effFlagsCanDoubleReplacing = 4096,
};

// Host -> plug-in opcodes (the dispatcher).
enum AEffectOpcodes : int32_t {
  // The numbers are part of the interface, so each is written out; inserting or removing a name
  // must not shift the rest. Gaps are numbers without a name here, and the dispatchers answer 0 to
  // them.
  effOpen = 0,
  // Ends the record's life: the object that holds it is deleted during this call.
  effClose = 1,
  // The program number travels in value, not in index.
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  // The rate travels in opt, the only floating-point argument; the block size below uses value.
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  // A nonzero value resumes the plug-in, zero suspends it.
  effMainsChanged = 12,
  // ptr is an ERect**: the plug-in hands out the address of a rectangle of its own instead of
  // filling one of the host's.
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effIdentify = 22,
  // ptr is a void** that receives the address of the state, and the answer is its size in bytes. A
  // nonzero index asks for the current program alone, zero for the whole bank.
  effGetChunk = 23,
  // ptr is the state itself and value its size in bytes; index chooses as in effGetChunk.
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  // Needs two pointers, so the input arrangement travels in value and the output one in ptr. This
  // is why value must be as wide as a pointer.
  effSetSpeakerArrangement = 42,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effGetParameterProperties = 56,
  effGetVstVersion = 58,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effGetMidiKeyName = 66,
  effGetSpeakerArrangement = 69,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetProcessPrecision = 77,
};

// Plug-in -> host opcodes (the host callback).
enum AudioMasterOpcodes : int32_t {
  // index is the parameter and opt its new value.
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterWantMidi = 6,
  // value is a mask of VstTimeInfoFlags, and the answer is a VstTimeInfo* carried as an integer, 0
  // for none.
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterIOChanged = 13,
  audioMasterSizeWindow = 15,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetProductString = 33,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

// Answers to audioMasterGetCurrentProcessLevel. Zero is also what a missing host callback yields,
// so "no answer" and "unknown" read alike.
enum VstProcessLevels : int32_t {
  kVstProcessLevelUnknown = 0,
  kVstProcessLevelUser = 1,
  kVstProcessLevelRealtime = 2,
  kVstProcessLevelPrefetch = 3,
  kVstProcessLevelOffline = 4,
};

enum VstPlugCategory : int32_t { kPlugCategUnknown = 0, kPlugCategEffect = 1, kPlugCategSynth = 2 };

// String limits, characters without the terminating zero.
enum VstStringLimits : int32_t {
  kVstMaxProgNameLen = 24,
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  // This limit and the three label limits below also size whole char arrays in the records. There
  // the terminating zero takes one of the places: a name array of 64 holds 63 characters of
  // terminated text. Changing a value moves the fields behind the array.
  kVstMaxNameLen = 64,
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
  kVstMaxCategLabelLen = 24,
};

// The AudioEffect object holds this record as a member and the host keeps its address, so it must
// stay in place until effClose.
struct AEffect {
  int32_t magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  // Upper bound for effSetProgram: AudioEffect::dispatcher drops numbers outside 0 to numPrograms
  // - 1.
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  // Both reserved words belong to the host: never written after the record is handed out.
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  // The plug-in's latency in sample frames, which a host uses to line up its tracks.
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  // The way back from the flat record to the C++ object. It must hold exactly an AudioEffect*,
  // because the trampolines cast it back to that type without a check.
  void* object;
  // The host's; the plug-in never reads it.
  void* user;
  // Hosts store this number in projects to find the plug-in again, so it has to stay the same
  // between releases.
  int32_t uniqueID;
  int32_t version;
  AEffectProcessProc processReplacing;
  AEffectProcessDoubleProc processDoubleReplacing;
  char future[56];
};

// Tells which record a VstEvent* really points to; read it before casting.
enum VstEventTypes : int32_t { kVstMidiType = 1, kVstSysExType = 6 };

// The general form of an event. Its first four fields sit at the same offsets in the MIDI and
// sysex records, so type can be read before the real kind is known.
struct VstEvent {
  int32_t type;
  int32_t byteSize;
  // Position of the event in sample frames from the start of the current block.
  int32_t deltaFrames;
  int32_t flags;
  char data[16];
};

struct VstMidiEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  // A short MIDI message has at most three bytes, so the fourth is spare.
  char midiData[4];
  int8_t detune;
  uint8_t noteOffVelocity;
  int8_t reserved1;
  int8_t reserved2;
};

struct VstMidiSysexEvent {
  int32_t type;
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t dumpBytes;
  VstIntPtr resvd1;
  // The message lies outside the record: copying the struct copies this pointer and not the bytes,
  // whose number is dumpBytes.
  char* sysexDump;
  VstIntPtr resvd2;
};

// Declared with two slots; a block of n events needs 16 + 8 * max(n, 2) bytes.
struct VstEvents {
  int32_t numEvents;
  VstIntPtr reserved;
  // Walk it by numEvents, not by the declared size. Five events, for example, take 16 + 8 * 5 = 56
  // bytes.
  VstEvent* events[2];
};

// Used in two directions: as a mask in the request for the time, and in VstTimeInfo::flags to say
// which fields hold a value. Asking for position and tempo is 0x200 | 0x400 = 0x600. The four
// lowest bits report the state of the transport instead.
enum VstTimeInfoFlags : int32_t {
  kVstTransportChanged = 0x1,
  kVstTransportPlaying = 0x2,
  kVstTransportCycleActive = 0x4,
  kVstTransportRecording = 0x8,
  kVstAutomationWriting = 0x40,
  kVstAutomationReading = 0x80,
  kVstNanosValid = 0x100,
  kVstPpqPosValid = 0x200,
  kVstTempoValid = 0x400,
  kVstBarsValid = 0x800,
  kVstCyclePosValid = 0x1000,
  kVstTimeSigValid = 0x2000,
  kVstSmpteValid = 0x4000,
  kVstClockValid = 0x8000,
};

// Read a field that has a Valid bit only when that bit is set in flags; a host may leave the
// others unfilled.
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  // Counted in quarter notes, as are barStartPos and the two cycle positions.
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};

enum VstPinPropertiesFlags : int32_t {
  kVstPinIsActive = 1,
  kVstPinIsStereo = 2,
  kVstPinUseSpeaker = 4,
};

// Two values are negative, so the fields that hold them must stay signed.
enum VstSpeakerArrangementType : int32_t {
  kSpeakerArrUserDefined = -2,
  kSpeakerArrEmpty = -1,
  kSpeakerArrMono = 0,
  kSpeakerArrStereo = 1,
  kSpeakerArr80Music = 25,
};

struct VstPinProperties {
  char label[kVstMaxLabelLen];
  int32_t flags;
  int32_t arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

struct VstSpeakerProperties {
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[kVstMaxNameLen];
  int32_t type;
  char future[28];
};

// Declared with eight speakers; hosts may allocate more for larger counts.
struct VstSpeakerArrangement {
  int32_t type;
  // Says how many entries of speakers count. It may exceed eight only when the block was allocated
  // larger to match.
  int32_t numChannels;
  VstSpeakerProperties speakers[8];
};

// The order is top, left, bottom, right, so width is right - left and height is bottom - top. At
// 16 bits no edge can pass 32767.
struct ERect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

struct MidiKeyName {
  int32_t thisProgramIndex;
  int32_t thisKeyNumber;
  char keyName[kVstMaxNameLen];
  int32_t reserved;
  int32_t flags;
};

struct VstParameterProperties {
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[kVstMaxLabelLen];
  int32_t flags;
  int32_t minInteger;
  int32_t maxInteger;
  int32_t stepInteger;
  int32_t largeStepInteger;
  char shortLabel[kVstMaxShortLabelLen];
  int16_t displayIndex;
  int16_t category;
  int16_t numParametersInCategory;
  int16_t reserved;
  char categoryLabel[kVstMaxCategLabelLen];
  char future[16];
};

struct MidiProgramName {
  int32_t thisProgramIndex;
  char name[kVstMaxNameLen];
  int8_t midiProgram;
  int8_t midiBankMsb;
  int8_t midiBankLsb;
  int8_t reserved;
  int32_t parentCategoryIndex;
  int32_t flags;
};

// ---- Layout checks ----------------------------------------------------------------------------
static_assert(sizeof(void*) == 8, "these layouts are those of a 64-bit host");
// The fields up to future take 136 bytes and future adds 56. The size is checked besides the
// offsets because a field added at the end would move none of them.
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, magic) == 0);
// magic ends at 4, and the pointer's alignment leaves four unused bytes before it.
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
// flags ends at 60, so four more bytes of padding come before this word.
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);

// Two event slots: 16 + 2 * 8. The count is followed by four bytes of padding.
static_assert(sizeof(VstEvents) == 32);
static_assert(offsetof(VstEvents, numEvents) == 0);
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstEvent) == 32);
static_assert(offsetof(VstEvent, type) == 0);
static_assert(offsetof(VstEvent, byteSize) == 4);
static_assert(offsetof(VstEvent, deltaFrames) == 8);
static_assert(offsetof(VstEvent, flags) == 12);
static_assert(offsetof(VstEvent, data) == 16);
// Equal to VstEvent, so a MIDI event fills the general form exactly.
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, type) == 0);
static_assert(offsetof(VstMidiEvent, byteSize) == 4);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, flags) == 12);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, noteOffset) == 20);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(offsetof(VstMidiEvent, reserved1) == 30);
static_assert(offsetof(VstMidiEvent, reserved2) == 31);
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(offsetof(VstMidiSysexEvent, type) == 0);
static_assert(offsetof(VstMidiSysexEvent, byteSize) == 4);
static_assert(offsetof(VstMidiSysexEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiSysexEvent, flags) == 12);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, resvd1) == 24);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(offsetof(VstMidiSysexEvent, resvd2) == 40);

// Eight doubles and six 32-bit fields: 64 + 24.
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, samplePos) == 0);
static_assert(offsetof(VstTimeInfo, sampleRate) == 8);
static_assert(offsetof(VstTimeInfo, nanoSeconds) == 16);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40);
static_assert(offsetof(VstTimeInfo, cycleStartPos) == 48);
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, timeSigDenominator) == 68);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, smpteFrameRate) == 76);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);

static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, label) == 0);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);

static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerProperties, azimuth) == 0);
static_assert(offsetof(VstSpeakerProperties, elevation) == 4);
static_assert(offsetof(VstSpeakerProperties, radius) == 8);
static_assert(offsetof(VstSpeakerProperties, reserved) == 12);
static_assert(offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
static_assert(offsetof(VstSpeakerProperties, future) == 84);
// Eight bytes of header and eight speakers of 112 bytes: 8 + 896.
static_assert(sizeof(VstSpeakerArrangement) == 904);
static_assert(offsetof(VstSpeakerArrangement, type) == 0);
static_assert(offsetof(VstSpeakerArrangement, numChannels) == 4);
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);

static_assert(sizeof(ERect) == 8);
static_assert(offsetof(ERect, top) == 0);
static_assert(offsetof(ERect, left) == 2);
static_assert(offsetof(ERect, bottom) == 4);
static_assert(offsetof(ERect, right) == 6);

static_assert(sizeof(MidiKeyName) == 80);
static_assert(offsetof(MidiKeyName, thisProgramIndex) == 0);
static_assert(offsetof(MidiKeyName, thisKeyNumber) == 4);
static_assert(offsetof(MidiKeyName, keyName) == 8);
static_assert(offsetof(MidiKeyName, reserved) == 72);
static_assert(offsetof(MidiKeyName, flags) == 76);

// The 16-bit fields come in a group of four, from 104 to 112, so no padding arises around them.
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, stepFloat) == 0);
static_assert(offsetof(VstParameterProperties, smallStepFloat) == 4);
static_assert(offsetof(VstParameterProperties, largeStepFloat) == 8);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, maxInteger) == 84);
static_assert(offsetof(VstParameterProperties, stepInteger) == 88);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
static_assert(offsetof(VstParameterProperties, reserved) == 110);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);

static_assert(sizeof(MidiProgramName) == 80);
static_assert(offsetof(MidiProgramName, thisProgramIndex) == 0);
static_assert(offsetof(MidiProgramName, name) == 4);
static_assert(offsetof(MidiProgramName, midiProgram) == 68);
static_assert(offsetof(MidiProgramName, midiBankMsb) == 69);
static_assert(offsetof(MidiProgramName, midiBankLsb) == 70);
static_assert(offsetof(MidiProgramName, reserved) == 71);
static_assert(offsetof(MidiProgramName, parentCategoryIndex) == 72);
static_assert(offsetof(MidiProgramName, flags) == 76);

}  // namespace Vst2
