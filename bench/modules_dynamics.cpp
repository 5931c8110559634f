// The dynamics module on one core, 64-sample stereo blocks at 48 kHz, thread processor time:
//   simple        follower 1 and processor 1 (the defaults, the threshold at -20 dB): the
//                 module's ProcessBasicPlugin
//   full          four followers with detector pre-processing and transformation curves,
//                 followers 2 to 4 taking the lesser, the greater and the sum of the levels,
//                 both saturators with harmonics, the 5-band dynamic equaliser before the
//                 dynamics, the same threshold
//   comparator    Debian's stereo compressor plug-in (lsp-plugins-vst) through the test
//                 host's VST2 loader, at the module's threshold, ratio, attack and release
//                 (-20 dB, 4:1, 10 ms, 100 ms) with a hard knee, as the module's; its detector
//                 its default RMS of 10 ms on the channels' middle
//   full, long    the full row with RMS windows of 1 s (48,000 values a window)
// The input is 400 ms of 50 ms tone bursts (peaks from -34 to -3 dB, tones from 110 Hz to
// 3 kHz, the right channel the left at 0.8), played round in 64-sample blocks, so that both
// compressors attack, hold and release. Counters: "x_realtime" (also "realtime_factor") is
// seconds of audio per second of processor time; "vs_aim" the real-time factor over the aim
// (200 for simple, 20 for full); "vs_comparator" (also "ratio_to_lsp", for the table `make
// bench` ends with) the real-time factor over the comparator's from the same run, beside it
// as "lsp_realtime_factor" (the comparator runs first; the counters are absent when its
// library is not installed); "gain_db" the output's level over the input's across one pass
// of the bursts, after a pass that lets the followers settle. The simple row is the
// comparison the table asks for: one follower and one compressor curve, as the comparator's
// one band. The full row does far more than the comparator (four followers, two saturators
// with harmonics, five dynamic equaliser bands), so its ratio only shows the price of that
// work.
//
// Both compress here. The two threshold scales agree: a steady 1 kHz sine of amplitude 0.5
// on both channels loses 8.67 dB in the simple row and 8.23 dB in the comparator at -20 dB,
// 2.27 and 2.23 dB at -12 dB, none in either at -6 dB. Over the bursts the simple row's
// gain_db is -6.14 and the comparator's -6.26 (-1.32 at its defaults); with follower 1 off
// the simple row gives 0.00. The full row's output over 3,000 blocks hashes differently
// with RMS windows of 0.3 ms, 5 ms and 1 s and with every follower off (gain_db -5.86,
// -5.23, -2.05 and -0.59: the last is the saturators' and the equaliser's alone).
// Every figure in the notes below this paragraph is of the input before: one
// 64-sample block repeated (peaks about 0.8) at the defaults, with followers 2 to 4 adding,
// multiplying by and subtracting their levels. There the full row ran at unity gain: the
// product with a level far below 1 and the difference took its combined level to the floor
// (its output hashed the same with RMS windows of 0.3 ms, 5 ms and 1 s and with every
// follower off), so it timed the held-gain paths. The simple row compressed by 4.4 dB
// there, the comparator at its defaults by 1.5 dB. Before -> after this change, the two
// binaries alternating (in turn first) for 9 rounds on cores 10 and 11, each round
// --benchmark_min_time=0.5 --benchmark_repetitions=3 (its medians), load 7 to 10, medians:
//   comparator  x_realtime 200.5 -> 210.0 (per-round ratio 1.046)
//   simple   x_realtime 706.2 -> 704.4 (per-round 0.991), ratio_to_lsp 3.426 -> 3.143
//   full     x_realtime 81.4 -> 58.3 (per-round 0.667), ratio_to_lsp 0.409 -> 0.258
//   full, long  x_realtime 84.2 -> 49.7 (per-round 0.656)
// Under perf (cpu-clock, two runs of 4 s on cores 7 and 8, the full row compressing,
// AVX-512 level) its top items: the follower loop 15.1 and 15.5 %, the true hold's RunStep
// 10.7 and 11.2 %, the equaliser's ProcessSamplesDynamic 10.7 and 10.1 %, the gain
// sections' design kernel 9.6 and 9.2 % (the bands' gains move now; it was about 1 % with
// them held), the pair kernel 9.1 and 9.5 %, ProcessPiece 3.6 and 3.5 %, the running sum's
// slide 3.0 and 3.3 %, the gain multipliers 3.0 and 3.1 %, the saturator's curve 3.1 and
// 3.0 %.
//
// Channels in pairs (the followers' detector pre-processing, the saturators' DC blockers and
// the dynamic equaliser's measurement run two channels side by side), medians of 12 rounds
// alternating the binaries (in turn first) on cores 10 and 11, before -> after:
//   full     x_realtime 58.35 -> 62.10, ratio_to_lsp 0.1765 -> 0.1855
//   simple   x_realtime 965.2 -> 905.4, ratio_to_lsp 3.003 -> 2.862 (per-round ratios 0.965
//            and 0.994: the same work, within the shared machine's noise; another series
//            with the new binary always first gave x_realtime 898.7 -> 893.6)
//
// The dynamic equaliser's gain sections designed a short run ahead of their recursions through
// the design kernels (multipliers eight lanes wide, coefficients in double lanes, the bits of
// the per-sample design), the true peak hold over locals, the followers' default curve pair in
// a loop of its own, the linked mix and the gain law's roots and extreme in vector form, the
// curve scan's bounds chosen per run and linked levels mapped once: medians of 12 rounds
// alternating the binaries (in turn first) on cores 10 and 11, before -> after:
//   full     x_realtime 66.99 -> 83.51, ratio_to_lsp 0.1920 -> 0.2370
//   simple   x_realtime 1002 -> 1060, ratio_to_lsp 2.787 -> 2.947 (another series of 12:
//            1052 -> 1194)
//
// A follower whose detector pre-processor would filter the same signal with the same sections
// from the same memories as an earlier follower's taking that one's result and memories (the
// full row's four followers filter once), and the followers' attack/release loop with its
// bound and release-time updates chosen once per run: medians of 12 rounds alternating the
// binaries (in turn first) on cores 10 and 11, before -> after:
//   full     x_realtime 69.62 -> 76.60, ratio_to_lsp 0.2320 -> 0.2622 (per-round ratio 1.082)
//   simple   x_realtime 994.8 -> 968.1, ratio_to_lsp 3.216 -> 3.260 (per-round ratio 0.966,
//            within the shared machine's noise: another series of 10 gave 988.9 -> 946.4 and
//            the follower loop's share of the row's time stayed 30 %; under callgrind the
//            loop's instructions fell by 17 % against the processor's unchanged Gains)
// The followers' running logarithm formed where a log curve first needs it (not before and
// after every run): too small for the shared machine's timing; under callgrind (AVX2 level)
// the full row's logarithm instructions fell by 18 % and the follower loop's by 2 %, both
// against the processor's unchanged Gains.
// The dynamic equaliser's two-channel recursions through a designed run stepped in the two
// lanes of a register, their histories in registers (the row's five bands are one peak
// section each, each measuring the band before it, so the sections of a band cannot run
// side by side): medians of 24 rounds alternating the binaries (in turn first) on cores 10
// and 11, before -> after:
//   full     x_realtime 77.64 -> 83.82, ratio_to_lsp 0.2571 -> 0.2807 (per-round ratio 1.008,
//            within the shared machine's noise)
//   simple   x_realtime 958.4 -> 920.5 (per-round ratio 0.977: the row runs no equaliser)
// Under callgrind (AVX2 level) the cascade's instructions fell by 19 % against the processor's
// unchanged Gains.
// A follower that would run the same way as an earlier one (the same coefficients and link)
// from states that match that one's, hearing the same detector values, taking that one's
// levels and states instead of running (the full row's followers 3 and 4 take 1's and 2's):
// medians of 16 rounds alternating the binaries (in turn first) on cores 10 and 11, on a
// machine busy with other builds (load 3 to 4), before -> after:
//   full     x_realtime 62.96 -> 67.38, ratio_to_lsp 0.2483 -> 0.2891 (per-round ratio 1.077)
//   simple   x_realtime 762.7 -> 793.6 (per-round ratio 1.033: the row has one follower and
//            no more work, within the machine's noise)
// Under callgrind (Default level, 1000 blocks of the full row) the module's instructions fell
// by 6.4 % (230.9 -> 216.1 million); the simple row's rose by 0.7 % (the comparisons).
// The true hold's queue carrying its candidates' values beside their positions (one load
// fewer on its comparisons' path): too small for the busy machine's timing (24 rounds
// alternating the binaries on cores 10 and 11, load 3 to 8: full x_realtime 70.68 -> 72.40,
// per-round ratio 1.080 with a spread of +-30 %); under perf (cpu-clock, two series of each
// binary) the hold's time against the equaliser's unchanged ProcessSamplesDynamic fell from
// 0.91 to 0.80 of it, and under callgrind (Default level) its instructions by 9.5 %.
// That sharing compares a follower's whole RMS and hold windows with the earlier one's and
// copies them every block, where running it costs the block: with windows of 1 s the full
// row fell from about 85x to 22x real time, with 10 s (the longest) from 70x to 0.96x. A
// follower now shares only while its windows are at most 16 times the piece (the full row's
// 5 ms windows are 240 values, 64-sample pieces allow 1,024), and "full, long" keeps the
// case in view: three series of each on cores 12 and 13, the full row at 1 s before the
// sharing 100.7 to 109.9x, after the bound 100.5 to 114.4x.
// The dynamic equaliser's held gains: the full row's band gains hold still for almost every
// sample (99.8 % of its multipliers repeat the sample before), so samples whose multiplier has
// the bits of the one before take that design, held in registers through the stretch, instead
// of being designed again, and a group of gain multipliers repeating the product before takes
// its exponential; the two channels' recursion histories stay in registers across the runs
// of a block and the linked detectors are summed four at a time. Medians of 12 rounds
// alternating the binaries (in turn first) on cores 10 and 11, before -> after:
//   full     x_realtime 93.08 -> 104.6, ratio_to_lsp 0.2957 -> 0.3146 (per-round ratios
//            1.101 and 1.043)
//   full, long  x_realtime 89.79 -> 100.7 (per-round ratio 1.100)
//   simple   x_realtime 1028 -> 1066 (per-round ratio 1.056: the row runs no equaliser, noise)
// Under callgrind (Default level, 1000 blocks of the full row) the module's instructions fell
// by 11.4 % (215.8 -> 191.3 million) and the equaliser's cascade, designs, multipliers and
// band loop together from 42.5 to 21.4 million.
// The envelope computer scanning a run of positions in floats, four at a time (the full
// row's transformation curves and both rows' gain curve), and the transformation curves'
// lock only tried: medians of rounds alternating the binaries (in turn first) on cores 12
// and 13, on a machine busy with other builds (load 4 to 7, per-round spread up to +-40 %),
// before -> after (measured with a third change, not kept: a follower that took an alike
// one's states in the last piece not compared with it again, 0.3 % of the module's piece
// under callgrind):
//   full     12 rounds: x_realtime 94.54 -> 98.11, ratio_to_lsp 0.2852 -> 0.3149 (per-round
//            ratio 1.006); 20 rounds: x_realtime 85.75 -> 92.49, ratio_to_lsp 0.2751 ->
//            0.2871 (per-round ratio 1.059)
//   simple   12 rounds: x_realtime 1044.9 -> 1119.0 (per-round ratio 1.070)
// Under perf (cpu-clock) beside the equaliser's unchanged ProcessSamplesDynamic (9.9 % and
// 10.2 % of the full row): the curve lookup fell from 3.9 % to 1.5 % of the row and the
// lock's spin (the bench calls the module without holding its processing lock, as a host's
// road does) from 1.0 % to 0.15 %.
// The true hold's queue carrying the value of the candidate below the back one in a register
// through a block (a value that covers the back candidate compares with it without a load;
// the rings and what StatesMatch and CopyState see are as before): too small for the busy
// machine's timing (16 rounds alternating the binaries, in turn first, on cores 10 and 11,
// load 4 to 5, per-round spread up to +-25 %: full x_realtime 112.6 -> 111.4, per-round
// ratio 1.020, ratio_to_lsp 0.3194 -> 0.3404; full, long 101.2 -> 107.6; simple 1175 ->
// 1145, per-round ratio 0.985, the row runs no hold); under perf (cpu-clock, two series of
// each binary) the hold's time against the equaliser's unchanged ProcessSamplesDynamic fell
// from 0.79 and 0.78 of it to 0.69 and 0.64. Tried and not kept: the hold's last four
// candidates compared at once (the four-wide load waits on the scalar stores just made,
// full row 131 -> 120x), and a block form of the hold (running maxima of the piece and of
// the candidates leaving, the queue rebuilt from the piece's suffix maxima) with the same
// values and queue, a third slower than the queue on 64-sample pieces of a 97-value window.
// The followers' detector pre-processor and the dynamic equaliser's detector keeping each
// section's two-channel kernel rows (made again by the first call after its design changed)
// instead of the kernel making them on every call (a one-section call of 64 samples at the
// AVX-512 level: 105 -> 96 ns in a driver of its own; the rows were about an eighth of the
// kernel's time in the full row under perf): medians of 10 rounds alternating the binaries
// (in turn first) on cores 12 and 13, on a machine busy with other work (load 3 to 6,
// per-round spread up to +-17 %), before -> after:
//   full     x_realtime 108.6 -> 110.1, ratio_to_lsp 0.3154 -> 0.3253 (per-round ratios 1.039
//            and 1.050, higher in 7 of 10)
//   simple   x_realtime 1132 -> 1152 (per-round ratio 1.012: the row runs no pair kernel)
// The saturators' DC blocker and the dynamic equaliser's detector high-pass and low-pass
// keeping their two-channel kernel rows too; the pair kernel's 512-bit form reading both
// channels' states in one register (their outputs limited lane by lane) and writing them back
// by one permute, and taking a call of one section over a chunk at most straight to the
// section (no chunk loop, no work buffer; the 256-bit block form a function of its own); the
// equaliser's gain law bounding its levels and finding their extreme in one pass instead of a
// bound and a full minimum and maximum. A one-section call of 64 samples at the AVX-512 level
// in a driver of its own (least of 5 alternations): with kept rows 99.3 -> 88.6 ns, the DC
// blocker's call (rows made on every call before) 103.6 -> 88.6 ns. Too small for the shared
// machine's timing: 24 rounds alternating the binaries (in turn first) on cores 4 and 5, load
// 8 to 9, per-round spread 0.72 to 1.60, before -> after:
//   full     x_realtime 95.77 -> 95.64, ratio_to_lsp 0.3325 -> 0.3237 (per-round ratio 1.006,
//            higher in 12 of 24)
//   simple   x_realtime 1005 -> 1039 (per-round ratio 1.035: the row runs none of it, noise)
// Under perf (cpu-clock, three series of each binary alternating) against the equaliser's
// unchanged ProcessSamplesDynamic: the pair kernel (entry, chain, sections, kept-row wrapper)
// from 0.873, 0.850 and 0.873 of it to 0.751, 0.729 and 0.763, and the gain law's bound and
// extreme (with the law's own body) from 2.14, 2.09 and 2.01 % of the row to 1.72, 1.62 and
// 1.72 %. Tried and not kept: the feed-forward sums formed inside the recursion's loop (one
// loop a section, the sums kept for a limited run), slower from 64 samples on in the driver
// (128 samples: about 180 -> 230 ns), the one loop's 512-bit operations outlasting the
// recursion's path that the two loops leave them to.
// The adaptive release modes taking the coefficient a state recorded for its last release
// time when the new one has its bits (the full row's Opto equaliser bands meet the release
// time of their last update at 98 % of their updates) instead of the exponential again; a
// follower that took an alike one's states in the last piece, neither state written since
// (every writer of a follower state counts its writes there), matching it uncompared; and
// the pre-processors' memories compared inline instead of through the library's call:
// rounds alternating the binaries (in turn first) on cores 10 and 11, on a machine busy
// with other work (load 4 to 11, per-round spread up to +-40 %: the comparator, the same
// code in both, moved by up to 40 % between runs), before -> after:
//   full     16 rounds: x_realtime 96.11 -> 98.51 (per-round ratio 0.983), ratio_to_lsp
//            0.3205 -> 0.3344 (per-round 1.019, higher in 9); another 16: x_realtime 99.59
//            -> 97.52 (per-round 1.004), ratio_to_lsp 0.3239 -> 0.3310 (per-round 1.022);
//            30 rounds of the full row alone: x_realtime 94.24 -> 93.04 (per-round 0.959,
//            the comparator's own 0.935), ratio_to_lsp 0.3268 -> 0.3402
//   full, long  16 rounds: x_realtime 91.69 -> 89.37 (per-round ratio 1.011); another 16:
//            87.43 -> 91.83 (per-round 1.061)
//   simple   16 rounds: x_realtime 1005 -> 1037 (per-round ratio 1.053); another 16: 983.6
//            -> 935.3 (per-round 1.000): one follower with a manual release time, no sharing
// Too small for that timing; under perf (cpu-clock, four series of each binary alternating
// on cores 10 and 11) the full row's time over that of its unchanged parts (the follower
// loop, the equaliser's cascade, designs and gain multipliers, the pair kernel, the hold,
// the logarithms, the saturator and the gain law: 60 % of it before) fell by 5.1 % (medians
// 1.680 -> 1.595, the series 1.672 to 1.706 before and 1.590 to 1.645 after): the
// exponential from 2.2 % of the row to 0.1 %, the release-time function from 1.3 % to
// 0.6 %, the comparisons' library calls from 1.9 % to 1.1 % (what is left: alike followers
// that match but hear other detector values, which run their own).
// The saturators keeping each one's curve as its last piece set it up, set up again (from a
// fresh stage, as before) only when its mode or knee changed, instead of twice on every piece:
// too small for the shared machine's timing (12 rounds alternating the binaries, in turn
// first, on cores 4 and 5, load 2 to 10, per-round spread 0.78 to 1.23: full x_realtime
// 80.87 -> 80.92, per-round ratio 1.014, ratio_to_lsp 0.3195 -> 0.3213; simple 777.3 ->
// 834.3, per-round 1.049, the row runs no saturator); under perf (cpu-clock, four series of
// each binary alternating on cores 4 and 5) the saturator's time (curve kernel, set-up and
// ProcessSaturator) against the unchanged follower loop, cascade, hold, pair kernel and
// logarithms fell from a median 0.0853 of it (0.0850 to 0.0871) to 0.0811 (0.0796 to
// 0.0840), the set-up from 0.28 % of the row to nothing, and under callgrind (Default level,
// 1000 blocks of the full row) ProcessSaturator's instructions by 2.3 % (22.89 -> 22.36
// million), the module's by 0.3 %. Tried and not kept: the curve kernel's entry flattened,
// its fields in registers: the sine's constants then spill to the stack in place of the
// fields' broadcasts, no faster (3.8 % of the row before and after).
// The running sum's kernel (the followers' RMS windows and the dynamic equaliser's, 64 values
// into windows of 240 and 96) in a form of its own at the AVX-512 level: its exactness scan
// 16 values a register, an array's last values by a masked load, the differences summed
// eight doubles a register through loads and stores eight floats wide; at the AVX2 level the
// scan's lanes folded in registers instead of through the stack. In a driver of its own (14
// such windows, least of 15 series of 20,000 rounds, the binaries alternating on core 5):
// AVX-512 level 20.6 to 21.1 -> 15.0 to 15.3 ms, AVX2 level 21.1 -> 18.5 ms. Too small for
// the shared machine's timing: two series of 12 rounds alternating the binaries (in turn
// first) on cores 4 and 5, load 8 to 17, per-round spread 0.76 to 1.42, before -> after:
//   full     x_realtime 140.8 -> 135.5 and 103.6 -> 103.5, ratio_to_lsp 0.3927 -> 0.4060 and
//            0.3897 -> 0.3866 (per-round ratios 1.040 and 1.012, higher in 8 of 12 in each)
//   simple   x_realtime 1148 -> 1314 and 972.5 -> 962.5 (per-round ratios 1.118 and 0.999)
// Under perf (cpu-clock, three series of each binary alternating on core 4) the kernel fell
// from 6.27, 6.29 and 6.12 % of the full row to 4.56, 4.59 and 4.72 %, and against the
// unchanged follower loop and equaliser's ProcessSamplesDynamic from 0.220, 0.214 and 0.216
// of them to 0.150, 0.156 and 0.156. Tried and not kept: the wide run's steps through 16-lane
// masked loads and stores (the next step's loads overlap the last store, and wait for it,
// in place above all): the kernel took 12 % of the row, twice its time before.
// A follower known to match an earlier one (the one whose states it took in the last piece,
// neither written since, or the first it matched) answering for every other earlier one as
// that one's own record does instead of comparing their states (the full row's followers 3
// and 4 compared their windows with three others every block; now only follower 2 compares,
// with follower 1): too small for the shared machine's timing (12 rounds alternating the
// binaries, in turn first, on cores 4 and 5, per-round spread 0.66 to 1.31: full x_realtime
// 130.3 -> 132.7, per-round ratio 0.995, ratio_to_lsp 0.3995 -> 0.4047; simple 1385 -> 1516,
// per-round 1.075, the row has one follower); under perf (cpu-clock, two series of each
// binary alternating on core 4) the comparisons' memcmp fell from 1.23 and 1.17 % of the
// full row to 0.63 and 0.78 %, the followers' StatesMatch and the windows' comparison from
// 0.31 and 0.22 % to 0.13 and 0.07 %.
// Each follower reading its detector values where they were made (a shared pre-processor's
// result in place, its own kept result, an input transformation's output written straight
// into the kept input) instead of through copies into the scratch set, and a follower whose
// values are the same kept set as an earlier one's taking them uncompared (the full row's
// copies of a channel's 64 samples per block from 24 to 12, and one of its two detector
// comparisons that match gone): too small for the shared machine's timing (16 rounds alternating the binaries, in
// turn first, on cores 4 and 5, per-round spread 0.59 to 1.60, both changes against the
// main before them: full x_realtime 132.5 -> 135.3, per-round ratio 1.034, higher in 10;
// simple 1509 -> 1131, per-round 0.953, the row has one follower and the same work, noise);
// under perf (cpu-clock, two series of each binary alternating on core 4) memmove fell from
// 1.84 and 1.54 % of the full row to 1.13 and 1.25 % and memcmp from 1.23 and 1.41 % to 0.55
// and 0.67 %; under callgrind (Default level, 1000 blocks of the full row) the module's
// instructions fell from 209.06 to 208.57 million with the matching above and to 207.99
// million with this (memcpy 1.20 -> 0.85 million, memcmp 0.84 -> 0.37 -> 0.28 million).
// A follower hears its detector values only through their squares, so an alike follower
// whose values have an earlier one's magnitudes to the bit (none a NaN) takes that one's
// levels and states: the full row's follower 2 (no input transformation) hears follower
// 1's values but for their signs (follower 1's curve keeps its magnitudes), and with it the
// row's four followers run once a block instead of twice. 14 rounds alternating the
// binaries (in turn first) on cores 4 and 5, per-round spread 0.75 to 1.57, the three
// changes against the main before them, before -> after:
//   full     x_realtime 101.6 -> 108.9, ratio_to_lsp 0.3939 -> 0.4106 (per-round ratio 1.108,
//            higher in 11 of 14)
//   simple   x_realtime 947.8 -> 976.1 (per-round ratio 1.001: one follower, no sharing)
// Under callgrind (Default level, 1000 blocks of the full row) the module's instructions fell
// from 207.99 to 200.08 million, ProcessFollowerFromSamples's from 18.43 to 9.21 million.
// The followers' true hold taking a piece of 16 to 64 values as one step where neither the
// piece nor the queue holds a NaN: the piece's maxima from its start (of equal values the
// later) and the first old candidate still in the window, both in vector form, then the queue
// updated once (the candidates leaving found along its front, those the piece covered by
// halving, the piece's own candidates joining in stretches), with the bits and the queue that
// value by value gives. Too small for the shared machine's timing at load 40 to 43 (rounds
// alternating the binaries, in turn first, on cores 4 and 5, per-round spread 0.53 to 1.81),
// before -> after:
//   full     16 rounds: x_realtime 153.6 -> 151.1, per-round ratio 0.983, ratio_to_lsp 0.4097
//            -> 0.4068; 12 rounds: 145.0 -> 145.7, per-round 1.044, ratio_to_lsp 0.3935 ->
//            0.4034 (at load 14 to 18, the same step before its last tidying: 109.8 -> 116.6,
//            per-round 1.066, higher in 12 of 16)
//   simple   16 rounds: 1571 -> 1595 (per-round 0.995); 12: 1479 -> 1475 (0.953): no hold
// Under perf (cpu-clock, three series of each binary alternating on core 4) the hold fell
// from 12.6, 11.0 and 9.8 % of the full row to 7.9, 7.1 and 8.1 %, and against the unchanged
// follower loop and equaliser's ProcessSamplesDynamic from 0.516, 0.431 and 0.356 of them to
// 0.327, 0.259 and 0.292. Alone in dyn_follower's BM_TrueHold (8 rounds alternating on core
// 5) vs_one_pole 2.002 -> 2.175 for 97 values, 2.093 -> 2.212 for 241, 1.782 -> 2.367 for
// 14,401. Tried and not kept: the first form, the candidates leaving walked one by one with
// the covered test on each and the piece's candidates joining one at a time by their bits,
// slower than value by value on falling levels (where a piece's 64 values all leave and
// join): 200.9 against 169.0 ns a 64-value piece of a 97-value window in a driver of its
// own (least of 40 series of 20,000 pieces on core 5); the kept form there 145.4 against
// 160.9 ns, and 101.8 against 169.1 ns on the rippled levels of a 5 ms RMS window.
// The dynamic equaliser's gain sections keeping the design of a block's last multiplier (with
// the section's type, alpha and cos omega it was formed from), so that a block whose first
// multipliers repeat it takes that design instead of designing a run of four first (the full
// row's five bands hold their gains through almost every block), and the scan for held
// multipliers comparing four words a register once a stretch goes on past its first sample.
// Too small for the shared machine's timing (16 rounds alternating the binaries, in turn first,
// on cores 10 and 11, per-round spread 0.62 to 1.59 and the comparator's own 0.64 to 1.24: full
// x_realtime 134.3 -> 137.7, per-round ratio 0.982, ratio_to_lsp 0.4105 -> 0.4178; simple
// 1382 -> 1258, per-round 0.967, the row runs no equaliser). Under perf (cpu-clock, three
// series of each binary alternating on cores 10 and 11) the equaliser's ProcessSamplesDynamic
// with the design kernel against the unchanged follower loop, hold and pair kernel: 0.412,
// 0.412 and 0.399 of them before, 0.407, 0.406 and 0.394 with the kept design alone (the
// design kernel from 1.0 % of the row to nothing), 0.327, 0.313 and 0.302 with the scan (from
// 14.4 % of the row to 10.5 to 11.6 %). Under callgrind (Default level, 1000 blocks of the
// full row, the benchmark's block repeated) the module's instructions fell from 176.24 to
// 175.26 million with the kept design and to 174.36 million with the scan,
// ProcessSamplesDynamic's from 21.51 to 20.54 and 19.63 million; over a signal whose gains move
// at almost every sample, from 200.13 to 199.57 and 199.96 million (the scan's first word
// compared apart costs a few instructions a run there).
// The followers' default curve pair forming a run's logarithms from its first fall on, where
// its loop meets it, instead of all of them before the loop (its linear attack reads none;
// the full row's six follower runs a block spend 257 of their 384 samples rising, about 250
// of them before a run's first fall, so two thirds of the logarithms went unread). Too small
// for the shared machine's timing: 20 rounds alternating the binaries (in turn first) on
// cores 6 and 7, load 18 to 36, per-round spread 0.73 to 1.46, before -> after:
//   full     x_realtime 144.5 -> 159.0, ratio_to_lsp 0.4171 -> 0.4234 (per-round ratio 1.035,
//            higher in 14 of 20)
//   simple   x_realtime 1566 -> 1431 (per-round ratio 0.927, higher in 5; 30 runs of a
//            driver of 400,000 simple blocks under farm-bench: cpu 0.430 -> 0.413 s, per-pair
//            1.019, spread 0.67 to 1.34: noise either way)
// Under perf (cpu-clock, three series of each binary alternating on cores 6 and 7, AVX-512
// level) the follower loop and the logarithm kernel against the unchanged equaliser
// ProcessSamplesDynamic, true hold and pair kernel fell from 0.494, 0.490 and 0.488 of them
// to 0.454, 0.477 and 0.426, the kernel from 3.99, 3.67 and 3.48 % of the row to 1.40, 1.36
// and 1.25 %; under callgrind (Default level, 1000 blocks) the full row module's
// instructions fell from 176.24 to 165.44 million (the followers' from 65.45 to 54.65
// million), the simple row's from 13.45 to 13.27 million. Tried and not kept: the update of
// an adaptive release time taken through a predicted branch (the loop going on with the
// coefficient in its register when the update gives back its bits) instead of as the next
// steps' operand: the full row's updates change the coefficient at 2.3 of 20 a block, and
// in a driver of its own the follower's block call was no faster (least of 12 series: 360
// -> 350 ns where the coefficient never changes, 437 -> 436 ns where it does).
// The dynamic equaliser's fully linked pair of detectors summed and scaled in one pass (no
// copy of the first channel's values first), and a band's depth multiplied in the pass that
// bounds the gains and finds their extreme (no pass of its own). Too small for the shared
// machine's timing: rounds alternating the binaries (in turn first) on cores 4 and 5, load 6
// to 11, before -> after:
//   full     12 rounds: x_realtime 119.8 -> 120.3, ratio_to_lsp 0.4637 -> 0.4732 (per-round
//            ratio 1.026, higher in 8, spread 0.87 to 1.39); 16 rounds: 147.2 -> 148.8,
//            ratio_to_lsp 0.4837 -> 0.4677 (per-round ratio 1.010, higher in 9)
//   simple   959.6 -> 978.7 and 1262 -> 1109 (per-round ratios 0.974 and 0.973: the row runs
//            no equaliser; under callgrind its instructions stayed 121.25 million)
// Under perf (cpu-clock, two series of each binary alternating on cores 4 and 5) the band's
// steps (ProcessFilter, PostProcessChannelLevels, vDSP_vsmul, vDSP_vadd) against the
// unchanged ProcessSamplesDynamic fell from 0.389 and 0.478 of it to 0.337 and 0.367; under
// callgrind (Default level, 1000 blocks of the full row) the driver's instructions fell from
// 321.48 to 319.90 million, the band's steps (with their copies) from 6.17 to 4.59 million.
// The pair kernel's calls in the full row: eleven a block, each one section over 64 samples of
// both channels (the followers' detector pre-processor's four in series, one call each; the
// two saturators' DC blockers; the five equaliser bands' detector sections, one a band, each
// band measuring the one before it). Tried and not kept: the pre-processor's sections two at
// a time in one call, the second's feed-forward sums formed from the first's outputs rounded
// to floats in registers and the two recursions stepped in one loop (the same bits, outputs
// and states, where neither passes the output limit). In a driver of four sections over 64
// samples (least of 7 to 9 repetitions a round, the builds alternating on core 11), the two
// recursions in the same step: 596 to 613 ns against 445 to 465 ns for the four calls; the
// second lagging six groups behind (its sums through memory): 368 to 382 ns against 338 to
// 358 ns in the quieter rounds. In the full row under perf (cpu-clock, three series of each
// binary alternating on cores 10 and 11) the kernel's frames against the unchanged follower
// loop, ProcessSamplesDynamic and the hold: 0.362, 0.356 and 0.355 of them before, 0.345,
// 0.366 and 0.371 with the lagging form (the first form: 12.6 to 13.3 % of the row before,
// 14.5 to 15.9 % after). The calls' entries (the kept-row wrapper, the entry, the one-section
// way and the cascade's loop) take 1.2 to 1.5 % of the row together. Also not kept: the
// recursion's places 2 and 3 formed in one register (two multiply-adds fewer a group, a
// shuffle more on its path): four calls 430 to 590 ns against 340 to 531 ns, slower in each of
// 8 rounds; the outputs of two groups narrowed and put apart by one permute across both,
// eight floats a store (one permute a group fewer): 337 to 544 ns against 334 to 468 ns,
// lower in 3 of 8 rounds; and the 256-bit form at the AVX-512 level: 522 to 645 ns against
// 338 to 505 ns.
// The followers' default pair taking a stretch of detector values with the bits of the value
// before as that step's level, once the step gave back its level and logarithm (a fixed
// point), up to the next release-time update; the full row's output over 6,000 blocks of its
// input, silence, half its level, a steady tone and a held value compared byte for byte with
// the stepped loop's. This row's input repeats one 64-sample block, which holds detectors
// still far more than music does (there the stretches are mostly silence on a floor and
// steady tones). Rounds alternating the binaries (in turn first) on cores 12 and 13, load
// 10 to 12 (the comparator, the same code in both, moved by up to +-24 % between runs),
// before -> after:
//   full     9 rounds: x_realtime 94.83 -> 103.2 (per-round ratios 0.84 to 1.34),
//            ratio_to_lsp 0.3799 -> 0.3942; 10 more: 95.59 -> 103.5, 0.3735 -> 0.4218
//   simple   x_realtime 883.2 -> 813.6, then 816.5 -> 837.4: noise
// Under perf (cpu-clock, three series of each binary alternating on core 12) the full row's
// time over that of its unchanged parts (ProcessSamplesDynamic, the pair kernel, the hold, the
// running sum's slide and the saturator's curve) fell by 6.0 % (medians 2.309 -> 2.171), the
// follower loop from 16.0 % of the row to 9.7 %.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "LspPluginRun.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MSquashforgePlugin.h"

