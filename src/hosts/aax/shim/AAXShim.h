#pragma once
// The AAX platform layer on Linux, where no AAX host or SDK exists: our own small stand-in
// for the calls the adapter makes, written as recording doubles so that tests can see
// what the adapter declared and did. Registration descriptors record their declarations;
// the effect-parameters base keeps a reference count, a controller, a parameter manager,
// a packet dispatcher and one default chunk of its own.
//
// Results: 0 success; the negative codes below are the ones this layer answers itself.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;
using AAX_CFieldIndex = int32_t;
using AAX_CParamID = const char*;

constexpr AAX_Result AAX_SUCCESS = 0;
constexpr AAX_Result AAX_ERROR_NO_SUCH_PARAMETER = -20001;
constexpr AAX_Result AAX_ERROR_NO_SUCH_CHUNK = -20002;
constexpr AAX_Result AAX_ERROR_NULL_ARGUMENT = -20003;
constexpr AAX_Result AAX_ERROR_FAILED = -20004;
constexpr AAX_Result AAX_ERROR_BAD_CHUNK = -20008;

constexpr AAX_CTypeID AAX_FourChar(char a, char b, char c, char d) {
  return (AAX_CTypeID(uint8_t(a)) << 24) | (AAX_CTypeID(uint8_t(b)) << 16) | (AAX_CTypeID(uint8_t(c)) << 8) |
         AAX_CTypeID(uint8_t(d));
}

// The bypass parameter's identifier.
constexpr const char* cDefaultMasterBypassID = "MasterBypassID";

// Stem formats: layout index × 65536 + channel count.
constexpr int32_t AAX_StemFormat(int32_t layout, int32_t channels) { return layout * 65536 + channels; }
constexpr int32_t AAX_eStemFormat_None = AAX_StemFormat(-100, 0);

enum AAX_EParameterType : int32_t { AAX_eParameterType_Discrete = 0, AAX_eParameterType_Continuous = 1 };
enum AAX_EUpdateSource : int32_t { AAX_eUpdateSource_Unspecified = 0, AAX_eUpdateSource_Parameter = 1 };

// Notifications the host sends an effect.
constexpr AAX_CTypeID AAX_eNotificationEvent_EnteringOfflineMode = AAX_FourChar('A', 'X', 'o', 'f');
constexpr AAX_CTypeID AAX_eNotificationEvent_ExitingOfflineMode = AAX_FourChar('A', 'X', 'o', 'x');
constexpr AAX_CTypeID AAX_eNotificationEvent_TrackNameChanged = AAX_FourChar('A', 'X', 't', 'n');
constexpr AAX_CTypeID AAX_eNotificationEvent_SideChainBeingConnected = AAX_FourChar('A', 'X', 's', 'p');

// ---- Text --------------------------------------------------------------------------------------

class AAX_IString {
 public:
  AAX_IString() = default;
  explicit AAX_IString(std::string text) : m_Text(std::move(text)) {}
  void Set(const char* text) { m_Text = text ? text : ""; }
  const char* Get() const { return m_Text.c_str(); }
  uint32_t Length() const { return static_cast<uint32_t>(m_Text.size()); }

 private:
  std::string m_Text;
};

// ---- State chunk ----------------------------------------------------------------------------------

// A chunk as the host hands it: a 56-byte header, then fSize bytes of data. The host gives
// fSize as the room of the data area when it asks for a chunk.
struct AAX_SPlugInChunkHeader {
  int32_t fSize;
  int32_t fVersion;
  AAX_CTypeID fManufacturerID;
  AAX_CTypeID fProductID;
  AAX_CTypeID fPlugInID;
  AAX_CTypeID fChunkID;
  char fName[32];
};
struct AAX_SPlugInChunk : AAX_SPlugInChunkHeader {
  char fData[1];
};
static_assert(sizeof(AAX_SPlugInChunkHeader) == 56, "chunk data starts at byte 56");
// The data area (the record declares one byte of it; the host allocates fSize).
inline char* AAX_ChunkData(AAX_SPlugInChunk* chunk) {
  return reinterpret_cast<char*>(chunk) + sizeof(AAX_SPlugInChunkHeader);
}
inline const char* AAX_ChunkData(const AAX_SPlugInChunk* chunk) {
  return reinterpret_cast<const char*>(chunk) + sizeof(AAX_SPlugInChunkHeader);
}

