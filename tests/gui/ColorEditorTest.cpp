// The colour editor and the colour buttons: the palette, the HSV rules for black and greys,
// the hexadecimal field, the random buttons over a known generator state, the field's mouse
// handling and pixels, the previous colour, presets and states, the select button's modal
// editor (driven like a user), the colour button's painting and the loader's tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetKit.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MKeyCodes.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/widgets/MColorEditor.h"
#include "gui/widgets/MEdit.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "kernel/MRand.h"

namespace {

using namespace widget_kit;

// The attribute calls of MXmlItem used below take a name together with its hash.
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// Starts opaque, so the expected colours have alpha 255. The casts keep the low byte, so callers
// must stay within 0..255.
MColor FromHSV(int h, int s, int v) {
  MColor colour(0, 0, 0, 255);
  colour.SetHSV(static_cast<unsigned char>(h), static_cast<unsigned char>(s), static_cast<unsigned char>(v));
  return colour;
}

class ColorEditor : public WidgetFixture {
 protected:
  // The editor is created under m_Owner, and the tests never delete it.
  MColorEditor* Make(MColor start = MColor(0, 0, 0, 255)) {
    return new MColorEditor(*m_Owner, MStringT<60>("Editor"), MColorStorage(start));
  }
  // Reads the slider itself, not the editor's colour, because for black and greys the sliders hold
  // a hue that the colour cannot express.
  static int Slider(MColorEditor& editor, MColorEditor::Component c) { return editor.m_Values[c].GetValue(); }
  // The hexadecimal field given text and Enter, with the queued handlers run.
  static void TypeHex(MColorEditor& editor, const char* text) {
    // Setting the text applies nothing by itself. The Enter key sent below makes the editor read
    // it.
    editor.m_HexEdit->SetText(MStringT<60>(text));
    E enter;
    enter.m_Kind = E::kKeyDown;
    enter.m_KeyCode = MKeyCodes::kKeyEnter;
    editor.m_HexEdit->PerformEvent(enter, 0);
    // The Enter event runs the handler, whose change notification is queued in turn.
    for (int pass = 0; pass < 4 && MEventProcessor::Global.GetCount() > 0; ++pass) MEventProcessor::Global.ExecuteEvents();
  }
  static MCaptionButton* CaptionButton(MControl& control, const char* id) {
    // Returns the first button with this ID, or null when there is none, so callers must check
    // before pressing.
    for (int i = 0; i < control.m_CaptionButtons.GetCount(); ++i)
      if (Utf8(control.m_CaptionButtons[i]->m_ID) == id) return control.m_CaptionButtons[i];
    return nullptr;
  }
  static void Press(MCaptionButton& button) {
    MOnItemParams<MCaptionButton*> params;
    params.m_Item = &button;
    // The click handler runs at once, but the notifications it raises are queued, so they are
    // delivered before the caller looks at the colour.
    button.m_OnClick.ExecuteImmediately(params);
    MEventProcessor::Global.ExecuteEvents();
  }
};

TEST_F(ColorEditor, ThePaletteHoldsNineGreysAndEightyColours) {
  MColorEditor* editor = Make();
  std::vector<MColorButton*> buttons;
  // Collects the colour buttons in child order. The rest of the test relies on that order: indices
  // 0 to 8 are the greys, 9 to 88 the colours, 4 values x 2 saturations x 10 hues.
  for (int i = 0; i < editor->GetChildCount(); ++i)
    if (auto* button = dynamic_cast<MColorButton*>(editor->GetChild(i))) buttons.push_back(button);
  ASSERT_EQ(buttons.size(), 89u);
  // Eighths of 255 rounded down: step 3 is 95.6, so 95.
  const int greys[] = {0, 31, 63, 95, 127, 159, 191, 223, 255};
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(buttons[k]->GetColor(), MColor(greys[k], greys[k], greys[k], 255)) << k;
  // Tenths of 255 rounded down: step 1 is 25.5, so 25, and step 9 is 229.5, so 229.
  const int hues[] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
  const int values[] = {255, 191, 127, 63};
  int i = 9;
  // The value changes slowest and the hue fastest. Button 9 + 20 = 29 is therefore hue 0,
  // saturation 255, value 191, and button 9 + 10 = 19 is hue 0, saturation 127, value 255.
  for (int value : values)
    for (int saturation : {255, 127})
      for (int hue : hues) EXPECT_EQ(buttons[i++]->GetColor(), FromHSV(hue, saturation, value)) << i;
  for (MColorButton* button : buttons) {
    EXPECT_TRUE(button->GetID().IsEmpty());
    EXPECT_EQ(button->m_ControlType, MControlType::NoBackground);
  }
  // A palette click takes the button's colour.
  buttons[9]->Click();
  // The editor takes the colour in a queued handler, so the queue has to run before the colour is
  // read.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(editor->GetColor(), FromHSV(0, 255, 255));
}

TEST_F(ColorEditor, BlackKeepsHueAndSaturationAndAGreyKeepsTheHue) {
  MColorEditor* editor = Make();
  editor->SetColorEdited(MColorStorage(MColor(255, 128, 0, 255)), 1, 1);
  // The digits run red, green, blue, alpha: 255, 128, 0, 255.
  EXPECT_EQ(Utf8(editor->m_HexEdit->GetText()), "FF8000FF");
  unsigned char h = 0, s = 0, v = 0;
  // The expected components come from the colour class, so the test does not repeat its rounding.
  MColor(255, 128, 0, 255).GetHSV(h, s, v);
  EXPECT_EQ(Slider(*editor, MColorEditor::kHue), h);
  EXPECT_EQ(editor->m_Field->m_Hue, h);

  // Black has no hue or saturation of its own. Taking zeros from the conversion would lose the hue
  // as soon as the value slider reached 0, so the sliders and the field must keep the earlier
  // ones.
  editor->SetColorEdited(MColorStorage(MColor(0, 0, 0, 255)), 1, 0);
  EXPECT_EQ(Slider(*editor, MColorEditor::kHue), h);
  EXPECT_EQ(Slider(*editor, MColorEditor::kSaturation), s);
  EXPECT_EQ(Slider(*editor, MColorEditor::kValue), 0);
  EXPECT_EQ(editor->m_Field->m_Hue, h);
  EXPECT_EQ(editor->m_Field->m_Saturation, s);
  EXPECT_EQ(editor->m_Field->m_Value, 0);

  // A grey does have a saturation, namely 0, so just the hue is carried over. In the hexadecimal
  // text 100 is 64 and the alpha 40 is 28.
  editor->SetColorEdited(MColorStorage(MColor(100, 100, 100, 40)), 1, 0);
  EXPECT_EQ(Slider(*editor, MColorEditor::kHue), h);
  EXPECT_EQ(Slider(*editor, MColorEditor::kSaturation), 0);
  EXPECT_EQ(Slider(*editor, MColorEditor::kValue), 100);
  EXPECT_EQ(Slider(*editor, MColorEditor::kAlpha), 40);
  EXPECT_EQ(editor->m_Field->m_Hue, h);
  EXPECT_EQ(Utf8(editor->m_HexEdit->GetText()), "64646428");
}

TEST_F(ColorEditor, TheHexFieldAppliesOnEnterWithSixOrEightDigits) {
  MColorEditor* editor = Make();
  ChangeCounter changes(*editor);
  // Six digits imply alpha 255, eight give it last. A shorter text is read as a number whose low
  // byte is blue, so "12" becomes blue 0x12 with full alpha.
  struct Case {
    const char* text;
    MColor colour;
  } cases[] = {
      {"FF8000", {255, 128, 0, 255}},
      {"FF800080", {255, 128, 0, 0x80}},
      {"12", {0, 0, 0x12, 255}},
      {"zz", {0, 0, 0, 255}},  // not hexadecimal: what the parser reads, no message
  };
  int expected = 0;
  for (const Case& c : cases) {
    TypeHex(*editor, c.text);
    EXPECT_EQ(editor->GetColor(), c.colour) << c.text;
    // Colour and sliders must agree after each entry; a slider that rounded on the way through HSV
    // would show here.
    EXPECT_EQ(editor->GetSliderColor(), c.colour) << c.text;
    // Exactly one notification per Enter, although the entry also moves the sliders and the field.
    EXPECT_EQ(changes.Delivered(), ++expected) << c.text;
  }
  // Typing alone does nothing until Enter.
  editor->m_HexEdit->SetText(MStringT<60>("00FF00"));
  MEventProcessor::Global.ExecuteEvents();
  // Still the opaque black of the last case, so an applied 00FF00 would be seen.
  EXPECT_EQ(editor->GetColor(), MColor(0, 0, 0, 255));
}

TEST_F(ColorEditor, RandomButtonsTakeTheBytesOfFourGeneratorSteps) {
  // The alpha 77 is unlike the other components, so it shows whether a button left it alone.
  MColorEditor* editor = Make(MColor(1, 2, 3, 77));
  editor->SetColorEdited(MColorStorage(MColor(1, 2, 3, 77)), 1, 1);
  using Rand = MRandT<MRandBase, unsigned int>;
  const uint64_t seed = 0x123456789ABCull;
  // Replays the generator ahead of the buttons. Each step yields one byte, bits 16 to 23 of the
  // new state, and two presses of four steps need eight bytes.
  uint64_t state = seed;
  uint8_t bytes[8];
  for (uint8_t& byte : bytes) {
    state = Rand::Step(state);
    byte = static_cast<uint8_t>(state >> 16);
  }
  // The generator is shared by the whole program, so it is seeded right before the presses; any
  // other draw in between would shift the bytes. The replay relies on the seed being the starting
  // state as it stands.
  Rand::Global.Seed(seed);
  MCaptionButton* random = CaptionButton(*editor, "Random");
  MCaptionButton* withAlpha = CaptionButton(*editor, "RandomizeWithAlpha");
  ASSERT_NE(random, nullptr);
  ASSERT_NE(withAlpha, nullptr);
  EXPECT_EQ(Utf8(random->m_Content.GetText()), "Random");
  EXPECT_EQ(Utf8(withAlpha->m_Content.GetText()), "Random with alpha");
  Press(*random);
  // Takes bytes 0 to 2. The fourth step is still made though its byte goes unused, which is why
  // the next press begins at byte 4.
  EXPECT_EQ(editor->GetColor(), MColor(bytes[0], bytes[1], bytes[2], 77));
  Press(*withAlpha);
  EXPECT_EQ(editor->GetColor(), MColor(bytes[4], bytes[5], bytes[6], bytes[7]));
  // Both used four steps each.
  EXPECT_EQ(Rand::Global.m_State.load(), state);
}

TEST_F(ColorEditor, TheFieldSetsTheFixedComponentRightOfTheSquareAndTheFreeOnesOnIt) {
  MColorEditor* editor = Make();
  MColorEditorField& field = *editor->m_Field;
  // With this size one pixel is one step of a component: the square spans 0..255 both ways and the
  // strip for the fixed component lies to its right.
  Place(field, {312, 256});
  ChangeCounter changes(field);
  // Three different values, so a component that should have stayed is noticed when it moves.
  field.m_Hue = 10;
  field.m_Saturation = 100;
  field.m_Value = 150;
  // The strip begins at x 264 and counts from the bottom: 255 - 55 gives hue 200. The square's two
  // components stay.
  Perform(field, E::kButtonPress, {264, 55});
  EXPECT_EQ(field.m_Hue, 200);
  EXPECT_EQ(field.m_Saturation, 100);
  EXPECT_EQ(field.m_Value, 150);
  Perform(field, E::kButtonRelease, {264, 55});
  // One pixel left of the strip still belongs to the square. The position is clamped to (255,
  // 255), so the saturation is 255 and the value 255 - 255 = 0.
  Perform(field, E::kButtonPress, {263, 300});  // x held at 255, y at 255
  EXPECT_EQ(field.m_Hue, 200);
  EXPECT_EQ(field.m_Saturation, 255);
  EXPECT_EQ(field.m_Value, 0);
  Perform(field, E::kPointerMove, {40, 5});  // dragging with the button held
  // x is the saturation, and the value is 255 - 5 = 250.
  EXPECT_EQ(field.m_Saturation, 40);
  EXPECT_EQ(field.m_Value, 250);
  Perform(field, E::kButtonRelease, {40, 5});
  Perform(field, E::kPointerMove, {90, 90});  // without the button: ignored
  EXPECT_EQ(field.m_Saturation, 40);
  // Two presses and one drag. The releases and the move without a button notify nobody.
  EXPECT_EQ(changes.Delivered(), 3);
  // The editor follows the field, keeping the alpha of its slider.
  EXPECT_EQ(editor->GetColor(), FromHSV(200, 40, 250));
  EXPECT_EQ(Slider(*editor, MColorEditor::kSaturation), 40);

  // With the value fixed the square spans hue and saturation.
  field.m_Fixed = MColorEditorField::kValue;
  // The same press on the square now means hue 30 and saturation 255 - 55 = 200, while the fixed
  // value stays at 250.
  Perform(field, E::kButtonPress, {30, 55});
  EXPECT_EQ(field.m_Hue, 30);
  EXPECT_EQ(field.m_Saturation, 200);
  EXPECT_EQ(field.m_Value, 250);
}

TEST_F(ColorEditor, TheCheckedHSVBoxChoosesTheFixedComponentWithoutChangingTheColour) {
  MColorEditor* editor = Make();
  editor->SetColorEdited(MColorStorage(MColor(255, 128, 0, 255)), 1, 1);
  const MColor before = editor->GetColor();
  MColorEditorField& field = *editor->m_Field;
  // The expected corners are computed before the first click. That is sound because choosing a
  // component changes neither the colour nor the field's components.
  struct Case {
    int box;
    int fixed;
    MColor corner;  // square pixel (255, 0): the free components at 255
  } cases[] = {
      {2, MColorEditorField::kValue, FromHSV(255, 255, field.m_Value)},
      {1, MColorEditorField::kSaturation, FromHSV(255, field.m_Saturation, 255)},
      {0, MColorEditorField::kHue, FromHSV(field.m_Hue, 255, 255)},
  };
  // The hue is the fixed component at first, so starting with box 2 makes each click a real
  // change, and the last one returns to the hue.
  for (const Case& c : cases) {
    editor->m_FixedBoxes[c.box]->Click(MVector2DT<int>());
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(field.m_Fixed, c.fixed) << c.box;
    // The bitmap is stored row by row, so index 255 is the last pixel of the top row, where both
    // free components are 255.
    EXPECT_EQ(field.m_FieldBitmap.GetColors()[255], c.corner) << c.box;
    EXPECT_EQ(editor->GetColor(), before) << c.box;
  }
}

TEST_F(ColorEditor, TheSquareShowsTheFreeComponentsOfTheFixedHue) {
  MColorEditor* editor = Make();
  MColorEditorField& field = *editor->m_Field;
  Place(field, {312, 256});
  // Writing the member directly redraws nothing, so both bitmaps have to be filled again before
  // painting.
  field.m_Hue = 0;
  field.FillFieldBitmap();
  field.FillSelectorBitmap();
  // Starts black, so a pixel the field does not paint reads as black.
  MBitmap target = BlackBitmap({312, 256});
  PixelDrawer drawer(field, m_KitStyle, target);
  field.Paint(drawer);
  // Saturation grows to the right and value upwards, so the top right corner is the pure hue, here
  // red.
  EXPECT_EQ(PixelAt(target, 255, 0), MColor(255, 0, 0, 255));
  // The bottom row has value 0, which is black at any saturation.
  for (int x = 0; x < 256; x += 15) EXPECT_EQ(PixelAt(target, x, 255), MColor(0, 0, 0, 255)) << x;
  EXPECT_EQ(PixelAt(target, 0, 0), MColor(255, 255, 255, 255));  // no saturation, full value
  // The strip runs the hues from 255 at the top; the markers sit at the fixed hue 0.
  EXPECT_EQ(PixelAt(target, 280, 255), FromHSV(0, 255, 255));
  // Row 128 stands for hue 255 - 128 = 127.
  EXPECT_EQ(PixelAt(target, 280, 128), FromHSV(127, 255, 255));
  // One marker on each side of the strip, at x 266 and x 300, in the row of the current hue. Five
  // rows higher the background shows again.
  EXPECT_EQ(PixelAt(target, 266, 255), MColor(200, 200, 200, 255));
  EXPECT_EQ(PixelAt(target, 300, 255), MColor(200, 200, 200, 255));
  EXPECT_EQ(PixelAt(target, 266, 250), MColor(0, 0, 0, 255));
}

TEST_F(ColorEditor, ThePreviousBoxKeepsTheStartAndAClickOnItGoesBack) {
  MColorEditor* editor = Make();
  editor->SetColorEdited(MColorStorage(MColor(10, 20, 30, 255)), 1, 1);
  // With these arguments SetColorEdited makes the colour the starting one too, so the previous box
  // takes it over.
  EXPECT_EQ(editor->m_PreviousBox->m_Color, MColor(10, 20, 30, 255));
  TypeHex(*editor, "FF0000");
  Place(*editor->m_Field, {312, 256});
  // A second edit by another route: neither the hexadecimal field nor the square may move the
  // starting colour.
  Perform(*editor->m_Field, E::kButtonPress, {100, 100});
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(editor->m_CurrentBox->m_Color, editor->GetColor());
  EXPECT_EQ(editor->m_PreviousBox->m_Color, MColor(10, 20, 30, 255));
  MOnClickParams click;
  click.m_Sender = static_cast<MControl*>(editor->m_PreviousBox);
  // Raises the box's event directly, with the box as the sender. The handler runs inside this
  // call, so the colour can be read at once.
  editor->m_PreviousBox->m_OnLeftUp.ExecuteImmediately(click);
  EXPECT_EQ(editor->GetColor(), MColor(10, 20, 30, 255));
}

TEST_F(ColorEditor, PresetsAndStatesKeepTheColourAsText) {
  MColorEditor* editor = Make();
  editor->SetColorEdited(MColorStorage(MColor(255, 128, 0, 255)), 1, 1);
  EXPECT_EQ(Utf8(editor->m_Presets.m_Name), "mcolor");
  MXmlItem preset(MStringT<60>("preset"));
  ASSERT_TRUE(editor->SavePreset(preset, 0, *editor, 1, MStringT<60>("Orange")));
  // Written with the alpha even when the colour is opaque, so the text always has the eight-digit
  // form here.
  EXPECT_EQ(Utf8(preset.GetAttribute(Key("value"), MStringT<60>())), "FF8000FF");

  MXmlItem other(MStringT<60>("preset"));
  other.SetAttribute(Key("value"), MVariant(MStringT<60>("00FF0080")));
  EXPECT_TRUE(editor->LoadPreset(other, nullptr));
  // 80 hexadecimal is half opacity; the alpha must survive the way through the preset's text.
  EXPECT_EQ(editor->GetColor(), MColor(0, 255, 0, 0x80));
  EXPECT_EQ(editor->m_PreviousBox->m_Color, MColor(255, 128, 0, 255));  // a preset is no new start
  MContent preview;
  ASSERT_TRUE(editor->GetPresetContent(other, preview, *editor));
  ASSERT_NE(preview.GetData(), nullptr);
  // The content holds its image untyped, so the cast is right only while the preview is an
  // MBitmap. The checks before and after stop the test before a null pointer is used.
  const auto* image = static_cast<const MBitmap*>(preview.GetData()->m_Image.m_Object);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetSize(), Point(48, 24));
  // The preview is painted from the preset's own value, alpha included.
  EXPECT_EQ(PixelAt(*image, 10, 10), MColor(0, 255, 0, 0x80));

