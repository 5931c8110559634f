// The skinnable slider: its size from "size", the background, the thumb and "height" or
// "width", and the loading errors; the thumb's rectangle on the linear track and on the
// path through three points; the alphas of thumb and shadow enabled and disabled; the
// track layers (background colour, track picture, value bar, highlight clipped to the
// bar) and what "border" and "start" do; dragging.
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "editor/MCustomSlider.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"

namespace {
using namespace knob_test;
using DRect = MRectT<double>;
using E = MSystemEventParams;

// A blit of either kind: the destination (fractional for StretchBltF), the source (the
// whole picture, so its size names the picture), the alpha and the clip it was drawn in.
struct Drawing {
  DRect destination;
  Rect source;
  int alpha;
  bool fractional;
  Rect clip;
};

// What a slider asked to draw, its blits of both kinds among it.
struct SliderDrawn : Drawn {
  // The drawings of the picture whose size is size.
  std::vector<Drawing> Of(Size size) const {
    std::vector<Drawing> found;
    for (const Drawing& d : m_Drawings)
      if (d.source == Rect(0, 0, size.x - 1, size.y - 1)) found.push_back(d);
    return found;
  }
  std::vector<Drawing> m_Drawings;
  Rect m_Clip;  // the drawer's clip after painting
};

class SliderDrawer : public RecordingDrawer {
 public:
  void StretchBlt(Rect dst, MBitmap&, Rect src, unsigned char alpha, MColorOp::Enum) override {
    m_Drawings.push_back({DRect(dst.left, dst.top, dst.right, dst.bottom), src, alpha, false, m_Clip});
  }
  void StretchBltF(DRect dst, MBitmap&, Rect src, unsigned char alpha, MColorOp::Enum) override {
    m_Drawings.push_back({dst, src, alpha, true, m_Clip});
  }
  // A blit at the picture's own size.
  void BitBlt(Rect dst, MBitmap&, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum) override {
    const Rect source(src.x, src.y, src.x + dst.GetWidth() - 1, src.y + dst.GetHeight() - 1);
    m_Drawings.push_back({DRect(dst.left, dst.top, dst.right, dst.bottom), source, alpha, false, m_Clip});
  }
  SliderDrawn Record() const {
    SliderDrawn drawn;
    static_cast<Drawn&>(drawn) = *this;
    drawn.m_Drawings = m_Drawings;
    drawn.m_Clip = m_Clip;
    return drawn;
  }
  std::vector<Drawing> m_Drawings;
};

MSystemEventParams Mouse(int kind, int x, int y) {
  MSystemEventParams params;
  params.m_Kind = kind;
  params.m_X = x;
  params.m_Y = y;
  return params;
}

class CustomSliderKit : public CustomKnobKit {
 protected:
  void SetUp() override {
    CustomKnobKit::SetUp();
    AddStrip("thumb", 20, 50);
    AddStrip("thumbOff", 22, 52);
    AddStrip("shadow", 24, 54);
    AddStrip("tall", 32, 130);
    AddStrip("flat", 10, 20);
    AddStrip("even", 20, 10);
    AddStrip("odd", 21, 11);
    AddStrip("track", 20, 100);
    AddStrip("glow", 18, 98);
  }
  // A slider on m_Value (set to ratio) loaded from attributes, at its loaded size.
  MCustomSlider& Slider(const std::string& attributes, double ratio = 0.0, const std::string& children = "") {
    m_Value.SetRatio(ratio);
    return LoadAs<MCustomSlider>(attributes, children, static_cast<MValue*>(&m_Value), char(0));
  }
  std::string SliderError(const std::string& attributes) {
    try {
      Slider(attributes);
    } catch (const MException& e) {
      return Utf8(e.m_Message);
    }
    return "";
  }
  SliderDrawn Painted(MCustomSlider& slider, double ratio, double scale = 1.0) {
    m_Value.SetRatio(ratio);
    slider.m_Scale[0] = slider.m_Scale[1] = scale;
    SliderDrawer drawer;
    EXPECT_FALSE(slider.PaintBackground(drawer));
    return drawer.Record();
  }
  OriginValue m_Value{0.0, 0.0};
};

// ---- Size and loading errors ----------------------------------------------------------------------

TEST_F(CustomSliderKit, TheSizeComesFromSizeTheTrackOrTheThumbWithHeightOrWidth) {
  struct Case {
    const char* attributes;
    Size size;
    bool vertical;
  };
  const Case cases[] = {
      {"image=\"thumb\" height=\"300\"", {20, 300}, true},
      {"image=\"thumb\" vertical=\"0\" width=\"120px\"", {120, 50}, false},
      {"image=\"thumb\" vertical=\"0\"", {0, 50}, false},
      // The track picture decides, whatever "height" says.
      {"image=\"thumb\" imagebg=\"track\" height=\"300\"", {20, 100}, true},
      // With "size" the orientation follows its proportions unless "vertical" says.
      {"size=\"100,20\"", {100, 20}, false},
      {"size=\"20,20\" image=\"thumb\"", {20, 20}, true},
      {"size=\"20,100\" vertical=\"0\"", {20, 100}, false},
  };
  for (const Case& c : cases) {
    MCustomSlider& slider = Slider(c.attributes);
    EXPECT_EQ(slider.m_Size, c.size) << c.attributes;
    EXPECT_EQ(slider.m_Vertical != 0, c.vertical) << c.attributes;
  }
}

TEST_F(CustomSliderKit, WithoutSizeAThumbIsRequiredAndAVerticalOneNeedsAHeight) {
  EXPECT_EQ(SliderError(""), "Slider requires size if there are no images.");
  EXPECT_EQ(SliderError("imagebg=\"track\" height=\"40\""), "Slider requires size if there are no images.");
  EXPECT_EQ(SliderError("image=\"thumb\""), "Could not find required attribute (height).");
  EXPECT_EQ(SliderError("image=\"missing\" height=\"40\""), "Slider requires size if there are no images.");
  EXPECT_EQ(SliderError("image=\"thumb\" vertical=\"0\""), "");
}

// ---- The thumb ------------------------------------------------------------------------------------

TEST_F(CustomSliderKit, TheLinearThumbRunsBetweenTheTracksEndsLessTheBorder) {
  struct Case {
    const char* attributes;
    double ratio, scale;
    DRect rect;
  };
  const Case cases[] = {
      // The thumb's bottom edge on the last row at 0, its top edge on row 0 at 1.
      {"image=\"thumb\" height=\"300\"", 0.0, 1.0, {0, 250, 19, 299}},
      {"image=\"thumb\" height=\"300\"", 1.0, 1.0, {0, 0, 19, 49}},
      {"image=\"tall\" height=\"416\"", 0.5, 1.0, {0, 143, 31, 272}},
      // Without a track picture "border" is not read.
      {"image=\"thumb\" height=\"300\" border=\"5\"", 0.0, 1.0, {0, 250, 19, 299}},
      // With one it keeps the thumb that far from either end, in screen pixels.
      {"image=\"thumb\" imagebg=\"track\" border=\"5\"", 0.0, 1.0, {0, 45, 19, 94}},
      {"image=\"thumb\" imagebg=\"track\" border=\"5\"", 1.0, 1.0, {0, 5, 19, 54}},
      {"image=\"thumb\" imagebg=\"track\" border=\"5\"", 1.0, 2.0, {0, 10, 39, 109}},
      // Horizontal: the thumb fills the height; 0 at the left.
      {"image=\"flat\" vertical=\"0\" width=\"120\"", 0.0, 1.0, {0, 0, 9, 19}},
      {"image=\"flat\" vertical=\"0\" width=\"120\"", 1.0, 1.0, {110, 0, 119, 19}},
  };
  for (const Case& c : cases) {
    MCustomSlider& slider = Slider(c.attributes);
    m_Value.SetRatio(c.ratio);
    slider.m_Scale[0] = slider.m_Scale[1] = c.scale;
    slider.m_Size = Size(static_cast<int>(slider.m_Size.x * c.scale), static_cast<int>(slider.m_Size.y * c.scale));
    EXPECT_EQ(slider.GetSliderRect(), c.rect) << c.attributes << " at " << c.ratio;
    // The thumb is drawn last, at that rectangle.
    const std::vector<Drawing> drawn = Painted(slider, c.ratio, c.scale).m_Drawings;
    ASSERT_FALSE(drawn.empty()) << c.attributes;
    EXPECT_EQ(drawn.back().destination, c.rect) << c.attributes;
    EXPECT_TRUE(drawn.back().fractional);
  }
}

TEST_F(CustomSliderKit, OnAPathTheThumbsCentreMovesThroughTheThreePoints) {
  MCustomSlider& slider = Slider("image=\"even\" size=\"100,120\" pos0=\"10,100\" pos1=\"50;50\" pos2=\"90,100\"");
  EXPECT_TRUE(slider.m_PathMode);
  struct Case {
    double ratio, x, y;
  };
  for (const Case& c : {Case{0.0, 10, 100}, Case{0.25, 30, 75}, Case{0.5, 50, 50}, Case{0.75, 70, 75}, Case{1.0, 90, 100}}) {
    m_Value.SetRatio(c.ratio);
    const DRect r = slider.GetSliderRect();
    EXPECT_DOUBLE_EQ((r.left + r.right) / 2, c.x) << c.ratio;
    EXPECT_DOUBLE_EQ((r.top + r.bottom) / 2, c.y) << c.ratio;
    EXPECT_DOUBLE_EQ(r.right - r.left, 20) << c.ratio;
  }
  // At scale 2 every point doubles.
  slider.m_Scale[0] = slider.m_Scale[1] = 2.0;
  m_Value.SetRatio(0.25);
  EXPECT_EQ(slider.GetSliderRect(), DRect(40, 140, 80, 160));

  // "pos0" without "size" is no path; "pos1" alone neither.
  EXPECT_FALSE(Slider("image=\"even\" height=\"100\" pos0=\"10,100\"").m_PathMode);
  EXPECT_FALSE(Slider("image=\"even\" size=\"100,120\" pos1=\"10,100\"").m_PathMode);
}

TEST_F(CustomSliderKit, WithoutSubpixelTheThumbsEdgesAreRounded) {
  // Half the 21 x 11 thumb is (10, 5); at 0.3 the point is (34, 70); at scale 1.5 the top
  // edge lies at 97.5.
  const std::string path = "image=\"odd\" size=\"100,120\" pos0=\"10,100\" pos1=\"50,50\" pos2=\"90,100\"";
  MCustomSlider& fine = Slider(path);
  const std::vector<Drawing> exact = Painted(fine, 0.3, 1.5).m_Drawings;
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_TRUE(exact[0].fractional);
  EXPECT_EQ(exact[0].destination, DRect(36, 97.5, 68, 113.5));
  MCustomSlider& coarse = Slider(path + " subpixel=\"0\"");
  const std::vector<Drawing> rounded = Painted(coarse, 0.3, 1.5).m_Drawings;
  ASSERT_EQ(rounded.size(), 1u);
  EXPECT_FALSE(rounded[0].fractional);
  EXPECT_EQ(rounded[0].destination, DRect(36, 98, 68, 114));
}

TEST_F(CustomSliderKit, ThumbAndShadowTakeTheirAlphasAndTheDisabledPictures) {
  struct Case {
    const char* attributes;
    bool enabled;
    Size thumb;
    int thumbAlpha, shadowAlpha;  // -1: no shadow
  };
  const Case cases[] = {
      {"shadowalpha=\"128\"", true, {20, 50}, 255, 128},
      // Disabled without disabled pictures: (((31 x 128) >> 8) x 256) >> 8 = 15 for the shadow.
      {"shadowalpha=\"128\"", false, {20, 50}, 30, 15},
      {"shadowalpha=\"128\" imagedisabled=\"thumbOff\"", false, {22, 52}, 255, 15},
      {"shadowalpha=\"128\" imageshadowdisabled=\"thumbOff\" disabledalpha=\"100\"", false, {20, 50}, 100, 128},
      {"bitmapalpha=\"128\" shadowalpha=\"384\"", true, {20, 50}, 128, 64},
  };
  for (const Case& c : cases) {
    MCustomSlider& slider = Slider(std::string("image=\"thumb\" imageshadow=\"shadow\" height=\"300\" ") + c.attributes);
    slider.SetEnabled(c.enabled);
    const SliderDrawn drawer = Painted(slider, 0.5);
    ASSERT_EQ(drawer.m_Drawings.size(), 2u) << c.attributes;
    const Drawing& shadow = drawer.m_Drawings[0];
    const Drawing& thumb = drawer.m_Drawings[1];
    EXPECT_EQ(thumb.source, Rect(0, 0, c.thumb.x - 1, c.thumb.y - 1)) << c.attributes;
    EXPECT_EQ(thumb.alpha, c.thumbAlpha) << c.attributes;
    EXPECT_EQ(shadow.alpha, c.shadowAlpha) << c.attributes;
    // The shadow lies under the thumb, at the same rectangle.
    EXPECT_EQ(shadow.destination, thumb.destination) << c.attributes;
  }
}

// ---- The track ------------------------------------------------------------------------------------

TEST_F(CustomSliderKit, TheBarRunsFromTheOriginToTheValueInsideTheStart) {
  // Track 20 x 100 with start 10: the bar spans 79 rows; 0.75 is 59 of them.
  MCustomSlider& slider = Slider("imagebg=\"track\" image=\"thumb\" color=\"FF000080\" start=\"10\"");
  SliderDrawn drawer = Painted(slider, 0.75);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].rect, Rect(0, 30, 19, 89));
  EXPECT_EQ(drawer.m_Fills[0].colour, MColor(255, 0, 0, 128));
  ASSERT_EQ(drawer.Of(Size(20, 100)).size(), 1u);
  EXPECT_EQ(drawer.Of(Size(20, 100))[0].destination, DRect(0, 0, 19, 99));

  // A bipolar value: from the origin (the middle) down to 0.25; disabled, the bar's alpha
  // is scaled by the disabled alpha.
  m_Value.m_Origin = 0.5;
  slider.SetEnabled(0);
  drawer = Painted(slider, 0.25);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].rect, Rect(0, 49, 19, 69));
  EXPECT_EQ(drawer.m_Fills[0].colour.a, (30 * 129) >> 8);

  // Horizontal, shrunk by 2 and shifted by 3 at scale 2: the track is (4 + 6, 4, ...).
  m_Value.m_Origin = 0.0;
  MCustomSlider& flat = Slider("size=\"100,20\" imagebg=\"track\" color=\"00FF00\" bgsmaller=\"2,2\" bgshift=\"3,0\"");
  flat.m_Size = Size(200, 40);
  drawer = Painted(flat, 1.0, 2.0);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].rect, Rect(10, 4, 201, 35));
  EXPECT_EQ(drawer.Of(Size(20, 100))[0].destination, DRect(10, 4, 201, 35));

  // Without a track picture "start" is not read: the bar reaches the control's ends.
  MCustomSlider& bare = Slider("size=\"20,100\" color=\"0000FFFF\" start=\"10\"");
  drawer = Painted(bare, 1.0);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].rect, Rect(0, 0, 19, 99));
}

