// The envelope editors and envelope presets: what a preset holds and the locks around it,
// the preview bitmap, the editor window's Cancel, the embeddable control and its enabled
// form, and what the context menu's results do.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/MEnvelope.h"
#include "editors/MEnvelopeEditor.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MEnvelopeGraphMenuResult.h"
#include "editors/MEnvelopePreset.h"
#include "editors/MGraphEditor.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerUsingStyle.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "styles/MPlainStyle.h"

namespace {

using Text = MStringT<60>;
using Item = MEnvelopeItem;

// The buffer is held in a named local, so its bytes stay alive until the string has copied them.
// The copy runs up to the first zero byte.
std::string Utf8(const Text& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// Counts entries and remembers the mode of every entry.
struct RecordingLock : MSynchronizer {
  // Entry is granted at once, even when the lock is already held, so nested entries raise depth
  // instead of blocking. Nothing here is atomic: it records the order of calls on one thread and
  // does not shut out a second one.
  bool Enter(bool, int mode, bool) override {
    ++depth;
    modes.push_back(mode);
    return true;
  }
  // The recorded modes survive the release. A test that wants the entries of one step alone clears
  // the list just before that step.
  void Exit(int) override { --depth; }
  int depth = 0;
  std::vector<int> modes;
};

// Collects an envelope's item events and notes those that came while its lock was held.
struct Announcements : MEventTarget {
  // The lock's depth is read while the event is being delivered, so an event fired between Enter
  // and Exit is counted even though the lock is free again by the time the test looks.
  void On(MOnItemParams<int>& params) {
    items.push_back(params.m_Item);
    senders.push_back(params.m_Sender);
    if (lock && lock->depth != 0) ++underLock;
  }
  std::vector<int> items;
  std::vector<void*> senders;
  // Optional and not owned. While it is null, underLock stays 0 whatever happens, so a check of
  // underLock means something just where a test has set this.
  RecordingLock* lock = nullptr;
  int underLock = 0;
};

// Counts a control's change events and notes those that came while a lock was held.
struct Changes : MEventTarget {
  void On(MOnNotifyParams&) {
    ++count;
    if (lock && lock->depth != 0) ++underLock;
  }
  int count = 0;
  RecordingLock* lock = nullptr;
  int underLock = 0;
};

// The preview's colours and a GUI scale.
struct PreviewStyle : MPlainStyle {
  // The red channel has to tell the curve from the rest: blue has red 0 and shape has red 200.
  // InkedRows relies on this, so new colours must keep that difference.
  MColor GetColor(MStdColor::Enum index, MControl*, MControlState::Set) override {
    return index == MStdColor::Blue ? blue : shape;
  }
  // With scale 2 the preview's 48 standard pixels become 96.
  int ConvertStandardX(int value) override { return value * scale; }
  int ConvertStandardY(int value) override { return value * scale; }
  MColor blue{0, 0, 255, 255};
  MColor shape{200, 40, 40, 255};
  int scale = 1;
};

// The new point is handed to the envelope and not deleted here. The change stamp is advanced by
// hand, and no lock is taken in this helper. The tests add their points in ascending x.
void AddPoint(MEnvelope& envelope, double x, double y, uint8_t flags = Item::DefaultFlags) {
  auto* point = new Item(x, y, 0);
  point->Flags = flags;
  envelope.Add(point);
  envelope.AdvanceChangeStamp();
}

// The values come out in point order and unrounded, so tests can compare them exactly with the
// doubles they put in.
std::vector<double> Ys(const MEnvelope& envelope) {
  std::vector<double> ys;
  for (int i = 0; i < envelope.GetCount(); ++i) ys.push_back(envelope.Point(i).y);
  return ys;
}

// A preset item with three points, saved from an envelope over the given Y range.
void SaveShape(MXmlItem& preset, double minY, double maxY, std::vector<double> ys) {
  // X is spread evenly over 0 .. 1: three values land at 0, 0.5 and 1, two at 0 and 1. At least
  // two values are needed, as a single one would give 0 / 0, which is NaN.
  MEnvelopeGraph graph;
  MEnvelope& envelope = graph.GetEnvelope();
  envelope.MinY = minY, envelope.MaxY = maxY;
  for (size_t i = 0; i < ys.size(); ++i) AddPoint(envelope, double(i) / double(ys.size() - 1), ys[i]);
  MControl owner;
  // A failed ASSERT leaves just this helper, not the calling test, which then goes on with an
  // incomplete preset. The macro also requires the helper to return void.
  ASSERT_TRUE(graph.SavePreset(preset, 0, owner, 1, Text()));
}

// Returns null when the content has no data or no image. The cast trusts that the image is a
// bitmap and does not look at the image kind. The pointer is borrowed: it must not be used after
// the content has taken another image.
MBitmap* PreviewBitmap(const MContent& content) {
  const MContentData* data = content.GetData();
  if (!data || !(data->m_ContentFlags & MContentData::kHasImage)) return nullptr;
  return static_cast<MBitmap*>(data->m_Image.m_Object);
}

MColor Pixel(const MBitmap& bitmap, int x, int y) { return MColor::FromWord(bitmap.GetPixel(x, y)); }

// The rows of column x that the curve reached: the shape colour is red, fill and frame blue.
std::vector<int> InkedRows(const MBitmap& bitmap, int x) {
  // Rows are collected from the top down, so front() is the topmost one. Any red above 0 counts,
  // so a faintly covered pixel is reported as well.
  std::vector<int> rows;
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    if (Pixel(bitmap, x, y).r != 0) rows.push_back(y);
  return rows;
}

// ---- Presets: what they hold, the locks ------------------------------------------------------------

TEST(EnvelopePreset, SavingWritesTheStoredFormAndTheRangesWhichLoadingLeavesAlone) {
  MEnvelopeGraph graph;
  MEnvelope& envelope = graph.GetEnvelope();
  // The four limits all differ, so two attributes swapped in the saved item would show up in the
  // comparison below. They are exact in binary, which lets that comparison use plain equality.
  envelope.MinX = -0.5, envelope.MaxX = 0.5, envelope.MinY = -1, envelope.MaxY = 2;
  AddPoint(envelope, -0.5, 0);
  AddPoint(envelope, 0, 1.5);
  AddPoint(envelope, 0.5, -1);
  RecordingLock lock;
  // The lock is attached once the points are in, so the recorded modes are those of saving alone.
  envelope.Lock = &lock;
  MControl owner;

  MXmlItem preset(Text("preset"));
  ASSERT_TRUE(graph.SavePreset(preset, 0, owner, 1, Text("Given")));
  // Mode 0 is the shared lock and 1 the exclusive one. The number of entries is checked as well,
  // so a change that makes saving enter the lock once more has to update this line.
  EXPECT_EQ(lock.modes, std::vector<int>({0, 0})) << "read under the shared lock";
  MXmlItem plain(Text("plain"));
  MXmlStore store(MXmlStore::kSave, &plain);
  // The envelope is stored directly to get a reference for the number of sub-items. It comes after
  // the check of the modes, so entries it might make do not count there.
  envelope.Store(store, 0);
  EXPECT_EQ(preset.GetSubItemCount(), plain.GetSubItemCount()) << "one Point per point, as Store writes them";
  const char* keys[] = {"minx", "maxx", "miny", "maxy"};
  const double ranges[] = {-0.5, 0.5, -1, 2};
  for (int i = 0; i < 4; ++i) {
    MAttribute* attribute = preset.FindAttribute(MStringAndHashT<24>{Text(keys[i])});
    ASSERT_NE(attribute, nullptr) << keys[i];
    EXPECT_EQ(attribute->m_Value.GetDouble(), ranges[i]) << keys[i];
  }

  // Also the default ranges are written every time.
  MEnvelopeGraph plainGraph;
  MXmlItem defaults(Text("preset"));
  ASSERT_TRUE(plainGraph.SavePreset(defaults, 0, owner, 1, Text()));
  for (const char* key : keys) EXPECT_NE(defaults.FindAttribute(MStringAndHashT<24>{Text(key)}), nullptr) << key;

  // A preset whose "minx" is 5 loads into the envelope's own ranges.
  MEnvelopeGraph target;
  MEnvelope& loaded = target.GetEnvelope();
  // The target range 0 .. 10 differs from the saved -0.5 .. 0.5, so taking over the stored limits
  // would be noticed. It also leaves the saved point at x = -0.5 outside, and the loop below
  // expects that one inside again.
  loaded.MinX = 0, loaded.MaxX = 10;
  RecordingLock targetLock;
  loaded.Lock = &targetLock;
  Announcements events;
  events.lock = &targetLock;
  loaded.OnPointsChange.Add(&events, &Announcements::On);
  // With "maxx" still at 0.5 the stored X range now runs backwards, from 5 to 0.5. Loading must
  // still give three points within 0 .. 10.
  preset.SetAttribute(MStringAndHashT<24>{Text("minx")}, MVariant(5.0));
  preset.GetRoot()->m_Marks |= MXmlItem::kMarkPreset;
  ASSERT_TRUE(target.LoadPreset(preset, nullptr));
  EXPECT_EQ(loaded.MinX, 0);
  EXPECT_EQ(loaded.MaxX, 10);
  EXPECT_EQ(loaded.GetCount(), 3);
  for (int i = 0; i < loaded.GetCount(); ++i) {
    EXPECT_GE(loaded.Point(i).x, 0) << i;
    EXPECT_LE(loaded.Point(i).x, 10) << i;
  }
  ASSERT_FALSE(targetLock.modes.empty());
  for (int mode : targetLock.modes) EXPECT_EQ(mode, 1) << "written under the exclusive lock";
  // Item -1 stands for the whole envelope. Three points were loaded, so an event for each of them
  // would fail here.
  EXPECT_EQ(events.items, std::vector<int>({-1})) << "one whole-envelope announcement";
  EXPECT_EQ(events.underLock, 0) << "after the lock was released";
  // The senders are compared as raw addresses. The graph also has the base MPresetBase, whose
  // pointer may have another address, so the event has to carry the pointer to the graph itself.
  EXPECT_EQ(events.senders, std::vector<void*>({static_cast<void*>(&target)}));
}

TEST(EnvelopePreset, TheManagerNamesTheDatabaseAndAnUnnamedSaveIsNamedFirst) {
  MEnvelopeGraph graph;
  MControl owner;
  MEnvelopeGraphPresetManager manager;
  manager.Initialize(graph, &owner);
  EXPECT_EQ(Utf8(manager.m_Name), "menvelope");
  EXPECT_EQ(manager.m_Target, static_cast<MPresetBase*>(&graph));
  EXPECT_EQ(manager.m_Owner, &owner);
  EXPECT_TRUE(graph.IsPresetContentNeedData());

  // Without a display nobody is asked: the proposed name is taken, so an added preset
  // never lands in the database without one.
  MXmlItem preset(Text("preset"));
  // Index 2 with an empty name: the proposed name counts from one, hence "Preset 3". The ranges
  // must still be written after the naming step, which the "miny" check below confirms.
  ASSERT_TRUE(graph.SavePreset(preset, 2, owner, 0, Text()));
  EXPECT_EQ(Utf8(preset.GetAttribute(MStringAndHashT<24>{Text("name")}, Text())), "Preset 3");
  EXPECT_NE(preset.FindAttribute(MStringAndHashT<24>{Text("miny")}), nullptr);
}

// ---- The preview ------------------------------------------------------------------------------------

class EnvelopePreview : public ::testing::Test {
 protected:
  EnvelopePreview() { m_Window.m_Style = &m_Style; }
  MEnvelope& Current() { return m_Graph.GetEnvelope(); }

  // Declared before the window, which keeps a pointer to it. Members are destroyed in reverse
  // order, so the style outlives its user.
  PreviewStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
  MEnvelopeGraph m_Graph;
};

TEST_F(EnvelopePreview, ABlueFramedSquareOfFortyEightStandardPixels) {
  MXmlItem preset(Text("preset"));
  // A flat shape at 0 stays near the bottom, on row 46 of 48, so the pixels sampled at the corners
  // and on row 5 show the frame and the fill without the curve.
  SaveShape(preset, 0, 1, {0, 0, 0});
  for (int scale : {1, 2}) {
    m_Style.scale = scale;
    MContent content;
    ASSERT_TRUE(m_Graph.GetPresetContent(preset, content, m_Window));
    MBitmap* bitmap = PreviewBitmap(content);
    ASSERT_NE(bitmap, nullptr);
    const int side = 48 * scale;
    ASSERT_EQ(bitmap->GetWidth(), side);
    ASSERT_EQ(bitmap->GetHeight(), side);
    const MColor frame = Pixel(*bitmap, 0, 0);
    EXPECT_EQ(frame.b, 255);
    EXPECT_EQ(frame.a, 32) << "(255 + 1) / 8 for an opaque blue";
    EXPECT_EQ(Pixel(*bitmap, side - 1, side - 1).a, 32);
    EXPECT_EQ(Pixel(*bitmap, side - 1, 5).a, 32);
    // The fill keeps the blue but has alpha 0. That is why the curve is searched for by its red
    // channel and not by its blue one.
    const MColor inside = Pixel(*bitmap, side / 2, 5);
    EXPECT_EQ(inside.b, 255);
    EXPECT_EQ(inside.a, 0);
  }
  // A half-transparent blue frames more faintly.
  m_Style.blue = MColor(0, 0, 255, 127);
  MContent faint;
  ASSERT_TRUE(m_Graph.GetPresetContent(preset, faint, m_Window));
  // The same rule as above with alpha 127: (127 + 1) / 8 = 16.
  EXPECT_EQ(Pixel(*PreviewBitmap(faint), 0, 0).a, 16);
}

TEST_F(EnvelopePreview, FlatShapesLieOnTheBottomAndTopRowsOfTheCurrentRanges) {
  // The current range decides the row, not the one the preset was saved in. Rows go from 0 at MaxY
  // to 46 at MinY, here 46 * (1 - y) / 2: y = 1 gives 0, y = -1 gives 46 and y = 0 gives 23. A 0
  // saved over 0 .. 1 is first mapped to -1, so it lands on row 46 too.
  Current().MinY = -1, Current().MaxY = 1;
  struct Case {
    const char* name;
    double minY, maxY, y;  // the range the preset was saved in and its flat value
    bool stripRanges;      // the preset without "minx" .. "maxy"
    int row;               // of 48: row h - 2 = 46 is MinY, row 0 MaxY
  } cases[] = {
      {"at the current MinY", -1, 1, -1, false, 46},
      {"at the current MaxY", -1, 1, 1, false, 0},
      {"saved at MinY of 0 .. 1, mapped", 0, 1, 0, false, 46},
      {"saved at MaxY of 0 .. 1, mapped", 0, 1, 1, false, 0},
      {"0 without stored ranges: the middle", 0, 1, 0, true, 23},
  };
  for (const Case& c : cases) {
    MXmlItem preset(Text("preset"));
    SaveShape(preset, c.minY, c.maxY, {c.y, c.y, c.y});
    // Saving writes the ranges every time, so a preset without them can be made just by deleting
    // them afterwards. Its y values are then taken as they are, and 0 falls in the middle of -1 ..
    // 1.
    if (c.stripRanges)
      for (const char* key : {"minx", "maxx", "miny", "maxy"}) preset.DeleteAttribute(MStringAndHashT<24>{Text(key)});
    MContent content;
    ASSERT_TRUE(m_Graph.GetPresetContent(preset, content, m_Window)) << c.name;
    MBitmap& bitmap = *PreviewBitmap(content);
    // One column near each side and one in the middle: the flat curve has to span the width,
    // inside the frame.
    for (int x : {2, 24, 45}) {
      const std::vector<int> rows = InkedRows(bitmap, x);
      ASSERT_FALSE(rows.empty()) << c.name << " column " << x;
      // Exactly one row may be inked, so a line that spreads over two rows fails even if one of
      // them is the right one.
      EXPECT_EQ(rows, std::vector<int>({c.row})) << c.name << " column " << x;
      const MColor ink = Pixel(bitmap, x, rows.front());
      EXPECT_EQ(ink.r, 200) << "the shape colour";
    }
    EXPECT_EQ(preset.GetRoot()->m_Marks & MXmlItem::kMarkPreset, 0) << "the item's mark is left as it was";
  }
}

TEST_F(EnvelopePreview, TheContentOwnsEachNewBitmapAndLetsGoOfTheOneBefore) {
  MXmlItem preset(Text("preset"));
  SaveShape(preset, 0, 1, {0, 1, 0});
  MContent content;
  ASSERT_TRUE(m_Graph.GetPresetContent(preset, content, m_Window));
  // Kept for its address alone. After the next call the bitmap behind it may be gone, so it must
  // not be read.
  const MBitmap* first = PreviewBitmap(content);
  // The first bitmap is still alive when the second is made, so their addresses differ;
  // that the first is then freed the sanitizer build's leak checker sees.
  ASSERT_TRUE(m_Graph.GetPresetContent(preset, content, m_Window));
  // Fetched again after the second call, as the content's data may have been replaced by it.
  const MContentData* data = content.GetData();
  ASSERT_NE(data->m_OwnedImage, nullptr);
  // The content shows a plain pointer and owns the bitmap separately. If the two named different
  // bitmaps, the shown one could be freed while still in use.
  EXPECT_EQ(data->m_OwnedImage->m_Image.get(), data->m_Image.m_Object) << "the shown bitmap is the owned one";
  EXPECT_NE(PreviewBitmap(content), first);
}

// Fault: the rows were divided by MaxY - MinY, so a flat or broken Y range sent infinite or
// NaN rows to the rasteriser.
TEST_F(EnvelopePreview, AnEmptyOrBrokenYRangeAndTinyDrawersDrawNoCurve) {
  struct Case {
    const char* name;
    // The rows divide by MaxY - MinY, and each case spoils that span differently: zero, tiny,
    // negative, infinite or NaN. 0.5 + 1e-13 is still a different double from 0.5, so the second
    // case does not repeat the first. A NaN span makes every ordered comparison false, so a test
    // such as "span < 1e-12" alone would let it through.
    double minY, maxY;
  } cases[] = {
      {"MinY = MaxY", 0.5, 0.5},
      {"a span below 1e-12", 0.5, 0.5 + 1e-13},
      {"reversed", 1, 0},
      {"infinite", -INFINITY, INFINITY},
      {"NaN", NAN, 1},
  };
  for (const Case& c : cases) {
    MEnvelope envelope;
    AddPoint(envelope, 0, 0.5);
    AddPoint(envelope, 1, 0.5);
    envelope.MinY = c.minY, envelope.MaxY = c.maxY;
    MBitmap bitmap(MVector2DT<int>(20, 20));
    // The bitmap is cleared first, since the count below takes any pixel with alpha other than 0
    // as drawn.
    bitmap.Fill(MColor());
    MDrawerUsingStyle<MDrawerToMBitmap> drawer;
    drawer.m_Style = &m_Style;
    drawer.SetTarget(&bitmap);
    MEnvelopePresetBase_Imp::GetGraphImage(envelope, drawer, MColorOp::Overlay);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) inked += Pixel(bitmap, x, y).a != 0;
    EXPECT_EQ(inked, 0) << c.name;
  }
  // The same through a preset whose current envelope has MinY = MaxY: frame and fill only.
  Current().MinY = Current().MaxY = 0.25;
  // The preset itself has a proper range, 0 .. 1. What is flat is the current range it would be
  // mapped to, so the preview must still succeed with its frame and fill.
  MXmlItem preset(Text("preset"));
  SaveShape(preset, 0, 1, {0, 1, 0});
  MContent content;
  ASSERT_TRUE(m_Graph.GetPresetContent(preset, content, m_Window));
  for (int x = 1; x < 47; ++x) EXPECT_TRUE(InkedRows(*PreviewBitmap(content), x).empty()) << x;

  // Drawers of 2 pixels or less either way get no curve; 4 by 4 gets one of two points.
  struct Size {
    // Here inked is a yes or no, not a number of pixels: the check below compares both sides with
    // 0, which leaves the exact coverage of the 4 by 4 case open.
    int width, height, inked;
  } sizes[] = {{2, 40, 0}, {40, 2, 0}, {1, 1, 0}, {4, 4, 1}};
  for (const Size& s : sizes) {
    MEnvelope envelope;
    AddPoint(envelope, 0, 0);
    AddPoint(envelope, 1, 0);
    MBitmap bitmap(MVector2DT<int>(s.width, s.height));
    bitmap.Fill(MColor());
    MDrawerUsingStyle<MDrawerToMBitmap> drawer;
    drawer.m_Style = &m_Style;
    drawer.SetTarget(&bitmap);
    MEnvelopePresetBase_Imp::GetGraphImage(envelope, drawer, MColorOp::Overlay);
    int inked = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) inked += Pixel(bitmap, x, y).a != 0;
    EXPECT_EQ(inked > 0, s.inked > 0) << s.width << " x " << s.height;
  }
}

