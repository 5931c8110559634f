// The whole product on one core (thread CPU time): its stored configuration loaded, 64-sample
// stereo host blocks at 48 kHz (main input and a silent side chain) through the host entry
// (MAudioPluginInterface::ProcessAudio), as plugin_road.cpp drives its pass-through module.
//   chain/1   without oversampling
//   chain/8   at 8x oversampling (the modules then run 512-sample blocks at 384 kHz)
// In the same iterations, alternately:
//   - the modules as the chain runs them: every module whose own processing the chain ran in
//     a cycle of 32 blocks after the macro step (the period of the step here), recorded once
//     at set-up through the road's block tap, each handed the inputs it got in that block of
//     the cycle, in the chain's order, straight through its ProcessBasicPlugin, summed:
//     "modules_ns" (see the last paragraph below);
//   - the live modules of the chain on their own, handed the two tones: every enabled,
//     unbypassed module of the grid and of the nested host's current bank, each handed the
//     block it gets in the chain (64 x factor samples) straight through its
//     ProcessBasicPlugin, summed: "modules_tones_ns" (what these notes read as modules_ns up
//     to the last paragraph). They are taken after a first macro step: its targets switch
//     modules (in the stored configuration it takes a utility module out and puts both
//     granular modules in, which the chain then runs), so a list taken at load summed a
//     module the chain no longer ran and missed two it did (the ratio read about 0.05 high
//     at chain/1);
//   - the macro controls' per-block step alone (the engine's loop over all 81 macro
//     controls' ProcessBeforeAudioProcessing): "macros_ns".
// Counters: ns_per_block and realtime_factor of the chain, "chain_over_modules" (the chain's
// time over modules_ns: the cost of the road, routing, latency compensation, oversampling
// and macro controls), "chain_over_tones" (over modules_tones_ns), "macro_share" (the macro
// controls' step over the chain), the number of live modules and of the modules the chain
// ran ("chain_modules"), and the largest block's input copies ("staged_kb"). The macro
// controls' step waits on each list lock and the processing lock, so it is measured as the
// engine runs it, locks included. Each step also drives the macro controls' targets, which
// a steady chain never does: from the first step on, chain and modules render the state
// the macro controls set (in the stored configuration the bit reducer's automatic gain
// then runs: the modules' instructions a block are about 2.5 times those of the state as
// loaded), and the chain's first block after each step takes the targets' change
// notifications (nearly a second block's instructions, shared over the 32).
// The slot meters' peaks come from the dispatched largest-magnitude kernel, the output
// meter's from the road's clamp (MArray_LimitAndPeak_Float): max is exact, so running
// maxima and their lane fold give the plain loop's bits (the kernels' tests compare for
// equality), and the chain's output and meters stay the same to the bit.
// Where chain/1's extra over its modules goes, in instructions at the plain kernel level
// (callgrind cannot run the wide kernels), the stored configuration without the macro
// step: about 263 k a block for the chain against 183 k for its modules (266 k before the
// clamp measured the output meter's peaks). Of the 80 k, the slot meters take 24 k (each
// live module's input pass and both meters' square-law and dB updates with their
// logarithm), the road's own steps for the 38 modules it runs (six of them bypassed) about
// 23 k, the output clamp to +-100000 after every module with the first bus's peaks 15.5 k
// (it was 9 k, and the output meter read the block once more for another 9.5 k), the
// processors' own step (pointer set-up, checks) 6.5 k and the modulation plan (the 81 macro
// controls' per-block check) 6 k. Sampled in time, the road is dearer than its
// instructions: the two lock tries' interlocked exchanges and the first touch of each
// module's set-up state take most of its time. The locks are members of the plug-in object
// (they were heap objects of their own, reached through a pointer each and cold after the
// modules before): in callgrind's cache model the chain's first-level data misses a block
// went from 4250 to 4170 with that, 4210 with the peaks kept in the processing objects. A
// module's locks cannot be left to its host: the module's own main-thread work (a tap
// change, its parameter-set rebuild) takes only them, so only they keep that work and the
// module's block apart. Prefetching the next module's locks and state one processor ahead
// measured no faster.
// Measured on a shared 16-core machine (a CI run and other builds alongside), the old and
// the new binary at the same time on cores 4 and 5, swapping cores each round, 22 rounds
// of --benchmark_filter=BM_ProductChain/1 (--benchmark_min_time 1 and 2 s), medians:
// chain_over_modules 1.333 before the two changes, 1.332 after; the rounds spread from
// 1.25 to 1.40, many times the 1 % the instructions and misses promise, so the time cannot
// tell them apart here, where the counts above (repeatable to the instruction) can.
// Since then (same callgrind driver, plain kernel level, 50 blocks after 200): the chain
// 263,030 -> 253,737 instructions a block against the modules' unchanged 182,602 (extra
// 80.4 k -> 71.1 k; chain over modules in instructions 1.440 -> 1.390):
//   - each module's input meter takes peaks measured already in the same piece where the
//     module reads exactly those buffers (its source, found by the analysis: the processor
//     whose clamped first output or whose first input bus it reads, nothing in between
//     writing them): 263,030 -> 255,547. Only the record of the processor just before
//     gave 262,686 (few modules read the bus of the one before them; the nested host's
//     bank of 16 reads one lane side by side), and a table of measured buses kept per
//     piece, dropped as modules wrote them, cost more than it saved (266 k to 269 k). The
//     wide kernels read a block faster than the plain level, so the time gains less than
//     these counts say;
//   - a grid processor calls its module's piece step itself when the module's input
//     copies hold the piece (as the host entry does): 255,547 -> 254,826;
//   - a dB meter handed the same peak as the block before (a steady or silent input)
//     takes the same level again instead of the logarithm: 254,826 -> 253,737 (a bound
//     from the exponent skipping peaks below the fallen display cost more than it saved).
// The square-law and dB updates themselves stay per block (about 7 k a block with the
// modules' own meters; the logarithm was some 20 instructions of each): every reader (the
// editor's actualise event, a macro control in meter mode, the tests) reads the parameter's
// value, and the decay makes it depend on every block before. Timed with one binary at a time
// on core 6, old and new alternating (the first of each round alternating too), 40 rounds of
// --benchmark_filter=BM_ProductChain/1 --benchmark_min_time=1: chain_over_modules medians 1.339
// before, 1.311 after; new over old per round 0.985 (median), lower in 22 of the 40; the rounds
// spread from 1.23 to 1.53, so the time only leans the way the counts say. Both binaries at
// once on cores 6 and 7 read 1.331 and 1.362 after the first two steps (24 rounds), the modules
// alone as far apart: those cores disturb each other.
// Then (same driver and level, 50 blocks after 200): the chain 253,588 -> 250,749
// instructions a block against the modules' unchanged 182,459 (extra 71.1 k -> 68.3 k;
// chain over modules in instructions 1.390 -> 1.374), the output and every registry
// value (slot meters included) the same to the bit over 300 blocks at both levels:
//   - a grid processor fills in only its host channels per block, listed with the lane
//     binding as (pointer entry, host index) pairs; the lanes' pointers stand from the
//     analysis: 253,588 -> 252,295;
//   - the processor copies its record of the clamp's peaks (for the modules below) and
//     takes its output meter's peak in one pass: 252,295 -> 251,585 (the source-peak
//     checks rewritten without early exits measured 30 more);
//   - the road's in-place check compares every channel pair without early exits:
//     251,585 -> 251,177;
//   - the block plan's loop over the macro controls and the sub-block's LFO and macro
//     control loops run out of line, so the plan and step of a plug-in with none of them
//     save three and two registers instead of six and four: 251,177 -> 250,957 ->
//     250,749. A grid processor calling the module's Full_Process instead of its piece
//     step read 251,470.
// Looked at and left: each road run clamps its outputs once (78 clamps a block: 39 road
// runs of two channels, the nested host's and the product's among them, whose outputs are
// sums of lanes), so no buffer is clamped twice. The macro controls' per-block check
// (about 3.3 k a block in the plan's loop) cannot be a change flag from this side: a
// control's value moves where its value parameter's processing value is written (host
// automation, the editor, the stores, the controls' own runs, all through the parameter
// classes), and its glide, switch and pending run have their own state. The slot meters'
// updates also set each meter's changed mark and post its editor event every block, which
// an update left to the reader would not. Timed with one binary at a time on cores 4 and
// 5 (load average about 10 on the 16 cores), main's and the new binary alternating (the
// first of each round alternating too), 14 rounds of --benchmark_filter=BM_ProductChain/1
// --benchmark_min_time=2: chain_over_modules medians 1.298 before, 1.285 after; new over
// old per round 1.008 (median), lower in 7 of the 14; the modules alone spread from 31 k
// to 48 k ns a block over the rounds, so 1 % of instructions does not show in the time.
// Then (same driver and level, 50 blocks after 200): the chain 250,424 -> 247,047
// instructions a block against the modules' 182,104 -> 182,048 (their own meters share the
// first step; extra 68.3 k -> 65.0 k; chain over modules in instructions 1.375 -> 1.357),
// the output and every registry value (slot meters included) the same to the bit over 300
// blocks at the plain level, the processor's own level and 8x oversampling (the macro step
// is left out there: with it two runs of the same binary already differ):
//   - a meter's editor update (the gate and the queue post) and the power for a new
//     release and block length run out of line, the kept power in one thread-local record:
//     250,424 -> 248,997. The meters are read by the registry's readers, the editor's
//     actualise event, a macro control in meter mode (its target's edited value) and the
//     tests after any block, so their updates stay per block;
//   - the clamp's peak is the larger of a running maximum and the negated running minimum
//     of the clamped values, which update their packs in place (the magnitude took a copy
//     of a pack each step with the plain level's two-operand instructions; the wide
//     variants' loops keep their length): 248,997 -> 247,047.
// Tried and left: one call for a slot's level and dB meter (248,997 -> 249,671), the
// volume meter's update split so the kept power makes no frame (+38), the plan's macro
// control answers gathered in locals (+121). In callgrind's cache model the chain misses
// the first-level data cache 3,889 times a block (reads and writes) against the modules'
// 1,370: 2,520 more, at a second-level hit's dozen cycles or so each as much time as the
// 65 k extra instructions take, or more. Of them the road's steps with the clamp take
// about 890 a block, the processors' step about 550 (the slot, the module's set-up fields
// and bypass switch, the peak source), the slot meters about 520 (several lines of each of
// the 128 meter parameters updated a block) and the plan's macro controls about 250; the
// rest fall in the modules, whose state the chain leaves colder. The first-level
// instruction misses went 985 -> 1,250 a block with the driver's new code layout. So the
// time follows the lines touched more than the instructions. Timed with one binary at a
// time on cores 4 and 5 (load average 13 to 16 on the 16 cores), the branch point's and the
// new binary alternating (the first of each round alternating too), 9 rounds each of
// --benchmark_filter=BM_ProductChain/1 at --benchmark_min_time 1 and 2: chain_over_modules
// medians 1.176 and 1.185 before, 1.177 and 1.187 after; new over old per round 0.989 and
// 1.003 (medians); the rounds spread from 1.14 to 1.26 and the modules alone from 46 k to
// 56 k ns a block, so the 1.4 % of instructions does not show in the time.
// Then the modules themselves: sampled in time (perf, cpu-clock), the bit-manipulation
// module took some three quarters of the modules' time, and most of that in its automatic
// gain control at its own oversampled rate: the vector layer's square and multiply-add ran
// their strided one-by-one loops for contiguous arrays (a third of the gain control), its
// weighting filters ran one channel after the other, and the module's low-pass and DC
// blocker one channel and piece at a time. Now the contiguous forms are plain loops the
// compiler widens, the weighting and the module's two filters run two channels side by side
// through the pair chain kernel (each channel's bits as before: the pair kernel gives those
// of the chain kernel, and a chain of one section those of the section's own kernel, for
// the whole block as for its pieces), the squares and their mean in one pass, and the gain
// control's window sum gathers each run in four partial sums (its rounding only differs).
// The slot meters' gain-reduction minimum and the other contiguous extremes of the vector
// layer take four values a step. Alternated on cores 12 and 13, three rounds each, the
// branch point's binary and the new one: modules_ns 44.8 k to 50.2 k -> 23.6 k to 24.4 k,
// ns_per_block 53.4 k to 58.8 k -> 31.5 k to 32.5 k (realtime_factor 22.7 to 25.0 -> 41.1
// to 42.4); the chain's own part (ns_per_block less modules_ns) 8.5 k to 8.8 k -> 7.9 k to
// 8.2 k. chain_over_modules rises with that, 1.17 to 1.19 -> 1.32 to 1.34: the road's cost
// a block stayed while the modules' halved.
// Then the layout, for the lines the chain touches (same driver and level, 50 blocks after
// 200, callgrind's cache model with this machine's caches, 48 KB 12-way first level): the
// chain's first-level data misses a block 3,947 -> 3,200, instructions the same (249,674 ->
// 249,653); a second build of the driver that also runs the modules alone read the chain
// 4,010 -> 3,273 against the modules' 1,405 -> 1,422 (their parameters' values moved with
// the meters'), the extra 2,605 -> 1,851. The steps:
//   - the engine's per-block fields (switches, the features read per block, channel layout,
//     the road's and the modulation plan's block state, bypass parameter, processing
//     objects, input copies) on four aligned lines of their own, and a grid processor's
//     (references, counts and peak records, then its host channel pairs and pointer lists,
//     the analysis' lane records last): 3,947 -> 3,636;
//   - the base's (MIDI queue and count, bus layout, flags, meter ballistics and rate, the
//     active automation states, the kept points' count) on two lines, the two locks with
//     the shared record's pointer and the change mark on one, the transport record on one:
//     3,636 -> 3,364;
//   - a number's range and value last in its value object, next to the parameter's previous
//     and processing values and pointer (a meter's update reads 64 bytes in a row instead of
//     three places), a slot's last peaks next to its module pointer, and a grid slot's
//     feedback send, mute and "DWB" together: 3,364 -> 3,200.
// By part (a function's own misses a block): the road 843 -> 435, the processors' step with
// the hosts' piece 605 -> 498, the slot meters 498 -> 417, the modulation plan with the
// macro controls 338 -> 231. What stays is mostly each line's first touch: a module's four
// engine lines, two base lines, its lock and transport lines, a processor's six and a slot's
// two, per meter one or two lines and its event's (the editor update's, the parameter's
// first line); the fields the plan reads of each of the 81 macro controls lie in a row
// already. The output and every registry value (slot meters included) the same to the bit
// over 300 blocks at the plain level, AVX2 and AVX-512 (the processor's own), for blocks of
// 1, 37, 64, 256 and 2000 samples and at 8x oversampling. Timed on cores 4 and 5 (load
// average 5 to 11 on the 16 cores), the branch point's and the new binary alternating (the
// first of each round alternating too), medians: after the first two steps, 10 rounds at
// --benchmark_min_time=1, chain_over_modules 1.379 -> 1.362 (new over old per round 0.989,
// lower in 8 of the 10), the chain's own part (ns_per_block less modules_ns) 9,750 -> 9,311;
// with all three, 14 rounds at 1 s, 1.370 -> 1.365 (0.997, lower in 8 of 14), own part
// 9,442 -> 9,244 (per round 0.971), and 12 rounds at 2 s, 1.385 -> 1.385 (0.995, lower in 8
// of 12), own part 10,780 -> 10,731 (per round 0.934). So a fifth of the chain's misses
// fewer shows as a few percent of its own part at most, within the rounds' spread: the
// processor's caches (a second level a dozen cycles away, prefetch, misses overlapping)
// hide most of what the model counts, and the aim of 1.15 is not reached this way.
// Then chain/8, whose own part (ns_per_block less modules_ns) was about eight times
// chain/1's: per-sample work at the high rate, not the fixed cost per module above. Where
// it goes, sampled in time (perf, cpu-clock, call stacks from the unwind tables, 12,000
// blocks after the set-up with the macro step every 32 blocks as here, the processor's own
// kernel level, the branch point's binary: the chain 280 k ns a block in that run):
//   - the modules inside the chain 213 k (76 %);
//   - the oversampler (the linear-phase FIR of 2049 taps by 4096-point transforms that the
//     stored configuration uses, up for both buses' four channels, down for the two
//     outputs) 42 k (15 %), two thirds of it the transforms themselves, the rest the
//     spectra products, the queue and pack copies; the side chain, silent here, took half
//     of the up path;
//   - the road's steps per module (the piece, the processor's step, the slot meters, the
//     modulation plan) 16 k (6 %), the clamp with its peaks after every module (84 clamps
//     of 512 values a block) 8 k (3 %).
// The road does not cut the 512-sample blocks: each of the 42 road runs a block takes one
// piece. Of the modules' part, about 10 k is the granular module, bypassed as loaded and
// put in by the macro step, which also takes the kit module out (the list of live modules
// was then taken at load, so modules_ns left it out; it is now taken after the first macro
// step, see above, and the figures below are of the list taken at load); the rest is the same
// modules' same work at more time: in instructions (callgrind, plain level) each module inside
// the chain runs what it runs alone to 0.2 % (the bit reducer 2,735 k against 2,730 k a block),
// while its filter sections take some 9 k ns more a block there, the state the chain leaves
// colder. At the plain level the chain ran 3,565 k instructions a block against the modules'
// 3,090 k, the oversampler 265 k of the 475 k more and the clamp 78 k.
// Now, with the output and every registry value (slot meters included) the same to the
// bit over 300 blocks at the plain level, AVX2 and AVX-512 (the processor's own), factors
// 1 and 8, blocks of 37, 64 and 256 samples:
//   - the FFT filter passes a silent block (every float +0) through an overlap of +0 as +0
//     without a transform once it has seen the transform give +0 throughout for such a
//     block with its present spectrum: the silent side chain's up path then runs no
//     transform (the up path at the plain level 177 k -> 92 k instructions a block);
//   - the spectra products run four complex pairs a step, the loop's own multiplications,
//     difference and sum (49 k -> 14 k instructions a block with the fewer transforms), and
//     the overlap-add over arrays the compiler may widen;
//   - the AVX-512 level clamps with the peaks sixteen values a pack (the AVX2 level's
//     min and max per value; 512 values 75.8 -> 39.1 ns alone).
// The chain at the plain level 3,565 k -> 3,464 k instructions a block. Timed on cores 4
// and 5, the branch point's binary and the new one alternating (the first of each round
// alternating too), medians of 6 rounds at --benchmark_min_time=1: chain/8
// chain_over_modules 1.441 -> 1.350 (lower in 6 of 6), ns_per_block 264.9 k -> 242.6 k, the
// own part 83.2 k -> 60.7 k (new over old per round 0.760); chain/1 1.393 -> 1.393, own part
// 12.8 k -> 12.0 k (per round 0.975), within the rounds' spread. Again 6 rounds at 2 s:
// chain/8 1.404 -> 1.329 (lower in 6 of 6), ns_per_block 252.8 k -> 219.8 k, own part 70.7 k
// -> 54.2 k (per round 0.742); chain/1 1.380 -> 1.378, own part 10.6 k -> 10.5 k. What
// stays at 8x: the transforms of the two main channels up and of the two outputs down
// (about 20 k ns a block; the same bits need the same transforms), the road's steps per
// module as at chain/1, the clamp at half its time, and the modules' colder state.
// Then where chain/1's extra goes in time, not instructions: sampled (perf, cpu-clock at
// 20 kHz, core 6) in a driver that runs the chain alone and one that runs its live modules
// alone, 96,000 blocks each with the macro step every 32 as here, the processor's own kernel
// level, the branch point's binary; per function, chain less modules, in ns a block (the
// chain 35.8 k against 26.9 k in that run, the sampling's cost and the set-up included):
//   - the modules' own functions 1.1 k more, and most of that is other work, not colder
//     state: inside the chain the bit-manipulation module's automatic gain moves every block
//     (its ramped multiply 0.7 k), where alone, handed the same tones every block, it stays
//     put and takes the plain multiply (0.15 k); the filter sections, the gain control's
//     measure and the bit coder take 0.1 k to 0.2 k more each, others as much less;
//   - the module's piece step 1.35 k, seven tenths of it at the two lock tries' interlocked
//     exchanges (76 a block, some 12 ns each); the processor's step 0.68 k; the bypass
//     switch's read 0.35 k (its parameter's line, cold); the road's other steps 0.7 k;
//   - the clamp with its peaks 1.7 k: 78 calls of 64 values, some 21 ns each, of which the
//     16-wide loop took 5 and the rest the entry's frame, both extremes' eight lanes handed
//     back through memory and their fold, a long chain of dependent steps whose result the
//     slot meters read at once;
//   - the slot meters 1.7 k (the dB level's logarithm 0.35 k of it), the modulation plan
//     with the macro controls' checks 0.7 k.
// Now the level-9 entry's own form takes any block of 16 values or more whole: the clamp as
// before, a running maximum of the magnitudes for each half of a pack pair (the clamped
// values are never NaN and max is exact: the plain loop's peak, +0 for a block of zeros),
// the last values through a masked pack, and the fold from sixteen lanes to one in
// registers, returned as it is; the entry only picks the form. In the same profile, both
// binaries alternating twice (load average 2 to 8 on the 16 cores), the clamp's share of the
// chain went 4.6 % and 4.5 % -> 3.1 % and 3.0 % at chain/1 (about 2.0 k -> 1.3 k ns a block)
// and 2.05 % and 2.00 % -> 1.77 % and 1.72 % at chain/8. The output and every registry value
// (slot meters included) the same to the bit over 300 blocks after 200 (the macro step left
// out, as above) at the plain level, AVX2 and AVX-512, chain/1 and chain/8. Timed with
// taskset -c 6,7, the branch point's and the new binary alternating (the first of each round
// alternating too), medians: 15 rounds at --benchmark_min_time=1, chain/1 chain_over_modules
// 1.329 -> 1.313 (new over old per round 0.960 1.010 0.984 0.992 0.979 1.006 0.963 1.036
// 0.968 0.964 1.024 0.971 0.999 1.024 0.973: median 0.984, lower in 10 of 15), chain/8
// 1.251 -> 1.251 (per round 0.928 to 1.067, median 0.998, lower in 8 of 15); 10 rounds at
// 2 s, chain/1 1.363 -> 1.332 (per round 0.989 0.956 0.974 0.979 0.951 1.002 0.968 0.955
// 1.014 1.007: median 0.977, lower in 7 of 10), chain/8 1.282 -> 1.286 (per round 0.969 to
// 1.031, median 1.016, lower in 4 of 10, the modules alone 189.7 k against 198.0 k ns a
// block there: the machine's spread, not the clamp's).
// What stays of the extra: the locks' exchanges (a module's own main-thread work takes only
// its locks, see above), the slot meters' per-block updates, the processors' and the
// road's first touches of their lines, and the gain ramps of the modules' other input.
// Then two cuts of the chain's own code, the output and every registry value (slot meters
// included) the same to the bit over 300 blocks after 200 (the macro step left out, as
// above) at the plain level, AVX2 and AVX-512 (the processor's own), chain/1 and chain/8,
// blocks of 37, 64 and 256 samples:
//   - what the processor offers of AVX-512 is read once into a plain word that the 512-bit
//     entries load inline (the function has internal linkage in each source, so a copy
//     compiled for AVX-512 serves no other caller): the clamp's entry and the other
//     level-9 entries tail-call their forms without a frame or a call of their own;
//   - the slot meters keep the last two peaks any of them took to dB on this thread with
//     their levels: a module's input meter mostly reads the peak the module before it took
//     at its output (or the one it read at its input, side by side on one lane), so of the
//     64 dB meter updates a chain/1 block, which took 63.4 logarithms (the rest were their
//     own last peak again), 28.3 take one.
// Timed with taskset -c 6,7, the branch point's and the new binary alternating (the first
// of each round alternating too), medians: 10 rounds at --benchmark_min_time=1, chain/1
// chain_over_modules 1.317 -> 1.303 (new over old per round 1.002 0.985 0.993 0.999 1.001
// 0.963 0.996 1.003 0.984 0.980: median 0.994, lower in 7 of 10; own part per round 0.979),
// chain/8 1.232 -> 1.237 (per round 0.944 to 1.041, median 1.014, lower in 3 of 10, the
// modules alone 146.8 k against 149.5 k ns a block); 10 rounds at 2 s, chain/1 1.311 ->
// 1.311 (per round 0.998 1.001 0.988 0.991 0.987 0.992 0.985 0.986 1.010 1.006: median
// 0.992, lower in 7 of 10; own part per round 0.980), chain/8 1.260 -> 1.259 (per round
// 0.929 to 1.075, median 1.000, lower in 5 of 10). So chain/1 leans faster by under 1 %,
// and chain/8, whose own part is the oversampler's, cannot tell.
// Then the comparison itself. The sum over the tones left out a module the chain runs: the
// macro step switches the kit module's "Enabled" off, which only queues the grid's change
// for the main thread's event queue, and nothing here runs that queue, so the chain goes on
// running the kit module (33 modules) where the live list (32) leaves it out. And each module
// alone heard the two tones every block, where in the chain it hears what the grid routes to
// it (the bit-manipulation module's automatic gain ramps there). Now the road hands each
// sub-block's inputs to a block tap in the plug-in's processing record, null in the product
// (a load and a test a sub-block, on a line the road reads anyway): the set-up records every
// module's inputs over the 32 blocks after a macro step, and modules_ns hands them back block
// by block in the chain's order, from one stretch each block's copies are staged into before
// its clock starts (the clock's own cost, an empty interval measured alike, taken off). The
// modules' state is the chain's own (the pass follows the chain's 32 blocks; nothing is
// reset), no module writes its inputs (checked at set-up), and the tones' sum runs after it.
// Read from the copies where they lay, spread over the cycle (16 KB a block at chain/1, 128 KB
// at chain/8), modules_ns read 10 % to 13 % above the tones' sum in the same run; staged, 4 %
// to 5 %. Alternated with the branch point's binary on cores 12 and 13 (8 rounds at
// --benchmark_min_time=1, load average about 12 on the 16 cores, a build on two other cores),
// medians: chain/1 chain_over_modules 1.382 (modules_ns 32.6 k) and chain_over_tones 1.439
// (31.2 k) in the same runs, the branch point's ratio 1.391; chain/8 1.291 (178.5 k) and
// 1.321 (174.7 k), the branch point's 1.319. Without the recorded pass the tones' ratio read
// 1.389 against the branch point's 1.386 (8 rounds): the tap costs the chain nothing that
// shows, and with the pass the tones' sum, which then follows it instead of the chain, reads
// a few percent lower. Sampled in time in one run (perf, cpu-clock at 2 kHz, call stacks from
// the unwind tables; a stack cut short counts as the chain's), the recorded pass is not the
// chain's module work to the instruction either: its gain ramps (the ramped multiply and the
// gain step) took about 0.85 k ns a block more than inside the chain (the chain 69 k ns a
// block in that run, some 1.7 times a quiet one), a module's input jumping at the cycle's
// ends and after the tones, while the level meters' windows, the filter sections and the
// copies took less. So modules_ns is the fairer sum, not an exact one, and 1.15 is still far.
// The road's own functions in that profile, in ns a block of that run: the processor's step
// 2.9 k, the module's piece step with its two lock tries 2.2 k, the slot meters' parameter
// updates 1.75 k with the meters' step 0.9 k, the logarithm 0.7 k and the dB setter 0.4 k,
// the clamp with its peaks 1.6 k, the road under the locks 1.2 k, the sub-blocks 1.1 k, the
// modulation plan's macro controls 0.95 k, the bypass switch's read 0.9 k (a function of its
// own for one load of a cold line), the module's sub-block 0.5 k, the piece limit 0.35 k.
// Of the piece step, in a run of the chain alone, the instructions after the two lock tries'
// exchanges take two thirds of its samples; a lock's release is a release store already, and
// the first read of the bypass switch's line only moves with its reader, so neither leaves
// anything to cut from this side.
// Then again in time (perf, cpu-clock at 20 kHz, core 12), a driver that runs the chain
// alone and one that runs its modules as the chain hands them their inputs, 100,000 blocks
// each with the macro step every 32, the processor's own kernel level, the branch point's
// binary; per function, chain less modules, in ns a block (the chain 42.7 k against 30.6 k
// in that run, the sampling's cost and the set-up included): the module's piece step 1.47 k,
// six tenths of it on the instructions right after the two lock tries' exchanges; the clamp
// with its peaks 1.17 k; the processor's step 0.98 k (a quarter of it the first reads of the
// slot's and the module's lines); the slot meters 1.8 k (their update 0.65 k, the parameters'
// 0.61 k, the logarithm 0.33 k, the setter 0.21 k); the bypass switch's read 0.58 k, of which
// half on the parameter's line; the sub-blocks 0.43 k, the plan's macro controls 0.43 k, the
// road under the locks 0.41 k, the module's sub-block 0.21 k, the transport record 0.17 k.
// Now the bypass switch keeps its number on the engine's first per-block line (its storage
// points there, as a band's switch points into its band) and the engine reads it inline: a
// module's block no longer touches the parameter's own line. The output and every registry
// value (slot meters included) the same to the bit over 300 blocks after 200 (the macro step
// left out, as above) at the plain level, AVX2 and AVX-512, chain/1 and chain/8, blocks of
// 37, 64 and 256 samples. Callgrind at the plain level, 50 blocks of the chain from a macro
// step on (two steps among them): 531,212 -> 530,220 instructions a block, first-level data
// misses 4,094 -> 4,058. Timed with taskset -c 12,13 (load average 4 to 9 on the 16 cores),
// the branch point's and the new binary alternating (the first of each round alternating
// too), chain/1 chain_over_modules medians: 8 rounds at --benchmark_min_time=1, 1.365 ->
// 1.359 (new over old per round 0.995 1.005 0.988 1.013 0.955 1.003 1.024 0.982: median 0.999,
// lower in 4 of 8); 10 rounds at 2 s (callgrind on two neighbouring cores), 1.414 -> 1.402
// (median 0.998, lower in 6 of 10); 16 rounds at 1 s, 1.379 -> 1.371 (median 0.992, lower in 9
// of 16; own part per round 0.978). So it leans faster by under 1 %, within the spread.
// What the chain's own parts are worth at most, from builds that leave one out (measured
// only, never kept), against the new binary as above, 8 rounds at 1 s: without the modules'
// lock tries (a grid module's block ran unlocked) 1.377 -> 1.335 (per round 0.974, lower in 8
// of 8; own part 0.917); without the slot meters (no input or output meter updated) 1.371 ->
// 1.269 (per round 0.943, lower in 8 of 8; own part 0.853). So the locks' exchanges are some
// 3 % of the chain and the slot meters' 128 parameter updates some 6 %, more than their
// sampled functions say, and neither reaches 1.15 (both, were they additive, about 1.23):
// the rest is spread over the road's other steps, a few ns each per module.
// Then the road's steps as a whole, sampled in time (perf, cpu-clock at 20 kHz, core 12) in
// a driver that runs the chain alone and one that runs its modules as the chain hands them
// their inputs, 100,000 blocks each with the macro step every 32, the processor's own kernel
// level, the branch point's binary; per function, chain less modules, in ns a block (a slow
// run: the chain 71.1 k against 54.8 k): the grid processor's step 2.39 k (a third of it on
// the first reads of the processor's and the module's lines), the module's piece step
// 2.27 k (half of it on the two lock tries' exchanges), the clamp with its peaks 1.99 k (over
// half of it on the lanes' fold after the loop, which the loads of what the module had just
// stored feed), the slot meters 3.0 k (the parameters' updates 1.03 k, the slots' 0.94 k, a
// third of that on the square root, the logarithm 0.61 k, the setter 0.31 k), the road under
// the locks 1.04 k, the sub-blocks 0.91 k, the plan's macro controls 0.76 k (per control the
// first reads of its mode and of its value's processing number), the module's sub-block
// 0.57 k, the transport record 0.30 k, the module's plan 0.21 k. In instructions (callgrind,
// plain level, 50 blocks from a macro step on, two steps among them: 531,376 a block): the
// clamp 13.1 k, the slot meters about 12 k, the processor's step 9.3 k, the piece step 7.0 k,
// the road under the locks 4.9 k, the sub-blocks 4.3 k, the plan's macro controls 2.7 k, the
// transport record 2.6 k. Nothing larger stands beside these: the nested host runs only its
// current bank's 18 processors (no step walks the other banks' slots), and the four bypassed
// modules' own bypass pass takes 0.08 k.
// What the road is worth, from one build that measured only (never kept) with three modes of
// the grid processor, alternating in the same rounds (taskset -c 12,13, the order reversed
// each round), chain/1 chain_over_modules medians of 8 rounds at --benchmark_min_time=1 and
// of 8 at 2 s:
//   - the road as it is: 1.364 and 1.364 (own part 13.7 k and 15.3 k ns a block);
//   - the module's two lock tries around its ProcessBasicPlugin only (no clamp, no slot
//     meters, no transport record, plans or sub-blocks; a bypassed module's inputs copied):
//     1.132 and 1.127 (4.7 k and 5.6 k); without the lock tries too 1.111 (8 rounds at 1 s);
//   - the lock tries, the clamp with its peaks and the slot meters as now: 1.238 and 1.248
//     (8.9 k and 10.6 k).
// So the grid, its lanes, the host's own road and the modules' colder state hold the chain
// at about 1.13; the clamp and the meters add 0.11 to 0.12 and the rest of the module's road
// (the transport record, the bypass and channel bookkeeping, the plans, the sub-block cuts,
// the gain reports' checks, the piece limit, about 120 ns a module) about 0.12. A road that
// ran a steady module's block with only its lock tries, the clamp and the meters would read
// about 1.24: 1.15 needs the clamp's and the meters' cost cut as well.
// Then a third mode of that build: the lock tries, the module's transport record and piece
// length, its plan (PreProcessAudioInitial), its PreProcessAudio hook and its sub-block step
// (ProcessAudio: the modulation step, the change notification, the tap, ProcessBasicPlugin,
// the gain reports), the clamp with its peaks and the slot meters. Those are the road's steps
// that work for a steady module of the grid (not bypassed nor fading, no kept automation
// points, queued events or automation states, no oversampling, gain control, limiter,
// dry-path or pass-through lines, stereo coding, surround selection or audition, no latency
// report pending), without the checks and calls that find the others idle. Against the road
// as it is and the second mode above, alternating in the same rounds: 1.376, 1.249 and 1.296
// (8 rounds at 1 s), 1.365, 1.239 and 1.291 (8 at 2 s). So finding the road's other steps
// idle costs about 0.075 of the ratio (some 5 % of the chain's time), more than any one step
// offers; a road that read the set-up's answers from a few per-block fields, renewed wherever
// they change, could take much of it.
// Measured only as well: the road's pointer arrays on the stack cut to 64 entries (the road
// under the locks has 24 KB of frame, the sub-blocks 33 KB, the grid host's piece loop 16 KB:
// some 58 KB lie between a processor's frame and its module's), 1.345 -> 1.351 (8 rounds at
// 1 s, new over old per round median 1.003, lower in 3 of 8): a block touches few of the
// frames' lines, the same ones for every module at one depth, so their size costs nothing
// that shows. Every module of the stored configuration runs in the plain channel mode at the
// host's rate, without gain control, limiter, audition or pass-through channels, smart
// bypass on (three of them report gain): each one not bypassed takes the steady road above.
// Then a steady road (measured, then left out; see the end of this paragraph): a block whose
// plug-in runs the plain channel mode at the host's rate,
// not bypassed nor fading, without gain control, limiter, audition or dry-path lines, and
// with no input buffer that is also an output (read under the locks from the engine's
// per-block fields) runs the transport record, the plan and one sub-block of the whole block
// straight (MAudioPlugin::Full_Process_Steady); a plan that cuts the block, a queued event or
// an automation state sends it on to the general sub-blocks, and every other block takes the
// road as before. The output and every registry value (slot meters included) the same to the
// bit over 300 blocks after 200 (the macro step left out, as above) at the plain level, AVX2
// and AVX-512, chain/1 and chain/8, blocks of 37, 64 and 256 samples. Timed with taskset -c
// 12,13 against the branch point's binary alternating (the first of each round alternating
// too), chain_over_modules medians: chain/1, 10 rounds at --benchmark_min_time=1, 1.362 ->
// 1.333 (new over old per round 0.968 0.963 0.982 0.975 0.997 0.987 0.976 0.988 0.988 0.967:
// median 0.979, lower in 10 of 10; own part per round 0.888), and 12 rounds at 2 s, 1.356 ->
// 1.334 (median 0.982, lower in 11 of 12); chain/8, 8 rounds at 1 s, 1.305 -> 1.291 (median
// 0.994, lower in 5 of 8: the modules' 512-sample blocks and the oversampler hide the road's
// fixed cost there). Of the 0.075 the third mode above showed, this takes some 0.025; the
// rest lies in the piece step's own checks, the processor's piece limit and the clamp's
// general form, which that mode also left out. Left out for the delay's multiband twin
// (modules_delay, BM_DelayMultiband, taskset -c 14,15, the binaries alternated, four rounds
// each): its ratio 0.138 before against 0.131 with the steady road and 0.136 with it built
// but never taken (twin_ns about 2650, 2780 and 2730), and two of twelve runs with the steady
// road at twin_ns 4400 (ratio 0.085), which none without it showed: the twin's band
// instances pay the test a block and gain nothing from the road, so the twin lost twice
// what the chain won.
// Tried and left out, the output and every registry value (slot meters included) the same
// to the bit over 300 blocks after 200 (the macro step left out, as above) at the plain level,
// AVX2 and AVX-512, chain/1 and chain/8, blocks of 37, 64 and 256 samples, timed against the
// branch point's binary alternating on cores 12 and 13 (the first of each round alternating):
//   - a grid processor leaves its slot meters' updates to one pass after the piece's last
//     processor, so that their chains of dependent steps over cold lines overlap: sampled,
//     the meters' functions 3.26 k -> 2.44 k ns a block, but chain_over_modules 1.344 ->
//     1.342 (8 rounds at 1 s, new over old per round median 1.001, lower in 3 of 8) and
//     1.356 -> 1.361 (12 rounds at 2 s, a build on two other cores in the first five, median
//     1.010, lower in 3 of 12): the second walk over the processors and slots took what
//     the meters saved;
//   - the slots' and the thread's kept peaks keep the square root with the dB level: 1.371
//     -> 1.362 (10 rounds at 1 s, median 0.997, lower in 7 of 10) and 1.362 -> 1.356 (10
//     rounds at 2 s, median 1.001, lower in 5 of 10).
// Reasoned and not built: taking a piece's lock tries before its first module, where the
// store queue holds less, would show nothing: the second exchange of a module, on the line the
// first just brought and after a queue the first drained, takes as many samples as the first,
// so their cost is the exchange's own. Both locks in one word taken by one exchange would
// halve it (some 4 % of the own part) but changes MLock for every user, and the main thread's
// single-lock releases then need a read-modify-write.
// Then the linear-phase oversampler at a power-of-two factor (the FIR's rate-changing forms):
// the up pass queues the base-rate input and transforms each block's B/f samples at F/f
// points, that spectrum repeated f times into the product with the filter's, then the
// F-point inverse as before; the down pass keeps its F-point forward and folds the product's
// f aliases into an F/f-point inverse, its overlap and output queue at the base rate. Blocks,
// delay and tail stay to the sample, a silent block skips its transform in either form, and
// other factors keep the plain passes and their bits. Old and new on the same inputs (tones,
// noise, noise at 1e4, impulses; 44.1, 48 and 96 kHz at 2x, 4x and 8x; blocks of 1, 37, 64,
// 256 and 2000 samples and a mix of them; a click at the high rate between the kept samples):
// the largest difference over the peak within 2048 samples of each 64-sample block 6.2e-7, a
// few float steps (1.2e-7 for the impulses); the product chain at 8x, 300 blocks after 200:
// left 3.3e-7 of its peak, right 6.1e-7 but for 150 of its 19,200 samples where a module's
// quantiser moved one step (1.2e-6). Timed on cores 10 and 11, the branch point's binary and
// the new one alternating (the first of each round alternating too), 12 rounds at
// --benchmark_min_time=1: chain/8 chain_over_modules 1.296 -> 1.254 (new over old per round
// median 0.962, lower in 12 of 12), own part 54.9 k -> 46.2 k (per round 0.836); chain/1,
// whose code stayed, 1.357 -> 1.356 (1.004, lower in 6 of 12). Again 10 rounds at 2 s:
// chain/8 1.293 -> 1.245 (0.968, lower in 10 of 10), own part 52.6 k -> 45.3 k (0.847);
// chain/1 1.344 -> 1.355 (1.012, lower in 4 of 10, within its rounds' spread of 0.99 to
// 1.03). What the oversampler keeps at 8x is one 4096-point transform in each pass (FFTW's
// own about 9 us each on this machine) and the products, folds and queues around it: some
// 13 k ns a block for the two main channels up and down, from the oversampling bench.
// Then a steady road of the grid's own (kept). The set-up answers once, under the two
// locks, whether a module leaves the road none of its optional stages (a module of a grid in
// the plain channel mode at the host's rate, its channels all processed and measured, no
// oversampling, gain control, limiter or dry-path lines) as the longest block that road
// takes, a two-byte field in the room before the bypass fade on the engine's second
// per-block line; the grid processor reads it and hands such a module's block to
// MAudioPlugin::Full_Process_Steady, which no other caller reaches: the multiband host's
// lean path and every other plug-in's block take the road as before (Full_Process_Piece,
// Full_Process_Blocks and Full_Process_NoLock compile to the same instructions but for
// register choice and a few moves).
// It leaves out what the third mode above left out: the piece step's sleep and wait checks
// and its latency tail (a kept automation point, a module asleep or a latency countdown
// running send the block to the piece step whole), the processor's piece limit (one load
// of the answer instead) and the clamp's general form (the first bus's channels all
// measured, as the processor wants them). Under the lock tries it reads the block's own
// state: a bypass or its fade, the audition or an input that is also an output take the
// general steps under the same locks; a queued MIDI event, automation states or a plan that
// cuts the block take the general sub-blocks after the plan; a set-up between the
// processor's look and the locks, the general road after them. In the stored configuration
// 38 modules a block take it (breakpoint counts over 210 blocks: 7,980 steady blocks, 1,470
// of the general steps for the six bypassed modules and the product, and one module a block
// goes on to the general sub-blocks after its plan). The output and every registry value
// (the product's and each module's, slot meters included) the same to the bit over 300
// blocks after 200 (the macro step left out, as above) at the plain level, AVX2 and AVX-512,
// chain/1 and chain/8, blocks of 37, 64 and 256 samples. Timed with taskset -c 12,13 against
// the branch point's binary, one at a time, the order swapped each round, 10 rounds at
// --benchmark_min_time=1 (load average about 11 on the 16 cores; the tests ran on two other
// cores in the first round), medians: chain/1 chain_over_modules 1.326 -> 1.286 (new over
// old per round 0.965 0.958 0.989 0.971 0.984 0.962 0.958 0.982 0.962 0.943: median 0.964,
// lower in 10 of 10; own part 8.9 k -> 7.6 k ns a block, per round 0.830); chain/8 1.280 ->
// 1.266 (per round 0.960 to 1.052, median 0.990, lower in 6 of 10; own part per round
// 0.911); the delay's multiband twin (BM_DelayMultiband) in the same rounds, ratio 0.1501
// -> 0.1509 (per round 0.987 to 1.026, median 1.002, lower in 4 of 10; the old binary's
// rounds spread from 0.1470 to 0.1516, some 3 %): the twin loses nothing beyond its spread.
// Again 8 rounds at 2 s (the machine slower then): chain/1 1.374 -> 1.326 (per round 0.962 0.947 0.956
// 0.997 0.979 0.954 0.968 0.969: median 0.965, lower in 8 of 8; own part per round 0.786),
// chain/8 1.308 -> 1.301 (per round 0.977 to 1.032, median 0.992, lower in 5 of 8), the twin
// 0.1487 -> 0.1487 (per round 0.980 to 1.013, median 0.997, lower in 5 of 8; the old
// binary's rounds 0.1473 to 0.1498).
// Of the 0.075 the third mode showed, this takes about 0.04 (the steady road inside the
// piece step about 0.025); 1.15 is still far.
// Tried on the way and left: the sub-blocks' opening steps (tempo, time stamp, layout flag)
// as a member function both roads call, and the clamp called from both: the compiler then
// called them out of line from the general road too, and the twin read 0.1506, 0.1514 and
// 0.1509 before against 0.1467, 0.1479 and 0.1459 after (three rounds as above), some 3 %
// lower; both are now inlined into each road. The answer as a four-byte field took a fifth
// line of the engine's per-block fields (the layout test counts them).
// Since then the multiband host's lean path hands its steady bands to the same road (the
// band instances' surround mode with every channel enabled taken too, the clamp left to the
// band sum): the delay bench's notes give its rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "../tests/plugin/RoadFixture.h"
#include "BenchClock.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/MAudioPluginProcessing.h"
#include "product/MCustomPlugin.h"

