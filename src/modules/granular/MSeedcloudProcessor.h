#pragma once
// MSeedcloudProcessor: the grain engine of the granular module, and its players.
//
//   MSeedcloudProcessor          one per granular voice: grain-size settings and the voice's
//                                random generator, which every player of the voice draws from
//   ::Grain                      a recorded slice of the input, shared by reference counts
//   ::Pipeline                   records one input signal into consecutive, overlapping grains
//   ::GrainSynthesis             a grain prepared for playback: pitched, warped, faded
//   ::Generator                  one player: picks recent grains at random and cross-fades
//                                from one to the next
//   ::GeneratorPitchSequencer    a 16-step pattern of allowed semitones (stored)
//   ::GeneratorTransformations   the 16 time-warp curves of a voice group (stored)
//
// Recording cuts each block into grains whose lengths are drawn between the size limits;
// consecutive grains share their cross-fade region (the new grain starts with the last
// samples of the one before), so a player that cross-fades over exactly those samples
// plays the input back seamlessly.
//
// Ownership: a pipeline owns its grains and never frees one before it is destroyed; every
// other holder (the block's finished list, snapshot pipelines, players' candidates,
// streamed syntheses) counts one reference. A grain whose count is 0 is reused by the next
// grain its pipeline starts.
//
// Threads: everything of one voice runs on the thread that processes the voice; only the
// reference counts are atomic. Nothing here throws after set-up apart from running out of
// memory; lists and buffers allocate only while they grow (capacities are powers of two and
// never shrink in use). A voice reserved at set-up (ReservePipeline, Generator::Reserve)
// has its grains, rows, lists and synthesis windows for the largest settings, so changing
// the sizes allocates nothing either. A reserved pipeline's pool no longer grows at all:
// when the players hold more grains than it was reserved for, a new grain is cut to the
// free room and, with no grain free, the grain just recorded is recorded over instead of
// handed out (see StartGrain). The reserved grains' and syntheses' rows are carved from
// regions of the system's (one a reservation of a pool, one a player), which take memory
// only where recorded or rendered into.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "dsp/MGrowableSamples.h"
#include "kernel/MArray.h"
#include "kernel/MList.h"

class MXmlStore;

class MSeedcloudProcessor {
 public:
  // How a player chooses the pitch of a grain; the names are the stored texts.
  struct MPitchRandomMode {
    enum Enum : int32_t {
      AnyPitch = 0,          // uniform in the pitch range, no sequencer
      RandomLimited = 1,     // enabled semitones of the step inside the range (else all of the step)
      LowestLimited = 2,
      HighestLimited = 3,
      RandomUnlimited = 4,   // every enabled semitone of the step
      LowestUnlimited = 5,
      HighestUnlimited = 6,
    };
    static constexpr int Count = 7;
    // "Any pitch (no sequencer)", "Random (limited)", ... in value order.
    static const char* const (&Names)[Count];
  };