// ---- The editor window ------------------------------------------------------------------------------

TEST(EnvelopeEditorWindow, CancelRestoresTheShapeFromBeforeTheWindowOpenedOkKeepsTheEdits) {
  for (bool cancel : {true, false}) {
    MControl parent;
    MEnvelope envelope;
    AddPoint(envelope, 0, 0.2);
    AddPoint(envelope, 0.5, 0.8);
    AddPoint(envelope, 1, 0.2);
    RecordingLock lock;
    envelope.Lock = &lock;
    // The shape Cancel goes back to is the one present when the window is made, so the three
    // points must be in the envelope before this line.
    MEnvelopeEditor editor(parent, Text("Editor"), Text("Edit the envelope"), envelope);
    Changes changes;
    changes.lock = &lock;
    editor.m_OnChange.Add(&changes, &Changes::On);

    // A point moved, then a preset of two points loaded in the window.
    {
      // The point is moved directly and without an event. Cancel must therefore undo edits that
      // were not announced too.
      MLockerT<1> locked(envelope.Lock);
      envelope.Point(1).y = 0.6;
    }
    MXmlItem preset(Text("preset"));
    SaveShape(preset, 0, 1, {1, 0});
    ASSERT_TRUE(editor.GetPresetManager().LoadPreset(preset, &editor));
    ASSERT_EQ(Ys(envelope), std::vector<double>({1, 0})) << "the preset took";
    // A load may announce itself more than once, so the count so far is the baseline and the
    // checks after the click are relative to it.
    const int announced = changes.count;
    EXPECT_GE(announced, 1) << "the load reached the window's listeners";

    const int32_t stamp = envelope.ChangeStamp;
    // Cleared so that the first recorded mode after the click belongs to the restoring.
    lock.modes.clear();
    // The window's own button is clicked.
    MButton* button = nullptr;
    // Just the window's direct children are searched, and the loop ends at the first match.
    // Clicking through the button's own event also covers the wiring between the button and the
    // window, which a direct call of OnCancel would skip.
    for (int i = 0; i < editor.GetChildCount() && !button; ++i) {
      auto* candidate = dynamic_cast<MButton*>(editor.GetChild(i));
      if (candidate && candidate->m_ModalValue == (cancel ? MModalValue::Cancel : MModalValue::Ok)) button = candidate;
    }
    ASSERT_NE(button, nullptr);
    button->m_OnClick.ExecuteImmediately(MOnClickParams{});
    if (cancel) {
      EXPECT_EQ(Ys(envelope), std::vector<double>({0.2, 0.8, 0.2}));
      // Restoring old points must not bring back a known stamp. Code that compares stamps would
      // otherwise take the restored shape for the one it already has.
      EXPECT_NE(envelope.ChangeStamp, stamp);
      EXPECT_NE(envelope.ChangeStamp, -1);
      ASSERT_FALSE(lock.modes.empty());
      EXPECT_EQ(lock.modes.front(), 1) << "restored under the exclusive lock";
      EXPECT_EQ(changes.count, announced + 1);
      EXPECT_EQ(changes.underLock, 0) << "the change event came after the lock";
    } else {
      // Ok leaves everything as it was: the same points, the same stamp and no further event.
      EXPECT_EQ(Ys(envelope), std::vector<double>({1, 0}));
      EXPECT_EQ(envelope.ChangeStamp, stamp);
      EXPECT_EQ(changes.count, announced);
    }
    // The envelope was declared before the lock and is destroyed after it, so it has to let go of
    // the lock here.
    envelope.Lock = nullptr;
  }
}

