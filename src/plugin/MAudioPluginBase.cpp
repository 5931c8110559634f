/*
 * Builds and tears down the list of automatable parameters that a plug-in shows to its host, and
 * carries edits of those parameters to the host and to undo. InitializeParameters fills the list,
 * orders it, numbers the entries and hooks each one to its parameter's events; ClearParameters
 * undoes all of it under the same parameter lock. An edit then runs from the parameter's event
 * through its MAutomaton to SendAutomation and ReportChange, which compares it with the entry's
 * last value. Identifiers are kept as a shared head plus a tail, so a plug-in that forwards a
 * sub-plug-in's parameters can borrow the tail text, provided it also holds the store that owns
 * it. The rest covers bus names, set-up, program changes, and the storage of the MIDI queue and
 * hand-off rings.
 */
#include "plugin/MAudioPluginBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "io/MBuffer.h"
#include "io/MHashStream.h"
#include "io/MStream.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameter.h"
#include "params/MParameterExt.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MEventGate.h"

namespace {
MStringT<60> DecimalText(int value) {
  MStringT<60> text;
  text.InitializeInt(value, 10, 0, MChar(' '));
  return text;
}

// What StoreSectionName puts between section and name: nothing after "- ".
const char* SeparatorAfter(const MStringT<60>& section) {
  // With "Osc" the result is " - ", with "Osc - " it is empty, so joining never doubles the
  // separator. The length test keeps the two index reads inside short texts.
  const int length = section.GetLength();
  return length >= 2 && section[length - 2] == '-' && section[length - 1] == ' ' ? "" : " - ";
}

// A unit as the identifier store keeps it: from U+0100 up, the low byte of its base letter.
char StoredByte(MChar unit) {
  return static_cast<char>((unit < 256 ? static_cast<unsigned short>(unit)
                                       : static_cast<unsigned short>(unit.GetWithoutDiacritics())) & 0xFF);
}

// The largest number of heads a registry keeps (MAutomaton::m_Head is 16 bits, 0: none);
// a forwarding entry past them stores its whole identifier.
constexpr size_t kMaxHeads = 65535;
}  // namespace

int64_t MAudioPluginBase::GetCurrentTimeMilliseconds() {
  // Core Foundation counts seconds as a double; this turns them into whole milliseconds. It is
  // wall-clock time, so a clock adjustment can make a later call return a smaller number.
  return static_cast<int64_t>(CFAbsoluteTimeGetCurrent() * 1000.0);
}

MAudioPluginBase::MAudioPluginBase(const MPluginCreateParams& params) : MPlugin(params) {
  m_LastBlockTime.store(GetCurrentTimeMilliseconds(), std::memory_order_relaxed);
  m_OnSetupGUI.Add(this, &MAudioPluginBase::OnSetupGUIHandler);
  m_OnPrepareGUI.Add(this, &MAudioPluginBase::OnPrepareGUIHandler);
  m_OnPanic.Add(this, &MAudioPluginBase::OnPanicHandler);
  m_OnProgramChange.Add(this, &MAudioPluginBase::OnProgramChangeHandler);
  m_OnParameterSetChange.Add(this, &MAudioPluginBase::OnParameterSetChangeHandler);
  m_OnParameterSetChangeAfter.Add(this, &MAudioPluginBase::OnParameterSetChangeAfterHandler);
  m_UndoSuppression.store(1);
}

MAudioPluginBase::~MAudioPluginBase() {
  // Entries go first, while the parameters' events that they are hooked to can still be reached.
  ClearParameters();
  // The handlers on our own events go before the events do.
  MEventTarget::Clear();
}

void MAudioPluginBase::InitializePlugin() {
  InitializeParameters(1);
  // The hash taken here is the baseline for UpdateParameterNames, which tells the host only when a
  // later hash differs. It has to follow the registration, since it is computed from the
  // registered entries.
  m_ParameterNamesHash = GetParameterNamesHash();
}

void MAudioPluginBase::DestroyPlugin() {
  MPlugin::DestroyPlugin();
  ClearParameters();
}

// ---- Buses ------------------------------------------------------------------------------------

MStringT<60> MAudioPluginBase::GetInputBusName(int bus) {
  // Bus numbers start at 0. With exactly two inputs, bus 1 is the side chain; with three, the
  // names are "In 1", "In 2" and "In 3".
  if (m_InputBusCount == 2) return MStringT<60>(bus == 1 ? "Sidechain" : "In");
  if (m_InputBusCount == 1) return MStringT<60>("In");
  MStringT<60> name("In ");
  name << DecimalText(bus + 1);
  return name;
}

MStringT<60> MAudioPluginBase::GetOutputBusName(int bus) {
  // A single output has no number; with two or more, bus 0 becomes "Out 1".
  if (m_OutputBusCount < 2) return MStringT<60>("Out");
  MStringT<60> name("Out ");
  name << DecimalText(bus + 1);
  return name;
}

// ---- Set-up and notifications --------------------------------------------------------------