// A 32-bit truth value of the host's records.
using AAX_CBoolean = uint32_t;

// One MIDI message to or from the host, at a sample position of the block: 16 bytes.
struct AAX_CMidiPacket {
  uint32_t mTimestamp;
  uint32_t mLength;
  uint8_t mData[4];
  AAX_CBoolean mIsImmediate;
};
static_assert(sizeof(AAX_CMidiPacket) == 16, "a MIDI packet is 16 bytes");

// The packets a MIDI node holds for the current block.
struct AAX_CMidiStream {
  uint32_t mBufferSize;  // packets in mBuffer
  AAX_CMidiPacket* mBuffer;
};

// A MIDI node of an algorithm context. An input node's buffer holds what the host delivers
// for the block (the host fills it before the block); an output node takes the packets the
// algorithm posts, in a fixed room (nothing is allocated on the real-time thread; a packet
// beyond the room is refused).
class AAX_IMIDINode {
 public:
  static constexpr size_t kPostRoom = 4096;
  AAX_IMIDINode() : m_Posted(new AAX_CMidiPacket[kPostRoom]) {}
  AAX_IMIDINode(const AAX_IMIDINode&) = delete;
  AAX_IMIDINode& operator=(const AAX_IMIDINode&) = delete;
  AAX_CMidiStream* GetNodeBuffer() { return &m_Stream; }
  AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet);
  // What was posted since the last ClearPosted, in posting order.
  const AAX_CMidiPacket* GetPosted() const { return m_Posted.get(); }
  size_t GetPostedCount() const { return m_PostedCount; }
  void ClearPosted() { m_PostedCount = 0; }

  AAX_CMidiStream m_Stream{0, nullptr};

 private:
  std::unique_ptr<AAX_CMidiPacket[]> m_Posted;
  size_t m_PostedCount = 0;
};

// ---- Registration -------------------------------------------------------------------------------

class AAX_IPropertyMap {
 public:
  void AddProperty(uint32_t property, int64_t value) { m_Properties.emplace_back(property, value); }
  // False when the property was never set; the last setting wins.
  bool GetProperty(uint32_t property, int64_t* value) const;
  const std::vector<std::pair<uint32_t, int64_t>>& GetAll() const { return m_Properties; }

 private:
  std::vector<std::pair<uint32_t, int64_t>> m_Properties;
};

using AAX_CProcessProc = void (*)(void* const* first, void* const* last);

// One declared context field of an algorithm component.
struct AAX_SFieldDeclaration {
  enum Kind { AudioIn, AudioOut, SideChainIn, AuxOutputStem, BufferLength, DataInPort, PrivateData, MIDINode };
  AAX_SFieldDeclaration(Kind kind, AAX_CFieldIndex field) : m_Kind(kind), m_Field(field) {}
  Kind m_Kind;
  AAX_CFieldIndex m_Field;
  int64_t m_Size = 0;      // port packet size, private data size
  int32_t m_Type = 0;      // port type, MIDI node type, stem format
  uint32_t m_Options = 0;  // private data options, MIDI channel mask
  std::string m_Name;
};

class AAX_IComponentDescriptor {
 public:
  AAX_Result AddAudioIn(AAX_CFieldIndex field) { return Add({AAX_SFieldDeclaration::AudioIn, field}); }
  AAX_Result AddAudioOut(AAX_CFieldIndex field) { return Add({AAX_SFieldDeclaration::AudioOut, field}); }
  AAX_Result AddSideChainIn(AAX_CFieldIndex field) { return Add({AAX_SFieldDeclaration::SideChainIn, field}); }
  AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, int32_t stemFormat, const char* name);
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) { return Add({AAX_SFieldDeclaration::BufferLength, field}); }
  AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t portType);
  AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, uint32_t options);
  AAX_Result AddMIDINode(AAX_CFieldIndex field, int32_t nodeType, const char* name, uint32_t channelMask);
  // Owned by this descriptor; null when the test made it refuse.
  AAX_IPropertyMap* NewPropertyMap();
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties, void* initProc,
                                   void* backgroundProc);

  const std::vector<AAX_SFieldDeclaration>& GetFields() const { return m_Fields; }
  const AAX_SFieldDeclaration* FindField(AAX_CFieldIndex field) const;
  AAX_CProcessProc GetProcessProc() const { return m_ProcessProc; }
  const AAX_IPropertyMap* GetProcessProperties() const { return m_ProcessProperties; }

 private:
  AAX_Result Add(AAX_SFieldDeclaration declaration);
  std::vector<AAX_SFieldDeclaration> m_Fields;
  std::vector<std::unique_ptr<AAX_IPropertyMap>> m_Maps;
  AAX_CProcessProc m_ProcessProc = nullptr;
  const AAX_IPropertyMap* m_ProcessProperties = nullptr;
};

