#include <gtest/gtest.h>

#include "dsp/MTransientDetector.h"

TEST(TransientDetector, NewDetectorHasItsWindowTimeAndOneSampleWindows) {
  MTransientDetector detector;
  EXPECT_EQ(detector.m_WindowTime, 0.01);
  EXPECT_EQ(detector.m_SampleRate, 0);
  EXPECT_EQ(detector.m_Scale, 0);
  EXPECT_EQ(detector.m_Limit, 0);
  EXPECT_EQ(detector.m_LastLevel, 0);
  for (const MRMS* rms : {&detector.m_ShortRMS, &detector.m_LongRMS}) {
    EXPECT_EQ(rms->GetWindowSize(), 1);
    EXPECT_EQ(rms->GetSum(), 0);
    EXPECT_EQ(rms->GetReciprocal(), 1);
  }
}