void MAudioPluginBase::Setup_Locked() {
  m_LayoutFlags |= 2;
  m_MIDIState.Reset();
  // The coefficient reaches 1/e after one second's worth of samples: at 48000 Hz it is
  // exp(-1/48000), about 0.999979. The attack step at that rate is 40/48000, about 0.00083. A rate
  // of zero gives 0 for both instead of a division by zero.
  m_MeterRelease = std::fabs(m_SampleRate) < 1e-10 ? 0 : std::exp(-1.0 / m_SampleRate);
  m_MeterAttack = std::fabs(m_SampleRate) < 1e-10 ? 0 : 40.0 / m_SampleRate;
  // This loop goes through the registry, which can also hold extension and sub-plug-in parameters;
  // the next one goes through the plug-in's own GUI parameters.
  for (int i = 0; i < m_Automatons.GetCount(); ++i) m_Automatons[i]->m_Parameter->InitializeByEdited();
  for (int i = 0; i < GetGUIParameterCount(); ++i) GetParameter(i).CopyValueToPrevious();
  ClearAutomationInterpolation();
  MarkPendingChange();
  m_OnSetupGUI.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, this, 0});
  m_OnNotify.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams());
}

void MAudioPluginBase::SetupGUI() {
  for (int i = 0; i < GetGUIParameterCount(); ++i) GetParameter(i).SetupGUI();
  PrepareGUI();
  // Not forced: the host hears of it only if the names now hash differently from the last time.
  UpdateParameterNames(0);
}

void MAudioPluginBase::ProcessProgramChange(int offset, double time, char channel, char program) {
  MMIDIProcessorBase::ProcessProgramChange(offset, time, channel, program);
  if (!m_ForwardProgramChanges) return;
  // Channel and program share one int: channel 2, program 5 gives 2 * 256 + 5 = 517, and
  // OnProgramChangeHandler gets back 517 & 0xff = 5 and 517 >> 8 = 2. The split is exact for
  // programs 0 to 127.
  const int item = static_cast<signed char>(channel) * 256 + static_cast<signed char>(program);
  // A change that could not be forwarded now is kept with its block offset, in the same packed
  // form, instead of being dropped.
  if (!ForwardProgramChange(item)) KeepAutomationPoint(offset, item, 0.0, kKeptProgramChange);
}

bool MAudioPluginBase::ForwardProgramChange(int item) {
  // Inside an open gate the queue has room within its fixed part: no wait, no allocation.
  MEventGate gate;
  // False means "not taken, keep it". A closed gate refuses only once the globals are initialised;
  // before that the call goes on without it. With no handler the change counts as forwarded, as
  // there is nobody to tell.
  if (!gate.IsOpen() && MGlobalsInitialized.load(std::memory_order_acquire) != 0) return false;
  if (m_OnProgramChange.GetHandlerCount() == 0) return true;
  MOnItemParams<int> params;
  params.m_Sender = this;
  params.m_Item = item;
  m_OnProgramChange.Execute(MEventProcessor::Global, params);
  return true;
}

void MAudioPluginBase::OnProgramChangeHandler(MOnItemParams<int>& params) {
  ProgramChange(params.m_Item & 0xff, params.m_Item >> 8);
}

void MAudioPluginBase::OnParameterSetChangeHandler(MOnNotifyParams&) {
  // Busy lock first, then processing lock, the same order as in OnParameterSetChangeAfterHandler.
  // Taking them in opposite orders could deadlock two threads.
  MLockerT<1> busy(GetBusyLock(), true, 1);
  MLockerT<1> processing(GetProcessingLock(), true, 1);
  // The hand-over flag makes ClearParameters drain the queued host reports first: they refer to
  // entries by index, and those indices mean nothing once the registry is gone.
  ClearParameters(true);
  DestroyVoices();
}

void MAudioPluginBase::OnParameterSetChangeAfterHandler(MOnNotifyParams&) {
  if (m_RequestFlags & kRequestNoReinitialise) return;
  MLockerT<1> busy(GetBusyLock(), true, 1);
  MLockerT<1> processing(GetProcessingLock(), true, 1);
  InitializeParametersAfterChange();
}

void MAudioPluginBase::OnParameterSetChangeAfterSubPluginHandler(MOnNotifyParams& params) {
  if (m_RequestFlags & kRequestNoReinitialise) return;
  // Passes a sub-plug-in's event on as this plug-in's own, at once, so this plug-in's after-change
  // handler runs before the call returns.
  m_OnParameterSetChangeAfter.ExecuteImmediately(params);
}

void MAudioPluginBase::InitFeedback() {
  MPluginShared& shared = *m_SharedProcessing;
  // Created on first use and kept afterwards, so repeated calls do not replace a state that is
  // already in use.
  if (!shared.m_Feedback) shared.m_Feedback = new MPluginFeedbackState();
}

// ---- MIDI queue ------------------------------------------------------------------------------