class AAX_IEffectDescriptor {
 public:
  // Owned by this descriptor until added; null when m_RefuseComponents is set.
  AAX_IComponentDescriptor* NewComponentDescriptor();
  AAX_Result AddComponent(AAX_IComponentDescriptor* component);
  AAX_Result AddName(const char* name);
  AAX_Result AddProcPtr(void* proc, int32_t procID);

  bool m_RefuseComponents = false;
  std::vector<std::string> m_Names;
  std::vector<std::pair<int32_t, void*>> m_ProcPtrs;
  std::vector<AAX_IComponentDescriptor*> m_Components;

 private:
  std::vector<std::unique_ptr<AAX_IComponentDescriptor>> m_Made;
};

class AAX_ICollection {
 public:
  // Owned by this collection; null when m_RefuseDescriptors is set.
  AAX_IEffectDescriptor* NewDescriptor();
  AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor);
  AAX_Result SetManufacturerName(const char* name);
  AAX_Result AddPackageName(const char* name);
  AAX_Result SetPackageVersion(uint32_t version);

  bool m_RefuseDescriptors = false;
  std::vector<std::pair<std::string, AAX_IEffectDescriptor*>> m_Effects;
  std::string m_ManufacturerName;
  std::vector<std::string> m_PackageNames;
  uint32_t m_PackageVersion = 0;

 private:
  std::vector<std::unique_ptr<AAX_IEffectDescriptor>> m_Made;
};

// ---- Parameters -----------------------------------------------------------------------------------

template <class T>
class AAX_CBinaryTaperDelegate {
 public:
  double Normalize(T value) const { return value ? 1.0 : 0.0; }
  T Denormalize(double normalized) const { return normalized >= 0.5; }
};

template <class T>
class AAX_CLinearTaperDelegate {
 public:
  AAX_CLinearTaperDelegate(T minimum, T maximum) : m_Minimum(minimum), m_Maximum(maximum) {}
  double Normalize(T value) const {
    if (!(m_Maximum > m_Minimum)) return 0;
    const double normalized = (double(value) - m_Minimum) / (double(m_Maximum) - m_Minimum);
    return normalized == normalized ? normalized : 0;
  }
  T Denormalize(double normalized) const { return static_cast<T>(m_Minimum + normalized * (m_Maximum - m_Minimum)); }

 private:
  T m_Minimum;
  T m_Maximum;
};

template <class T>
class AAX_CBinaryDisplayDelegate {
 public:
  AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : m_False(falseText), m_True(trueText) {}
  std::string ValueToString(T value) const { return value ? m_True : m_False; }

 private:
  std::string m_False;
  std::string m_True;
};

template <class T>
class AAX_CNumberDisplayDelegate {
 public:
  explicit AAX_CNumberDisplayDelegate(int precision) : m_Precision(precision) {}
  std::string ValueToString(T value) const {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", m_Precision < 0 ? 0 : (m_Precision > 20 ? 20 : m_Precision), double(value));
    return text;
  }
  int GetPrecision() const { return m_Precision; }

 private:
  int m_Precision;
};

