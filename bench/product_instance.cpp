// What one more product instance costs a session: 16 instances of the built plug-in library
// made, opened and set up one after the other through its VST2 entry (the test host's code:
// dlopen, VSTPluginMain, effOpen, sample rate, block size, switch on) at 48 kHz with
// 64-sample stereo blocks; each then renders 3,000 blocks on a thread of its own, as a
// host's audio thread, with three parameters picked at random set to random values before
// each block (setParameter on that thread, as hosts automate). The same run does the same
// with lsp-plugins' "compressor-stereo" and, for the page faults, "mb-compressor-stereo"
// (skipped when the package is absent). Counters, for each:
//   first_ms       create + open + set-up of the first instance (wall clock)
//   further_ms     the same, averaged over instances 2 to 16
//   first_MiB      resident memory the first instance added (VmRSS)
//   further_MiB    resident memory each further instance added, averaged over 2 to 16,
//                  after its switch-on (further_MiB_on) and after its 3,000 blocks
//   faults         minor page faults the audio thread took in the 3,000 blocks, summed over
//                  the 16 instances (getrusage(RUSAGE_THREAD) around each block), and
//                  faults_worst, the most in one block after an instance's first
// and "further_MiB_ratio" / "further_ms_ratio": ours over theirs. GLARVEX_INSTANCE_LIBRARY, when
// set, names another build of the library to measure (an older copy, to compare in one run).
// A VST3 host's start sequence besides, timed apart from the instance's creation: medians over
// instances 2 to 16, each closed before the next, of
//   vst3_open_ms   the factory's new instance and initialize (the first set-up)
//   vst3_start_ms  setupProcessing (48 kHz, 64 samples), setActive and setProcessing, and
//                  vst3_start_cpu_ms, the same on the thread's processor clock
// and for compressor-stereo, which comes as VST2 only, its open (entry, effOpen) and start
// (sample rate, block size, resume, start process): lsp_start_ms, and "start_ms_ratio".
//
// Where a further instance's time goes (callgrind, plain instruction level, one instance's
// creation, open, sample rate, block size and switch-on): 82 M instructions, of them 30 M
// the registry builds of the product and its modules, 8 M reading the stored configuration
// (its tree, of which inflating is 1.5 M) and 8 M the modules' set-up at the sample rate and
// at switch-on. About 6 M of the registry builds, and 3 M clearing them, are builds that a
// later rebuild clears again: the nested module host's and its modules' (their published
// counts depend on that order), the product's own before its load, and those of modules
// whose own load rebuilds them. Before the identifier map hashed eight bytes a step, the
// identifiers were stored straight from section and name, an entry's events took one block,
// a handler's registration stopped taking the event lock twice and a bank's packing reused
// an earlier pack of the same bytes: 107 M; before the modules stopped building registries
// their host rebuilds anyway, and before the envelope names and identifiers were put
// together directly, 144 M and 71 M.
// The wall clock follows less than the count: about a third of a further instance's time is
// the kernel handing out the pages it writes (perf: 31% of the set-up thread in page faults),
// so the resident memory bounds it as much as the instructions do; with storage sized but
// written only where it runs, and smaller parameters and events, a further instance kept
// about 19.5 MiB. further_ms, medians of 22 runs alternating with the 107 M build, pinned to
// two cores of a machine under load: 34.9 ms before, 27.0 ms after (single runs 22-48 ms).
// Memory steps since, each alone, measured beside the older library
// (GLARVEX_INSTANCE_LIBRARY): the macro controls, their mapping items and range proxies
// keeping their texts without inline room, and bank values only for their banks, 0.40 MiB
// (19.46 -> 19.06 MiB); the plug-in base's hand-off rings (14 KB in each of its some 40
// plug-in objects) left unwritten until used, 0.33 MiB; the set-up changes above,
// 0.13 MiB; a MIDI processor's note rows (24 KB in every plug-in object) cleared when their
// channel comes into use, about 0.7 MiB; an envelope computer's smooth segments waiting for their slopes kept in their
// placeholders instead of a list with inline room of its own (2,160 -> 1,584 bytes a
// computer, 160 of them in a granular module's players), 0.21 MiB (17.62 -> 17.41 MiB); an
// envelope's 128 point parameters made in one block that frees itself with the last of them
// (496 -> 464 bytes a parameter, some 4,000 of them), 0.13 MiB (17.70 -> 17.57 MiB); the
// granular module's unchanged transformation curves 5 to 16 shared again, now counted by the
// curve sets and freed by the last (596 -> 475 KB a module), 0.24 MiB (17.57 -> 17.34 MiB);
// a grain player's two warps made at their first use, in the room its region lends them,
// instead of held in every player (475 -> 228 KB a module), 0.47 MiB (17.34 -> 16.87 MiB);
// the bit-manipulation module's control lines (ten seconds each, 34 of them) carved from one
// region per voice instead of each an allocation whose header page is written, 0.13 MiB
// (16.87 -> 16.74 MiB); the registry's identifier lookup as an open-addressed table of
// eight-byte slots instead of a bucket map with four inline entries a bucket (about 11,000
// identifiers in the product's), 0.36 MiB (17.70 -> 17.33 MiB, measured alone); a shape
// generator's advanced parameters made only for the parts the product automates (170 -> 14 KB
// in each of the two frequency shifters), 0.30 MiB (17.33 -> 17.03 MiB, measured alone); the
// dynamic equaliser's gain shapes compiled once a band for the band and its harmonic copies
// instead of once in each of its 17 filter slots (85 of 4 KB in the dynamics module),
// 0.39 MiB (17.34 -> 16.94 MiB); the dynamics module's nine editor graphs of its curves
// (5.8 KB each in the module object, which went from 429,440 to 399,728 bytes) made when an
// editor asks for them, 0.11 MiB (16.94 -> 16.83); no pre-processor (24 KB, its six bands and
// an equaliser state a channel) for the dynamics module's processor, whose detector is the
// followers' pre-processed level, 0.19 MiB (16.83 -> 16.64 MiB; the module object 375,616
// bytes); the dynamic equaliser's window rooms (the RMS and transient windows of its 85
// filter slots a channel) as fresh pages from the system, where a zeroing allocation wrote
// them whenever the heap served reused memory, 0.16 MiB (16.63 -> 16.47 MiB; these four
// measured after the identifier lookup alone); a mapping item's base, maximum and depth
// kept as numbers, their parameter objects made only for an editor, a text or a range proxy
// (2,208 -> 184 bytes an item, some 400 of them, 80 of which range proxies reach), 0.62
// MiB, then the macro controls' bank names without inline room, 0.16 MiB (14.02 -> 13.23);
// the MIDI queue's room (1,025 events, 8 KB in each of some 40 plug-in objects) as fresh
// pages from the system that only messages write, where a heap block sat on written pages
// about half the time, 0.16 MiB (14.02 -> 13.86 MiB), and the road's stereo scratch (8 KB)
// made only for the channel modes that encode in place, which no module of the composite
// host runs, 0.16 MiB (13.86 -> 13.70 MiB).
// An instance holds 9,562 parameters (each byte of MParameter is 9.3 KiB of it), most with
// two or three handlers in each of their edited and touch events: the edited event without
// a deferred record in place (the macro controls reserve theirs), 0.41 MiB; a handler as its
// target and the owner's method without a caller stub, then with the method kept once in a
// shared table (16 bytes a handler instead of 32), 0.44 and 0.45 MiB (MParameter 464 -> 344
// bytes; 17.70 -> 16.41 MiB, measured alone). Adding sites remember their method's entry, so
// set-up costs the instructions it did before the table. The touch and start-automation
// events without a record store (only ever run at once), 0.14 MiB, and the three inline
// events without a target part (nothing hooks them), 0.41 MiB (MParameter 344 -> 280 bytes);
// a target's first two held events in place, so that the 8,359 registry entries in two
// events (of 15,978) take no block, 0.26 MiB (14.02 -> 13.21 MiB for the three).
// The modules' own storage: the bit-manipulation module's words in 256-sample pieces on the
// stack instead of block-sized arrays (12 KB in each of 17) and its operations' texts from one
// static table (140 string blocks a module), the delay's and frequency shifter's voice-road
// values as fresh pages only engine voices write (60 and 32 KB each), 0.50 MiB (14.02 -> 13.52
// MiB; further_ms, medians of 16 pairs under load, 33.9 -> 32.3 ms).
// Automation states (104 bytes each) for the changes one block can bring a plug-in object
// (the published entries whose host automation it schedules, its macro controls, a few for
// edits and for its modules' entries) instead of one per registry entry: 7,786 -> 881 states
// in the product and its modules, 0.76 MiB (14.02 -> 13.25 MiB).
// The plug-in base's hand-off rings (14 KB) as pages of their own from the system, not in
// every plug-in object, whose heap pages were often written before (MAudioPlugin 45,280 ->
// 31,464 bytes), 0.19 MiB (10.94 -> 10.75 MiB).
// A MIDI processor's note rows (24 KB, the three rows of a channel together) as pages of their
// own from the system that only a channel's first note writes, not in every plug-in object
// (MAudioPlugin 31,496 -> 6,952 bytes, 40 processors an instance), 0.25 MiB (10.75 -> 10.50
// MiB; further_ms unchanged, 16.6-19.9 ms before and 16.7-17.2 ms after in three quiet pairs).
// A parameter's rarely set fields (the help text, about one in ten, and the presentation
// number and colour) in a block made with the first of them, one vtable for its event target
// and tagged object, and its registration number and flags in the tails of its inline events
// (MParameter 280 -> 256 bytes, the envelopes' point parameters too; MParameterWithGUI 344 ->
// 312), 0.20 MiB (10.75 -> 10.55 MiB).
// The bit-manipulation module's four operation groups offering their presets, the manager (some
// 1.7 KB) made when an editor, a preset command or a stored current preset first asks, not at
// set-up in each of the 17 modules, 0.11 MiB (10.75 -> 10.64 MiB).
// A macro control's "Speed", "Switch time" and "Step count" kept as numbers, their parameters
// (1.8 KB) made for the registry of a plug-in that automates the macro controls' settings, an
// editor or a text: the dynamics module's 32 macro controls, which nothing registers them for,
// make none (MMultiParameter 3,976 -> 2,176 bytes), 0.06 MiB (10.64 -> 10.58 MiB).
// The macro controls' two bar-meter colour ranges (208 bytes) made for an editor's meter
// (MMultiParameter 2,176 -> 1,976 bytes), 0.02 MiB (10.58 -> 10.55 MiB; for the three steps
// further_ms, medians of 8 runs alternating with the older library under load, 17.3 and
// 17.9 ms, minima 15.7 and 15.6 ms: the same within the noise).
// A registry entry held by three events of its parameter (edited, touch, start automation:
// the entries of a registry's own parameters, some 7,600) keeps the third in place as its
// distance from the second, in the second slot's unused top bits, instead of a 24-byte
// block from malloc each (the entry stays 72 bytes), 0.23 MiB (10.75 -> 10.52 MiB;
// further_ms 27.2 -> 26.0 ms, means of 3 pairs).
// A parameter's processing event, made with its first handler, without a record store or a
// target part (only ever raised at once, nothing hooks it: 56 bytes instead of 128; some 730
// of the 1,170 lazy events an instance makes, most of them the macro controls' and their
// range proxies'), 0.05 MiB (10.52 -> 10.47 MiB; further_ms within the noise of a loaded
// machine: both steps together beside the older library, 29.2 -> 27.5 ms, means of 3 pairs).
// A forwarding registry entry's identifier as a head shared by its sub-plug-in's entries
// and the text the registering plug-in stored, kept alive by holding that plug-in's store,
// instead of every host level storing the joined text again (8,488 of some 16,300 entries;
// 349 of 603 KB of identifier texts), 0.33 MiB (10.75 -> 10.42 MiB).
// A parameter's alternative name and ring link in its rarely set fields' block, the never read
// presentation bytes and a switch's unused companion and reserved word gone, and a value's
// companion before its flags (MParameter 256 -> 248 bytes, MParameterWithGUI 312 -> 280, the
// switches 352 -> 304, the double parameters 24 bytes and their values 8 bytes less), 0.13 MiB
// (10.10 -> 9.97 MiB).
// The last eight steps together (the MIDI rows, both parameter passes, the group presets and
// the macro controls' timing parameters and bar ranges, the third held event, the small
// processing event, the forwarding entries' identifiers), measured on one tree after the
// other on the same two cores of a quiet machine: 10.75 -> 9.36 MiB a further instance,
// further_ms 14.3 -> 13.2 ms (compressor-stereo in the same runs 0.81 MiB and 2.0 ms).
// The equalisers' frequency and gain axes and the dynamics and saturator modules' level axes
// (their labels, each a shared text block: some 1,000 blocks an instance that nothing reads
// without an editor) made at their first use, 0.23 MiB (10.07 -> 9.84 MiB, eight instances
// after the first, measured alone).
// Measured by where the bytes a further instance keeps were written (each live block's
// resident pages after the instance's set-up and eight blocks, by its allocation's call
// stack), five more steps, each storage that only some users ever write moved to pages of
// its own from the system: a gain control's two windows (0.4 s each, in every voice of the
// 17 bit-manipulation modules and the waveshaper; written only once the gain matching
// measures), 0.14 MiB; the dynamic equaliser's kept pair rows (5.6 KB in each of its 85
// filter slots, lent from one room a processor and made at their first pair call, where
// the filter object's construction wrote them all), 0.46 MiB (10.52 -> 9.93 MiB); an
// oscillator's render room (96 KB in each of the two frequency shifters) made without
// being written, 0.18 MiB; the plug-in base's long automation point blocks (some 10 KB in
// each of the some 40 plug-in objects) and the road's input copies (16 KB each, which
// only the channel modes that encode and a host processing in place use), 0.20 and
// 0.23 MiB (9.75 -> 9.31 MiB); a smoother's room and transform reserved without being
// written, the oscillators' set-up reserving their widest render that way instead of
// smoothing a silent period through it (its work, kernel spectrum and the transform's
// scratch in each of the two frequency shifters), 0.36 MiB (9.31 -> 8.95 MiB).
// All five steps, runs alternating with the library before them on a loaded machine (load
// 6 to 12 on 16 cores): further_MiB 10.48 -> 8.95 MiB in every run (9.38 MB); five
// unpinned pairs, further_ms medians 21.0 -> 22.0 ms and first_ms 40.1 -> 46.6 ms (single
// runs 18-27 and 32-48 ms: the load's noise); four pairs pinned to two cores, further_ms
// 21.1 -> 16.7 ms and first_ms 44.3 -> 33.9 ms; compressor-stereo in the same runs 0.82 MiB
// and 1.6-3.1 ms.
// The first instance: some 97 M instructions more than a further one (callgrind, one and two
// instances), the one-time work that later instances share: the oscillators' essential
// shapes (63 M, 48 M of them FFTW planning two sizes), the dynamic equaliser's most sections
// at the rate (27 M). FFTW's planner used to measure every size within a limit of 50 ms a
// direction, which the first measuring of 128 points or more in a process always ran out
// of, keeping the plan by estimate it had made first: sizes from 128 points are now planned
// by estimate alone (the same plans). first_ms, medians of 6 runs alternating with the
// older library on two cores of a loaded machine: 254 -> 51 ms.
// Switch-on backing the rooms the audio thread writes (the frequency shifters' rings, their
// shapes' render rooms and smoothers, the adapter's object's road copies and hand-off rings,
// the gain controls' windows while switched on), measured beside the library before it on a
// loaded machine (load 50-70 on 16 cores): further_MiB_on 6.58 -> 8.29 MiB, further_MiB after
// the automated blocks 9.63 -> 11.13 MiB; audio-thread faults over the 16 x 3,000 blocks 9,912
// -> 5,903 (about 1,250 of them in the instances' first blocks), the worst block after a
// first 107 -> 101. mb-compressor-stereo in the same runs: 10,057 faults, worst 11, 5.26
// MiB after its blocks. What the worst blocks still take: the granular module recording
// into fresh rows of its grain pool (a 288 MB reservation) and its players' syntheses, and
// the delay's rings growing as "Delay" is automated (rooms of 4 MB a line, eight lines).
// Each room backed once (the rooms remember what they backed, the frequency shifter keeps its
// rings from set-up to set-up, and nothing is backed before a rate), every range widened to
// whole pages, and the MIDI queue and note rows that the host's messages reach backed at
// switch-on, measured beside the library before it (load 20-45 on 16 cores): a VST2
// switch-on asks the system 17 times for 1.66 MiB where it asked 46 times (40 of them
// refused as unaligned heap rooms, then touched page by page) for 5.98 MiB; a VST3 start
// sequence backs no page inside a room twice (before: 1,330). The start's processor time,
// medians of 15 alternating runs of 29 instances, 3.45 ms against 3.34 ms before (open 10.92
// and 10.65 ms): the old passes over rooms already backed cost little, as most were refused
// at once and touched pages already resident, while a switch-on now backs some 40 pages more
// (the two MIDI rooms, the rooms' last pages). further_MiB_on 8.49 against 8.27 MiB, means of
// ten and nine runs; after the blocks 11.28 against 11.16 MiB (11.83 MB).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HostPlugin.h"

