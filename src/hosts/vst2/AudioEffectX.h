#pragma once
// AudioEffect, AudioEffectX and AEffEditor: our helper classes under the VST2 adapter. They
// own the AEffect record a host talks to, turn the host's opcodes into virtual calls with
// the interface's default answers, and wrap the host callback in named requests. The
// adapter (MAudioPluginVSTAdapter) overrides what the plug-in answers itself.
//
// Every function a host reaches through the record (dispatcher, process, parameters) is
// a static trampoline that catches everything: no exception ever reaches a host from here,
// whatever an override throws. Such a call answers 0 (nothing done).
//
// Hosts may pass odd arguments: null text buffers and records (answered 0 without a
// write), negative indices and block lengths (passed on; the overrides check them).
//
// Threads: the host decides; the audio thread calls processReplacing and usually
// processEvents, other threads everything else. [main-thread] Every dispatcher call other
// than those below holds the library's main lock (MMainThread.h) for its whole run, the
// close and the deletion of the object included, so it never runs beside a pass of the
// message thread (the interface's timer, the main-thread event queue). [audio-thread]
// processReplacing, processDoubleReplacing and effProcessEvents take no lock here; the
// parameter entries (setParameter, getParameter) neither, as hosts call them from any
// thread. The opcodes a host may also send from its audio thread (effStartProcess,
// effStopProcess, effSetBypass, effGetTailSize, effSetProcessPrecision) only try the main
// lock and run whether or not they got it: their overrides never need it and never wait.
// So does effMainsChanged on another thread than the host's main thread: the thread that
// made the object, or that last sent effOpen, effSetSampleRate, effSetBlockSize,
// effSetSpeakerArrangement or effEditOpen, which the format keeps there (some hosts suspend
// and resume on their audio thread); its overrides tell the two apart (IsOnMainThread).
#include <atomic>
#include <cstdint>

#include "hosts/vst2/AEffect.h"

namespace Vst2 {

class AudioEffect;

// The editor face; the plug-in's editor derives from it. The effect owns and deletes it.
class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect) : m_Effect(effect) {}
  virtual ~AEffEditor() = default;
  // Hands out the editor's rectangle; false when there is none.
  virtual bool getRect(ERect** rect) {
    if (rect) *rect = nullptr;
    return false;
  }
  // parent: the host's window (an X11 window id on Linux).
  virtual bool open(void* parent) {
    m_SystemWindow = parent;
    return false;
  }
  virtual void close() { m_SystemWindow = nullptr; }
  virtual void idle() {}
  virtual bool onKeyDown(int32_t, int32_t, int32_t) { return false; }
  virtual bool onKeyUp(int32_t, int32_t, int32_t) { return false; }
  bool isOpen() const { return m_SystemWindow != nullptr; }
  AudioEffect* getEffect() const { return m_Effect; }

 protected:
  AudioEffect* m_Effect;
  void* m_SystemWindow = nullptr;
};

class AudioEffect {
 public:
  // Fills the record: magic, the trampolines, the counts, flags can-replace only, version 1.
  AudioEffect(AudioMasterCallback host, int32_t programs, int32_t parameters);
  // Deletes the editor.
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  AEffect* getAeffect() { return &m_Effect; }
  // [any-thread, lock-free] True on the host's main thread (see the header);
  // NoteMainThread records the caller as it.
  bool IsOnMainThread() const;
  void NoteMainThread();
  AudioMasterCallback getAudioMaster() const { return m_Host; }
  float getSampleRate() const { return m_SampleRate; }
  int32_t getBlockSize() const { return m_BlockSize; }