class AAX_IParameter {
 public:
  AAX_IParameter(std::string identifier, std::string name, bool automatable)
      : m_Identifier(std::move(identifier)), m_Name(std::move(name)), m_Automatable(automatable) {}
  virtual ~AAX_IParameter() = default;
  const std::string& Identifier() const { return m_Identifier; }
  const std::string& Name() const { return m_Name; }
  bool Automatable() const { return m_Automatable; }
  double GetNormalizedValue() const { return m_Normalized; }
  void SetNormalizedValue(double value) { m_Normalized = value < 0 ? 0 : (value > 1 ? 1 : value); }
  virtual double GetNormalizedDefaultValue() const = 0;
  // The display delegate's text of the current value.
  virtual std::string GetValueString() const = 0;
  void SetNumberOfSteps(uint32_t steps) { m_Steps = steps; }
  uint32_t GetNumberOfSteps() const { return m_Steps; }
  void SetType(AAX_EParameterType type) { m_Type = type; }
  AAX_EParameterType GetType() const { return m_Type; }

 private:
  std::string m_Identifier;
  std::string m_Name;
  bool m_Automatable;
  double m_Normalized = 0;
  uint32_t m_Steps = 0;
  AAX_EParameterType m_Type = AAX_eParameterType_Continuous;
};

template <class T>
class AAX_CParameter;

template <>
class AAX_CParameter<bool> : public AAX_IParameter {
 public:
  AAX_CParameter(const char* identifier, const char* name, bool defaultValue, AAX_CBinaryTaperDelegate<bool> taper,
                 AAX_CBinaryDisplayDelegate<bool> display, bool automatable)
      : AAX_IParameter(identifier, name, automatable), m_Default(defaultValue), m_Taper(taper), m_Display(display) {
    SetNormalizedValue(m_Taper.Normalize(defaultValue));
  }
  double GetNormalizedDefaultValue() const override { return m_Taper.Normalize(m_Default); }
  std::string GetValueString() const override { return m_Display.ValueToString(GetValue()); }
  bool GetValue() const { return m_Taper.Denormalize(GetNormalizedValue()); }
  void SetValueWithBool(bool value) { SetNormalizedValue(m_Taper.Normalize(value)); }

 private:
  bool m_Default;
  AAX_CBinaryTaperDelegate<bool> m_Taper;
  AAX_CBinaryDisplayDelegate<bool> m_Display;
};

template <>
class AAX_CParameter<float> : public AAX_IParameter {
 public:
  AAX_CParameter(const char* identifier, const char* name, float defaultValue, AAX_CLinearTaperDelegate<float> taper,
                 AAX_CNumberDisplayDelegate<float> display, bool automatable)
      : AAX_IParameter(identifier, name, automatable), m_Default(defaultValue), m_Taper(taper), m_Display(display) {
    SetNormalizedValue(m_Taper.Normalize(defaultValue));
  }
  double GetNormalizedDefaultValue() const override { return m_Taper.Normalize(m_Default); }
  std::string GetValueString() const override { return m_Display.ValueToString(GetValue()); }
  float GetValue() const { return m_Taper.Denormalize(GetNormalizedValue()); }
  float GetDefaultValue() const { return m_Default; }
  void SetValueWithFloat(float value) { SetNormalizedValue(m_Taper.Normalize(value)); }
  const AAX_CNumberDisplayDelegate<float>& GetDisplay() const { return m_Display; }

 private:
  float m_Default;
  AAX_CLinearTaperDelegate<float> m_Taper;
  AAX_CNumberDisplayDelegate<float> m_Display;
};

class AAX_CParameterManager {
 public:
  // Takes ownership.
  void AddParameter(AAX_IParameter* parameter) { m_Parameters.emplace_back(parameter); }
  // Null when no parameter has that identifier.
  AAX_IParameter* GetParameterByID(const char* identifier) const;
  int32_t NumParameters() const { return static_cast<int32_t>(m_Parameters.size()); }
  AAX_IParameter* GetParameter(int32_t index) const {
    return index >= 0 && index < NumParameters() ? m_Parameters[static_cast<size_t>(index)].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<AAX_IParameter>> m_Parameters;
};

// One packet posted to the algorithm: its field and its four bytes (the value as float).
struct AAX_SPacket {
  AAX_CFieldIndex m_Field;
  float m_Value;
};

class AAX_CPacketDispatcher {
 public:
  using Generator = AAX_Result (*)(const AAX_IParameter& parameter, AAX_SPacket& packet);
  AAX_Result RegisterPacket(const char* identifier, AAX_CFieldIndex field, Generator generator);
  // Posts the packets registered for the identifier.
  void Dispatch(const AAX_IParameter& parameter);
  const std::vector<AAX_SPacket>& GetPosted() const { return m_Posted; }
  static AAX_Result GenerateSingleValuePacket(const AAX_IParameter& parameter, AAX_SPacket& packet);

