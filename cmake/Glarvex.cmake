# Build helpers shared by every folder.

# Adds every child folder that has a CMakeLists.txt, so a new folder joins the build
# without touching its parent.
macro(glarvex_add_subdirs)
  file(GLOB _glarvex_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _glarvex_children)
  foreach(_child IN LISTS _glarvex_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Adds this folder's .cpp and .c files to glarvex_core.
macro(glarvex_add_folder_sources)
  file(GLOB _glarvex_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_glarvex_sources)
    target_sources(glarvex_core PRIVATE ${_glarvex_sources})
  endif()
endmacro()

# Our stand-ins for the vendor vector libraries are plain loops: g++ at -O2 vectorises only
# loops whose trip count it knows, so these folders ask for the full vectoriser.
macro(glarvex_vectorise_folder_sources)
  if(_glarvex_sources AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${_glarvex_sources} TARGET_DIRECTORY glarvex_core
                                PROPERTIES COMPILE_OPTIONS "-ftree-vectorize;-fvect-cost-model=dynamic")
  endif()
endmacro()

# glarvex_add_test(<name> LABELS <label...> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest binary, one CTest entry, labelled by the src/ folder it tests. The framework
# comes from the shared glarvex_core_shared, so the binary holds only the test's own code.
function(glarvex_add_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE glarvex_core_shared glarvex_test_main GTest::gtest ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600)
endfunction()

# glarvex_audio_thread_guard(<target> [SOURCES <files...>])
# Builds the audio-thread guard into a test binary (or a test copy of the plug-in library):
# the lock sources, and any further sources given (the adapters' process entries), are
# compiled into the target itself with GLARVEX_AUDIO_THREAD_GUARD, so its copies stand in
# for glarvex_core's (the linker never pulls the library's copies of objects the target
# defines itself). The test binary includes support/CountingAllocator.h, which defines the
# guard's counters; the shipped library never has the calls.
function(glarvex_audio_thread_guard target)
  cmake_parse_arguments(G "" "" "SOURCES" ${ARGN})
  target_sources(${target} PRIVATE
    ${CMAKE_SOURCE_DIR}/src/kernel/MLock.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/spinlock/OSSpinLock.cpp
    ${G_SOURCES})
  target_compile_definitions(${target} PRIVATE GLARVEX_AUDIO_THREAD_GUARD=1)
endfunction()

# Sets GLARVEX_HAS_TSAN (cached) when the compiler builds and links with ThreadSanitizer.
macro(glarvex_check_tsan)
  if(NOT DEFINED GLARVEX_HAS_TSAN)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=thread)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=thread)
    check_cxx_source_compiles("int main() { return 0; }" GLARVEX_HAS_TSAN)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  endif()
endmacro()