TEST_F(CustomSliderKit, TheHighlightShowsOnlyAlongTheBarEvenWithoutABarColour) {
  struct Case {
    const char* colour;
    double ratio;
    bool bar, highlighted;
  };
  // 0.0005 is closer to the origin than 0.001: no highlight.
  for (const Case& c : {Case{"FF000080", 0.75, true, true}, Case{"FF000000", 0.75, false, true},
                        Case{"FF000080", 0.0005, true, false}}) {
    MCustomSlider& slider = Slider(std::string("image=\"thumb\" imagebg=\"track\" imagehighlight=\"glow\" highlightalpha=\"128\" "
                                               "bitmapalphabg=\"255\" start=\"10\" color=\"") +
                                   c.colour + "\"");
    const SliderDrawn drawer = Painted(slider, c.ratio);
    EXPECT_EQ(drawer.m_Fills.size(), c.bar ? 1u : 0u) << c.colour;
    const std::vector<Drawing> glow = drawer.Of(Size(18, 98));
    ASSERT_EQ(glow.size(), c.highlighted ? 1u : 0u) << c.colour << " " << c.ratio;
    EXPECT_EQ(drawer.m_Clip, Rect(-10000, -10000, 10000, 10000)) << "the clip is given back";
    if (!c.highlighted) continue;
    // Over the whole track, clipped to the bar.
    EXPECT_EQ(glow[0].destination, DRect(0, 0, 19, 99));
    EXPECT_EQ(glow[0].clip, Rect(0, 30, 19, 89));
    EXPECT_EQ(glow[0].alpha, 128);
  }

  // Disabled with a disabled highlight picture: that one, at the highlight alpha only.
  MCustomSlider& slider = Slider("image=\"thumb\" imagebg=\"track\" imagehighlight=\"glow\" imagehighlightdisabled=\"thumbOff\" "
                                 "highlightalpha=\"128\" bitmapalphabg=\"128\"");
  slider.SetEnabled(0);
  const SliderDrawn drawer = Painted(slider, 0.5);
  ASSERT_EQ(drawer.Of(Size(22, 52)).size(), 1u);
  EXPECT_EQ(drawer.Of(Size(22, 52))[0].alpha, (128 * 129) >> 8);
  // The track itself has no disabled picture: the normal one at the disabled alpha.
  ASSERT_EQ(drawer.Of(Size(20, 100)).size(), 1u);
  EXPECT_EQ(drawer.Of(Size(20, 100))[0].alpha, (30 * 129) >> 8);
}

