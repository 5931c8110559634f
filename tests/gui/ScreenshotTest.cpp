// Screenshots and documentation pictures: numbered screenshot files of a window with their
// error boxes and cursor, control pictures cut out of a window image, their file names and
// image attributes, and the pictures of caption buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModalDriver.h"
#include "WindowPaintingFixture.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/core/MWindowsModule.h"
#include "gui/values/MControlValue.h"
#include "gui/widgets/MStatic.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/StringTestSupport.h"
#include "platform/appkit/Alert.h"
#include "styles/MPlainStyle.h"
#include "styles/MTexturedStyle.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using painting::Painted;
using painting::Window;
using Point = MVector2DT<int>;

// The length is passed along with the data, so the text is not measured again by looking for a
// terminating zero.
MStringT<60> Str(const std::string& text) {
  MStringT<60> s;
  s.SetText8(text.data(), static_cast<int>(text.size()));
  return s;
}

// GetPixel returns a packed word; turning it into a colour lets a test compare red, green, blue
// and alpha with a written MColor.
MColor At(const MBitmap& bitmap, int x, int y) { return MColor::FromWord(bitmap.GetPixel(x, y)); }

MBitmap LoadPNG(const fs::path& file) {
  MBitmap bitmap;
  bitmap.LoadPNG(Str(file.string()));
  return bitmap;
}

// Expects picture to hold the block of source whose top-left corner is at origin.
void ExpectBlock(const MBitmap& picture, const MBitmap& source, Point origin) {
  // The loops run over the picture's size, so an empty picture would pass without one comparison;
  // callers assert the size first. The assertion ends only this function, at the first wrong
  // pixel, and the calling test goes on.
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      ASSERT_EQ(At(picture, x, y), At(source, origin.x + x, origin.y + y)) << "at " << x << ", " << y;
}

// The alerts shown while it lives, with their captions.
class Alerts {
 public:
  // The hook is a plain function without an object, which is why the list it fills is static. The
  // list outlives each instance and is therefore emptied whenever a new one starts.
  Alerts() : m_Previous(PlatformSetAlertHook(&Record)) { Shown().clear(); }
  // The earlier hook returns even when a failed assertion leaves the test early.
  ~Alerts() { PlatformSetAlertHook(m_Previous); }
  struct Alert {
    std::string caption, text;
  };
  static std::vector<Alert>& Shown() {
    static std::vector<Alert> shown;
    return shown;
  }

 private:
  static int Record(const char* caption, const char* text, int) {
    Shown().push_back({caption, text});
    return 0;
  }
  PlatformAlertHook m_Previous;
};

// The headless window system, noting the cursor override while it takes a picture; it can
// fail instead, with a framework error or another one.
struct RecordingSystem : MWindowSystemHeadless {
  enum class Failure { None, Framework, Other };
  // The cursor is noted before a failure is thrown, so failed attempts are counted in
  // cursorDuringPicture as well. The tests rely on this when they compare the number of entries.
  bool GetScreenshot(MControl& window, MBitmap& target) override {
    cursorDuringPicture.push_back(MWindows::Instance->GetCursor());
    if (failure == Failure::Framework) throw MException(MStringT<60>(), Str("The picture failed."), 0);
    if (failure == Failure::Other) throw std::runtime_error("not ours");
    return MWindowSystemHeadless::GetScreenshot(window, target);
  }
  Failure failure = Failure::None;
  std::vector<int> cursorDuringPicture;
};

// Paints the control's whole area of the window's buffer in colour.
std::function<void(MDrawer&)> Fill(MColor colour) {
  // The cast holds only for a drawer whose parent draws straight into a bitmap, as in the painted
  // windows of these tests.
  return [colour](MDrawer& drawer) {
    MBitmap* target = static_cast<MDrawerToMBitmap*>(drawer.m_Parent)->GetTarget();
    // The rectangle is in the control's own coordinates with inclusive corners, and the offset
    // moves it to its place in the buffer. A 20 x 10 part at (10, 5) covers (10, 5) to (29, 14).
    // The colour is stored with its alpha as given, not blended.
    target->FillRectangleFast(MRectT<int>(0, 0, drawer.GetWidth() - 1, drawer.GetHeight() - 1) + drawer.m_Offset,
                              colour);
  };
}