  // ---- Host opcodes, with the interface's default answers ------------------------------------
  virtual VstIntPtr dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt);
  virtual void open() {}
  virtual void close() {}
  virtual void suspend() {}
  virtual void resume() {}
  virtual void setSampleRate(float rate) { m_SampleRate = rate; }
  virtual void setBlockSize(int32_t frames) { m_BlockSize = frames; }
  virtual void processReplacing(float** inputs, float** outputs, int32_t frames) = 0;
  virtual void processDoubleReplacing(double**, double**, int32_t) {}
  virtual void setParameter(int32_t, float) {}
  virtual float getParameter(int32_t) { return 0; }
  virtual void setProgram(int32_t program) { m_CurrentProgram = program; }
  virtual int32_t getProgram() { return m_CurrentProgram; }
  virtual void setProgramName(char*) {}
  virtual void getProgramName(char* text) { text[0] = 0; }
  virtual void getParameterLabel(int32_t, char* text) { text[0] = 0; }
  virtual void getParameterDisplay(int32_t, char* text) { text[0] = 0; }
  virtual void getParameterName(int32_t, char* text) { text[0] = 0; }
  virtual int32_t getChunk(void** data, bool isPreset);
  virtual int32_t setChunk(void*, int32_t, bool) { return 0; }

  // ---- Requests to the host -------------------------------------------------------------------
  // The host's VST version; 1 for a host that answers 0 or has no callback.
  int32_t getMasterVersion();
  // Tells the host a parameter changed inside the plug-in: our own setParameter first.
  void setParameterAutomated(int32_t index, float value);
  void beginEdit(int32_t index);
  void endEdit(int32_t index);

  // ---- Record set-up --------------------------------------------------------------------------
  void setUniqueID(int32_t id) { m_Effect.uniqueID = id; }
  void setNumInputs(int32_t count) { m_Effect.numInputs = count; }
  void setNumOutputs(int32_t count) { m_Effect.numOutputs = count; }
  void setNumParams(int32_t count) { m_Effect.numParams = count; }
  void setInitialDelay(int32_t samples) { m_Effect.initialDelay = samples; }
  void canProcessReplacing(bool on) { SetFlag(effFlagsCanReplacing, on); }
  void programsAreChunks(bool on) { SetFlag(effFlagsProgramChunks, on); }
  // Takes ownership; null removes the editor. The has-editor flag follows.
  void setEditor(AEffEditor* editor);

 protected:
  void SetFlag(int32_t flag, bool on) { m_Effect.flags = on ? (m_Effect.flags | flag) : (m_Effect.flags & ~flag); }
  VstIntPtr CallHost(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0);

  AEffect m_Effect{};
  AudioMasterCallback m_Host;
  // The host's main thread (a thread port).
  std::atomic<uint32_t> m_MainThread{0};
  AEffEditor* m_Editor = nullptr;
  float m_SampleRate = 44100.0f;
  int32_t m_BlockSize = 1024;
  int32_t m_CurrentProgram = 0;
};

class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(AudioMasterCallback host, int32_t programs, int32_t parameters)
      : AudioEffect(host, programs, parameters) {}

  VstIntPtr dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) override;

  // ---- Host opcodes of the second interface version, with their default answers -----------
  virtual bool processEvents(VstEvents*) { return false; }
  virtual bool canParameterBeAutomated(int32_t) { return true; }
  virtual bool string2parameter(int32_t, char*) { return false; }
  virtual bool getProgramNameIndexed(int32_t, int32_t, char*) { return false; }
  virtual bool getInputProperties(int32_t, VstPinProperties*) { return false; }
  virtual bool getOutputProperties(int32_t, VstPinProperties*) { return false; }
  // Synth (2) with the is-synth flag, else unclassified (0).
  virtual int32_t getPlugCategory();
  virtual bool setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) { return false; }
  virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
  virtual bool setBypass(bool) { return false; }
  virtual bool getEffectName(char*) { return false; }
  virtual bool getVendorString(char*) { return false; }
  virtual bool getProductString(char*) { return false; }
  virtual int32_t getVendorVersion() { return 0; }
  virtual VstIntPtr vendorSpecific(int32_t, VstIntPtr, void*, float) { return 0; }
  virtual int32_t canDo(char*) { return 0; }
  // 0: the default tail.
  virtual int32_t getGetTailSize() { return 0; }
  virtual bool getParameterProperties(int32_t, VstParameterProperties*) { return false; }
  virtual int32_t getVstVersion() { return kVstVersion; }
  virtual int32_t getMidiKeyName(int32_t, MidiKeyName*) { return 0; }
  virtual int32_t getAutomationState() { return 0; }
  virtual int32_t startProcess() { return 0; }
  virtual int32_t stopProcess() { return 0; }

  // ---- Requests to the host -------------------------------------------------------------------
  // The host's time information for the request mask, or null; the record is the host's.
  VstTimeInfo* getTimeInfo(int32_t mask);
  int32_t getCurrentProcessLevel();
  bool sendVstEventsToHost(VstEvents* events);
  bool ioChanged();
  bool updateDisplay();
  bool sizeWindow(int32_t width, int32_t height);
  // Deprecated but still what tells older hosts that MIDI is wanted.
  void wantEvents(int32_t filter = 1);
  void isSynth(bool on) { SetFlag(effFlagsIsSynth, on); }
  bool IsSynthFlagSet() const { return (m_Effect.flags & effFlagsIsSynth) != 0; }
};

}  // namespace Vst2
