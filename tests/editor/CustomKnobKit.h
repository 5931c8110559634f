#pragma once
// The skinnable controls' test kit: skin elements written as XML text, strips generated
// into a repository with each frame one solid colour (so the frame drawn reads from the
// pixels), the Roboto face in the company's font folder, a parent window on the headless
// back end, and a drawer that records the blits, arcs, rotations, lines and texts asked of
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/MCustomKnob.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "params/MValue.h"
#include "platform/runloop/RunLoop.h"

namespace knob_test {

using Text = MStringT<60>;
using Rect = MRectT<int>;
using Size = MVector2DT<int>;

inline std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

inline Text FromUtf8(const std::string& bytes) {
  MBuffer buffer;
  buffer.Attach(const_cast<char*>(bytes.data()), static_cast<long long>(bytes.size()));
  Text text;
  text.SetUTF8(buffer);
  return text;
}

// A skin "control" element below a root element, both from XML text: Control() is the
// root's first child.
class Skin {
 public:
  explicit Skin(const std::string& xml) {
    MMemoryStream stream;
    stream.Write(xml.data(), static_cast<long long>(xml.size()));
    stream.Seek(0, MStream::kSeekFromBeginning);
    m_Root.LoadXML(stream);
  }
  MXmlItem& Root() { return m_Root; }
  MXmlItem& Control() { return *m_Root.GetFirstSubItem(); }

 private:
  MXmlItem m_Root;
};

// "<skin><control .../></skin>" with the control's attributes.
inline std::string Element(const std::string& attributes, const std::string& root = "") {
  return "<skin " + root + "><control " + attributes + "/></skin>";
}

// The solid colour of frame i of a generated strip.
inline MColor FrameColour(int i) {
  return MColor(static_cast<uint8_t>(17 * i + 3), static_cast<uint8_t>(255 - 13 * i), static_cast<uint8_t>(7 * i), 255);
}

// A bipolar value: its origin is chosen by the test.
struct OriginValue : MValueDouble {
  OriginValue(double value, double origin)
      : MValueDouble(MTypeStorage<double, double>(value), 0.0, 1.0), m_Origin(origin) {}
  double GetOrigin() const override { return m_Origin; }
  double m_Origin;
};

struct Blit {
  Rect destination, source;
  int alpha;
  bool operator==(const Blit&) const = default;
};
struct Arc {
  double from, to;
  int alpha;
};
struct Rotation {
  float angle;
  int alpha;
};
struct TextOut {
  std::string text;
  Rect rect;
  MColor colour;
};
struct RoundRect {
  Rect rect;
  int radius;
  MColor colour;
  bool operator==(const RoundRect&) const = default;
};

struct Line {
  MVector2DT<double> from, to;
  int width;
  MColor colour;
};

// What a knob asked to draw.
struct Drawn {
  std::vector<Line> m_Lines;
  std::vector<Blit> m_Blits;
  std::vector<Arc> m_Arcs;
  std::vector<Rotation> m_Rotations;
  std::vector<TextOut> m_Texts;
  std::vector<TextOut> m_Fills;
  std::vector<RoundRect> m_RoundFills;
  std::vector<RoundRect> m_RoundOutlines;
};

// Records what a knob asks to draw; plain stretches and same-size blits alike as blits.
class RecordingDrawer : public MDrawer, public Drawn {
 public:
  Rect GetClipRect() const override { return m_Clip; }
  void SetClipRect(const Rect& rect) override { m_Clip = rect; }
  void StretchBlt(Rect dst, MBitmap&, Rect src, unsigned char alpha, MColorOp::Enum) override {
    m_Blits.push_back({dst, src, alpha});
  }
  void BitBlt(Rect dst, MBitmap&, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum) override {
    m_Blits.push_back({dst, Rect(src.x, src.y, src.x + dst.GetWidth() - 1, src.y + dst.GetHeight() - 1), alpha});
  }
  void StretchBltArc(Rect, MBitmap&, Rect, double from, double to, unsigned char alpha, MColorOp::Enum) override {
    m_Arcs.push_back({from, to, alpha});
  }
  void RotatedBlt(Rect, MBitmap&, Rect, float angle, unsigned char alpha, MColorOp::Enum) override {
    m_Rotations.push_back({angle, alpha});
  }
  void AlignedTextOutCore(MFont&, Rect rect, const Text& text, MSet<char>, MColor colour, MColorOp::Enum) override {
    m_Texts.push_back({Utf8(text), rect, colour});
  }
  void FillRectangle(Rect rect, MColor colour, MColorOp::Enum) override { m_Fills.push_back({"", rect, colour}); }
  void LineF(const MVector2DT<double>& from, const MVector2DT<double>& to, const MLineParams& params) override {
    m_Lines.push_back({from, to, params.m_Width, params.m_Color});
  }
  void FillRoundRectangle(Rect rect, int radius, MColor colour, MColorOp::Enum) override {
    m_RoundFills.push_back({rect, radius, colour});
  }
  void RoundRectangle(Rect rect, int radius, MColor colour, MColorOp::Enum) override {
    m_RoundOutlines.push_back({rect, radius, colour});
  }

