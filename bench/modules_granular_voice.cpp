// The granular module's voice on one core: 64-sample stereo blocks at 48 kHz through
// ProcessBasicPlugin, beside the grain engine's own rendering of the same number of players
// (one recording, the players' Process, a plain sum; no delays, gains or routing) in the
// same run.
//   default   a fresh module: one group, one copy, 50 ms grains
//   worst     4 groups x 20 copies, pitch -24..24, random curves, 10 ms grains, copy delays
//             up to 1 s
// Counters: realtime_factor (seconds of audio per second of work), engine_realtime_factor
// (the comparison), ratio (module over engine; near 1: the module adds little), and
// ns_per_copy_channel_sample.
// What a worst block touches (counted in the voice after its first second, 2000 blocks): 152 copy
// lines run (copy 1 of each group plays undelayed), their delays the group's 19 draws, the same in all
// four groups (38 to 32285 samples: a draw is at most 32767), each line's ring its delay and 83 to 95
// samples more (the block and a cache line or two, in whole cache lines), 7.86 MB of rings holding
// 7.8 MB of delays (rings of the power of two above each delay took 10.3 MB). A block reads 64 samples
// of each ring and writes 64: about 1520 lines (97 KB) on about 304 pages; the read side, written a
// delay ago, comes from beyond the second level, the write side's lines were read 83 to 95 samples
// before (with rings of the power of two: a ring less a delay ago, 26 to 12231 samples, up to 191
// blocks, nearly all from beyond the second level too). The players prepare 15.7 grains a block, 651 samples long on
// average (pitch -24..24), writing 1292 row lines (83 KB) over rows last written two grains (about
// 10 blocks) before; the four rows a player plays from hold 1.05 MB in all, the 80 player records
// 48 KB (600 bytes each), the line records 88 bytes each, and the players' candidates come from 3
// recorded grains (the pool holds 172). Over a grain's life, 10 blocks, the voice so touches about
// 2.1 MB (the rows 1.05 MB, the rings streaming 0.97 MB, records and sources 0.1 MB), just past the
// 2 MB second level: the rows' rewrites and the rings' fetches are what a loaded machine's shared
// cache slows.
// Measured when a warped grain rendered at once left its fade-out (its last fade's samples)
// unrendered until the fade-out started, holding a reference on its source, and then read it and
// faded it in one visit (the ramp going over lines the read had just written) instead of fading rows
// written half a grain before; the curve's places from the split on are kept as the curve's runs
// (copies of their segments, which a later compile of the shared warp leaves alone) and formed then by
// the line's and the fourth order's segment kernels from a first index, so that each place keeps its
// bits (a fade-out needing more than three runs, or another segment class, renders at once as
// before). The output keeps its bits (hashed at the three kernel levels for worst, default and a mixed
// setting with streamed, unpanned and side-chained grains whose gains, copy counts, delays and "Max
// copy delay" change every 6000 samples; blocks of 1, 17, 64 and 1024; every hash the old binary's).
// The two forms in one binary chosen at start-up, pinned to two cores with taskset -c 2,3,
// alternately, the order swapped each round, medians; the machine shared (load 2 to 7 from other
// jobs, single rounds moving by a quarter):
//   worst, two sets (24 and 20 rounds): realtime_factor 22.1 -> 23.3 and 25.1 -> 25.1, a median gain
//            of 1.051 (higher in 16) and 0.968 (8); over the 44 rounds 23.9 -> 24.1, a median gain of
//            1.032 within the rounds (higher in 24), the engine's 1.051 (its players render the same
//            way), ratio 1.085 -> 1.068
//   the module alone (worst, 20 s of audio a run, twice 16 rounds): 0.98 (7 of 16) and 1.094 (10);
//            over the 32, 1.023 (17)
//   the binaries before and after (16 rounds, load 3 to 5): 22.0 -> 22.7, 1.011 (higher in 9), the
//            engine's 1.013; the module alone (10 rounds) 0.966 (4 of 10): the layouts' noise
//   default (10 rounds; its grains are not warped, its path is the one before): 3.02k -> 2.97k, 1.001
//            (5 of 10), ratio 1.005 -> 1.009
//   a gain about the size of the noise. The kernels' entries from index 0 compile to the code they had
//   (the forms from a first index are instantiations of their own; at AVX-512 the 16-wide passes add
//   the first index once).
// Profile before and after (worst, the module alone, perf, cpu-clock with call graphs, load 2 to 6):
// the fade-out's ramp 4.3% -> 2.8% (the fade-in's 2.4% and 1.9%: it no longer waits on its loads), the
// warped read and its entry 27.4% -> 21.5%, the curve's places 3.2% (GetIncreasing) -> 3.4% (the
// split: 4.6% where it walked the segments twice, once to count the runs), the panned pairs 8.5% ->
// 8.7%; but the synthesis' own steps 1.3% -> 4.2% and the late read's entry 3.0%, most of both on the
// locked counts of the source (taken after the first half's read, let go of after the fade-out's),
// each waiting for the row stores ahead of it to drain.
// Tried in the same round without gain (the forms in one binary unless said; the same bits): the count
// taken before the first half's places and read and let go of before the fade-out's read (the
// binaries with either, alternately, 14 rounds: 0.961, higher in 6); the count let go of only when the
// synthesis is prepared again, its player's spare record released at the start of the next grain
// (20 rounds: 1.013, higher in 10, the engine's 1.038; the module alone, 16 rounds: 1.013, 9).
// Then the late reference held on a plain count of the grain's, beside the atomic one: only the
// voice's thread takes, drops and reads it (the recording decides a grain's reuse where the players
// run), and the pool keeps one long grain a group more for the source a group's player so holds (the
// candidates alone do not: with a grain count of 1 a grain completed while it plays takes the source's
// place there). The same bits (every hash the binary's before the late fade-out). Profile (the module
// alone, perf, cpu-clock, one run each, load about 8), before the late fade-out, with the locked and
// with the plain count: Prepare's own time 1.6%, 3.1%, 1.8%, the late read's entry 2.5% with the
// locked, 1.4% with the plain one. The binaries before the late fade-out and with the plain count
// alternately, taskset -c 2,3, the order swapped each round, medians:
//   worst, busy (load 7 to 10), two sets of 16: a median gain of 0.997 (higher in 7) and 0.991 (7),
//            realtime_factor 26.7 -> 27.5 over the 32, the engine's 1.009, ratio 1.085 -> 1.072
//   worst, quiet (load 0.4 to 2), three sets of 16: 1.026 (10), 1.029 (10) and 0.984 (8; that set's
//            figures a quarter lower at the same load), over the 48 realtime_factor 41.3 -> 42.0, a
//            median gain of 1.022 (higher in 28), the engine's 1.036 (35), ratio 1.070 -> 1.058 (the
//            engine's players render the same way and gain more); over all 80 rounds 1.006 (42), the
//            engine's 1.022 (52)
//   the module alone (worst, 20 s of audio a run): busy, twice 16 rounds, 0.957 (6) and 1.090 (11);
//            quiet, twice 16, 1.028 (every round higher) and 1.071 (10), over those 32 1.032 (26)
//   the locked and the plain count: 16 rounds busy, 1.004 (9), the engine's 1.002; 16 quiet, 0.968
//            (7), the engine's 0.975; the module alone, 16 quiet, 1.002 (9)
//   default (10 rounds, busy; its path did not change): 1.006 (6), ratio 1.089 -> 1.095
//   the plain count takes back the locked one's cost in the profile, but neither the count nor the
//   whole late fade-out gains beyond the noise of the run: about 2% on a quiet machine, nothing
//   measurable on a busy one. So the late fade-out (its split curve runs, the segment kernels from a
//   first index, the held source and the larger pool) is left out: every grain renders at once as
//   above. Left to try with it: the fade-out's read and its ramp in one kernel.
// Measured when the AVX-512 level took the last elements of the one-grain panorama (now 16 a pass
// as well), the panned pair, the cross-fade ramps and the curves' linear and fourth-order segments
// in one pass masked to what is left, instead of the narrower forms' passes of 8, 4 and single
// elements; the panoramas so from 4 elements, the segments from 1 (a grain's writes stop wherever
// a fade or the block ends), the ramps from 16 (below that, and the panoramas below 4, the
// narrower forms took a few nanoseconds less a call, alone in a loop). Each lane keeps the
// narrower forms' operations, so the output keeps its bits (hashed at
// the three kernel levels for worst, default and a mixed setting with streamed, unpanned and
// side-chained grains whose gains, copy counts, delays and "Max copy delay" change every 6000
// samples; blocks of 1, 17, 64 and 1024; every hash the old binary's). Pinned to two cores with
// taskset -c 6,7, the binary before and after alternately, the order swapped each round, medians;
// the machine shared (load 5 to 9 from other jobs), single rounds moving by a quarter:
//   four sets, 12, 16, 40 and 24 rounds: worst ratio 1.027 -> 1.052, 1.069 -> 1.103, 1.063 ->
//            1.094 and 1.025 -> 1.050 (realtime_factor 32.4 -> 32.4, 23.1 -> 23.0, 22.6 -> 23.2
//            and 30.1 -> 31.1); over the 92 rounds realtime_factor 26.1 -> 27.3, engine 25.2 ->
//            25.4, a median gain of 1.023 within the rounds (higher in 55), the engine's 1.003
//            (its players are unpanned: only their ramps and curves changed)
//   with those lower bounds (all four from 1 before), load 11 to 12: 20 rounds, ratio 1.069 ->
//            1.096, realtime_factor 19.4 -> 20.7, a median gain of 1.055 (higher in 13), engine
//            1.025; the form before them in the same hour, 16 rounds: 1.089 -> 1.114, 1.026 (11)
//   both binaries at once, one on each core, swapped each round (12 pairs): ratio 1.112 -> 1.146,
//            realtime_factor 0.930 (higher in 4), engine 0.902: the pairs' noise
//   default (8 rounds; 10 with the lower bounds): ratio 0.985 -> 0.987 and 1.011 -> 1.013,
//            realtime_factor 0.966 (higher in 3) and 0.967 (4), its engine 0.963 and 0.985 with
//            the same change (its grains' ramps, its only changed kernel, run 1200 a call)
//   the module alone (worst, 40 s of audio a run, 12 rounds): a median gain of 1.07 (7 of 12).
// Profile before (worst, the module alone, perf, cpu-clock, load about 6): warped read 23.0% and
// its entry 1.7%, the copies' loop 13.7%, the players' own steps 7.4% (half of it on the first
// load of the fading-in synthesis' record), one panned grain 6.9% (nearly all of it added after
// the row was cleared, where the grain playing ran out before the one fading in had faded in),
// panned pairs 5.5% and their entry 3.6%, cross-fades 5.2% and their entry 2.0%, adding the
// copies from their rings 4.9%, curve segments about 10% (the segment search 3.5%, most of it
// waiting for the compiled curve's records, the linear entry 1.6%), taking grains into the
// players' pools 2.1%, clearing rows 1.1%. After: the pair's entry 1.7%, the ramps' and the
// segments' entries 0.3% and less; one panned grain 8.7% in all, about as many samples as before
// (16 a pass does not make it faster: it waits on the rows' loads).
// Tried in the same round without gain: a synthesis rendered at once written from where its
// record's last grain began to fade out (those lines had just been played) instead of from its
// rows' start (the module alone 0.83, slower in 7 of 8: the rest of the grain then lands on lines
// untouched for a long time); the warped read fetching its rows for writing (prefetchw) eight
// lines ahead (the module alone 0.997, faster in 5 of 10); a player whose cross-fade ends in the
// next block fetching into the second level the lines of the fade-out that follows it, which the
// ramp pass then waits on (0.99, faster in 5 of 10); the warped read's last places (and calls of
// 4 to 15) in one masked pack of 16, its lanes past the end repeating the last place (the same
// bits; the benchmark alternately against the form kept, 20 rounds: ratio 1.089 -> 1.089,
// realtime_factor 0.985, higher in 7). The ramp pass over a grain's second half
// waits on its loads (rows written a fade before), and the pair reads those lines again over the
// next blocks. Left to try: rendering that half only when its fade-out starts, ramped in the same
// pass, its curve places formed from the segment and the index within it (the segment kernels
// taking a first index, so that the places keep their bits) instead of stored or formed anew.
// Measured when each copy line's ring held its delay, the block being rendered and a cache line or two
// (FitRingToDelay, within the room the power of two took) instead of the power of two above the delay.
// A glide counts its read place in the power-of-two ring and reads the slot as far from the write, so
// the output keeps its bits: hashed at the three kernel levels for worst, default and a mixed setting
// with streamed, unpanned and side-chained grains whose gains, copy counts, delays and "Max copy delay"
// change every 6000 samples (down to two samples, up past the rings' powers of two, one reset), blocks
// of 1, 17, 64 and 1024, every hash the old binary's (the largest difference 0). Pinned to two cores
// with taskset -c 2,3, alternately, the order swapped each round, the machine shared (load 2 to 4 from
// other jobs, realtime_factor 15 to 26 in these runs); worst ratio, old -> new, then the median gain
// within the rounds of the ratio and of realtime_factor:
//   the binaries before and after, twice 10 rounds: 1.021 -> 1.079, 1.056 (higher in all 10) and 1.085
//            (8 of 10, realtime_factor 20.0 -> 21.2); 1.014 -> 1.085, 1.077 (all 10) and 1.088 (7)
//   with a memory-heavy loop on each of the two other cores (10 rounds): 1.054 -> 1.124, 1.068 (9 of
//            10) and 1.028 (6, realtime_factor 15.1 -> 16.1)
//   the two forms in one binary chosen at start-up, the layout the same (12 rounds): 0.985 -> 1.030,
//            1.048 (all 12) and 1.007 (6, 25.3 -> 26.4); loaded as above (10 rounds): 0.984 -> 1.040,
//            1.058 (9 of 10) and 1.063 (7, 22.5 -> 24.4)
//   default, whose one copy has no line: ratio 0.904 -> 1.002 and 0.929 -> 1.017 between the binaries,
//            realtime_factor 0.982 and 0.931: their layout's noise.
// The ring grows round what is still to be read when a delay outgrows it (an eighth more, so that a
// delay moving up block by block moves it now and then), keeps its length when the delay falls, and
// takes blocks longer than itself in pieces; the sample at the power-of-two ring's place 0, which a
// jump's fill may read and which may lie beyond the ring, is kept aside. Not measured in rounds: the ring first sized
// for the largest block the engine may send (1024 here; the write then lands on what was read 16
// blocks before), one run each 32.2 -> 29.0 against the power of two.
// Measured against that (pinned to two cores with taskset -c 2,3, the two forms in one binary chosen
// at start-up so that the layout is the same, alternately, the order swapped each round, 8 rounds
// unless said; load 3 to 9 from other jobs, realtime_factor 17 to 29 in these runs; worst ratio, old
// -> tried):
//   delays above 256 set just below their rings (a ring less 64) against half a ring and one: 0.978
//            -> 1.035 (higher in all 8), realtime_factor a median gain of 1.126; against the drawn
//            delays 1.007 -> 1.045 (higher in all 8), a gain of 1.038, and with a memory-heavy loop
//            on each of the two other cores 1.021 -> 1.069 (higher in all 8), a gain of 1.020 (5 of
//            8), although the delays are longer: a ring that its delay fills writes on lines it
//            read a block before. Not a form to keep as it stands: a ring of about the delay's
//            length reads the same samples while the delay holds (a glide only reads forward from
//            the old delay's place), but a glide sums its read place in double at the ring's own
//            places, so a ring of another length would round some glided samples differently. Left
//            to try: such a ring that keeps the power-of-two ring's places for the glide's sums and
//            maps them to its slots.
// Tried in the same round without gain: the cache-line demotion hint (cldemote) on each ring's lines
// once read (0.974 -> 0.942, realtime_factor 0.957, higher in 2 of 8; with a memory-heavy loop on
// each of the two other cores 0.985 -> 0.937, lower in all 8, 0.976) or instead on the lines written
// for delays of 2048 or more (1.002 -> 0.962 in 6 rounds, 0.933); the read side fetched without
// temporal locality (prefetchnta) one copy ahead (0.987 -> 0.881, 0.838) or just before its copy
// renders (0.977 -> 0.851, 0.840); the write side fetched for writing (prefetchw; the write flag of
// the compiler's prefetch emits the same prefetcht1 as the read side unless the target has the
// instruction): 1.014 -> 0.993 (lower in 7 of 8), 0.979. The output keeps its bits with each hint
// (hashed at the three kernel levels for worst, default and a mixed setting with streamed, unpanned
// and side-chained grains whose gains, copy counts and delays change every 6000 samples; blocks of
// 1, 17, 64 and 1024).
// Profile before (worst, the module and its comparison together, perf, cpu-clock, load about 7):
// warped read 22.3%, cross-fade ramps 7.9%, the comparison's sum 6.4%, the copies' loop 6.1% (46% of
// it on the two instructions after the ring fetches), the players' own steps 5.9%, the comparison's
// unpanned adds and copies 9.1%, panned grains 4.4% and pairs 5.0%, curve segments about 8% (and the
// comparison's compiles 1.9%), the copies' adds from their rings 2.2%, taking grains into the pools
// 1.9%.
// Tried without a measurable gain (pinned to two cores with taskset -c 2,3, the machine shared,
// load 2 to 9; the read's form alone and with the counts' kept the output's bits, hashed at the
// three kernel levels for worst, default and the mixed setting, blocks of 1, 17, 64 and 1024):
//   the AVX-512 warped read starting a pack's window at the smaller of its end lanes' places,
//            formed in scalar registers, instead of folding the 16 lanes to their least through
//            shuffles on the permutes' port (a pack dipping below both ends, as one default curve
//            does once a grain, goes the 8-wide way): the read alone over grains of 480 to 1000
//            samples at pitches -24..24 0.69 -> 0.61 ns a place (6 rounds), but the module alone
//            (worst, both at once, swapped each round) 0.97 (faster in 4 of 10) and 0.984 (13 of
//            30): in the module the read waits on its source rows more than on that port
//   the grains' reference counts moved by a load and a store instead of a locked read-modify-
//            write (only the voice's thread changes them): the players' taking of grains 2.5% ->
//            0.8% of the profile, the module alone 0.985 (4 of 10) and 0.992 (14 of 30) on top of
//            the read's form
//   both together: the module alone 1.043 (27 of 40), 1.022 (12 of 20) and 0.960 (23 of 60); the
//            benchmark alternately 0.972 (higher in 3 of 10), 1.016 (5 of 8) and 1.019 (8 of 16, the
//            rounds 0.66 to 1.46), both at once 0.938 (2 of 12) and 1.132 (10 of 12): the noise
//   the next copy's lines fetched after this copy's adds from its ring instead of before them
//            (0.935, slower in 9 of 10), or only their read side so, the write side before
//            (0.983, faster in 4 of 10)
//   the copy lines' region on the system's 2 MB pages (the fetches' stall is partly address
//            translation: some 300 ring pages a block): the module alone 1.07 (faster in 8 of 10)
//            with every region of 16 MB or more so, which also puts the grain pools' rows on
//            them (82 MB taken 3 s in), and 1.028 (11 of 20) with the copy lines alone; not kept
//            in any case: a large page's first touch zeroes 2 MB on the audio thread (the first
//            block after set-up touches some 40) after the system may have compacted memory.
// Profile before (worst, the module alone, perf, cpu-clock): warped read 19.6%, the copies' loop
// 13.4% (47% of it on the instructions after the lines' fetches), one panned grain 8.8%,
// cross-fades 7.1% and their entry 2.1%, panned pairs 6.5% and their entry 2.8%, adding the
// copies from their rings 6.3% (64% of it waiting for the ring's samples), the players' own
// steps 6.3%, taking grains into their pools 2.5% (half of it the locked count), curve segments
// about 8%.
// Measured when a copy delayed plainly rendered each channel straight into its line's ring (where
// the block lies in one stretch of the ring apart from the block taken) instead of into the
// scratch that was copied into the ring after (pinned to two cores with taskset -c 2,3, the
// binary before and after, medians; load 3 to 4, the machine shared, the figures moving by a
// third between runs):
//   alternately, the order swapped each round (10 rounds): worst a median gain of 1.066 within
//            the rounds (higher in 8), ratio 0.964 -> 0.972, realtime_factor 25.1 -> 24.7 as the
//            load moved; default 0.95 (higher in 4), ratio 0.934 -> 0.948 (its one copy renders
//            as before)
//   both binaries at once, one on each core, swapped each round (10 pairs): worst 1.017 (higher
//            in 6), ratio 0.967 -> 0.970; default 1.01
//   the module alone (worst, 40 s of audio a run, both at once, swapped): 1.055 (faster in 12 of
//            20 pairs); 1.031 (21 of 30) with the form tried below in both binaries
//   the copies into the rings (3.3% of the module's profile) fall to 0.7%. The output keeps its
//   bits (hashed at the three kernel levels for worst, default and a mixed setting with streamed,
//   unpanned and side-chained grains, its gains, copy counts and delays changed every 6000
//   samples; blocks of 1, 17, 64 and 1024).
// Profile before (worst, the module alone, perf, cpu-clock): warped read 25% (of its packs of 16,
// 86.9% lie within 32 samples, 5.6% within 64, and 7.5% go in two halves of 8: 6.7% because a
// window would pass the end of the grain's row, 0.85% spanning more than 64 samples), the copies'
// loop 12.6% (44% of it on the instructions after the lines' fetches), panned pairs 8.6%, one
// panned grain 7.8%, cross-fades 7.4%, adding the copies from their rings 6.9%, the players' own
// steps 5.0%, curve segments about 10%, the copies into the rings 3.3%.
// Tried in the same round without gain: the last packs of a grain (the 6.7% above) read at the
// AVX-512 level from windows of 32 or 64 whose loads stop at the row's end (masked loads) instead
// of in two halves of 8 (the same bits; the module alone 0.992, faster in 14 of 30 pairs; the read
// alone over grains of 480 to 1000 samples at pitches -24..24, 6 rounds: 0.83 to 0.96 -> 0.91 to
// 1.07 ns a place). With the copies rendering into their rings (the module alone, 30 pairs each):
// leaving out the fetches of the next copy's write side, which it now renders into (0.818, slower
// in all 30), and fetching them into the first-level cache (0.994, faster in 11).
// Measured when a group's players were given their settings only in blocks where they
// changed (instead of all 20 every block), a player formed a grain's gain factor again only
// when the gain differed from the last grain's, and the check for a streamed grain moved
// into the players' loop (pinned to two cores with taskset -c 12,13, medians):
//   alternately, the order swapped each round (12 rounds, load 4.5 to 7.8): worst
//            realtime_factor 30.5 -> 33.3, a median gain of 1.047 within the rounds (higher
//            in 8); ratio 0.990 -> 0.975, as the comparison's players run the same player code
//            and gained too
//   both binaries at once, one on each core, swapped each round (10 pairs, load about 4):
//            worst 31.1 -> 32.6, a median gain of 1.056 within the pairs (higher in 8)
//   default (6 rounds): 3.88k -> 4.67k, ratio 0.879 -> 0.954 (its one copy no longer pays
//            for the settings of the group's 20 players each block)
//   The output keeps its bits (hashed at the three kernel levels for worst, default, a mixed
//   setting with streamed and unpanned grains, one of short grains with random lengths, two
//   with gain ranges and settings changed every 6000 samples, and one with curves edited
//   while they play; blocks of 1, 17, 64 and 1024).
// Profile before (worst, the module alone, perf, cpu-clock): warped read 22%, the copies'
// loop 11%, panned pairs 9.6%, one panned grain 7.1%, cross-fades 6.4%, adding the copies 6.3%,
// curve evaluation 9.4% (the segment search 2.7%, fourth-order and linear segments), the
// players' own steps 6.2%, their grain preparation 2.0%, taking grains into their pools 1.8%
// (most of it the grains' reference counts), the settings 1.0%, the streamed-grain call 1.2%.
// A curve is compiled only when it changes: the players of a group share the compile of the
// synthesis that last compiled each curve, and over the worst row's 405k warped grain starts
// 345 compile, all in the first blocks; the compiles in the profile with the comparison are
// its own players', which compile each grain's curve.
// Tried in the same round without gain: keeping each group's 16 compiled curves in the voice
// and evaluating those for every grain rendered at once (the same bits; ratio 0.975 -> 0.93
// with their lists reserved for 32 points from the allocator, 0.965 with the lists' inline
// room: it compiles no less than the shared compiles, and where the forms' lists lie alone
// moves the time by several per cent).
// Measured when the AVX-512 level formed the cross-fade ramps sixteen a pass (pinned to two
// cores with taskset -c 12,13, the binary before and after alternately, the order swapped each
// round, medians; three sets as the machine's load moved):
//   busy, load 6 to 10 (14 rounds): worst realtime_factor 28.0 -> 29.2, engine 28.6 -> 29.9,
//            ratio 0.977 -> 0.981, a median gain of 1.033 within the rounds (higher in 9)
//   load 2 to 7 (10 rounds): worst 28.1 -> 30.8, engine 28.8 -> 31.3, gain 1.074 (higher in 7)
//   quiet (12 rounds): worst 36.2 -> 37.4, engine 37.3 -> 38.0, gain 1.007 (higher in 7)
//   default (6 rounds): 4.28k -> 4.43k, ratio 0.842 -> 0.854
//   over the 36 worst rounds a median gain of 1.017, higher in 23. The output keeps its bits
//   (hashed at the three kernel levels for worst, default, a mixed setting with streamed and
//   unpanned grains and one of short grains with random lengths, blocks of 1, 17, 64 and 1024).
// Profile before (worst, perf, cpu-clock; the module and its engine comparison together, the
// comparison's grains unpanned): warped read 18.5%, cross-fade ramps 7.1% (5.1% after), panned
// pairs 5.4%, one panned grain 3.5%, the comparison's unpanned copies and adds 8.6%, the
// players' own steps 8.9%, curve segments and their compiles about 12%. The ramps and the
// panned writes stall on the rows' loads (a synthesis' rows were last written two grains
// before), the warped read on the source's permuted loads and its stores into the rows; a
// grain's sample goes through memory three times (the read writes it, the ramp reads and
// writes it, the panned write reads it), the fade-in half while it is still in the first-level
// cache, the fade-out half from the second level or beyond.
// Tried in the same round without gain (worst realtime_factor, old -> tried, 6 to 10 rounds
// alternately): applying the ramps as the samples are played, faded into a small buffer on the
// way into the panned pair so that each is read from its row once (27.4 -> 26.1; only the
// fade-out so, 34.9 -> 33.7: the ramp costs the same where it runs, and rows read a block at a
// time wait longer than one pass over the whole fade); fetching a synthesis' rows before it
// renders (24.9 -> 22.2: 240 fetches at once fill the load buffers); fetching the lines the
// playing grains' rows hold for the next block into the second-level cache (34.3 -> 33.1);
// fetching the next copy's player, syntheses and row records with its delay lines (35.8 ->
// 36.0, ratio 0.98 -> 0.95).
// Measured when the next copy's delay-line places were fetched once the present copy had
// rendered instead of before (pinned to two cores with taskset -c 12,13, the binary before and
// after alternately, the order swapped each round, medians):
//   quiet, load 2 to 5 (8 rounds): worst ratio 0.978 -> 0.992 (higher in every round),
//            realtime_factor 36.6 -> 37.0, engine 37.3 -> 37.2
//   busy, load 5 to 6 with a build on the other cores (10 rounds): worst ratio 0.956 -> 0.978
//            (higher in every round), realtime_factor 30.3 -> 29.6 and engine 31.9 -> 30.2,
//            both moved by the load; default ratio 0.79 -> 0.82 (16 rounds) although its path
//            did not change (one copy fetches nothing): the two binaries' layout alone moves
//            the ratio that much, so the gain is about the size of that noise.
//   both binaries at once, one on each core, swapped each round (6 pairs, load about 1): worst
//            ratio 0.966 -> 0.991, realtime_factor a median gain of 1.07 within the pairs (0.84
//            to 1.14); default ratio 0.804 -> 0.830 with a median gain of 0.96. The output keeps
//            its bits (hashed at the three kernel levels for worst, default and a mixed setting,
//            blocks of 1, 17, 64 and 1024).
// Tried in the same round without gain (worst ratio, old -> tried): fetching the next copy's
// playing grain rows as well (0.97 -> 0.95, into either cache level); fetching two or three
// copies ahead (0.97 -> 0.96); fetching only the lines a block spans, or the read side into
// the first-level cache (no change); streaming stores into the rings (0.97 -> 0.88: the reads
// a delay later then come from memory); the one-grain panorama 16 elements a pass at AVX-512
// (no change; its loads straddle lines); each player's rows starting a different number of
// lines into their first page (no change). Without the lines' fetching the ratio is 0.74,
// fetching only the read or only the write side 0.85 to 0.88.
// Profile of the module alone (worst, perf, cpu-clock): warped read 21%, the grain writes
// through the panorama matrices 19%, the copies' loop 15% (half of it the fetches waiting),
// cross-fades 7.5%, adding the copies from their rings 4%, curve segments about 10%.
// The round before (AVX-512 machine, pinned to two cores with taskset -c 12,13, the binary
// before and after alternately, medians; the machine was shared, load about 8 on its 16 cores):
//   worst    realtime_factor 33.2 -> 37.6, engine 35.2 -> 36.8, ratio 0.941 -> 1.022 (12 rounds;
//            every run of the new binary 34.5 or more, of the old one 30.5 to 34.6)
//   default  realtime_factor 4.20k -> 4.17k, ratio 0.819 -> 0.878 (6 rounds; its code did not
//            change, and its engine figure 5.12k -> 4.75k moved with no change of the engine's
//            code either: the noise of the run)
// Busier, load 7 to 12 (12 rounds): worst 27.8 -> 29.4, ratio 0.927 -> 0.975; both binaries at
// once, one on each core, swapped each round: worst 27.1 -> 28.8, a median gain of 1.08 within
// the pairs (10 pairs), default 1.00 (8 pairs).
// What changed: at the AVX-512 level the warped reads take a pack of 16 places from two or
// four loads of 16 samples moved into the lanes by two-source permutes (where the 16 lie
// within 32 or 64 samples), two panned grains cross-fading are summed 16 elements a pass and
// the curves' linear and fourth-order segments give 16 values a pass; a copy delayed at a
// steady gain is added from its line's ring itself instead of copied out of it first. The
// output keeps its bits (hashed at the three kernel levels for worst, default and a mixed
// setting, blocks of 1, 17, 64 and 1024).
// Two rounds before (12 rounds, busier): worst 20.1 -> 24.4, ratio 0.879 -> 0.952, from reads of
// nearby places by permutes at AVX2, both channels faded a pass, the pair of panned grains in
// one pass, staggered rows and rings and the next copy's delay-line places fetched ahead.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/granular/MSeedcloudPlugin.h"