void MAudioPluginBase::MIDIQueue::Reserve(int capacity) {
  // The queue only grows. The sign is tested before the cast, because a negative int would become
  // a huge size_t.
  if (capacity <= 0 || static_cast<size_t>(capacity) <= m_Capacity) return;
  MFreshPages room;
  // Multiplied as long long so that a large capacity does not overflow an int. When the room
  // cannot be had, the throw leaves the old queue as it was.
  if (!room.TryReserve(static_cast<long long>(capacity) * static_cast<long long>(sizeof(MIDIEvent))))
    throw std::bad_alloc();
  auto* events = reinterpret_cast<MIDIEvent*>(room.Get());
  // The events are copied before the swap, while m_Events still points into the pages that m_Room
  // owns.
  if (m_Count > 0) std::memcpy(static_cast<void*>(events), m_Events, m_Count * sizeof(MIDIEvent));
  m_Room.Swap(room);
  m_Events = events;
  m_Capacity = static_cast<size_t>(capacity);
}

void MAudioPluginBase::PopulateMIDIRooms() const {
  m_MIDIEvents.Populate();
  MMIDIProcessor::PopulateMIDIRooms();
}

// Removes the half-open range from first up to, but not including, last, and returns the position
// of the event that followed it. Erasing events 1 and 2 of five moves the two at 3 and 4 down to 1
// and 2 and leaves a count of three.
MAudioPluginBase::MIDIEvent* MAudioPluginBase::MIDIQueue::erase(MIDIEvent* first, MIDIEvent* last) {
  if (first == last) return first;
  const size_t rest = static_cast<size_t>(end() - last);
  // The source and target ranges can overlap, so memmove is required here.
  if (rest > 0) std::memmove(static_cast<void*>(first), last, rest * sizeof(MIDIEvent));
  m_Count -= static_cast<size_t>(last - first);
  return first;
}

// ---- Hand-off rings --------------------------------------------------------------------------

MAudioPluginBase::HandOffRoom::HandOffRoom() {
  if (!m_Pages.TryReserve(static_cast<long long>(sizeof(HandOffRings)))) throw std::bad_alloc();
  // Default-initialised: the entries are left as the system gave them, unwritten.
  m_Rings = ::new (m_Pages.Get()) HandOffRings;
}

void MAudioPluginBase::PopulateAutomationRooms() {
  m_Rings.Populate();
  for (const auto& run : m_PointRuns) run->Populate();
}

// ---- Registry -------------------------------------------------------------------------------

MAudioPluginBase::MAutomaton* MAudioPluginBase::EntryStore::Make() {
  // Entries are built in place in blocks that never move, so the pointers held by m_Automatons and
  // by event handlers stay valid as the store grows. Each new block has twice the capacity of the
  // last, up to kLargestBlock.
  if (m_Blocks.empty() || m_Blocks.back().m_Count == m_Blocks.back().m_Capacity) {
    const int capacity = m_Blocks.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * m_Blocks.back().m_Capacity);
    // Reserving first means the push_back below cannot fail on allocation and leak the raw memory.
    m_Blocks.reserve(m_Blocks.size() + 1);
    void* memory = ::operator new(sizeof(MAutomaton) * static_cast<size_t>(capacity));
    m_Blocks.push_back(Block{static_cast<MAutomaton*>(memory), capacity, 0});
  }
  Block& block = m_Blocks.back();
  MAutomaton* entry = ::new (block.m_Entries + block.m_Count) MAutomaton();
  // Counted only after the constructor has finished, so Clear never destroys an entry that was not
  // built.
  ++block.m_Count;
  return entry;
}

void MAudioPluginBase::EntryStore::Clear() noexcept {
  // Works backwards, last block and last entry first, the reverse of the order of construction.
  while (!m_Blocks.empty()) {
    Block& block = m_Blocks.back();
    while (block.m_Count > 0) block.m_Entries[--block.m_Count].~MAutomaton();
    ::operator delete(static_cast<void*>(block.m_Entries));
    m_Blocks.pop_back();
  }
  // Clearing alone would keep the vector's capacity; the swap with an empty one gives it back.
  std::vector<Block>().swap(m_Blocks);
}

MStringSet& MAudioPluginBase::IdentifierStore() {
  // Made on first use, and shared so that a plug-in borrowing texts from it can keep it alive
  // after this one lets go.
  if (!m_Identifiers) m_Identifiers = std::make_shared<MStringSet>();
  return *m_Identifiers;
}

