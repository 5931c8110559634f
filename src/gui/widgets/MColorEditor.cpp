/*
 * Implements a colour editor panel, its saturation and hue field, and buttons that show or pick a
 * colour. The seven numbers in m_Values, red to value, are the editor's working state, and the
 * sliders edit them directly. Handlers for sliders, palette, hex text and random buttons turn an
 * edit into one colour and pass it to ApplyEdit, whose SetColorEdited brings the controls back
 * into step before listeners are told. The field keeps its own hue, saturation and value, so its
 * edits take a separate path. MColorSelectButton runs the editor as a modal dialog and follows its
 * changes.
 */
#include "gui/widgets/MColorEditor.h"

#include <algorithm>

#include "graphics/MDrawer.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindowsModule.h"
#include "gui/layout/MLayout.h"
#include "gui/layout/MSpacer.h"
#include "gui/values/MTracker.h"
#include "gui/widgets/MEdit.h"
#include "gui/widgets/MStatic.h"
#include "io/MXmlItem.h"
#include "kernel/MRand.h"
#include "styles/MStyle.h"

namespace {

using E = MSystemEventParams;

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }
MStringT<60> Text(const char* text) { return MStringT<60>(text); }
// One line, vertically centred.
MSet<char> OneLine() { return MSet<char>{3, 4}; }

// The constructor uses one index for the name, the value and the slider, so this order must match
// the component indices.
const char* const kComponentNames[MColorEditor::kComponentCount] = {"Red", "Green", "Blue", "Alpha",
                                                                     "Hue", "Saturation", "Value"};

constexpr int kPaletteButtonHeight = 32;
constexpr int kPaletteHues = 10;
constexpr int kTrackerWidth = 64;

// The window root of the control's GUI module, under which dialogs live.
MControl& ModuleRootOf(MControl& owner) {
  MControl* top = &owner;
  while (top->GetParent()) top = top->GetParent();
  // A topmost control that is itself a module root, or that has no module, serves as the root.
  if (top->HasControlFlag(MControlFlag::kModuleRoot) || !top->m_Module) return *top;
  return top->m_Module->GetRootControl();
}

// The result is opaque. The casts keep only the low eight bits, so each argument has to be within
// 0 to 255 already.
MColor FromHSV(int hue, int saturation, int value) {
  MColor colour(0, 0, 0, 255);
  colour.SetHSV(static_cast<unsigned char>(hue), static_cast<unsigned char>(saturation),
                static_cast<unsigned char>(value));
  return colour;
}

int ConvertX(MControl& control, int units) {
  MStyle* style = control.GetStyleForWindow();
  // Without a style the units are used as pixels.
  return style ? style->ConvertStandardX(units) : units;
}
int ConvertY(MControl& control, int units) {
  MStyle* style = control.GetStyleForWindow();
  return style ? style->ConvertStandardY(units) : units;
}

}  // namespace

// ---- The field ----------------------------------------------------------------------------------

MColorEditorField::MColorEditorField(MControl& parent, const MStringT<60>& id) : MControl(parent, id) {
  m_ControlType = MControlType::NoBackground;
  SetControlFlag(MControlFlag::kTabStop, false);
  m_FieldBitmap.Create({kSquareSize, kSquareSize});
  m_SelectorBitmap.Create({kStripWidth, kSquareSize});
  FillSelectorBitmap();
  FillFieldBitmap();
}

// The two free components form the axes: with hue fixed, saturation runs across and value up; with
// saturation fixed, hue and value; with value fixed, hue and saturation. These accessors and
// FillFieldBitmap must agree on this mapping, or the ring would sit on a colour other than the
// chosen one.
int MColorEditorField::GetHorizontal() const { return m_Fixed == kHue ? m_Saturation : m_Hue; }
int MColorEditorField::GetVertical() const { return m_Fixed == kValue ? m_Saturation : m_Value; }
void MColorEditorField::SetHorizontal(int value) {
  (m_Fixed == kHue ? m_Saturation : m_Hue) = static_cast<uint8_t>(value);
}
void MColorEditorField::SetVertical(int value) {
  (m_Fixed == kValue ? m_Saturation : m_Value) = static_cast<uint8_t>(value);
}
int MColorEditorField::GetFixedValue() const {
  return m_Fixed == kHue ? m_Hue : m_Fixed == kSaturation ? m_Saturation : m_Value;
}
void MColorEditorField::SetFixedValue(int value) {
  (m_Fixed == kHue ? m_Hue : m_Fixed == kSaturation ? m_Saturation : m_Value) = static_cast<uint8_t>(value);
}