namespace {

using Clock = std::chrono::steady_clock;
using Grain = MSeedcloudProcessor::Grain;
constexpr int kBlock = 64;
constexpr double kSampleRate = 48000;

template <class P>
void Set(P& parameter, double value) {
  parameter.m_Value.m_Storage.Set(value);
  parameter.SetProcessing(value);
}

struct Stereo {
  std::vector<float> data[4];
  float* channels[4];
  Stereo() {
    for (int c = 0; c < 4; ++c) {
      data[c].assign(kBlock, 0.0f);
      channels[c] = data[c].data();
    }
  }
  void Fill(int block) {
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < kBlock; ++k) data[c][k] = float(std::sin(0.013 * (block * kBlock + k) * (c + 1)));
  }
};

// The comparison: the engine's players alone.
struct EngineOnly {
  explicit EngineOnly(int players, bool worst) : generators(players), lists(players) {
    engine.Initialize(0);
    engine.SetGrainSizeLimits(worst ? 480 : 2400, 0, 1.0);
    engine.InitializePipeline(pipeline, 2, 0);
    for (int i = 0; i < players; ++i) {
      auto& g = generators[i];
      g.m_Processor = &engine;
      g.m_CurveSet = &curves;
      g.m_TransformationMode = worst ? 1 : 0;
      g.m_PitchLow = worst ? -24 : 0;
      g.m_PitchHigh = worst ? 24 : 0;
      g.m_GrainLimit = 1;
      g.Initialize(2);
    }
  }
  void Block(float** in, float** out, float** sum) {
    engine.Process(pipeline, in, kBlock, 2, -1);
    for (int c = 0; c < 2; ++c) std::memset(sum[c], 0, kBlock * sizeof(float));
    for (size_t i = 0; i < generators.size(); ++i) {
      auto& list = lists[i];
      list.Clear(0, 0);
      for (int k = 0; k < pipeline.m_Finished.GetCount(); ++k) list.Add(pipeline.m_Finished[k]);
      generators[i].Process(list, out, kBlock, 2);
      for (int c = 0; c < 2; ++c)
        for (int k = 0; k < kBlock; ++k) sum[c][k] += out[c][k];
    }
  }
  MSeedcloudProcessor engine;
  MSeedcloudProcessor::Pipeline pipeline;
  MSeedcloudProcessor::GeneratorTransformations curves;
  std::vector<MSeedcloudProcessor::Generator> generators;
  std::vector<MPointerList<Grain>> lists;
};