// Gives each test a window system that records its picture requests, and empty folders for both
// kinds of output. The files live on disk and outlast a test, so they are removed before each one
// starts.
class Screenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindows::Instance->Initialize(&m_System);
    m_Company = fs::path(Utf8(MModule::GetDataPath_User(MStringT<60>(), 0)));
    // File numbers depend on what is already in the folder, so pictures left by an earlier test
    // would shift the expected names.
    fs::remove_all(m_Company / "SCREENSHOTS");
    fs::remove_all(Images());
    fs::create_directories(Images());
  }
  // The window system is finished while its run loop is still installed; the reference is given
  // back last because Instance is used until then.
  void TearDown() override {
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  static fs::path Images() { return fs::path(glarvex_test::SandboxFolder()) / "doc" / "pictures"; }
  // A painted window of the module, with its native window, initialised.
  void Open(Window& window, MWindowsModule& module) {
    // The module is set before Open and Initialize, so that both already see it.
    window.m_Module = &module;
    window.Open();
    window.Initialize();
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  RecordingSystem m_System;
  fs::path m_Company;
};

// ---- Screenshot files -----------------------------------------------------------------------

TEST_F(Screenshots, FilesAreNumberedInTheProductsFolderAndTheLastNumberIsReusedWhenAllAreTaken) {
  // The two names differ only in the case of their first word. Both must lead to the same folder
  // and file names, made from the second word alone.
  for (const char* moduleName : {"Tarnwickstudios Glarvex", "tARNWICKSTUDIOS Glarvex"}) {
    SCOPED_TRACE(moduleName);
    fs::remove_all(m_Company / "SCREENSHOTS");
    Alerts alerts;
    MWindowsModule module;
    module.SetModuleName(Str(moduleName));
    Window window({40, 30});
    window.m_Module = &module;  // before the part, which takes its parent's module
    Painted part(&window, {10, 5}, {20, 10});
    // An alpha of 77 is painted so that the file can show the difference: the saved picture must
    // have 255 there.
    part.painter = Fill(MColor(200, 40, 10, 77));
    Open(window, module);

    const fs::path folder = m_Company / "SCREENSHOTS" / "Glarvex";
    // The call is made on the part, yet the file must hold the whole 40 x 30 window.
    part.GenerateScreenshot();
    EXPECT_TRUE(fs::is_regular_file(folder / "Glarvex00.png"));
    EXPECT_FALSE(fs::exists(folder / "Glarvex01.png"));
    part.GenerateScreenshot();
    ASSERT_TRUE(fs::is_regular_file(folder / "Glarvex01.png"));
    // Counting the entries also rules out stray files under names the test does not ask about.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // The file holds the whole window as the window system pictures it: opaque.
    const MBitmap shot = LoadPNG(folder / "Glarvex01.png");
    ASSERT_EQ(shot.GetSize(), Point(40, 30));
    // The next two points are the first and last pixel of the part, (10, 5) and (10 + 19, 5 + 9).
    // The third lies one pixel to its left and must still be white.
    EXPECT_EQ(At(shot, 10, 5), MColor(200, 40, 10, 255));
    EXPECT_EQ(At(shot, 29, 14), MColor(200, 40, 10, 255));
    EXPECT_EQ(At(shot, 9, 5), MColor(255, 255, 255, 255));

    // Numbers 02 to 99 are filled with short text files, which with the two pictures above uses up
    // all one hundred names.
    for (int i = 2; i < 100; ++i) {
      std::ofstream taken(folder / ("Glarvex" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png"));
      taken << "taken";
    }
    part.GenerateScreenshot();
    // The file held plain text a moment ago, so loading a 40 x 30 picture from it proves that it
    // was written anew.
    EXPECT_EQ(LoadPNG(folder / "Glarvex99.png").GetSize(), Point(40, 30)) << "the last name is overwritten";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 100);
    EXPECT_TRUE(alerts.Shown().empty());
    EXPECT_EQ(MWindows::Instance->GetCursor(), -1);
    // Three pictures were taken in this pass, each under the wait cursor. The system lives longer
    // than the loop's pass, so its record is cleared afterwards or the second pass would count
    // six.
    EXPECT_EQ(m_System.cursorDuringPicture, std::vector<int>(3, MStdCursor::Wait));
    m_System.cursorDuringPicture.clear();
  }
}

TEST_F(Screenshots, AFolderThatCannotBeMadeAndAHiddenWindowAreShownInAnErrorBox) {
  Alerts alerts;
  // Both error boxes are answered as a user would; their titles and texts are kept.
  struct Box {
    std::string caption, text;
  };
  std::vector<Box> boxes;
  // The answers are queued before the calls that need them, because an error box holds up its
  // caller until it is closed.
  ModalDriver driver(m_System);
  for (int i = 0; i < 2; ++i)
    driver.Then([&boxes](MControl& box) {
      // The texts are copied while the box is open, since the click that follows closes it.
      boxes.push_back({Utf8(box.GetCaption()), Utf8(ModalDriver::Find<MStatic>(box, "Info")->m_Content.GetText())});
    }).Click("Button0");
  MWindowsModule module;
  module.SetModuleName(Str("Tarnwickstudios Glarvex"));
  {
    Window window({40, 30});
    Open(window, module);
    // The parent folder is made first; a plain file under the product's name then stands where the
    // folder would have to be created.
    fs::create_directories(m_Company / "SCREENSHOTS");
    std::ofstream(m_Company / "SCREENSHOTS" / "Glarvex") << "a file where the folder goes";
    window.GenerateScreenshot();
  }
  // Removes the blocking file, so the second case gets as far as the picture itself.
  fs::remove_all(m_Company / "SCREENSHOTS");
  {
    Window window({40, 30});
    // The window is hidden before it is opened. Its picture comes out empty, and the PNG writer
    // reports that as an error.
    window.SetVisible(0);
    Open(window, module);
    window.GenerateScreenshot();
  }
  EXPECT_TRUE(alerts.Shown().empty());
  ASSERT_EQ(boxes.size(), 2u);
  const std::string folder = (m_Company / "SCREENSHOTS" / "Glarvex").string();
  EXPECT_EQ(boxes[0].text, "Could not create path \"" + folder + "\".");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[1].text, "Empty image cannot be saved to PNG.");
  EXPECT_EQ(boxes[1].caption, "Error");
  // Although the folder could be made in the second case, the refused picture must leave no file
  // behind.
  EXPECT_FALSE(fs::exists(m_Company / "SCREENSHOTS" / "Glarvex" / "Glarvex00.png"));
  EXPECT_EQ(MWindows::Instance->GetCursor(), -1);
}

TEST_F(Screenshots, CaptureLeavesTheBitmapWithoutAPictureAndRestoresTheCursorWhenAnErrorPasses) {
  MBitmap bitmap(Point(3, 2));
  bitmap.FillRectangleFast(MRectT<int>(0, 0, 2, 1), MColor(1, 2, 3, 4));
  // This window is never opened, so it has no native window to picture. The bitmap keeps its size
  // and its pixels instead of being cleared.
  Window unopened({40, 30});
  unopened.GenerateScreenshot(bitmap);
  ASSERT_EQ(bitmap.GetSize(), Point(3, 2)) << "no native window: no picture";
  EXPECT_EQ(At(bitmap, 2, 1), MColor(1, 2, 3, 4));
  EXPECT_EQ(MWindows::Instance->GetCursor(), -1);

  Alerts alerts;
  MWindowsModule module;
  module.SetModuleName(Str("Glarvex"));
  Window window({40, 30});
  Open(window, module);
  m_System.failure = RecordingSystem::Failure::Framework;
  // The form that fills a bitmap has no error box of its own: the exception reaches the caller,
  // and the cursor must be back to -1 by then.
  EXPECT_THROW(window.GenerateScreenshot(bitmap), MException);
  EXPECT_EQ(MWindows::Instance->GetCursor(), -1);

  // The file form shows a framework error in an error box (answered here as a user would)
  // and lets any other pass, the cursor normal both times.
  std::vector<std::string> boxes;
  ModalDriver driver(m_System);
  driver.Then([&boxes](MControl& box) {
    boxes.push_back(Utf8(ModalDriver::Find<MStatic>(box, "Info")->m_Content.GetText()));
  }).Click("Button0");
  // The failure chosen above is still set, so this call meets the same error and differs only in
  // how it is reported.
  window.GenerateScreenshot();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The picture failed.");
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_EQ(MWindows::Instance->GetCursor(), -1);
  m_System.failure = RecordingSystem::Failure::Other;
  EXPECT_THROW(window.GenerateScreenshot(), std::runtime_error);
  // The count is unchanged: an error of another type opens no box.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(MWindows::Instance->GetCursor(), -1);
  // Four entries for four calls: the unopened window, the framework error in both forms, and the
  // other error. The unopened window therefore also reached the window system before it came back
  // without a picture.
  EXPECT_EQ(m_System.cursorDuringPicture, std::vector<int>(4, MStdCursor::Wait));
}

// ---- Documentation pictures of controls -------------------------------------------------

// A window image whose every pixel tells its place, with alphas from 0 to 255.
class DocumentationPictures : public Screenshots {
 protected:
  void SetUp() override {
    // The base comes first because it creates the window system and the empty folder returned by
    // Images().
    Screenshots::SetUp();
    m_Image.Create(Point(200, 100));
    MColor* pixels = m_Image.GetColors();
    // Pixels are stored row by row, 200 to a row. Pixel (25, 30) is red 25, green 30, blue 230 and
    // alpha 25 * 3 + 30 * 5 = 225. Red and green alone give the position, so a block copied from a
    // wrong place cannot match.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        pixels[y * 200 + x] = MColor(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(255 - x),
                                     static_cast<uint8_t>((x * 3 + y * 5) & 255));
    // The context keeps a pointer, so a test that recreates m_Image with another size needs no
    // second assignment.
    m_Context.m_WindowImage = &m_Image;
    m_Context.m_ImagesFolder = Str(Images().string());
  }
  // The picture a call stored, read back, and its file name from the attributes.
  MBitmap Picture(const std::string& attributes) {
    // Skips the seven characters of "images/" and reads up to the closing quote. The name is taken
    // from the answer and not assumed, so numbered pictures are found too. The attributes must
    // contain a picture.
    const size_t start = attributes.find("images/") + 7;
    return LoadPNG(Images() / attributes.substr(start, attributes.find('"', start) - start));
  }
  // Sets position and size directly, without any layout; the position is relative to the parent.
  // Returns the control so that it can be created and placed in one expression.
  static MControl* Place(MControl* control, Point position, Point size) {
    control->m_Position = position;
    control->m_Size = size;
    return control;
  }

  MBitmap m_Image;
  MDocumentationContext m_Context;
  // Before the window, which may still ask its style while it goes.
  MPlainStyle m_PlainStyle;
  MTexturedStyle m_TexturedStyle;
  MControl m_Window{nullptr, Str("Editor")};
};