namespace {

constexpr int kInstances = 16;
constexpr int kBlock = 64;
constexpr int kAutomatedBlocks = 3000;

long ResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      kib = std::atol(line + 6);
      break;
    }
  std::fclose(f);
  return kib;
}

long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

struct InstanceCost {
  bool m_Measured = false;
  double m_FirstMs = 0, m_FurtherMs = 0, m_FirstMiB = 0, m_FurtherMiB = 0, m_FurtherOnMiB = 0;
  long m_Faults = 0, m_FaultsFirstBlocks = 0, m_FaultsWorst = 0;
};

// Renders the automated blocks of one switched-on instance on a thread of its own; adds the
// faults it took to cost.
void RunAutomated(GlarvexHost::PluginInstance& instance, unsigned seed, InstanceCost& cost) {
  const GlarvexHost::PluginInfo info = instance.GetInfo();
  const int parameters = static_cast<int>(info.m_Parameters.size());
  std::vector<std::vector<float>> ins(static_cast<size_t>(std::max(1, info.m_Inputs)), std::vector<float>(kBlock)),
      outs(static_cast<size_t>(std::max(1, info.m_Outputs)), std::vector<float>(kBlock));
  std::vector<float*> inputs, outputs;
  for (auto& channel : ins) inputs.push_back(channel.data());
  for (auto& channel : outs) outputs.push_back(channel.data());
  std::vector<int> picks(static_cast<size_t>(kAutomatedBlocks) * 3);
  std::vector<float> values(picks.size());
  std::mt19937 random(seed);
  for (size_t i = 0; i < picks.size(); ++i) {
    picks[i] = parameters > 0 ? static_cast<int>(random() % static_cast<unsigned>(parameters)) : -1;
    values[i] = static_cast<float>(random() % 1001) / 1000.0f;
  }
  std::vector<long> faults(kAutomatedBlocks);
  std::thread audio([&] {
    for (int b = 0; b < kAutomatedBlocks; ++b) {
      const long before = ThreadMinorFaults();
      for (int k = 0; k < 3; ++k) {
        const size_t i = static_cast<size_t>(b) * 3 + static_cast<size_t>(k);
        if (picks[i] >= 0) instance.AutomateParameter(picks[i], values[i]);
      }
      const float level = 0.05f + 0.9f * static_cast<float>((b / 50) % 10) / 9.0f;
      for (int s = 0; s < kBlock; ++s) {
        const float x = level * std::sin(0.07f * static_cast<float>(b * kBlock + s));
        for (auto& channel : ins) channel[static_cast<size_t>(s)] = x;
      }
      instance.Process(inputs.data(), outputs.data(), kBlock, static_cast<int64_t>(b) * kBlock);
      faults[static_cast<size_t>(b)] = ThreadMinorFaults() - before;
    }
  });
  audio.join();
  cost.m_FaultsFirstBlocks += faults[0];
  for (int b = 0; b < kAutomatedBlocks; ++b) {
    cost.m_Faults += faults[static_cast<size_t>(b)];
    if (b > 0) cost.m_FaultsWorst = std::max(cost.m_FaultsWorst, faults[static_cast<size_t>(b)]);
  }
}

