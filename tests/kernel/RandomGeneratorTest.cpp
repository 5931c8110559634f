// The shared random generator: its sequence is the 48-bit recurrence's, and draws from
// several threads at once take each step of that sequence exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "kernel/MRand.h"

namespace {
using Random = MRandT<MRandBase, unsigned int>;

TEST(RandomGenerator, DrawsTheRecurrenceSequence) {
  // Bits 16 to 47 of state := state * 25214903917 + 11 modulo 2^48, from the seed 12345.
  Random random(12345);
  const unsigned int expected[] = {454757875u, 3428499331u, 68972694u, 2852015737u, 184400468u};
  for (unsigned int value : expected) EXPECT_EQ(random.Next(), value);
  // The seed keeps only the low 48 bits; a copy continues from the same state.
  random.Seed((1ull << 48) + 12345);
  EXPECT_EQ(random.Next(), expected[0]);
  Random copy(random);
  EXPECT_EQ(copy.Next(), random.Next());
}

TEST(RandomGenerator, ThreadsShareOneSequenceWithoutLosingSteps) {
  constexpr int kThreads = 8;
  constexpr int kDraws = 40000;
  Random shared(987654321);
  std::vector<std::vector<unsigned int>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&shared, &drawn, t] {
      drawn[t].reserve(kDraws);
      for (int i = 0; i < kDraws; ++i) drawn[t].push_back(shared.Next());
    });
  for (std::thread& thread : threads) thread.join();

  // A lost update would repeat a value and skip another: the draws of all threads are
  // exactly the first kThreads * kDraws values of the sequence, and the generator stands
  // right behind them.
  Random single(987654321);
  std::vector<unsigned int> sequence(kThreads * kDraws);
  for (unsigned int& value : sequence) value = single.Next();
  std::vector<unsigned int> all;
  for (const auto& part : drawn) all.insert(all.end(), part.begin(), part.end());
  std::sort(all.begin(), all.end());
  std::sort(sequence.begin(), sequence.end());
  EXPECT_TRUE(all == sequence);
  EXPECT_EQ(shared.Next(), single.Next());
}
}  // namespace
