#pragma once
// Kernel pointers and their dispatch.
//
// Every vector kernel is one free function with a fixed signature, compiled in three
// variants, and reached only through a global pointer that binds itself on first use:
//
//   MArray_Limit_FloatPtr            the pointer every caller calls through
//   MArray_Limit_Float_Dispatch      what the pointer holds until the first call
//   MArray_Limit_Float_Default       the plain variant (x86-64 baseline, 4 floats wide)
//   MArray_Limit_Float_AVX2          the AVX2 variant (8 floats wide, FMA, BMI2)
//   MArray_Limit_Float_AVX512        the level-9 entry: the AVX2 code compiled once more
//
// The dispatcher asks MSystemInformationBase::GetInstructionSet, stores the variant for the
// level (above 8 the AVX-512 entry, 8 the AVX2 variant, below 8 the Default one) into the
// pointer and calls it with the arguments unchanged. The pointer is one word loaded relaxed
// on every call (one plain load), so racing first calls, which all store the same variant,
// are no data race. Pointers are never reset; each binds independently.
//
// How to add a kernel family (follow the array kernels, MArrayKernels.h/.cpp and the
// MArray*.cxx sources):
//  1. In the family header, list the kernels in an X-macro, one entry per kernel:
//       X(name, return type, (parameters with names), (the same names as arguments))
//     and expand it with GLARVEX_DECLARE_KERNEL. Put the manual of each kernel (what it
//     computes, aliasing, counts of 0 or less) in a comment above its entry.
//  2. In one .cpp of the folder (built once), include the header and expand the list with
//     GLARVEX_DEFINE_KERNEL: this defines every pointer and dispatcher.
//  3. Write the computation in a .cxx source of the folder. It is compiled three times
//     (cmake/Kernels.cmake); include "dsp/kernels/MVectorize.h" first, put all helpers and
//     processors inside `namespace GLARVEX_KERNEL_NS { ... }`, and define each entry outside
//     it as `ret GLARVEX_KERNEL_ENTRY(name)(parameters) { ... }`, which becomes name_Default,
//     name_AVX2 or name_AVX512. Write the arithmetic once over the pack types of
//     MVectorize.h (F1/VF4/VF8, D1/VD2/VD4) and let the loop templates pick the widths;
//     MFma fuses only in the AVX2 builds. Call no std:: template or inline library function
//     from a .cxx (std::min, std::floor, ...): an out-of-line copy compiled with AVX could be
//     chosen by the linker for the Default variant too. Use the pack helpers or plain C
//     library calls.
//  4. Add the family's pointers to the dispatch test and its kernels to the cross-variant
//     table in tests/dsp/kernels (Default against the plain reference, AVX2 against the
//     fused one, AVX512 equal to AVX2).
// Kernels that use other kernels call them through their pointers, never a variant.
#include <atomic>

#include "kernel/MSystemInformation.h"

// The pointer of one kernel: one function pointer word that can be called like the kernel
// itself. Only the kernel's dispatcher (and tests that pin a variant) store into it.
//
// A call through it must stay inside the variant that makes it. Family sources include this
// header in every variant, so any inline function or template it gives them is compiled once
// per instruction set under one name, and the linker keeps only one of those copies for the
// whole program: a Default kernel calling an out-of-line copy (as an unoptimised build does)
// could land in the AVX2 build of it. So the members are forced inline, which the compiler
// does at every optimisation level or refuses to compile, and their bodies call nothing: the
// word is read and written with the compiler's atomic built-ins, which expand in place (no
// std::atomic member or std::forward instance in between), and the arguments are passed on
// with casts. tests/dsp/kernels/check_default_without_avx.py reads the linked binaries for
// anything a Default kernel reaches that holds AVX code.
template <typename Fn>
class MKernelPointer;

template <typename Ret, typename... Params>
class MKernelPointer<Ret (*)(Params...)> {
 public:
  using Fn = Ret (*)(Params...);

  constexpr explicit MKernelPointer(Fn dispatcher) noexcept : m_Bound(dispatcher) {}
  MKernelPointer(const MKernelPointer&) = delete;
  MKernelPointer& operator=(const MKernelPointer&) = delete;

  // [any-thread, lock-free] Calls the bound variant (or the dispatcher before the first
  // call): one relaxed load, so racing first calls, which all store the same variant, are
  // no data race.
  [[gnu::always_inline]] Ret operator()(Params... args) const {
    return __atomic_load_n(&m_Bound, __ATOMIC_RELAXED)(static_cast<Params&&>(args)...);
  }
  // [any-thread, lock-free] The bound variant, or the dispatcher while unbound.
  [[gnu::always_inline]] Fn load(std::memory_order order = std::memory_order_seq_cst) const noexcept {
    return __atomic_load_n(&m_Bound, static_cast<int>(order));
  }
  // [any-thread, lock-free] Binds a variant (the dispatcher, or a test pinning one).
  [[gnu::always_inline]] void store(Fn bound, std::memory_order order = std::memory_order_seq_cst) noexcept {
    __atomic_store_n(&m_Bound, bound, static_cast<int>(order));
  }

 private:
  Fn m_Bound;
};

// [any-thread] The variant for the processor's level; used by the dispatchers.
template <typename Fn>
inline Fn MKernelChooseVariant(Fn defaultVariant, Fn avx2Variant, Fn avx512Entry) {
  const int level = MSystemInformationBase::GetInstructionSet();
  if (level > 8) return avx512Entry;
  if (level == 8) return avx2Variant;
  return defaultVariant;
}

// Declares a kernel's function type name_Fn, its four entries and its pointer namePtr.
#define GLARVEX_DECLARE_KERNEL(name, ret, params, args) \
  using name##_Fn = ret(*) params;                      \
  ret name##_Dispatch params;                           \
  ret name##_Default params;                            \
  ret name##_AVX2 params;                               \
  ret name##_AVX512 params;                             \
  extern MKernelPointer<name##_Fn> name##Ptr;

// Defines a kernel's pointer (statically initialised to the dispatcher) and its dispatcher.
#define GLARVEX_DEFINE_KERNEL(name, ret, params, args)                                     \
  constinit MKernelPointer<name##_Fn> name##Ptr{&name##_Dispatch};                          \
  ret name##_Dispatch params {                                                              \
    const name##_Fn chosen = MKernelChooseVariant<name##_Fn>(&name##_Default, &name##_AVX2, \
                                                             &name##_AVX512);               \
    name##Ptr.store(chosen, std::memory_order_relaxed);                                     \
    return chosen args;                                                                     \
  }
