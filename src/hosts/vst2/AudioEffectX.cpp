/*
 * Carries host calls from the flat AEffect record to the C++ object behind it, and the object's
 * requests back to the host. The AudioEffect constructor fills the record with the trampolines and
 * the object's own address; a trampoline finds the object through that address and keeps
 * exceptions from reaching the host, and the dispatching one also picks the locking by opcode and
 * thread. AudioEffectX::dispatcher handles the opcodes it has cases for and passes the rest to
 * AudioEffect::dispatcher, which answers 0 to what it does not know. effClose must come last,
 * since it deletes the object.
 */
#include "hosts/vst2/AudioEffectX.h"

#include "platform/mach/ThreadPort.h"
#include "plugin/MMainThread.h"

namespace Vst2 {
namespace {

// Null for a null record or one without an object; the trampolines then do nothing or answer 0.
AudioEffect* EffectOf(AEffect* effect) { return effect ? static_cast<AudioEffect*>(effect->object) : nullptr; }

// Opcodes that never wait for the main lock, whatever thread they come on. effMainsChanged is not
// among them because its treatment depends on the calling thread.
bool IsAudioThreadOpcode(int32_t opcode) {
  switch (opcode) {
    case effStartProcess:
    case effStopProcess:
    case effSetBypass:
    case effGetTailSize:
    case effSetProcessPrecision: return true;
    default: return false;
  }
}

// The opcodes the format keeps on the host's main thread: each marks its thread as that.
bool IsMainThreadOpcode(int32_t opcode) {
  // effMainsChanged must stay out of this list: it may come from another thread, and noting that
  // one would make IsOnMainThread answer for the wrong thread.
  switch (opcode) {
    case effOpen:
    case effSetSampleRate:
    case effSetBlockSize:
    case effSetSpeakerArrangement:
    case effEditOpen: return true;
    default: return false;
  }
}

// The trampolines: the only way a host enters the plug-in after the entry. A close deletes
// the object behind the record, so nothing may touch it afterwards.
VstIntPtr DispatchTrampoline(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
  AudioEffect* object = EffectOf(effect);
  if (!object) return 0;
  // The block's MIDI takes no lock.
  if (opcode == effProcessEvents) {
    try {
      return object->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
      // An exception must not unwind into the host's frames, so it ends here and the host sees 0.
      return 0;
    }
  }
  // What a host may also send from its audio thread (a suspend or resume away from the main
  // thread among it) only tries the lock: its answer needs none, and the lock may be held
  // for long (a state load, an editor opening, a menu).
  if (IsAudioThreadOpcode(opcode) || (opcode == effMainsChanged && !object->IsOnMainThread())) {
    // Whether the lock was obtained is not asked: the dispatcher runs either way. Code reached
    // from here must not rely on holding it.
    MTryLocker mainLock(MGetMainLock());
    try {
      return object->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
      return 0;
    }
  }
  // Everything else is main-thread work: the message thread's passes wait.
  MMainLockGuard mainLock;
  // Lets the main thread differ from the one that built the object. If a host builds on thread A
  // and sends effOpen on B, a later effMainsChanged from B waits for the lock, while one from A
  // only tries it.
  if (IsMainThreadOpcode(opcode)) object->NoteMainThread();
  try {
    if (opcode == effClose) {
      // close() runs while the object is still whole. The dispatcher's own answer is dropped, and
      // the host gets 1 after the delete.
      object->dispatcher(opcode, index, value, ptr, opt);
      delete object;
      return 1;
    }
    return object->dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

// The accumulating entry is deprecated; hosts that still call it get nothing done.
void ProcessTrampoline(AEffect*, float**, float**, int32_t) {}

// Takes no lock, as it runs for every audio block. If the processing throws, the output buffers
// keep what was written up to then.
void ProcessReplacingTrampoline(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
  try {
    if (AudioEffect* object = EffectOf(effect)) object->processReplacing(inputs, outputs, frames);
  } catch (...) {
  }
}

void ProcessDoubleTrampoline(AEffect* effect, double** inputs, double** outputs, int32_t frames) {
  try {
    if (AudioEffect* object = EffectOf(effect)) object->processDoubleReplacing(inputs, outputs, frames);
  } catch (...) {
  }
}

// Takes no lock either, unlike the dispatcher, so setParameter runs on whatever thread the host
// calls from, possibly during a block.
void SetParameterTrampoline(AEffect* effect, int32_t index, float value) {
  try {
    if (AudioEffect* object = EffectOf(effect)) object->setParameter(index, value);
  } catch (...) {
  }
}

float GetParameterTrampoline(AEffect* effect, int32_t index) {
  try {
    if (AudioEffect* object = EffectOf(effect)) return object->getParameter(index);
  } catch (...) {
  }
  return 0;
}

}  // namespace

// Takes the creating thread as the main one until a main-thread opcode notes another.
AudioEffect::AudioEffect(AudioMasterCallback host, int32_t programs, int32_t parameters)
    : m_Host(host), m_MainThread(PlatformCurrentThreadPort()) {
  m_Effect.magic = kEffectMagic;
  m_Effect.dispatcher = &DispatchTrampoline;
  m_Effect.process = &ProcessTrampoline;
  m_Effect.setParameter = &SetParameterTrampoline;
  m_Effect.getParameter = &GetParameterTrampoline;
  m_Effect.numPrograms = programs;
  m_Effect.numParams = parameters;
  m_Effect.numInputs = 1;
  m_Effect.numOutputs = 2;
  // Assigns the whole word, so bits for an editor, a synth or state chunks can only be added after
  // this.
  m_Effect.flags = effFlagsCanReplacing;
  m_Effect.ioRatio = 1.0f;
  // Stored as an AudioEffect*, the type EffectOf casts back to; a derived class must not replace
  // it with its own pointer.
  m_Effect.object = this;
  m_Effect.version = 1;
  m_Effect.processReplacing = &ProcessReplacingTrampoline;
  m_Effect.processDoubleReplacing = &ProcessDoubleTrampoline;
}

// The object owns its editor; deleting a null one does nothing.
AudioEffect::~AudioEffect() { delete m_Editor; }

bool AudioEffect::IsOnMainThread() const { return PlatformCurrentThreadPort() == m_MainThread.load(); }

void AudioEffect::NoteMainThread() { m_MainThread.store(PlatformCurrentThreadPort()); }

void AudioEffect::setEditor(AEffEditor* editor) {
  // Takes ownership of the new editor and deletes the old one. The comparison matters when the
  // same editor is set twice: without it the object would keep a pointer to a deleted editor.
  if (editor != m_Editor) delete m_Editor;
  m_Editor = editor;
  SetFlag(effFlagsHasEditor, editor != nullptr);
}

// Without a host callback the answer is 0, so the helpers built on this report false, null or zero
// in that case.
VstIntPtr AudioEffect::CallHost(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
  return m_Host ? m_Host(&m_Effect, opcode, index, value, ptr, opt) : 0;
}

int32_t AudioEffect::getMasterVersion() {
  const VstIntPtr version = CallHost(audioMasterVersion);
  // Zero means the host gave no version, and counts as 1, the oldest.
  return version == 0 ? 1 : static_cast<int32_t>(version);
}

void AudioEffect::setParameterAutomated(int32_t index, float value) {
  // The plug-in's own value changes before the host hears of it, so a host that reads the
  // parameter back from inside the callback gets the new value.
  setParameter(index, value);
  CallHost(audioMasterAutomate, index, 0, nullptr, value);
}

// Opens a gesture on one parameter; endEdit with the same index closes it, and the automated
// changes belong in between.
void AudioEffect::beginEdit(int32_t index) { CallHost(audioMasterBeginEdit, index); }
void AudioEffect::endEdit(int32_t index) { CallHost(audioMasterEndEdit, index); }

int32_t AudioEffect::getChunk(void** data, bool) {
  // Without a state to give, the pointer is cleared as well, so the host is not left with an old
  // address beside the size 0.
  if (data) *data = nullptr;
  return 0;
}

VstIntPtr AudioEffect::dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
      // The range is checked on the full 64-bit value before the cast: 4294967296 would otherwise
      // be cut to 0 and select the first program.
      if (value >= 0 && value < m_Effect.numPrograms) setProgram(static_cast<int32_t>(value));
      return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
      if (text) setProgramName(text);
      return 0;
    case effGetProgramName:
      if (text) getProgramName(text);
      return 0;
    case effGetParamLabel:
      if (text) getParameterLabel(index, text);
      return 0;
    case effGetParamDisplay:
      if (text) getParameterDisplay(index, text);
      return 0;
    case effGetParamName:
      if (text) getParameterName(index, text);
      return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
    case effMainsChanged:
      if (value) resume();
      else suspend();
      return 0;
    case effEditGetRect:
      if (!m_Editor) return 0;
      return m_Editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen: return m_Editor && m_Editor->open(ptr) ? 1 : 0;
    case effEditClose:
      if (m_Editor) m_Editor->close();
      return 0;
    case effEditIdle:
      if (m_Editor) m_Editor->idle();
      return 0;
    case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
    // A null pointer or a size of zero or less never reaches setChunk.
    case effSetChunk: return ptr && value > 0 ? setChunk(ptr, static_cast<int32_t>(value), index != 0) : 0;
    default: return 0;
  }
}

VstIntPtr AudioEffectX::dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effProcessEvents: return ptr ? (processEvents(static_cast<VstEvents*>(ptr)) ? 1 : 0) : 0;
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return text && string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
      // The order turns round here: value is passed first and index, the program's number, second.
      return text && getProgramNameIndexed(static_cast<int32_t>(value), index, text) ? 1 : 0;
    case effGetInputProperties:
      return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
      return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetSpeakerArrangement:
      // Both pointers are passed on unchecked, so an override has to deal with null itself.
      return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                   static_cast<VstSpeakerArrangement*>(ptr))
                 ? 1
                 : 0;
    case effGetSpeakerArrangement:
      return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                   static_cast<VstSpeakerArrangement**>(ptr))
                 ? 1
                 : 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    // The answer is 1 for yes, -1 for no and 0 for "don't know", which a null text also gets.
    case effCanDo: return text ? canDo(text) : 0;
    case effGetTailSize: return getGetTailSize();
    case effGetParameterProperties:
      return ptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion: return getVstVersion();
    // opt carries a whole number as a float, so it is cast back for the editor.
    case effEditKeyDown: return m_Editor && m_Editor->onKeyDown(index, static_cast<int32_t>(value), static_cast<int32_t>(opt)) ? 1 : 0;
    case effEditKeyUp: return m_Editor && m_Editor->onKeyUp(index, static_cast<int32_t>(value), static_cast<int32_t>(opt)) ? 1 : 0;
    case effGetMidiKeyName: return ptr ? getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)) : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