std::unique_ptr<MSeedcloudPlugin> MakeModule(bool worst) {
  MPluginCreateParams params;
  params.m_Identity = "Glarvex";
  auto plugin = std::make_unique<MSeedcloudPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = kSampleRate;
  plugin->m_PreferredMaxBlockSize = kBlock;
  plugin->Setup();
  if (worst) {
    Set(plugin->grainSize, 0.01);
    for (auto& group : plugin->voiceParameters) {
      group.enable.m_Storage.Set(1);
      Set(group.copies, 20.0);
      Set(group.pitch, -24.0);
      Set(group.pitchRandom, 48.0);
      Set(group.copyMaxDelay, 1.0);
      Set(group.panRandom, 1.0);
      group.transformation.m_Value.m_Storage.Set(1);
    }
  }
  plugin->AnyChangeNotify();
  return plugin;
}

void BM_GranularModuleVoice(benchmark::State& state) {
  const bool worst = state.range(0) != 0;
  state.SetLabel(worst ? "4 groups x 20 copies, pitch +-24, random curves, 10 ms grains, delays to 1 s"
                       : "default voice");
  const int players = worst ? 80 : 1;
  auto plugin = MakeModule(worst);
  auto engine = std::make_unique<EngineOnly>(players, worst);
  Stereo in, out, scratch, sum;
  // Past the start, so that delay rings and grain pools have grown.
  for (int b = 0; b < int(kSampleRate / kBlock) + 16; ++b) {
    in.Fill(b);
    plugin->ProcessBasicPlugin(in.channels, out.channels, kBlock);
    engine->Block(in.channels, scratch.channels, sum.channels);
  }
  double own = 0, reference = 0;
  long long blocks = 0;
  constexpr int kRepeats = 8;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int r = 0; r < kRepeats; ++r) plugin->ProcessBasicPlugin(in.channels, out.channels, kBlock);
    auto t1 = Clock::now();
    for (int r = 0; r < kRepeats; ++r) engine->Block(in.channels, scratch.channels, sum.channels);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.channels[0]);
    benchmark::DoNotOptimize(sum.channels[0]);
    own += std::chrono::duration<double>(t1 - t0).count();
    reference += std::chrono::duration<double>(t2 - t1).count();
    blocks += kRepeats;
  }
  const double audio = blocks * kBlock / kSampleRate;
  state.counters["realtime_factor"] = audio / own;
  state.counters["engine_realtime_factor"] = audio / reference;
  state.counters["ratio"] = reference / own;
  state.counters["ns_per_copy_channel_sample"] = own / (double(blocks) * kBlock * 2 * players) * 1e9;
  plugin->DestroyPlugin();
}
BENCHMARK(BM_GranularModuleVoice)->Arg(0)->Arg(1)->MinTime(1.0);

}  // namespace
