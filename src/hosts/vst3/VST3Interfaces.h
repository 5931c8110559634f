/*
 * Lets a host and a plug-in call each other through abstract classes that all derive from
 * FUnknown, so its three methods fill the first three slots of each vtable. A host begins at the
 * factory, asks createInstance for an object by class id and interface id, and reaches that
 * object's other interfaces through queryInterface. Component, processor and controller calls pass
 * plain records; one ProcessData gathers the buffers, parameter queues, events and transport of a
 * block. Component handlers, plug frames and run loops work the other way: the host implements
 * them and the plug-in calls them.
 */
#pragma once
// The binary contract between a VST3 host and a plug-in on Linux x86-64, declared by us:
// scalar types, result codes, interface identifiers, the interfaces with their methods in
// vtable order, the records and the constants. Nothing here has behaviour; the helper
// classes that implement these interfaces are in VST3Base.h, the host side our own tools use
// in tools/glarvex-host.
//
// Rules the declarations keep, because a host compiled elsewhere reads our objects:
// - interfaces have no virtual destructor (it would add two slots and shift every method);
// - methods stand in the exact slot order, base interface first;
// - a reference parameter of the protocol is a pointer here (the same at the binary level);
// - records use natural alignment; every size and offset is checked below.
// Identifiers are 16 raw bytes; on Linux each of the four 32-bit words is stored most
// significant byte first, and hosts compare them byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Steinberg {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using tresult = int32;
using TBool = uint8;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using FIDString = const char*;
using CString = const char*;
using TUID = char[16];
using UCoord = int32;

// Results on Linux; only 0 means success to a host.
enum : tresult {
  // The one negative code; kResultFalse and the failures are positive, so a test such as result <
  // 0 misses them. Compare with kResultOk instead.
  kNoInterface = -1,
  kResultOk = 0,
  // Same value as kResultOk, so the two cannot be told apart and cannot both be case labels in one
  // switch. Since true is 0 and false is 1, a tresult must not be used directly as a bool.
  kResultTrue = 0,
  kResultFalse = 1,
  kInvalidArgument = 2,
  kNotImplemented = 3,
  kInternalError = 4,
  kNotInitialized = 5,
  kOutOfMemory = 6,
};

// An identifier from its four words as written: each word most significant byte first.
struct VST3Id {
  // Unsigned, so bytes from 0x80 upwards convert without a sign; Data() gives the char view that
  // TUID parameters expect.
  unsigned char m_Bytes[16];
  static constexpr VST3Id FromWords(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
    // The braces zero the bytes first: a constexpr function may not leave a local uninitialised
    // before C++20.
    VST3Id id{};
    const uint32 words[4] = {w1, w2, w3, w4};
    // Byte b of word w lands at w * 4 + b, and the cast keeps the low 8 bits of the shifted word.
    // For FUnknown's id, word 2 is 0xC0000000: b = 0 shifts by 24 and stores 0xC0 at index 8. Word
    // 3 is 0x00000046: b = 3 shifts by 0 and stores 0x46 at index 15. Working by shifts keeps the
    // result independent of the machine's byte order.
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b) id.m_Bytes[w * 4 + b] = static_cast<unsigned char>(words[w] >> (24 - 8 * b));
    return id;
  }
  // The host passes identifiers as bare pointers to 16 bytes.
  bool Equals(const void* other) const { return other && std::memcmp(m_Bytes, other, 16) == 0; }
  // Points into this object and is not a C string: ids may contain zero bytes, as FUnknown's does,
  // so it must be compared over 16 bytes and never with strcmp.
  const char* Data() const { return reinterpret_cast<const char*>(m_Bytes); }
};

