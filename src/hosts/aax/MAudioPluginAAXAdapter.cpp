/*
 * Connects one plug-in to an AAX host in both directions. The host's parameter, chunk and
 * notification calls run under the main lock and find a plug-in parameter by an id that is its
 * decimal index, with a separate id for the bypass. EffectInit publishes the parameters, then sets
 * channels and latency; each block then passes through Process as transport, incoming MIDI, audio
 * and outgoing MIDI. Changes made in the plug-in leave through the base class's methods, and
 * UpdateParameterNormalizedValue stops their echo. m_MIDILock guards the outgoing MIDI list, and
 * m_StateStream carries the saved state from the size question to the copy.
 */
#include "hosts/aax/MAudioPluginAAXAdapter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gui/core/MControl.h"
#include "gui/core/MSystemEventParams.h"
#include "hosts/MHostParameterQuestion.h"
#include "hosts/MHostResizeGuard.h"
#include "hosts/MHostText.h"
#include "hosts/aax/MAAXGUI.h"
#include "io/MBuffer.h"
#include "kernel/MException.h"
#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"

namespace {

// The id under which a parameter is published, such as "12" for index 12; ParseParameterID turns
// it back, so the two must change together.
std::string IndexID(int index) { return std::to_string(index); }

// Brings a host value into 0 to 1, so 1.2 becomes 1 and -0.1 becomes 0. NaN needs its own test:
// both comparisons below are false for it, and it would pass through unchanged.
double Limit01(double value) {
  if (std::isnan(value)) return 0;
  return value < 0 ? 0 : (value > 1 ? 1 : value);
}

// Holds a lock (waiting) for one scope.
class Hold {
 public:
  explicit Hold(MLock& lock) : m_Lock(lock) { m_Lock.Enter(true, 1, false); }
  ~Hold() { m_Lock.Exit(1); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  MLock& m_Lock;
};

// The lengths are compared first, so the loop's index is within both texts.
bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

// Gives the parameter index for a host id, kBypassIndex for the bypass id, and -1 for a null,
// empty, non-decimal or too large one. "12" is read as 1, then 1 * 10 + 2 = 12; "-3" and "1a" give
// -1. Leading zeros are accepted, so "007" is 7.
int MAudioPluginAAXAdapter::ParseParameterID(const char* identifier) {
  if (!identifier || !*identifier) return -1;
  if (std::strcmp(identifier, cDefaultMasterBypassID) == 0) return kBypassIndex;
  long long value = 0;
  for (const char* c = identifier; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    value = value * 10 + (*c - '0');
    // Tested after each digit, so value is at most 2147483647 before the next multiplication and
    // cannot overflow the long long, however long the id is.
    if (value > 2147483647) return -1;
  }
  return static_cast<int>(value);
}

// Binds the plug-in and gives it a first set-up before the host is asked for anything; EffectInit
// later repeats the set-up with the host's rate. m_Initialized is false during Setup, so a latency
// reported meanwhile is not passed to the controller by ReportLatency. An MException ends the
// set-up early but not the construction, and m_Initialized then stays as it was; other exceptions
// are undone and thrown on.
MAudioPluginAAXAdapter::MAudioPluginAAXAdapter(MAudioPlugin& plugin) {
  MMainLockGuard mainLock;
  bool acquired = false;
  try {
    MMainThread::Acquire();
    acquired = true;
    m_OutgoingMIDI.reserve(kMIDICapacity);
    SetPlugin(plugin, MStringT<60>("AAX"));
    m_Initialized = false;
    // The call names the base class because this class's own override adds one. The base's count
    // is also the index of our state chunk: with 1 base chunk, ours is index 1 and the total is 2.
    AAX_CEffectParameters::GetNumberOfChunks(&m_BaseChunkCount);
    m_HostInfo.m_HostName = MStringT<60>("ProTools");
    SetSampleRate(44100);
    Setup(false);
    m_Initialized = true;
  } catch (MException&) {
  } catch (...) {
    // A constructor that throws gets no destructor call, so what the destructor would undo is
    // undone here, and the main thread is released only if it was acquired.
    Stop();
    if (acquired) MMainThread::Release();
    // A plug-in never bound (no message thread for it, or no memory) is still ours alone.
    if (!GetPlugin()) {
      plugin.DestroyPlugin();
      delete &plugin;
    }
    throw;
  }
  InterfaceInitialized();
}

MAudioPluginAAXAdapter::~MAudioPluginAAXAdapter() {
  // Held for the whole teardown: the host deletes the object from any thread, and no pass
  // of the message thread may run while the plug-in goes.
  MMainLockGuard mainLock;
  // The interface's timer calls into this object: it ends before any of it goes.
  Stop();
  // A GUI object the host still holds lets go of this instance; the plug-in's teardown
  // takes the editor window.
  if (m_GUI) m_GUI->ForgetAdapter();
  // Cleared before TearDown, so that a size request or a mouse report during the teardown finds no
  // GUI object to call.
  m_GUI = nullptr;
  // Here, not in the interface's destructor: this object is still whole for the plug-in's
  // teardown, and the lock above is still held.
  TearDown();
  {
    Hold hold(m_MIDILock);
    m_OutgoingMIDI.clear();
  }
  m_StateStream.Clear();
  // Pairs with the Acquire in the constructor and comes last, once the plug-in's teardown is done.
  MMainThread::Release();
}

// The host-side copy of a plug-in parameter, or null for a negative index, an unknown id or a
// parameter that is not a float one. Callers have to test the result.
AAX_CParameter<float>* MAudioPluginAAXAdapter::FloatParameter(int index) const {
  if (index < 0) return nullptr;
  return dynamic_cast<AAX_CParameter<float>*>(mParameterManager.GetParameterByID(IndexID(index).c_str()));
}

// ---- Set-up ---------------------------------------------------------------------------------------------

AAX_Result MAudioPluginAAXAdapter::EffectInit() {
  // Publishes the bypass first, then one float parameter for each index of the plug-in.
  // PreparePlugin comes last. The early Setup runs with the host's sample rate, or with 44100 if
  // there is no controller.
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAAXAdapter::EffectInit", AAX_ERROR_FAILED, [&] {
    float rate = 44100.0f;
    if (m_Controller) m_Controller->GetSampleRate(&rate);
    SetSampleRate(rate);
    Setup(false);

    auto* bypass = new AAX_CParameter<bool>(cDefaultMasterBypassID, "Master Bypass", false,
                                            AAX_CBinaryTaperDelegate<bool>(),
                                            AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    mParameterManager.AddParameter(bypass);

    MAudioPlugin* plugin = GetPlugin();
    int count = 0;
    if (plugin) {
      // The lock covers only the count. It is given back before the loop, where each parameter is
      // looked up through a question of its own.
      plugin->m_ParameterLock.Enter(true, 1, false);
      count = plugin->GetParameterCount();
      plugin->m_ParameterLock.Exit(1);
    }
    for (int i = 0; i < count; ++i) {
      std::string name;
      float defaultValue = 0, current = 0;
      int steps = 0;
      {
        // The values are copied out within this scope, and the host-side object is built after the
        // question has ended. An index that yields no parameter is still published, with an empty
        // name and zeros, so the ids run from 0 to count - 1 without a gap.
        MHostParameterQuestion question(plugin);
        if (MParameter* parameter = question.Get(i)) {
          name = MHostText(parameter->GetParameterName(false), 32);
          defaultValue = static_cast<float>(Limit01(parameter->GetParameterDefaultValue()));
          current = static_cast<float>(Limit01(parameter->GetParameterEdited()));
          steps = parameter->GetParameterValueCount();
        }
      }
      // The linear taper from 0 to 1 makes the published value equal to the normalized one, so no
      // conversion is needed anywhere else. The three is the number of decimals in the host's own
      // display; GetParameterStringFromValue supplies the plug-in's text.
      auto* published = new AAX_CParameter<float>(IndexID(i).c_str(), name.c_str(), defaultValue,
                                                  AAX_CLinearTaperDelegate<float>(0.0f, 1.0f),
                                                  AAX_CNumberDisplayDelegate<float>(3), true);
      // The constructor received the default, so the current value is set separately; otherwise a
      // plug-in whose value already differs would be shown at its default.
      published->SetValueWithFloat(current);
      // A count of zero or less leaves the parameter continuous; a switch with 3 values gets 3
      // steps and the discrete type.
      if (steps > 0) {
        published->SetNumberOfSteps(static_cast<uint32_t>(steps));
        published->SetType(AAX_eParameterType_Discrete);
      }
      mParameterManager.AddParameter(published);
    }
    // Sends the bypass value to the algorithm's port kBypassPortField as a single-value packet.
    // The other parameters have no packet here: their changes reach the plug-in directly.
    mPacketDispatcher.RegisterPacket(cDefaultMasterBypassID, kBypassPortField,
                                     &AAX_CPacketDispatcher::GenerateSingleValuePacket);
    PreparePlugin();
    return AAX_SUCCESS;
  });
}

// Takes the channel layout from the host, hands it to the plug-in and reports the resulting
// latency. Without a controller both formats keep their initial value and no latency is reported.
void MAudioPluginAAXAdapter::PreparePlugin() {
  int32_t input = AAX_eStemFormat_None, output = AAX_eStemFormat_None;
  if (m_Controller) {
    m_Controller->GetInputStemFormat(&input);
    m_Controller->GetOutputStemFormat(&output);
  }
  // The low 16 bits of a stem format are its channel count, the upper ones tell the layouts apart:
  // 0x00010002 gives 2 channels.
  m_InputChannels = input & 0xFFFF;
  m_OutputChannels = output & 0xFFFF;
  SetChannels(m_InputChannels, m_OutputChannels);
  Setup(false);
  // Asked after Setup, so that the figure belongs to the channels just set and not to the earlier
  // layout.
  if (m_Controller && GetPlugin()) m_Controller->SetSignalLatency(GetPlugin()->GetLatencyToReportToDAW());
}

// Puts this adapter's address into the algorithm's private data, which is how the processing side
// can find the object. The address is only good while the adapter lives. Other fields are left as
// they are and still answer success.
AAX_Result MAudioPluginAAXAdapter::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const {
  MMainLockGuard mainLock;
  // The private block holds the address; a field too small for it is left alone.
  if (field == kPrivateDataField && data && size >= sizeof(void*)) {
    // The whole field is cleared first, since the address fills only its start: in a 16-byte field
    // with 8-byte pointers, the last 8 bytes stay zero.
    std::memset(data, 0, size);
    const MAudioPluginAAXAdapter* self = this;
    std::memcpy(data, &self, sizeof self);
  }
  return AAX_SUCCESS;
}

// ---- Parameter questions -------------------------------------------------------------------------------

AAX_Result MAudioPluginAAXAdapter::GetParameterName(AAX_CParamID identifier, AAX_IString* name) const {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAAXAdapter::GetParameterName", AAX_ERROR_FAILED, [&] {
    if (!name) return AAX_ERROR_NULL_ARGUMENT;
    const int index = ParseParameterID(identifier);
    if (index == kBypassIndex) {
      name->Set("Master Bypass");
      return AAX_SUCCESS;
    }
    MAudioPlugin* plugin = GetPlugin();
    MHostParameterQuestion question(plugin);
    // The plug-in pointer is used only in the branch where the question found a parameter. An id
    // without a parameter gives an empty name and success, not an error.
    name->Set(question.Get(index) ? MHostText(plugin->GetParameterIDForHost(index, false).GetSmartShortened(32), 32).c_str()
                                  : "");
    return AAX_SUCCESS;
  });
}