namespace {

constexpr int kBlock = 64;
constexpr double kSampleRate = 48000;

template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

// Four channels of n samples: two tones on the main input, silence on the side chain. A
// module with many inputs (the 17-input blend) reads further pairs: they repeat the four.
struct Channels {
  explicit Channels(int n)
      : data(4, std::vector<float>(static_cast<size_t>(n))), out(2, std::vector<float>(static_cast<size_t>(n))) {
    for (int i = 0; i < n; ++i) {
      data[0][static_cast<size_t>(i)] = float(0.3 * std::sin(0.0288 * i) + 0.2 * std::sin(0.0432 * i));
      data[1][static_cast<size_t>(i)] = float(0.3 * std::sin(0.0288 * i + 1.0) + 0.2 * std::sin(0.0432 * i + 1.0));
    }
    for (int c = 0; c < kMaxInputs; ++c) in[c] = data[static_cast<size_t>(c % 4)].data();
    for (int c = 0; c < 2; ++c) outs[c] = out[static_cast<size_t>(c)].data();
  }
  std::vector<std::vector<float>> data, out;
  static constexpr int kMaxInputs = 2 * 64;
  float* in[kMaxInputs];
  float* outs[2];
};

// Every module of a modular host, nested hosts' modules included (not the hosts themselves):
// with liveOnly, the live ones (enabled and not bypassed).
void CollectModules(MAudioPluginWithFX& host, std::vector<MAudioPlugin*>& modules, bool liveOnly) {
  for (int i = 0; i < host.GetSubPluginCount(); ++i) {
    auto* slot = static_cast<MAudioPluginModular::MModularSubPlugin*>(host.GetSubPlugin(i));
    MAudioPlugin* module = slot->m_Plugin;
    if (!module || (liveOnly && (!slot->m_Enabled.IsOn() || module->IsBypassed()))) continue;
    if (auto* nested = dynamic_cast<MAudioPluginModular*>(module)) CollectModules(*nested, modules, liveOnly);
    else modules.push_back(module);
  }
}

// What the modules' own processing is handed in the chain, in the order the chain hands it:
// each sub-block's inputs, per chain block over a cycle of chain blocks. A block's copies lie
// in one stretch, the channels that read one buffer with the same samples (the nested host's
// bank reads one lane side by side; the silent side chain) sharing one copy, as they share
// the buffer in the chain. The calls read them from one stretch for all blocks, where Stage
// puts a block's copies first: in the chain a module reads buffers the modules before it
// wrote just then, and read from copies spread over the cycle the modules waited for the
// memory (see the notes above).
class ChainInputs final : public MAudioPlugin::MProcessing::MBlockTap {
 public:
  struct Call {
    MAudioPlugin* module = nullptr;
    int samples = 0;
    // Offsets into the block's copies; -1 where the chain's pointer was null.
    std::vector<ptrdiff_t> offsets;
    // The same, into the stretch Stage fills (Finish). Empty: no inputs.
    std::vector<float*> inputs;
  };