// Paints the strip for the fixed component, 255 in the top row and falling by one per row. The hue
// strip uses full saturation and value, so it looks the same for every colour; the other two
// depend on the remaining components and need refilling when those change.
void MColorEditorField::FillSelectorBitmap() {
  MColor* pixels = m_SelectorBitmap.GetColors();
  if (!pixels) return;
  for (int y = 0; y < kSquareSize; ++y) {
    const int level = 255 - y;
    const MColor colour = m_Fixed == kHue          ? FromHSV(level, 255, 255)
                          : m_Fixed == kSaturation ? FromHSV(m_Hue, level, m_Value)
                                                   : FromHSV(m_Hue, m_Saturation, level);
    std::fill(pixels + y * kStripWidth, pixels + (y + 1) * kStripWidth, colour);
  }
  m_SelectorBitmap.SetModified();
}

// Paints the square of the two free components. Its pixels depend only on which component is fixed
// and on that component's value, so moving the ring doesn't require a refill. With hue fixed, the
// pixel at x 10, y 5 has saturation 10 and value 250.
void MColorEditorField::FillFieldBitmap() {
  MColor* pixels = m_FieldBitmap.GetColors();
  if (!pixels) return;
  for (int y = 0; y < kSquareSize; ++y) {
    const int level = 255 - y;
    for (int x = 0; x < kSquareSize; ++x) {
      pixels[y * kSquareSize + x] = m_Fixed == kHue          ? FromHSV(m_Hue, x, level)
                                    : m_Fixed == kSaturation ? FromHSV(x, m_Saturation, level)
                                                             : FromHSV(x, level, m_Value);
    }
  }
  m_FieldBitmap.SetModified();
}

void MColorEditorField::GetMinimalClientAreaSize(int& width, int& height) {
  // Plain pixels, not style units, because the bitmaps are drawn at their own size.
  width = 312;
  height = kSquareSize;
}

void MColorEditorField::Paint(MDrawer& drawer) {
  const MVector2DT<int> origin(m_ClientRect.left, m_ClientRect.top);
  drawer.BitBlt(MRectT<int>::FromPositionAndSize(origin, {kSquareSize, kSquareSize}), m_FieldBitmap, {0, 0}, 255,
                MColorOp::Copy);
  const MVector2DT<int> point(GetHorizontal(), 255 - GetVertical());
  const MColor under = m_FieldBitmap.GetColors() ? m_FieldBitmap.GetColors()[point.y * kSquareSize + point.x] : MColor();
  // Weighted brightness in 16-bit fixed point. The weights add up to 65535, so results round
  // slightly down: grey 128 gives 127 and a white ring, grey 129 gives 128 and a black one.
  const int luma = (19595 * under.r + 38469 * under.g + 7471 * under.b) >> 16;
  const MColor ring = luma >= 128 ? MColor(0, 0, 0, 255) : MColor(255, 255, 255, 255);
  drawer.Circle(origin + point, 4, ring, MColorOp::AlphaBlend);
  drawer.BitBlt(MRectT<int>::FromPositionAndSize(origin + MVector2DT<int>(kStripX, 0), {kStripWidth, kSquareSize}),
                m_SelectorBitmap, {0, 0}, 255, MColorOp::Copy);
  MLineParams marker;
  marker.m_Color = drawer.GetColor(MStdColor::Shape);
  // Rows count downwards while values count upwards: a fixed value of 255 puts the marker on the
  // top row.
  const int y = origin.y + 255 - GetFixedValue();
  drawer.Line({origin.x + kMarkerX, y}, {origin.x + 271, y}, marker);
  drawer.Line({origin.x + 296, y}, {origin.x + 304, y}, marker);
}