AAX_Result MAudioPluginAAXAdapter::GetParameterNameOfLength(AAX_CParamID identifier, AAX_IString* name,
                                                            int32_t length) const {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAAXAdapter::GetParameterNameOfLength", AAX_ERROR_FAILED, [&] {
    if (!name) return AAX_ERROR_NULL_ARGUMENT;
    const int index = ParseParameterID(identifier);
    if (index == kBypassIndex) {
      // Each threshold is the length of the text it selects: 13, 8 and 6 characters. A length of
      // 10 gives "Mast Byp"; below 6 the four-letter form is used, even if fewer are asked for.
      name->Set(length >= 13 ? "Master Bypass" : length >= 8 ? "Mast Byp" : length >= 6 ? "MstByp" : "MByp");
      return AAX_SUCCESS;
    }
    MAudioPlugin* plugin = GetPlugin();
    MHostParameterQuestion question(plugin);
    // A negative length from the host becomes 0 before it is used as a limit for both the
    // shortening and the conversion.
    const int limit = std::max(0, length);
    name->Set(question.Get(index)
                  ? MHostText(plugin->GetParameterIDForHost(index, false).GetSmartShortened(limit), limit).c_str()
                  : "");
    return AAX_SUCCESS;
  });
}

AAX_Result MAudioPluginAAXAdapter::GetParameterStringFromValue(AAX_CParamID identifier, double value,
                                                               AAX_IString* text, int32_t length) const {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAAXAdapter::GetParameterStringFromValue", AAX_ERROR_FAILED, [&] {
    if (!text) return AAX_ERROR_NULL_ARGUMENT;
    const int index = ParseParameterID(identifier);
    if (index == kBypassIndex) {
      text->Set(value == 0 ? "Off" : length >= 8 ? "Bypassed" : "Byp");
      return AAX_SUCCESS;
    }
    MHostParameterQuestion question(GetPlugin());
    MParameter* parameter = question.Get(index);
    // The text is made for the value asked about, not for the parameter's current one, so the host
    // can label any point of an automation line. The value is limited first: 1.5 reads like 1.
    text->Set(parameter ? MHostText(parameter->GetParameterValueTextFrom01(Limit01(value)), std::max(0, length)).c_str()
                        : "");
    return AAX_SUCCESS;
  });
}