 private:
  struct Registration {
    std::string m_Identifier;
    AAX_CFieldIndex m_Field;
    Generator m_Generator;
  };
  std::vector<Registration> m_Registrations;
  std::vector<AAX_SPacket> m_Posted;
};

// ---- Transport -------------------------------------------------------------------------------------

// Ticks of the host's musical position per quarter note.
constexpr int64_t AAX_kTicksPerQuarter = 960000;

// The host's transport as the real-time thread reads it. The host sets the fields between
// blocks; a call whose bit (1 << its number below) is set in m_Failing answers -20004 and
// leaves its outputs alone.
class AAX_VTransport {
 public:
  enum Call : uint32_t { kSampleLocation, kTempo, kTickPosition, kMeter, kLoop, kPlaying };
  AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const;
  AAX_Result GetCurrentTempo(double* beatsPerMinute) const;
  AAX_Result GetCurrentTickPosition(int64_t* ticks) const;
  AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const;
  AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* startTicks, int64_t* endTicks) const;
  AAX_Result IsTransportPlaying(bool* playing) const;

  int64_t m_SampleLocation = 0;
  double m_Tempo = 120.0;
  int64_t m_Ticks = 0;
  int32_t m_Numerator = 4;
  int32_t m_Denominator = 4;
  bool m_Looping = false;
  int64_t m_LoopStart = 0;
  int64_t m_LoopEnd = 0;
  bool m_Playing = false;
  uint32_t m_Failing = 0;

 private:
  bool Fails(Call call) const { return (m_Failing >> call) & 1u; }
};

// Inline: the real-time thread reads the transport every block.
inline AAX_Result AAX_VTransport::GetCurrentNativeSampleLocation(int64_t* location) const {
  if (!location) return AAX_ERROR_NULL_ARGUMENT;
  if (Fails(kSampleLocation)) return AAX_ERROR_FAILED;
  *location = m_SampleLocation;
  return AAX_SUCCESS;
}

inline AAX_Result AAX_VTransport::GetCurrentTempo(double* beatsPerMinute) const {
  if (!beatsPerMinute) return AAX_ERROR_NULL_ARGUMENT;
  if (Fails(kTempo)) return AAX_ERROR_FAILED;
  *beatsPerMinute = m_Tempo;
  return AAX_SUCCESS;
}

inline AAX_Result AAX_VTransport::GetCurrentTickPosition(int64_t* ticks) const {
  if (!ticks) return AAX_ERROR_NULL_ARGUMENT;
  if (Fails(kTickPosition)) return AAX_ERROR_FAILED;
  *ticks = m_Ticks;
  return AAX_SUCCESS;
}

inline AAX_Result AAX_VTransport::GetCurrentMeter(int32_t* numerator, int32_t* denominator) const {
  if (!numerator || !denominator) return AAX_ERROR_NULL_ARGUMENT;
  if (Fails(kMeter)) return AAX_ERROR_FAILED;
  *numerator = m_Numerator;
  *denominator = m_Denominator;
  return AAX_SUCCESS;
}

inline AAX_Result AAX_VTransport::GetCurrentLoopPosition(bool* looping, int64_t* startTicks, int64_t* endTicks) const {
  if (!looping || !startTicks || !endTicks) return AAX_ERROR_NULL_ARGUMENT;
  if (Fails(kLoop)) return AAX_ERROR_FAILED;
  *looping = m_Looping;
  *startTicks = m_LoopStart;
  *endTicks = m_LoopEnd;
  return AAX_SUCCESS;
}

inline AAX_Result AAX_VTransport::IsTransportPlaying(bool* playing) const {
  if (!playing) return AAX_ERROR_NULL_ARGUMENT;
  if (Fails(kPlaying)) return AAX_ERROR_FAILED;
  *playing = m_Playing;
  return AAX_SUCCESS;
}

// ---- Host controller --------------------------------------------------------------------------------

class AAX_CEffectParameters;