// A press or a drag with the left button held sets components from the pointer position; a move
// without the button is consumed and ignored. The position is clamped, so dragging past an edge
// holds the end value: a local y of 300 gives level 0, and -5 gives 255.
int MColorEditorField::Event(const MSystemEventParams& params) {
  if (params.m_Kind == E::kPointerMove && !HasControlFlag(MControlFlag::kLeftPressed)) return 1;
  if (params.m_Kind != E::kButtonPress && params.m_Kind != E::kPointerMove) return MControl::Event(params);
  const MVector2DT<int> local =
      MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition - MVector2DT<int>(m_ClientRect.left, m_ClientRect.top);
  const int level = 255 - std::clamp(local.y, 0, 255);
  // The side is chosen anew for each event. A change on the strip alters the fixed component and
  // so the square; a change in the square alters the free components and so the strip. Only the
  // bitmap that depends on the change is refilled.
  if (local.x >= kMarkerX) {
    SetFixedValue(level);
    FillFieldBitmap();
  } else {
    SetHorizontal(std::clamp(local.x, 0, 255));
    SetVertical(level);
    FillSelectorBitmap();
  }
  Invalidate();
  ExecuteOnChange();
  return 1;
}

// ---- The editor ---------------------------------------------------------------------------------

MColorEditor::MColorEditor(MControl& parent, const MStringT<60>& id) : MColorEditor(parent, id, MColorStorage()) {}