TEST_F(CustomSliderKit, TheBackgroundColourFillsTheControlAtTheStateAlpha) {
  MCustomSlider& slider = Slider("size=\"20,100\" colorbg=\"10203080\"");
  SliderDrawn drawer = Painted(slider, 0.5);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].rect, Rect(0, 0, 19, 99));
  EXPECT_EQ(drawer.m_Fills[0].colour, MColor(0x10, 0x20, 0x30, 128));
  slider.SetEnabled(0);
  drawer = Painted(slider, 0.5);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].colour.a, (30 * 129) >> 8);
  // A hidden slider paints nothing.
  slider.SetEnabled(1);
  slider.SetControlFlag(MControlFlag::kVisible, false);
  EXPECT_TRUE(Painted(slider, 0.5).m_Fills.empty());
}

// ---- Dragging -------------------------------------------------------------------------------------

TEST_F(CustomSliderKit, DraggingFollowsVerticalTravelAtHalfAKnobsRateUnlessVerticalDraggingIsOff) {
  struct Case {
    const char* attributes;
    Size move;  // after a press at (5, 50)
    double ratio;  // from 0.5
    int cursor;
  };
  const Case cases[] = {
      // 10 pixels up: 40 quarter pixels, times 2 (a knob: times 4), 0.00025 each.
      {"", {5, 40}, 0.52, MStdCursor::ArrowUD},
      {"", {15, 50}, 0.5, MStdCursor::ArrowUD},
      {"verticaldragging=\"0\"", {15, 50}, 0.52, MStdCursor::ArrowLR},
      {"verticaldragging=\"0\"", {5, 40}, 0.5, MStdCursor::ArrowLR},
      // Also for a horizontal slider vertical travel counts unless told otherwise.
      {"vertical=\"0\" width=\"200\"", {5, 40}, 0.52, MStdCursor::ArrowUD},
  };
  for (const Case& c : cases) {
    MCustomSlider& slider = Slider(std::string("image=\"thumb\" height=\"300\" ") + c.attributes, 0.5);
    EXPECT_EQ(slider.GetCursor({5, 50}, nullptr), c.cursor) << c.attributes;
    slider.PerformEvent(Mouse(E::kButtonPress, 5, 50), 0);
    slider.PerformEvent(Mouse(E::kPointerMove, c.move.x, c.move.y), 0);
    EXPECT_NEAR(m_Value.GetRatio(), c.ratio, 1e-9) << c.attributes << " to " << c.move.x << "," << c.move.y;
    slider.PerformEvent(Mouse(E::kButtonRelease, c.move.x, c.move.y), 0);
  }
}

}  // namespace
