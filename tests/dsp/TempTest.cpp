#include <gtest/gtest.h>

#include "dsp/MTemp.h"

namespace {

TEST(ScratchBuffers, SizeClassesReuseFreedBuffers) {
  MTemp::Close();
  void* first;
  {
    MTemp temp(300);
    EXPECT_EQ(temp.GetCapacity(), 1024);
    first = temp.Get();
  }
  EXPECT_EQ(MTemp::Pipelines[1].GetCount(), 1);
  {
    MTemp again(1000);
    EXPECT_EQ(again.Get(), first) << "the freed buffer comes back";
    MTemp second(1000);
    EXPECT_NE(second.Get(), first);
    EXPECT_EQ(MTemp(1).GetCapacity(), 256);
    EXPECT_EQ(MTemp(65536).GetCapacity(), 65536);
  }
  EXPECT_EQ(MTemp::Pipelines[1].GetCount(), 2);
  MTemp::Close();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MTemp::Pipelines[i].GetCount(), 0);
  MTemp::Close();  // empty pipelines: nothing happens
}

TEST(ScratchBuffers, LargeRequestsReuseAndEnlargeUnlimitedBuffers) {
  MTemp::Close();
  { MTemp big(100000); }
  ASSERT_EQ(MTemp::PipelineUnlimited.GetCount(), 1);
  {
    MTemp bigger(200000);
    EXPECT_EQ(bigger.GetCapacity(), 200000);
    EXPECT_EQ(MTemp::PipelineUnlimited.GetCount(), 0) << "the largest free buffer was enlarged";
    static_cast<char*>(bigger.Get())[199999] = 1;
  }
  {
    MTemp smaller(70000);
    EXPECT_EQ(smaller.GetCapacity(), 200000);
  }
  MTemp::Close();
  EXPECT_EQ(MTemp::PipelineUnlimited.GetCount(), 0);
}

TEST(ScratchBuffers, BuffersInUseSurviveClose) {
  MTemp held(5000);
  static_cast<char*>(held.Get())[4999] = 7;
  MTemp::Close();
  EXPECT_EQ(static_cast<char*>(held.Get())[4999], 7);
}

}  // namespace