TEST(EnvelopeEditorWindow, ShowsTheGraphEditorAndThePresetCaptionButtons) {
  MControl parent;
  MEnvelope envelope;
  envelope.MinX = -0.5, envelope.MaxX = 0.5;
  MEnvelopeEditor editor(parent, Text("Editor"), Text("Edit the envelope"), envelope);
  EXPECT_EQ(Utf8(editor.GetCaption()), "Edit the envelope");
  MGraphEditor& graphs = *editor.GetGraphEditor();
  EXPECT_EQ(Utf8(graphs.GetID()), "EnvelopeEditorGraph");
  EXPECT_EQ(editor.GetClientLayout(), &graphs);
  EXPECT_GE(graphs.m_MinimalClientSize.x, 400);
  EXPECT_GE(graphs.m_MinimalClientSize.y, 400);
  ASSERT_EQ(graphs.GetGraphCount(), 1);
  EXPECT_EQ(graphs.GetGraph(0), &editor.GetGraph());
  EXPECT_EQ(&editor.GetGraph().GetEnvelope(), &envelope);
  EXPECT_EQ(graphs.m_XRenderer, &editor.GetRendererX());
  EXPECT_EQ(Utf8(editor.GetPresetManager().m_Name), "menvelope");
  std::vector<std::string> buttons;
  for (int i = 0; i < editor.GetPresetManager().m_Buttons.GetCount(); ++i)
    buttons.push_back(Utf8(editor.GetPresetManager().m_Buttons[i]->m_ID));
  EXPECT_EQ(buttons, std::vector<std::string>({"Presets", "Previous", "Next", "Random", "Copy", "Paste"}));
  EXPECT_TRUE(editor.GetPresetManager().m_ShowPresetName);
  // The window repaints its graph editor on the envelope's notify event, once.
  EXPECT_EQ(envelope.OnParameterEdit.GetHandlerCount(), 1);
  // Building the window may already have repainted the graph editor, so the difference is what
  // counts. Two handlers would make it 2.
  const int repaints = graphs.GetInvalidateCount();
  envelope.OnParameterEdit.ExecuteImmediately(MOnNotifyParams{nullptr, &envelope, 0});
  EXPECT_EQ(graphs.GetInvalidateCount(), repaints + 1);
}