AAX_Result MAudioPluginAAXAdapter::GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAAXAdapter::GetParameterNormalizedValue", AAX_ERROR_FAILED, [&] {
    if (!value) return AAX_ERROR_NULL_ARGUMENT;
    const int index = ParseParameterID(identifier);
    // The base class answers for the bypass from its published parameter. The others are answered
    // below from the plug-in's edited value, not from the published copy.
    if (index == kBypassIndex) return AAX_CEffectParameters::GetParameterNormalizedValue(identifier, value);
    MHostParameterQuestion question(GetPlugin());
    MParameter* parameter = question.Get(index);
    *value = parameter ? parameter->GetParameterEdited() : 0.0;
    return AAX_SUCCESS;
  });
}

AAX_Result MAudioPluginAAXAdapter::GetParameterDefaultNormalizedValue(AAX_CParamID identifier, double* value) const {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAAXAdapter::MAudioPluginAAXAdapter", AAX_ERROR_FAILED, [&] {
    if (!value) return AAX_ERROR_NULL_ARGUMENT;
    const int index = ParseParameterID(identifier);
    if (index == kBypassIndex) {
      *value = 0;
      return AAX_SUCCESS;
    }
    // The stored default, so that a host's reset to default restores it.
    MHostParameterQuestion question(GetPlugin());
    MParameter* parameter = question.Get(index);
    *value = parameter ? Limit01(parameter->GetParameterDefaultValue()) : 0.0;
    return AAX_SUCCESS;
  });
}