// Finds or adds the head made of prefix, separator and inner head, and returns its number counted
// from 1; 0 means the table is full and the caller must store the identifier whole. Prefix "Band
// 1" with inner head "EQ - " gives "Band 1 - EQ - ", length 6 + 3 + 5 = 14; with no inner head it
// gives "Band 1 - ".
uint16_t MAudioPluginBase::JoinHead(const MStringT<60>& prefix, const char* inner, int innerLength) {
  // An empty prefix adds nothing: the inner head alone.
  const char* separator = prefix.IsEmpty() ? "" : SeparatorAfter(prefix);
  const int prefixLength = prefix.GetLength();
  const int separatorLength = static_cast<int>(std::strlen(separator));
  const int length = prefixLength + separatorLength + innerLength;
  // Compares piece by piece against the stored bytes, so a head that already exists is found
  // without building the joined text. The length goes first: it is cheap and keeps the later reads
  // within the head.
  auto isJoined = [&](const Head& head) {
    if (head.m_Length != length) return false;
    for (int i = 0; i < prefixLength; ++i)
      if (head.m_Text[i] != StoredByte(prefix[i])) return false;
    return std::memcmp(head.m_Text + prefixLength, separator, static_cast<size_t>(separatorLength)) == 0 &&
           (innerLength == 0 || std::memcmp(head.m_Text + prefixLength + separatorLength, inner, static_cast<size_t>(innerLength)) == 0);
  };
  // A sub-plug-in's entries come one after the other: mostly the head of the one before.
  if (m_LastHead != 0 && isJoined(m_Heads[m_LastHead - 1])) return m_LastHead;
  for (size_t i = 0; i < m_Heads.size(); ++i) {
    if (!isJoined(m_Heads[i])) continue;
    m_LastHead = static_cast<uint16_t>(i + 1);
    return m_LastHead;
  }
  if (m_Heads.size() >= kMaxHeads) return 0;
  MStringT<60> text(prefix);
  text << separator;
  // The inner pointer may be null when its length is 0, so it is read only for a positive length.
  if (innerLength > 0) text << MStringT<60>(inner);
  m_Heads.reserve(m_Heads.size() + 1);
  m_Heads.push_back(Head{IdentifierStore().Add(text), length});
  m_LastHead = static_cast<uint16_t>(m_Heads.size());
  return m_LastHead;
}

// Keeps alive each store that the lender's entries may point into, because a borrowed tail is a
// bare pointer. Without this, the lender's ClearParameters could free text still in use here.
void MAudioPluginBase::HoldIdentifiersOf(MAudioPluginBase& lender) {
  // Entries of one lender usually arrive in a row, so the last one is remembered. The store
  // pointer is compared too, as the lender may have made a new store since.
  if (&lender == this || (&lender == m_LastLender && lender.m_Identifiers.get() == m_LastLenderStore)) return;
  auto hold = [this](const std::shared_ptr<MStringSet>& store) {
    if (!store || store == m_Identifiers) return;
    for (const std::shared_ptr<MStringSet>& held : m_HeldIdentifiers)
      if (held == store) return;
    m_HeldIdentifiers.push_back(store);
  };
  hold(lender.m_Identifiers);
  // The lender may itself have borrowed from its own sub-plug-ins, so what it holds must be held
  // here as well.
  for (const std::shared_ptr<MStringSet>& store : lender.m_HeldIdentifiers) hold(store);
  m_LastLender = &lender;
  m_LastLenderStore = lender.m_Identifiers.get();
}

MStringT<60> MAudioPluginBase::GetParameterID(const MAutomaton& automaton) const {
  // Head numbers start at 1, so 0 means that the tail is the whole identifier and number n is
  // found at index n - 1.
  if (automaton.m_Head == 0) return MStringT<60>(automaton.m_Identifier);
  const Head& head = m_Heads[automaton.m_Head - 1];
  const int tail = static_cast<int>(std::strlen(automaton.m_Identifier));
  const int total = head.m_Length + tail;
  // Made in one piece; the bytes read as the constant text of the whole would.
  MStringT<60> text;
  text.PrepareToModifyAndResize(total);
  MChar* units = text.GetWritableUnits();
  // The cast through unsigned char keeps bytes from 128 up positive: 0xE9 becomes U+00E9 and is
  // not sign-extended.
  for (int i = 0; i < head.m_Length; ++i) units[i] = MChar(static_cast<unsigned char>(head.m_Text[i]));
  for (int i = 0; i < tail; ++i) units[head.m_Length + i] = MChar(static_cast<unsigned char>(automaton.m_Identifier[i]));
  units[total] = MChar(0);
  text.SetLength(total);
  return text;
}

bool MAudioPluginBase::HasIdentifier(const MAutomaton& automaton, const char* text) const {
  if (automaton.m_Head != 0) {
    const Head& head = m_Heads[automaton.m_Head - 1];
    // strncmp stops at the end of a shorter text and reports a difference, so the pointer is moved
    // past the head only when the text is at least that long.
    if (std::strncmp(head.m_Text, text, static_cast<size_t>(head.m_Length)) != 0) return false;
    text += head.m_Length;
  }
  return std::strcmp(automaton.m_Identifier, text) == 0;
}

void MAudioPluginBase::AppendIdentifier(const MAutomaton& automaton, std::string& bytes) const {
  if (automaton.m_Head != 0) {
    const Head& head = m_Heads[automaton.m_Head - 1];
    bytes.append(head.m_Text, static_cast<size_t>(head.m_Length));
  }
  bytes.append(automaton.m_Identifier);
}