// ---- The embeddable control -----------------------------------------------------------------------

// The first and the last label, then those of level 0 (the step's multiples).
std::vector<std::string> MainLabels(MAxisRendererList& renderer) {
  // Returns an empty list when there are no labels, as the first and last could not be read. An
  // end label that is itself of level 0 appears twice: 0 .. 100% gives "0%", "100%" and then the
  // multiples of 20 from "0%" to "100%". For -50% .. 50% the ends are no multiples of 20 and
  // appear once.
  const MList<MAxisRendererList::ListItem>& labels = renderer.GetLabels();
  if (labels.GetCount() == 0) return {};
  std::vector<std::string> texts{Utf8(labels[0]->m_Content.GetText()),
                                 Utf8(labels[labels.GetCount() - 1]->m_Content.GetText())};
  for (int i = 0; i < labels.GetCount(); ++i)
    if (labels[i]->m_Level == 0) texts.push_back(Utf8(labels[i]->m_Content.GetText()));
  return texts;
}

TEST(EnvelopeEditorControl, SizesTheGraphEditorAndLabelsTheEnvelopesRangesInPercent) {
  MControl parent;
  MEnvelope envelope;
  envelope.MinX = -0.5, envelope.MaxX = 0.5;
  MEnvelopeEditorControl sized(parent, Text("Sized"), &envelope, Text("Shape"), 120, 1);
  EXPECT_EQ(sized.m_ControlType, MControlType::Display);
  EXPECT_EQ(Utf8(sized.GetCaption()), "Shape");
  MGraphEditor& graphs = *sized.GetGraphEditor();
  EXPECT_EQ(Utf8(graphs.GetID()), "EnvelopeEditorGraph");
  EXPECT_EQ(graphs.m_ControlType, MControlType::NoBackground);
  EXPECT_EQ(sized.GetClientLayout(), &graphs);
  EXPECT_EQ(graphs.m_MinimalClientSize.x, 120);
  EXPECT_EQ(graphs.m_MinimalClientSize.y, 120);
  EXPECT_TRUE(sized.IsEnabled());
  EXPECT_EQ(graphs.m_XRenderer, &sized.GetRendererX());
  EXPECT_EQ(graphs.m_YRenderer, &sized.GetRendererY());
  EXPECT_EQ(MainLabels(sized.GetRendererX()),
            std::vector<std::string>({"-50%", "50%", "-40%", "-20%", "0%", "20%", "40%"}));
  EXPECT_EQ(MainLabels(sized.GetRendererY()),
            std::vector<std::string>({"0%", "100%", "0%", "20%", "40%", "60%", "80%", "100%"}));
  ASSERT_EQ(graphs.GetGraphCount(), 1);
  EXPECT_EQ(&sized.GetGraph().GetEnvelope(), &envelope);
  EXPECT_EQ(sized.GetPresetManager().m_Target, static_cast<MPresetBase*>(&sized.GetGraph()));
  EXPECT_EQ(sized.GetPresetManager().m_Owner, &sized);
  EXPECT_EQ(Utf8(sized.GetPresetManager().m_Name), "menvelope");
  EXPECT_TRUE(sized.GetPresetManager().m_ShowPresetName) << "option 1 shows the name";

  MEnvelope other;
  // Size 0 leaves the graph editor's minimum alone, so it is compared with that of a freshly made
  // one. Option 0 hides the preset name.
  MEnvelopeEditorControl own(parent, Text("Own"), &other, Text(), 0, 0);
  EXPECT_EQ(own.GetGraphEditor()->m_MinimalClientSize, MGraphEditor().m_MinimalClientSize) << "its own minimum";
  EXPECT_EQ(Utf8(own.GetCaption()), "") << "an empty caption is not set";
  EXPECT_FALSE(own.GetPresetManager().m_ShowPresetName);
}