// ---- Parameter changes from the host -------------------------------------------------------------------

AAX_Result MAudioPluginAAXAdapter::SetParameterNormalizedValue(AAX_CParamID identifier, double value) {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAAXAdapter::SetParameterNormalizedValue", AAX_ERROR_FAILED, [&] {
    MAudioPlugin* plugin = GetPlugin();
    const int index = ParseParameterID(identifier);
    if (!plugin || index == -1) return AAX_SUCCESS;
    if (index == kBypassIndex) {
      plugin->SetBypass(value >= 0.5);
      return AAX_SUCCESS;
    }
    const double limited = Limit01(value);
    if (AAX_CParameter<float>* published = FloatParameter(index)) published->SetValueWithFloat(static_cast<float>(limited));
    plugin->ProcessHostAutomationRequest(2147483647, index, limited);
    return AAX_SUCCESS;
  });
}

AAX_Result MAudioPluginAAXAdapter::SetParameterNormalizedRelative(AAX_CParamID identifier, double delta) {
  MMainLockGuard mainLock;
  return MGuardedCall("MAudioPluginAAXAdapter::SetParameterNormalizedRelative", AAX_ERROR_FAILED, [&] {
    MAudioPlugin* plugin = GetPlugin();
    const int index = ParseParameterID(identifier);
    if (!plugin || index < 0) return AAX_SUCCESS;
    double current = 0;
    {
      // The question ends with this scope, before the automation request below goes into the
      // plug-in.
      MHostParameterQuestion question(plugin);
      if (MParameter* parameter = question.Get(index)) current = parameter->GetParameterEdited();
    }
    const double changed = Limit01(current + delta);
    plugin->ProcessHostAutomationRequest(2147483647, index, changed);
    if (AAX_CParameter<float>* published = FloatParameter(index)) published->SetValueWithFloat(static_cast<float>(changed));
    return AAX_SUCCESS;
  });
}

// The base class takes the new value first, so the host-side copy is up to date even when the
// plug-in is not told. The base's result is what the host gets, whatever happens in the guarded
// part.
AAX_Result MAudioPluginAAXAdapter::UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                                                  AAX_EUpdateSource source) {
  MMainLockGuard mainLock;
  const AAX_Result result = AAX_CEffectParameters::UpdateParameterNormalizedValue(identifier, value, source);
  MEntryGuard("MAudioPluginAAXAdapter::UpdateParameterNormalizedValue", [&] {
    MAudioPlugin* plugin = GetPlugin();
    // The echo of the plug-in's own change (the host's call back inside our report, on the
    // reporting thread) does not reach it again; a change from another thread meanwhile is
    // the host's own.
    if (!plugin || IsReportingOnThisThread()) return;
    const double limited = Limit01(value);
    const int index = ParseParameterID(identifier);
    if (index == kBypassIndex) {
      plugin->SetBypass(limited >= 0.5);
      return;
    }
    MAudioPluginBase::MAutomaton* automaton = index >= 0 ? plugin->GetAutomaton(index) : nullptr;
    MParameter* parameter = automaton ? automaton->m_Parameter : nullptr;
    // The processing value follows only if SetParameterEdited answered true; otherwise it is left
    // as it is.
    if (parameter && parameter->SetParameterEdited(limited)) parameter->SetParameterProcessing(limited);
  });
  return result;
}