namespace {

constexpr double kRate = 48000;
constexpr int kBlock = 64;
constexpr const char* kComparator = "compressor-stereo.so";
// The compressors' threshold: ours is a parameter whose square is the level it shows in dB.
constexpr double kThresholdDb = -20;
const double kThreshold = std::pow(10.0, kThresholdDb / 40);

double g_ComparatorRealtime = 0;

// Tone bursts at moving levels, a few hundred milliseconds of them, played in 64-sample blocks
// round and round: the levels climb over the threshold and fall below it, so the rows time a
// compressor that attacks, holds and releases, not one block repeated at one gain.
struct Bursts {
  static constexpr int kBlocks = 300;  // 400 ms
  static constexpr int kLength = kBlocks * kBlock;
  std::vector<float> left, right, outLeft, outRight;
  float* in[4];
  float* out[2];
  int block = 0;
  Bursts() : left(kLength), right(kLength), outLeft(kBlock), outRight(kBlock) {
    // Peak amplitudes of the 50 ms bursts (from -34 to -3 dB) and their tones in Hz.
    const double peaks[] = {0.5, 0.02, 0.3, 0.7, 0.1, 0.05, 0.4, 0.15};
    const double tones[] = {220, 1000, 440, 110, 3000, 660, 160, 1500};
    constexpr int kBurst = kLength / 8;
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < kLength; ++i) {
      const int b = i / kBurst;
      const double t = double(i) / kRate;
      // Each burst fades in and out over 2 ms: no step in the input for the filters to ring on.
      const double edge = std::min(1.0, std::min(i % kBurst, kBurst - i % kBurst) / (0.002 * kRate));
      const double level = peaks[b] * edge * (0.8 + 0.2 * std::sin(2 * kPi * 7 * t));
      left[static_cast<size_t>(i)] = static_cast<float>(level * std::sin(2 * kPi * tones[b] * t));
      right[static_cast<size_t>(i)] = 0.8f * left[static_cast<size_t>(i)];
    }
    out[0] = outLeft.data();
    out[1] = outRight.data();
    Point();
  }
  // Moves the inputs on to the next block of the bursts.
  void Next() {
    block = block + 1 == kBlocks ? 0 : block + 1;
    Point();
  }
  void Point() {
    const size_t at = static_cast<size_t>(block * kBlock);
    in[0] = in[2] = &left[at];
    in[1] = in[3] = &right[at];
  }
};

