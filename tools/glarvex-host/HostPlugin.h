#pragma once
// The format-neutral face of one loaded plug-in instance, as the render core and the
// command line use it. Each plug-in format has one file that implements it (Vst2Plugin.cpp,
// ...) and registers itself with OpenPlugin by format name.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace GlarvexHost {

// Any failure of loading, opening or talking to a plug-in.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ParameterInfo {
  std::string m_Name;
  std::string m_Display;
  std::string m_Label;
  float m_Value = 0;
  // Steps between the lowest and the highest value (0: continuous), where the format tells.
  int m_Steps = 0;
};

struct PluginInfo {
  std::string m_Format;
  std::string m_Name;
  std::string m_Vendor;
  std::string m_Product;
  int64_t m_Version = 0;
  int64_t m_VendorVersion = 0;
  int m_Inputs = 0;
  int m_Outputs = 0;
  int m_Latency = 0;
  // As the plug-in reports it: 0 default, 1 none, else samples.
  int64_t m_Tail = 0;
  std::vector<ParameterInfo> m_Parameters;
};

struct ProcessSettings {
  double m_SampleRate = 48000;
  int m_BlockSize = 512;
  // The host tells the plug-in it renders offline (not in real time).
  bool m_Offline = false;
  // Channels of each input and each output bus the host asks for before it switches the
  // plug-in on (VST2: of all inputs and all outputs); -1 keeps the plug-in's own layout.
  // Start throws HostError when the plug-in refuses the layout.
  int m_InputChannels = -1;
  int m_OutputChannels = -1;
  // The calls around the switch-on and the blocks in the order and on the threads Ardour 7
  // uses for a VST3 plug-in (Vst3Plugin.cpp lists them) instead of this host's own. Start
  // throws HostError in another format.
  bool m_ArdoursOrder = false;
  // VST3: the plug-in's second input bus (its side chain) is switched on before the switch-on
  // and fed: each block's inputs hold the main bus's GetInfo().m_Inputs channels followed
  // by the side chain's. Without it a VST3 plug-in gets the main bus alone; VST2 takes
  // every input anyway and ignores it.
  bool m_SideChain = false;
  // VST3: the host answers a latency change inside the plug-in's restartComponent call, on
  // the thread that call comes from, as some hosts do: processing off, the plug-in off and
  // on, processing on. Other formats ignore it.
  bool m_RestartInPlace = false;
  // VST3: the processing set-up says real time and every block's data says offline, as
  // some hosts say it while they export, whatever m_Offline says. Other formats ignore it.
  bool m_OfflineInBlocksOnly = false;
  // VST2: the host answers the plug-in's process-level question with 0 (unknown), as some
  // hosts do also while they export, whatever m_Offline says. Other formats ignore it.
  bool m_NoProcessLevel = false;
  // VST2: the host serialises its calls with the plug-in: one mutex (recursive) held around
  // every process call and taken by its callback handler, so a callback from another
  // thread waits for the block under way. Other formats ignore it.
  bool m_SerialisedCalls = false;
};