// ---- Automation from the plug-in -------------------------------------------------------------------------

void MAudioPluginAAXAdapter::StartAutomation(int index) {
  AAX_CEffectParameters::TouchParameter(IndexID(index).c_str());
}

// Names the base class on purpose: this class's own SetParameterNormalizedValue would send the
// value back into the plug-in as a host request.
void MAudioPluginAAXAdapter::PerformAutomation(int index, double value) {
  AAX_CEffectParameters::SetParameterNormalizedValue(IndexID(index).c_str(), value);
}

void MAudioPluginAAXAdapter::FinishAutomation(int index) {
  AAX_CEffectParameters::ReleaseParameter(IndexID(index).c_str());
}

void MAudioPluginAAXAdapter::SendBypassAutomation(char bypass) {
  if (!GetPlugin()) return;
  // Must exist before the call below and last until it returns: the host may call
  // UpdateParameterNormalizedValue from inside, and that method then recognizes the echo and
  // leaves the plug-in alone.
  AutomationReport report(*this);
  MEntryGuard("MAudioPluginAAXAdapter::SendBypassAutomation", [&] {
    AAX_CEffectParameters::SetParameterNormalizedValue(cDefaultMasterBypassID, bypass ? 1.0 : 0.0);
  });
}

// Offers a mouse press or release on a control to the host's view, so that the host can react to
// its own key and click combinations. Without a GUI object or editor window that part is left out;
// the base interface gets the event in either case.
void MAudioPluginAAXAdapter::TouchAutomation(int index, MSystemEventParams& event) {
  MAudioPlugin* plugin = GetPlugin();
  if (m_GUI && plugin && plugin->GetEditorWindow()) {
    MEntryGuard("MAudioPluginAAXAdapter::TouchAutomation", [&] {
      int published = 0;
      {
        MLockerT<1> locker(plugin->m_ParameterLock, true, 1);
        published = plugin->GetParameterCount();
      }
      const int kind = event.m_Kind;
      AAX_IViewContainer* container = m_GUI->GetViewContainer();
      // Only the mouse button kinds pass, and only for an index that was counted just now. This
      // range test and the press test below rely on the order of the kinds: the three presses come
      // before the three releases.
      if (!container || index < 0 || index >= published || kind < MSystemEventParams::kButtonPress ||
          kind > MSystemEventParams::kMiddleButtonUp)
        return;
      uint32_t modifiers = 0;
      container->GetModifiers(&modifiers);
      // Right and middle button events are both marked as secondary for the host; the left button
      // keeps the modifiers the host reported.
      if (kind != MSystemEventParams::kButtonPress && kind != MSystemEventParams::kButtonRelease)
        modifiers |= AAX_eModifiers_SecondaryButton;
      const std::string id = IndexID(index);
      if (kind <= MSystemEventParams::kMiddleButtonDown) container->HandleParameterMouseDown(id.c_str(), modifiers);
      else container->HandleParameterMouseUp(id.c_str(), modifiers);
    });
  }
  MAudioPluginInterface::TouchAutomation(index, event);
}

bool MAudioPluginAAXAdapter::ChangeEditorSize(MVector2DT<int> size) {
  MAudioPlugin* plugin = GetPlugin();
  MControl* window = plugin ? plugin->GetEditorWindow() : nullptr;
  if (!m_GUI || !window) return false;
  // A request while another is under way is dropped.
  MHostResizeGuard guard(m_EditorResizeGuard);
  if (!guard.m_Taken) return false;
  MEntryGuard("MAudioPluginAAXAdapter::ChangeEditorSize", [&] {
    if (AAX_IViewContainer* container = m_GUI->GetViewContainer()) {
      // The request comes in window pixels but the host's view is sized in points, so it is
      // converted with the editor window's own DPI factor.
      AAX_Point points = MAAXGUI::ToPoints(size, *window);
      container->SetViewSize(points);
    }
  });
  return false;
}

void MAudioPluginAAXAdapter::ReportLatency(int samples) {
  MAudioPluginInterface::ReportLatency(samples);
  // Holds back reports made during construction; PreparePlugin sends the latency once the host's
  // layout is known.
  if (m_Initialized && m_Controller) m_Controller->SetSignalLatency(samples);
}

