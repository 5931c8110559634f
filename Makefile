# Glarvex build entry points.
#   make test   install what is missing, build, run every test (Release with g++, and
#               ASan+UBSan with clang, which also runs the fuzz targets briefly), and every
#               test once more in a tree built at -O3 (CMake's own Release flags); the
#               ThreadSanitizer race tests run in both g++ trees, the race run of the whole
#               plug-in library (its ThreadSanitizer copy) only in the Release tree
#   make test-debug  every test once more in a Debug tree (g++ -O0 -g, no sanitizer), where
#               no inlining hides what a test depends on; not part of `make test`
#   make bench  build and run the benchmarks (Release), ending with one table: each module
#               benchmark beside its lsp-plugins comparator (real-time factors, ratio)
#   make demo   build and run the plug-in's main job through the test host
#   make install    build the plug-in and copy it where Linux hosts look for plug-ins:
#               the VST2 library into ~/.vst and the VST3 bundle into ~/.vst3, or, with
#               PREFIX=/usr/local (for all users), into $(PREFIX)/lib/vst and
#               $(PREFIX)/lib/vst3; DESTDIR is put in front of either, for packaging
#   make uninstall  remove what install copied (same PREFIX), and the plug-in folders
#               when that leaves them empty

JOBS       ?= $(shell nproc)
RELEASE    := build/release
SANITIZE   := build/sanitize
# The -O3 tree: everything but the benchmarks, every test run. -O3 vectorises and inlines
# more than -O2: it once reordered a kernel's loads and stores of words and floats that
# overlap, and it inlines and devirtualises more of the library's lock code, which is where
# the race detector once lost sight of what the locks order. It leaves out the
# ThreadSanitizer copy of the plug-in library: all of that is instrumented, locks included,
# and it is the longest build of the race tests. Another tree with other flags, for example:
#   make test-o3 O3=build/o3-native O3_FLAGS="-O3 -march=native -g1 -DNDEBUG"
O3         ?= build/o3
O3_FLAGS   ?= -O3 -g1 -DNDEBUG
# The Debug tree: the code as a debugger sees it, nothing inlined unless it is forced; the
# kernel tests run once more there with the plain kernel variant chosen for every pointer.
# It leaves out the ThreadSanitizer copy of the plug-in library, as the -O3 tree does.
DEBUG      ?= build/debug
CMAKE_GEN  := -G Ninja
CTEST_ARGS ?=

# Where install copies to, and the tree it copies from (the Release tree unless told).
PREFIX     ?=
BUILD      ?= $(RELEASE)
ifeq ($(PREFIX),)
VST2_DIR   := $(HOME)/.vst
VST3_DIR   := $(HOME)/.vst3
else
VST2_DIR   := $(PREFIX)/lib/vst
VST3_DIR   := $(PREFIX)/lib/vst3
endif

.PHONY: all bootstrap release sanitize o3 test test-release test-o3 test-sanitize bench demo install uninstall clean

all: release

bootstrap:
	@scripts/bootstrap

$(RELEASE)/build.ninja: | bootstrap
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g1 -DNDEBUG" \
	  -DCMAKE_C_FLAGS_RELEASE="-O2 -g1 -DNDEBUG" -DGLARVEX_BENCH=ON

$(SANITIZE)/build.ninja: | bootstrap
	cmake -S . -B $(SANITIZE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DGLARVEX_SANITIZE=ON -DGLARVEX_FUZZ=ON

$(O3)/build.ninja: | bootstrap
	cmake -S . -B $(O3) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS_RELEASE="$(O3_FLAGS)" \
	  -DCMAKE_C_FLAGS_RELEASE="$(O3_FLAGS)" -DGLARVEX_RACE_LIBRARY=OFF

$(DEBUG)/build.ninja: | bootstrap
	cmake -S . -B $(DEBUG) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g" \
	  -DCMAKE_C_FLAGS_DEBUG="-O0 -g" -DGLARVEX_RACE_LIBRARY=OFF

release: bootstrap $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

sanitize: bootstrap $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)

o3: bootstrap $(O3)/build.ninja
	cmake --build $(O3) -j $(JOBS)

test-release: release o3
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	cd $(O3) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