// Fault: the percent of a huge stored range was converted to int unchecked (undefined) and
// would have asked for billions of labels.
TEST(EnvelopeEditorControl, HugeRangesAreLabelledWithinOneHundredThousandPercent) {
  MControl parent;
  MEnvelope envelope;
  // As a percentage -1e300 would be -1e302, far outside int, so the limit has to apply before the
  // conversion. Both ends then meet at -100000%. MainLabels gives that text three times because
  // one label can be the first, the last and one of level 0 at once.
  envelope.MinX = envelope.MaxX = -1e300;
  envelope.MinY = envelope.MaxY = 1e300;
  MEnvelopeEditorControl control(parent, Text("Huge"), &envelope, Text(), 0, 0);
  EXPECT_EQ(MainLabels(control.GetRendererX()), std::vector<std::string>({"-100000%", "-100000%", "-100000%"}));
  EXPECT_EQ(MainLabels(control.GetRendererY()), std::vector<std::string>({"100000%", "100000%", "100000%"}));
  MEnvelopeEditor window(parent, Text("Window"), Text("Huge"), envelope);
  EXPECT_EQ(MainLabels(window.GetRendererX()), std::vector<std::string>({"-100000%", "-100000%", "-100000%"}));
}

TEST(EnvelopeEditorControl, WithoutAnEnvelopeTheGraphOwnsAnEmptyOneAndTheControlIsDisabled) {
  MControl parent;
  MEnvelopeEditorControl control(parent, Text("Unbound"), nullptr, Text(), 0, 0);
  EXPECT_FALSE(control.IsEnabled());
  MEnvelopeGraph& graph = control.GetGraph();
  EXPECT_TRUE(graph.m_GraphFlags & MEnvelopeGraph::kOwnsEnvelope);
  EXPECT_EQ(graph.GetEnvelope().GetCount(), 0);
  EXPECT_EQ(control.GetGraphEditor()->m_XRenderer, nullptr) << "the editor's own labels";
  EXPECT_EQ(MainLabels(control.GetRendererX()),
            std::vector<std::string>({"0%", "100%", "0%", "20%", "40%", "60%", "80%", "100%"}));
  // The graph's own envelope gets the repaint handler but no handler for point changes, unlike a
  // bound envelope, which gets one of each.
  EXPECT_EQ(graph.GetEnvelope().OnParameterEdit.GetHandlerCount(), 1) << "repaints its own envelope's edits";
  EXPECT_EQ(graph.GetEnvelope().OnPointsChange.GetHandlerCount(), 0) << "no change event to re-fire";
}