  // The editor's state: written always, read only while sub-control states are saved.
  MXmlItem state(MStringT<60>("state"));
  editor->SaveState(state);
  EXPECT_EQ(Utf8(state.GetAttribute(Key("color"), MStringT<60>())), "00FF0080");
  // Six digits differ from the saved colour in both hue and alpha, so it is clear whether the
  // state was read.
  state.SetAttribute(Key("color"), MVariant(MStringT<60>("0000FF")));
  editor->LoadState(state);
  // Without the flag the load is ignored and the colour stays as the preset left it.
  EXPECT_EQ(editor->GetColor(), MColor(0, 255, 0, 0x80));
  editor->SetControlFlag(MControlFlag::kSaveSubControlState, true);
  editor->LoadState(state);
  EXPECT_EQ(editor->GetColor(), MColor(0, 0, 255, 255));
  // Unlike a preset, a restored state is a new start, so the previous box follows it.
  EXPECT_EQ(editor->m_PreviousBox->m_Color, MColor(0, 0, 255, 255));

  // The button's state.
  auto* button = new MColorButton(*m_Owner, MStringT<60>("Swatch"), MColorStorage(MColor(1, 2, 3, 4)));
  MXmlItem saved(MStringT<60>("state"));
  button->SaveState(saved);
  // Each component takes two digits with a leading zero: 1, 2, 3, 4 give 01020304.
  EXPECT_EQ(Utf8(saved.GetAttribute(Key("color"), MStringT<60>())), "01020304");
  button->SetColor(MColor(9, 9, 9, 9));
  button->LoadState(saved);
  EXPECT_EQ(button->GetColor(), MColor(1, 2, 3, 4));
  // A state without the attribute must leave the colour alone instead of resetting it.
  MXmlItem empty(MStringT<60>("state"));
  button->LoadState(empty);
  EXPECT_EQ(button->GetColor(), MColor(1, 2, 3, 4));
}

