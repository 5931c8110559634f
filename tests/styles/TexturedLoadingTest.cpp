// The textured style's loading: the pixel adjustments and knob strips of painter images,
// the smooth-scaling mark, and the initialisation that builds every painter of a style
// definition with its stand-ins and the per-control-type table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/MBitmap.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "styles/MTexturedStyle.h"
#include "styles/StylePackFixture.h"

namespace {

using Text = MStringT<60>;
using Painter = MTexturedStyle::Painter;
using ControlPainter = MTexturedStyle::ControlPainter;
// Index of the plain state's painter in a control painter's m_Painters. The tests below look at
// this entry unless the point is another state.
constexpr int kNormal = ControlPainter::kNormal;

// Attach takes a mutable pointer, hence the const_cast. The text may be a string literal, so the
// stream over it must be used for reading only. The length leaves out the terminating zero. The
// item is returned by value and is used after the stream over the text has gone.
MXmlItem Parse(const char* xml) {
  MMemoryStream stream;
  stream.Attach(const_cast<char*>(xml), static_cast<long long>(std::strlen(xml)));
  MXmlItem item;
  item.LoadXML(stream);
  return item;
}

// The length comes from the buffer's m_Size, so the result does not depend on a terminating zero.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Colours are compared as text such as "200,100,50,255", so a failed expectation prints both
// colours in readable form.
std::string Show(MColor c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// The message of the MException that action throws ("" when it throws none).
template <class Action>
std::string MessageOf(Action action) {
  // Only MException is caught; any other exception leaves the helper and fails the test. Because
  // "" stands for no exception, comparing with a non-empty message also checks that the action
  // threw at all.
  try {
    action();
  } catch (const MException& error) {
    return Utf8(error.m_Message);
  }
  return "";
}

// Finalize has to run before the memory is read: a zlib compressor may hold output back until the
// end of its stream, and an earlier copy could be cut short.
std::string Compressed(const std::string& bytes) {
  MMemoryStream memory;
  MZLibStream zlib;
  zlib.Reset(&memory, 1, 100);
  zlib.Write(bytes.data(), static_cast<long long>(bytes.size()));
  zlib.Finalize();
  return std::string(reinterpret_cast<const char*>(memory.m_Data), static_cast<size_t>(memory.m_Size));
}

// A pack with what every style needs (fonts and check marks) and tiny images: "w4h4",
// "w20h10", "w8h8" and "w13h13" of their sizes in (200, 100, 50); "v100" and "v200" 2 x 2 in
// grey 100 and 200 with alpha 77; "strip" 2 x 4 (two square frames) in (10, 20, 30, 40) with
// the alpha plane "stripalpha" 1..8, zlib-compressed.
stylepack::Pack ImagePack() {
  // The fonts and check marks come first because Initialize fails without the check marks. The
  // images are each of one colour, so one pixel stands for the whole picture.
  stylepack::Pack pack = stylepack::WithFonts();
  // The index keeps the names' texts without copying them: literals only.
  pack.Add("w4h4", stylepack::Tga(4, 4, 200, 100, 50, 255));
  pack.Add("w20h10", stylepack::Tga(20, 10, 200, 100, 50, 255));
  pack.Add("w8h8", stylepack::Tga(8, 8, 200, 100, 50, 255));
  pack.Add("w13h13", stylepack::Tga(13, 13, 200, 100, 50, 255));
  pack.Add("v100", stylepack::Tga(2, 2, 100, 100, 100, 77));
  pack.Add("v200", stylepack::Tga(2, 2, 200, 200, 200, 77));
  // Two pixels wide and four high makes two square 2 x 2 frames: pixels 0 to 3 are the first and 4
  // to 7 the second.
  pack.Add("strip", stylepack::Tga(2, 4, 10, 20, 30, 40));
  // The explicit length 8 gives one alpha byte for each of the strip's 2 x 4 pixels.
  pack.Add("stripalpha", Compressed(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)));
  return pack;
}

// There are two ways in. LoadPainter loads a single painter against m_Style, which has a resource
// library but is not initialised here, and Initialize builds a complete style that the test
// supplies itself.
class TexturedLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_Style.SetResourceLibrary(*ImagePack().Build());
    // Main colours with alpha 0 tint nothing, so loaded pixels can be compared with the colours
    // the pack was generated with.
    for (MColor& main : m_Style.m_MainColors) main = MColor(0, 0, 0, 0);
  }
  void TearDown() override { MWindows::ReleaseReference(); }

  // Scaling -1 leaves the images at the size the pack holds them, whatever the resize factor is,
  // so pixel indexes stay predictable.
  Painter LoadPainter(const char* xml) {
    MXmlItem item = Parse(xml);
    Painter painter;
    painter.Load(item, m_Style, MTexturedStyle::LoadingDefaults(), -1);
    return painter;
  }
  // A style initialised from the image pack with definition's attributes and elements over
  // it (the check marks already there unless withChecks is false).
  void Initialize(MTexturedStyle& style, const char* definition, bool withChecks = true) {
    // The order matters: the definition must be complete before Build, and the library must be set
    // before the style is initialised from it. The check marks are removed before the test's
    // definition is added, so a test can put in a controlcheckbox element of its own.
    stylepack::Pack pack = ImagePack();
    if (!withChecks) pack.m_Definition.DeleteSubItems(Text("controlcheckbox"));
    pack.m_Definition += Parse(definition);
    style.SetResourceLibrary(*pack.Build());
    style.Initialize(m_Module);
  }

  MTexturedStyle m_Style;
  // The module handed to each Initialize call of a test, including a second initialisation of the
  // same style.
  MWindowsModule m_Module;
};