// Inheritance from it is not virtual, so a class with several interfaces holds several FUnknown
// subobjects, each with its own vtable pointer. That is why such a class must choose a base
// explicitly when it hands out an FUnknown pointer, and why a helper like ComponentBase overrides
// addRef and release once more to serve all its bases.
class FUnknown {
 public:
  // On success the returned pointer carries a reference that the caller must release. The pointer
  // stored in obj must be the one for the requested interface, since its vtable differs from those
  // of the object's other bases.
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  // Returns the count that remains. The caller must not touch the object through this reference
  // afterwards, as the last release may have destroyed it.
  virtual uint32 release() = 0;
  // Each derived interface hides this with its own iid. In a class with several interface bases
  // the bare name is ambiguous, so write the interface out, as in IEditController::iid.
  static constexpr VST3Id iid = VST3Id::FromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

// Both IComponent and IEditController extend this, so initialize and terminate come directly after
// the FUnknown slots in each. EditController inherits it twice, through ComponentBase and through
// IEditController; its own initialize and terminate override both copies, and without them the
// second copy would stay pure virtual.
class IPluginBase : public FUnknown {
 public:
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

class IBStream : public FUnknown {
 public:
  enum { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
  // The number of bytes moved is reported apart from the result, so a reader should compare it
  // with numBytes before using the buffer: a stream near its end can deliver fewer.
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  // pos is counted from the place that mode names, so it can be negative with kIBSeekCur or
  // kIBSeekEnd; result receives the new absolute position.
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// ---- Factory --------------------------------------------------------------------------------

struct PFactoryInfo {
  // The values are single bits to be joined: kClassesDiscardable with kUnicode gives 17. The fixed
  // int32 type matches the flags field.
  enum FactoryFlags : int32 {
    kNoFlags = 0,
    kClassesDiscardable = 1,
    kLicenseCheck = 2,
    kComponentNonDiscardable = 8,
    kUnicode = 16,
  };
  // Each text field includes its terminator, which leaves 63 characters here. The three arrays
  // fill 64 + 256 + 128 = 448 bytes, so flags follows without padding.
  char vendor[64];
  char url[256];
  char email[128];
  int32 flags;
};

struct PClassInfo {
  // The largest int32, used as a cardinality that means no limit on instances.
  enum : int32 { kManyInstances = 0x7FFFFFFF };
  // Raw identifier bytes, not text: copy and compare all 16 and do not stop at a zero.
  TUID cid;
  int32 cardinality;
  char category[32];
  char name[64];
};

// Begins with the same fields as PClassInfo, 16 + 4 + 32 + 64 = 116 bytes, and adds the rest
// behind them. Inserting a field before classFlags would break that shared prefix.
struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char category[32];
  char name[64];
  uint32 classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

// Follows the field order of PClassInfo2, but name, vendor and the two versions are UTF-16 and
// take twice the bytes. The offsets part ways after name, so filling this from a PClassInfo2 needs
// a conversion field by field, not a memcpy. The category fields stay 8-bit.
struct PClassInfoW {
  TUID cid;
  int32 cardinality;
  char category[32];
  char16 name[64];
  uint32 classFlags;
  char subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

// Valid indices run from 0 to countClasses() - 1. The later factory interfaces extend this one in
// a single chain, so their methods follow in further slots and one object pointer can serve all
// three ids.
class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 countClasses() = 0;
  virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
  // cid and iid each point at 16 raw bytes.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  // Gives the factory the host's context before objects exist; CPluginFactory keeps a reference to
  // it until it is replaced or set to null.
  virtual tresult setHostContext(FUnknown* context) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

// GetPluginFactory, ModuleEntry(void*) and ModuleExit() are the module's C entries.
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryFunc = bool (*)(void*);
using ModuleExitFunc = bool (*)();

// ---- Editor views -------------------------------------------------------------------------

// A view's rectangle; on Linux in pixels of the host's window.
struct ViewRect {
  // The default values make an empty rectangle. They do not affect the layout, so offsetof still
  // applies below.
  int32 left = 0;
  int32 top = 0;
  int32 right = 0;
  int32 bottom = 0;
  // The right edge lies just outside the view: left 10 and right 810 give a width of 800, not 801.
  // The result is negative if the edges are swapped.
  int32 getWidth() const { return right - left; }
  int32 getHeight() const { return bottom - top; }
};

// The platform type of a Linux host's parent: an X11 window id.
constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Needed ahead of its definition because the two classes name each other: setFrame takes an
// IPlugFrame and resizeView takes an IPlugView.
class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  // The type is a string, so compare its characters with kPlatformTypeX11EmbedWindowID; the host's
  // pointer is not the address of our constant.
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  // For X11 the window id itself is carried in the pointer's value, so parent must be converted to
  // an integer and never dereferenced.
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  // The rectangle goes both ways: the host proposes a size and the view may write back the nearest
  // one it accepts.
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

class IPlugFrame : public FUnknown {
 public:
  // The host may call the view's onSize before this returns, so the view's state must be
  // consistent when it asks for a resize.
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

namespace Linux {
using FileDescriptor = int;
using TimerInterval = uint64;

class IEventHandler : public FUnknown {
 public:
  // Receives the descriptor, so one handler can be registered for several and tell them apart. It
  // has no result through which to report a failure.
  virtual void onFDIsSet(FileDescriptor fd) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
};

class ITimerHandler : public FUnknown {
 public:
  virtual void onTimer() = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
};

// The host's UI loop, answered by the plug frame.
class IRunLoop : public FUnknown {
 public:
  // The descriptor is given only when registering; unregisterEventHandler identifies the
  // registration by the handler pointer alone, so the same pointer must be passed again.
  virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  // The timer repeats until it is unregistered: an interval of 40 asks for about 25 calls a
  // second.
  virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
};
}  // namespace Linux

namespace Vst {

using Steinberg::String128;
using Steinberg::TChar;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CtrlNumber = int16;
using ParamID = uint32;
using ParamValue = double;
using TSamples = int64;
using TQuarterNotes = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;

// MediaType, BusDirection and BusType are all plain int32, so the compiler accepts swapped
// arguments: kEvent, kOutput and kAux are each 1. Keep to the order media type, then direction,
// then index.
enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
// Decides which member of the AudioBusBuffers union is valid for a block.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// The infinite tail is the largest uint32, so test for it before doing arithmetic: adding even one
// sample wraps it to 0.
enum : uint32 { kNoTail = 0, kInfiniteTail = 0xFFFFFFFFu };
// Bits for restartComponent, so several changes can go in one call: kParamValuesChanged with
// kLatencyChanged gives 12.
enum RestartFlags : int32 {
  kReloadComponent = 1,
  kIoChanged = 2,
  kParamValuesChanged = 4,
  kLatencyChanged = 8,
  kParamTitlesChanged = 16,
  kMidiCCAssignmentChanged = 32,
};
// Continues after the MIDI controllers 0 to 127. kCountCtrlNumber is not a controller but the size
// of a table indexed 0 to 129.
enum ControllerNumbers : int16 { kAfterTouch = 128, kPitchBend = 129, kCountCtrlNumber = 130 };
namespace SpeakerArr {
constexpr SpeakerArrangement kEmpty = 0;
// One bit, so it counts as one channel, but its value is 524288 and not 1. The uint64 operand
// makes the shift 64 bits wide, as speaker bits may lie above bit 31.
constexpr SpeakerArrangement kMono = uint64{1} << 19;
// Bits 0 and 1, left and right. That GetChannelCount gives 2 comes from the two set bits, not from
// the value 3.
constexpr SpeakerArrangement kStereo = 3;
}  // namespace SpeakerArr
// Channels of an arrangement: one per set bit.
inline int32 GetChannelCount(SpeakerArrangement arrangement) { return __builtin_popcountll(arrangement); }

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

// The three int32 fields take 12 bytes, and 4 bytes of padding bring sampleRate to offset 16.
struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  // One bit per channel, channel 0 in the lowest: for a stereo bus 3 marks both channels as silent
  // and 2 only the second.
  uint64 silenceFlags;
  // Both members occupy the same 8 bytes, so nothing here tells which one applies; read it from
  // symbolicSampleSize. It points at an array of numChannels channel pointers.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

struct ProcessContext {
  // The first three bits describe the transport; the Valid bits say which fields below hold data.
  // A state of 0x602 means playing, with projectTimeMusic and tempo filled in, while the time
  // signature must not be read. No bit guards sampleRate or projectTimeSamples.
  enum StatesAndFlags : uint32 {
    kPlaying = 0x2,
    kCycleActive = 0x4,
    kRecording = 0x8,
    kSystemTimeValid = 0x100,
    kProjectTimeMusicValid = 0x200,
    kTempoValid = 0x400,
    kBarPositionValid = 0x800,
    kCycleValid = 0x1000,
    kTimeSigValid = 0x2000,
    kSmpteValid = 0x4000,
    kClockValid = 0x8000,
    kContTimeValid = 0x20000,
    kChordValid = 0x40000,
  };
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

// The order differs from NoteOffEvent: here tuning is at offset 4 and velocity at 8, there
// velocity is at 4 and tuning at 12. Reading one through the other's union member would mix up the
// values.
struct NoteOnEvent {
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  // Is -1 when the host assigns no id; a note is then matched by channel and pitch.
  int32 noteId;
};

struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};

struct DataEvent {
  enum DataTypes : uint32 { kMidiSysEx = 0 };
  uint32 size;
  uint32 type;
  // Only the pointer is part of the event, so copying an Event does not copy these bytes. Whoever
  // keeps the event beyond the process call must copy the size bytes as well.
  const uint8* bytes;
};

struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};

// The largest member of the event body (a note-expression text) sets its 24 bytes.
struct NoteExpressionTextEvent {
  // Three 4-byte fields, 4 bytes of padding and an 8-byte pointer make up the 24 bytes.
  uint32 typeId;
  int32 noteId;
  uint32 textLen;
  const TChar* text;
};

struct LegacyMIDICCOutEvent {
  // Unsigned so that kAfterTouch (128) and kPitchBend (129) fit; in an int8 they would turn
  // negative.
  uint8 controlNumber;
  int8 channel;
  int8 value;
  int8 value2;
};

struct Event {
  enum EventFlags : uint16 { kIsLive = 1, kUserReserved1 = 0x4000, kUserReserved2 = 0x8000 };
  enum EventTypes : uint16 {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    // The highest uint16 value, far from the consecutive numbers above, so a table indexed by type
    // is not practical.
    kLegacyMIDICCOutEvent = 65535,
  };
  int32 busIndex;
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  // Selects the union member and must be checked before the body is read. Types 4, 6 and 7 have no
  // member here, so a reader has to pass over them.
  uint16 type;
  // Starts at offset 24: the fields before it end at 20, and the pointers inside need 8-byte
  // alignment.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionTextEvent noteExpressionText;
    LegacyMIDICCOutEvent midiCCOut;
  };
};

struct ParameterInfo {
  enum ParameterFlags : int32 {
    kNoFlags = 0,
    kCanAutomate = 1,
    kIsReadOnly = 2,
    kIsWrapAround = 4,
    kIsList = 8,
    kIsHidden = 16,
    kIsProgramChange = 0x8000,
    kIsBypass = 0x10000,
  };
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Counts steps, not values: 0 is continuous, 1 is a switch, and 3 gives four values at 0, 1/3,
  // 2/3 and 1.
  int32 stepCount;
  // In the range 0 to 1; Parameter's constructor takes it over as the starting value.
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};

// The root unit has id 0 and names kNoParentUnitId as its parent, since 0 would make it its own
// parent. EditControllerEx1 starts with the root selected.
enum : int32 { kRootUnitId = 0, kNoParentUnitId = -1, kNoProgramListId = -1 };

// Holds the changes of one parameter within a block, each a value at a sample offset, so
// automation can take effect inside the block and not just at its start.
class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID getParameterId() = 0;
  virtual int32 getPointCount() = 0;
  virtual tresult getPoint(int32 index, int32* sampleOffset, ParamValue* value) = 0;
  virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32* index) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32 getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32 index) = 0;
  // Returns the queue to which the points are then added, and writes its position to index. The id
  // is passed by address, so it must be an lvalue.
  virtual IParamValueQueue* addParameterData(const ParamID* id, int32* index) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

class IEventList : public FUnknown {
 public:
  virtual int32 getEventCount() = 0;
  // Fills an Event owned by the caller; pointers inside it still refer to data owned elsewhere.
  virtual tresult getEvent(int32 index, Event* e) = 0;
  virtual tresult addEvent(Event* e) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  // May be 0 when a host only wants to deliver parameter changes, so process must still read the
  // queues then and leave the audio buffers alone.
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  // This and the other parameter, event and context pointers are optional, so test each for null
  // before use.
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

class IComponent : public IPluginBase {
 public:
  // An array parameter is really a char pointer: sizeof(classId) is 8 inside an implementation, so
  // the 16 bytes to write must be stated as sizeof(TUID).
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult setActive(TBool state) = 0;
  // IEditController declares setState and getState with the same signatures. A class deriving from
  // both interfaces would have one body for two different states, which is a reason to keep
  // component and controller apart.
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

// Does not extend IComponent, so a host holding a component obtains this through queryInterface,
// and the implementing object must answer for both ids.
class IAudioProcessor : public FUnknown {
 public:
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                     int32 numOuts) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) = 0;
  virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 getLatencySamples() = 0;
  // Called while the component is inactive, which makes it the place to allocate for
  // maxSamplesPerBlock rather than in process.
  virtual tresult setupProcessing(ProcessSetup* setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData* data) = 0;
  virtual uint32 getTailSamples() = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

class IComponentHandler : public FUnknown {
 public:
  // Opens an edit gesture that endEdit must close with the same id; the performEdit calls between
  // them let the host record one continuous change.
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32 flags) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

class IEditController : public IPluginBase {
 public:
  // Receives the component's saved state so that the controller can match its values, whereas
  // setState below restores the controller's own data.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo* info) = 0;
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) = 0;
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  // The caller takes over the returned view's reference; null means that there is no view, as in
  // EditController.
  virtual IPlugView* createView(FIDString name) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

class IComponentHandler3;
class IContextMenuTarget;

// The parameter under a point of the editor.
class IParameterFinder : public FUnknown {
 public:
  virtual tresult findParameter(int32 xPos, int32 yPos, ParamID* resultTag) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x0F618302, 0x215D4587, 0xA512073C, 0x77B9D383);
};

// A plain record despite its name: it has no vtable and no reference count, and it is copied by
// value.
struct IContextMenuItem {
  enum Flags : int32 {
    kIsSeparator = 1,
    kIsDisabled = 2,
    kIsChecked = 4,
    // Combines two bits, 8 | 2 = 10, as the group end does with 16 | 1 = 17. Test for the whole
    // value, (flags & 10) == 10, because flags & kIsGroupStart is also nonzero for an item that is
    // merely disabled.
    kIsGroupStart = 8 | kIsDisabled,
    kIsGroupEnd = 16 | kIsSeparator,
  };
  String128 name;
  int32 tag;
  int32 flags;
};

class IContextMenuTarget : public FUnknown {
 public:
  virtual tresult executeMenuItem(int32 tag) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);
};

class IContextMenu : public FUnknown {
 public:
  using Item = IContextMenuItem;
  virtual int32 getItemCount() = 0;
  virtual tresult getItem(int32 index, Item* item, IContextMenuTarget** target) = 0;
  virtual tresult addItem(const Item* item, IContextMenuTarget* target) = 0;
  virtual tresult removeItem(const Item* item, IContextMenuTarget* target) = 0;
  virtual tresult popup(UCoord x, UCoord y) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);
};

// Derives from FUnknown and not from IComponentHandler, so it has to be requested from the handler
// with queryInterface, and a host without context menus can decline.
class IComponentHandler3 : public FUnknown {
 public:
  // The parameter id is passed by address; the caller releases the menu.
  virtual IContextMenu* createContextMenu(IPlugView* plugView, const ParamID* paramID) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);
};