// Queues one outgoing message for SendMIDI. The caller must supply four readable bytes, as four
// are copied whatever the message's real length. A negative offset is moved to 0, the start of the
// block.
void MAudioPluginAAXAdapter::GenerateMIDIEvent(int offset, char* bytes) {
  if (!bytes) return;
  AAX_CMidiPacket packet{};
  packet.mTimestamp = static_cast<uint32_t>(std::max(0, offset));
  packet.mLength = 4;
  std::memcpy(packet.mData, bytes, 4);
  packet.mIsImmediate = 0;
  MTryLocker locker(m_MIDILock);
  // Neither waits nor allocates: the event is dropped if the lock is held elsewhere or the room
  // reserved in the constructor is used up. Growing the list here could stall the audio thread.
  if (locker.IsHeld() && m_OutgoingMIDI.size() < m_OutgoingMIDI.capacity()) m_OutgoingMIDI.push_back(packet);
}

// ---- Processing ---------------------------------------------------------------------------------------

// The block's steps are folded into Process: one run of code, which every block walks
// through.
#define M_AAX_BLOCK_STEP inline __attribute__((always_inline))

// Nothing below throws (ProcessAudio never does, the MIDI queue swallows its failures, the
// host's calls answer results): the callback's guard is the catch-all of the whole call.
void MAudioPluginAAXAdapter::Process(const MAAXContext& context) {
  MAudioPlugin* plugin = GetPlugin();
  if (!plugin || !context.m_BufferLength) return;
  const int n = *context.m_BufferLength;
  // Read before the MIDI and the audio, so that the plug-in works with this block's transport and
  // not with the last one's.
  ReadPlaybackInfo();
  if (plugin->m_ReceivesMIDI) ReceiveMIDI(context.m_MIDIInput);

  // The input table: the interface reads bus b's channel k from slot b x its host input
  // count, for every input bus of the plug-in. A single bus the host's main input fills
  // whole is the host's own array; any other layout is built (ProcessWithInputTable).
  const int buses = std::max(0, plugin->m_InputBusCount);
  const int stride = std::max(0, m_HostInputChannels);
  float* const* host = context.m_Inputs;
  // Channels the host really supplies, at most the plug-in's own count. A mono input into a stereo
  // bus gives 1 against a stride of 2, so the host's array is one entry short and a table is built
  // instead.
  const int given = host ? std::max(0, std::min(m_InputChannels, stride)) : 0;
  if (buses == 1 && given == stride && stride > 0) ProcessAudio(context.m_Inputs, context.m_Outputs, n);
  else ProcessWithInputTable(context, buses, stride, given, n);

  if (plugin->m_SendsMIDI) SendMIDI(context.m_MIDIOutput);
}

// Out of line: its table's room would otherwise sit on the stack of every block.
__attribute__((noinline)) void MAudioPluginAAXAdapter::ProcessWithInputTable(const MAAXContext& context, int buses,
                                                                             int stride, int given, int n) {
  // The main input fills the first bus, the side-chain the second; every other slot stays
  // null (read as silence).
  const int slots = buses * stride;
  // The table has a fixed size, so a layout needing more slots is turned away before any slot is
  // written.
  if (slots > kMaxInputSlots) return;
  float* table[kMaxInputSlots];
  float* const* host = context.m_Inputs;
  if (buses >= 1)
    for (int k = 0; k < stride; ++k) table[k] = k < given ? host[k] : nullptr;
  if (buses >= 2) {
    // The side-chain's channels lie in the same host array as the main input, starting at this
    // index. With a stride of 2, a stereo main input and one side-chain channel at index 2, the
    // table is host 0, host 1, host 2, null. Requiring given > 0 also ensures that the host array
    // is not null.
    const int first = given > 0 && context.m_SideChain ? *context.m_SideChain : -1;
    const int entries = first >= 0 && context.m_SideChainChannels ? *context.m_SideChainChannels : 0;
    const int count = std::min(given, entries);
    for (int k = 0; k < stride; ++k) table[stride + k] = k < count ? host[first + k] : nullptr;
  }
  for (int i = 2 * stride; i < slots; ++i) table[i] = nullptr;
  ProcessAudio(buses > 0 ? table : nullptr, context.m_Outputs, n);
}

M_AAX_BLOCK_STEP void MAudioPluginAAXAdapter::ReceiveMIDI(AAX_IMIDINode* node) {
  AAX_CMidiStream* stream = node ? node->GetNodeBuffer() : nullptr;
  if (!stream || !stream->mBuffer) return;
  MAudioPlugin& plugin = *GetPlugin();
  for (uint32_t i = 0; i < stream->mBufferSize; ++i) {
    const AAX_CMidiPacket& packet = stream->mBuffer[i];
    // Bytes beyond the packet's length are no part of its message.
    char message[4] = {};
    std::memcpy(message, packet.mData, std::min<uint32_t>(packet.mLength, 4));
    // The timestamp is unsigned and the plug-in takes an int, so larger values are held at INT_MAX
    // and do not turn negative.
    plugin.ScheduleMIDIEvent(static_cast<int>(std::min<uint32_t>(packet.mTimestamp, INT_MAX)), message);
  }
}

