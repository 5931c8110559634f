// The tuner settings window changes the strings' notes on the GUI thread while another
// thread feeds the tuners block by block, and the view paints their results meanwhile. Built
// once more with ThreadSanitizer (the tuners' code and the locks compiled into the test),
// where any access of the two threads to the targets, the detection settings or the results
// that no lock orders is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "WidgetKit.h"
#include "gui/meters/MTuner.h"
#include "gui/values/MControlValue.h"
#include "params/MValue.h"
#include "support/SandboxEnvironment.h"

namespace {

using namespace widget_kit;

constexpr double kRate = 48000;
constexpr double kPi = 3.141592653589793;

// Six strings of four partials each, a little sharp, as a guitar's open strings sound.
std::vector<float> Strings(int length) {
  std::vector<float> signal(static_cast<size_t>(length), 0.0f);
  for (int note : {40, 45, 50, 55, 59, 64}) {
    const double f = 440 * std::exp2((note + 0.1 - 69) / 12.0);
    for (int k = 1; k <= 4; ++k)
      for (int i = 0; i < length; ++i)
        signal[static_cast<size_t>(i)] += static_cast<float>(0.04 * std::sin(2 * kPi * k * f * i / kRate));
  }
  return signal;
}

class TunerSettingsRace : public WidgetFixture {};

TEST_F(TunerSettingsRace, NotesChangeWhileTheTunersAreFed) {
  auto* view = new MPolyTunerViewWithProcessors(*m_Owner, MStringT<60>("Tuner"));  // owned by the window
  Place(*view, {300, 100});
  view->m_Tuner.Initialize(kRate);
  view->m_PolyTuner.Initialize(kRate);
  EXPECT_EQ(Perform(*view, E::kRightButtonDown, {5, 5}), 1);
  MTunerSettingsEditor* window = view->GetSettingsWindow();
  ASSERT_NE(window, nullptr);
  std::vector<MControlValue*> notes;
  for (int slot = 1; slot <= MTunerSettings::kStrings; ++slot) {
    char id[8];
    std::snprintf(id, sizeof id, "Note%d", slot);
    notes.push_back(dynamic_cast<MControlValue*>(window->FindChild(MStringT<60>(id))));
    ASSERT_NE(notes.back(), nullptr) << id;
  }

  const std::vector<float> signal = Strings(static_cast<int>(kRate));
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> block(256);
    for (size_t at = 0; !stop.load(std::memory_order_relaxed); at = (at + block.size()) % signal.size()) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = signal[(at + i) % signal.size()];
      view->Process(block.data(), static_cast<int>(block.size()));
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // The GUI thread: the window's note buttons move the strings up and down a semitone (the
  // handler recomputes the targets), and the view paints what the tuners found.
  MBitmap pixels = BlackBitmap(view->m_Size);
  int changes = 0;
  for (int round = 0; round < 200 || blocks.load() < 400; ++round) {
    const int slot = 1 + round % 6;
    const int note = MTunerSettings::NotesDefault[slot] + (round / 6) % 2;
    notes[static_cast<size_t>(slot)]->GetValue()->ParseString(MStringT<60>(std::to_string(note).c_str()));
    notes[static_cast<size_t>(slot)]->ExecuteOnChangeImmediately();
    ++changes;
    PixelDrawer drawer(*view, m_KitStyle, pixels);
    view->Paint(drawer);
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  EXPECT_GT(changes, 0);
  // Every change reached the targets the frames use.
  for (int slot = 0; slot < MTunerSettings::kStrings; ++slot) {
    const int note = view->Settings().Notes[slot];
    if (note < 0) EXPECT_EQ(view->m_PolyTuner.m_TargetFrequency[slot], -1) << slot;
    else EXPECT_NEAR(view->m_PolyTuner.m_TargetFrequency[slot], 440 * std::exp2((note - 69) / 12.0), 1e-9) << slot;
  }
}

}  // namespace