# glarvex_add_race_test(<name> LABELS <label...> SOURCES <files...>)
# A test binary whose own sources are built with ThreadSanitizer; the rest of the framework
# comes uninstrumented from glarvex_core (the linker never pulls the library's copies of
# objects the binary defines itself). It links the archive and not the shared framework: a
# shared one would bring a second, uninstrumented copy of each compiled-in file, whose
# globals the binary's copies would only partly take over. The detector sees what the locks
# order from either kind of code only because the locks announce it themselves
# (platform/spinlock/RaceDetector.h): any other ordering the library's own atomics make stays
# invisible to it. ThreadSanitizer cannot share a binary with the address sanitizer, so only
# the build without it gets these tests, and none where the compiler lacks ThreadSanitizer.
# Each carries the label `race` and belongs to the target glarvex_race_tests. Sets
# <name>_CREATED in the caller's scope when the target exists.
function(glarvex_add_race_test name)
  cmake_parse_arguments(R "" "" "LABELS;SOURCES" ${ARGN})
  if(GLARVEX_SANITIZE)
    return()
  endif()
  glarvex_check_tsan()
  if(NOT GLARVEX_HAS_TSAN)
    return()
  endif()
  find_package(Threads REQUIRED)
  add_executable(${name} ${R_SOURCES})
  # The tests' folder too, as the shared test main gives the other test binaries.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=thread)
  target_link_options(${name} PRIVATE -fsanitize=thread)
  target_link_libraries(${name} PRIVATE glarvex_core GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${R_LABELS};race" TIMEOUT 600 ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
  if(TARGET glarvex_race_tests)
    add_dependencies(glarvex_race_tests ${name})
  endif()
  set(${name}_CREATED TRUE PARENT_SCOPE)
endfunction()

# glarvex_add_race_library(<name> [SOURCES <files...>])
# A copy of the plug-in library with every file of the framework compiled with
# ThreadSanitizer (the race tests instrument only their own sources, so they cannot see what
# the library's threads do to each other's data), for a race test that loads it as a host
# does. The further sources join it with the same flags. The vector kernels come
# uninstrumented from the archive: they only compute over buffers their callers hand them.
# Call it from the top folder, where the library's per-file properties (the generated
# product header's folder among them) apply. Built where glarvex_add_race_test builds, and
# only with GLARVEX_RACE_LIBRARY (on by default; a second tree, like the Makefile's -O3
# one, leaves it out, it takes the longest to build). Sets <name>_CREATED in
# the caller's scope when the target exists.
option(GLARVEX_RACE_LIBRARY "Build a ThreadSanitizer copy of the plug-in library for its race test" ON)
function(glarvex_add_race_library name)
  cmake_parse_arguments(L "" "" "SOURCES" ${ARGN})
  if(GLARVEX_SANITIZE OR NOT GLARVEX_RACE_LIBRARY OR NOT (GLARVEX_TESTS OR GLARVEX_FUZZ))
    return()
  endif()
  glarvex_check_tsan()
  if(NOT GLARVEX_HAS_TSAN)
    return()
  endif()
  get_target_property(_sources glarvex_core SOURCES)
  list(FILTER _sources EXCLUDE REGEX "^\\$<TARGET_OBJECTS:")
  add_library(${name} SHARED ${_sources} ${L_SOURCES})
  # Usage requirements from the archive, which also lends the kernels' objects.
  target_link_libraries(${name} PRIVATE glarvex_core)
  add_dependencies(${name} glarvex_product_data)
  target_compile_options(${name} PRIVATE -fno-semantic-interposition -fsanitize=thread)
  # The runtime comes from the executable that loads the library.
  target_link_options(${name} PRIVATE -fsanitize=thread
                      -Wl,--version-script=${CMAKE_SOURCE_DIR}/src/hosts/exports.map)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/hosts/exports.map)
  set(${name}_CREATED TRUE PARENT_SCOPE)
endfunction()

# glarvex_add_fuzzer(<name> SOURCES <files...>)
# A libFuzzer target, built only in the clang sanitizer build, on the shared framework (its
# coverage counters register per loaded library). CTest first replays every
# kept input under tests/fuzz/corpus/<name>/ (inputs that once crashed stay there as
# regression cases), then fuzzes for a few seconds.
function(glarvex_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT GLARVEX_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE glarvex_core_shared ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  set(scratch ${CMAKE_BINARY_DIR}/fuzz-scratch/${name})
  file(MAKE_DIRECTORY ${corpus} ${scratch})
  if(NOT DEFINED GLARVEX_FUZZ_SECONDS)
    set(GLARVEX_FUZZ_SECONDS 8)
  endif()
  add_test(NAME ${name}_regressions COMMAND ${name} -runs=0 ${corpus})
  # A unit counts as hung after 30 s: large valid images take seconds under the sanitizers on
  # a machine busy with the rest of the suite, and a real hang still shows.
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${GLARVEX_FUZZ_SECONDS}
           -timeout=30 -rss_limit_mb=2048 -print_final_stats=0 ${scratch} ${corpus})
  set_tests_properties(${name}_regressions ${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()

# glarvex_add_bench(<name> SOURCES <files...>)
# Benchmarks link the archive, as the plug-in library does: they measure the code as shipped.
# Their code compiles in every Release build (the object library <name>_code, which takes
# what the benchmark's sources need: link libraries and definitions go there), so a broken
# benchmark shows in `make test`; the executables, each with its own copy of the framework,
# are linked only for a benchmark run (the target glarvex_benchmarks).
function(glarvex_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_code OBJECT ${B_SOURCES})
  target_link_libraries(${name}_code PUBLIC glarvex_core benchmark::benchmark ${B_LIBS})
  add_executable(${name} EXCLUDE_FROM_ALL)
  target_link_libraries(${name} PRIVATE ${name}_code benchmark::benchmark_main)
  add_dependencies(glarvex_benchmarks ${name})
  # Each benchmark holds its own copy of the framework (the shared one would change what is
  # measured: calls and thread-locals across a library boundary). A profile of one needs its
  # function names only, so its debug sections are left out of the link (89 copies of them
  # took a gigabyte); -DGLARVEX_BENCH_DEBUG=ON keeps them, packed, for line-level profiles.
  if(GLARVEX_BENCH_DEBUG)
    target_link_options(${name} PRIVATE -Wl,--compress-debug-sections=zlib)
  else()
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()