TEST(EnvelopeEditorControl, ReFiresEveryAnnouncedEditAndRepaintsOnNotification) {
  MControl parent;
  MEnvelope envelope;
  AddPoint(envelope, 0, 0);
  AddPoint(envelope, 1, 1);
  {
    // The control lives in an inner scope so that it is destroyed before the envelope, and what it
    // leaves behind can be checked.
    MEnvelopeEditorControl control(parent, Text("Editor"), &envelope, Text(), 0, 0);
    Changes changes;
    control.m_OnChange.Add(&changes, &Changes::On);
    // An edit can be announced in three ways: by the graph, by a loaded preset and directly on the
    // envelope. Each must reach the control's listeners exactly once, which makes 3.
    control.GetGraph().ExecuteOnChangeEvents(0);
    control.GetGraph().PresetEnvelopeLoaded();
    envelope.OnPointsChange.ExecuteImmediately(MOnItemParams<int>{});
    EXPECT_EQ(changes.count, 3);
    EXPECT_EQ(envelope.OnParameterEdit.GetHandlerCount(), 1) << "the repaint listener once";
    EXPECT_EQ(envelope.OnPointsChange.GetHandlerCount(), 1);
    MGraphEditor& graphs = *control.GetGraphEditor();
    const int repaints = graphs.GetInvalidateCount();
    envelope.OnParameterEdit.ExecuteImmediately(MOnNotifyParams{nullptr, &envelope, 0});
    EXPECT_EQ(graphs.GetInvalidateCount(), repaints + 1);
  }
  // The control went; the envelope outlives it with no handler left behind.
  EXPECT_EQ(envelope.OnParameterEdit.GetHandlerCount(), 0);
  EXPECT_EQ(envelope.OnPointsChange.GetHandlerCount(), 0);
  // Fired once more after the control's end: a handler still registered would run on a destroyed
  // object.
  envelope.OnPointsChange.ExecuteImmediately(MOnItemParams<int>{});
}