// The level of what process() gives over that of its input, in dB, across one pass of the
// bursts (a pass run before it lets the followers settle).
template <class Process>
double PassGainDb(Bursts& io, Process process) {
  double input = 0, output = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int b = 0; b < Bursts::kBlocks; ++b, io.Next()) {
      process();
      if (pass == 0) continue;
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i) {
          input += double(io.in[c][i]) * io.in[c][i];
          output += double(io.out[c][i]) * io.out[c][i];
        }
    }
  return input > 0 && output > 0 ? 10 * std::log10(output / input) : 0;
}

struct Module {
  explicit Module(bool full, double rmsSeconds = 0.005) {
    MPluginCreateParams params{&module, "MSquashforge", ""};
    plugin.reset(static_cast<MSquashforgePlugin*>(&MSquashforgePluginInterface(params)));
    plugin->InitializePlugin();
    plugin->m_ProcessorParameters[0].threshold.m_Value.m_Storage.Set(kThreshold);
    if (full) Configure(rmsSeconds);
    plugin->m_HostSampleRate = kRate;
    plugin->m_FullChannels = 2;
    plugin->Setup();
    plugin->AnyChangeNotify();
  }
  ~Module() { plugin->DestroyPlugin(); }

  // Followers 2 to 4 take the lesser level, the greater and the sum: the combined level stays
  // a level the threshold meets (a product with one follower's level and a difference took
  // it to the floor, and the row to unity gain).
  static constexpr int kOperations[] = {MSquashforgePlugin::MFollowerOperation::Minimize,
                                        MSquashforgePlugin::MFollowerOperation::Maximize,
                                        MSquashforgePlugin::MFollowerOperation::Add};

