// The delay module's rings growing under automation of "Delay", "Shuffle" and the offsets:
// the audio thread clears a grown ring a block's reach at a time, and the module sounds
// exactly as if every ring had been cleared in full where it grew.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "DelayTestSupport.h"
#include "modules/delay/MEchotrailLineAccess.h"

namespace {

using namespace delay_test;
using Access = MEchotrailLineAccess;

// The whole pages within a line's room.
struct Pages {
  explicit Pages(MEchotrailMod<float>& line) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    begin = (reinterpret_cast<uintptr_t>(Access::Ring(line)) + page - 1) / page * page;
    end = reinterpret_cast<uintptr_t>(Access::Ring(line) + Access::Capacity(line)) / page * page;
    count = end > begin ? (end - begin) / page : 0;
  }
  uintptr_t begin, end;
  size_t count;
};

// Those pages the system has backed with memory.
long ResidentPages(MEchotrailMod<float>& line) {
  const Pages pages(line);
  if (pages.count == 0) return 0;
  std::vector<unsigned char> resident(pages.count);
  if (mincore(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin, resident.data()) != 0) return -1;
  return static_cast<long>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// Gives those pages back, as fresh ones (the line is off: it clears its ring when it starts).
void DropPages(MEchotrailMod<float>& line) {
  const Pages pages(line);
  if (pages.count > 0) {
    ASSERT_EQ(madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin, MADV_DONTNEED), 0);
  }
}

template <class Visit>
void ForEachLine(MEchotrailPlugin::MVoice& v, Visit&& visit) {
  for (int c = 0; c < v.mainLines[0].GetCount(); ++c) visit(v.mainLines[0][c]);
  for (int c = 0; c < v.shuffleLines[0].GetCount(); ++c) visit(v.shuffleLines[0][c]);
  visit(v.offsetLines[0][0]);
  visit(v.offsetLines[0][1]);
}

TEST(DelayGrowth, GrowingRingsTouchAFewPagesABlockAndSoundAsIfClearedInFull) {
  constexpr int kBlock = 256;
  // A block's writes and reads of one line reach a few pages (a kilobyte each, straddling).
  constexpr long kPagesPerBlock = 8;
  // Rooms untouched (the pages a block first touches show), or full of an earlier use's
  // samples, which no read may hear.
  for (bool dirty : {false, true})
  for (int algorithm : {MEchotrailPlugin::kTape, MEchotrailPlugin::kModern}) {
    SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << (dirty ? ", dirty rooms" : ""));
    Delay spread(2, 48000), whole(2, 48000);
    for (Delay* d : {&spread, &whole}) {
      auto& tap = (*d)->tapParameters[0];
      tap.tapPanel.m_Storage.Set(1);
      (*d)->tapParameters[1].tapPanel.m_Storage.Set(0);
      tap.algorithmParameter.m_Value.m_Storage.Set(algorithm);
      Set(tap.feedbackParameter, 0.5);
      Set(tap.delayParameter, 0.002);
      Set(tap.shuffleParameter, 0.3);
    }
    for (Delay* d : {&spread, &whole})
      ForEachLine(d->voice(), [&](MEchotrailMod<float>& line) {
        if (dirty) std::fill(Access::Ring(line), Access::Ring(line) + Access::Capacity(line), 1000.0f);
        else DropPages(line);
      });
    if (!dirty) {
      ASSERT_EQ(ResidentPages(spread.voice().mainLines[0][0]), 0);
    }
    std::mt19937 noise(3);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    Buffers in(2, kBlock), a(2, kBlock), b(2, kBlock);
    const double longest = spread->tapParameters[0].delayParameter.m_Value.m_Maximum;
    long spreadWorst = 0, wholeWorst = 0;
    double delay = 0.002;
    for (int block = 0; block < 400; ++block) {
      // Up by a sixth a block to the longest delay, then steady; the offsets follow.
      delay = std::min(delay * 7 / 6, longest);
      for (Delay* d : {&spread, &whole}) {
        auto& tap = (*d)->tapParameters[0];
        Set(tap.delayParameter, delay);
        Set(tap.leftOffsetParameter, std::min(delay / 8, 0.25));
        Set(tap.rightOffsetParameter, -std::min(delay / 16, 0.125));
        (*d)->AnyChangeNotify();
      }
      // The reference clears each grown ring in full where it grows.
      ForEachLine(whole.voice(), [](MEchotrailMod<float>& line) { line.SpreadClears(false); });
      for (auto& channel : in.data)
        for (float& x : channel) x = sample(noise);
      std::vector<long> before[2];
      ForEachLine(spread.voice(), [&](MEchotrailMod<float>& line) { before[0].push_back(ResidentPages(line)); });
      ForEachLine(whole.voice(), [&](MEchotrailMod<float>& line) { before[1].push_back(ResidentPages(line)); });
      spread->ProcessBasicPlugin(in.get(), a.get(), kBlock);
      whole->ProcessBasicPlugin(in.get(), b.get(), kBlock);
      size_t i = 0;
      ForEachLine(spread.voice(), [&](MEchotrailMod<float>& line) {
        spreadWorst = std::max(spreadWorst, ResidentPages(line) - before[0][i++]);
      });
      i = 0;
      ForEachLine(whole.voice(), [&](MEchotrailMod<float>& line) {
        wholeWorst = std::max(wholeWorst, ResidentPages(line) - before[1][i++]);
      });
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(std::memcmp(a.data[c].data(), b.data[c].data(), sizeof(float) * kBlock), 0)
            << "block " << block << " channel " << c;
    }
    EXPECT_GT(Access::RingSize(spread.voice().mainLines[0][0]), 1 << 18);
    EXPECT_GT(Access::RingSize(spread.voice().shuffleLines[0][0]), 1 << 18);
    if (dirty) continue;
    // The scenario grows rings far enough that clearing them at once touches many pages.
    EXPECT_GT(wholeWorst, 8 * kPagesPerBlock);
    // A cross-fading ring that grows again while its write lies before its read is rotated
    // in full, which touches what of the last growth is still to be cleared: fewer pages,
    // but not a few a block.
    if (algorithm == MEchotrailPlugin::kTape) EXPECT_LE(spreadWorst, kPagesPerBlock);
    else EXPECT_LT(spreadWorst, wholeWorst);
  }
}

}  // namespace
