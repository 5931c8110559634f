// The meters hub: channel and pixel set-up, what counts as visible (nothing until a GUI is
// attached), the views' objects, reset under the owner's lock and the store that keeps an
// unattached state verbatim.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui/MMeters.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"

TEST(Meters, InitializeClampsChannelsAndSizesThePixel) {
  MMeters meters;
  MMeters::MViewGainReduction view;
  view.CreateObjects(meters);
  meters.Initialize(12, 48000);
  EXPECT_EQ(meters.GetChannelCount(), 8);
  EXPECT_EQ(meters.GetSamplesPerPixel(), 240);
  EXPECT_EQ(view.m_Source->m_Channels, 8);
  EXPECT_EQ(view.m_Meter->m_Channels, 8);
  EXPECT_EQ(view.m_TimeGraph->m_Rate, 48000);

  // A rate below 1 is kept but initialises nothing.
  meters.Initialize(2, 0.5);
  EXPECT_EQ(meters.GetRate(), 0.5);
  EXPECT_EQ(view.m_Source->m_Channels, 8);
  // The shortest pixel is one sample.
  meters.m_SecondsPerPixel = 0.00001;
  meters.Initialize(2, 44100);
  EXPECT_EQ(meters.GetSamplesPerPixel(), 1);
}

TEST(Meters, VisibleOnlyWithAnAttachedEnabledGui) {
  MMeters meters;
  MMeters::MViewGainReduction view;
  view.CreateObjects(meters);
  view.CreateObjects(meters);  // once only
  EXPECT_EQ(meters.GetSourceCount(), 1);
  EXPECT_FALSE(meters.IsMeterVisible(*view.m_Meter));
  EXPECT_FALSE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  meters.m_Attached = true;
  EXPECT_TRUE(meters.IsMeterVisible(*view.m_Meter));
  EXPECT_TRUE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  // With a container the mode picks meters (0) or time graphs.
  meters.m_HasContainer = true;
  EXPECT_TRUE(meters.IsMeterVisible(*view.m_Meter));
  EXPECT_FALSE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  meters.m_Mode = 1;
  EXPECT_FALSE(meters.IsMeterVisible(*view.m_Meter));
  EXPECT_TRUE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
  meters.m_Enabled = false;
  EXPECT_FALSE(meters.IsTimeGraphVisible(*view.m_TimeGraph));
}

TEST(Meters, SourcesKeepPeaksUntilResetUnderTheLock) {
  MMeters meters;
  MMeters::MViewWaveformAbs view(MStringT<60>("Input"));
  view.CreateObjects(meters);
  meters.Initialize(2, 48000);
  float left[4] = {0.1f, -0.8f, 0.2f, 0.0f};
  float right[4] = {0.0f, 0.3f, -0.4f, 0.1f};
  float* channels[2] = {left, right};
  view.m_Source->ProcessChannels(channels, 4, 2);
  EXPECT_FLOAT_EQ(view.m_Source->GetChannelValue(0), 0.8f);
  EXPECT_FLOAT_EQ(view.m_Source->GetChannelMaxValue(1), 0.4f);
  float quiet[4] = {0.05f, 0, 0, 0};
  float* quietChannels[2] = {quiet, quiet};
  view.m_Source->ProcessChannels(quietChannels, 4, 2);
  EXPECT_FLOAT_EQ(view.m_Source->GetChannelValue(0), 0.05f);
  EXPECT_FLOAT_EQ(view.m_Source->GetChannelMaxValue(0), 0.8f);

  // Reset waits for the owner's lock.
  MLock lock;
  meters.m_Lock = &lock;
  ASSERT_TRUE(lock.Enter(true, 1, false));
  std::atomic<bool> done{false};
  std::thread resetter([&] {
    meters.Reset();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  lock.Exit(1);
  resetter.join();
  EXPECT_FLOAT_EQ(view.m_Source->GetChannelMaxValue(0), 0.0f);
}

TEST(Meters, UnattachedStoreKeepsTheStateVerbatim) {
  MMeters meters;
  // Saving before anything was loaded writes an empty item.
  MXmlItem first(MStringT<60>("MDynamicsMeters2"));
  first.SetAttribute(MStringAndHashT<24>("Stale"), MVariant(int32_t(1)));
  MXmlStore save1(MXmlStore::kSave, &first);
  meters.Store(save1);
  EXPECT_EQ(first.GetAttributeCount(), 0);
  EXPECT_EQ(first.GetSubItemCount(), 0);

  MXmlItem loaded(MStringT<60>("MDynamicsMeters2"));
  loaded.SetAttribute(MStringAndHashT<24>("SecondsPerPixel"), MVariant(0.01));
  new MXmlItem(MStringT<60>("GainreductionM"), &loaded);
  MXmlStore load(0, &loaded);
  meters.Store(load);
  EXPECT_EQ(meters.m_SecondsPerPixel, 0.005);  // not applied without a GUI

  MXmlItem saved(MStringT<60>("MDynamicsMeters2"));
  MXmlStore save2(MXmlStore::kSave, &saved);
  meters.Store(save2);
  // Name included: the owner finds the item under its own name again.
  EXPECT_EQ(saved.CompareTheEntireXML(loaded), 0);
  MXmlItem renamed(loaded);
  renamed.m_Name = MStringT<60>("Meters");
  EXPECT_NE(saved.CompareTheEntireXML(renamed), 0);
}

TEST(Meters, AttachedStoreWritesOnlyChangedKeys) {
  MMeters meters;
  meters.m_Attached = true;
  MXmlItem defaults(MStringT<60>("Meters"));
  MXmlStore save(MXmlStore::kSave, &defaults);
  meters.Store(save);
  EXPECT_EQ(defaults.GetAttributeCount(), 0);

  meters.m_SecondsPerPixel = 0.01;
  meters.m_Enabled = false;
  meters.m_Guides[2] = 0.5;
  MXmlItem item(MStringT<60>("Meters"));
  MXmlStore save2(MXmlStore::kSave, &item);
  meters.Store(save2);
  EXPECT_EQ(item.GetAttributeCount(), 3);

  MMeters other;
  other.m_Attached = true;
  MXmlStore load(0, &item);
  other.Store(load);
  EXPECT_EQ(other.m_SecondsPerPixel, 0.01);
  EXPECT_FALSE(other.m_Enabled);
  EXPECT_EQ(other.m_Guides[2], 0.5);
  EXPECT_EQ(other.m_Guides[1], 1.0);
}