  void Configure(double rmsSeconds) {
    MSquashforgePlugin& p = *plugin;
    for (size_t f = 0; f < MSquashforgePlugin::kFollowers; ++f) {
      p.m_FollowerParameters[f].group.SetParameterEdited(1.0);
      p.m_FollowerParameters[f].rmsLength.m_Value.m_Storage.Set(rmsSeconds);
      p.m_Preprocessors[f].DynamicsPsychoAcousticPrefiltering = true;
      p.m_InputTransformationOn[f] = f % 2 == 0;
      p.m_OutputTransformationOn[f] = f % 2 == 1;
      if (f > 0)
        p.m_FollowerParameters[f].operation.SetParameterEdited(
            kOperations[f - 1] / double(MSquashforgePlugin::MFollowerOperation::Count - 1));
    }
    for (auto& saturator : p.m_Saturators) {
      saturator.group.SetParameterEdited(1.0);
      saturator.harmonics.SetParameterEdited(1.0);
      saturator.h2.m_Value.m_Storage.Set(0.2);
    }
    p.m_EqGroup.SetParameterEdited(1.0);
    p.m_EqPre.SetParameterEdited(1.0);
    for (int b = 0; b < p.m_Eq.GetBands().GetCount(); ++b) {
      auto& band = *p.m_Eq.GetBands()[b];
      band.enabled = true;
      band.x = 2.0 + 0.45 * b;
      band.y = 2.0;
      band.dynamics.Depth = -6;
      band.TakeProcessingCopies();
    }
  }