// Sets up the values before building the controls, because each slider is given a pointer into
// m_Values. The sliders start at 255 whatever colour is passed; SetColorEdited is what brings them
// to a given colour, as MColorSelectButton::Click does after creating the editor.
MColorEditor::MColorEditor(MControl& parent, const MStringT<60>& id, const MColorStorage& colour)
    : MPanel(parent, id, 1), m_Colour(colour) {
  for (MValueInt& value : m_Values) {
    value.m_Identifier = MStringAndHashT<24>(Text("value"));
    value.m_Minimum = 0;
    value.m_Maximum = 255;
    value.OnRangeChanged();
    value.m_Default = 128;
    value.SetValue(255);
  }
  SetControlFlag(MControlFlag::kTabStop, false);
  SetControlFlag(MControlFlag::kSaveSubControlState, false);
  m_CaptionButtonsShown = static_cast<uint8_t>(m_CaptionButtonsShown & ~0x08);

  // Caption: the two random buttons and the presets.
  auto* random = new MCaptionButton(Text("Random"), MContent(Text("Random"), OneLine()), 0, MTypeStorage<char, char>(char(0)));
  random->m_HelpText = Text(
      "<name><img icon=randomize> Random</name> button generates a random color, it does not change the alpha "
      "channel.");
  random->m_OnClick.Add(this, &MColorEditor::OnRandomize);
  AddUserCaptionButton(random);
  auto* randomAlpha = new MCaptionButton(Text("RandomizeWithAlpha"), MContent(Text("Random with alpha"), OneLine()), 0,
                                         MTypeStorage<char, char>(char(0)));
  randomAlpha->m_HelpText = Text(
      "<name><img icon=randomize> Random</name> button generates a random color, it modifies alpha channel as well "
      "as all color components.");
  randomAlpha->m_OnClick.Add(this, &MColorEditor::OnRandomizeWithAlpha);
  AddUserCaptionButton(randomAlpha);
  m_Presets.Initialize(*this, Text("mcolor"), nullptr, MStringT<60>());
  m_Presets.CreateCaptionButton(*this, 1, 0, 1, 1);
  m_Presets.CreateCaptionButtonsCopyPaste(*this);
  // LoadPreset sends no change notification itself; this forwards the presets' loaded event to the
  // editor's own change event.
  m_Presets.m_OnPresetLoaded.AddAvoidDuplicates(static_cast<MControl*>(this), &MControl::OnChangeForward);

  // The palette: nine greys, then four rows of ten saturated and ten half-saturated hues.
  const auto paletteHandler = MButton::MakeClickHandler(this, &MColorEditor::OnColorButton);
  auto makePaletteButton = [&](MColor colour) {
    auto* button = new MColorButton(*this, MStringT<60>(), MColorStorage(colour));
    button->m_OnClick.AddHandler(paletteHandler);
    button->m_MinimalClientSize.y = kPaletteButtonHeight;
    button->SetShowBackground(0);
    return button;
  };
  auto* greys = new MLayoutTop(*this);
  for (int k = 0; k <= 8; ++k) {
    // Gives 0, 31, 63, 95, 127, 159, 191, 223 and 255.
    const auto grey = static_cast<uint8_t>((k * 255) >> 3);
    greys->Add(*makePaletteButton(MColor(grey, grey, grey, 255)));
  }
  // Each row has 21 cells: ten saturated hues, one spacer and ten half-saturated hues. The inner
  // loops must add exactly that many, or later rows would shift.
  auto* palette = new MLayoutGrid(*this, 2 * kPaletteHues + 1, 0);
  for (int e = 4; e >= 1; --e) {
    // The rows have values 255, 191, 127 and 63, the two halves saturations 255 and 127, and the
    // hues run 0, 25, 51 and so on up to 229.
    const int value = (e * 255) >> 2;
    for (int n = 2; n >= 1; --n) {
      const int saturation = (n * 255) >> 1;
      for (int k = 0; k < kPaletteHues; ++k) palette->Add(*makePaletteButton(FromHSV(k * 255 / 10, saturation, value)));
      if (n == 2) {
        auto* spacer = new MSpacer(*this, MStringT<60>(), {20, 1});
        spacer->m_LayoutRatio = {0, 0};
        palette->Add(*spacer);
      }
    }
  }
  new MLayoutOccupyBorder(*this, 0, 10, 0, 0);

  // The field and the sliders.
  m_Field = new MColorEditorField(*this, Text("field"));
  m_Field->m_OnChange.Add(this, &MColorEditor::OnEditorChange);
  (new MLayoutLeft(*this))->Add(*m_Field);
  auto* sliders = new MLayoutGrid(*this, 2, 0);
  for (int i = 0; i < kComponentCount; ++i) {
    const MStringT<60> name = Text(kComponentNames[i]);
    if (i < kHue) {
      sliders->Add(*new MLabel(*this, name, MContent(name, OneLine()), 0));
    } else {
      // Index 0, 1 or 2 stands for hue, saturation or value, the same numbering that
      // UpdateFixedFromBoxes stores in the field's m_Fixed.
      const int index = i - kHue;
      auto* box = new MCheckBox(*this, name, MContent(name, OneLine()),
                                MTypeStorage<char, char>(char(index == m_Field->m_Fixed ? 1 : 0)));
      m_FixedGroup.Add(*box);
      m_FixedBoxes[index] = box;
      box->m_LayoutRatio.x = 0;
      box->m_OnChange.Add(this, &MColorEditor::OnFixedChange);
      sliders->Add(*box);
    }
    auto* tracker = new MTracker(*this, name, &m_Values[i], 0);
    tracker->m_MinimalClientSize.x = kTrackerWidth;
    // Alpha shares the handler of red, green and blue. The other three need their own, which
    // computes the colour from hue, saturation and value.
    tracker->m_OnChange.Add(this, i < kHue ? &MColorEditor::OnTrackerChange : &MColorEditor::OnHSVTrackerChange);
    m_Trackers[i] = tracker;
    sliders->Add(*tracker);
  }
  m_HexEdit = new MEdit(this, Text("hex"), MStringT<60>(), 1);
  CreateLabelForControl<MLabel>(MContent(Text("Hex"), OneLine()), *m_HexEdit);
  m_HexEdit->m_OnEnter.Add(this, &MColorEditor::OnHexChange);
  new MLayoutOccupyBorder(*this, 10, 10, 10, 10);

  // The current and the previous colour.
  auto* boxes = new MLayoutHorizontal(*this);
  m_CurrentBox = new MColorBox(*this, Text("ColorBox"));
  m_PreviousBox = new MColorBox(*this, Text("ColorBoxPrevious"));
  for (MColorBox* box : {m_CurrentBox, m_PreviousBox}) {
    box->m_Color = m_Colour.GetRaw();
    box->m_LayoutBorder = {0, 0};
    boxes->Add(*box);
  }
  m_PreviousBox->m_Clickable = true;
  m_PreviousBox->m_OnLeftUp.Add(this, &MColorEditor::OnSelectPreviousColor);
}

MColorEditor::~MColorEditor() = default;

