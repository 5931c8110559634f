#pragma once
// MAudioPluginAAXAdapter: one plug-in instance as an AAX host sees it. The one object is
// the host's effect-parameters object and, through MAudioPluginInterface, the owner of the
// plug-in; it publishes the plug-in's parameters as AAX parameters plus the master bypass,
// answers and applies parameter changes in both directions, hands out and takes the state
// chunk and follows the host's notifications.
//
// Parameter identifiers: the decimal text of the plug-in's parameter index ("0", "1", …)
// and "MasterBypassID" for the bypass. An identifier is read as a whole: anything other
// than the bypass identifier or a plain decimal number ("", "foo", "3x", "-1") names no
// parameter (empty text, value 0, no change).
//
// Chunks: the base's own chunks come first, then the state chunk 'Trnw' (the bytes of
// SaveSettings). GetChunkSize serialises and keeps the bytes for the GetChunk that
// follows; a GetChunk alone serialises afresh. A host chunk whose room (fSize) is smaller
// than the state gets nothing and the answer -20004.
//
// Threads: [main-thread] construction, destruction and every host call of this class
// (parameters, chunks, notifications, EffectInit, ResetFieldData) hold the library's main
// lock (MMainThread.h), so none runs beside a pass of the message thread, which runs the
// interface's timer. The first adapter starts the message thread and the last one joins
// it. [audio-thread] The processing callback takes no main lock; the outgoing MIDI list is
// only tried under the MIDI lock (GenerateMIDIEvent appends, the end of the block posts and
// empties it), never waited for. Parameter questions only try the plug-in's parameter lock
// (busy: empty text, value 0); EffectInit and TouchAutomation wait for it. [main-thread]
// The GUI object (MAAXGUI.h) and ChangeEditorSize.
#include <atomic>
#include <cstdint>
#include <vector>

#include "hosts/aax/shim/AAXShim.h"
#include "io/MStream.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "plugin/MAudioPluginInterface.h"

class MAudioPlugin;
class MAAXGUI;
struct MAAXContext;

class MAudioPluginAAXAdapter : public AAX_CEffectParameters, public MAudioPluginInterface {
 public:
  static constexpr AAX_CTypeID kStateChunkID = AAX_FourChar('T', 'r', 'n', 'w');
  static constexpr int32_t kPrivateDataField = 7;
  static constexpr int32_t kBypassPortField = 4;
  // Room reserved for the outgoing MIDI of one block; the audio thread never grows it.
  static constexpr size_t kMIDICapacity = 1024;
  // The input table a block builds on the stack holds at most this many channel pointers.
  static constexpr int kMaxInputSlots = 1024;

  // [main-thread] Takes over plugin, binds it, sets it up at 44100 Hz. An MException of the set-up is
  // dropped and leaves a working adapter with what was set; others pass on.
  explicit MAudioPluginAAXAdapter(MAudioPlugin& plugin);
  ~MAudioPluginAAXAdapter() override;