int32_t AudioEffectX::getPlugCategory() { return IsSynthFlagSet() ? kPlugCategSynth : kPlugCategUnknown; }

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
  // Both results are cleared so that a host which ignores the false answer does not follow an old
  // pointer.
  if (input) *input = nullptr;
  if (output) *output = nullptr;
  return false;
}

VstTimeInfo* AudioEffectX::getTimeInfo(int32_t mask) {
  // Null when there is no host or it has no time to give, so callers must check before reading.
  // The record belongs to the host.
  return reinterpret_cast<VstTimeInfo*>(CallHost(audioMasterGetTime, 0, mask));
}

int32_t AudioEffectX::getCurrentProcessLevel() { return static_cast<int32_t>(CallHost(audioMasterGetCurrentProcessLevel)); }

// Only an answer of exactly 1 counts as sent, whereas the calls below accept any nonzero answer.
bool AudioEffectX::sendVstEventsToHost(VstEvents* events) { return CallHost(audioMasterProcessEvents, 0, 0, events) == 1; }

bool AudioEffectX::ioChanged() { return CallHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::updateDisplay() { return CallHost(audioMasterUpdateDisplay) != 0; }

// Width travels in index and height in value.
bool AudioEffectX::sizeWindow(int32_t width, int32_t height) { return CallHost(audioMasterSizeWindow, width, height) != 0; }

void AudioEffectX::wantEvents(int32_t filter) { CallHost(audioMasterWantMidi, 0, filter); }

}  // namespace Vst2