TEST_F(DocumentationPictures, AContextWithoutAWindowImageGivesNoAttributesAndNoFile) {
  MControl* control = Place(new MControl(&m_Window, Str("Gain")), {5, 5}, {10, 10});
  auto* button = new MCaptionButton(Str("Help"), MContent("?", MSet<char>{}), 0, MTypeStorage<char, char>(char(0)));
  control->AddUserCaptionButton(button);
  MBitmap empty;
  // A missing image and one of size 0 x 0 must be treated alike, both for a control and for a
  // caption button.
  for (MBitmap* image : {static_cast<MBitmap*>(nullptr), &empty}) {
    m_Context.m_WindowImage = image;
    EXPECT_EQ(Utf8(control->GenerateDocScreenshot(m_Context, Str("CONTROLS_"))), "");
    EXPECT_EQ(Utf8(control->GenerateDocScreenshot(*button, m_Context, Str(""))), "");
  }
  EXPECT_TRUE(fs::is_empty(Images()));
}

TEST_F(DocumentationPictures, AKnobWithItsLabelMakesOnePictureOfBothCopiedPixelForPixel) {
  MControl* panel = Place(new MControl(&m_Window, Str("Panel")), {20, 10}, {150, 80});
  auto* knob = new MKnob(*panel, Str("Gain"), nullptr, 0);
  // Creating the label through the panel ties it to the knob, so a picture asked of the knob can
  // include it.
  MLabel* label = panel->CreateLabelForControl<MLabel>(MContent("Gain", MSet<char>{}), *knob);
  Place(label, {5, 30}, {30, 12});
  // In the window the label covers x 25 to 54 and y 40 to 51, and the knob x 60 to 83 and y 30 to
  // 53. The picture is the rectangle around both, including the gap between them.
  Place(knob, {40, 20}, {24, 24});

  const MBitmap both = Picture(Utf8(knob->GenerateDocScreenshot(m_Context, Str(""))));
  ASSERT_EQ(both.GetSize(), Point(59, 24));  // (25, 30) .. (83, 53) in the window
  ExpectBlock(both, m_Image, {25, 30});

  // Without an area of its own the control is pictured as its label.
  knob->m_Size = {0, 24};
  const MBitmap labelOnly = Picture(Utf8(knob->GenerateDocScreenshot(m_Context, Str(""))));
  // One side of 0 is enough to count as no area, although the height is still 24. What remains is
  // the label's 30 x 12 at (20 + 5, 10 + 30).
  ASSERT_EQ(labelOnly.GetSize(), Point(30, 12));
  ExpectBlock(labelOnly, m_Image, {25, 40});
}

