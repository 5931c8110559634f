# Three-variant build of the vector kernels.
#
# glarvex_add_kernel_family(<family.cxx>...)
#   Compiles each family source three times into glarvex_core, once per variant:
#     Default  the x86-64 baseline (SSE2), chosen below the AVX2 level
#     AVX2     -mavx2 -mfma -mbmi2
#     AVX512   the AVX2 flags again: the level-9 entries run the AVX2 code, bit for bit
#   Each build sees GLARVEX_KERNEL_VARIANT_<name> and, through dsp/kernels/MVectorize.h, puts
#   its code into a namespace of its own and its entry points under the suffix _<name>, so
#   no inline or template instance compiled for one instruction set can be merged by the
#   linker into another variant. -ffp-contract=off everywhere: the compiler must not fuse
#   a·b + c on its own, the kernels choose where a fused multiply-add happens. The AVX2
#   builds start their loops on 64-byte lines: a short vector loop straddling two lines
#   fetches both on every turn and ran a third slower than the same instructions aligned.
#   Family sources end in .cxx so that glarvex_add_folder_sources does not also compile
#   them once with the library's flags.
#
# The objects of each variant are in the object library glarvex_kernels_<variant>; the
# tests disassemble the Default ones to prove they hold no AVX instruction.

set(GLARVEX_KERNEL_VARIANTS Default AVX2 AVX512)
# -mno-avx keeps the baseline variant free of AVX also in a tree built for its own machine
# (-march=native), where the library's flags would otherwise enable it.
set(GLARVEX_KERNEL_FLAGS_Default -ffp-contract=off -mno-avx)
set(GLARVEX_KERNEL_FLAGS_AVX2 -mavx2 -mfma -mbmi2 -ffp-contract=off -falign-loops=64)
set(GLARVEX_KERNEL_FLAGS_AVX512 -mavx2 -mfma -mbmi2 -ffp-contract=off -falign-loops=64)

function(glarvex_add_kernel_family)
  foreach(_variant IN LISTS GLARVEX_KERNEL_VARIANTS)
    set(_lib glarvex_kernels_${_variant})
    if(NOT TARGET ${_lib})
      add_library(${_lib} OBJECT)
      target_include_directories(${_lib} PRIVATE ${CMAKE_SOURCE_DIR}/src)
      # Visibility as for the rest of glarvex_core, whose archive these objects join.
      target_compile_options(${_lib} PRIVATE -fno-semantic-interposition
                             ${GLARVEX_KERNEL_FLAGS_${_variant}})
      target_sources(glarvex_core PRIVATE $<TARGET_OBJECTS:${_lib}>)
    endif()
    foreach(_src IN LISTS ARGN)
      get_filename_component(_abs ${_src} ABSOLUTE)
      get_filename_component(_name ${_src} NAME_WE)
      set(_out ${CMAKE_BINARY_DIR}/kernel-variants/${_name}_${_variant}.cpp)
      file(CONFIGURE OUTPUT ${_out} CONTENT
           "// Generated: the ${_variant} build of ${_name}.\n#define GLARVEX_KERNEL_VARIANT_${_variant} 1\n#include \"${_abs}\"\n")
      set_source_files_properties(${_out} PROPERTIES OBJECT_DEPENDS ${_abs})
      target_sources(${_lib} PRIVATE ${_out})
    endforeach()
  endforeach()
endfunction()