class IEditController2 : public FUnknown {
 public:
  virtual tresult setKnobMode(int32 mode) = 0;
  // With onlyCheck set the call just asks whether help exists and must not open anything;
  // openAboutBox follows the same rule.
  virtual tresult openHelp(TBool onlyCheck) = 0;
  virtual tresult openAboutBox(TBool onlyCheck) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

class IUnitInfo : public FUnknown {
 public:
  virtual int32 getUnitCount() = 0;
  virtual tresult getUnitInfo(int32 unitIndex, UnitInfo* info) = 0;
  virtual int32 getProgramListCount() = 0;
  virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo* info) = 0;
  virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
  virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId, String128 value) = 0;
  virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
  virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) = 0;
  virtual UnitID getSelectedUnit() = 0;
  virtual tresult selectUnit(UnitID unitId) = 0;
  virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID* unitId) = 0;
  virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

class IAttributeList : public FUnknown {
 public:
  using AttrID = const char*;
  virtual tresult setInt(AttrID id, int64 value) = 0;
  virtual tresult getInt(AttrID id, int64* value) = 0;
  virtual tresult setFloat(AttrID id, double value) = 0;
  virtual tresult getFloat(AttrID id, double* value) = 0;
  virtual tresult setString(AttrID id, const TChar* string) = 0;
  // sizeInBytes: the buffer's size in bytes (two per character).
  virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
  virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
  // Hands out a pointer instead of filling a buffer as getString does, so the bytes remain the
  // list's property and must be copied if they are needed after the list is gone.
  virtual tresult getBinary(AttrID id, const void** data, uint32* sizeInBytes) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

class IMessage : public FUnknown {
 public:
  virtual FIDString getMessageID() = 0;
  virtual void setMessageID(FIDString id) = 0;
  virtual IAttributeList* getAttributes() = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
};

class IConnectionPoint : public FUnknown {
 public:
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

class IMidiMapping : public FUnknown {
 public:
  // Asked by the host for a bus, channel and controller number, with kAfterTouch and kPitchBend
  // allowed too; id holds an answer only when the result is kResultTrue.
  virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                              ParamID* id) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
};

class IHostApplication : public FUnknown {
 public:
  virtual tresult getName(String128 name) = 0;
  // Both ids are non-const char pointers, unlike the factory's createInstance, so the const
  // pointer from VST3Id::Data() does not fit; copy the bytes into a local TUID first.
  virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
};

namespace ChannelContext {
class IInfoListener : public FUnknown {
 public:
  virtual tresult setChannelContextInfos(IAttributeList* list) = 0;
  static constexpr VST3Id iid = VST3Id::FromWords(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
};
// Keys for the attribute list passed to setChannelContextInfos. The spelling, including the space,
// must match the host's because lists look up attributes by text.
constexpr const char* kChannelNameKey = "channel name";
constexpr const char* kChannelColorKey = "channel color";
}  // namespace ChannelContext

}  // namespace Vst

// ---- Layout checks (sizes and offsets the hosts rely on) ----------------------------------

static_assert(sizeof(TUID) == 16 && sizeof(String128) == 256 && sizeof(TBool) == 1);
static_assert(sizeof(ViewRect) == 16 && offsetof(ViewRect, top) == 4 && offsetof(ViewRect, right) == 8 &&
              offsetof(ViewRect, bottom) == 12);
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
// Shows the effect of the wide text: name ends at 52 + 128 = 180, and the last field begins at 568
// and ends at 568 + 128 = 696.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

namespace Vst {
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12 && offsetof(RoutingInfo, channel) == 8);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// The five int32 fields end at 20, so inputs begins at 24, and the seven pointers reach 24 + 7 * 8
// = 80.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numInputs) == 12 &&
              offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);