// The text is not copied: it must live in this plug-in's store or in one it holds. The entry's
// index is not set here, since InitializeParameters may still reorder the list.
MAudioPluginBase::MAutomaton* MAudioPluginBase::AppendEntry(MParameter& parameter, const char* stored) {
  MAutomaton* automaton = m_Entries.Make();
  automaton->m_Parameter = &parameter;
  automaton->m_Plugin = this;
  automaton->m_Identifier = stored;
  m_Automatons.Add(automaton);
  return automaton;
}

MAudioPluginBase::MAutomaton* MAudioPluginBase::AddParameter(MParameter& parameter, MStringT<60> section) {
  const MStringT<60> name = parameter.GetParameterName(1);
  MAutomaton* automaton = AppendEntry(parameter, MParameter::StoreSectionName(IdentifierStore(), section, name));
  // The first plug-in to register a parameter owns it; later ones leave that alone.
  // InitializeParameters relies on this to decide whose index becomes the host index.
  if (!parameter.m_Plugin) parameter.m_Plugin = this;
  return automaton;
}

MAudioPluginBase::MAutomaton* MAudioPluginBase::AddParameter(MParameter& parameter, MStringT<60> section, int tag,
                                                             int publish, char keepLarger) {
  // With keepLarger set, an earlier higher number survives: tag 3 on a parameter that has 7 leaves
  // 7. A negative publish leaves the public flag as it is.
  parameter.m_RegistrationNumber = keepLarger ? std::max(tag, parameter.m_RegistrationNumber) : tag;
  if (publish >= 0) parameter.SetFlag(MParameter::kPublic, publish != 0);
  return AddParameter(parameter, section);
}

void MAudioPluginBase::AddParameters(MPointerList<MParameterWithGUI, 0>& list, MStringT<60> prefix) {
  MStringT<60> section;
  MStringT<60> topSection;
  MStringT<60> identifierPrefix = prefix;
  for (int i = 0; i < list.GetCount(); ++i) {
    MParameterWithGUI& parameter = *list[i];
    // Entries of this type move the current section for whatever follows. With neither flag the
    // name becomes a section below the top one, with only the start flag it opens a new top
    // section, with both flags it returns to no section, and with only the end flag the section
    // stays.
    if (parameter.GetParameterType() == 7) {
      const bool ends = (parameter.GetGroupFlags() & MParameterWithGUI::kGroupEndsSections) != 0;
      const bool starts = parameter.HasGuiFlag(MParameterWithGUI::kGuiSectionStart);
      if (!ends && !starts) {
        section = MParameter::AppendSectionName(topSection, parameter.GetParameterName(0));
      } else if (!ends && starts) {
        section = parameter.GetParameterName(0);
        topSection = section;
      } else if (ends && starts) {
        section = MStringT<60>();
        topSection = MStringT<60>();
      }
      // Rebuilt from the caller's prefix each time, so earlier sections do not pile up. This
      // happens before the test below, so a listed entry of this type is registered under the
      // section it has just set.
      identifierPrefix = MParameter::AppendSectionName(prefix, section);
    }
    if (parameter.HasFlag(MParameter::kListed) && !parameter.HasFlag(MParameter::kUnlisted))
      AddParameter(parameter, identifierPrefix);
  }
}

void MAudioPluginBase::AddParametersExt(MPointerList<MParameterExt, 0>& list, MStringT<60> prefix) {
  for (int i = 0; i < list.GetCount(); ++i) {
    // The extensions register without knowing the prefix; everything from this index on was added
    // by this one and gets the prefix afterwards.
    const int first = m_Automatons.GetCount();
    list[i]->AddParametersToPlugin(*this);
    if (prefix.IsEmpty()) continue;
    for (int j = first; j < m_Automatons.GetCount(); ++j) {
      MAutomaton& automaton = *m_Automatons[j];
      if (automaton.m_Head != 0) {
        const Head& head = m_Heads[automaton.m_Head - 1];
        // Text pointer and length are passed by value, because JoinHead may grow m_Heads and move
        // the element that head refers to.
        if (const uint16_t joined = JoinHead(prefix, head.m_Text, head.m_Length)) {
          automaton.m_Head = joined;
          continue;
        }
      }
      // The full identifier must be read before the head is set to 0, or the part held in the head
      // would be lost.
      const MStringT<60> identifier = GetParameterID(automaton);
      automaton.m_Head = 0;
      automaton.m_Identifier = MParameter::StoreSectionName(IdentifierStore(), prefix, identifier);
    }
  }
}

void MAudioPluginBase::AddParameters() {
  // The order of these calls is the order of registration, and so it affects parameter indices and
  // the names hash.
  AddParameters(GetGUIParameters(), MStringT<60>());
  AddParametersExt(m_ParameterExt2, MStringT<60>());
  AddParametersExt(m_ParameterExt1, MStringT<60>());
}