// ---- Image pixels -----------------------------------------------------------------------

TEST_F(TexturedLoading, ContrastAndBrightnessMoveTheColourChannelsAndMarkTheImage) {
  // The images are grey, so one expected number serves red, green and blue; alpha 77 must come
  // through unchanged. The modified flag is expected only where a pixel value really has to move,
  // so neutral factors leave the picture as the pack holds it.
  struct Case {
    const char* attributes;
    const char* id;
    int channel;
    bool modified;
  } cases[] = {
      {R"(changecontrast="2")", "v100", 73, true},          // (100 - 127) x 510 / 255 + 127
      {R"(changebrightness="0.5")", "v100", 227, true},     // + trunc(127.5)
      {R"(changebrightness="0.5")", "v200", 255, true},     // clamped
      {R"(changecontrast="1" changebrightness="0")", "v100", 100, false},
      {R"(changecontrast="-1")", "v200", 54, true},         // mirrored about 127
      // Values a third-party pack may hold: NaN is neutral, huge factors are held to
      // 65535 steps before they are cut to integers.
      {R"(changecontrast="nan" changebrightness="0.5")", "v100", 227, true},
      {R"(changecontrast="1e30")", "v100", 0, true},
      {R"(changecontrast="1e30")", "v200", 255, true},
      {R"(changebrightness="-1e30")", "v200", 0, true},
      {R"(changebrightness="nan")", "v200", 200, false},
  };
  // For the huge contrast the factor is held to 65535: (100 - 127) x 65535 / 255 + 127 = -6812 is
  // cut to 0, and (200 - 127) x 65535 / 255 + 127 = 18888 is cut to 255. Without the hold,
  // converting 1e30 to an integer would be undefined.
  for (const Case& c : cases) {
    const std::string xml = std::string("<normal><image id=\"") + c.id + "\" " + c.attributes + "/></normal>";
    Painter painter = LoadPainter(xml.c_str());
    const MBitmap& bitmap = painter.m_Images[0]->GetBitmap();
    const std::string label = std::string(c.id) + " " + c.attributes;
    // All four pixels of the 2 x 2 image are checked, not just the first.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Show(bitmap.GetColors()[i]), Show(MColor(c.channel, c.channel, c.channel, 77))) << label;
    EXPECT_EQ(bitmap.IsModified(), c.modified) << label;
  }
}