TEST(EnvelopeEditorControlEnabled, StartsEnabledOnARisingLineWithTheNumberAsCaption) {
  MControl parent;
  MEnvelopeEditorControlEnabled control(parent, Text("Enabled"), 3, 200);
  EXPECT_EQ(Utf8(control.GetCaption()), "3");
  EXPECT_TRUE(control.IsEnabled());
  EXPECT_GE(control.GetGraphEditor()->m_MinimalClientSize.x, 200);
  EXPECT_GE(control.GetGraphEditor()->m_MinimalClientSize.y, 200);
  const MEnvelope& shape = control.GetGraph().GetEnvelope();
  ASSERT_EQ(shape.GetCount(), 2);
  EXPECT_EQ(shape.Point(0).x, shape.MinX);
  EXPECT_EQ(shape.Point(0).y, 0);
  EXPECT_EQ(shape.Point(1).x, shape.MaxX);
  EXPECT_EQ(shape.Point(1).y, 1);
  EXPECT_FALSE(control.GetPresetManager().m_ShowPresetName) << "the button at position 0";

  // The definition tag "grapheditor": made with 0 and 0.
  MXmlItem root(Text("root"));
  // The item is created with root as its parent and is not deleted here.
  new MXmlItem(Text("grapheditor"), &root);
  MControlXmlLoader::Global().CreateChildren(parent, root, 0);
  auto* loaded = dynamic_cast<MEnvelopeEditorControlEnabled*>(parent.GetChild(parent.GetChildCount() - 1));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Utf8(loaded->GetCaption()), "0");
  // Enabled although no envelope was passed in. The plain control given a null envelope is
  // disabled, whereas this one starts with a line of two points of its own.
  EXPECT_TRUE(loaded->IsEnabled());
  EXPECT_EQ(loaded->GetGraphEditor()->m_MinimalClientSize, MGraphEditor().m_MinimalClientSize);
  EXPECT_EQ(loaded->GetGraph().GetEnvelope().GetCount(), 2);
}

// ---- The context menu's results -------------------------------------------------------------------

// The field is the editor's whole client area, 0 .. 400 by 0 .. 200 pixels, over 0 .. 1.
class EnvelopeMenuResult : public ::testing::Test {
 protected:
  EnvelopeMenuResult() {
    m_Window.m_Style = &m_Style;
    m_Editor = new MGraphEditor(m_Window, Text("Graph"));  // owned by the window
    m_Editor->m_ClientRect = MRectT<int>(0, 0, 400, 200);
    m_Editor->MakePlain();
    m_Editor->AddGraph(m_Graph, 1);
    m_Graph.GetEnvelope().Lock = &m_Lock;
    m_Events.lock = &m_Lock;
    m_Graph.GetEnvelope().OnPointsChange.Add(&m_Events, &Announcements::On);
    // The observer is global, so the previous one is kept and put back in the destructor. It is a
    // plain function without an object, which is why the collected texts are static. They outlive
    // a single test and are cleared here.
    m_Previous = MSetFatalExceptionObserver(&EnvelopeMenuResult::Fatal);
    s_Fatal.clear();
  }
  // The order of destruction makes this necessary. The lock goes before the graph whose envelope
  // points to it, and the window, which owns the editor, goes after the graph. Both links have to
  // be cut by hand.
  ~EnvelopeMenuResult() override {
    MSetFatalExceptionObserver(m_Previous);
    m_Graph.GetEnvelope().Lock = nullptr;
    m_Editor->RemoveGraph(m_Graph);
  }
  static void Fatal(const Text& text) { s_Fatal.push_back(Utf8(text)); }
  MEnvelope& Env() { return m_Graph.GetEnvelope(); }
  // The menu's list: the points at the given indices.
  MPointerList<Item, 0> Points(std::vector<int> indices) {
    // The list holds the envelope's own points, not copies. Deleting a point from the envelope
    // leaves a dangling pointer in the list.
    MPointerList<Item, 0> points;
    for (int i : indices) points.Add(Env()[i]);
    return points;
  }
  std::vector<double> Xs() {
    std::vector<double> xs;
    for (int i = 0; i < Env().GetCount(); ++i) xs.push_back(Env().Point(i).x);
    return xs;
  }
  // A function returning a fixed result takes the place of the real menu, so no window has to be
  // shown. The returned number is the result passed through, or 0 when Execute caught an
  // exception.
  int Run(int result, MVector2DT<int> at, MPointerList<Item, 0>& points) {
    return MEnvelopeGraphMenuResult::Execute([result] { return result; }, *m_Editor, m_Graph, at, points);
  }

  MPlainStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
  MGraphEditor* m_Editor = nullptr;
  MEnvelopeGraph m_Graph;
  RecordingLock m_Lock;
  Announcements m_Events;
  MFatalExceptionObserver m_Previous = nullptr;
  static std::vector<std::string> s_Fatal;
};
std::vector<std::string> EnvelopeMenuResult::s_Fatal;

TEST_F(EnvelopeMenuResult, InsertPutsAPointAtThePointersHeightAndFreesContactZero) {
  AddPoint(Env(), 0, 0);
  AddPoint(Env(), 1, 1);
  MPointerList<Item, 0> none;
  // (100, 50) is x 0.25, y 0.75, well above the line 0 .. 1.
  EXPECT_EQ(Run(MEnvelopeGraphMenuResult::kInsertPoints, MVector2DT<int>(100, 50), none), 10);
  ASSERT_EQ(Env().GetCount(), 3);
  EXPECT_DOUBLE_EQ(Env().Point(1).x, 0.25);
  EXPECT_DOUBLE_EQ(Env().Point(1).y, 0.75) << "the pointer's y, not the curve's";
  // Contact 0 must be back in its idle state after the insertion, with no point held, so that the
  // new point does not go on being dragged.
  const MEnvelopeGraph::Contact& contact = m_Graph.m_Contacts[0];
  EXPECT_EQ(contact.Index, -1);
  EXPECT_EQ(contact.Mode, MEnvelopeGraph::kModePoint);
  EXPECT_EQ(contact.Changed, 0);
  EXPECT_EQ(contact.Precise, 0);
  EXPECT_EQ(m_Events.underLock, 0);

  // Snapping to the Y grid: the snapped height.
  Env().SnapToGridY = 1;
  m_Editor->ClearSnapLists();
  // The grid is 0.1 .. 0.9. Pixel row 48 of 200 is y = 1 - 48 / 200 = 0.76, which is nearer to 0.8
  // than to 0.7. Pixel column 300 of 400 is x = 0.75, so the point goes to index 2, between 0.25
  // and 1.
  for (int i = 1; i < 10; ++i) m_Editor->AddSnapY(i / 10.0);
  EXPECT_EQ(Run(MEnvelopeGraphMenuResult::kInsertPoints, MVector2DT<int>(300, 48), none), 10);
  ASSERT_EQ(Env().GetCount(), 4);
  EXPECT_NEAR(Env().Point(2).y, 0.8, 1e-12);
}