// The last field ends at 108; the 8-byte alignment of the doubles rounds the size up to 112.
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, projectTimeSamples) == 16 && offsetof(ProcessContext, systemTime) == 24 &&
              offsetof(ProcessContext, continousTimeSamples) == 32 && offsetof(ProcessContext, projectTimeMusic) == 40 &&
              offsetof(ProcessContext, barPositionMusic) == 48 && offsetof(ProcessContext, cycleStartMusic) == 56 &&
              offsetof(ProcessContext, cycleEndMusic) == 64 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, timeSigNumerator) == 80 && offsetof(ProcessContext, timeSigDenominator) == 84 &&
              offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, smpteOffsetSubframes) == 92 &&
              offsetof(ProcessContext, frameRate) == 96 && offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(Event) == 48 && offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 &&
              offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);
// Adds the body's offset to the field's, giving positions within the whole Event: pitch is 24 + 2
// = 26. A change in the header or in the body is caught either way.
static_assert(offsetof(Event, noteOn) + offsetof(NoteOnEvent, pitch) == 26 &&
              offsetof(Event, noteOn) + offsetof(NoteOnEvent, tuning) == 28 &&
              offsetof(Event, noteOn) + offsetof(NoteOnEvent, velocity) == 32 &&
              offsetof(Event, noteOn) + offsetof(NoteOnEvent, length) == 36 &&
              offsetof(Event, noteOn) + offsetof(NoteOnEvent, noteId) == 40);