TEST_F(ColorEditor, AColourButtonPaintsItsOutlineAndFillInsideItsEdges) {
  auto* button = new MColorButton(*m_Owner, MStringT<60>("Swatch"), MColorStorage(MColor(0, 100, 250, 30)));
  // The edges are inclusive, so a size of 40 x 30 has its last pixel at (39, 29).
  Place(*button, {40, 30});
  MBitmap target = BlackBitmap({40, 30});
  PixelDrawer drawer(*button, m_KitStyle, target);
  button->Paint(drawer);
  const MColor shape(200, 200, 200, 255), fill(0, 100, 250, 255);  // the fill takes the alpha of "shape"
  // Four pixels on each side stay unpainted, then comes an outline one pixel wide, and the fill
  // starts at the fifth.
  EXPECT_EQ(PixelAt(target, 3, 3), MColor(0, 0, 0, 255));
  EXPECT_EQ(PixelAt(target, 4, 4), shape);
  EXPECT_EQ(PixelAt(target, 5, 5), fill);
  EXPECT_EQ(PixelAt(target, 34, 24), fill);   // right 39 - 5, bottom 29 - 5
  EXPECT_EQ(PixelAt(target, 35, 25), shape);  // right 39 - 4, bottom 29 - 4
  EXPECT_EQ(PixelAt(target, 36, 26), MColor(0, 0, 0, 255));
}