  Rect m_Clip{-10000, -10000, 10000, 10000};
};

class CustomKnobKit : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_PreviousLoop = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Initialize(&m_System);
    // The face the skin's texts fall back to is the only one the font system sees.
    m_Fonts = Utf8(MModule::GetDataPath_Global(Text("Fonts")));
    std::filesystem::create_directories(m_Fonts);
    std::filesystem::copy_file("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                               m_Fonts + "/Roboto-Regular.ttf", std::filesystem::copy_options::overwrite_existing);
    MFont::Init();
    MFont::SystemFonts.Clear();
    MFont::SystemFontsScanned = 0;
  }
  void TearDown() override {
    m_Window.DestroyControls(0);  // the knobs' fonts go before the font system
    MFont::SystemFonts.Clear();
    MFont::SystemFontsScanned = 0;
    MFont::Close();
    std::filesystem::remove_all(m_Fonts);
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_PreviousLoop);
    MWindows::ReleaseReference();
  }

  // A strip width x height registered under name (a literal: the repository keeps the
  // text's characters) of frames frameHeight rows high, each FrameColour(frame); without
  // frameHeight only its size is known (nothing can be read from its pixels).
  void AddStrip(const char* name, int width, int height, int frameHeight = 0) {
    auto* picture = new MBitmapOnDemand;
    if (frameHeight > 0) {
      picture->m_Bitmap.Create(Size(width, height));
      MColor* colours = picture->m_Bitmap.GetColors();
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) colours[y * width + x] = FrameColour(y / frameHeight);
    } else {
      picture->m_Bitmap.m_Width = width;
      picture->m_Bitmap.m_Height = height;
    }
    picture->m_Loaded = true;
    m_Repository.Add(Text(name), picture);
  }

  // A knob on the window bound to value (owned) and loaded from skin's control element,
  // at its loaded size.
  // The knob owns value unless owns is false.
  MCustomKnob& Load(Skin& skin, MValue* value = nullptr, bool owns = true) {
    auto* knob = new MCustomKnob(m_Window, Text("Knob"), value, value && owns);
    knob->LoadCustomDefinition(skin.Control(), &m_Repository);
    return *knob;
  }
  MCustomKnob& Load(const std::string& attributes, MValue* value = nullptr, bool owns = true) {
    m_Skins.push_back(std::make_unique<Skin>(Element(attributes)));
    return Load(*m_Skins.back(), value, owns);
  }
  // A skinnable control of type T (constructed as T(window, name, args...)) loaded from the
  // control element of a skin made of attributes and children (the element's inner XML).
  template <class T, class... Args>
  T& LoadAs(const std::string& attributes, const std::string& children, Args... args) {
    m_Skins.push_back(std::make_unique<Skin>("<skin><control " + attributes + ">" + children + "</control></skin>"));
    auto* control = new T(m_Window, Text("Control"), args...);
    control->LoadCustomDefinition(m_Skins.back()->Control(), &m_Repository);
    return *control;
  }
  // The message LoadCustomDefinition throws for the attributes; empty when it loads.
  std::string LoadError(const std::string& attributes) {
    try {
      Load(attributes);
    } catch (const MException& e) {
      return Utf8(e.m_Message);
    }
    return "";
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_PreviousLoop = nullptr;
  MWindowSystemHeadless m_System;
  MBitmapRepository m_Repository;
  MControl m_Window{nullptr, Text("Window")};
  std::vector<std::unique_ptr<Skin>> m_Skins;
  std::string m_Fonts;
};

}  // namespace knob_test
