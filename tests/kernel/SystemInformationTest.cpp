#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/MFreshPages.h"
#include "kernel/MSystemInformation.h"
#include "platform/cpu/CpuLevel.h"
#include "platform/pthread/QualityOfService.h"
#include "platform/vm/VirtualMemory.h"

namespace {

// A report of a processor with everything up to AVX2 (with FMA and BMI2) and AVX-512 state.
PlatformCpuReport FullReport() {
  PlatformCpuReport r;
  r.maxLeaf = 13;
  r.leaf1Edx = (1u << 0) | (1u << 15) | (1u << 23) | (1u << 24) | (1u << 25) | (1u << 26);
  r.leaf1Ecx = (1u << 0) | (1u << 9) | (1u << 12) | (1u << 19) | (1u << 20) | (1u << 23) | (1u << 27) | (1u << 28);
  r.xcr0 = 0x7 | 0xE0;
  r.leaf7Ebx = (1u << 5) | (1u << 8);
  r.leaf13Eax = (1u << 5) | (1u << 6);
  return r;
}

TEST(InstructionSet, LevelsFromInjectedReports) {
  PlatformCpuReport r = FullReport();
  EXPECT_EQ(PlatformInstructionSetFromReport(r), 9);
  r.leaf13Eax = 1u << 5;
  EXPECT_EQ(PlatformInstructionSetFromReport(r), 8) << "AVX2 without both leaf-13 bits";
  r.leaf13Eax = 1u << 6;
  EXPECT_EQ(PlatformInstructionSetFromReport(r), 8);
  r = FullReport();
  r.xcr0 &= ~uint64_t(4);
  EXPECT_EQ(PlatformInstructionSetFromReport(r), 6) << "AVX state not enabled by the system";
  r = FullReport();
  r.maxLeaf = 0;
  EXPECT_EQ(PlatformInstructionSetFromReport(r), 0);
  r = FullReport();
  r.leaf1Ecx &= ~(1u << 20);
  EXPECT_EQ(PlatformInstructionSetFromReport(r), 5);
}

TEST(InstructionSet, RealMachineLevelIsDetectedAndCached) {
  const int level = MSystemInformationBase::GetInstructionSet();
  EXPECT_EQ(level, PlatformInstructionSetFromReport(PlatformReadCpuReport()));
  EXPECT_GE(level, 2) << "every x86-64 processor has SSE2";
  EXPECT_EQ(MSystemInformationBase::GetInstructionSet(), level);
}

TEST(SystemInformation, CpuCountIsTheSystemsOrTheInjectedOne) {
  EXPECT_EQ(MSystemInformation::GetCPUCount(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  PlatformForceHardwareThreadCount(12);
  EXPECT_EQ(MSystemInformation::GetCPUCount(), 12);
  PlatformForceHardwareThreadCount(0);
}

TEST(VirtualMemory, ReserveRoundsToPagesAndRefusesEmptySizes) {
  EXPECT_EQ(MVirtualReserve(0), nullptr);
  EXPECT_EQ(MVirtualReserve(-5), nullptr);
  void* one = MVirtualReserve(1);
  ASSERT_NE(one, nullptr);
  const long long page = MVirtualBlockSize;
  EXPECT_EQ(page, sysconf(_SC_PAGESIZE));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % page, 0u);
  std::memset(one, 0xAB, static_cast<size_t>(page));  // the whole page is there
  MVirtualFree(one, 1);
  MVirtualFree(nullptr, 100);
}

TEST(VirtualMemory, AllocGivesBackOnlyWholePagesInsideTheRange) {
  const long long page = sysconf(_SC_PAGESIZE);
  unsigned char* region = static_cast<unsigned char*>(MVirtualReserve(4 * page));
  ASSERT_NE(region, nullptr);
  std::memset(region, 0x5A, static_cast<size_t>(4 * page));
  MVirtualAlloc(region, 0, 3 * page);  // end 0: nothing
  EXPECT_EQ(region[0], 0x5A);
  // Bytes from 10 to 3 pages - 10: only page 1 lies wholly inside, so only it is dropped.
  MVirtualAlloc(region, 3 * page - 10, 10);
  EXPECT_EQ(region[10], 0x5A) << "live bytes before the range start stay";
  EXPECT_EQ(region[page - 1], 0x5A);
  EXPECT_EQ(region[page], 0x00);
  EXPECT_EQ(region[2 * page - 1], 0x00);
  EXPECT_EQ(region[2 * page], 0x5A) << "live bytes of the partly covered last page stay";
  EXPECT_EQ(region[3 * page - 11], 0x5A);
  MVirtualFree(region, 4 * page);
}

// Which of a region's first pages are resident.
std::vector<int> Resident(void* region, int pages) {
  std::vector<unsigned char> flags(static_cast<size_t>(pages));
  EXPECT_EQ(mincore(region, static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE)), flags.data()), 0);
  std::vector<int> resident;
  for (unsigned char f : flags) resident.push_back(f & 1);
  return resident;
}

