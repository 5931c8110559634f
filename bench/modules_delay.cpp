// The delay module's block roads, DAZ and FTZ on, stereo at 48 kHz.
//
// BM_DelayBlockRoad: ns per 64-sample stereo block of one tap through ProcessBasicPlugin
// (dry gain, ramps, lengths, selection and the kernel), beside the same kernel routine called
// alone on the other tap in the same run. Args: 0 steady values, 1 "Gain", "Feedback" and
// "Panorama" moving every block (the ramped routine). Counters: road_ns and kernel_ns per
// block, road_overhead (road over kernel, goal below 1.10), kernel_samples_per_second (goal
// 50 M or more) and realtime_factor.
//
// BM_DelayVoiceRoad: samples per second of one engine voice through ProcessVoice with
// 512-sample blocks, beside the bare kernel call of the same tap. Args: 0 defaults (goal 50 M
// or more), 1 one voice-modulated value ("Panorama" moving: sub-blocks of 16; goal 15 M or
// more), 2 feedback filters and saturation (goal 20 M or more). Counters:
// samples_per_second, kernel_samples_per_second, ratio (voice over kernel) and
// realtime_factor.
//
// BM_DelayMultiband: the multiband twin at 64-sample stereo blocks (three bands in use, as
// it starts): samples per second and realtime_factor beside the single-band module in the
// same run (ratio; about 1/6 of a single delay plus the crossover is expected at six bands),
// and the twin's split alone in the same run (its crossover with the bench's own states,
// both channels, every band): twin_ns and split_ns per block and split_share (split over
// twin). Measured on a 16-core machine at load 19 to 22: ratio 0.072 to 0.079 with the split
// one channel at a time, 0.088 to 0.093 with the stereo split (both channels' recursions side
// by side), 0.098 to 0.100 with its float conversions inside the first and last sections. Of
// the twin's block about 40 % is the split (11 sections per channel at the default 24
// dB/oct), 40 % the three band instances through their whole road (each 1.3 times the single
// module's ProcessBasicPlugin) and 20 % the host's own steps. The split's pair kernel is
// bound by its throughput, not by the recursions' latency: staggering a band's sections by
// half a block, so that two sections' recursions of both channels run side by side (the same
// bits), measured slower (ratio 0.098 to 0.103 against 0.109 to 0.110 in alternate runs on
// one core).
// On an AVX-512 processor at load 10 to 20, the two cores shared with other jobs (the
// machine's speed varied 2.5 times from run to run, so the figures of one run are read
// against each other): a build of this bench with the pair kernel before and one after,
// alternated, pinned to two cores, twenty rounds each, medians. With the pair kernel's
// level-9 entry holding both channels' groups in one 512-bit register (the same operations
// per lane, so the same bits) and taking each section's group responses by permutes from
// one register: split_share 0.40 -> 0.34, split_ns 1600 -> 1370, ratio 0.107 -> 0.129 (runs
// of the same single_ns: +0.012 to +0.015). The 512-bit form alone gave split_ns 1780 ->
// 1450 in seven rounds, the responses by permutes 1150 -> 1120 in fifteen. A split alone at
// 512-sample blocks drops by about a third; at 64 samples each section's set-up keeps the
// gain smaller. Tried and left out, as they measured no faster: splitting every band in band
// 0's call so that independent sections (the low and high branches of one crossover point,
// the all-pass beside another band's section; up to six channel-sections) run their
// recursions interleaved in one loop (ratio 0.107 against 0.114, AVX2 registers); running
// the sections of one band as a wave in 512-bit registers, section k one group behind
// section k - 1 with the values between them in registers (split_ns 1320 against 1080).
// The rest of the twin's block is the band instances' road and the host's own steps
// (pointer tables, gains, sums).
// The multiband host's lean path, which every twin takes for parallel bands of any split
// but "Level" in the set-up's bus layout (band buffers and their tables made at set-up,
// each band instance's piece step called straight, each steady band's wet and dry mix
// added to the sum in one dispatched pass whose last band writes the outputs, no final
// copy; the block's gains, mix and output stage shared with the general path), on the
// AVX-512 processor at load 12 to 15: the fork point's build (no lean road), the twin's
// former own road and the host's lean path alternated, pinned to two cores, twelve rounds,
// medians: ratio 0.119 / 0.136 / 0.132, twin_ns over split_ns 3.12 / 2.85 / 2.97 (the two
// roads' rounds overlap: 0.121 to 0.143 and 0.111 to 0.143); fifteen rounds of the fork
// point against the lean path alone: ratio 0.120 -> 0.129, twin_ns 3970 -> 3650. Under
// callgrind (AVX2 variants) a twin block takes 40.0 k instructions, 37.6 k on the twin's
// former road and 38.1 k on the host's lean path; the host's own share (besides the split
// and the band instances' roads, which are the same) 4.7 k -> 2.8 k. Of what is left
// besides the split and the band instances' module work, most is each band's road (locks,
// transport, modulation plan, clamp with peaks, the sub-block step and their calls: about
// 800 instructions a band) and the split's per-call set-up (its section lists built for
// every band call, about 500 instructions a band).
// Since then (callgrind, AVX2 variants, a driver running the bench's twin block 200 times
// and counting the next 50): a twin block 36,393 -> 35,472 instructions. The crossover
// makes each band path's section list (filter and state place) once when it is designed,
// and a band call only points its two channels' states at it: the split's own steps
// besides the pair kernel 408 -> 275 instructions a band (the kernel's 4.1 k a band stays).
// The road reads a host's separate inputs where they lie in the surround and ambisonic
// modes too, as in the plain one (they pack pointers and scale outputs but encode nothing
// into the inputs; in place and in the stereo modes it still copies), and its clamp
// measures peaks only for a host that asks for them (the modular host's slot meters): a
// band instance's road besides its module 1054 -> 880 instructions. The pair kernel's
// level-9 entry limits each group's outputs in one instruction (the smaller magnitude with
// the sum's sign) instead of a minimum and a maximum, on the recursion's path, wherever
// its sums cannot be NaN (inputs without NaN or infinity, coefficients and states within
// bounds far from overflow, checked on every call; a NaN sum keeps its sign there, where
// the minimum and maximum give the upper limit): the same bits. In time on the AVX-512
// processor at load 15, the fork point's bench and this one alternated, pinned to two
// cores, eleven rounds, medians: ratio 0.117 -> 0.127 (rounds 0.115 to 0.125 and 0.125 to
// 0.134), twin_ns 4080 -> 3770, split_ns 1710 -> 1490; the machine ran slower than for
// the figures above (the fork point measured 0.129 to 0.137 before). Of that, the one-
// instruction limit alone 0.124 -> 0.131 with no checks at all (not exact for NaN sums),
// 0.127 with them: the checks of every section and of the float inputs cost about a
// third of its gain. The goal of 1/6 is out of reach of these roads: the split alone
// (split_ns) and three single modules already take more than six single modules' time.
// Left as they were: the transport taken once per band (each band keeps its own previous
// block length and position), and the split's per-band gains and pans (about 275
// instructions a band, mostly the ramps and their checks).
//
// Where the rest of a twin block goes (a driver running the bench's twin block alone,
// AVX-512, sampled on the CPU clock; shares of a block of about 4 us there): each band
// instance's road takes its two locks, whose locked exchanges are most of the piece step's
// own time (about 55 ns a block for three bands); the host's split step besides the pair
// kernel about 80 ns (the band gain and pan parameters, each a read that misses the first
// cache level, and the ramps); the band sums about 75 ns; the lean loop about 55 ns; the
// outputs' clamp about 35 ns; the sub-block step about 40 ns (the surround volumes' loop
// most of it); the transport about 30 ns; and the band module's own steps around its
// kernel (tap set-up, ramps, the dry copy) about 240 ns, outside the road. Cut: the host
// reads its crossover rebuild request before it exchanges it (a locked instruction every
// block before), writes each slot of its block tables once instead of two string stores
// that cleared them first, and takes equal band gain ends as no ramp without a division.
// The host's block step itself (its tables, gains and request) took about 1.5 % of the
// driver's block before and 1.0 % after; under callgrind the instruction count stays at
// 35.4 k (a string store counts as one instruction but starts slowly). Old and new bench
// alternated, pinned to two cores, 24 rounds each, medians: ratio 0.1282 -> 0.1288 (rounds
// 0.124 to 0.132 and 0.126 to 0.132), twin_ns 3960 -> 3830, split_ns 1520 -> 1500: within
// the machine's noise. Tried and left out: prefetching every band's gain, pan, mute and
// bypass at the block's start (the driver's median 4010 -> 4090 ns).
//
// Where the split's time goes (a driver calling ProcessOptimizedPair for the twin's three
// bands at 64-sample stereo blocks on the AVX-512 processor, timed by the time-stamp counter
// and sampled on the CPU clock): at 24 dB/oct 11 sections a channel and block (band 0: L0 L0
// L1 L1; band 1: H0 H0 L1 L1; band 2: A0 in a call of its own, then H1 H1), 176 groups of
// four of both channels. No section's output is computed twice: every section of a band path
// reads its own input and state, and the one shared prefix, the all-pass cascade, is first
// needed at band 2 and kept in the scratch for the bands above it. Before: about 14 ticks
// (about 15 cycles) a group of a section, at 64 samples as at 512: the recursion's latency
// from one group to the next (a permute of the last outputs, two multiply-adds, the limit).
// The sections' loops took 92 % of their functions' samples and their set-up (group
// responses, the states' limits, loads and stores) 8 %; the chain's and the crossover's own
// steps around them about 10 % of the split; a first section (float inputs) about a third
// more than a middle one. At 8 samples the fixed part is about 750 ticks a block; at 64 all
// but about 100 of them hide behind the recursions. Cut: the pair kernel's level-9 form holds
// the channels lane by lane and computes each group's last two outputs a second time, in
// registers that hold them in every pair of lanes, so that the path from group to group is
// the two history multiply-adds alone; the limit is checked beside that path and applied only
// in a second run of the recursion, from the same feed-forward sums, where an output reaches
// beyond it; the feed-forward sums come by broadcast loads. The two vector ports are the bound
// now (about 12 cycles a group). In the driver, old and new alternated on one core, eight
// rounds, medians: 2870 -> 2610 ticks a block at 64 samples, 22100 -> 19900 at 512. The
// bench, old and new alternated, pinned to two cores, sixteen rounds, medians: split_ns 1383
// -> 1270 (rounds 1313 to 1756 and 1119 to 1616), split_share 0.407 -> 0.366, ratio 0.1271
// -> 0.1290 (rounds 0.126 to 0.133 and 0.118 to 0.131), twin_ns 3417 -> 3473 (the machine's
// speed, which the ratio takes out). A first form that ran every section between two
// buffers in turn (so that the second run could read the section's inputs again: 6 KB of
// buffers against 4 KB) gave the split alone as much (1302 -> 1213) but the twin nothing
// (ratio 0.1278 -> 0.1268 in sixteen rounds), where the band instances' work runs between
// the split's calls. Tried and left out: the sums without the history terms stored ahead of
// the recursion (19300 against 16500 ticks at 512), the feed-forward's shifted inputs as
// unaligned loads from the buffer (slower: each spans two stores of the section before), the
// group responses by lane from scalars instead of permutes (slower at 8 samples), and the
// loops unrolled twice (no change). The AVX2 form (both channels' groups in turn, on
// processors without AVX-512) takes the same history path and limit check, its sums kept
// apart from its outputs for the second run: in the driver with the level forced to 8, old
// and new alternated, eight and five rounds, medians: 3560 -> 3020 ticks a block at 64
// samples, 30300 -> 27800 at 512 (the bench runs the AVX-512 form on this machine). The goal
// of twin_ns near 2770 stays out of reach: the split is now about 37 % of the twin's block.
//
// Where a twin block goes on a quiet machine (a driver running the bench's twin block alone,
// AVX-512, sampled on the CPU clock, about 6000 time-stamp ticks a block; the single module
// about 750 ticks a block, its delay routine 80 % of that): the split 38 %, the three band
// instances' module work 35 % (their delay routine alone 29 %, about 590 ticks a band, as
// much as the single module's), the band roads 11 % and the host's own steps 9 %. A band is
// thus about 1.17 times the single module's ProcessBasicPlugin, and the gap is its road, not
// its module: about 150 ticks a band (the piece step about 50, most of them the two locked
// exchanges of its locks; the block step, the transport, the outputs' limit, the entry guard
// and the MIDI state each 5 to 20), which the band instances' own locking and transport keep.
// Cut in the split: the crossover makes each section's group responses in the pair kernel's
// 512-bit rows once when it is designed (MFilterPairGroupsMake, kept beside the band paths'
// section lists, the all-passes and the first-order chains included) and hands them to the
// pair kernel, which before made them in every call for every section (the chain step's own
// samples 4.1 % -> 1.4 % of the twin's block); a first section takes both channels' floats
// as one load and one load into the upper half, one permute and the widening (two shuffles
// and an insert before; its feed-forward loop 33 % -> 29 % of a first section's samples,
// which stays about a third dearer than a middle one); and a block of whole groups skips
// the per-sample companion's calls (0.6 % of the block before). The rows take 832 bytes a
// section (about 10 KB for the twin's three bands at 24 dB/oct). The same bits: every band
// alone and the twin's outputs, slopes, one to six bands, blocks of 1, 17, 64 and 1024, at
// the levels Default, AVX2 and AVX-512. Old, rows alone and both alternated, pinned to two
// cores, ten rounds, medians: ratio 0.1304 / 0.1318 / 0.1339 (rounds 0.1285 to 0.1324,
// 0.1296 to 0.1347 and 0.1318 to 0.1362; the last above the old in each of the ten rounds),
// split_ns 1449 / 1357 / 1332, twin_ns 3891 / 3730 / 3771 (the machine ran slower than for
// the 2740 of a quiet morning; the ratio takes that out).
//
// What is left besides the split and the band modules' kernels (a driver running the
// bench's twin block alone, AVX-512, sampled on the CPU clock over 1.5 M blocks at load 2
// to 4; under callgrind, the kernels at the Default level, per block from the difference of
// runs of 1000 and 3000 blocks): the band instances' delay routine takes 30 % of the
// samples and the split's sections 27 %; the rest spreads over some thirty functions of
// 0.2 to 2.6 % each. Each band's road besides its module: the piece step 2.6 % (60 % of it
// on the locked exchanges of the band's two locks), the clamp 1.1 % and its loop, the
// sub-block step 1.0 % (its surround volumes' loop a third), the no-lock step 0.7 %, the
// transport 1.1 % (half of it the bar start's division, which a real host's block, whose
// transport carries its bar start, does not reach); the host's split step 2.5 % and its
// band gains' ramp 1.5 % (each parameter's read misses the first cache level), the lean
// loop 1.5 % and the band sums 2.4 %. Under callgrind a band's road besides its module
// takes about 1480 instructions (390 of them the clamp), the module's steps around its
// routine about 1150 (the dry copy, at unity in a band, about 330). The band instances'
// locks stay: a band's own main-thread work (its parameters' changes, its set-up) takes
// only the band's locks, never the host's, so something besides the host's block reaches
// each band instance. Cuts in a module's own steps would lower the ratio: the single
// module takes the same steps, and (single - x) / (twin - 3 x) is below single / twin
// while the twin's block is more than three single blocks. Cut: a caller whose own next
// pass over a block's outputs clamps them asks the road to leave the clamp to it, which
// the road does where nothing else reads the outputs within the block (no peaks wanted,
// no sleep check), saying which channels it left; the lean path's band sum holds those
// within the clamp's bounds as it reads them (the band sum kernel's kBandSumLimitWet, the
// clamp's minimum and maximum in its order, a NaN to the upper bound). The same bits: the
// twin's output hashed over 3000 blocks (20000 of one sample) before and after, steady,
// moving and beyond the clamp, at the levels Default, AVX2 and AVX-512, blocks of 1, 17,
// 64 and 512. Old and new alternated, pinned to two cores, twelve rounds, medians: ratio
// 0.1371 -> 0.1402 (rounds 0.1349 to 0.1391 and 0.1381 to 0.1409; the new above the old
// in all twelve, by 0.0029 in the median round), twin_ns 4189 -> 4191 and split_ns 1365
// -> 1362 (the machine's speed moved 1.8 times between rounds; the ratio takes it out).
// Tried and left out: the road's pointer arrays cut to 64 slots for a test (a smaller
// stack between the host's frame and a band module's, 57 KB for the sub-block and no-lock
// steps), in the driver alternated on one core, six rounds: no faster (about 11600 against
// 11400 ticks a block, the machine then running at half the speed of the figures above).
//
// Where the split's time goes now (a driver calling the twin's three bands' split alone,
// AVX-512, time-stamp counter, whose ticks are about 0.8 of a core cycle in a chain of
// scalar multiply-adds): about 700 ticks a block at 8 samples, 2050 at 64 and 15500 at 512,
// so about 11 ticks a group of a section and some 45 ticks a section besides. Sampled on
// the CPU clock, the samples of a section's loop gather on its two history multiply-adds
// and the instructions behind them: the recursion's latency binds it (two multiply-adds
// from group to group), and each section's start (the first group's way from its input
// through the feed-forward, the sums' store and the group responses to its first output,
// some 50 cycles by the instructions' latencies) adds to every section, as the next one
// reads its outputs. A probe with the recursion's carried values replaced by constants (not
// exact) ran 11600 against 14700 ticks at 512 (both with the feed-forward made ahead, as
// tried below). Both channels already share one 512-bit register, the widest there is; more
// recursions side by side means other sections' or bands' (tried above: interleaved,
// staggered, as a wave). Of the rest (callgrind, the kernels at the Default level, per
// block from runs of 1000 and 3000 blocks: 61.5 k instructions, 38 k of them the split and
// 14.3 k the band instances' delay routine): each band's road about 610 (its piece step
// 130, the block step 150, the no-lock step 130, the transport 100 and its bar start 45),
// the host's split step 275 a band, the band sums 440 a band, the lean loop 190 a band.
// Sampled on the CPU clock (AVX-512, 60000 blocks): the band instances' delay routine 31 %
// of the samples, the sections 30 %, the piece steps 2.8 % (63 % of that on the locked
// exchanges of the bands' locks, which stay), the host's split step 2.7 % and its ramps of
// band gain and pan 1.2 % (the parameters' reads missing the first cache level), the band
// sums 3.1 %, the lean loop 1.7 %, the crossover's steps around the kernel 2.5 %. Cut: the
// AVX2 form (processors without AVX-512) takes each group's last output from the group by a
// permute instead of computing it a second time; the next group reads it only in its second
// history multiply-add, so the path stays two multiply-adds long, with two multiply-adds
// fewer a channel and group on ports that bind that form. The same bits: the twin's output
// hashed over 3000 blocks (20000 of one sample) before and after, steady and moving, at
// ordinary levels, loud, beyond the sections' limit and with infinities and NaNs in the
// input, at the levels Default, AVX2 and AVX-512, blocks of 1, 17, 64 and 512. The bench
// built with the level forced to 8 (both runs' kernels the AVX2 variants), old and new
// alternated, pinned to two cores, twelve rounds, medians: ratio 0.1122 -> 0.1182 (rounds
// 0.1075 to 0.1156 and 0.1133 to 0.1214; the new above the old in eleven of twelve, by
// 0.0060 in the median round), split_ns 2240 -> 2059, twin_ns 5444 -> 5055, the split 3.70
// -> 3.42 single blocks; in the driver at level 8, eight rounds, medians of minimums: 3260
// -> 2920 ticks a block at 64 samples, 22400 -> 20400 at 512. Tried and left out (the same
// bits, as above): the AVX2 form's next-to-last output by a permute as well (the path from
// group to group then waits for the permute): in the driver at level 8, eight and six
// rounds, 2840 -> 2940 ticks a block at 64 samples, 19100 -> 20400 at 512; the last
// output's permute in the 512-bit form (bound by the latency, not the ports there): ten
// rounds, ratio 0.1382 -> 0.1377, the split 2.468 -> 2.452 single blocks, in the driver
// 2000 -> 1975 ticks a block at 64 samples and 15600 -> 15960 at 512; with it, each
// section's feed-forward sums made two groups ahead within the recursion's loop instead of
// in a pass of their own: ten rounds, ratio 0.1389 -> 0.1384 (the new above the old in
// three), the split 2.474 -> 2.460 single blocks, in the driver 2023 -> 2013 ticks a block
// at 64 samples (15500 -> 15000 at 512, where the sections' starts weigh less).
//
// Where a twin block goes now (a driver running the bench's twin block alone, AVX-512, sampled
// on the CPU clock over 800 k blocks at load 5 to 9, about 6000 time-stamp ticks a block): the
// band instances' delay routine 32 % of the samples; the sections 27 % (the first ones from
// floats 7.9 %, the middle ones 8.5 %, the last ones into floats 7.9 %, the lone all-pass of
// the top band's own call 2.9 %) and the chain's and crossover's steps around them 3.7 %; the
// host's split step with its band gain ramp 3.8 % (most of it the reads of the band gain and
// pan, which miss the first cache level), the band sums 2.5 %, the lean loop 1.9 % and the
// host's block step 1.5 %; the band roads 7.2 % (1.5 % of it the locked exchanges of their
// locks, 1.7 % the block step with the surround volumes' loop a fifth of it, 1.2 % the
// transport and its bar start); the band modules' steps around their routine about 7 %, which
// the single module takes too. Tried and left out: the top band's path in one pass of the pair
// kernel (with three bands band 2's all-pass A0 ran in a call of its own into the scratch and
// H1 H1 read it from there; no band above reads the scratch), the all-pass's outputs rounded to
// single precision in the kernel's work buffer as the scratch would hold them, so one chain
// call and one first section from floats fewer a block. The same bits: the twin's output hashed
// over 3000 blocks (20000 of one sample) before and after, steady, moving, loud and with
// infinities and NaNs, in place and not, at the levels Default, AVX2 and AVX-512, blocks of 1,
// 17, 64 and 512. Old and new alternated, pinned to two cores, twelve rounds, medians: ratio
// 0.1397 -> 0.1380 (rounds 0.1353 to 0.1430 and 0.1354 to 0.1416; the new above the old in
// three of twelve), split_ns 1642 -> 1640, twin_ns 5371 -> 5564; the split alone in the driver,
// eight rounds: about 2100 ticks a block either way. Also left out, each alternated with the
// old bench in ten rounds as above: prefetching the next band's gain, pan, bypass and mute (the
// values and the parameters' own lines) while a band's sums run, ratio 0.1390 -> 0.1381 (the
// new above the old in five); and every band's split first, each band's signal in a buffer of
// its own (each a cache line longer than the block), then the band instances and their sums, so
// that each step's code and data stay in the caches for its turn of the bands (the same bits),
// ratio 0.1418 -> 0.1398 (above in one), twin_ns 3857 -> 4272, split_ns 1295 -> 1401. The same
// bench against itself in ten rounds read 0.1407 and 0.1401 (median round -0.0006), which is
// the resolution of these figures.
//
// The split at its tolerance instead of its bits: the crossover's pair path calls the pair
// kernel's look-ahead entry (MFilterMultiProcessSamples_PointersPairGroupsLookAhead), whose
// level-9 form runs each section over eight samples a step: each four's outputs without
// history straight from its inputs and the two before them (the feed-forward gains and the
// group responses in one set of rows, so no feed-forward pass and no sums buffer), the upper
// four's then taking the lower four's last two as their history, off the path, and both
// halves' history terms from the previous eight's last two outputs (taken by permutes): the
// path from one eight to the next is two multiply-adds and a permute where groups of four
// took two multiply-adds each. Beside it the limit check is one multiply-add an output
// register (each lane's sum of squares, which carries a NaN or an infinity, within 0.99 of
// the limit's square); a section that fails it runs the bit-exact form's feed-forward pass
// and limited run from the same inputs (every section reads one buffer and writes another,
// the chunk's floats widened into the first), so the limit, NaN and infinity behave as
// before. The same filters and states; the Default and AVX2 levels keep their bits. The
// crossover's rows grow from 832 to 1344 bytes a section (MFilterPairLookAheadGroups); the
// rows other owners keep and remake at every design change of a moving filter stay at 832
// (with the look-ahead rows in them, made at every change, the dynamic equaliser's block
// bench ran 47-52 -> 54-60 us in four alternated rounds). Against the bit-exact kernel (a driver running both
// on the same inputs: three bands, slopes 6 A, 24, 48 and 120 dB/oct, 3000 blocks each of 1,
// 17, 64 and 512 samples, and the twin's output over 3000 blocks, 20000 of one sample, at the
// levels Default, AVX2 and AVX-512): steady, with the points moving every ten blocks (the
// twin: its band gains and first point moving) and loud (inputs times 3000), every band's
// split within 1.1e-7 of the block's largest output (one or two float steps); the twin's
// output in every case within 1.0e-7 of the block's largest output (0.0078, one float step,
// where it reaches 1e5); every band's split beyond the sections' limit (inputs of 2e5) and
// with infinities and NaNs in the input within 4e-7 of the limit (0.037 at 1e5), with the
// same infinities and NaNs, the differences then ringing down with the sections (at most
// 8.5e-4 of a later block's peak at 120 dB/oct, 1e-3 absolute); Default and AVX2 the same
// bits. The crossover tests hold the pair form to each channel's run within 1e-6 of the
// block's peak at the AVX-512 level (Process and the optimised forms are held within 1e-5 of
// each other) and to its bits at the others. In the split driver (time-stamp ticks, the
// minimum of 200 runs of 50 blocks, old and new alternated on one core, eight rounds, the
// machine's speed moving between two states): 2220 -> 1675 and 2800 -> 2400 at 64 samples,
// 15800 -> 11300 at 512. First forms, left: groups of eight from a feed-forward pass as
// before, 1950 -> 1730 at 64 samples, 14500 -> 12400 at 512 (bench, sixteen rounds: ratio
// 0.1346 -> 0.1360, above the old in twelve); with the last two outputs computed a second
// time as the groups of four do (the path two multiply-adds, four more on the ports), 1950 ->
// 1850; the check by the range instruction's largest magnitude, as fast as the sums of
// squares, loses a NaN that comes before a number (the crossover test found it). Old and new
// bench alternated, pinned to two cores, sixteen rounds, medians (the machine at half the
// speed of the figures above): ratio 0.1377 -> 0.1460 (the new above the old in fifteen, by
// 0.0083 in the median round), split_ns 1779 -> 1458, split_share 0.306 -> 0.269, twin_ns
// 5724 -> 5526. The six-band analog road (multiband_road, eight rounds, medians):
// BM_MultibandAnalog/64 ratio_to_split 0.571 -> 0.487 (lower in all eight), BM_LspAnalog
// ratio_to_lsp 36.8 -> 41.7 (higher in all eight). The committed build (the same steps, the
// start and the rows' loads in helpers the bit-exact form shares), sixteen rounds at load 12
// to 15: ratio 0.1400 -> 0.1493 (above in all sixteen, by 0.0090 in the median round),
// split_ns 1215 -> 887, split_share 0.336 -> 0.298, twin_ns 3590 -> 2965; multiband_road,
// eight rounds: ratio_to_split 0.500 -> 0.454, ratio_to_lsp 38.0 -> 43.5 (higher in all
// eight). Not built: the AVX2 form over groups of eight, which its ports bind (both channels'
// groups in turn, sixteen multiply-adds a group of four either way). The goal of 1/6 stays out
// of reach: at these figures the twin's block needs about 10 % less, and the split alone is
// 30 % of it.
//
// Tried and left out: the sections of different band paths side by side. A pair kernel entry
// took up to four chains, each from its own inputs into its own outputs (a chain that reads
// an earlier one's outputs starting after that one's last section), and stepped two or three
// sections of different chains in one loop at the look-ahead level, each with the very steps
// of a section alone; band 0's call of the pair split ran bands 0, 1 and 2 as four such chains
// (band 2's all-pass of the first point into the scratch, as its own call runs it, and its
// other sections from there), in steps of three, three, three and two sections, and kept the
// signals of bands 1 and 2 in the states for their own calls of the same input and count. The
// same bits as the committed forms: every band's split hashed over every slope, one to six
// bands, blocks of 1, 17, 64 and 512, ordinary, loud, beyond the sections' limit and with
// infinities and NaNs, the points moving every ten blocks, at the levels Default, AVX2 and
// AVX-512. In the split driver (three bands at 24 dB/oct, time-stamp ticks, the minimum of
// 200 runs of 50 blocks, old and new alternated on one core, eight rounds, medians): 1573 ->
// 1942 ticks a block at 64 samples, 10500 -> 13386 at 512. Sampled on the CPU clock, a section
// in a loop of three or two took about 115 ticks at 64 samples and 904 at 512, against 109 and
// 834 alone: no recursion hid in another's latency, and the chains' own passes (the last
// section's outputs narrowed in a pass of their own, the chains' set-up) came on top. The
// bench, alternated, pinned to two cores, eight rounds, medians: ratio 0.1405 -> 0.1270 (below
// in all eight), split_ns 829 -> 1009, twin_ns 2719 -> 3084. The look-ahead loop is bound by
// its two vector ports, not by the recursion: an eight of both channels takes 20 multiply-adds
// and 4 permutes (12 cycles on two ports) beside a path of a permute and two multiply-adds
// (about 11). A probe with each eight's history taken from its own outputs without history
// (the same instructions, the chain from eight to eight cut; not exact) ran 1580 -> 1486 ticks
// a block at 64 samples and 10750 -> 9750 at 512 (four rounds): the latency holds 6 to 9 % of
// the split at most, and three sections' rows, more than the registers hold, turn into loads.
// Also tried and left out, for fewer operations a sample: section k of band 0's and band 1's
// paths (as many sections at these slopes, both from the input) in one register, two samples
// of the four recursions (both paths' two channels), eight samples a step in four groups of
// two, each group's outputs without history from its inputs and the group before, the history
// of the step before entering through its last two outputs: 42 operations for the 32 sample-
// channels that take 48 in the look-ahead form, the path from step to step a permute and two
// multiply-adds. Band 0's call split band 1 beside it into the states (band 1's call copied
// it), the inputs widened once for both paths and the last outputs narrowed in a pass of their
// own; the check and the limited bit-exact run of each section as before. Within the crossover
// tests' 1e-6 of the block's peak at the AVX-512 level, Default and AVX2 the same bits (hashed
// as above). A probe of the loop alone (the twin's bands 0 and 1 from the same inputs, without
// the limited run) against the look-ahead entry called for each, four rounds: 1060 -> 840 ticks
// a block at 64 samples, 7380 -> 6750 at 512. Built in, a section pair took about 187 ticks at 64 samples
// against 2 x 109, but the form's own steps (the checks of its arguments, the four state
// lists, the widening and narrowing passes) about 300 against 140: in the split driver,
// sixteen alternations, medians 1665 -> 1765 ticks a block at 64 samples (eight rounds: 1622
// -> 1874), 11224 -> 10405 at 512; a driver running the twin's block, eight rounds, 5142 ->
// 5743; the bench, eight rounds, ratio 0.1488 -> 0.1416 (below in all eight), split_ns 900 ->
// 1016, twin_ns 3021 -> 3343. The twin's block lost more than its split did, as with the
// split-first order above.
//
// What a twin block spends beyond three single blocks, by function (a driver running the
// bench's twin block alone, 400 k blocks, and one running the single module alone, 1.5 M
// blocks, AVX-512, sampled on the CPU clock; ns a block from the samples, set-up included, at
// load 7 to 9): the sections 1320 and the chain's steps around them 270; the band instances'
// delay routine 230 (2280 against three times 684); the host's split step 190 and its band
// gain ramp 70 (the band gain's and pan's reads behind their pointers); the band sums 180;
// the piece steps 150 (most of it the locked exchanges of the bands' locks); the lean loop
// 140 (a sixth of it the band bypass and mute reads); the crossover's steps around the kernel
// 110 and its flush 40; the sub-block step 100 (a quarter of it the surround volumes' loop);
// the host's block step 75; the no-lock step 55; the transport 40 and its bar start 40; the
// entry guard 40. Cut: the transport step keeps its two divisions with what they were made
// from, the beat advance (tempo, the previous block's length, the rate) and the bar start
// (the whole beat, the numerator), in the road's processing record, and takes the kept
// result while none of them moves: a band instance's host record carries neither a position
// nor a bar start, so each band divided twice a block. The same bits: the twin's output and
// every band's transport record (position, bar start, sample position, tempo, flags) hashed
// over 3000 blocks (20000 of one sample), steady, moving, loud, with infinities and NaNs, in
// place and not, and with the host's tempo, metre, position and bar start moving, given and
// left out, at the levels Default, AVX2 and AVX-512, blocks of 1, 17, 64 and 512. Old and
// new alternated, pinned to two cores, two runs of ten rounds, medians: ratio 0.1468 ->
// 0.1497 and 0.1461 -> 0.1472 (the new above the old in ten and nine of ten, by 2.0 % and
// 1.0 % in the median round), twin_ns 4916 -> 4966 and 5332 -> 5513, split_ns 1358 -> 1419
// and 1430 -> 1542 (the machine's speed moved 1.4 times between rounds; the ratio takes it
// out). The six-band road (multiband_road, eight rounds, medians): BM_MultibandParallel/64
// ratio_to_floor 1.765 -> 1.488 and /512 0.975 -> 0.709 (lower in all eight),
// BM_MultibandAnalog/64 ratio_to_split 0.465 -> 0.473, BM_LspAnalog ratio_to_lsp 43.3 ->
// 43.3; modules_dynamics within its noise (eight rounds, median rounds 0.95 to 1.08). Tried
// and left out: the surround volumes' pass run only where the set-up or a load of the
// settings found a volume other than 1 (a flag on the processing record's first line), so
// that a stereo band at unity skips the volumes' line. The same bits (hashed as above); the
// committed step and it alternated, pinned to two cores, ten and twelve rounds, medians:
// ratio 0.1498 -> 0.1506 and 0.1501 -> 0.1506 (the new above the old in six of ten and seven
// of twelve, by 0.8 % and 0.3 % in the median round), twin_ns 4044 -> 3883 and 3578 -> 3328:
// within the resolution of these figures, for a flag every writer of the volumes must keep.
// Also left out: the sub-block's two tests after the module (gain reports, the product's
// holder), whose line the module's work had pushed out of the first cache level (a quarter of
// the step's samples on them), read before it instead: ten rounds, ratio 0.1506 -> 0.1475
// (above the old in one), twin_ns 4517 -> 4649.
//
// The same split by function again (the drivers as above, 2 M twin blocks and 6 M single blocks,
// AVX-512, sampled on the CPU clock at load 2 to 12; ns a block from the samples, set-up
// included: the twin 4490, the single module 770): the sections 1040 (the first and middle ones
// 630, the last ones into floats 415) and the chain's steps around them 200 (a third of it the
// store of the first section's widened floats), the pair entry and the path's flush 50; the band
// instances' delay routine 1630 against three times 640, now below three single blocks; the
// host's split step 140 and its band gain ramp 60; the band sums 130 (more than half of their
// samples on the add of the sum and the store, which wait for lines the band modules' work has
// moved out of the first cache level); the piece steps 120; the lean loop 95; the crossover's
// steps around the kernel 95 (most of it the section and state lists of the path, made every
// block); the sub-block step 80; the host's block step 90; the no-lock step 45; the transport
// 35; the entry guard 25 (the bench read ratio 0.140 to 0.154 in the rounds below). Tried and
// left out, each alternated with the committed build, pinned to two cores, medians: the band sum
// kernel's level-9 form in 512-bit passes with a masked last one (the same bits, the clamp's minimum
// and maximum in its order) and a stereo call taking both channels of a bus from the host's
// tables, so three calls a twin block instead of six; the twin's output hashed over 3000 blocks
// (20000 of one sample), steady, moving (band gains, pans, mix, dry, output gain and the band
// modules' gain, feedback and pan, a band muted and one bypassed for a while), loud, beyond the
// clamp and with infinities and NaNs, in place and not, at the levels Default, AVX2 and
// AVX-512, blocks of 1, 17, 64 and 512, kept every bit; ten and twelve rounds: ratio 0.1491 ->
// 0.1492 and 0.1501 -> 0.1507 (the new above the old in eight of ten and eight of twelve, by
// 0.5 % and 0.2 % in the median round), twin_ns 3735 -> 3974 and 3732 -> 3533, split_ns 1096
// -> 1142 and 1094 -> 1064; in the driver the band sums took 160 ns a block against 130 (the
// stereo entry's own 33 of it): the passes wait for their lines, not for their instructions.
// Also left out: the lean path's buffers set 64 samples apart beyond the longest block, so that
// at the set-up's 1024 samples (the first cache level's way, 4 KB) their first 64 samples no
// longer share four sets with each other and with the other buffers of that length; twelve
// rounds: ratio 0.1484 -> 0.1483 (above in five), twin_ns 4986 -> 5063, split_ns 1351 -> 1375,
// the band sums' share of the driver's samples 2.9 % -> 2.7 % (the machine's speed moved 1.2
// times between the two profiles). Also left out: the pair path's lists made once per plan,
// the plan's filters and rows in arrays of the crossover's and each state's section states in
// an array of the state's (256 places, made again on the first call after a new plan or band
// count, the plans stamped by a counter all crossovers share), which a band call handed to the
// pair kernel in place of the lists it makes on the stack (the same bits, hashed as above);
// twelve rounds: ratio 0.1487 -> 0.1459 (above in two), twin_ns 4744 -> 5419, split_ns 1343 ->
// 1416. In the driver the crossover's own steps stayed at 2.3 % of the samples against 2.5 %,
// a third of the pair call's own samples now on the first filter's line and a tenth on the
// plan's starts: the lists kept in memory miss where the stack's, written just before, do not.
// The goal of 1/6 stays out of reach: the host's and the crossover's own steps that only the
// twin takes add up to about 650 ns a block, the tenth the twin's block must lose is about 450,
// and none of the cuts tried made a difference beyond the resolution. Also left out: the lean
// path's band sums added straight into the outputs wherever these lie apart from every input
// (no sum of its own in the block; the same bits, hashed as above); twelve rounds: ratio 0.1506
// -> 0.1502 (above in five), twin_ns 3944 -> 4139. Where those steps wait: under cachegrind (the
// kernels at the Default level, a first cache level of 48 KB and twelve ways, no prefetching;
// per block from runs of 1000 and 3000 blocks) a twin block takes 61.2 k instructions and 86
// misses of the first level (54 reads, 32 writes), the single module 5.5 k and 16; of the
// twin's, the band instances' delay routine 52 (the delay lines' moving heads, as in three single
// modules), everything else together 34. In that model the host's and the crossover's own data
// stay in the first level from block to block; the loads the sampled profile finds waiting (the
// band gain's and pan's values, the first filter's line, the sums' lines) come either from what
// the model leaves out, the level-9 pair kernel's rows above all (1344 bytes a section, about
// 7 KB for the twin's five sections, which the Default kernels do not read), or from the
// virtual machine's cores and their caches, which other work shares.
// Then the band instances' road: the lean path hands each band whose set-up leaves it none of
// the road's optional stages (the grid's steady road, which the band instances' surround mode
// with every channel enabled now takes too, scaling by the channels' volumes after the module)
// to that steady road, with the clamp left to the band sum as before. Measured first as a bound
// only, never kept: the band's lock tries around its ProcessBasicPlugin alone, ratio 0.150 ->
// 0.165 (six rounds alternated, pinned to two cores, the new above the old in five), though
// without its parameters' interpolation the module may take a cheaper routine there. The steady
// road keeps the bits: the twin's output and every band's transport record hashed over 3000
// blocks (20000 of one sample), steady, moving (band gains, pans, mutes and bypasses, mix, dry
// and the band modules' gain, feedback, pan, delay, dry and saturation), loud, with infinities
// and NaNs, in place and not, and with the transport moving, at the levels Default, AVX2 and
// AVX-512, blocks of 1, 17, 64 and 512, the same as before; the lean path test holds every twin
// to the general path's bits with the band instances' own bypass, a surround volume, a channel
// left out and queued MIDI events as well. The branch point and the new binary alternated,
// pinned to two cores, the first of each round alternating, eight rounds, medians: ratio 0.1498
// -> 0.1550 (new over old per round 1.055 1.044 1.031 1.041 1.062 1.031 1.019 1.021, above in
// all eight), twin_ns 3017 -> 2954. In the profile the band's piece, no-lock and sub-block
// steps (3.6 % of the samples) give way to the steady road's 2.8 %, about half of which sits on
// the two lock tries' exchanges. BM_MultibandParallel's twin ran as many samples a second as
// before (48.2, 50.4 and 46.4 M against 48.7, 45.6 and 49.1 M in three rounds); its floor loop
// read faster in the new binary (61 to 65 M against 79 to 82 M), so its ratio_to_floor rose
// from 1.29 to 1.33 to 1.68 to 1.73 with no change in the twin.
//
// BM_DelayBesideLsp: the module at 64-sample stereo blocks (one tap with feedback and both
// feedback filters) beside Debian's lsp-plugins-vst "Artistic Delay Stereo" (one tap with
// feedback, low cut and high cut) in the same run: realtime_factor, lsp_realtime_factor and
// ratio_to_lsp. Skipped when the package is not installed.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <memory>
#include <vector>

