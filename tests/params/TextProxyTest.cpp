// Text proxies: a parameter whose texts are another parameter's.
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "io/MBuffer.h"
#include "params/MParameterTextProxy.h"
#include "params/MValueGain.h"

namespace {

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

class Proxy : public MParameterTextProxy {
 public:
  MParameter* GetProxy() const override { return m_Target; }
  MParameter* m_Target = nullptr;
};

// A target that asks its proxy back, as a badly wired mapping could.
class AskingBack : public MParameterWithGUI {
 public:
  MStringT<60> GetParameterValueTextFrom01(double ratio) override {
    m_Inner = m_Value->GetRatioText(ratio);
    return MStringT<60>("outer");
  }
  MValue* m_Value = nullptr;
  MStringT<60> m_Inner{"unset"};
};

TEST(TextProxies, TextsComeFromTheTargetOrAreAPercentage) {
  MParameterDoubleT<MValueGainCO, double> gain;
  Proxy proxy;
  proxy.SetParameterEdited(0.25);
  EXPECT_EQ(Text(proxy.GetParameterValueText()), Text(Locale.PercentsToString(0.25)));
  EXPECT_DOUBLE_EQ(proxy.ParseParameterValueText("50"), 0.5);

  proxy.m_Target = &gain;
  EXPECT_EQ(Text(proxy.GetParameterValueTextFrom01(0.3)), Text(gain.GetParameterValueTextFrom01(0.3)));
  EXPECT_EQ(Text(proxy.GetParameterValueText()), Text(gain.GetParameterValueTextFrom01(0.25)));
  EXPECT_DOUBLE_EQ(proxy.ParseParameterValueText("-6 dB"), gain.ParseParameterValueText("-6 dB"));
  // The value object shows the same texts for controls that read it directly.
  EXPECT_EQ(Text(proxy.m_Value.GetRatioText(0.3)), Text(gain.GetParameterValueTextFrom01(0.3)));

  proxy.m_Target = &proxy;  // standing for itself: its own texts
  EXPECT_EQ(Text(proxy.GetParameterValueTextFrom01(0.5)), Text(Locale.PercentsToString(0.5)));
}

// A target whose parse finds no number, as a macro control's percent parse of "nan" does.
class NoNumber : public MParameterWithGUI {
 public:
  double ParseParameterValueText(const MStringT<60>& text) override {
    return text.GetDouble() == 0.5 ? 0.5 : std::nan("");
  }
};

// Typed text that reads as no number keeps the value.
TEST(TextProxies, TypedTextThatIsNoNumberKeepsTheValue) {
  NoNumber target;
  Proxy proxy;
  proxy.m_Target = &target;
  proxy.SetParameterEdited(0.25);
  EXPECT_FALSE(proxy.m_Value.SetText_(MStringT<60>("nan")));
  EXPECT_DOUBLE_EQ(proxy.GetParameterEdited(), 0.25);
  EXPECT_TRUE(proxy.m_Value.SetText_(MStringT<60>("0.5")));
  EXPECT_DOUBLE_EQ(proxy.GetParameterEdited(), 0.5);
}

TEST(TextProxies, ANestedRequestGetsAnEmptyTextAtOnce) {
  Proxy proxy;
  AskingBack target;
  target.m_Value = &proxy.m_Value;
  proxy.m_Target = &target;
  EXPECT_EQ(Text(proxy.m_Value.GetRatioText(0.5)), "outer");
  EXPECT_EQ(Text(target.m_Inner), "");
}

TEST(TextProxies, TheLockIsHeldForTheCall) {
  MLock lock;
  Proxy proxy;
  proxy.m_ProxyLock = &lock;
  EXPECT_EQ(proxy.m_Value.GetCurrentProxyLock(), &lock);
  proxy.GetParameterValueTextFrom01(0.5);
  EXPECT_TRUE(lock.Enter(false, 1, false)) << "left again";
  lock.Exit(1);
}

}  // namespace

namespace {

TEST(TextProxies, StoredAwayFromTheDefaultAndLoadedIntoTheRange) {
  Proxy proxy;
  proxy.SetD(nullptr, "Value", "Value", "");
  MXmlStoreSave saved("target");
  proxy.SetParameterEdited(1e-11);
  proxy.StoreValue(saved, "Value", 0);
  EXPECT_EQ(saved.GetRoot().GetAttributeCount(), 0);
  proxy.SetParameterEdited(0.75);
  proxy.StoreValue(saved, "Value", 0);
  EXPECT_EQ(saved.GetRoot().GetAttribute("Value", MStringT<60>()).GetDouble(), 0.75);

  saved.GetRoot().SetAttribute("Value", MVariant(3.5));
  MXmlStore load(0, &saved.GetRoot());
  proxy.StoreValue(load, "Value", 0);
  EXPECT_EQ(proxy.GetEdited(), 1);
  EXPECT_EQ(proxy.GetProcessing(), 1);
}

}  // namespace