// Makes kInstances instances of the library at path, keeping all of them alive until the
// last is measured. The library is loaded before the first measurement, so its code and
// static data count in neither figure.
InstanceCost Measure(const std::string& path) {
  InstanceCost cost;
  std::shared_ptr<GlarvexHost::PluginLibrary> library;
  try {
    library = std::make_shared<GlarvexHost::PluginLibrary>(path);
  } catch (const std::exception& e) {
    std::printf("%s: %s (skipped)\n", path.c_str(), e.what());
    return cost;
  }
  std::vector<std::unique_ptr<GlarvexHost::PluginInstance>> instances;
  long residentBefore = ResidentKiB(), residentAfterFirst = 0, residentAfterLast = 0, furtherOnKiB = 0;
  double furtherSeconds = 0;
  for (int n = 0; n < kInstances; ++n) {
    const auto start = std::chrono::steady_clock::now();
    auto instance = GlarvexHost::OpenPlugin("vst2", library);
    GlarvexHost::ProcessSettings settings;
    settings.m_SampleRate = 48000;
    settings.m_BlockSize = kBlock;
    instance->Start(settings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long residentOn = ResidentKiB();
    RunAutomated(*instance, static_cast<unsigned>(n + 1), cost);
    instances.push_back(std::move(instance));
    if (n == 0) {
      cost.m_FirstMs = 1000 * seconds;
      residentAfterFirst = ResidentKiB();
    } else {
      furtherSeconds += seconds;
      furtherOnKiB += residentOn - residentAfterLast;
    }
    residentAfterLast = ResidentKiB();
  }
  const long residentAfterAll = ResidentKiB();
  cost.m_FurtherMs = 1000 * furtherSeconds / (kInstances - 1);
  cost.m_FirstMiB = (residentAfterFirst - residentBefore) / 1024.0;
  cost.m_FurtherMiB = (residentAfterAll - residentAfterFirst) / 1024.0 / (kInstances - 1);
  cost.m_FurtherOnMiB = furtherOnKiB / 1024.0 / (kInstances - 1);
  cost.m_Measured = true;
  instances.clear();
  malloc_trim(0);
  return cost;
}

struct StartCost {
  bool m_Measured = false;
  double m_OpenMs = 0, m_StartMs = 0;
  // The same on this thread's processor clock (kernel time included): a loaded machine's
  // waits for a processor stay out of it.
  double m_OpenCpuMs = 0, m_StartCpuMs = 0;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Opens and starts fresh instances of the library at path one after the other; the first
// (one-time work of the process: shared tables, the transform plans) is left out.
StartCost MeasureStart(const std::string& path, const char* format) {
  constexpr int kRuns = 16;
  StartCost cost;
  std::shared_ptr<GlarvexHost::PluginLibrary> library;
  try {
    library = std::make_shared<GlarvexHost::PluginLibrary>(path);
  } catch (const std::exception&) {
    return cost;
  }
  std::vector<double> opens, starts, openCpus, startCpus;
  for (int n = 0; n < kRuns; ++n) {
    const double beginCpu = ThreadCpuMs();
    const auto begin = std::chrono::steady_clock::now();
    auto instance = GlarvexHost::OpenPlugin(format, library);
    const double openedCpu = ThreadCpuMs();
    const auto opened = std::chrono::steady_clock::now();
    GlarvexHost::ProcessSettings settings;
    settings.m_SampleRate = 48000;
    settings.m_BlockSize = kBlock;
    instance->Start(settings);
    const double startedCpu = ThreadCpuMs();
    const auto started = std::chrono::steady_clock::now();
    if (n == 0) continue;
    opens.push_back(std::chrono::duration<double, std::milli>(opened - begin).count());
    starts.push_back(std::chrono::duration<double, std::milli>(started - opened).count());
    openCpus.push_back(openedCpu - beginCpu);
    startCpus.push_back(startedCpu - openedCpu);
  }
  cost.m_OpenMs = Median(opens);
  cost.m_StartMs = Median(starts);
  cost.m_OpenCpuMs = Median(openCpus);
  cost.m_StartCpuMs = Median(startCpus);
  cost.m_Measured = true;
  return cost;
}

void Print(const char* name, const InstanceCost& c) {
  std::printf("%-20s first %7.1f ms %7.1f MiB, further (mean of %d) %7.1f ms %7.2f MiB on, %7.2f MiB after blocks\n",
              name, c.m_FirstMs, c.m_FirstMiB, kInstances - 1, c.m_FurtherMs, c.m_FurtherOnMiB, c.m_FurtherMiB);
  std::printf("%-20s audio-thread faults in %d x %d blocks: %ld (%ld in first blocks), worst block after a first %ld\n",
              "", kInstances, kAutomatedBlocks, c.m_Faults, c.m_FaultsFirstBlocks, c.m_FaultsWorst);
}

void BM_ProductInstances(benchmark::State& state) {
  InstanceCost ours, theirs, theirsMB;
  StartCost oursStart, theirsStart;
  for (auto _ : state) {
    const char* other = std::getenv("GLARVEX_INSTANCE_LIBRARY");
    const std::string path = other && *other ? other : GLARVEX_LIBRARY;
    ours = Measure(path);
    theirs = Measure("/usr/lib/vst/lsp-plugins/compressor-stereo.so");
    theirsMB = Measure("/usr/lib/vst/lsp-plugins/mb-compressor-stereo.so");
    oursStart = MeasureStart(path, "vst3");
    theirsStart = MeasureStart("/usr/lib/vst/lsp-plugins/compressor-stereo.so", "vst2");
  }
  Print("product", ours);
  if (theirs.m_Measured) Print("compressor-stereo", theirs);
  if (theirsMB.m_Measured) Print("mb-compressor-stereo", theirsMB);
  std::printf("%-20s VST3 open (new instance, initialize) %7.2f ms (%.2f ms processor), start (setupProcessing, "
              "setActive, setProcessing) %7.2f ms (%.2f ms processor)\n",
              "product", oursStart.m_OpenMs, oursStart.m_OpenCpuMs, oursStart.m_StartMs, oursStart.m_StartCpuMs);
  if (theirsStart.m_Measured)
    std::printf("%-20s VST2 open (entry, effOpen) %7.2f ms (%.2f ms processor), start (rate, block size, resume, "
                "start) %7.2f ms (%.2f ms processor)\n",
                "compressor-stereo", theirsStart.m_OpenMs, theirsStart.m_OpenCpuMs, theirsStart.m_StartMs,
                theirsStart.m_StartCpuMs);
  state.counters["vst3_open_ms"] = oursStart.m_OpenMs;
  state.counters["vst3_start_ms"] = oursStart.m_StartMs;
  state.counters["vst3_start_cpu_ms"] = oursStart.m_StartCpuMs;
  if (theirsStart.m_Measured) {
    state.counters["lsp_start_ms"] = theirsStart.m_StartMs;
    if (theirsStart.m_StartMs > 0) state.counters["start_ms_ratio"] = oursStart.m_StartMs / theirsStart.m_StartMs;
  }
  state.counters["first_ms"] = ours.m_FirstMs;
  state.counters["further_ms"] = ours.m_FurtherMs;
  state.counters["first_MiB"] = ours.m_FirstMiB;
  state.counters["further_MiB_on"] = ours.m_FurtherOnMiB;
  state.counters["further_MiB"] = ours.m_FurtherMiB;
  state.counters["faults"] = static_cast<double>(ours.m_Faults);
  state.counters["faults_worst"] = static_cast<double>(ours.m_FaultsWorst);
  if (theirs.m_Measured) {
    state.counters["lsp_further_ms"] = theirs.m_FurtherMs;
    state.counters["lsp_further_MiB"] = theirs.m_FurtherMiB;
    if (theirs.m_FurtherMs > 0) state.counters["further_ms_ratio"] = ours.m_FurtherMs / theirs.m_FurtherMs;
    if (theirs.m_FurtherMiB > 0) state.counters["further_MiB_ratio"] = ours.m_FurtherMiB / theirs.m_FurtherMiB;
  } else {
    state.SetLabel("compressor-stereo absent: comparison skipped");
  }
  if (theirsMB.m_Measured) {
    state.counters["lsp_mb_faults"] = static_cast<double>(theirsMB.m_Faults);
    state.counters["lsp_mb_faults_worst"] = static_cast<double>(theirsMB.m_FaultsWorst);
    if (theirsMB.m_Faults > 0) state.counters["faults_ratio"] = static_cast<double>(ours.m_Faults) / theirsMB.m_Faults;
  }
}
// One iteration: the figures are of a fresh process's first sixteen instances.
BENCHMARK(BM_ProductInstances)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