#include "BenchClock.h"
#include "LspPluginRun.h"
#include "kernel/MEventProcessor.h"
#include "modules/delay/MEchotrailMBPlugin.h"
#include "modules/delay/MEchotrailPlugin.h"

namespace {

constexpr double kRate = 48000;

struct Module {
  explicit Module(bool perVoice = false, int block = 1024) {
    MPluginCreateParams params;
    plugin = std::make_unique<MEchotrailPlugin>(params);
    plugin->m_Features.m_PerVoiceModulation = perVoice;
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = kRate;
    plugin->m_FullChannels = 2;
    plugin->m_ChannelMode = MChannelMode::kLeftRight;
    plugin->m_PreferredMaxBlockSize = block;
    plugin->Setup();
    plugin->AnyChangeNotify();
  }
  ~Module() {
    plugin->DestroyPlugin();
    plugin.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  MEchotrailPlugin* operator->() { return plugin.get(); }
  std::unique_ptr<MEchotrailPlugin> plugin;
};

struct Stereo {
  explicit Stereo(int n) {
    for (int c = 0; c < 4; ++c) {
      data[c].assign(static_cast<size_t>(n), 0.0f);
      for (int i = 0; i < n; ++i) data[c][static_cast<size_t>(i)] = 0.001f * static_cast<float>((i * 37 + c) % 101);
    }
    for (int c = 0; c < 2; ++c) {
      in[c] = data[c].data();
      out[c] = data[c + 2].data();
    }
  }
  std::vector<float> data[4];
  float* in[2];
  float* out[2];
};

template <class P>
void SetValue(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
}

// The switches and values the road gives tap 0 in a steady block.
MEchotrailPlugin::ProcessBlockSwitches SteadySwitches(MEchotrailPlugin& p, bool ramp) {
  return MEchotrailPlugin::SelectSwitches(p.ownVoice, 0, ramp, p.tapParameters[0].modeParameter.m_Value.GetIndex(),
                                          p.saturationParameter.GetProcessing() > 1e-8, false, 0);
}

void BM_DelayBlockRoad(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  constexpr int kFrames = 64, kBlocks = 256;
  _mm_setcsr(_mm_getcsr() | 0x8040);
  Module m;
  // Tap 1 runs through the road; tap 2's lines serve the bare kernel call.
  m->ownVoice.SetTapDelay(*m.plugin, 0, 1, 4800);
  Stereo s(kFrames);
  MEchotrailPlugin::ProcessBlockState values;
  values.gainSquared = 0.5;
  values.feedbackSquared = 0.16;
  values.panoramaStep = moving ? 1e-4 : 0;
  values.gainSquaredStep = values.feedbackSquaredStep = moving ? 1e-5 : 0;
  const auto switches = SteadySwitches(*m.plugin, moving);
  auto& tap = m->tapParameters[0];
  double road = 0, kernel = 0;
  long long blocks = 0;
  int k = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) {
      if (moving) {
        const double x = (++k & 63) / 64.0;
        tap.gainParameter.SetProcessing(0.5 + 0.2 * x);
        tap.feedbackParameter.SetProcessing(0.3 + 0.2 * x);
        tap.panoramaParameter.SetProcessing(x - 0.5);
      }
      m->ProcessBasicPlugin(s.in, s.out, kFrames);
    }
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) m->RunBlock(switches, values, m->ownVoice, 1, s.in, s.out, 0, kFrames);
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(s.out[0][0]);
    road += t1 - t0;
    kernel += t2 - t1;
    blocks += kBlocks;
  }
  const double n = static_cast<double>(blocks);
  state.counters["road_ns"] = road / n * 1e9;
  state.counters["kernel_ns"] = kernel / n * 1e9;
  state.counters["road_overhead"] = kernel > 0 ? road / kernel : 0;
  state.counters["kernel_samples_per_second"] = kernel > 0 ? n * kFrames / kernel : 0;
  state.counters["realtime_factor"] = road > 0 ? n * kFrames / kRate / road : 0;
}
BENCHMARK(BM_DelayBlockRoad)->Arg(0)->ArgName("moving")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayBlockRoad)->Arg(1)->ArgName("moving")->Unit(benchmark::kMicrosecond);