static_assert(offsetof(Event, noteOff) + offsetof(NoteOffEvent, velocity) == 28 &&
              offsetof(Event, noteOff) + offsetof(NoteOffEvent, noteId) == 32 &&
              offsetof(Event, noteOff) + offsetof(NoteOffEvent, tuning) == 36);
static_assert(offsetof(Event, data) + offsetof(DataEvent, type) == 28 && offsetof(Event, data) + offsetof(DataEvent, bytes) == 32);
static_assert(offsetof(Event, polyPressure) + offsetof(PolyPressureEvent, pressure) == 28 &&
              offsetof(Event, polyPressure) + offsetof(PolyPressureEvent, noteId) == 32);
static_assert(offsetof(Event, midiCCOut) + offsetof(LegacyMIDICCOutEvent, channel) == 25 &&
              offsetof(Event, midiCCOut) + offsetof(LegacyMIDICCOutEvent, value2) == 27);
// Three texts of 256 bytes after the id put stepCount at 4 + 768 = 772, so the double lands on
// 776, a multiple of 8, without padding.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 && offsetof(ParameterInfo, unitId) == 784 &&
              offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(IContextMenuItem) == 264 && offsetof(IContextMenuItem, tag) == 256 &&
              offsetof(IContextMenuItem, flags) == 260);
}  // namespace Vst

}  // namespace Steinberg