TEST_F(TexturedLoading, SaturationIsChangedByWholeStepsAndHeldToItsRange) {
  // A grey has no saturation to multiply; added steps make it a colour.
  struct Case {
    // add and multiply are the arguments the loader should arrive at: 40.9 is cut to 40 and not
    // rounded to 41, and 1e30 is held to 65535 steps in either direction.
    const char* attributes;
    int add;
    float multiply;
  } cases[] = {
      {R"(changesaturation="40.9")", 40, 1.0f},
      {R"(changesaturation="1e30")", 65535, 1.0f},
      {R"(changesaturation="-1e30")", -65535, 1.0f},
      {R"(multiplysaturation="0")", 0, 0.0f},
  };
  for (const Case& c : cases) {
    const std::string xml = std::string(R"(<normal><image id="w4h4" )") + c.attributes + "/></normal>";
    Painter painter = LoadPainter(xml.c_str());
    // The expected colour is computed by MBitmap itself from the same picture, so this test is
    // about the values the loader passes on and not about the saturation arithmetic.
    MBitmap expected;
    m_Style.LoadStyleBitmap(expected, Text("w4h4"), 0);
    expected.ChangeSaturation(c.add, c.multiply);
    EXPECT_EQ(Show(painter.m_Images[0]->GetBitmap().GetColors()[0]), Show(expected.GetColors()[0])) << c.attributes;
  }
  // NaN counts as no change, as it does for contrast and brightness: the pixels stay and the image
  // is not marked as modified.
  Painter untouched = LoadPainter(R"(<normal><image id="w4h4" changesaturation="nan"/></normal>)");
  EXPECT_EQ(Show(untouched.m_Images[0]->GetBitmap().GetColors()[0]), Show(MColor(200, 100, 50, 255)));
  EXPECT_FALSE(untouched.m_Images[0]->GetBitmap().IsModified());
}

// ---- Knob strips and missing images -------------------------------------------------------

TEST_F(TexturedLoading, KnobStripsAreDecodedByFrameAndTheirAlphaPlaneIsRequired) {
  // 1: every byte of the second square frame (rows 2 and 3) adds the byte a frame above and
  // flips its top bit; the first frame stays.
  Painter delta = LoadPainter(R"(<normal><image id="strip" knobcompression="1"/></normal>)");
  // Pixels run row by row, two to a row, so index 2 starts row 1 and index 4 starts row 2, the
  // second frame. That pixel adds the one a frame above it: 10 + 10 = 20 with the top bit flipped
  // is 148, and the alpha 40 + 40 = 80 becomes 208.
  const MColor* pixels = delta.m_Images[0]->GetBitmap().GetColors();
  EXPECT_EQ(Show(pixels[2]), Show(MColor(10, 20, 30, 40))) << "row 1 is still the first frame";
  EXPECT_EQ(Show(pixels[4]), Show(MColor(20 ^ 0x80, 40 ^ 0x80, 60 ^ 0x80, 80 ^ 0x80)));

  // 2: the alpha plane of "stripalpha", later frames relative to the first.
  Painter plane = LoadPainter(R"(<normal><image id="strip" knobcompression="2"/></normal>)");
  const MColor* alpha = plane.m_Images[0]->GetBitmap().GetColors();
  // The first frame takes the plane's bytes 1 to 4 as they are. Each later pixel adds the alpha at
  // its place in the first frame and flips the top bit, for example 5 + 1 + 128 = 134 and 8 + 4 +
  // 128 = 140.
  const int expected[8] = {1, 2, 3, 4, 5 + 1 + 128, 6 + 2 + 128, 7 + 3 + 128, 8 + 4 + 128};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(alpha[i].a, expected[i]) << i;
  // Alpha is set to 0 on both sides to compare the colour channels alone: this mode replaces the
  // alpha and leaves red, green and blue of the second frame as decoded.
  EXPECT_EQ(Show(MColor(alpha[5].r, alpha[5].g, alpha[5].b, 0)), Show(MColor(10, 20, 30, 0)));

  // A mode number other than 1 and 2 raises no error, and the second frame keeps its stored
  // values.
  Painter other = LoadPainter(R"(<normal><image id="strip" knobcompression="7"/></normal>)");
  EXPECT_EQ(Show(other.m_Images[0]->GetBitmap().GetColors()[4]), Show(MColor(10, 20, 30, 40))) << "as decoded";

  EXPECT_EQ(MessageOf([&] { LoadPainter(R"(<normal><image id="w4h4" knobcompression="2"/></normal>)"); }),
            "Cannot find requested resource (w4h4alpha).");
  // An image element with no id attribute fails, even when other attributes are present.
  EXPECT_EQ(MessageOf([&] { LoadPainter(R"(<normal><image knobcompression="1"/></normal>)"); }),
            "Could not find required attribute (id).");
  Painter absent = LoadPainter(R"(<normal><image id="K"/></normal>)");
  EXPECT_EQ(absent.m_Images[0]->GetBitmap().GetWidth(), 1);
  EXPECT_EQ(absent.m_Images[0]->GetBitmap().GetColors()[0].a, 0) << "a transparent stand-in";
}

// ---- Smooth scaling -----------------------------------------------------------------------

