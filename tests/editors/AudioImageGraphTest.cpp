// The audio image graph: which samples and amplitudes its picture shows under the editor's
// zoom, its colours, when it renders again, the duration label, and the empty cases (an
// empty field, buffer or rate) that clear the picture instead of dividing by nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "editors/MAudioImageGraph.h"
#include "editors/MGraphEditor.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "styles/MPlainStyle.h"
#include "support/FixedFont.h"

namespace {

using Text = MStringT<60>;
using Point = MVector2DT<int>;
using Rect = MRectT<int>;

// The returned string copies the bytes out of b before b is destroyed, reading up to the first
// zero byte.
std::string Utf8(const Text& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// Records the blits and texts; the "shape" colour is what a test sets.
struct Recorder : MDrawer {
  struct Blit {
    Rect dst, src;
    unsigned char alpha;
    MColorOp::Enum op;
  };
  struct Label {
    Rect rect;
    std::string text;
    int flags;
    MColor colour;
    int font;
  };
  Recorder() : MDrawer(nullptr, Point(0, 0), Point(2000, 2000)) {}
  // AlignedTextOutCore receives just an MFont&, and every request here gets the same fixed font,
  // so the style font is noted at this point. A label's font is therefore the last one requested
  // before its text was drawn.
  MFont* GetFont(MStdFont::Enum font) override {
    lastFont = font;
    return &fixed;
  }
  MColor GetColor(MStdColor::Enum) override { return shape; }
  // Nothing is drawn and the bitmap is ignored; tests compare the pixels of the graph's m_Image
  // instead.
  void StretchBlt(Rect dst, MBitmap&, Rect src, unsigned char alpha, MColorOp::Enum op) override {
    blits.push_back({dst, src, alpha, op});
  }
  void AlignedTextOutCore(MFont&, Rect r, const Text& text, MSet<char> flags, MColor c, MColorOp::Enum) override {
    labels.push_back({r, Utf8(text), flags.GetBits(), c, lastFont});
  }
  FixedFont fixed;
  MColor shape{200, 200, 200, 255};
  int lastFont = -2;
  std::vector<Blit> blits;
  std::vector<Label> labels;
};

// Two empty bitmaps count as different, so a comparison cannot pass merely because neither side
// was rendered.
bool SamePixels(MBitmap& a, MBitmap& b) {
  if (a.GetSize() != b.GetSize() || a.IsEmpty()) return false;
  for (int y = 0; y < a.GetSize().y; ++y)
    for (int x = 0; x < a.GetSize().x; ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

class AudioImage : public ::testing::Test {
 protected:
  AudioImage() {
    m_Editor = new MGraphEditor(m_Window, Text("Graph"));  // owned by the window
    // Field edges are inclusive: 209 - 10 + 1 = 200 columns and 119 - 20 + 1 = 100 rows.
    SetField(10, 20, 209, 119);                              // 200 x 100 pixels
    m_Graph.SetBuffer(&m_Buffer);
  }
  // The body runs while all members still exist. Afterwards m_Graph is destroyed before m_Window,
  // the editor's owner, so the graph is taken out of the editor first.
  ~AudioImage() override { m_Editor->RemoveGraph(m_Graph); }
  // Moves the field without notifying the graph, which lets a test check that Paint notices a new
  // size by itself.
  void SetField(int left, int top, int right, int bottom) {
    m_Editor->m_FieldLeft = left, m_Editor->m_FieldTop = top, m_Editor->m_FieldRight = right,
    m_Editor->m_FieldBottom = bottom;
  }
  void Zoom(double minX, double maxX, double minY, double maxY) {
    m_Editor->m_MinX.Set(minX), m_Editor->m_MaxX.Set(maxX), m_Editor->m_MinY.Set(minY), m_Editor->m_MaxY.Set(maxY);
    // Setting the four limits is not enough; this call makes the next Paint render the new window.
    m_Graph.Zoomed(*m_Editor);
  }
  // A buffer of channels x length samples at rate: two periods of a sine, channel c
  // scaled by 1 / (c + 1).
  void Fill(int channels, int length, double rate) {
    m_Buffer.Create(channels, rate, length, 1);
    // With 1000 samples, i = 125 gives sin(pi / 2): channel 0 peaks at 1 and channel 1 at 0.5, so
    // the two channels give different waveforms. A length of 0 skips the inner loop and its
    // division.
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < length; ++i)
        m_Buffer.GetChannel(c)[i] = static_cast<float>(std::sin(i * 4 * M_PI / length) / (c + 1));
    // The samples change inside the same buffer object, so the graph has to be told that its
    // picture is out of date.
    m_Graph.Invalidate();
  }
  // The records are emptied first, so counts apply to one paint. The graph's picture is kept
  // between calls, which the repaint tests depend on.
  void Paint() {
    m_Drawer.blits.clear(), m_Drawer.labels.clear();
    m_Graph.Paint(*m_Editor, m_Drawer);
  }
  // The waveform CreateBitmap draws directly, in the graph's colours, at the field's size.
  void Expected(MBitmap& bitmap, char vertical, int first, int last, double low, double high) {
    // Takes its size from the picture already rendered, so Paint must come first. The colours come
    // from the graph too; a match proves the sample and amplitude ranges, while WaveformColours
    // checks the colours themselves.
    bitmap.Create(m_Graph.m_Image.GetSize());
    bitmap.Fill(MColor(255, 255, 255, 0));
    MColor a, b;
    m_Graph.GetWaveformColours(m_Graph.GetColorValue(*m_Editor, m_Drawer), a, b);
    m_Buffer.CreateBitmap(bitmap, vertical, first, last, low, high, a, b, MAudioBuffer::BitmapTransformation::None);
  }

  MControl m_Window{nullptr, Text("Window")};
  MGraphEditor* m_Editor;
  MAudioBuffer m_Buffer;
  MAudioImageGraph m_Graph;
  Recorder m_Drawer;
};

TEST_F(AudioImage, TheZoomWindowChoosesTheSamplesAndAmplitudesShown) {
  struct Case {
    bool vertical;
    double minX, maxX, minY, maxY;
    int first, last;
    double low, high;
  } cases[] = {
      {false, 0, 1, 0, 1, 0, 999, -1, 1},         // the whole buffer over -1 .. +1
      {false, 0.25, 0.5, 0, 1, 250, 500, -1, 1},  // the X zoom picks the samples
      {false, 0, 1, 0.5, 1, 0, 999, 0, 1},        // the upper half shows 0 .. +1
      {false, -0.5, 2, 0, 1, 0, 999, -1, 1},      // windows past the buffer are held to it
      {true, 0, 1, 0.25, 0.5, 250, 500, -1, 1},   // a vertical graph's time comes from Y
      {true, 0.5, 1, 0, 1, 0, 999, 0, 1},         // and its amplitude from X
  };
  // With 1000 samples the fractions 0.25 and 0.5 land on 250 and 500, and a window end of 1 on the
  // last index, 999. Amplitude runs from -1 to 1 over the zoom range 0 to 1, so 0.5 becomes 2 x
  // 0.5 - 1 = 0.
  Fill(2, 1000, 1000);
  for (const Case& c : cases) {
    // The flags are replaced outright, then Zoom makes the following Paint render with them.
    m_Graph.m_ImageFlags = static_cast<uint8_t>(c.vertical ? MAudioImageGraph::kVertical : 0);
    Zoom(c.minX, c.maxX, c.minY, c.maxY);
    Paint();
    MBitmap expected;
    Expected(expected, c.vertical ? 1 : 0, c.first, c.last, c.low, c.high);
    EXPECT_TRUE(SamePixels(m_Graph.m_Image, expected)) << c.vertical << " " << c.minX << " " << c.minY;
    ASSERT_EQ(m_Drawer.blits.size(), 1u);
    EXPECT_EQ(m_Drawer.blits[0].dst, Rect(10, 20, 209, 119));
    EXPECT_EQ(m_Drawer.blits[0].src, Rect(0, 0, 199, 99));
    // The recorder's style colour has alpha 255, and three quarters of that is 191.25, cut to 191.
    EXPECT_EQ(m_Drawer.blits[0].alpha, 191) << "three quarters of the style colour's alpha";
    EXPECT_EQ(m_Drawer.blits[0].op, MColorOp::AlphaBlend);
  }
}

TEST_F(AudioImage, OneChannelIsDrawnAloneAndAMissingOneClearsThePicture) {
  Fill(2, 1000, 1000);
  m_Graph.m_Channel = 1;
  Paint();
  MBitmap expected;
  MAudioBuffer second;
  // The buffer second borrows channel 1's samples by starting one pointer further on. m_Buffer
  // stays their owner, hence the Detach once the drawing is done.
  second.Attach(m_Buffer.GetChannels() + 1, 1, 1000, 0);
  expected.Create(m_Graph.m_Image.GetSize());
  expected.Fill(MColor(255, 255, 255, 0));
  MColor a, b;
  m_Graph.GetWaveformColours(m_Graph.GetColorValue(*m_Editor, m_Drawer), a, b);
  second.CreateBitmap(expected, 0, 0, 999, -1, 1, a, b, MAudioBuffer::BitmapTransformation::None);
  second.Detach();
  EXPECT_TRUE(SamePixels(m_Graph.m_Image, expected)) << "channel 1 alone, in the first colour";

  // Channels count from 0, so 2 is the first index missing from a two-channel buffer. Writing the
  // field is followed by Zoomed to request a new rendering.
  m_Graph.m_Channel = 2;
  m_Graph.Zoomed(*m_Editor);
  Paint();
  EXPECT_TRUE(m_Graph.m_Image.IsEmpty());
  EXPECT_TRUE(m_Drawer.blits.empty());
}

TEST_F(AudioImage, WaveformColours) {
  auto hsv = [](unsigned char h, unsigned char s, unsigned char v) {
    MColor c(0, 0, 0, 255);
    c.SetHSV(h, s, v);
    return c;
  };
  auto same = [](MColor a, MColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
  MColor a, b;
  // Without a custom colour: red and green (hues 0 and 96) at the style colour's value,
  // at least 64, opaque.
  m_Graph.GetWaveformColours(MColor(20, 30, 40, 7), a, b);
  // The value is the largest component: 40 here, raised to 64, and 200 in the next call, kept as
  // it is. The alpha of 7 does not carry over.
  EXPECT_TRUE(same(a, hsv(0, 255, 64)));
  EXPECT_TRUE(same(b, hsv(96, 255, 64)));
  m_Graph.GetWaveformColours(MColor(200, 100, 0, 255), a, b);
  EXPECT_TRUE(same(a, hsv(0, 255, 200)));
  EXPECT_TRUE(same(b, hsv(96, 255, 200)));
  // A custom colour, and the same with its hue 40 further on (wrapping).
  m_Graph.m_Color = MColor(255, 0, 40, 255);
  // The alpha differs from m_Color's on purpose of the check below: 100 goes in and the first
  // colour comes back with 255.
  const MColor custom(255, 0, 40, 100);
  m_Graph.GetWaveformColours(custom, a, b);
  EXPECT_TRUE(same(a, MColor(255, 0, 40, 255)));
  unsigned char h = 0, s = 0, v = 0;
  custom.GetHSV(h, s, v);
  EXPECT_GT(h, 215) << "the hue wraps past 255";
  // The cast wraps the sum modulo 256; a hue of 250, for example, would give 290 - 256 = 34.
  EXPECT_TRUE(same(b, hsv(static_cast<unsigned char>(h + 40), s, v)));
}

TEST_F(AudioImage, RendersAgainOnlyAfterAZoomOrANewFieldSize) {
  Fill(1, 1000, 1000);
  Paint();
  // Shows that rendering sets the modified mark. Without this, the checks below that expect no
  // rendering could pass for a mark that is never set.
  ASSERT_TRUE(m_Graph.m_Image.IsModified());
  // Clears the mark, paints and reports whether the mark came back. Each call also checks that the
  // picture was blitted once, rendered anew or not.
  auto renderedAgain = [&] {
    m_Graph.m_Image.ClearModified();
    Paint();
    EXPECT_EQ(m_Drawer.blits.size(), 1u);
    return m_Graph.m_Image.IsModified();
  };
  EXPECT_FALSE(renderedAgain()) << "a repaint only blits";
  EXPECT_FALSE(renderedAgain());
  m_Graph.Zoomed(*m_Editor);
  EXPECT_TRUE(renderedAgain());
  EXPECT_FALSE(renderedAgain());
  SetField(10, 20, 309, 119);  // resized, no zoom
  EXPECT_TRUE(renderedAgain());
  EXPECT_EQ(m_Graph.m_Image.GetSize(), Point(300, 100));
  EXPECT_FALSE(renderedAgain());
  m_Graph.Invalidate();  // the owner changed the buffer
  EXPECT_TRUE(renderedAgain());
}

TEST_F(AudioImage, DurationLabel) {
  struct Case {
    int samples;
    double rate;
    const char* text;
  } cases[] = {{66150, 44100, "1.500"}, {4410, 44100, "0.100"}, {44100, 44100, "1.000"}, {90405, 44100, "2.050"},
               {1, 48000, "0.000"}};
  m_Graph.m_ImageFlags |= MAudioImageGraph::kDurationLabel;
  m_Drawer.shape = MColor(10, 20, 30, 200);
  // The text is samples / rate in seconds with three decimals: 90405 / 44100 = 2.050, while 1 /
  // 48000 is about 0.00002 and shows as 0.000.
  for (const Case& c : cases) {
    Fill(1, c.samples, c.rate);
    Paint();
    ASSERT_EQ(m_Drawer.labels.size(), 1u) << c.text;
    const Recorder::Label& label = m_Drawer.labels[0];
    EXPECT_EQ(label.text, c.text);
    EXPECT_EQ(label.rect, Rect(10, 20, 209, 119)) << "the field";
    EXPECT_EQ(label.flags, 2) << "right-aligned at the top";
    EXPECT_EQ(label.font, MStdFont::Large1);
    EXPECT_EQ(label.colour.r, 10);
    EXPECT_EQ(label.colour.g, 20);
    EXPECT_EQ(label.colour.b, 30);
    // The style colour was set with alpha 200, yet the label is drawn opaque.
    EXPECT_EQ(label.colour.a, 255);
  }
  // The complement is computed as an int, hence the cast back to the flags' width. No Invalidate
  // follows: the label goes at the next paint without a new rendering being requested.
  m_Graph.m_ImageFlags &= static_cast<uint8_t>(~MAudioImageGraph::kDurationLabel);
  Paint();
  EXPECT_TRUE(m_Drawer.labels.empty());
}

// Empty ranges draw nothing: no division by a zero width, no infinite milliseconds.
TEST_F(AudioImage, EmptyFieldsBuffersAndRatesDrawNothing) {
  m_Graph.m_ImageFlags |= MAudioImageGraph::kDurationLabel;
  // A picture is rendered first, so the empty image checked below shows that the old one was
  // cleared.
  Fill(1, 1000, 1000);
  Paint();
  ASSERT_FALSE(m_Graph.m_Image.IsEmpty());

  // With inclusive edges these fields have width 9 - 10 + 1 = 0, height 19 - 20 + 1 = 0, and both
  // sizes negative.
  for (Rect field : {Rect(10, 20, 9, 119), Rect(10, 20, 209, 19), Rect(10, 20, -100, -100)}) {
    SetField(field.left, field.top, field.right, field.bottom);
    Paint();
    EXPECT_TRUE(m_Graph.m_Image.IsEmpty()) << field.right << " " << field.bottom;
    EXPECT_TRUE(m_Drawer.blits.empty());
    EXPECT_TRUE(m_Drawer.labels.empty());
  }
  // A usable field is restored so that the following cases come out empty because of the buffer
  // alone.
  SetField(10, 20, 209, 119);

  Fill(1, 0, 1000);  // no samples: first and last would be 0 .. -1
  Paint();
  EXPECT_TRUE(m_Graph.m_Image.IsEmpty());
  EXPECT_TRUE(m_Drawer.blits.empty());
  m_Buffer.Clear();  // no channels
  Paint();
  EXPECT_TRUE(m_Drawer.blits.empty());

  // NaN fails every ordered comparison, and 1e-300 is positive but would make 1000 samples last
  // 1e303 seconds; neither may produce a label.
  for (double rate : {0.0, -44100.0, 1e-300, std::nan("")}) {
    Fill(1, 1000, 1000);
    // Written after Fill, so the buffer is created with an ordinary rate and just the stored rate
    // is odd when the graph paints.
    m_Buffer.m_SampleRate = rate;
    Paint();
    EXPECT_EQ(m_Drawer.blits.size(), 1u) << "the waveform still shows";
    EXPECT_TRUE(m_Drawer.labels.empty()) << rate;
  }

  // m_Buffer still holds 1000 samples here, so the missing blit is due to the null buffer.
  m_Graph.SetBuffer(nullptr);
  Paint();
  EXPECT_TRUE(m_Drawer.blits.empty());
}

TEST_F(AudioImage, TheSpectrogramFollowsTheZoomToo) {
  Fill(1, 4096, 8000);
  // Plain assignment leaves kVertical unset, so time follows X: 0.25 and 0.5 of 4096 samples are
  // 1024 and 2048. The Y window 0.1 to 0.9 is passed on unchanged as the frequency range.
  m_Graph.m_ImageFlags = MAudioImageGraph::kSpectrum;
  m_Graph.m_MinDb = -90, m_Graph.m_MaxDb = -6;
  Zoom(0.25, 0.5, 0.1, 0.9);
  Paint();
  EXPECT_EQ(m_Graph.m_Spectrum.m_FirstSample, 1024);
  EXPECT_EQ(m_Graph.m_Spectrum.m_LastSample, 2048);
  EXPECT_DOUBLE_EQ(m_Graph.m_Spectrum.m_FrequencyStart, 0.1);
  EXPECT_DOUBLE_EQ(m_Graph.m_Spectrum.m_FrequencyEnd, 0.9);
  EXPECT_EQ(m_Graph.m_Spectrum.m_MinDb, -90);
  EXPECT_EQ(m_Graph.m_Spectrum.m_Vertical, 0);
  // Settings not assigned here keep the generator's defaults, so the pixel match also requires the
  // graph to render with equivalent values for them.
  MAudioBufferSpectrumBitmapGenerator direct;
  direct.m_FirstSample = 1024, direct.m_LastSample = 2048;
  direct.m_FrequencyStart = 0.1, direct.m_FrequencyEnd = 0.9;
  direct.m_MinDb = -90, direct.m_MaxDb = -6;
  MBitmap expected(m_Graph.m_Image.GetSize());
  direct.GenerateBitmap(m_Buffer, expected);
  EXPECT_TRUE(SamePixels(m_Graph.m_Image, expected));
}

}  // namespace