// What the host tells an instance and what the instance tells the host, recorded.
class AAX_IController {
 public:
  AAX_Result GetSampleRate(float* rate) const {
    *rate = m_SampleRate;
    return AAX_SUCCESS;
  }
  AAX_Result GetInputStemFormat(int32_t* format) const {
    *format = m_InputStemFormat;
    return AAX_SUCCESS;
  }
  AAX_Result GetOutputStemFormat(int32_t* format) const {
    *format = m_OutputStemFormat;
    return AAX_SUCCESS;
  }
  AAX_Result SetSignalLatency(int32_t samples) {
    m_Latencies.push_back(samples);
    return AAX_SUCCESS;
  }
  // A parameter change posted by the instance; with m_Echo the host answers at once with
  // UpdateParameterNormalizedValue, as a host does after taking the change.
  void PostSetValueRequest(AAX_CEffectParameters& effect, const char* identifier, double value);
  void PostTouch(const char* identifier, bool touched) { m_Touches.emplace_back(identifier, touched); }

  // The transport the instance reads on the real-time thread.
  AAX_VTransport m_Transport;
  float m_SampleRate = 48000.0f;
  int32_t m_InputStemFormat = AAX_StemFormat(1, 2);
  int32_t m_OutputStemFormat = AAX_StemFormat(1, 2);
  bool m_Echo = false;
  // Runs after a posted change is recorded (before the echo), on the posting thread.
  std::function<void()> m_OnPost;
  std::vector<int32_t> m_Latencies;
  std::vector<std::pair<std::string, double>> m_Posted;
  std::vector<std::pair<std::string, bool>> m_Touches;
};

// ---- Effect parameters ----------------------------------------------------------------------------

class AAX_CEffectParameters {
 public:
  AAX_CEffectParameters() = default;
  virtual ~AAX_CEffectParameters() = default;
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  // Reference counting: the creator holds the first reference; the last release deletes.
  uint32_t AddReference() { return ++m_References; }
  uint32_t Release();

  // The host attaches its controller, then the effect initialises.
  AAX_Result Initialize(AAX_IController* controller);

  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
  virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size);

  // Parameters.
  virtual AAX_Result GetNumberOfParameters(int32_t* count) const;
  virtual AAX_Result GetMasterBypassParameter(AAX_IString* identifier) const;
  virtual AAX_Result GetParameterName(AAX_CParamID identifier, AAX_IString* name) const;
  virtual AAX_Result GetParameterNameOfLength(AAX_CParamID identifier, AAX_IString* name, int32_t length) const;
  virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID identifier, double* value) const;
  virtual AAX_Result GetParameterStringFromValue(AAX_CParamID identifier, double value, AAX_IString* text,
                                                 int32_t length) const;
  virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const;
  // Sets the parameter and posts the change to the host.
  virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double value);
  virtual AAX_Result SetParameterNormalizedRelative(AAX_CParamID identifier, double delta);
  // The host's confirmed value: stored in the parameter and sent to the algorithm.
  virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double value, AAX_EUpdateSource source);
  virtual AAX_Result TouchParameter(AAX_CParamID identifier);
  virtual AAX_Result ReleaseParameter(AAX_CParamID identifier);
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const;

  // Chunks: the base has one, the parameter values in manager order.
  virtual AAX_Result GetNumberOfChunks(int32_t* count) const;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* identifier) const;
  virtual AAX_Result GetChunkSize(AAX_CTypeID identifier, uint32_t* size) const;
  virtual AAX_Result GetChunk(AAX_CTypeID identifier, AAX_SPlugInChunk* chunk) const;
  virtual AAX_Result SetChunk(AAX_CTypeID identifier, const AAX_SPlugInChunk* chunk);

  AAX_IController* Controller() const { return m_Controller; }
  // The host's transport; null before the controller is attached.
  const AAX_VTransport* Transport() const { return m_Controller ? &m_Controller->m_Transport : nullptr; }
  AAX_CParameterManager& ParameterManager() { return mParameterManager; }
  AAX_CPacketDispatcher& PacketDispatcher() { return mPacketDispatcher; }

  static constexpr AAX_CTypeID kBaseChunkID = AAX_FourChar('B', 'a', 's', 'e');

 protected:
  AAX_CParameterManager mParameterManager;
  AAX_CPacketDispatcher mPacketDispatcher;
  AAX_IController* m_Controller = nullptr;

 private:
  std::atomic<uint32_t> m_References{1};
};