TEST_F(TexturedLoading, OneStretchedImageWithoutCornersIsMarkedUnderStrongResizing) {
  // The first four rows enclose the two limits: marking starts somewhere above 1.1 and up to 1.2
  // when enlarging, and below 0.85 and down to 0.8 when shrinking. The rows at 2.0 resize strongly
  // but each break one other condition: a corner, a fill that is not a stretch, or a second image.
  struct Case {
    double factor;
    const char* images;
    bool marked;
  } cases[] = {
      {1.2, R"(<image id="w4h4"/>)", true},
      {1.1, R"(<image id="w4h4"/>)", false},
      {0.8, R"(<image id="w4h4"/>)", true},
      {0.85, R"(<image id="w4h4"/>)", false},
      {2.0, R"(<image id="w4h4" hcorner="1"/>)", false},
      {2.0, R"(<image id="w4h4" fill="Pattern"/>)", false},
      {2.0, R"(<image id="w4h4"/><image id="w8h8"/>)", false},
  };
  for (const Case& c : cases) {
    // The factor has to be set before the painter is loaded, because the mark is decided during
    // loading.
    m_Style.m_ResizeFactor = c.factor;
    const std::string xml = std::string("<normal>") + c.images + "</normal>";
    Painter painter = LoadPainter(xml.c_str());
    EXPECT_EQ(painter.m_Images[0]->GetBitmap().IsSmoothScaling(), c.marked) << c.factor << " " << c.images;
    if (c.marked) {
      // Copying a painter copies its images too, so the mark has to travel with them.
      Painter copy(painter);
      EXPECT_TRUE(copy.m_Images[0]->GetBitmap().IsSmoothScaling()) << "copies keep the mark";
    }
  }
}

// ---- Initialisation ---------------------------------------------------------------------

TEST_F(TexturedLoading, AMinimalDefinitionPaintsDisplaysEditorsValuesAndSelectorsWithControlAndEdit) {
  MTexturedStyle style;
  Initialize(style, R"(<mstyle>
      <control><image borderx="3" bordery="4" contentoffsetx="5" contentoffsety="6" invertclicked="1"
                      deflayoutborderx="7" deflayoutbordery="8"><normal><image id="w4h4"/></normal></image></control>
      <edit><image borderx="9" bordery="10" contentoffsety="11"><normal><image id="w8h8"/></normal></image></edit>
    </mstyle>)");
  ControlPainter& control = style.GetCaptionedPainter(MControlType::Control)->m_Body;
  ControlPainter& edit = style.GetCaptionedPainter(MControlType::Edit)->m_Body;
  EXPECT_EQ(&style.m_DisplayPainter->m_Body, &control);
  EXPECT_EQ(&style.m_EditorPainter->m_Body, &control);
  EXPECT_EQ(style.m_ValuePainter, &edit);
  EXPECT_EQ(style.m_SelectorPainter, &edit);
  // The table repeats the control painter's measures for both types, since they use its painter.
  // The definition sets no Resize, so the numbers arrive as they are written.
  for (MControlType::Enum type : {MControlType::Display, MControlType::Editor}) {
    const MTexturedStyle::ControlTypeDescriptor& entry = style.GetControlTypeDescriptor(type);
    EXPECT_EQ(entry.m_Painter, &control) << type;
    EXPECT_EQ(entry.m_BorderX, 3) << type;
    EXPECT_EQ(entry.m_BorderY, 4) << type;
    EXPECT_EQ(entry.m_ContentOffsetX, 5) << type;
    EXPECT_EQ(entry.m_ContentOffsetY, 6) << type;
    EXPECT_TRUE(entry.m_InvertClicked) << type;
    EXPECT_EQ(style.m_DefaultLayoutBorders[type].x, 7) << type;
    EXPECT_EQ(style.m_DefaultLayoutBorders[type].y, 8) << type;
  }
  // Switcher has no element in this definition either; it follows the value painter, which is the
  // edit painter here. The invert flag stays off because only the control element sets it.
  for (MControlType::Enum type : {MControlType::Value, MControlType::Switcher, MControlType::Selector}) {
    const MTexturedStyle::ControlTypeDescriptor& entry = style.GetControlTypeDescriptor(type);
    EXPECT_EQ(entry.m_Painter, &edit) << type;
    EXPECT_EQ(entry.m_BorderX, 9) << type;
    EXPECT_EQ(entry.m_BorderY, 10) << type;
    EXPECT_EQ(entry.m_ContentOffsetY, 11) << type;
    EXPECT_FALSE(entry.m_InvertClicked) << type;
  }
  // For these types the table holds a null painter, so code reading the table has to expect null.
  for (MControlType::Enum type : {MControlType::Empty, MControlType::NoBackground, MControlType::Static})
    EXPECT_EQ(style.GetControlTypeDescriptor(type).m_Painter, nullptr) << type;

  // What the definition leaves out is built from empty elements.
  EXPECT_EQ(style.m_SplitterVImage.m_Painters[kNormal].m_Loaded, 1);
  EXPECT_EQ(style.m_SplitterVImage.m_Painters[kNormal].m_Images.GetCount(), 0);
  EXPECT_EQ(style.m_TreeParentCrossOffset, 3);
  EXPECT_FALSE(style.m_TreeInvertLineColor);
  // The check marks come from the pack's own definition, as Initialize keeps them by default.
  EXPECT_EQ(style.m_ControlCheckBox.m_On.m_Width, 3);
  EXPECT_EQ(style.m_ControlCheckBox.m_Grayed.m_Pixels[0], 128);
  EXPECT_EQ(style.m_ControlCheckBox.m_Alpha, 255);

  MTexturedStyle unchecked;
  EXPECT_EQ(MessageOf([&] { Initialize(unchecked, "<mstyle/>", false); }), "Could not find required attribute (iconon).");
  MTexturedStyle halfChecked;
  EXPECT_EQ(MessageOf([&] {
              Initialize(halfChecked, R"(<mstyle><controlcheckbox iconon="checkon" iconoff="x"/></mstyle>)", false);
            }),
            "Could not find required attribute (icongrayed).");
}