void BM_DelayVoiceRoad(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  constexpr int kFrames = 512, kBlocks = 32;
  _mm_setcsr(_mm_getcsr() | 0x8040);
  Module m(kind == 1, kFrames);
  if (kind == 2) {
    m->filterModeParameter.m_Value.m_Storage.Set(1);
    SetValue(m->minFrequencyParameter, 200.0);
    SetValue(m->maxFrequencyParameter, 5000.0);
    SetValue(m->saturationParameter, 0.4);
  }
  MEchotrailPlugin::MVoice voice;
  voice.Setup(*m.plugin);
  MVoiceInfo info;
  Stereo s(kFrames);
  // The bare kernel: the road's routine on the own voice's tap of the same length.
  m->ownVoice.UpdateDelays(*m.plugin);
  m->ownVoice.UpdateBandPass(*m.plugin, m->minFrequencyParameter.GetProcessing(),
                             m->maxFrequencyParameter.GetProcessing(), m->resonanceParameter.GetProcessing());
  m->ownVoice.SetTapDelay(*m.plugin, 0, 0, 4800);
  MEchotrailPlugin::ProcessBlockState values;
  values.gainSquared = 0.5;
  values.feedbackSquared = 0.16;
  values.saturation = m->saturationParameter.GetProcessing();
  const auto switches = SteadySwitches(*m.plugin, false);
  auto& pan = m->tapParameters[0].panoramaParameter;
  double road = 0, kernel = 0;
  long long samples = 0;
  int k = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) {
      if (kind == 1) pan.SetProcessing((++k & 15) / 16.0 - 0.5);
      m->ProcessVoicesBefore(kFrames);
      m->ProcessVoice(info, &voice, s.in, s.out, kFrames, 0);
    }
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) m->RunBlock(switches, values, m->ownVoice, 0, s.in, s.out, 0, kFrames);
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(s.out[0][0]);
    road += t1 - t0;
    kernel += t2 - t1;
    samples += static_cast<long long>(kBlocks) * kFrames;
  }
  const double n = static_cast<double>(samples);
  state.counters["samples_per_second"] = road > 0 ? n / road : 0;
  state.counters["kernel_samples_per_second"] = kernel > 0 ? n / kernel : 0;
  state.counters["ratio"] = road > 0 && kernel > 0 ? kernel / road : 0;
  state.counters["realtime_factor"] = road > 0 ? n / kRate / road : 0;
}
BENCHMARK(BM_DelayVoiceRoad)->Arg(0)->ArgName("kind")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayVoiceRoad)->Arg(1)->ArgName("kind")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayVoiceRoad)->Arg(2)->ArgName("kind")->Unit(benchmark::kMicrosecond);