M_AAX_BLOCK_STEP void MAudioPluginAAXAdapter::SendMIDI(AAX_IMIDINode* node) {
  // The list keeps its room: posted, then emptied. A list held elsewhere waits for the
  // next block.
  MTryLocker locker(m_MIDILock);
  if (!locker.IsHeld()) return;
  // Without a node the events are still cleared below, so they do not pile up and come out in a
  // later block.
  if (node)
    for (AAX_CMidiPacket& packet : m_OutgoingMIDI) node->PostMIDIPacket(&packet);
  m_OutgoingMIDI.clear();
}

void MAudioPluginAAXAdapter::GetPlaybackInfo() { ReadPlaybackInfo(); }

M_AAX_BLOCK_STEP void MAudioPluginAAXAdapter::ReadPlaybackInfo() {
  MMIDIState& transport = m_Transport;
  // Reset first, so that an answer the host refuses below leaves the reset value and not the one
  // from the previous block.
  transport.Reset();
  const AAX_VTransport* host = Transport();
  if (!host) return;
  int64_t location = 0;
  if (host->GetCurrentNativeSampleLocation(&location) == AAX_SUCCESS)
    transport.m_SamplePosition = static_cast<double>(location);
  double tempo = 0;
  if (host->GetCurrentTempo(&tempo) == AAX_SUCCESS) transport.m_Tempo = tempo;
  int64_t ticks = 0;
  const bool positioned = host->GetCurrentTickPosition(&ticks) == AAX_SUCCESS;
  constexpr double kQuartersPerTick = 1.0 / AAX_kTicksPerQuarter;
  if (positioned) transport.m_PositionInBeats = static_cast<double>(ticks) * kQuartersPerTick;
  int32_t numerator = 4, denominator = 4;
  if (host->GetCurrentMeter(&numerator, &denominator) == AAX_SUCCESS) {
    // Replaces the whole meter by 4/4 if either part is unusable. The numerator is a divisor
    // below, where zero would be fatal.
    if (numerator <= 0 || denominator <= 0) numerator = denominator = 4;
    transport.m_Numerator = numerator;
    transport.m_Denominator = denominator;
  }
  // Whole quarter notes (cut towards zero); the numerator counts quarter notes whatever
  // the denominator.
  if (positioned) {
    const int64_t whole = ticks / AAX_kTicksPerQuarter;
    const int32_t bar = transport.m_Numerator;
    // Read every block: a mask for the usual bars of 2, 4 or 8 quarters, else the narrow
    // division where the position allows it (a fraction of the wide one's cost).
    int64_t into;
    // The mask is the remainder for a power of two: whole beat 11 in a bar of 4 gives 11 & 3 = 3,
    // so the bar starts at 8. A bar of 3 takes the division: 10 % 3 = 1, start 9. Negative
    // positions must not use the mask, as it differs from the remainder for them.
    if (whole >= 0 && (bar & (bar - 1)) == 0) into = whole & (bar - 1);
    else if (whole >= INT32_MIN && whole <= INT32_MAX) into = static_cast<int32_t>(whole) % bar;
    else into = whole % bar;
    transport.m_BarStartInBeats = static_cast<double>(whole - into);
  }
  bool looping = false;
  int64_t start = 0, end = 0;
  // The loop's ends arrive in ticks and are stored in quarter notes. They are written only while
  // looping, so a switched-off loop leaves the reset values.
  if (host->GetCurrentLoopPosition(&looping, &start, &end) == AAX_SUCCESS && looping) {
    transport.m_LoopStart = static_cast<double>(start) * kQuartersPerTick;
    transport.m_LoopEnd = static_cast<double>(end) * kQuartersPerTick;
  }
  bool playing = false;
  if (host->IsTransportPlaying(&playing) == AAX_SUCCESS && playing) transport.m_Flags |= MMIDIState::kPlaying;
}

// ---- Chunks ---------------------------------------------------------------------------------------------

AAX_Result MAudioPluginAAXAdapter::GetNumberOfChunks(int32_t* count) const {
  MMainLockGuard mainLock;
  if (!count) return AAX_ERROR_NULL_ARGUMENT;
  *count = m_BaseChunkCount + 1;
  return AAX_SUCCESS;
}

AAX_Result MAudioPluginAAXAdapter::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* identifier) const {
  MMainLockGuard mainLock;
  // Our chunk follows the base's, at the index equal to their count; every other index, even an
  // invalid one, is the base class's to answer.
  if (index == m_BaseChunkCount) {
    if (!identifier) return AAX_ERROR_NULL_ARGUMENT;
    *identifier = kStateChunkID;
    return AAX_SUCCESS;
  }
  return AAX_CEffectParameters::GetChunkIDFromIndex(index, identifier);
}