TEST_F(ColorEditor, TheSelectButtonPreviewsLiveAndCancelRestores) {
  int previews = 0;
  auto* button = new MColorSelectButton(*m_Owner, MStringT<60>("Pick"), MColorStorage(MColor(10, 20, 30, 255)));
  // Counts through a pointer, so the total lives in the test and can be read after the modal
  // editor has closed.
  struct Counter : MEventTarget {
    void OnChange(MOnNotifyParams&) { ++*count; }
    int* count;
  } counter;
  counter.count = &previews;
  button->m_OnChange.Add(&counter, &Counter::OnChange);
  std::string caption;
  // These steps run while the editor is open. The click below does not return until it closes, so
  // they have to be queued first.
  m_Driver.Then([&](MControl& window) {
    caption = Utf8(window.GetCaption());
    auto* editor = dynamic_cast<MColorEditor*>(&window);
    // A failed assertion leaves just this lambda; the queued Cancel can still close the editor.
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Utf8(editor->GetID()), "ColorEditor");
    EXPECT_EQ(editor->GetColor(), MColor(10, 20, 30, 255));
    EXPECT_EQ(editor->m_PreviousBox->m_Color, MColor(10, 20, 30, 255));
    // Runs the queued handlers too, so the button already has the colour on the next line.
    TypeHex(*editor, "FF8000");
    EXPECT_EQ(button->GetColor(), MColor(255, 128, 0, 255));  // the live preview
  });
  m_Driver.ClickText("Cancel");
  // Opens the editor, carries out the queued steps and returns after Cancel.
  button->Click();
  // Delivers notifications that are still queued, so that the counter includes the restore.
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(caption, "Select a color");
  EXPECT_EQ(button->GetColor(), MColor(10, 20, 30, 255));
  EXPECT_GE(previews, 2);  // the preview and the restore
  // The pointer must not outlive the editor's window.
  EXPECT_EQ(button->m_RunningEditor, nullptr);

  // The same round ended with Ok: now the previewed colour stays, half-transparent alpha included.
  m_Driver.Then([&](MControl& window) { TypeHex(*dynamic_cast<MColorEditor*>(&window), "00FF0080"); });
  m_Driver.ClickText("Ok");
  button->Click();
  EXPECT_EQ(button->GetColor(), MColor(0, 255, 0, 0x80));
}