  // ---- Random generator ----------------------------------------------------------------
  // One step of the 32-bit linear congruential generator; the draw is 0 to 32767.
  static int NextRandom(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 32767u);
  }
  // A draw as a fraction from 0 to just under 1 (a draw of 32767 counts as 0).
  static double RandomFraction(uint32_t& state) { return (NextRandom(state) % 32767) / 32767.0; }
  // [any-thread] The clock's absolute time in milliseconds, cut to 32 bits: the seed of
  // generators whose choices should differ run to run.
  static uint32_t ClockSeed();
  // Replaces the clock of ClockSeed while set (null: the real clock).
  static uint32_t (*ClockOverride)();

  // ---- Grains --------------------------------------------------------------------------
  // One row of samples per channel; rows grow to the next power of two and never shrink.
  using ChannelRows = MList<MGrowableSamples, 2>;

  struct Grain {
    Grain() = default;
    Grain(const Grain&) = delete;
    Grain& operator=(const Grain&) = delete;

    int m_SampleCount = 0;             // recorded samples; the planned length while recording
    std::atomic<int> m_References{0};  // holders; 0 or less: free for reuse
    int m_EndOffset = 0;               // offset in the recorded block where it was completed
    int m_FadeSize = 0;                // cross-fade length, at most half of m_SampleCount
    // A player's silent grain: every sample 0, never recorded into. Its syntheses leave
    // alone samples that read 0 already, so that rows of a region it is played into while
    // nothing was recorded take no memory.
    bool m_Silent = false;
    ChannelRows m_ChannelData;

    float* GetChannel(int channel) { return m_ChannelData[channel]->m_Data; }
    const float* GetChannel(int channel) const { return m_ChannelData[channel]->m_Data; }
    void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseReference() { m_References.fetch_sub(1, std::memory_order_relaxed); }
  };

  // Rows of a grain or synthesis: at least channelCount rows (rows beyond stay, so a grain
  // shared by players is never cut), each able to hold `length` samples plus one guard
  // sample after them. Rows added are cleared; grown rows keep their samples.
  static void ResizeRows(ChannelRows& rows, int channelCount, int length);
  // [set-up] As ResizeRows, but added rows are left uncleared (their untouched pages cost
  // no memory) and no row's size changes: for rows whose samples are written before read.
  static void ReserveRows(ChannelRows& rows, int channelCount, int length);
  // Whether the first channelCount rows exist and hold `length` samples and the guard.
  static bool RowsHold(const ChannelRows& rows, int channelCount, int length);
  // The random part of a grain's length never exceeds a draw.
  static constexpr int kLongestRandomPart = 32767;

  class Pipeline {
   public:
    // An empty pool, seeded from the clock. Usable after InitializePipeline.
    Pipeline();
    // Deletes every pooled grain with its rows.
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    MList<Grain> m_Grains;          // the pool, owned; only grows
    MPointerList<Grain> m_Finished;  // completed in the last block, one reference each
    Grain* m_Current = nullptr;      // being recorded, one reference; null in a snapshot
    int m_WritePosition = 0;
    uint32_t m_RandomState = 0;      // draws the grain sizes
    // The channel count ReservePipeline made the pool for (-1: none): recording that many
    // channels, the pool and its rows never grow.
    int m_ReservedChannels = -1;

    // A region ReservePipeline carved rows of reserved grains from (owned, released with
    // the grains). Those rows are never grown: their storage is not the allocator's.
    struct Region {
      void* m_Address = nullptr;
      long long m_Size = 0;  // bytes, a page multiple
    };
    std::vector<Region> m_Regions;

   private:
    friend class MSeedcloudProcessor;
    // Deletes every pooled grain (carved rows let go of their storage first), then the
    // regions.
    void DeleteGrains();
  };

  struct GrainSynthesis : Grain {
    GrainSynthesis() = default;
    // Lets go of rows carved from its player's region (the player releases the region).
    ~GrainSynthesis();

    float m_GrainPan = 0;   // -1 left .. 1 right
    float m_GrainGain = 1;  // linear
    bool m_Streamed = false;
    int m_RenderedCount = 0;  // of a streamed synthesis
    int m_RenderMode = -1;    // streamed: 0 warp, 1 copy, 2 linear resampling; -1 unset
    int m_FadeInSize = 0;
    int m_FadeOutStart = -1;  // -1: no fade-out pending
    int m_FadeOutSize = 0;
    Grain* m_Source = nullptr;  // streamed: the source grain, one reference
    // The warp's read positions, scratch of one Prepare or chunk; unused (empty) while
    // m_SharedReadPositions is set.
    MGrowableSamples m_ReadPositions;
    // Borrowed, null or the read-position scratch every synthesis of one voice uses in turn
    // (they all run on the voice's thread, and none keeps positions past its call), so that
    // a voice holds one scratch instead of one per synthesis.
    MGrowableSamples* m_SharedReadPositions = nullptr;
    // Borrowed, null or the region of its player that rows of this synthesis may be carved
    // from (Generator::Reserve): such a row is never grown in place; a row that must grow
    // moves its samples to the allocator's storage first.
    const char* m_CarvedBegin = nullptr;
    const char* m_CarvedEnd = nullptr;
    int m_Window = 0;       // reserved window of a streamed synthesis; 0: its whole length
    int m_WindowStart = 0;  // the sample the rows start with (0 unless windowed)
    // How many samples at the start of every row are known to read 0 (bit for bit): what a
    // silent source's Prepare left there, or a whole row its player carved from fresh pages.
    // A Prepare of any other source and a fade of the rows forget it.
    int m_ZeroLength = 0;

    // [set-up] Room for channelCount rows of syntheses rendered at once (below 5000
    // samples) and, when window is above 0, a streamed synthesis keeps only a window of
    // that many samples ahead of its playback instead of its whole length (reads must
    // then move forwards, each no longer than window / 2 - 1024 samples); read positions
    // for chunks of up to chunk samples; a warp of up to curvePoints points. With
    // sharedPositions (borrowed; it must outlive the synthesis' use) the read positions
    // are reserved there and used from there, and the synthesis' own are freed.
    void Reserve(int channelCount, int window, int chunk, int curvePoints, MGrowableSamples* sharedPositions = nullptr);
    // The row length Reserve makes room for with that window.
    static int ReservedLength(int window);
    // [audio-thread] Prepares playback of source at pitch semitones, warped by curve
    // (null: none), for channelCount channels. A silent source (a player's silent grain)
    // plays silence of the pitched length, unwarped, and leaves alone rows that read 0 there
    // already (m_ZeroLength), so that it touches no page of them. Lengths below 5000 samples are rendered at
    // once, longer ones are streamed (RenderAhead) and hold a reference on source until
    // re-prepared. A streamed synthesis being re-prepared first drops its old source.
    // Every synthesis has at least 2 samples. A curve whose compile fails plays unwarped.
    // compiled (null: none) is where the players sharing the curve note the synthesis whose
    // warp last compiled it: one rendered at once evaluates that compile (brought up to date
    // under the curve's lock as its own would be) instead of compiling the curve again.
    void Prepare(Grain& source, double pitch, MEnvelope* curve, int channelCount, GrainSynthesis** compiled = nullptr);
    // Sample k of channel c (of a streamed synthesis: within what its window holds).
    float* At(int c, int k) { return GetChannel(c) + (k - m_WindowStart); }
    // [audio-thread] Makes samples from .. from + count - 1 of a streamed synthesis
    // available, rendering chunks of at least 1024; nothing for one rendered at once.
    void RenderAhead(int channelCount, int from, int count);
    // [audio-thread] Shapes the cross-fade from current, playing at position, into next
    // (prepared just before): next fades in, current fades out over their overlap.
    static void StartCrossFade(GrainSynthesis& current, int position, GrainSynthesis& next, int channelCount);
    // Drops the source reference of a streamed synthesis; it is then rendered at once.
    void ReleaseSource();

    // The compiled curve of warped grains, made at its first use: in the room its player
    // lent (LendWarpRoom), which allocates nothing and writes only that room's first page,
    // else of the allocator's (a synthesis no player reserved makes it at Reserve). A
    // synthesis that never warps makes none: a warp is some 1.5 KB, most of it inline room
    // its lists leave unused once they live in lent room, and 160 players hold two each.
    // [audio-thread] Throws std::bad_alloc only where no player lent room and Reserve did
    // not make it.
    MEnvelopeComputer& Warp();
    // The warp when it is made, else null.
    MEnvelopeComputer* GetWarp() const { return m_Warp; }
    // [set-up] The room (WarpRoomSize(points) bytes, aligned to 16, kept by the player
    // until ReleaseWarp) where the warp is made and its lists live for curves of up to
    // `points` points. A warp made elsewhere (of the allocator's, or in other room, which
    // is still readable then) moves over with its segments; one made here takes its lists
    // back into the room when they left it.
    void LendWarpRoom(char* room, int points);
    // The bytes of room a warp takes for curves of up to `points` points.
    static size_t WarpRoomSize(int points);
    // [set-up] Destroys the warp (a later warped Prepare makes it again): the player calls
    // it before it releases the room the warp may live in.
    void ReleaseWarp();

   private:
    // Owned: the warp, null until made (in m_WarpRoom or of the allocator's).
    MEnvelopeComputer* m_Warp = nullptr;
    // Whether m_Warp lives in m_WarpRoom (destroyed there) or is of the allocator's.
    bool m_WarpInRoom = false;
    int m_WarpPoints = 0;
    // Borrowed, null or the room its player lent.
    char* m_WarpRoom = nullptr;

    // The read positions in use: the shared scratch, else the own one.
    MGrowableSamples& ReadPositions() { return m_SharedReadPositions ? *m_SharedReadPositions : m_ReadPositions; }
    // ResizeRows of its own rows, moving carved rows that must grow to the allocator's.
    void GrowRows(int channelCount, int length);
    // Moves those of the first channelCount rows that are carved and hold fewer than
    // `length` samples and the guard to the allocator's storage, samples kept.
    void MoveCarvedRowsThatLack(int channelCount, int length);
    void RenderChunk(int channelCount, int start, int count);
    // Moves a windowed synthesis' window on so that samples up to end fit.
    void Slide(int channelCount, int from, int end);
  };

  class GeneratorPitchSequencer;
  class GeneratorTransformations;

  // ---- Player --------------------------------------------------------------------------
  class Generator {
   public:
    Generator();
    // Frees its records, buffers and region; releases no references (the pipelines owning
    // the grains go with the same voice).
    ~Generator();
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // [set-up] Reserves the syntheses (GrainSynthesis::Reserve, with a window for reads of
    // up to maxRead samples and the read positions in sharedPositions when given: the
    // players of one voice share one) and room for the most candidates "Grain count"
    // allows. The syntheses' rows are carved from one region of the system's, keeping
    // their samples, so that rows not yet played into take no memory (a row of its own
    // allocation costs the page the allocator writes its header on). Throws MException
    // "Out of memory." when the system or the allocator fails.
    void Reserve(int channelCount, int maxRead, MGrowableSamples* sharedPositions = nullptr);
    // [audio-thread] Back to playing the silent grain from its start, with an empty pool
    // (references are not released: set-up resets them through the pipelines).
    void Initialize(int channelCount);
    // [audio-thread] The pitch of the next grain in semitones, from the range and, when a
    // sequencer with a mode above 0 is attached, from its current step.
    double GetNextPitch();
    // [audio-thread] Moves the grains of list completed by position (every grain for
    // 2147483647) into the candidates, keeping at most m_GrainLimit of the most recent.
    void GetNewGrains(MPointerList<Grain>& list, int position);
    // [audio-thread] Prepares m_Next from grain with a fresh pitch, pan, gain and curve and
    // starts the cross-fade into it.
    void ProcessGrain(Grain& grain, int channelCount);
    // [audio-thread] Renders a streamed synthesis ahead of playback (nothing for one
    // rendered at once).
    void ProcessGrainPartial(GrainSynthesis& synthesis, int channelCount, int from, int count) {
      if (synthesis.m_Streamed) synthesis.RenderAhead(channelCount, from, count);
    }
    // [audio-thread] Overwrites count samples of each of channelCount outputs with the
    // grains played; list holds the grains completed in this block (their m_EndOffset
    // relative to this block) and loses the entries taken. A count or channel count of 0
    // or less writes nothing; channels the grains lack are written as silence.
    void Process(MPointerList<Grain>& list, float** output, int count, int channelCount);

    Grain m_SilentGrain;  // 64 samples of silence, played while the pool is empty
    // Borrowed, null or a silent grain the players of one voice share (they run on one
    // thread, and none records into it) in place of m_SilentGrain, which then holds no rows.
    Grain* m_SharedSilentGrain = nullptr;
    MPointerList<Grain> m_Candidates;  // oldest first, one reference each
    GrainSynthesis m_Syntheses[2];
    GrainSynthesis* m_Current;  // playing
    GrainSynthesis* m_Next;     // fading in, or the spare record
    int m_CurrentPosition = 0;
    int m_NextPosition = 0;  // -1: no cross-fade running
    int m_SequencerStep = 0;
    int m_SequencerGrains = 0;
    double m_PitchLow = 0;
    double m_PitchHigh = 0;
    double m_PanLow = 0;
    double m_PanHigh = 0;
    double m_GainLow = 0;  // dB
    double m_GainHigh = 0;
    int m_GrainLimit = 1;
    static constexpr int kMaxGrainLimit = 16;  // the most grains "Grain count" allows
    static constexpr int kCurvePoints = 32;    // transformation curves compile without allocating up to this
    MSeedcloudProcessor* m_Processor = nullptr;      // borrowed: whose generator every draw uses
    GeneratorTransformations* m_CurveSet = nullptr;  // borrowed
    GeneratorPitchSequencer* m_Sequencer = nullptr;  // borrowed
    // Borrowed, null or one entry per curve of m_CurveSet shared by the players of the
    // curve set on one thread: the synthesis that last compiled the curve (see Prepare).
    GrainSynthesis** m_CompiledCurves = nullptr;
    int m_TransformationMode = 0;  // 0 none, 1 a random curve per grain, 2 + k curve k

   private:
    uint32_t& RandomState();
    Grain& SilentGrain() { return m_SharedSilentGrain ? *m_SharedSilentGrain : m_SilentGrain; }
    // Moves the syntheses' rows (at least channelCount each) into a new region of rows of
    // `length` samples and the guard, unless the present region holds them already. The
    // region starts with the room of the syntheses' warps (the warp itself and its lists for
    // kCurvePoints, each on pages of its own: a warp is made there at its first use, and a
    // short curve's compile then writes one page).
    void CarveRows(int channelCount, int length);
    void* m_RowRegion = nullptr;  // owned
    long long m_RowRegionSize = 0;
    void Write(GrainSynthesis& synthesis, int from, float** output, int at, int count, int channelCount, bool add);
    // Whether Write puts synthesis out through the panorama matrix (two channels, both rows,
    // a pan off the centre).
    static bool Panned(const GrainSynthesis& synthesis, int channelCount);
    uint32_t m_OwnRandomState = 0;  // used only while no processor is attached
    // The last grain gain formed (ProcessGrain): its value in dB, bit for bit, and its
    // linear factor, so that a gain without a random range is not formed again each grain.
    double m_FormedGainDb = 0;
    float m_FormedGain = 1;  // the factor of 0 dB
  };

  class GeneratorPitchSequencer {
   public:
    static constexpr int kStepCapacity = 16;
    static constexpr int kSwitchCount = 49;  // semitones -24 .. 24
    static constexpr int kMaxGrainsPerStep = 64;

    // One step, every step enabling -24, -12, 0, 12 and 24.
    GeneratorPitchSequencer();
    // [main-thread] Saves or loads "Count", "GrainsPerInc", "RandomMode" (by name) and the
    // masks "Step0" .. "Step15" on the store's item. Loading clamps the counts (1 to 16, 1
    // to 64), reads an unknown or empty mode name as "Random (limited)", keeps values whose
    // key is missing except the masks (a missing mask turns its step off) and ignores mask
    // bits 49 and above. Throws only what the tree itself throws.
    void Store(MXmlStore& store);
    // The switches of a step as a mask: bit n for semitone n - 24.
    int64_t GetStepMask(int step) const;
    void SetStepMask(int step, int64_t mask);

    int m_StepCount = 1;
    int m_GrainsPerStep = 1;
    int m_RandomMode = MPitchRandomMode::AnyPitch;
    uint8_t m_Steps[kStepCapacity][kSwitchCount];
  };

  // Most sets never change their curves: curves 0 to 3 (those the module's point parameters
  // edit) are the set's own, the other twelve are curves that the players only read, shared
  // by every set of the process (30 KB a set) until it edits one or loads one other than
  // them: the defaults, and the curve without points that a state storing no points loads
  // as. The shared curves are counted by the sets alive: the first set makes them, the last
  // one destroyed frees them, so a set's players may read them to the set's end.
  class GeneratorTransformations {
   public:
    static constexpr int kCurveCount = 16;
    static constexpr int kOwnCurveCount = 4;
    // [main-thread] The 16 default curves; makes the shared ones when no other set holds
    // them. Throws std::bad_alloc.
    GeneratorTransformations();
    // [main-thread] The last set destroyed frees the shared curves.
    ~GeneratorTransformations();
    GeneratorTransformations(const GeneratorTransformations&) = delete;
    GeneratorTransformations& operator=(const GeneratorTransformations&) = delete;
    // [main-thread] Saves or loads curve k in the sub-item "Transform" + k, repairing what
    // it loads. A shared curve that loads as its default or as no points is played from the
    // shared one; one that loads as anything else becomes the set's own. Throws what the
    // curves' own Store throws.
    void Store(MXmlStore& store);
    // [any-thread, lock-free] Curve k (0 to 15) as the players compile it: the set's own, or
    // the shared default, which nothing may edit (use Edit).
    MEnvelope& Curve(int k) { return *m_Curves[k].load(std::memory_order_acquire); }
    // [main-thread] Curve k to edit: a shared curve is first replaced by the set's own copy
    // of it, which the players take from their next grain on. Throws std::bad_alloc.
    MEnvelope& Edit(int k);
    // Whether curve k is the set's own.
    bool IsOwn(int k) const;

    // [main-thread] How many sets hold the shared curves (0: none are made), for checks of
    // their life.
    static int SharedCurveUsers();

   private:
    struct SharedCurves;
    // Counted: the curves every set shares (see above); never null.
    SharedCurves* m_Shared;
    MEnvelope m_OwnCurves[kOwnCurveCount];
    // Curves kOwnCurveCount and on that were edited or loaded other than their defaults.
    std::unique_ptr<MEnvelope> m_Edited[kCurveCount - kOwnCurveCount];
    // What the players read: the own curves, the edited ones or the shared defaults.
    std::atomic<MEnvelope*> m_Curves[kCurveCount];
  };

  // ---- Engine --------------------------------------------------------------------------
  // Sizes 10240 samples, ratio 1, random state from the clock.
  MSeedcloudProcessor();

  // [audio-thread] keepRandomState false resets the voice's generator to 0, so that its
  // choices repeat after every set-up.
  void Initialize(char keepRandomState);
  // [audio-thread] The per-block size limits: minimum and random extra length in samples
  // and the cross-fade ratio (0 to 1). The minimum is kept at 2 or more, so that every
  // grain consumes input.
  void SetGrainSizeLimits(int minSize, int randomSize, double crossFadeRatio);
  // [audio-thread] Returns pipeline to recording from the start: every pooled grain free
  // and cleared, no finished grains, a fresh current grain. A pool reserved for another
  // channel count (a set-up that changed the channels) is deleted first, as FreePipeline
  // does: its carved rows could not grow to the lengths the new recording asks of them.
  // With recordedOnly, each grain is cleared only as far as it was recorded (the one being
  // recorded up to its write position, the others over their length): the rest of their
  // rows may still be pages of the room never written (a module that played nothing since
  // its set-up, a grain cut short), which a processing reset touches none of, and every
  // sample is recorded before it is read.
  void InitializePipeline(Pipeline& pipeline, int channelCount, char keepRandomState, char recordedOnly = 0);
  // [audio-thread] Returns a snapshot pipeline (one that ClonePipeline fills and nothing
  // records into) to empty: no finished grains (their references are not released:
  // set-up resets them through the recording pipelines), no grain of its own.
  void InitializeSnapshot(Pipeline& snapshot, char keepRandomState);
  // [set-up] Fills pipeline's pool so that at least longGrains grains hold longLength
  // samples and at least shortGrains more hold shortLength samples (in channelCount rows
  // each, the shorter ones first in the pool), and gives its finished list room for
  // `finished` grains. The new grains' rows are carved from one region of the system's
  // (rows of the same capacities as grown rows would have), so a row takes address space
  // but no memory until recorded into: a row of its own allocation would cost the page
  // the allocator writes its header on. From then on recording channelCount channels
  // never grows the pool (StartGrain); a pool reserved for another count is deleted first.
  // Throws MException "Out of memory." when the system or the allocator fails.
  static void ReservePipeline(Pipeline& pipeline, int channelCount, int longGrains, int longLength, int shortGrains,
                              int shortLength, int finished);
  // [set-up] Deletes pipeline's pool and regions: no grain of it may still be held (the
  // players' candidates, streamed sources and snapshots are reset before they are read).
  // The pipeline is then unreserved, with no current grain and no finished ones.
  static void FreePipeline(Pipeline& pipeline);
  // [audio-thread] Makes a fresh current grain of a length drawn between the limits: the
  // first free grain of the pool whose rows hold that length, else the first free one
  // (its rows grow), else a new one. In a pipeline reserved for channelCount channels
  // nothing grows: without a free grain that holds the length, the free grain with the
  // longest rows takes as much of it as they hold; with no grain free, it returns false
  // and leaves the current grain as it was (Process then records over that one). cut, when
  // given, tells whether the new grain is shorter than its draw.
  bool StartGrain(Pipeline& pipeline, int channelCount, bool* cut = nullptr);
  // [audio-thread] Fixes every grain to size plus its cross-fade share.
  void SetFinalGrainSize(int size);
  // [audio-thread] Records count samples of channelCount channels. Grains completed in
  // the block go to m_Finished in order, with their offset of completion; the previous
  // block's are released first (a block of 0 samples does only that). cutPosition above 0
  // ends the grain being recorded after that many samples of the block (once per call);
  // -1 or 0 for none.
  void Process(Pipeline& pipeline, float** input, int count, int channelCount, int cutPosition);
  // [audio-thread] Appends, for every finished grain i of first, first's grain i or (with
  // probability ratio) second's grain i; first's where second has no grain i. One draw per
  // grain; no references are taken.
  void MergePipelines(Pipeline& first, Pipeline& second, MPointerList<Grain>& list, double ratio);
  // [audio-thread] Turns snapshot into a copy of source's finished grains, one reference
  // each; snapshot's own pool is deleted and it records nothing afterwards.
  void ClonePipeline(Pipeline& snapshot, Pipeline& source);
  // [audio-thread] Drops the references of pipeline's finished grains and empties the list.
  void ReleasePipeline(Pipeline& pipeline);

  int m_MinGrainSize = 10240;
  int m_MaxGrainSize = 10240;
  double m_CrossFadeRatio = 1.0;
  int m_CrossFadeSize = 5120;
  uint32_t m_RandomState = 0;

 private:
  // The length of the next grain: one draw of the pipeline's generator between the limits.
  int DrawGrainLength(Pipeline& pipeline) const;
  // Gives grain `length` samples and its fade size; with fitChannels above 0 at most what
  // its first fitChannels rows hold (cut, when given, tells whether that shortened it).
  void SetGrainLength(Grain& grain, int length, int fitChannels, bool* cut) const;
};