class PluginInstance {
 public:
  virtual ~PluginInstance() = default;
  virtual PluginInfo GetInfo() = 0;
  // Rate, block size, switched on; processing may start.
  virtual void Start(const ProcessSettings& settings) = 0;
  // Switched off (Start may follow again).
  virtual void Stop() = 0;
  // What the host's main thread does once the first block ran: in Ardour's order the
  // controller is told every published value again; nothing in this host's own.
  virtual void MainThreadPassAfterFirstBlock() {}
  // One block of at most the block size; inputs has GetInfo().m_Inputs channels, outputs
  // GetInfo().m_Outputs, unless Start's settings asked for other counts: then those.
  // position: the block's first sample in the whole render.
  virtual void Process(float** inputs, float** outputs, int frames, int64_t position) = 0;
  // A normalised value, taking effect from the next processed sample.
  virtual void SetParameter(int index, float value) = 0;
  // A normalised value at sample offset of the next block, as a host's automation lane
  // delivers it (VST3: a point of the block's queue; VST2, without offsets: set on the
  // calling thread before the block, as hosts do from their audio thread).
  virtual void SetParameterAt(int index, float value, int offset) = 0;
  // A MIDI message (status and two data bytes) at sample offset of the next block: notes,
  // and controllers (VST3: through the plug-in's MIDI mapping, when it has one).
  virtual void SendMIDI(int offset, uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // Program n, as a host's program menu sets it (VST2: effSetProgram on the calling thread;
  // VST3: the program-change parameter's point at the start of the next block).
  virtual void SetProgram(int program) = 0;
  // As a host's audio thread automates, between blocks: VST2 calls setParameter, VST3 only
  // puts a point at the first sample of the next block's queue.
  virtual void AutomateParameter(int index, float value) = 0;
  // The normalised value the plug-in answers for a parameter now (any thread).
  virtual float GetParameter(int index) = 0;
  virtual std::vector<uint8_t> SaveState() = 0;
  // Throws HostError when the plug-in refuses the state.
  virtual void LoadState(const std::vector<uint8_t>& state) = 0;
  // What the plug-in told the host on its own so far, oldest first: "latency" (the host is
  // to read the latency again), "begin N" and "end N" (a gesture on parameter N). Plug-ins
  // may call from any thread.
  virtual std::vector<std::string> GetNotices() = 0;

  // ---- The switches around the blocks, each on the calling thread ----------------------
  // Processing switched on or off without a new set-up (VST2 effStartProcess and
  // effStopProcess; VST3 setProcessing), as hosts do at a transport start.
  virtual void SetProcessing(bool on) = 0;
  // Switched on or off (VST2 effMainsChanged; VST3 setActive), as a host restarts a plug-in
  // whose latency changed.
  virtual void SetActive(bool on) = 0;
  // From the next block on the host renders offline or in real time: VST2 answers the
  // plug-in's process-level question so, VST3 marks its blocks so (the set-up keeps the
  // mode Start gave it).
  virtual void SetOfflineRendering(bool offline) = 0;
  // A new sample rate, as a host sets it while the plug-in is switched off (VST2
  // effSetSampleRate; VST3 setupProcessing with Start's other settings).
  virtual void SetSampleRate(double rate) = 0;

  // ---- What a host may call on its audio thread besides the blocks ---------------------
  // The number of such calls, made by AudioThreadCall(0) to (count - 1), which in turn leave
  // processing switched on: VST2 effProcessEvents (no events), effStopProcess, effSetBypass
  // (off), effSetProcessPrecision (32-bit), effGetTailSize, effStartProcess; VST3
  // setProcessing(false), getLatencySamples, getTailSamples, setProcessing(true).
  virtual int AudioThreadCallCount() = 0;
  // One of them; the host side allocates nothing and takes no lock.
  virtual void AudioThreadCall(int n) = 0;

  // ---- The editor, in a window of the host's (an X window id) --------------------------
  // Opens the editor in parent and answers the size the plug-in reports for it (VST2: the
  // editor rectangle after opening; VST3: getSize, the view attached in a plug frame with a
  // run loop); false when the plug-in has no editor or refused it.
  virtual bool OpenEditor(unsigned long parent, int& width, int& height) = 0;
  // One pass of the host's editor loop (VST2: the idle opcode; VST3: the run loop's timers
  // and descriptors).
  virtual void IdleEditor() = 0;
  // Closes the editor (VST2: the close opcode; VST3: removed, and the view released).
  virtual void CloseEditor() = 0;
  // The editor sizes the plug-in asked the host for, as "width x height" (VST2 in the
  // size-window call, VST3 through the plug frame).
  virtual std::vector<std::string> GetEditorRequests() = 0;
  // Descriptors and timers the plug-in holds in the host's run loop (VST3; VST2 has none).
  virtual int GetEditorLoopRegistrations() = 0;
};

// The shared library behind one or more instances: dlopen on construction, dlclose on
// destruction (after every instance of it is gone).
class PluginLibrary {
 public:
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  // The address of an exported symbol, or null.
  void* Find(const char* symbol) const;
  const std::string& GetPath() const { return m_Path; }

 private:
  std::string m_Path;
  void* m_Handle = nullptr;
};

// A new instance of the library's plug-in in the given format ("vst2", "vst3"). Throws HostError.
std::unique_ptr<PluginInstance> OpenPlugin(const std::string& format, std::shared_ptr<PluginLibrary> library);
// Each format file defines its opener.
std::unique_ptr<PluginInstance> OpenVst2Plugin(std::shared_ptr<PluginLibrary> library);
std::unique_ptr<PluginInstance> OpenVst3Plugin(std::shared_ptr<PluginLibrary> library);
// The module inside a VST3 bundle folder (Name.vst3/Contents/x86_64-linux/Name.so); any
// other path unchanged.
std::string ResolveVst3Module(const std::string& path);

}  // namespace GlarvexHost