// Makes a second entry for a sub-plug-in's parameter, under this plug-in's prefix. An inner
// identifier split as "EQ - " and "Gain", forwarded with prefix "Band 1", gets the head "Band 1 -
// EQ - " and borrows the tail "Gain".
MAudioPluginBase::MAutomaton* MAudioPluginBase::AddSubPluginParameter(MAutomaton& automaton, MStringT<60> prefix) {
  MAudioPluginBase& inner = *automaton.m_Plugin;
  const Head* innerHead = automaton.m_Head != 0 ? &inner.m_Heads[automaton.m_Head - 1] : nullptr;
  // An empty text joins without a separator: that identifier is stored whole, as is one
  // past the table of heads.
  uint16_t head = 0;
  if (automaton.m_Identifier[0] != 0) {
    if (!prefix.IsEmpty()) head = JoinHead(prefix, innerHead ? innerHead->m_Text : nullptr, innerHead ? innerHead->m_Length : 0);
    else if (innerHead) head = JoinHead(MStringT<60>(), innerHead->m_Text, innerHead->m_Length);
  }
  const char* stored;
  // With no prefix and no inner head, the inner text is already the whole identifier and can be
  // borrowed without a head. A head of 0 in other cases sends the identifier to this plug-in's own
  // store, which needs no hold on the inner one.
  if (head != 0 || (prefix.IsEmpty() && !innerHead)) {
    HoldIdentifiersOf(inner);
    stored = automaton.m_Identifier;
  } else {
    stored = MParameter::StoreSectionName(IdentifierStore(), prefix, inner.GetParameterID(automaton));
  }
  MAutomaton* entry = AppendEntry(*automaton.m_Parameter, stored);
  entry->m_Head = head;
  entry->m_SubPlugin = true;
  return entry;
}

void MAudioPluginBase::InitializeParameters(char full) {
  // Does nothing while the registry still has entries, so a rebuild has to go through
  // ClearParameters first.
  if (!(m_RequestFlags & kRequestRegistryAllowed) || m_Automatons.GetCount() > 0) return;
  m_SharedProcessing->m_ReplacementLog = MStringT<60>();
  MLockerT<1> locker(m_ParameterLock, true, 1);
  AddParameters();
  PostProcessParameters();
  // Public parameters move to the front and keep their order among themselves, while the others
  // may change places: private a, private b, public C becomes C, b, a. A sub-plug-in's list keeps
  // the order of registration.
  if (!IsSubPlugin()) {
    int write = 0;
    for (int i = 0; i < m_Automatons.GetCount(); ++i) {
      if (!m_Automatons[i]->m_Parameter->HasFlag(MParameter::kPublic)) continue;
      if (write < i) std::swap(m_Automatons[write], m_Automatons[i]);
      ++write;
    }
  }
  ClearAutomationInterpolation();
  int published = 0;
  for (int i = 0; i < m_Automatons.GetCount(); ++i) {
    MAutomaton& automaton = *m_Automatons[i];
    MParameter& parameter = *automaton.m_Parameter;
    // Set only now that the order is final, since the handlers hooked below report by this index.
    automaton.m_Index = i;
    // A parameter forwarded from a sub-plug-in belongs to that plug-in, whose host index must not
    // be overwritten by this registry's numbering.
    if (parameter.m_Plugin == this) parameter.m_HostIndex = i;
    parameter.SetFlag(MParameter::kAttached, true);
    parameter.m_OnEdited.Add(&automaton, &MAutomaton::OnChangeEditedHandler);
    parameter.m_OnTouch.Add(&automaton, &MAutomaton::OnTouchHandler);
    // Forwarded entries do not take start-automation events here.
    if (!automaton.m_SubPlugin) parameter.m_OnStartAutomation.Add(&automaton, &MAutomaton::OnStartAutomationHandler);
    if (parameter.HasFlag(MParameter::kPublic)) ++published;
  }
  m_PublishedCount = published;
  // Every entry has its state from now on, not only after the next set-up: a change that
  // arrives in between (an edit before the host switches the plug-in on) still ramps.
  ReserveAutomationStates(m_Automatons.GetCount());
  // Current values become the baseline for ReportChange, so values already present at registration
  // do not count as changes.
  for (int i = 0; i < m_Automatons.GetCount(); ++i) m_Automatons[i]->m_LastValue = m_Automatons[i]->m_Parameter->GetParameterEdited();
  if (full) UpdatePluginParameterAssociations();
  for (int i = 0; i < m_Automatons.GetCount(); ++i) m_Automatons[i]->m_Parameter->InitializeByEdited();
}