TEST_F(DocumentationPictures, AnEmptyControlIsCutToItsOwnRectangleOrTrimmedToItsSubControls) {
  MControl* frame = Place(new MControl(&m_Window, Str("Frame")), {20, 0}, {180, 100});
  MControl* beyond = Place(new MControl(frame, Str("Beyond")), {30, 10}, {40, 40});  // window (50, 10)
  beyond->m_ControlType = MControlType::Empty;
  // A and B reach from -5 to 49 in a control that is 40 wide and high. The rectangle around them
  // is larger than the control on every side, so it is cut back to 0 to 39.
  Place(new MControl(beyond, Str("A")), {-5, -5}, {20, 20});
  Place(new MControl(beyond, Str("B")), {30, 30}, {20, 20});
  const MBitmap cut = Picture(Utf8(beyond->GenerateDocScreenshot(m_Context, Str(""))));
  ASSERT_EQ(cut.GetSize(), Point(40, 40));
  ExpectBlock(cut, m_Image, {50, 10});

  MControl* inside = Place(new MControl(frame, Str("Inside")), {100, 20}, {60, 60});  // window (120, 20)
  inside->m_ControlType = MControlType::Empty;
  // If this empty first child counted, the rectangle would start at (0, 0) instead of at the real
  // children.
  Place(new MControl(inside, Str("Nothing")), {0, 0}, {0, 0});  // first and empty: replaced
  Place(new MControl(inside, Str("C")), {10, 5}, {10, 10});
  MControl* hidden = Place(new MControl(inside, Str("Hidden")), {4, 30}, {6, 6});
  // A hidden control still counts: its left edge at 4 and its bottom edge at 35 both show up in
  // the expected picture.
  hidden->SetVisible(0);
  // Counting this one would stretch the right edge from 37 to 54.
  Place(new MControl(inside, Str("Flat")), {50, 50}, {5, 0});  // no area: not counted
  Place(new MControl(inside, Str("D")), {30, 20}, {8, 6});
  const MBitmap trimmed = Picture(Utf8(inside->GenerateDocScreenshot(m_Context, Str(""))));
  // C covers (10, 5) to (19, 14), Hidden (4, 30) to (9, 35) and D (30, 20) to (37, 25). Together
  // they span 34 x 31 pixels, and the block starts at (120 + 4, 20 + 5) in the window.
  ASSERT_EQ(trimmed.GetSize(), Point(34, 31));  // (4, 5) .. (37, 35) of the control
  ExpectBlock(trimmed, m_Image, {124, 25});

  // Beyond the window image the picture keeps the white it was made with.
  MControl* corner = Place(new MControl(&m_Window, Str("Corner")), {190, 95}, {20, 10});
  const MBitmap clipped = Picture(Utf8(corner->GenerateDocScreenshot(m_Context, Str(""))));
  ASSERT_EQ(clipped.GetSize(), Point(20, 10));
  // The control starts at (190, 95), so its pixel (9, 4) is the last one of the 200 x 100 image.
  // The next column and the next row already lie outside.
  EXPECT_EQ(At(clipped, 9, 4), At(m_Image, 199, 99));
  EXPECT_EQ(At(clipped, 10, 4), MColor(255, 255, 255, 255));
  EXPECT_EQ(At(clipped, 9, 5), MColor(255, 255, 255, 255));
}