  void Start(int blocks) {
    m_Calls.assign(static_cast<size_t>(blocks), {});
    m_Copies.assign(static_cast<size_t>(blocks), {});
    m_Sources.assign(static_cast<size_t>(blocks), {});
  }
  void SetBlock(int block) { m_Block = static_cast<size_t>(block); }
  void Take(MAudioPlugin& plugin, float* const* inputs, int samples) override {
    Call& call = m_Calls[m_Block].emplace_back();
    call.module = &plugin;
    call.samples = samples;
    const int count = inputs ? plugin.m_InputBusCount * plugin.m_FullChannels : 0;
    for (int c = 0; c < count; ++c) call.offsets.push_back(inputs[c] ? Copy(inputs[c], samples) : -1);
  }
  // After the capture: the calls' pointers into the stretch.
  void Finish() {
    size_t longest = 0;
    for (const auto& copies : m_Copies) longest = std::max(longest, copies.size());
    m_Staged.assign(longest, 0.0f);
    for (auto& block : m_Calls)
      for (Call& call : block)
        for (ptrdiff_t offset : call.offsets) call.inputs.push_back(offset >= 0 ? m_Staged.data() + offset : nullptr);
  }
  // [bench] Block b's copies into the stretch the calls read.
  void Stage(int b) {
    const std::vector<float>& copies = m_Copies[static_cast<size_t>(b)];
    std::copy(copies.begin(), copies.end(), m_Staged.begin());
  }
  // Whether the stretch still holds block b's copies (no module wrote its inputs).
  bool StagedIntact(int b) const {
    const std::vector<float>& copies = m_Copies[static_cast<size_t>(b)];
    return std::memcmp(copies.data(), m_Staged.data(), sizeof(float) * copies.size()) == 0;
  }
  // The calls of block b of the cycle, in the chain's order.
  std::vector<Call>& Calls(int b) { return m_Calls[static_cast<size_t>(b)]; }
  // The modules the chain ran in some block of the cycle.
  size_t Modules() const {
    std::vector<const MAudioPlugin*> seen;
    for (const auto& block : m_Calls)
      for (const Call& call : block)
        if (std::find(seen.begin(), seen.end(), call.module) == seen.end()) seen.push_back(call.module);
    return seen.size();
  }
  // The largest block's copies, in bytes.
  size_t StagedBytes() const { return sizeof(float) * m_Staged.size(); }