// ---- GUI ---------------------------------------------------------------------------------------------

// A size in host points: vertical first.
struct AAX_Point {
  float vert;
  float horz;
};

// Kinds of native view a host gives. On Linux a host hands the view kind 1 with its own
// native window (the X11 window id, or a headless screen's parent view) where macOS
// hands an NSView.
enum AAX_EViewContainer_Type : int32_t {
  AAX_eViewContainer_Type_NULL = 0,
  AAX_eViewContainer_Type_NSView = 1,
  AAX_eViewContainer_Type_UIView = 2,
  AAX_eViewContainer_Type_HWND = 3,
};

// Modifier bits of the host's mouse handling.
enum AAX_EModifiers : uint32_t {
  AAX_eModifiers_Shift = 0x01,
  AAX_eModifiers_Control = 0x02,
  AAX_eModifiers_Option = 0x04,
  AAX_eModifiers_Command = 0x08,
  AAX_eModifiers_SecondaryButton = 0x10,
};

// The host's view a GUI is shown in, with what the GUI asked of it recorded.
class AAX_IViewContainer {
 public:
  AAX_IViewContainer(int32_t type, void* view) : m_Type(type), m_View(view) {}
  int32_t GetType() const { return m_Type; }
  void* GetPtr() const { return m_View; }
  // The modifier keys held now (m_Modifiers).
  AAX_Result GetModifiers(uint32_t* modifiers) const;
  AAX_Result SetViewSize(AAX_Point& size);
  // The host's own handling of a click on a parameter's control (automation modes,
  // its menus).
  AAX_Result HandleParameterMouseDown(AAX_CParamID identifier, uint32_t modifiers);
  AAX_Result HandleParameterMouseUp(AAX_CParamID identifier, uint32_t modifiers);

  struct MouseCall {
    bool m_Down;
    std::string m_Identifier;
    uint32_t m_Modifiers;
  };
  uint32_t m_Modifiers = 0;
  std::vector<AAX_Point> m_Sizes;
  std::vector<MouseCall> m_MouseCalls;

 private:
  int32_t m_Type;
  void* m_View;
};

// The base of an instance's GUI object. The host makes it with the GUI creator the effect
// registered, binds it to the instance's effect-parameters object (Initialize, which then
// has the contents made), gives it a view (SetViewContainer, which has the container made)
// and takes the view away again (SetViewContainer(nullptr)). Reference counted like the
// effect-parameters object.
class AAX_CEffectGUI {
 public:
  AAX_CEffectGUI() = default;
  virtual ~AAX_CEffectGUI() = default;
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  uint32_t AddReference() { return ++m_References; }
  uint32_t Release();

  // Binds the instance, then CreateViewContents. A null instance answers -20003.
  AAX_Result Initialize(AAX_CEffectParameters* effect);
  // Takes the view away (as SetViewContainer(nullptr)); the binding stays.
  AAX_Result Uninitialize();
  // A view: kept, then CreateViewContainer. Null: DeleteViewContainer while a view is
  // kept, then the view is forgotten.
  AAX_Result SetViewContainer(AAX_IViewContainer* container);

  // The size the GUI wants in points; the base has none (-20004).
  virtual AAX_Result GetViewSize(AAX_Point* size) const;
  virtual AAX_Result ParameterUpdated(AAX_CParamID) { return AAX_SUCCESS; }
  virtual AAX_Result SetControlHighlightInfo(AAX_CParamID, bool, int32_t) { return AAX_SUCCESS; }
  virtual void CreateViewContents() {}
  virtual void CreateViewContainer() {}
  virtual void DeleteViewContainer() {}

  AAX_CEffectParameters* GetEffectParameters() const { return m_Effect; }
  AAX_IViewContainer* GetViewContainer() const { return m_ViewContainer; }

 private:
  AAX_CEffectParameters* m_Effect = nullptr;
  AAX_IViewContainer* m_ViewContainer = nullptr;
  std::atomic<uint32_t> m_References{1};
};