TEST_F(DocumentationPictures, FileNamesJoinPrefixAndCompoundIdentifierAndNumberRepeatedPictures) {
  const std::string longID(60, 'k');
  MControl* group = new MControl(&m_Window, Str("In/Out"));
  MControl* control = Place(new MControl(group, Str(longID)), {0, 0}, {4, 4});
  // The slash of "In/Out" is dropped, and only 56 of the 60 letters of the long identifier are
  // kept.
  const std::string base = "CONTROLS_Editor_InOut_" + std::string(56, 'k');

  // The first picture has no number, the second gets 0 and the third 1. The width is three
  // quarters of 4 pixels.
  EXPECT_EQ(Utf8(control->GenerateDocScreenshot(m_Context, Str("CONTROLS_"))),
            " src=\"images/" + base + ".png\" width=\"3\" ");
  EXPECT_EQ(Utf8(control->GenerateDocScreenshot(m_Context, Str("CONTROLS_"))),
            " src=\"images/" + base + "0.png\" width=\"3\" ");
  EXPECT_EQ(Utf8(control->GenerateDocScreenshot(m_Context, Str("CONTROLS_"))),
            " src=\"images/" + base + "1.png\" width=\"3\" ");
  for (const char* file : {".png", "0.png", "1.png"}) EXPECT_TRUE(fs::is_regular_file(Images() / (base + file)));

  // Takes every number up to 999 with text files, so that no free name is left.
  for (int i = 2; i <= 999; ++i) std::ofstream(Images() / (base + std::to_string(i) + ".png")) << "taken";
  EXPECT_EQ(Utf8(control->GenerateDocScreenshot(m_Context, Str("CONTROLS_"))),
            " src=\"images/" + base + "999.png\" width=\"3\" ");
  // Reading a 4 x 4 picture back from a file that held text shows that it was replaced.
  EXPECT_EQ(LoadPNG(Images() / (base + "999.png")).GetSize(), Point(4, 4)) << "the last name is overwritten";
}