TEST_F(EnvelopeMenuResult, ClearRemovesTheMenusPointsExceptThoseFixedInXOrY) {
  AddPoint(Env(), 0, 0, Item::DefaultFlags | Item::FixedX);
  AddPoint(Env(), 0.2, 0.5);
  AddPoint(Env(), 0.4, 0.5, Item::DefaultFlags | Item::FixedY);
  AddPoint(Env(), 0.6, 0.5, Item::DefaultFlags | Item::Locked);
  AddPoint(Env(), 0.8, 0.5);
  AddPoint(Env(), 1, 1);
  // Index 4, the point at 0.8, is left out and must stay. Of the listed ones, 0 and 2 are fixed in
  // X or Y and stay, while 1, 3 and 5 go. Locked, the flag of point 3, does not protect a point
  // from clearing.
  MPointerList<Item, 0> points = Points({0, 1, 2, 3, 5});
  const int32_t stamp = Env().ChangeStamp;
  const int repaints = m_Editor->GetInvalidateCount();
  m_Lock.modes.clear();
  EXPECT_EQ(Run(MEnvelopeGraphMenuResult::kClearPoints, MVector2DT<int>(10, 10), points), 12);
  EXPECT_EQ(Xs(), std::vector<double>({0, 0.4, 0.8})) << "the fixed ones and the one not in the menu stay";
  EXPECT_EQ(m_Lock.modes.front(), 1);
  // Three points are removed but the stamp moves on by a single step, just as there is one event
  // for all of them.
  EXPECT_EQ(Env().ChangeStamp, MEnvelope::NextChangeStamp(stamp));
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
  EXPECT_EQ(m_Events.senders, std::vector<void*>({static_cast<void*>(&m_Graph)}));
  EXPECT_EQ(m_Events.underLock, 0);
  EXPECT_GT(m_Editor->GetInvalidateCount(), repaints);

  // Points the menu's own commands already removed are passed over, never read.
  AddPoint(Env(), 0.9, 0.5);
  // The list names the points at 0.8 and 0.9. The first is then deleted, so its pointer dangles:
  // clearing has to look for the address among the envelope's points before it reads any flags.
  // The point at 0.9 is still there and is removed.
  MPointerList<Item, 0> stale = Points({2, 3});
  {
    MLockerT<1> lock(Env().Lock);
    Env().Delete(2);
  }
  EXPECT_EQ(Run(MEnvelopeGraphMenuResult::kClearPoints, MVector2DT<int>(10, 10), stale), 12);
  EXPECT_EQ(Xs(), std::vector<double>({0, 0.4}));
}

TEST_F(EnvelopeMenuResult, OtherResultsChangeNothing) {
  AddPoint(Env(), 0, 0);
  AddPoint(Env(), 0.5, 0.5);
  AddPoint(Env(), 1, 1);
  MPointerList<Item, 0> points = Points({1});
  const int32_t stamp = Env().ChangeStamp;
  // 11 and 13 are the neighbours of the handled results 10 and 12, so a range check in place of
  // exact values would be noticed. Each result comes back unchanged.
  for (int result : {0, 1, 11, 13, -1}) {
    EXPECT_EQ(Run(result, MVector2DT<int>(100, 50), points), result);
    EXPECT_EQ(Env().GetCount(), 3) << result;
  }
  EXPECT_EQ(Env().ChangeStamp, stamp);
  EXPECT_TRUE(m_Events.items.empty());
}

TEST_F(EnvelopeMenuResult, AnMExceptionIsDroppedAnyOtherReachesTheFatalReport) {
  AddPoint(Env(), 0, 0);
  AddPoint(Env(), 1, 1);
  MPointerList<Item, 0> points = Points({0, 1});
  // Both kinds of exception end in the result 0. They differ in the report: an MException leaves
  // no trace, while any other type passes its text to the fatal observer.
  auto throwsMException = []() -> int { throw MException(Text(), Text("The menu failed."), 0); };
  EXPECT_EQ(MEnvelopeGraphMenuResult::Execute(throwsMException, *m_Editor, m_Graph, MVector2DT<int>(), points), 0);
  EXPECT_TRUE(s_Fatal.empty());
  auto throwsOther = []() -> int { throw std::runtime_error("broken"); };
  EXPECT_EQ(MEnvelopeGraphMenuResult::Execute(throwsOther, *m_Editor, m_Graph, MVector2DT<int>(), points), 0);
  EXPECT_EQ(s_Fatal, std::vector<std::string>({"SYSTEM EXCEPTION! MEnvelopeGraphMenu::ExecuteMenu"}));
  EXPECT_EQ(Env().GetCount(), 2);

  // A lock that cannot be had while clearing is an MException too: nothing changes.
  struct Refusing : MSynchronizer {
    bool Enter(bool, int, bool) override { return false; }
    void Exit(int) override {}
  } refusing;
  // The refusal makes the locker throw before any point is touched, so the result is 0 instead of
  // 12.
  Env().Lock = &refusing;
  EXPECT_EQ(Run(MEnvelopeGraphMenuResult::kClearPoints, MVector2DT<int>(), points), 0);
  // The usual lock is put back at once, because the refusing one is a local of this test and is
  // gone before the fixture.
  Env().Lock = &m_Lock;
  EXPECT_EQ(Env().GetCount(), 2);
  // The one entry is the report from the runtime_error above, so the refused lock added none.
  EXPECT_EQ(s_Fatal.size(), 1u);
  EXPECT_TRUE(m_Events.items.empty());
}

}  // namespace