// Reads the sliders' numbers rather than m_Colour, so within a slider's handler it already
// includes the new position.
MColor MColorEditor::GetSliderColor() const {
  auto byte = [&](int i) { return static_cast<uint8_t>(std::clamp(m_Values[i].GetValue(), 0, 255)); };
  return MColor(byte(kRed), byte(kGreen), byte(kBlue), byte(kAlpha));
}

// Makes a colour current and copies it to the sliders, the hex text and the current box, plus the
// field and the previous box when asked. A colour that refers to outside storage relinks m_Colour;
// a plain one is set into the storage already there. It sends no change notification, so callers
// that represent a user's edit must do so themselves.
void MColorEditor::SetColorEdited(const MColorStorage& colour, char updateField, char setPrevious) {
  if (!colour.IsOwnNumber()) m_Colour = colour;
  else m_Colour.Set(colour.GetRaw());
  const MColor c = m_Colour.GetRaw();
  m_Values[kRed].SetValue(c.r);
  m_Values[kGreen].SetValue(c.g);
  m_Values[kBlue].SetValue(c.b);
  m_Values[kAlpha].SetValue(c.a);
  unsigned char hue = 0, saturation = 0, value = 0;
  c.GetHSV(hue, saturation, value);
  // Black has no saturation and no hue, a grey no hue: those keep what they were.
  m_Values[kValue].SetValue(value);
  // With hue 85 and saturation 200, pulling the value slider to 0 gives black. Only the value is
  // overwritten then, so raising the slider again brings back the same hue instead of a grey.
  if (value != 0) m_Values[kSaturation].SetValue(saturation);
  if (value != 0 && saturation != 0) m_Values[kHue].SetValue(hue);
  for (MTracker* tracker : m_Trackers)
    if (tracker) tracker->Actualise();
  // Passing 0 leaves the field its own components. During a drag they would otherwise be replaced
  // by numbers converted back from the RGB colour, which can differ through rounding.
  if (updateField && m_Field) {
    m_Field->m_Value = static_cast<uint8_t>(m_Values[kValue].GetValue());
    if (value != 0) m_Field->m_Saturation = static_cast<uint8_t>(m_Values[kSaturation].GetValue());
    if (value != 0 && saturation != 0) m_Field->m_Hue = static_cast<uint8_t>(m_Values[kHue].GetValue());
    m_Field->FillSelectorBitmap();
    m_Field->FillFieldBitmap();
    m_Field->Invalidate();
  }
  if (m_HexEdit) m_HexEdit->SetText(c.GetString());
  if (m_CurrentBox) {
    m_CurrentBox->m_Color = c;
    m_CurrentBox->Invalidate();
  }
  if (setPrevious && m_PreviousBox) {
    m_PreviousBox->m_Color = c;
    m_PreviousBox->Invalidate();
  }
  Invalidate();
}

// The common end of edits made outside the field. The previous box is left alone, and listeners
// are told only after the controls show the new colour.
void MColorEditor::ApplyEdit(MColor colour) {
  SetColorEdited(MColorStorage(colour), 1, 0);
  ExecuteOnChange();
}

void MColorEditor::Randomize(bool alpha) {
  MColor colour = GetSliderColor();
  uint8_t bytes[4];
  // Four numbers are drawn even when alpha is kept, so both buttons advance the shared generator
  // equally. The slider colour supplies the alpha in that case.
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(MRandT<MRandBase, unsigned int>::Global.Next() & 0xFF);
  colour.r = bytes[0];
  colour.g = bytes[1];
  colour.b = bytes[2];
  if (alpha) colour.a = bytes[3];
  ApplyEdit(colour);
}

void MColorEditor::OnRandomize(MOnItemParams<MCaptionButton*>&) { Randomize(false); }
void MColorEditor::OnRandomizeWithAlpha(MOnItemParams<MCaptionButton*>&) { Randomize(true); }

void MColorEditor::OnColorButton(MOnClickParams& params) {
  auto* button = dynamic_cast<MColorButton*>(params.GetControl());
  // Palette colours are opaque, so choosing one also sets alpha to 255.
  if (button) ApplyEdit(button->GetColor());
}