TEST_F(DocumentationPictures, TheBaseIsCutSoThatFolderAndNameStayBelow250Characters) {
  MControl* control = Place(new MControl(&m_Window, Str("Gain")), {0, 0}, {4, 4});
  const fs::path root = fs::path(glarvex_test::SandboxFolder()) / "deep";
  fs::remove_all(root);
  // Folders whose paths are 244 and 250 characters long.
  for (size_t length : {244u, 250u}) {
    // Whole components of 100 letters are added while the path stays shorter than the target. The
    // last component then fills the rest, less one character for the separator. No single folder
    // name gets longer than 100, and the assertion below fails if the sandbox path itself is
    // already too long.
    fs::path folder = root;
    while (folder.string().size() + 1 + 100 < length) folder /= std::string(100, 'f');
    folder /= std::string(length - folder.string().size() - 1, 'g');
    ASSERT_EQ(folder.string().size(), length);
    fs::create_directories(folder);
    m_Context.m_ImagesFolder = Str(folder.string());
    const std::string first = Utf8(control->GenerateDocScreenshot(m_Context, Str("CONTROLS_")));
    // The second call shows that the number is added after the cut and is not itself cut away.
    const std::string second = Utf8(control->GenerateDocScreenshot(m_Context, Str("CONTROLS_")));
    if (length == 244) {
      // A folder of 244 characters leaves six for the base, "CONTRO". The number and the extension
      // come on top of that.
      EXPECT_EQ(first, " src=\"images/CONTRO.png\" width=\"3\" ");
      EXPECT_EQ(second, " src=\"images/CONTRO0.png\" width=\"3\" ");
    } else {
      // At 250 characters nothing is left of the base, yet the name remains usable as extension
      // alone or number and extension.
      EXPECT_EQ(first, " src=\"images/.png\" width=\"3\" ");
      EXPECT_EQ(second, " src=\"images/0.png\" width=\"3\" ");
      EXPECT_TRUE(fs::is_regular_file(folder / ".png"));
      EXPECT_TRUE(fs::is_regular_file(folder / "0.png"));
    }
  }
  fs::remove_all(root);
}

TEST_F(DocumentationPictures, DisplayWidthIsThreeQuartersRoundedHalfToEvenAndAtMost800) {
  // The image is made wide enough for the widest case of 1200; the context still points to it.
  m_Image.Create(Point(1300, 2));
  struct Case {
    int width;
    const char* shown;
  };
  // 14 gives 10.5 and becomes 10, 10 gives 7.5 and becomes 8, 2 gives 1.5 and becomes 2, and 6
  // gives 4.5 and becomes 4: halves go to the even neighbour. 1200 would give 900 and is held at
  // 800.
  for (const Case& c : {Case{1000, "750"}, Case{14, "10"}, Case{400, "300"}, Case{1200, "800"}, Case{2, "2"},
                        Case{6, "4"}, Case{10, "8"}, Case{1, "1"}}) {
    // Each width has its own identifier, so no file name repeats and none gets a number.
    MControl* control = Place(new MControl(&m_Window, Str("W" + std::to_string(c.width))), {0, 0}, {c.width, 2});
    EXPECT_EQ(Utf8(control->GenerateDocScreenshot(m_Context, Str(""))),
              " src=\"images/Editor_W" + std::to_string(c.width) + ".png\" width=\"" + c.shown + "\" ")
        << c.width;
  }
}