void MAudioPluginBase::ClearParameters(bool handOver) {
  MEntryGuard("MAudioPluginBase::ClearParameters", [this, handOver] {
    MLockerT<1> locker(m_ParameterLock, true, 1);
    // The audio thread queues under this lock (tried): nothing more comes for these entries.
    if (handOver && m_Automatons.GetCount() > 0) DrainHostReports();
    m_PublishedCount = 0;
    ClearAutomationInterpolation();
    // The look-up tables describe the old entries and must go with them; GetParameterIndex
    // rebuilds its map when it finds it empty.
    m_ParameterMap.Clear(0, 1);
    m_ParameterIDMap.Clear();
    m_ParameterWords.Clear(0, 1);
    // The list of pointers is emptied before the store destroys the entries, so it never holds
    // dangling ones.
    m_Automatons.Clear(0, 1);
    // Destroying an automaton removes its handlers from its parameter's events.
    m_Entries.Clear();
    m_ReserveWalked = -1;
    // The hosts above keep the stores their entries still point into.
    m_Identifiers.reset();
    std::vector<std::shared_ptr<MStringSet>>().swap(m_HeldIdentifiers);
    m_LastLender = nullptr;
    m_LastLenderStore = nullptr;
    std::vector<Head>().swap(m_Heads);
    m_LastHead = 0;
  });
}

MStringT<60> MAudioPluginBase::GetParameterID(int index) {
  if (index < 0 || index >= m_Automatons.GetCount()) return MStringT<60>();
  return GetParameterID(*m_Automatons[index]);
}

// Turns the identifier round for display: "Band 1 - Gain" has its last separator at 6, so the name
// starts at 9 and the result is "Gain (Band 1)". With raw set, the result is the parameter's own
// host name if it has one, otherwise the plain identifier.
MStringT<60> MAudioPluginBase::GetParameterIDForHost(int index, char raw) {
  if (index < 0 || index >= m_Automatons.GetCount()) return MStringT<60>();
  const MAutomaton& automaton = *m_Automatons[index];
  const MStringT<60> id = GetParameterID(automaton);
  MParameter& parameter = *automaton.m_Parameter;
  const MStringT<60> separator(" - ");
  const int last = id.SearchFromEndCST(separator, 2147483647);
  if (parameter.HasParameterIDForHost()) {
    const MStringT<60> own = parameter.GetParameterIDForHost(raw);
    if (!automaton.m_SubPlugin || raw) return own;
    if (last < 0) return id;
    // Keeps the section and replaces the last part: "Band 1 - Gain" with own name "Volume" becomes
    // "Band 1 - Volume", then "Band 1 Volume" once the separators turn into spaces.
    MStringT<60> result = id.GetSubString(0, last + 3);
    result << own;
    result.ReplaceAllT(separator, MStringT<60>(" "), 1);
    return result;
  }
  if (raw || last < 0) return id;
  MStringT<60> result = id.GetSubString(last + 3, id.GetLength() - last - 3);
  result << " (" << id.GetSubString(0, last) << ")";
  return result;
}

int MAudioPluginBase::GetParameterIndex(MParameter& parameter) {
  // Built on the first query and then reused until ClearParameters empties it, so the registry
  // should be complete by then. The stable sort keeps equal parameters in index order, so the
  // search returns the lowest index of one registered twice.
  if (m_ParameterMap.GetCount() == 0 && m_Automatons.GetCount() > 0) {
    for (int i = 0; i < m_Automatons.GetCount(); ++i) m_ParameterMap.Add(ParameterIndex{m_Automatons[i]->m_Parameter, i});
    std::stable_sort(m_ParameterMap.GetData(), m_ParameterMap.GetData() + m_ParameterMap.GetCount(),
                     [](const ParameterIndex& a, const ParameterIndex& b) { return std::less<MParameter*>()(a.m_Parameter, b.m_Parameter); });
  }
  const ParameterIndex* begin = m_ParameterMap.GetData();
  const ParameterIndex* end = begin + m_ParameterMap.GetCount();
  const ParameterIndex* found = std::lower_bound(begin, end, &parameter, [](const ParameterIndex& entry, MParameter* key) {
    // std::less gives a total order even for pointers to unrelated objects, which a plain < does
    // not guarantee.
    return std::less<MParameter*>()(entry.m_Parameter, key);
  });
  return found != end && found->m_Parameter == &parameter ? found->m_Index : -1;
}

// A digest of all host-visible names in index order, used only to notice that they changed. It is
// empty for a sub-plug-in or without a host interface.
MStringT<60> MAudioPluginBase::GetParameterNamesHash() {
  if (IsSubPlugin() || !m_HostInterface) return MStringT<60>();
  // One write of all names: the digest stream is fed in one piece.
  std::string bytes;
  const int count = std::min(GetParameterCount(), m_Automatons.GetCount());
  for (int i = 0; i < count; ++i) {
    // The raw host name is the identifier unless the parameter has one of its own.
    const MAutomaton& automaton = *m_Automatons[i];
    if (!automaton.m_Parameter->HasParameterIDForHost()) {
      AppendIdentifier(automaton, bytes);
      continue;
    }
    const MStringT<60> name = GetParameterIDForHost(i, 1);
    // Constant text can be appended as it is; other text is converted to bytes first.
    if (const char* constant = name.GetConstantText()) {
      bytes.append(constant, static_cast<size_t>(name.GetLength()));
    } else {
      MBuffer converted = name.CreateASCII(0);
      bytes.append(reinterpret_cast<const char*>(converted.m_Data), static_cast<size_t>(converted.m_Size));
    }
  }
  MMD5Stream md5;
  md5.Write(bytes.data(), static_cast<long long>(bytes.size()));
  md5.Finalize();
  MMemoryStream digest;
  md5.WriteHash(digest);
  return digest.GetHexaString(1);
}