  MModule module;
  std::unique_ptr<MSquashforgePlugin> plugin;
};

void Report(benchmark::State& state, double seconds, long blocks, double aim, bool beside = true) {
  const double audio = double(blocks) * kBlock / kRate;
  const double realtime = seconds > 0 ? audio / seconds : 0;
  state.counters["x_realtime"] = realtime;
  state.counters["realtime_factor"] = realtime;
  state.counters["vs_aim"] = realtime / aim;
  if (beside && g_ComparatorRealtime > 0) {
    state.counters["vs_comparator"] = realtime / g_ComparatorRealtime;
    state.counters["lsp_realtime_factor"] = g_ComparatorRealtime;
    state.counters["ratio_to_lsp"] = realtime / g_ComparatorRealtime;
  }
}

void RunModule(benchmark::State& state, bool full, double aim, double rmsSeconds = 0.005, bool beside = true) {
  Module module(full, rmsSeconds);
  Bursts io;
  const double gain = PassGainDb(io, [&] { module.plugin->ProcessBasicPlugin(io.in, io.out, kBlock); });
  long blocks = 0;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    module.plugin->ProcessBasicPlugin(io.in, io.out, kBlock);
    benchmark::DoNotOptimize(io.out[0][0]);
    io.Next();
    ++blocks;
  }
  Report(state, ThreadSeconds() - start, blocks, aim, beside);
  state.counters["gain_db"] = gain;
}