// ---- Documentation pictures of caption buttons ------------------------------------------

TEST_F(DocumentationPictures, ACaptionButtonDrawnByATexturedStyleIsPicturedAsItsControl) {
  m_Window.m_Style = &m_TexturedStyle;
  MControl* owner = Place(new MControl(&m_Window, Str("Owner")), {10, 10}, {100, 60});
  auto* button = new MCaptionButton(Str("Help"), MContent("?", MSet<char>{}), 0, MTypeStorage<char, char>(char(0)));
  owner->AddUserCaptionButton(button);
  // Building the caption is what gives the button its control, as the assertion below confirms.
  // The instance stays in scope until the picture has been taken.
  MTexturedStyle::ControlCaptionInstance caption(*owner);
  Place(caption.GetPanel(), {0, 0}, {100, 12});
  ASSERT_NE(button->m_ButtonControl, nullptr);
  Place(button->m_ButtonControl, {80, 1}, {16, 10});

  // The picture is named after the button's control inside the caption panel, without the prefix
  // that was passed. The width is three quarters of 16.
  EXPECT_EQ(Utf8(owner->GenerateDocScreenshot(*button, m_Context, Str("CONTROLS_"))),
            " src=\"images/Editor_Owner_CaptionPanel_Help.png\" width=\"12\" ");
  // Owner at (10, 10), panel at (0, 0) and button at (80, 1) add up to (90, 11) in the window
  // image.
  ExpectBlock(LoadPNG(Images() / "Editor_Owner_CaptionPanel_Help.png"), m_Image, {90, 11});
}

TEST_F(DocumentationPictures, AnyOtherCaptionButtonIsItsContentPaintedAlone) {
  // A mask painted in the content's own colour (no standard colour), so that the picture
  // does not depend on what the style answers.
  MAlphaMask icon(Point(6, 4));
  // A chequered mask: pixels whose x + y is odd are solid and the others empty, so a picture
  // shifted by one pixel would not match.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) icon.At(x, y) = (x + y) % 2 ? 255 : 0;
  MContent content(icon, MStdColor::None);
  content.GetWritable().m_Color = MColor(20, 140, 60, 255);
  MControl* owner = Place(new MControl(&m_Window, Str("Owner")), {10, 10}, {100, 60});
  auto* button = new MCaptionButton(Str("Help"), content, 0, MTypeStorage<char, char>(char(0)));
  owner->AddUserCaptionButton(button);
  // The plain style builds no controls for caption buttons, even where a caption was built.
  m_Window.m_Style = &m_PlainStyle;
  MTexturedStyle::ControlCaptionInstance caption(*owner);

  // Here the prefix is used and no width is given, unlike for a button pictured as a control. A
  // repeated picture is numbered in the same way.
  EXPECT_EQ(Utf8(owner->GenerateDocScreenshot(*button, m_Context, Str("CONTROLS_"))),
            " src=\"images/CONTROLS_Editor_Owner_Help.png\" ");
  EXPECT_EQ(Utf8(owner->GenerateDocScreenshot(*button, m_Context, Str("CONTROLS_"))),
            " src=\"images/CONTROLS_Editor_Owner_Help0.png\" ");
  // Painted at its natural size over the white the picture starts with.
  const MBitmap picture = LoadPNG(Images() / "CONTROLS_Editor_Owner_Help.png");
  ASSERT_EQ(picture.GetSize(), Point(6, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(At(picture, x, y), (x + y) % 2 ? MColor(20, 140, 60, 255) : MColor(255, 255, 255, 255)) << x << y;

  // A content without size gives an empty picture, which the writer refuses.
  auto* empty = new MCaptionButton(Str("Nothing"), MContent(), 0, MTypeStorage<char, char>(char(0)));
  owner->AddUserCaptionButton(empty);
  // The exception is caught by hand because its message is checked too; reaching the line after
  // the call counts as a failure.
  try {
    owner->GenerateDocScreenshot(*empty, m_Context, Str(""));
    ADD_FAILURE() << "an empty picture was saved";
  } catch (const MException& exception) {
    EXPECT_EQ(Utf8(exception.m_Message), "Empty image cannot be saved to PNG.");
  }
}

}  // namespace