TEST_F(TexturedLoading, OwnElementsReplaceTheStandInsAndListTreeAndMenuPartsAreRead) {
  MTexturedStyle style;
  Initialize(style, R"(<mstyle>
      <display><image borderx="1"/></display>
      <value borderx="2"/>
      <selector borderx="4"><normal><image id="w4h4"/></normal></selector>
      <listcontrol><selecteditem><normal color="11223344"/></selecteditem></listcontrol>
      <menu><selector><normal><image id="w8h8"/></normal></selector></menu>
      <treecontrol parentcrossoffset="5" invertlinecolor="257"/>
      <splitter><himage><normal><image id="w4h4"/></normal></himage></splitter>
    </mstyle>)");
  // A display element of its own ends the sharing with the control painter: the pointer now leads
  // to the display type's painter.
  EXPECT_EQ(&style.m_DisplayPainter->m_Body, &style.GetCaptionedPainter(MControlType::Display)->m_Body);
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Display).m_BorderX, 1);
  // A bare border attribute without any image is enough to make the value element count as
  // present. Switcher then follows it, which is why its border is 2 as well.
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Value).m_Painter, &style.m_Value);
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Switcher).m_BorderX, 2);
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Selector).m_Painter, &style.m_Selector);
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Selector).m_BorderX, 4);
  // The colour text holds red, green, blue and alpha as two hexadecimal digits each.
  EXPECT_EQ(Show(style.m_ListSelectedItem.m_Painters[kNormal].m_Color), Show(MColor(0x11, 0x22, 0x33, 0x44)));
  EXPECT_EQ(style.m_MenuSelector.m_Painters[kNormal].m_ImageSize.x, 8);
  EXPECT_EQ(style.m_TreeParentCrossOffset, 5);
  // 257 is 0x101, whose low byte is 1, so the flag reads as set.
  EXPECT_TRUE(style.m_TreeInvertLineColor) << "its low byte";
  EXPECT_EQ(style.m_SplitterHImage.m_Painters[kNormal].m_ImageSize.x, 4);
}