void MColorEditor::OnTrackerChange(MOnNotifyParams&) { ApplyEdit(GetSliderColor()); }

void MColorEditor::OnHSVTrackerChange(MOnNotifyParams&) {
  // Starting from the slider colour carries the alpha over; the hue, saturation and value sliders
  // then replace the rest.
  MColor colour = GetSliderColor();
  auto byte = [&](int i) { return static_cast<unsigned char>(std::clamp(m_Values[i].GetValue(), 0, 255)); };
  colour.SetHSV(byte(kHue), byte(kSaturation), byte(kValue));
  ApplyEdit(colour);
}

void MColorEditor::OnHexChange(MOnNotifyParams&) {
  MColor colour;
  colour.ParseString(m_HexEdit->GetText());
  ApplyEdit(colour);
}

// The previous box keeps its colour, so it can be clicked again after further edits.
void MColorEditor::OnSelectPreviousColor(MOnClickParams&) { ApplyEdit(m_PreviousBox->m_Color); }

void MColorEditor::OnEditorChange(MOnNotifyParams&) {
  // These are set first because SetColorEdited skips hue, and for black saturation too, when the
  // colour doesn't define them; the sliders would then miss the field's position.
  m_Values[kHue].SetValue(m_Field->m_Hue);
  m_Values[kSaturation].SetValue(m_Field->m_Saturation);
  m_Values[kValue].SetValue(m_Field->m_Value);
  MColor colour = GetSliderColor();
  colour.SetHSV(m_Field->m_Hue, m_Field->m_Saturation, m_Field->m_Value);
  SetColorEdited(MColorStorage(colour), 0, 0);
  ExecuteOnChange();
}

void MColorEditor::UpdateFixedFromBoxes() {
  for (int i = 0; i < 3; ++i)
    if (m_FixedBoxes[i] && m_FixedGroup.m_SelectedBox == m_FixedBoxes[i]) m_Field->m_Fixed = i;
  // Both bitmaps depend on which component is fixed, so both are refilled. If none of the boxes is
  // selected, m_Fixed stays as it was.
  m_Field->FillSelectorBitmap();
  m_Field->FillFieldBitmap();
  m_Field->Invalidate();
}

void MColorEditor::OnFixedChange(MOnNotifyParams&) {
  UpdateFixedFromBoxes();
  ExecuteOnChange();
}

bool MColorEditor::GetPresetContent(MXmlItem& item, MContent& content, MControl& control) {
  (void)control;
  MColor colour;
  colour.ParseString(item.GetAttribute(Key("value"), MStringT<60>()));
  auto* bitmap = new MBitmap(MVector2DT<int>(ConvertX(*this, 48), ConvertY(*this, 24)));
  bitmap->Fill(colour);
  // The content takes over the bitmap, so it isn't deleted here.
  content.GetWritable().SetOwnedBitmap(bitmap);
  return true;
}

bool MColorEditor::SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) {
  // The base class goes first; if it refuses, no colour is written.
  if (!MPresetBase::SavePreset(item, index, control, named, name)) return false;
  item.SetAttribute(Key("value"), MVariant(GetSliderColor().GetString()));
  return true;
}

bool MColorEditor::LoadPreset(MXmlItem& item, MControl* control) {
  (void)control;
  MColor colour;
  colour.ParseString(item.GetAttribute(Key("value"), MStringT<60>()));
  SetColorEdited(MColorStorage(colour), 1, 0);
  return true;
}

void MColorEditor::LoadDefinition(MXmlItem& item) {
  MPanel::LoadDefinition(item);
  if (item.FindAttribute(Key("color")))
    SetColorEdited(MColorStorage(item.GetAttributeAsString<MColor>(Key("color"), GetColor())), 1, 1);
}

void MColorEditor::GetMinimalClientAreaSize(int& width, int& height) {
  width = ConvertX(*this, 32);
  height = ConvertY(*this, 32);
}

bool MColorEditor::SaveState(MXmlItem& item) {
  MPanel::SaveState(item);
  item.SetAttribute(Key("color"), MVariant(GetSliderColor().GetString()));
  return true;
}