.PHONY: debug test-debug
debug: bootstrap $(DEBUG)/build.ninja
	cmake --build $(DEBUG) -j $(JOBS)

test-o3: o3
	cd $(O3) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

test-sanitize: sanitize
	cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

test-debug: debug
	cd $(DEBUG) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

test: test-release test-sanitize
	@echo "build/ holds $$(du -sh build | cut -f1) on disk"

# The Release build also compiles the benchmarks, so a broken one shows in `make test`;
# their executables are linked here.
bench: release
	cmake --build $(RELEASE) -j $(JOBS) --target glarvex_benchmarks
	@dpkg -s lsp-plugins-vst >/dev/null 2>&1 || apt-get install -y lsp-plugins-vst
	@rm -rf $(RELEASE)/bench-results && mkdir -p $(RELEASE)/bench-results
	@for b in $(RELEASE)/bench/*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then echo "== $$b"; "$$b" --benchmark_min_time=0.2 \
	    --benchmark_out=$(RELEASE)/bench-results/$$(basename "$$b").json --benchmark_out_format=json || exit 1; fi; \
	done
	@echo "== ours over LSP (real-time factors, same run)"
	@python3 scripts/bench_table.py $(RELEASE)/bench-results

# The test host loads the built library like a VST2 host, prints what the plug-in reports
# and renders five seconds of a generated test signal through it into demo/out.wav, offline
# (as a host bouncing to a file does), moving two macro controls on the way. Then it opens
# the VST3 editor as a Linux host does, in a window of its own on a private virtual X
# server, and saves what the editor painted as demo/editor.png; with the editor still open
# it makes the same two macro moves through the host, audio running, and saves what the
# editor shows then as demo/editor-moved.png.
demo: release
	@mkdir -p demo
	$(RELEASE)/tools/glarvex-host/glarvex-host --info --seconds 5 --offline \
	  --param 0=0.5@48000 --param 45=0.8@144000 --output demo/out.wav $(RELEASE)/libGlarvex.so
	sox demo/out.wav -n stats
	sox demo/out.wav -n spectrogram -x 1200 -y 513 -t "demo/out.wav" -o demo/spectrum.png
	xvfb-run -a -s "-screen 0 1920x1200x24" $(RELEASE)/tools/glarvex-host/glarvex-host --format vst3 \
	  --param 0=0.5@48000 --param 45=0.8@144000 \
	  --editor-png demo/editor.png --editor-moved-png demo/editor-moved.png $(RELEASE)/Glarvex.vst3

# Only the library and its bundle are built here, not the tests. install(1) replaces a file
# by a new one, so a host that has the old library loaded keeps running on it.
install: $(if $(wildcard $(BUILD)/build.ninja),,$(BUILD)/build.ninja)
	cmake --build $(BUILD) -j $(JOBS) --target Glarvex
	install -d "$(DESTDIR)$(VST2_DIR)" "$(DESTDIR)$(VST3_DIR)/Glarvex.vst3/Contents/x86_64-linux" \
	  "$(DESTDIR)$(VST3_DIR)/Glarvex.vst3/Contents/Resources"
	install -m 0755 $(BUILD)/libGlarvex.so "$(DESTDIR)$(VST2_DIR)/libGlarvex.so"
	install -m 0755 $(BUILD)/Glarvex.vst3/Contents/x86_64-linux/Glarvex.so \
	  "$(DESTDIR)$(VST3_DIR)/Glarvex.vst3/Contents/x86_64-linux/Glarvex.so"
	@echo "VST2: $(DESTDIR)$(VST2_DIR)/libGlarvex.so"
	@echo "VST3: $(DESTDIR)$(VST3_DIR)/Glarvex.vst3"

uninstall:
	rm -f "$(DESTDIR)$(VST2_DIR)/libGlarvex.so"
	rm -rf "$(DESTDIR)$(VST3_DIR)/Glarvex.vst3"
	rmdir --ignore-fail-on-non-empty "$(DESTDIR)$(VST2_DIR)" "$(DESTDIR)$(VST3_DIR)" 2>/dev/null || true
	$(if $(PREFIX),rmdir --ignore-fail-on-non-empty "$(DESTDIR)$(PREFIX)/lib" 2>/dev/null || true)

clean:
	rm -rf build