TEST(VirtualMemory, PopulateBacksEveryPageTheRangeTouchesAndKeepsTheirBytes) {
  const long long page = sysconf(_SC_PAGESIZE);
  unsigned char* region = static_cast<unsigned char*>(MVirtualReserve(6 * page));
  ASSERT_NE(region, nullptr);
  region[page + 7] = 0x5A;  // page 1 written before
  EXPECT_EQ(Resident(region, 6), (std::vector<int>{0, 1, 0, 0, 0, 0}));
  // Bytes from the middle of page 1 to the first byte of page 3: pages 1 to 3, partly
  // covered ones included (the audio thread writes all of such a page's bytes it owns).
  EXPECT_TRUE(MVirtualPopulate(region, 3 * page + 1, page + 100));
  EXPECT_EQ(Resident(region, 6), (std::vector<int>{0, 1, 1, 1, 0, 0}));
  EXPECT_EQ(region[page + 7], 0x5A) << "populating keeps what a page holds";
  EXPECT_EQ(region[2 * page], 0x00);
  EXPECT_TRUE(MVirtualPopulate(region, 0, 0)) << "an empty range asks nothing";
  EXPECT_TRUE(MVirtualPopulate(nullptr, page, 0));
  EXPECT_EQ(Resident(region, 6), (std::vector<int>{0, 1, 1, 1, 0, 0}));
  MVirtualFree(region, 6 * page);
}

// What the system was asked to back, in place of the system (which it asks in turn, unless
// told to answer an error).
struct PopulateCalls {
  std::vector<std::pair<uintptr_t, long long>> ranges;
  int answer = 0;
};
PopulateCalls* g_Calls = nullptr;

int RecordPopulate(void* pages, long long size) {
  g_Calls->ranges.emplace_back(reinterpret_cast<uintptr_t>(pages), size);
  if (g_Calls->answer != 0) return g_Calls->answer;
  return madvise(pages, static_cast<size_t>(size), MADV_POPULATE_WRITE) == 0 ? 0 : errno;
}

class PopulateHook {
 public:
  explicit PopulateHook(PopulateCalls& calls) {
    g_Calls = &calls;
    PlatformSetPopulateHook(&RecordPopulate);
  }
  ~PopulateHook() {
    PlatformSetPopulateHook(nullptr);
    g_Calls = nullptr;
  }
};