void BM_DelayMultiband(benchmark::State& state) {
  constexpr int kFrames = 64, kBlocks = 128;
  _mm_setcsr(_mm_getcsr() | 0x8040);
  MPluginCreateParams params;
  std::unique_ptr<MAudioPlugin> twin(&MEchotrailMBPluginInterface(params));
  twin->InitializePlugin();
  twin->m_HostSampleRate = kRate;
  twin->m_FullChannels = 2;
  twin->m_ChannelMode = MChannelMode::kLeftRight;
  twin->Setup();
  Module single;
  Stereo s(kFrames);
  // The twin's split alone: its own crossover with states of the bench's, both channels,
  // every band in use, into one band buffer per channel.
  auto& host = static_cast<MAudioPluginMB&>(*twin);
  MCrossoverGeneralized::StateOptimized<float> left, right;
  left.ReserveScratch(kFrames);
  right.ReserveScratch(kFrames);
  std::vector<float> bandLeft(kFrames), bandRight(kFrames);
  const int bands = host.m_IIRCrossover.GetBandCount();
  double mb = 0, one = 0, split = 0;
  long long samples = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) twin->ProcessBasicPlugin(s.in, s.out, kFrames);
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) single->ProcessBasicPlugin(s.in, s.out, kFrames);
    const double t2 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b)
      for (int band = 0; band < bands; ++band)
        host.m_IIRCrossover.ProcessOptimizedPair(left, right, band, s.in[0], s.in[1], bandLeft.data(), bandRight.data(),
                                                 kFrames);
    const double t3 = ThreadSeconds();
    benchmark::DoNotOptimize(s.out[0][0]);
    benchmark::DoNotOptimize(bandLeft[0]);
    mb += t1 - t0;
    one += t2 - t1;
    split += t3 - t2;
    samples += static_cast<long long>(kBlocks) * kFrames;
  }
  const double n = static_cast<double>(samples);
  const double blocks = n / kFrames;
  state.counters["samples_per_second"] = mb > 0 ? n / mb : 0;
  state.counters["single_samples_per_second"] = one > 0 ? n / one : 0;
  state.counters["ratio"] = mb > 0 && one > 0 ? one / mb : 0;
  state.counters["realtime_factor"] = mb > 0 ? n / kRate / mb : 0;
  state.counters["twin_ns"] = mb / blocks * 1e9;
  state.counters["split_ns"] = split / blocks * 1e9;
  state.counters["split_share"] = mb > 0 ? split / mb : 0;
  twin->DestroyPlugin();
  twin.reset();
  MEventProcessor::Global.ExecuteEvents();
}
BENCHMARK(BM_DelayMultiband)->Unit(benchmark::kMicrosecond);