void MAudioPluginAAXAdapter::WriteState() const {
  // Emptied first, so that a state left by an earlier size question is replaced and not appended
  // to.
  m_StateStream.Clear();
  const_cast<MAudioPluginAAXAdapter*>(this)->SaveSettings(m_StateStream);
}

AAX_Result MAudioPluginAAXAdapter::GetChunkSize(AAX_CTypeID identifier, uint32_t* size) const {
  MMainLockGuard mainLock;
  if (identifier != kStateChunkID) return AAX_CEffectParameters::GetChunkSize(identifier, size);
  return MGuardedCall("MAudioPluginAAXAdapter::GetChunkSize", AAX_ERROR_FAILED, [&] {
    if (!size) return AAX_ERROR_NULL_ARGUMENT;
    // The state is written in full to learn its size and then kept in m_StateStream. GetChunk
    // copies that same state, so the data fits the size given here even if a parameter moves in
    // between.
    WriteState();
    // The chunk's size field is a signed 32-bit number, so a larger state could not be described
    // by it.
    if (m_StateStream.m_Size > 2147483647) return AAX_ERROR_FAILED;
    *size = static_cast<uint32_t>(m_StateStream.m_Size);
    return AAX_SUCCESS;
  });
}

AAX_Result MAudioPluginAAXAdapter::GetChunk(AAX_CTypeID identifier, AAX_SPlugInChunk* chunk) const {
  MMainLockGuard mainLock;
  if (identifier != kStateChunkID) return AAX_CEffectParameters::GetChunk(identifier, chunk);
  return MGuardedCall("MAudioPluginAAXAdapter::MAudioPluginAAXAdapter", AAX_ERROR_FAILED, [&] {
    if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
    // Normally the state is still there from GetChunkSize; it is written here only if the stream
    // is empty, as when the host skips the size question.
    if (m_StateStream.m_Size <= 0) WriteState();
    const long long size = m_StateStream.m_Size;
    // The host's room for the data: a larger state is not written past it.
    if (chunk->fSize < 0 || size > chunk->fSize) {
      m_StateStream.Clear();
      return AAX_ERROR_FAILED;
    }
    chunk->fSize = static_cast<int32_t>(size);
    if (size > 0) std::memcpy(AAX_ChunkData(chunk), m_StateStream.m_Data, static_cast<size_t>(size));
    // Emptied after the copy, so that the next request saves the settings afresh and does not hand
    // out this state again.
    m_StateStream.Clear();
    return AAX_SUCCESS;
  });
}

AAX_Result MAudioPluginAAXAdapter::SetChunk(AAX_CTypeID identifier, const AAX_SPlugInChunk* chunk) {
  MMainLockGuard mainLock;
  if (identifier != kStateChunkID) return AAX_CEffectParameters::SetChunk(identifier, chunk);
  return MGuardedCall("MAudioPluginAAXAdapter::SetChunk", AAX_ERROR_BAD_CHUNK, [&] {
    // A chunk without data is refused before the plug-in's settings are touched.
    if (!chunk || chunk->fSize <= 0 || !GetPlugin()) return AAX_ERROR_BAD_CHUNK;
    MBuffer buffer;
    buffer.Attach(const_cast<char*>(AAX_ChunkData(chunk)), chunk->fSize);
    return LoadSettings(buffer) ? AAX_SUCCESS : AAX_ERROR_BAD_CHUNK;
  });
}

// ---- Notifications --------------------------------------------------------------------------------------

AAX_Result MAudioPluginAAXAdapter::NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) {
  MMainLockGuard mainLock;
  MEntryGuard("MAudioPluginAAXAdapter::NotificationReceived", [&] {
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin) return;
    if (type == AAX_eNotificationEvent_EnteringOfflineMode) {
      SetOfflineAndInitialize(true);
    } else if (type == AAX_eNotificationEvent_ExitingOfflineMode) {
      SetOfflineAndInitialize(false);
    } else if (type == AAX_eNotificationEvent_TrackNameChanged && data) {
      MStringT<60> name;
      name << static_cast<const AAX_IString*>(data)->Get();
      // The plug-in is told only of a real change; a host repeating the same track name causes no
      // further call.
      if (!SameText(name, m_HostInfo.m_TrackName)) {
        m_HostInfo.m_TrackName = name;
        plugin->HostInfoChanged();
      }
    }
  });
  // The base class gets every notification as well, including those handled above, and its result
  // is the answer to the host.
  return AAX_CEffectParameters::NotificationReceived(type, data, size);
}