TEST_F(ColorEditor, TheLoaderBuildsEditorsAndSelectButtonsWithTheirColour) {
  MXmlItem root(MStringT<60>("root"));
  // The children hang under root in the order they are created, and the loader's controls are
  // looked up below in that order.
  auto* editorItem = new MXmlItem(MStringT<60>("coloreditor"), &root);
  editorItem->SetAttribute(Key("color"), MVariant(MStringT<60>("FF000080")));
  auto* buttonItem = new MXmlItem(MStringT<60>("colorselectbutton"), &root);
  buttonItem->SetAttribute(Key("color"), MVariant(MStringT<60>("00FF00")));
  // The owner may hold children already, so the new ones are found relative to this count.
  const int before = m_Owner->GetChildCount();
  MControlXmlLoader::Global().CreateChildren(*m_Owner, root, 0);
  ASSERT_EQ(m_Owner->GetChildCount(), before + 2);
  auto* editor = dynamic_cast<MColorEditor*>(m_Owner->GetChild(before));
  auto* button = dynamic_cast<MColorSelectButton*>(m_Owner->GetChild(before + 1));
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(editor->GetColor(), MColor(255, 0, 0, 0x80));
  // The colour from the definition is also the starting colour.
  EXPECT_EQ(editor->m_PreviousBox->m_Color, MColor(255, 0, 0, 0x80));
  // Six digits again mean full opacity.
  EXPECT_EQ(button->GetColor(), MColor(0, 255, 0, 255));
}

}  // namespace