// Elements naming one resource draw one decoded picture while they leave it as the pack
// holds it; one that changes it (adjusts, turns) changes a copy of its own, and the others
// keep the pack's pixels.
TEST_F(TexturedLoading, ElementsNamingOnePictureShareItUntilOneChangesIt) {
  MTexturedStyle style;
  Initialize(style, R"(<mstyle>
      <button><image><normal><image id="w4h4"/></normal><hl><image id="w4h4"/></hl>
                     <clicked><image id="w4h4" changebrightness="0.5"/></clicked></image></button>
      <tracker><image><normal><image id="w20h10"/></normal></image></tracker>
      <vtracker/>
      <progressbar><image><normal><image id="w20h10"/></normal></image></progressbar>
    </mstyle>)");
  // Sharing is tested by address: two elements share a picture when their images return the same
  // bitmap object.
  const ControlPainter& button = style.m_Buttons[0].m_Painter;
  const MBitmap& normal = button.m_Painters[kNormal].m_Images[0]->GetBitmap();
  const MBitmap& clicked = button.m_Painters[ControlPainter::kClicked].m_Images[0]->GetBitmap();
  EXPECT_EQ(&button.m_Painters[ControlPainter::kHighlighted].m_Images[0]->GetBitmap(), &normal);
  EXPECT_NE(&clicked, &normal);
  // Index 15 is the last pixel of the 4 x 4 picture, so the check also covers the far end of the
  // pixel data.
  EXPECT_EQ(Show(normal.GetColors()[15]), Show(MColor(200, 100, 50, 255)));
  // Brightness 0.5 adds 127 to each colour channel: 200 + 127 is held at 255, 100 becomes 227 and
  // 50 becomes 177. The shared picture must not show any of this.
  EXPECT_EQ(Show(clicked.GetColors()[15]), Show(MColor(255, 227, 177, 255)));
  EXPECT_FALSE(normal.IsModified());
  EXPECT_TRUE(clicked.IsModified());
  // The vertical tracker is the tracker's element again, turned.
  const MBitmap& track = style.m_Trackers[0].m_Track.m_Painters[kNormal].m_Images[0]->GetBitmap();
  EXPECT_EQ(track.GetSize(), (MVector2DT<int>{20, 10}));
  EXPECT_EQ(style.m_Trackers[1].m_Track.m_Painters[kNormal].m_Images[0]->GetBitmap().GetSize(), (MVector2DT<int>{10, 20}));
  EXPECT_EQ(style.m_Trackers[2].m_Track.m_Painters[kNormal].m_Images[0]->GetBitmap().GetSize(), (MVector2DT<int>{20, 10}));
}

TEST_F(TexturedLoading, AnEmptyVerticalTrackerIsTheTrackerTurnedAndKnobVariantsNeedEnabled) {
  // One tracker element serves two definitions, which differ only in the vtracker element that
  // follows it: an empty one here and one with an attribute at the end of the test.
  const char* tracker = R"(<tracker enablevaluebutton="1" enablepointer="1" bordersize="3">
        <image><normal><image id="w20h10"/></normal></image>
        <valuebutton><normal><image id="w20h10"/></normal></valuebutton>
        <pointer><normal><image id="w20h10"/></normal></pointer>
      </tracker>)";
  const std::string turned = std::string("<mstyle>") + tracker + R"(<vtracker/>
      <knob><image><normal><image id="w4h4"/></normal></image></knob>
      <knobincontrol><image><normal><image id="w8h8"/></normal></image></knobincontrol>
      <knobindisplay enabled="1"><image><normal><image id="w8h8"/></normal></image></knobindisplay>
      <rotatorineditor enabled="0"/>
    </mstyle>)";
  MTexturedStyle style;
  Initialize(style, turned.c_str());
  // The picture is 20 x 10, so a width of 10 proves a turn and 20 proves none. The track and the
  // pointer turn while the value button keeps its direction, and the horizontal tracker is left
  // untouched.
  const MTexturedStyle::TrackerDescriptor& vertical = style.m_Trackers[1];
  EXPECT_TRUE(vertical.m_Vertical);
  EXPECT_EQ(vertical.m_BorderSize, 3);
  EXPECT_EQ(vertical.m_Track.m_Painters[kNormal].m_Images[0]->GetBitmap().GetWidth(), 10) << "turned";
  EXPECT_EQ(vertical.m_Pointer.m_Painters[kNormal].m_Images[0]->GetBitmap().GetWidth(), 10) << "turned";
  EXPECT_EQ(vertical.m_ValueButton.m_Painters[kNormal].m_Images[0]->GetBitmap().GetWidth(), 20) << "not turned";
  EXPECT_EQ(style.m_Trackers[0].m_Track.m_Painters[kNormal].m_Images[0]->GetBitmap().GetWidth(), 20);
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::VTracker).m_Painter, &vertical.m_ValueButton)
      << "with a value button it decides the inversion";

  // The first index selects rotators (0) or knobs (1), the second the container. The entry of an
  // enabled variant points to that variant, and the others fall back to the general knob.
  MTexturedStyle::RotatorDescriptor* const* knobs = style.m_RotatorsForContainer[1];
  EXPECT_EQ(knobs[0], &style.m_Rotators[1]) << "present without \"enabled\"";
  EXPECT_EQ(knobs[1], &style.m_RotatorsInContainer[1][1]);
  EXPECT_EQ(knobs[1]->m_Image.m_Painters[kNormal].m_ImageSize.x, 8);
  EXPECT_EQ(knobs[2], &style.m_Rotators[1]);
  // The editor variant is switched off with enabled="0", so every container gets the general
  // rotator.
  for (int container = 0; container < 3; ++container)
    EXPECT_EQ(style.m_RotatorsForContainer[0][container], &style.m_Rotators[0]) << container;
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Knob).m_Painter, &style.m_Rotators[1].m_Image);

  // One attribute is enough to read the element as written: no images of its own.
  MTexturedStyle written;
  // The rule for copying the tracker needs a vtracker element with nothing in it. With bordersize
  // written, the element stands alone, so the images of the tracker are not taken over.
  const std::string own = std::string("<mstyle>") + tracker + R"(<vtracker bordersize="1"/></mstyle>)";
  Initialize(written, own.c_str());
  EXPECT_EQ(written.m_Trackers[1].m_BorderSize, 1);
  EXPECT_EQ(written.m_Trackers[1].m_Track.m_Painters[kNormal].m_Images.GetCount(), 0);
}