void MAudioPluginBase::UpdateParameterNames(char force) {
  if (!m_HostInterface) return;
  const MStringT<60> hash = GetParameterNamesHash();
  if (!force && MStringT<60>::CompareStrings(hash, 0, m_ParameterNamesHash, 0, 2147483647) == 0) return;
  m_HostInterface->UpdateParameterNames();
  // Stored after the host was told, so the next unforced call with the same names stays silent.
  m_ParameterNamesHash = hash;
}

// ---- Automation ------------------------------------------------------------------------------


void MAudioPluginBase::ReportChange(int index, double value, bool audioThread) {
  // SendAllAutomation raises the guard while it runs, so changes arriving here meanwhile are
  // neither reported nor put into undo.
  if (!m_HostInterface || m_AutomationOutputGuard.load() > 0) return;
  if (index < 0 || index >= m_Automatons.GetCount()) return;
  MAutomaton& automaton = *m_Automatons[index];
  // A NaN difference counts as no change.
  if (!(std::fabs(value - automaton.m_LastValue) >= 1e-8)) return;
  // The audio thread never reaches the interface's gestures: its report waits in the queue.
  if (index < GetParameterCount()) {
    if (audioThread) QueueHostReport(index, value, false, true);
    else m_HostInterface->SendAutomation(index, value);
  }
  // Undo needs the value before this change, so it must come before m_LastValue is overwritten.
  // Entries beyond GetParameterCount() are not reported to the host but still get undo here.
  if (audioThread) DeferUndo(index, automaton.m_LastValue);
  else UndoStore(index, automaton.m_LastValue);
  // Reached only for a counted change, so tiny steps add up: with steps of 4e-9 the third is
  // 1.2e-8 away from the last value and is reported.
  automaton.m_LastValue = value;
}

void MAudioPluginBase::TouchAutomation(int index, MSystemEventParams& event) {
  MEntryGuard("MAudioPluginBase::Parameter::TouchAutomation", [&] {
    EditorKeyState.store(event.m_KeyState, std::memory_order_relaxed);
    // The host interface sees each touch first, before any right-click or button handling here.
    if (m_HostInterface) m_HostInterface->TouchAutomation(index, event);
    if (event.m_Kind == MSystemEventParams::kRightButtonUp) {
      constexpr uint32_t kModifiers =
          MSystemEventParams::kCommandKey | MSystemEventParams::kOptionKey | MSystemEventParams::kShiftKey;
      const bool modified = (event.m_KeyState & kModifiers) != 0;
      // RightClickDefault picks which click is handled: when false a plain one, when true one with
      // Command, Option or Shift held. If ProcessParameterRClick accepts it, the event is marked
      // as consumed.
      if (modified != MWindows::RightClickDefault || !event.m_Control) return;
      if (ProcessParameterRClick(index, *event.m_Control)) event.m_Kind = MSystemEventParams::kConsumed;
      return;
    }
    if (event.m_Kind != MSystemEventParams::kButtonPress && event.m_Kind != MSystemEventParams::kButtonRelease) return;
    // An index outside the registry is still passed on, with the value 0.
    const double value = index >= 0 && index < m_Automatons.GetCount() ? m_Automatons[index]->m_Parameter->GetParameterEdited() : 0;
    if (event.m_Kind == MSystemEventParams::kButtonPress) ProcessParameterTouch(index, value);
    else ProcessParameterUnTouch(index, value);
  });
}

void MAudioPluginBase::MAutomaton::OnChangeEditedHandler(MOnNotifyParams&) {
  // The path of a normal edit: SendAutomation reports the change and then signals a touch, even
  // when the report was skipped as too small.
  m_Plugin->SendAutomation(m_Index, m_Parameter->GetParameterEdited());
}

void MAudioPluginBase::MAutomaton::OnTouchHandler(MOnSystemEventParams& params) {
  if (params.m_Event) m_Plugin->TouchAutomation(m_Index, *params.m_Event);
}

void MAudioPluginBase::MAutomaton::OnSendAutomationHandler(MOnNotifyParams&) {
  // Reports without the touch that SendAutomation adds. SendAllAutomation calls this directly on a
  // host-facing plug-in's entries when it runs in a sub-plug-in.
  m_Plugin->ReportChange(m_Index, m_Parameter->GetParameterEdited(), false);
}

void MAudioPluginBase::MAutomaton::OnStartAutomationHandler(MOnNotifyParams&) {
  m_Plugin->ScheduleAutomationEventEdited(m_Index, m_Parameter->GetParameterEdited());
}