  // ---- Effect parameters (the host's face) --------------------------------------------------
  // [main-thread] All of them; each holds the main lock.
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
  AAX_Result GetParameterName(AAX_CParamID identifier, AAX_IString* name) const override;
  AAX_Result GetParameterNameOfLength(AAX_CParamID identifier, AAX_IString* name, int32_t length) const override;
  // The parameter's own default (the bypass: 0).
  AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID identifier, double* value) const override;
  AAX_Result GetParameterStringFromValue(AAX_CParamID identifier, double value, AAX_IString* text,
                                         int32_t length) const override;
  AAX_Result GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const override;
  AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double value) override;
  AAX_Result SetParameterNormalizedRelative(AAX_CParamID identifier, double delta) override;
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double value, AAX_EUpdateSource source) override;
  // Field 7 of at least 8 bytes: cleared, then this adapter's address in its first 8 bytes.
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;
  AAX_Result GetNumberOfChunks(int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* identifier) const override;
  AAX_Result GetChunkSize(AAX_CTypeID identifier, uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID identifier, AAX_SPlugInChunk* chunk) const override;
  AAX_Result SetChunk(AAX_CTypeID identifier, const AAX_SPlugInChunk* chunk) override;
  // The host's controller is attached: real rate, parameters published, channels, latency.
  AAX_Result EffectInit() override;
  // Channels from the host's stem formats, set-up, latency to the controller.
  virtual void PreparePlugin();

  // ---- Engine side (MAudioPluginInterface) -------------------------------------------------------
  void StartAutomation(int index) override;
  void PerformAutomation(int index, double value) override;
  void FinishAutomation(int index) override;
  void SendBypassAutomation(char bypass) override;
  // [main-thread] With the GUI and the editor window: a press (types 0 to 2) or release (3 to
  // 5) of a published parameter's control goes to the host's own mouse handling, other
  // buttons than the left with AAX_eModifiers_SecondaryButton. Then, in every case, the
  // gesture of the interface (0 opens, 3 closes).
  void TouchAutomation(int index, MSystemEventParams& event) override;
  void ReportLatency(int samples) override;
  // [audio-thread] Queued for the block's end (length 4, the message's four bytes, not
  // immediate); dropped when the list is full (it never grows on the audio thread) or its
  // lock is held elsewhere.
  void GenerateMIDIEvent(int offset, char* bytes) override;
  // [main-thread] With the GUI and the editor window, asks the host's view for the size in
  // points (pixels over the window's DPI factor), unless a resize is under way. Always false.
  bool ChangeEditorSize(MVector2DT<int> size) override;

  // ---- Processing (MAAXProcessCallback) -------------------------------------------------------
  // [audio-thread] One block of this instance: transport, incoming MIDI, the input table,
  // ProcessAudio, outgoing MIDI. Throws nothing. A null output array or a length of 0 or
  // less processes no audio; the side-chain is read only for two or more input busses,
  // from a side-chain index of 0 or more and within the entries the context states, and
  // never more of it than the main input has channels. Bytes of a MIDI packet beyond its
  // length read as 0.
  void Process(const MAAXContext& context);
  // [audio-thread] The host's transport into m_Transport, every field reset first; a field
  // whose call fails keeps its reset value.
  void GetPlaybackInfo();

  // ---- Inspection ---------------------------------------------------------------------------------
  int32_t GetInputChannels() const { return m_InputChannels; }
  int32_t GetOutputChannels() const { return m_OutputChannels; }
  bool IsInitialized() const { return m_Initialized; }
  // The room of the outgoing MIDI list, kept from block to block.
  size_t GetOutgoingMIDICapacity() const { return m_OutgoingMIDI.capacity(); }
  // [main-thread] The GUI object while it exists (null otherwise); MAAXGUI sets and clears it.
  MAAXGUI* GetGUI() const { return m_GUI; }
  void SetGUI(MAAXGUI* gui) { m_GUI = gui; }

  // Reads a parameter identifier: -2 for the bypass, the index for a plain decimal number
  // (no sign, no other characters, below 2^31), -1 for anything else.
  static int ParseParameterID(const char* identifier);
  static constexpr int kBypassIndex = -2;

 private:
  // The AAX float parameter of an index, or null.
  AAX_CParameter<float>* FloatParameter(int index) const;
  void WriteState() const;
  // [audio-thread] The incoming packets to the plug-in's MIDI queue; the outgoing list to
  // the host's node.
  void ReceiveMIDI(AAX_IMIDINode* node);
  // [audio-thread] The block through an input table built for the plug-in's buses from the
  // host's inputs (given channels of the main input, stride slots per bus).
  void ProcessWithInputTable(const MAAXContext& context, int buses, int stride, int given, int n);
  void SendMIDI(AAX_IMIDINode* node);
  // [audio-thread] GetPlaybackInfo's work, folded into Process.
  void ReadPlaybackInfo();

  int32_t m_BaseChunkCount = 1;
  // Serialised state between GetChunkSize and GetChunk (the chunk calls come one at a time).
  mutable MMemoryStream m_StateStream;
  bool m_Initialized = false;
  int32_t m_InputChannels = 0;
  int32_t m_OutputChannels = 0;
  MLock m_MIDILock;
  std::vector<AAX_CMidiPacket> m_OutgoingMIDI;
  // Borrowed: set while the host's GUI object exists.
  MAAXGUI* m_GUI = nullptr;
};

