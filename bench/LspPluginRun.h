#pragma once
// A plug-in of Debian's lsp-plugins-vst, loaded with the test host's VST2 code, as the
// comparator of a module benchmark: parameters are chosen by name and by the text the
// plug-in shows for a value, then blocks are rendered like a host renders them.
//
// The package lives in /usr/lib/vst/lsp-plugins; `make bench` installs it. Without it
// Open answers false and the benchmark reports the comparison as skipped.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "HostPlugin.h"

class LspPluginRun {
 public:
  // Loads the plug-in file (e.g. "para-equalizer-x16-stereo.so"); false when it is absent
  // or refuses to open.
  bool Open(const std::string& file) {
    try {
      m_Library = std::make_shared<GlarvexHost::PluginLibrary>("/usr/lib/vst/lsp-plugins/" + file);
      m_Plugin = GlarvexHost::OpenPlugin("vst2", m_Library);
      m_Info = m_Plugin->GetInfo();
    } catch (const std::exception&) {
      m_Plugin.reset();
      return false;
    }
    return true;
  }

  // The index of the parameter named name, -1 when there is none.
  int Index(const std::string& name) const {
    for (size_t i = 0; i < m_Info.m_Parameters.size(); ++i)
      if (m_Info.m_Parameters[i].m_Name == name) return static_cast<int>(i);
    return -1;
  }

  // Sets a parameter to a normalised value; false for an unknown name.
  bool Set(const std::string& name, float value) {
    const int i = Index(name);
    if (i < 0) return false;
    m_Plugin->SetParameter(i, value);
    return true;
  }

  // Sets a parameter to the first normalised value (in steps of 1/1024) whose shown text
  // begins with text; false when none does.
  bool SetByText(const std::string& name, const std::string& text) {
    const int i = Index(name);
    if (i < 0) return false;
    for (int k = 0; k <= 1024; ++k) {
      m_Plugin->SetParameter(i, k / 1024.0f);
      const std::string shown = m_Plugin->GetInfo().m_Parameters[static_cast<size_t>(i)].m_Display;
      if (shown.compare(0, text.size(), text) == 0) return true;
    }
    return false;
  }

  // Sets a number parameter to the normalised value whose shown number is nearest to value
  // (bisection: the shown number must grow with the normalised value).
  bool SetByNumber(const std::string& name, double value) {
    const int i = Index(name);
    if (i < 0) return false;
    float low = 0, high = 1;
    for (int k = 0; k < 30; ++k) {
      const float mid = 0.5f * (low + high);
      m_Plugin->SetParameter(i, mid);
      const double shown = std::atof(m_Plugin->GetInfo().m_Parameters[static_cast<size_t>(i)].m_Display.c_str());
      (shown < value ? low : high) = mid;
    }
    m_Plugin->SetParameter(i, 0.5f * (low + high));
    return true;
  }

  // The name of parameter i ("" past the last).
  std::string Name(int i) const {
    return i >= 0 && i < static_cast<int>(m_Info.m_Parameters.size()) ? m_Info.m_Parameters[static_cast<size_t>(i)].m_Name
                                                                        : std::string();
  }

  std::string Shown(const std::string& name) {
    const int i = Index(name);
    return i < 0 ? std::string() : m_Plugin->GetInfo().m_Parameters[static_cast<size_t>(i)].m_Display;
  }

  void Start(double rate, int block) {
    GlarvexHost::ProcessSettings settings;
    settings.m_SampleRate = rate;
    settings.m_BlockSize = block;
    m_Plugin->Start(settings);
  }

  void Process(float** in, float** out, int n) {
    m_Plugin->Process(in, out, n, m_Position);
    m_Position += n;
  }

  bool IsOpen() const { return m_Plugin != nullptr; }

 private:
  std::shared_ptr<GlarvexHost::PluginLibrary> m_Library;
  std::unique_ptr<GlarvexHost::PluginInstance> m_Plugin;
  GlarvexHost::PluginInfo m_Info;
  int64_t m_Position = 0;
};