 private:
  struct Source {
    const float* buffer;
    ptrdiff_t offset;
    int samples;
  };
  ptrdiff_t Copy(const float* buffer, int samples) {
    std::vector<float>& copies = m_Copies[m_Block];
    for (const Source& s : m_Sources[m_Block])
      if (s.buffer == buffer && s.samples == samples && std::equal(buffer, buffer + samples, copies.begin() + s.offset))
        return s.offset;
    const auto offset = static_cast<ptrdiff_t>(copies.size());
    copies.insert(copies.end(), buffer, buffer + samples);
    m_Sources[m_Block].push_back({buffer, offset, samples});
    return offset;
  }

  std::vector<std::vector<Call>> m_Calls;
  std::vector<std::vector<float>> m_Copies;
  std::vector<std::vector<Source>> m_Sources;
  std::vector<float> m_Staged;
  size_t m_Block = 0;
};

struct Product {
  explicit Product(int factor) : block(kBlock), moduleBlock(kBlock * factor) {
    MPluginCreateParams params{nullptr, MCustomPlugin::kIdentity, ""};
    product = new MCustomPlugin(params);  // owned by the host face
    host.SetPlugin(*product, "VST3");
    host.SetSampleRate(kSampleRate);
    host.SetChannels(2, 2);
    product->m_Switches.m_SleepOnSilence = 0;
    if (factor > 1) product->SetOversamplingFactor(factor);
    host.Setup(false);
    host.m_HostInputChannels = 2;  // per bus: main input and side chain
    host.m_HostOutputChannels = 2;
    CollectModules(*product, live, true);
  }
  void Chain() {
    host.ProcessAudio(block.in, block.outs, kBlock);
    benchmark::DoNotOptimize(block.outs[0]);
  }
  void Modules() {
    const int n = static_cast<int>(moduleBlock.data[0].size());
    for (MAudioPlugin* module : live) {
      if (module->TakePendingChange()) module->AnyChangeNotify();
      module->ProcessBasicPlugin(moduleBlock.in, moduleBlock.outs, n);
    }
    benchmark::DoNotOptimize(moduleBlock.outs[0]);
  }
  // The chain's next `blocks` blocks, what every module of the tree is handed recorded.
  void CaptureChain(int blocks) {
    std::vector<MAudioPlugin*> all;
    CollectModules(*product, all, false);
    chainInputs.Start(blocks);
    size_t outputs = 2;
    for (MAudioPlugin* module : all)
      outputs = std::max(outputs, static_cast<size_t>(module->m_OutputBusCount * module->m_FullChannels));
    chainOutputs.assign(outputs, std::vector<float>(moduleBlock.data[0].size()));
    for (auto& o : chainOutputs) chainOutputPointers.push_back(o.data());
    for (MAudioPlugin* module : all) module->m_Processing->m_BlockTap = &chainInputs;
    for (int b = 0; b < blocks; ++b) {
      chainInputs.SetBlock(b);
      Chain();
    }
    for (MAudioPlugin* module : all) module->m_Processing->m_BlockTap = nullptr;
    chainInputs.Finish();
  }
  // Block b of the captured cycle: every module the chain ran handed what it got there, in
  // the chain's order.
  void ModulesAsInChain(int b) {
    for (ChainInputs::Call& call : chainInputs.Calls(b)) {
      MAudioPlugin* module = call.module;
      if (module->TakePendingChange()) module->AnyChangeNotify();
      module->ProcessBasicPlugin(call.inputs.empty() ? nullptr : call.inputs.data(), chainOutputPointers.data(),
                                 call.samples);
    }
    benchmark::DoNotOptimize(chainOutputPointers[0]);
  }
  void Macros() {
    for (int i = 0; i < product->m_MultiParameters.GetCount(); ++i)
      product->m_MultiParameters[i]->ProcessBeforeAudioProcessing(kBlock);
  }
  road_test::Host host;
  MCustomPlugin* product = nullptr;
  Channels block, moduleBlock;
  std::vector<MAudioPlugin*> live;
  ChainInputs chainInputs;
  std::vector<std::vector<float>> chainOutputs;
  std::vector<float*> chainOutputPointers;
};

void BM_ProductChain(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  Product p(factor);
  // Settle the glides and the first blocks' set-up work, then the state the macro controls'
  // step sets (it switches modules' bypass): the live modules are those of that state.
  for (int i = 0; i < 200; ++i) p.Chain();
  p.Macros();
  for (int i = 0; i < 200; ++i) p.Chain();
  p.live.clear();
  CollectModules(*p.product, p.live, true);
  // One period of the macro step, as the iterations run it: the modules' chain inputs of
  // the 32 blocks after a step.
  constexpr int kRepeats = 32;
  for (int i = 0; i < kRepeats; ++i) p.Macros();
  p.CaptureChain(kRepeats);
  for (int b = 0; b < kRepeats; ++b) {
    p.chainInputs.Stage(b);
    p.ModulesAsInChain(b);
    if (!p.chainInputs.StagedIntact(b)) {
      state.SkipWithError("a module wrote its inputs");
      return;
    }
  }
  for (int i = 0; i < kRepeats; ++i) p.Macros();
  double chain = 0, modules = 0, clock = 0, tones = 0, macros = 0;
  for (auto _ : state) {
    chain += Seconds([&] { p.Chain(); }, kRepeats);
    // Each block of the cycle timed on its own, its copies staged before the clock starts;
    // the clock's own cost (an empty interval, measured alike) comes off.
    for (int b = 0; b < kRepeats; ++b) {
      p.chainInputs.Stage(b);
      const double start = ThreadSeconds();
      p.ModulesAsInChain(b);
      modules += ThreadSeconds() - start;
      const double empty = ThreadSeconds();
      clock += ThreadSeconds() - empty;
    }
    tones += Seconds([&] { p.Modules(); }, kRepeats);
    macros += Seconds([&] { p.Macros(); }, kRepeats);
  }
  const double blocks = double(state.iterations()) * kRepeats;
  if (!(chain > 0) || blocks <= 0) return;
  modules -= clock;
  state.counters["ns_per_block"] = 1e9 * chain / blocks;
  state.counters["realtime_factor"] = blocks * kBlock / kSampleRate / chain;
  state.counters["modules_ns"] = 1e9 * modules / blocks;
  state.counters["modules_tones_ns"] = 1e9 * tones / blocks;
  state.counters["macros_ns"] = 1e9 * macros / blocks;
  state.counters["live_modules"] = double(p.live.size());
  state.counters["chain_modules"] = double(p.chainInputs.Modules());
  state.counters["staged_kb"] = double(p.chainInputs.StagedBytes()) / 1024;
  if (modules > 0) state.counters["chain_over_modules"] = chain / modules;
  if (tones > 0) state.counters["chain_over_tones"] = chain / tones;
  state.counters["macro_share"] = macros / chain;
}
BENCHMARK(BM_ProductChain)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

// A module's "Enabled" switched while an audio thread renders the chain block after block:
// each iteration switches one running module without latency of its own off or on (the
// main thread's event queue runs the switch). Counters:
//   swap_off_us      what a switch costs the audio thread: the processor time of the block
//                    that put the new plan in place over the median of the 9 blocks after
//                    it (same modules), averaged over the switches that took the module out;
//                    swap_off_max_us the largest. swap_on_us and swap_on_max_us: the same for
//                    the switches that put it in, whose block is also the module's first
//                    after its set-up. control_us and control_max_us: the same for a block
//                    without a switch (the machine's own spread)
//   locked_out       blocks of the whole tree that found a lock held and passed through
//   switch_ms        the main thread's whole switch, waiting for the block boundary included
//   full_analysis_ms the analysis with every module's set-up (the road held out meanwhile),
//                    timed once in the same run with the audio thread stopped
// The audio thread renders 50 blocks before the first switch: the first switch used to
// meet the new thread's first block, whose 20 first touches of its stack's pages (about
// 130 to 190 us) were then read as that switch's cost (swap_off_max_us). On a quiet machine,
// warmed so, six runs: swap_off_us and swap_on_us 4.6 to 8.0, control_us 0.04 to 1.0; the
// largest of each run 11 to 108 us for the switches and 8 to 135 us for the control blocks
// alike (the virtual machine's own pauses: the thread's processor time takes them in).
void BM_ProductEnabledSwitch(benchmark::State& state) {
  Product p(1);
  for (int i = 0; i < 200; ++i) p.Chain();
  MAudioPluginModular::MModularSubPlugin* target = nullptr;
  for (int i = 0; i < p.product->GetProcessorCount() && !target; ++i) {
    auto* slot = static_cast<MAudioPluginModular::MModularSubPlugin*>(p.product->GetProcessor(i));
    if (slot->m_Plugin->GetFull_Latency() == 0 && !dynamic_cast<MAudioPluginModular*>(slot->m_Plugin)) target = slot;
  }
  if (!target) {
    state.SkipWithError("no module to switch");
    return;
  }
  const double fullStart = ThreadSeconds();
  p.product->ProcessGridAndUpdate();
  const double fullAnalysis = ThreadSeconds() - fullStart;

  std::vector<MAudioPlugin*> tree{p.product};
  for (int i = 0; i < p.product->GetSubPluginCount(); ++i) tree.push_back(p.product->GetSubPlugin(i)->m_Plugin);
  auto lockedOut = [&] {
    int64_t total = 0;
    for (MAudioPlugin* plugin : tree) total += plugin->m_LockedOutBlocks.load();
    return total;
  };
  const int64_t lockedBefore = lockedOut();
  std::atomic<bool> stop{false}, warm{false};
  // Per switch: the block that took the plan over the median of the 9 blocks after it.
  // [0]: switched off, [1]: switched on (the module's first block after its set-up counts),
  // [2]: the control, a block without a switch measured the same way after each switch.
  double swapExcess[3] = {}, swapMax[3] = {};
  int swaps[3] = {};
  std::thread audio([&] {
    constexpr int kAfter = 9;
    double swapBlock = 0, after[kAfter];
    int following = -1, kind = 0, processors = p.product->GetProcessorCount();
    bool control = false;
    // A new thread's first blocks touch its stack's pages for the first time: they run
    // before the first switch, so no switch is charged with them.
    for (int i = 0; i < 50; ++i) p.Chain();
    warm.store(true);
    while (!stop.load(std::memory_order_relaxed)) {
      const int generation = p.product->GridGeneration.load();
      const double start = ThreadSeconds();
      p.Chain();
      const double seconds = ThreadSeconds() - start;
      const bool swapped = p.product->GridGeneration.load() != generation;
      if (control && !swapped) {
        swapBlock = seconds;
        following = 0;
        control = false;
      } else if (following >= 0 && !swapped) {
        after[following++] = seconds;
        if (following == kAfter) {
          std::nth_element(after, after + kAfter / 2, after + kAfter);
          const double excess = swapBlock - after[kAfter / 2];
          swapExcess[kind] += excess;
          swapMax[kind] = std::max(swapMax[kind], excess);
          ++swaps[kind];
          following = -1;
          if (kind < 2) {
            kind = 2;
            control = true;
          }
        }
      } else if (swapped) {
        swapBlock = seconds;
        following = 0;
        kind = p.product->GetProcessorCount() > processors ? 1 : 0;
      }
      processors = p.product->GetProcessorCount();
    }
  });
  while (!warm.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double switchSeconds = 0;
  bool on = false;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    target->m_Enabled.SetParameterEdited(on ? 1 : 0);
    MEventProcessor::Global.ExecuteEvents();
    switchSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    on = !on;
    // Room for the blocks after the switch.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop.store(true);
  audio.join();
  target->m_Enabled.SetParameterEdited(1);
  MEventProcessor::Global.ExecuteEvents();
  const double switches = double(state.iterations());
  for (int k = 0; k < 3; ++k) {
    if (swaps[k] == 0) continue;
    const char* const names[3][2] = {
        {"swap_off_us", "swap_off_max_us"}, {"swap_on_us", "swap_on_max_us"}, {"control_us", "control_max_us"}};
    state.counters[names[k][0]] = 1e6 * swapExcess[k] / swaps[k];
    state.counters[names[k][1]] = 1e6 * swapMax[k];
  }
  state.counters["locked_out"] = double(lockedOut() - lockedBefore);
  state.counters["switch_ms"] = 1e3 * switchSeconds / switches;
  state.counters["full_analysis_ms"] = 1e3 * fullAnalysis;
}
BENCHMARK(BM_ProductEnabledSwitch)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