// ---- Entry side ------------------------------------------------------------------------------------

// The effect's capabilities, read from a temporary plug-in.
struct MAAXPluginInformation {
  int32_t m_InputBusses = 0;
  int32_t m_OutputBusses = 0;
  int32_t m_MinimumChannels = 0;
  int32_t m_MaximumChannels = 0;
  bool m_ReceivesMIDI = false;
  bool m_SendsMIDI = false;
};

// [main-thread] Registration: one effect "Glarvex" with one algorithm component per channel layout.
// -20004 when the collection gives no descriptor or the description fails in any way.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);
// Fills the effect descriptor; exceptions of the temporary plug-in pass on.
void GetPlugInDescription(AAX_IEffectDescriptor* descriptor);
// Adds one algorithm component; nothing when the descriptor gives none.
void DescribeAlgorithmComponent(AAX_IEffectDescriptor* descriptor, MAAXPluginInformation& information,
                                int inputChannels, int outputChannels, int idIndex, char ambisonic);
// The stem format of a channel count (plain or ambisonic); "none" for other counts.
int32_t MAAXStemFormat(int channels, char ambisonic);
// The two creators registered with the descriptor.
AAX_CEffectParameters* MAAXCreateInstance();
AAX_CEffectGUI* MAAXCreateGUI();
// [main-thread] Null on any failure; no exception leaves.
MAudioPluginAAXAdapter* MAAXDispatchCreateImplementation(const char* identity, const char* secondIdentity);
// Exceptions of the temporary plug-in pass on.
void MAAXDispatchGetPluginInformationImplementation(const char* identity, const char* secondIdentity,
                                                    MAAXPluginInformation& information);

// The per-instance context the host hands the processing callback: one pointer-sized
// entry per declared field, then what this platform layer adds.
struct MAAXContext {
  float** m_Inputs;                    // field 0: main input channels, then the side-chain's
  int32_t* m_SideChain;                // field 1: index of the side-chain's first channel in m_Inputs
  float** m_Outputs;                   // field 2: every output bus's channels
  int32_t* m_BufferLength;             // field 3: samples of the block
  void* m_BypassPort;                  // field 4
  AAX_IMIDINode* m_MIDIInput;          // field 5
  AAX_IMIDINode* m_MIDIOutput;         // field 6
  MAudioPluginAAXAdapter** m_Adapter;  // field 7: the private block
  // How many entries m_Inputs holds from the side-chain index on (null: none). The
  // side-chain is never read past them.
  int32_t* m_SideChainChannels;
};

// The exported entries (C linkage, default visibility).
extern "C" {
__attribute__((visibility("default"))) AAX_CEffectParameters* MAAXDispatchCreateInstance(const char* identity,
                                                                                       const char* secondIdentity);
// [main-thread] A new GUI object (MAAXGUI), or null on a failure.
__attribute__((visibility("default"))) AAX_CEffectGUI* MAAXDispatchCreateGUI(const char* identity);
// [audio-thread] Each context's block through its adapter's Process, in order; null
// contexts and contexts without an adapter or a buffer length are skipped. Takes no main
// lock.
__attribute__((visibility("default"))) void MAAXProcessCallback(MAAXContext* const* first, MAAXContext* const* last);
__attribute__((visibility("default"))) void MAAXDispatchGetPluginInformation(const char* identity,
                                                                            const char* secondIdentity,
                                                                            MAAXPluginInformation& information);
}