TEST(VirtualMemory, FreshPagesPopulateTheirRoomOrItsFirstBytes) {
  const long long page = sysconf(_SC_PAGESIZE);
  MFreshPages pages;
  pages.Populate();  // no room yet: nothing
  pages.Reserve(5 * page);
  EXPECT_EQ(Resident(pages.Get(), 5), (std::vector<int>{0, 0, 0, 0, 0}));
  pages.Populate(page + 1);
  EXPECT_EQ(Resident(pages.Get(), 5), (std::vector<int>{1, 1, 0, 0, 0}));
  pages.Populate();
  EXPECT_EQ(Resident(pages.Get(), 5), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(pages.Get()[3 * page], 0) << "still zeros";
}

// A room asks the system once for each page, however often its owners' set-ups populate it;
// a new room, and one whose backing failed, ask again.
TEST(VirtualMemory, FreshPagesAskTheSystemOnceForEachPage) {
  const long long page = sysconf(_SC_PAGESIZE);
  PopulateCalls calls;
  PopulateHook hook(calls);
  MFreshPages pages;
  pages.Reserve(5 * page);
  const auto base = reinterpret_cast<uintptr_t>(pages.Get());
  pages.Populate(page + 1);
  pages.Populate(page);
  pages.Populate();
  pages.Populate();
  using Ranges = std::vector<std::pair<uintptr_t, long long>>;
  // The second page was partly backed: the rest starts on it.
  EXPECT_EQ(calls.ranges, (Ranges{{base, 2 * page}, {base + page, 4 * page}}));
  calls.ranges.clear();
  pages.Reserve(3 * page);
  calls.answer = ENOMEM;
  EXPECT_FALSE(pages.TryPopulate());
  calls.answer = 0;
  EXPECT_TRUE(pages.TryPopulate());
  EXPECT_TRUE(pages.TryPopulate());
  const auto renewed = reinterpret_cast<uintptr_t>(pages.Get());
  EXPECT_EQ(calls.ranges, (Ranges{{renewed, 3 * page}, {renewed, 3 * page}}));
}

// A ring of 2^20 floats from the heap: a large heap block is a mapping of its own, its data
// 16 bytes past the mapping's start (the allocator's header), so its 4 MiB touch 1025 pages.
// Every one of them is backed, whatever the system answers but a lack of memory: the advice
// goes to the whole pages, and a refusal (an older kernel, a sandbox's filter) has each page
// touched at a byte of the ring's own, keeping what every byte held.
TEST(VirtualMemory, AHeapRingHasEveryPageItTouchesBackedUnlessMemoryLacks) {
  const long long page = sysconf(_SC_PAGESIZE);
  constexpr long long kRingBytes = (1LL << 20) * static_cast<long long>(sizeof(float));
  const int pages = static_cast<int>(kRingBytes / page) + 2;
  struct Case {
    const char* what;
    int answer;  // 0: the system itself
    bool backed;
  };
  for (const Case& c : {Case{"the system", 0, true}, Case{"EINVAL", EINVAL, true}, Case{"ENOSYS", ENOSYS, true},
                        Case{"EPERM", EPERM, true}, Case{"ENOMEM", ENOMEM, false}}) {
    SCOPED_TRACE(c.what);
    auto* mapping = static_cast<unsigned char*>(MVirtualReserve(pages * page));
    ASSERT_NE(mapping, nullptr);
    mapping[3] = 0x33;  // the allocator's header, a neighbour's bytes on the ring's first page
    float* ring = reinterpret_cast<float*>(mapping + 16);
    ring[0] = 1.5f;
    PopulateCalls calls;
    calls.answer = c.answer;
    {
      PopulateHook hook(calls);
      EXPECT_EQ(MVirtualPopulate(ring, kRingBytes, 0), c.backed);
    }
    ASSERT_EQ(calls.ranges.size(), 1u);
    EXPECT_EQ(calls.ranges[0].first, reinterpret_cast<uintptr_t>(mapping)) << "from the page the ring starts on";
    EXPECT_EQ(calls.ranges[0].second, (pages - 1) * page) << "to the end of the page it ends on";
    if (c.backed) {
      std::vector<int> expected(static_cast<size_t>(pages), 1);
      expected.back() = 0;
      EXPECT_EQ(Resident(mapping, pages), expected);
    }
    EXPECT_EQ(mapping[3], 0x33);
    EXPECT_EQ(ring[0], 1.5f);
    EXPECT_EQ(ring[(1 << 20) - 1], 0.0f);
    MVirtualFree(mapping, pages * page);
  }
}

}  // namespace