void MColorEditor::LoadState(MXmlItem& item) {
  MPanel::LoadState(item);
  // The constructor clears this flag, so the saved colour is applied only if the flag has been set
  // again since.
  if (!HasControlFlag(MControlFlag::kSaveSubControlState)) return;
  SetColorEdited(MColorStorage(item.GetAttributeAsString<MColor>(Key("color"), GetSliderColor())), 1, 1);
  UpdateFixedFromBoxes();
}

// ---- The colour buttons ---------------------------------------------------------------------------

MColorButton::MColorButton(MControl& parent, const MStringT<60>& id, const MColorStorage& colour)
    : MButton(parent, id, MContent(MStringT<60>(), OneLine())), m_Colour(colour) {}

void MColorButton::SetColor(MColor colour) {
  const bool changed = colour != GetColor();
  m_Colour.Set(colour);
  // The comparison is made before the colour is set. Setting an equal colour still reaches the
  // storage but causes no redraw.
  if (changed) Invalidate();
}

void MColorButton::LoadDefinition(MXmlItem& item) {
  MButton::LoadDefinition(item);
  if (item.FindAttribute(Key("color"))) SetColor(item.GetAttributeAsString<MColor>(Key("color"), GetColor()));
}

void MColorButton::GetMinimalClientAreaSize(int& width, int& height) {
  width = ConvertX(*this, 32);
  height = ConvertY(*this, 16);
}

void MColorButton::Paint(MDrawer& drawer) {
  const MColor shape = MControl::GetColor(MStdColor::Shape);
  const MRectT<int>& r = m_ClientRect;
  const MColor colour = GetColor();
  drawer.Rectangle(MRectT<int>(r.left + 4, r.top + 4, r.right - 4, r.bottom - 4), shape, MColorOp::AlphaBlend);
  // The fill takes its alpha from the shape colour, so the button's own transparency isn't
  // visible. It is inset one pixel more than the frame: in a 32 by 16 area the frame's rectangle
  // is 4, 4 to 28, 12 and the fill's 5, 5 to 27, 11.
  drawer.FillRectangle(MRectT<int>(r.left + 5, r.top + 5, r.right - 5, r.bottom - 5),
                       MColor(colour.r, colour.g, colour.b, shape.a), MColorOp::AlphaBlend);
}

bool MColorButton::SaveState(MXmlItem& item) {
  MButton::SaveState(item);
  item.SetAttribute(Key("color"), MVariant(GetColor().GetString()));
  return true;
}

void MColorButton::LoadState(MXmlItem& item) {
  MButton::LoadState(item);
  SetColor(item.GetAttributeAsString<MColor>(Key("color"), GetColor()));
}

// Runs the editor modally under the module's root and blocks until it closes. The editor gets
// storage of its own, so changes reach this button only through OnEditorChange and the result
// below. The starting colour is remembered for cancelling and shown in both the current and the
// previous box.
void MColorSelectButton::Click(const MVector2DT<int>& position) {
  MButton::Click(position);
  const MColor before = GetColor();
  auto* editor = new MColorEditor(ModuleRootOf(*this), Text("ColorEditor"), MColorStorage(MColor()));
  editor->CreateOkCancelButtons(0, nullptr, MContent(), MContent());
  editor->MakeWindow(this, Text("Select a color"), 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  editor->m_ControlType = MControlType::Window;
  editor->SetCaptionType(MCaptionType::Normal);
  editor->FirstInitialize();
  editor->SetColorEdited(MColorStorage(before), 1, 1);
  editor->m_OnChange.Add(this, &MColorSelectButton::OnEditorChange);
  // Set only while the dialog runs; OnEditorChange ignores notifications at other times.
  m_RunningEditor = editor;
  const MModalValue::Enum result = editor->DoModal();
  m_RunningEditor = nullptr;
  if (result == MModalValue::Ok) SetColor(editor->GetSliderColor());
  else SetColor(before);
  // Sent after a cancel as well, because listeners may have followed the live changes and need to
  // hear that the old colour is back.
  ExecuteOnChange();
  delete editor;
}

void MColorSelectButton::OnEditorChange(MOnNotifyParams&) {
  if (!m_RunningEditor) return;
  // Live preview: the button takes on each edit while the dialog is still open.
  SetColor(m_RunningEditor->GetSliderColor());
  ExecuteOnChange();
}