void BM_DelayBesideLsp(benchmark::State& state) {
  constexpr int kFrames = 64, kBlocks = 256;
  LspPluginRun lsp;
  if (!lsp.Open("art-delay-stereo.so")) {
    state.SkipWithError("lsp-plugins-vst delay not available");
    return;
  }
  lsp.Start(kRate, kFrames);
  const struct {
    const char* name;
    float value;
  } settings[] = {{"on0", 1.0f}, {"dadd0", 0.02f}, {"eq0", 1.0f},  {"lc0", 1.0f},
                  {"hc0", 1.0f}, {"fbe0", 1.0f},   {"fbg0", 0.7f}, {"fbadd0", 0.02f}};
  for (const auto& setting : settings)
    if (!lsp.Set(setting.name, setting.value)) {
      state.SkipWithError("lsp-plugins-vst delay lacks an expected parameter");
      return;
    }
  _mm_setcsr(_mm_getcsr() | 0x8040);
  Module m;
  m->filterModeParameter.m_Value.m_Storage.Set(1);
  SetValue(m->minFrequencyParameter, 100.0);
  SetValue(m->maxFrequencyParameter, 5000.0);
  m->AnyChangeNotify();
  Stereo s(kFrames);
  double ours = 0, theirs = 0;
  long long frames = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) m->ProcessBasicPlugin(s.in, s.out, kFrames);
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocks; ++b) lsp.Process(s.in, s.out, kFrames);
    const double t2 = ThreadSeconds();
    benchmark::DoNotOptimize(s.out[0][0]);
    ours += t1 - t0;
    theirs += t2 - t1;
    frames += static_cast<long long>(kBlocks) * kFrames;
  }
  const double seconds = static_cast<double>(frames) / kRate;
  state.counters["realtime_factor"] = ours > 0 ? seconds / ours : 0;
  state.counters["lsp_realtime_factor"] = theirs > 0 ? seconds / theirs : 0;
  state.counters["ratio_to_lsp"] = ours > 0 ? theirs / ours : 0;
}
BENCHMARK(BM_DelayBesideLsp)->Unit(benchmark::kMicrosecond);

}  // namespace