// The comparator at the module's settings where both have them: threshold, ratio, attack,
// release and a hard knee; its detector stays its default RMS of 10 ms on the channels' middle.
bool SetUpComparator(LspPluginRun& lsp) {
  if (!lsp.Open(kComparator)) return false;
  lsp.Start(kRate, kBlock);
  return lsp.SetByNumber("al", kThresholdDb) && lsp.SetByNumber("cr", 4) && lsp.SetByNumber("at", 10) &&
         lsp.SetByNumber("rt", 100) && lsp.SetByNumber("kn", 0);
}

void BM_ComparatorCompressor(benchmark::State& state) {
  LspPluginRun lsp;
  if (!SetUpComparator(lsp)) {
    state.SkipWithError("lsp-plugins-vst compressor-stereo not available");
    return;
  }
  Bursts io;
  const double gain = PassGainDb(io, [&] { lsp.Process(io.in, io.out, kBlock); });
  long blocks = 0;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    lsp.Process(io.in, io.out, kBlock);
    benchmark::DoNotOptimize(io.out[0][0]);
    io.Next();
    ++blocks;
  }
  const double seconds = ThreadSeconds() - start;
  const double audio = double(blocks) * kBlock / kRate;
  g_ComparatorRealtime = seconds > 0 ? audio / seconds : 0;
  state.counters["x_realtime"] = g_ComparatorRealtime;
  state.counters["gain_db"] = gain;
}
BENCHMARK(BM_ComparatorCompressor);


void BM_DynamicsSimple(benchmark::State& state) {
  RunModule(state, false, 200);
  state.SetLabel("one follower and curve, beside compressor-stereo");
}
BENCHMARK(BM_DynamicsSimple);

// lsp-plugins-vst has no plug-in that does as much (none of its dynamics plug-ins saturates,
// and none runs several followers into one gain law): the row is marked as doing more, and the
// closing table of `make bench` keeps it out of its lowest like-for-like ratio.
void BM_DynamicsFull(benchmark::State& state) {
  RunModule(state, true, 20);
  state.counters["does_more"] = 1;
  state.SetLabel("four followers, saturators, five dynamic bands: more than compressor-stereo");
}
BENCHMARK(BM_DynamicsFull);

void BM_DynamicsFullLongWindows(benchmark::State& state) {
  RunModule(state, true, 20, 1.0, false);
  state.SetLabel("the full row with 1 s RMS windows");
}
BENCHMARK(BM_DynamicsFullLongWindows);

}  // namespace

BENCHMARK_MAIN();