TEST_F(TexturedLoading, ContainerFramesGrowWithTheStyleUnlessTheirImagesWereScaled) {
  // Both borders start from the same element, borderx 2 and bordery 3; what differs is the resize
  // factor and whether the loader already scaled the panel's image.
  struct Case {
    const char* resize;
    const char* oversampling;
    int borderX, borderY;
  } cases[] = {
      {"1.5", "1", 6, 7},  // ConvertStandardX(8) = 12: 2 + 4, 3 + 4
      {"1.5", "2", 1, 2},  // the loader scaled them: ConvertStandardX(2) / 2, ConvertStandardY(3) / 2
      {"1", "1", 2, 3},
      {"0.5", "1", 2, 3},  // frames never shrink
  };
  // At 1.5 the frame grows by the amount that 8 standard pixels grow, 12 - 8 = 4, giving 2 + 4 = 6
  // and 3 + 4 = 7. At 0.5 the same sum would be negative, so nothing is added and 2 and 3 remain.
  for (const Case& c : cases) {
    const std::string definition = std::string("<mstyle Resize=\"") + c.resize + R"(">
        <panel><image borderx="2" bordery="3"><normal><image id="w8h8" Oversampling=")" + c.oversampling +
                                   R"("/></normal></image></panel>
        <button><image borderx="2" bordery="3"/></button>
      </mstyle>)";
    MTexturedStyle style;
    Initialize(style, definition.c_str());
    const std::string label = std::string(c.resize) + " x" + c.oversampling;
    EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Panel).m_BorderX, c.borderX) << label;
    EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Panel).m_BorderY, c.borderY) << label;
    // The button has the same borders but no growth at any factor; the rule is for container
    // frames.
    EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Button).m_BorderX, 2) << "buttons keep theirs " << label;
  }
}

TEST_F(TexturedLoading, TheCheckBoxContentStartsBesideTheMarkAndWindowsKeepTheBaseLayoutBorder) {
  MTexturedStyle style;
  Initialize(style, R"(<mstyle>
      <checkbox contentspace="4"><image borderx="1" contentoffsetx="2"/>
        <on><normal><image id="w13h13"/></normal></on></checkbox>
      <window><image deflayoutborderx="9"/></window>
      <tabset><image borderx="5" deflayoutborderx="6"/></tabset>
    </mstyle>)");
  // The mark is 13 wide and contentspace adds 4; (13 + 4 + 1) / 2 = 9 is half of that rounded up.
  // Border and content offset both grow by it, from 1 to 10 and from 2 to 11.
  const MTexturedStyle::ControlTypeDescriptor& check = style.GetControlTypeDescriptor(MControlType::CheckBox);
  EXPECT_EQ(check.m_BorderX, 1 + 9) << "(13 + 4 + 1) / 2";
  EXPECT_EQ(check.m_ContentOffsetX, 2 + 9);
  EXPECT_EQ(style.m_DefaultLayoutBorders[MControlType::Window].x, 0) << "the base style's";
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::TabSet).m_BorderX, 5);
  // The tab set is painted by its selected item's painter, yet its borders in the table come from
  // the image element.
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::TabSet).m_Painter, &style.m_TabSets[0].m_SelectedItem);
  EXPECT_EQ(style.m_DefaultLayoutBorders[MControlType::TabSet].x, 6);
}

