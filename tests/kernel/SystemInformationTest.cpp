#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "kernel/MFreshPages.h"
#include "kernel/MSystemInformation.h"
#include "platform/cpu/CpuLevel.h"
#include "platform/pthread/QualityOfService.h"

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

}  // namespace