TEST_F(TexturedLoading, AFailedInitialisationKeepsWhatWasLoadedAndTheOldTable) {
  MTexturedStyle style;
  // The first initialisation succeeds and fills the table, so there is an old state to compare
  // with after the failure.
  Initialize(style, R"(<mstyle><control><image borderx="3"/></control></mstyle>)");
  ASSERT_EQ(style.GetControlTypeDescriptor(MControlType::Control).m_BorderX, 3);
  stylepack::Pack pack = ImagePack();
  // The control element is read before the knob element, whose image lacks the id. The new control
  // border 5 is therefore loaded by the time the exception is thrown.
  pack.m_Definition += Parse(R"(<mstyle><control><image borderx="5"/></control>
                                  <knob><image><normal><image/></normal></image></knob></mstyle>)");
  style.SetResourceLibrary(*pack.Build());
  EXPECT_EQ(MessageOf([&] { style.Initialize(m_Module); }), "Could not find required attribute (id).");
  // After a failure the painters and the table can disagree: the painter already holds 5 while the
  // table still holds its own older number 3.
  EXPECT_EQ(style.GetCaptionedPainter(MControlType::Control)->m_Body.m_BorderX, 5) << "loaded before the failure";
  EXPECT_EQ(style.GetControlTypeDescriptor(MControlType::Control).m_BorderX, 3) << "the table is not rebuilt";
}

TEST_F(TexturedLoading, RotatorsReadTheirPartsAndWireTheirFramesToTheirValue) {
  MTexturedStyle style;
  Initialize(style, R"(<mstyle>
      <rotator hascenterimage="1" hasarc="1" enablerotation="1" baseangle="0.5" enablevaluebutton="1"
               fontunits="small" labelchangecolortomain1="9">
        <image><normal><image id="w4h4"/></normal></image>
        <imagearc><normal><image id="w4h4"/></normal></imagearc>
        <valuebutton><normal width="40"><image id="w4h4" minw="10"/></normal></valuebutton>
      </rotator>
    </mstyle>)");
  // The centre image is asked for by the attribute but has no element, so the flag ends up off.
  const MTexturedStyle::RotatorDescriptor& rotator = style.m_Rotators[0];
  EXPECT_FALSE(rotator.m_HasCenterImage) << "no \"imagecenter\"";
  EXPECT_EQ(rotator.m_FontLabel, MStdFont::Large1) << "a rotator's label default";
  // The definition has no knob element, so this is the default of a knob that was built from
  // nothing.
  EXPECT_EQ(style.m_Rotators[1].m_FontLabel, MStdFont::Bold) << "a knob's";
  EXPECT_EQ(rotator.m_FontUnits, MStdFont::Small);
  EXPECT_EQ(rotator.m_LabelColorization.m_ChangeColorToMain[1], 9);
  const Painter& frames = rotator.m_Image.m_Painters[kNormal];
  // The value pointers lead into the same rotator object. A rotator copied member by member would
  // still point at the original's value, so its wiring has to be set up for the object that is
  // painted.
  EXPECT_EQ(frames.m_ValueSource, &rotator.m_Value);
  EXPECT_EQ(frames.m_ArcStartSource, &rotator.m_Start);
  EXPECT_TRUE(frames.m_Rotate);
  EXPECT_DOUBLE_EQ(frames.m_BaseAngle, 0.5);
  const Painter& arc = rotator.m_Arc.m_Painters[kNormal];
  EXPECT_TRUE(arc.m_IsArc);
  // Rotation is switched on for the rotator as a whole, but it reaches the frames and not the arc.
  EXPECT_FALSE(arc.m_Rotate);
  EXPECT_EQ(arc.m_ValueSource, &rotator.m_Value);
  const Painter& button = rotator.m_ValueButton.m_Painters[kNormal];
  // Both the written width 40 and the image's minimal width 10 are raised to 60.
  EXPECT_EQ(button.m_Width, 60) << "at least 60 standard pixels";
  EXPECT_EQ(button.m_Images[0]->m_MinW, 60);
  EXPECT_EQ(rotator.m_Pointer.m_Painters[kNormal].m_ValueSource, nullptr);
}

}  // namespace
