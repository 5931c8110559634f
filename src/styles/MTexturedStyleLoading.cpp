// The textured style's loading beyond single painters: the pixel adjustments of painter
// images, the tracker and rotator descriptors, and the walk over a whole style definition
// that builds every painter and the per-control-type table.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MPictureBudget.h"
#include "io/MResourceLibrary.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "kernel/MKeywordTables.h"
#include "styles/MTexturedStyle.h"

namespace {

using Text = MStringT<60>;
using Key = MStringAndHashT<24>;

// These names are built once and shared, because the image adjustments look them up for one image
// element after another; names needed once per descriptor are built at the place of use.
const Key kKnobCompression(Text("knobcompression"));
const Key kChangeContrast(Text("changecontrast"));
const Key kChangeBrightness(Text("changebrightness"));
const Key kChangeSaturation(Text("changesaturation"));
const Key kMultiplySaturation(Text("multiplysaturation"));
const Key kEnabled(Text("enabled"));

// The fallback stands for a missing attribute. One that is present goes through GetInt32 whatever
// its text is, so a pack can set 0 explicitly and it is not replaced by the fallback.
int32_t IntOr(const MXmlItem& item, const Key& key, int32_t fallback) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetInt32() : fallback;
}

// Any non-zero number counts as true, negative ones included: "2" and "-1" both switch the flag
// on, and "0" switches it off even where the fallback is true.
bool FlagOr(const MXmlItem& item, const Key& key, bool fallback) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetInt32() != 0 : fallback;
}

float FloatOr(const MXmlItem& item, const Key& key, float fallback) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetFloat() : fallback;
}

double DoubleOr(const MXmlItem& item, const Key& key, double fallback) {
  const MAttribute* attribute = item.FindAttribute(key);
  return attribute ? attribute->m_Value.GetDouble() : fallback;
}

// Sums of borders are formed in 64 bits and brought back here, so a pack's huge number sticks at
// the limit instead of wrapping: 3000000000 becomes 2147483647.
int32_t Saturate(long long value) { return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX)); }

// A pack's factor as whole steps: NaN is the neutral value, anything else is held to
// +-65535 before it is cut to an integer.
int Steps(double value, int neutral) {
  // This test has to come first: std::clamp hands a NaN through unchanged, and converting NaN to
  // int is undefined.
  if (std::isnan(value)) return neutral;
  // The fraction is cut towards zero on both sides, so 382.5 gives 382 and -127.5 gives -127.
  // After the clamp the value fits an int.
  return static_cast<int>(std::trunc(std::clamp(value, -65535.0, 65535.0)));
}

uint8_t ClampChannel(long long value) { return static_cast<uint8_t>(std::clamp<long long>(value, 0, 255)); }

// Unequal lengths settle the answer without a comparison, so a text that is merely the beginning
// of the other does not match.
bool SameText(const Text& a, const Text& b) {
  return a.GetLength() == b.GetLength() && Text::CompareStrings(a, 0, b, 0, 2147483647) == 0;
}

// The bytes are copied by their size, not up to a terminator. Counting and GetStylePicture both
// make their map keys here; if one of them built its key differently, the counts would no longer
// be found.
std::string Utf8(const Text& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Counts, for each resource name, the "image" elements anywhere in definition whose "id"
// names it (without recursion: a pack's tree may be deep).
void CountImageNamings(MXmlItem& definition, std::unordered_map<std::string, int>& namings) {
  const Key id(Text("id"));
  const Text image("image");
  // Holds the elements whose children are still to be visited. They are taken from the back, so
  // the order differs from the document's, which does not matter for plain counting.
  std::vector<MXmlItem*> open = {&definition};
  while (!open.empty()) {
    MXmlItem* item = open.back();
    open.pop_back();
    for (MXmlItem* child = item->GetFirstSubItem(); child; child = child->m_Next) {
      // The name of the root is not looked at, as the test runs on children. An "image" element
      // without an "id" adds nothing to the counts.
      if (SameText(child->m_Name, image))
        if (const MAttribute* name = child->FindAttribute(id)) ++namings[Utf8(name->m_Value.GetString())];
      // An "image" element with children of its own is both counted and searched further; elements
      // without children are not stacked.
      if (child->GetFirstSubItem()) open.push_back(child);
    }
  }
}

}  // namespace

// ---- Image adjustments ----------------------------------------------------------------------

void MTexturedStyle::Painter::Image::DecompressKnobStrip(MXmlItem& item, MTexturedStyle& style, const MStringT<60>& id) {
  // Compression 1 unpacks the strip from its own pixels, 2 also needs a separate alpha plane, and
  // any other number leaves the image as it was loaded. The pixels are written through
  // GetOwnBitmap because GetStylePicture can give one picture to several elements.
  const int32_t compression = IntOr(item, kKnobCompression, 0);
  if (compression == 1) {
    MBitmap& bitmap = GetOwnBitmap();
    MBitmapRepository::DecompressKnobImage1(bitmap, bitmap.GetWidth());
  } else if (compression == 2) {
    // The alpha plane lies in a second resource named after the picture: for the id "knob" it is
    // "knobalpha". The stream reads from that resource while the strip is unpacked, so both have
    // to live until the call returns.
    Text alphaName(id);
    alphaName << "alpha";
    MResourceLibrary::Item& alpha = style.GetResources().Get(alphaName);
    MZLibStream plane;
    plane.Reset(&alpha.GetStream(), 0, 100);
    MBitmap& bitmap = GetOwnBitmap();
    MBitmapRepository::DecompressKnobImage2(bitmap, bitmap.GetWidth(), plane);
  }
}

// Contrast and brightness are applied first, then saturation on the result. The return value
// reports the first step alone: an element that changes nothing but saturation still gives false.
bool MTexturedStyle::Painter::Image::AdjustPixels(MXmlItem& item) {
  const float contrast = FloatOr(item, kChangeContrast, 1.0f);
  const float brightness = FloatOr(item, kChangeBrightness, 0.0f);
  bool adjusted = false;
  // Neutral factors skip the pass, and with it the request for an own bitmap; a picture without
  // colour data is skipped too. A NaN factor fails its own test, but when the other factor starts
  // the pass, Steps turns the NaN into its neutral value.
  if ((std::fabs(contrast - 1.0) >= 1e-10 || std::fabs(brightness) >= 1e-10) && GetBitmap().GetColors()) {
    MBitmap& bitmap = GetOwnBitmap();
    MColor* pixels = bitmap.GetColors();
    // Contrast becomes a whole number of 255ths, so 255 means unchanged: 1.5 gives 382. Brightness
    // is scaled the same way to channel steps: 0.1 gives 25.
    const long long c = Steps(static_cast<double>(contrast) * 255, 255);
    const long long b = Steps(static_cast<double>(brightness) * 255, 0);
    // The edges of the area are inclusive, as the loops run up to and including right and bottom.
    // Holding them to 0 and to width or height less one keeps the row access inside the pixels; an
    // empty overlap runs no loop.
    MRectT<int> area = bitmap.GetClipRect();
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, bitmap.GetWidth() - 1);
    area.bottom = std::min(area.bottom, bitmap.GetHeight() - 1);
    // Contrast spreads the values around 127, then brightness shifts them. With c = 382 and b =
    // 25, 200 gives 73 * 382 / 255 = 109, plus 25 plus 127 = 261, held to 255; 100 gives -40 + 25
    // + 127 = 112. Alpha is left alone.
    const auto adjust = [c, b](uint8_t v) { return ClampChannel((v - 127LL) * c / 255 + b + 127); };
    for (int y = area.top; y <= area.bottom; ++y) {
      // The rows follow each other without padding, so the width is the step from one row to the
      // next. The cast makes the product 64 bits wide.
      MColor* row = pixels + static_cast<long long>(y) * bitmap.GetWidth();
      for (int x = area.left; x <= area.right; ++x) {
        MColor& pixel = row[x];
        pixel.r = adjust(pixel.r);
        pixel.g = adjust(pixel.g);
        pixel.b = adjust(pixel.b);
      }
    }
    adjusted = true;
  }
  const float add = FloatOr(item, kChangeSaturation, 0.0f);
  const float multiply = FloatOr(item, kMultiplySaturation, 1.0f);
  // The added part is cut to a whole number, so 12.7 arrives as 12, while the multiplier is passed
  // on with its fraction.
  if (std::fabs(add) >= 1e-10 || std::fabs(multiply - 1.0) >= 1e-10) GetOwnBitmap().ChangeSaturation(Steps(add, 0), multiply);
  return adjusted;
}

// ---- Tracker descriptor -----------------------------------------------------------------------

void MTexturedStyle::TrackerDescriptor::Clear() {
  // Clears the painters alone. The borders and flags get their values from Load, and m_Vertical is
  // set by LoadDefinition.
  for (ControlPainter* painter : {&m_Track, &m_Selected, &m_ValueButton, &m_Pointer}) painter->Clear();
}

// GetSubItem can be dereferenced directly because it creates a missing element, which then loads
// the built-in values. The tree may therefore have gained empty elements afterwards.
void MTexturedStyle::TrackerDescriptor::Load(MXmlItem& item, MTexturedStyle& style) {
  m_Track.Load(*item.GetSubItem(Text("image")), style, 0);
  m_Selected.Load(*item.GetSubItem(Text("selector")), style, 0);
  m_ValueButton.Load(*item.GetSubItem(Text("valuebutton")), style, 0);
  m_SelectorOverlay = IntOr(item, Key(Text("selectoroverlay")), 0);
  m_BorderSize = IntOr(item, Key(Text("bordersize")), 0);
  m_ValueBorderSize = IntOr(item, Key(Text("valuebordersize")), 0);
  m_EnableValueButton = FlagOr(item, Key(Text("enablevaluebutton")), false);
  m_EnablePointer = FlagOr(item, Key(Text("enablepointer")), false);
  // Without the flag, the pointer's sizes and painter are not touched. LoadDefinition calls Clear
  // before Load, so the painter is then a cleared one.
  if (m_EnablePointer) {
    m_ResizePointerX = IntOr(item, Key(Text("resizepointerx")), 1);
    m_ResizePointerY = IntOr(item, Key(Text("resizepointery")), 1);
    m_Pointer.Load(*item.GetSubItem(Text("pointer")), style, 0);
  }
}

// ---- Rotator descriptor -----------------------------------------------------------------------

void MTexturedStyle::RotatorDescriptor::Clear() {
  for (ControlPainter* painter : {&m_Image, &m_CenterImage, &m_Pointer, &m_ValueButton}) painter->Clear();
}

// Reads the parts first, then the settings, then wires and resizes the frames, since the later
// steps work on what the earlier ones loaded. The rotator argument decides nothing but the
// fallback font of the label.
void MTexturedStyle::RotatorDescriptor::Load(MXmlItem& item, MTexturedStyle& style, char rotator) {
  // Reset here because the assignment below is reached only under conditions; a reload without a
  // centre image would otherwise keep the old answer.
  m_HasCenterImage = false;
  if (MXmlItem* image = item.GetExistingSubItem(Text("image"))) {
    m_Image.Load(*image, style, -1);
    MXmlItem* center = item.GetExistingSubItem(Text("imagecenter"));
    // A centre image needs three things: an "image" element, the flag and an "imagecenter"
    // element. If one is missing, m_HasCenterImage stays false and the wiring and resizing below
    // pass it over.
    if (FlagOr(item, Key(Text("hascenterimage")), false) && center) {
      m_HasCenterImage = true;
      m_CenterImage.Load(*center, style, -1);
    }
  }
  // The element is called "selector" in the definition but fills m_Pointer. It is loaded whether
  // or not "enablepointer" is set.
  if (MXmlItem* pointer = item.GetExistingSubItem(Text("selector"))) m_Pointer.Load(*pointer, style, -1);

  m_Enabled = FlagOr(item, kEnabled, false);
  m_HasArc = FlagOr(item, Key(Text("hasarc")), false);
  if (m_HasArc) m_Arc.Load(*item.GetSubItem(Text("imagearc")), style, 1);
  m_HasBackground = FlagOr(item, Key(Text("hasbackground")), false);
  if (m_HasBackground) m_Background.Load(*item.GetSubItem(Text("imagebackground")), style, 1);

  // The fallback is pi / 4. The angle has to be read before the wiring, which copies it into the
  // painters.
  m_BaseAngle = DoubleOr(item, Key(Text("baseangle")), 0.7853981633974483);
  m_SelectorRatio = DoubleOr(item, Key(Text("selectorratio")), 0.5);
  m_EnableValueButton = FlagOr(item, Key(Text("enablevaluebutton")), false);
  m_EnablePointer = FlagOr(item, Key(Text("enablepointer")), false);
  m_EnableMultiImage = FlagOr(item, Key(Text("enablemultiimage")), false);
  m_EnableRotation = FlagOr(item, Key(Text("enablerotation")), false);

  // The frame painters read the value and its origin from here.
  m_Value = m_Start = 0;
  // The painters get the addresses of m_Value and m_Start, so a later change of either is seen
  // without wiring again, but the descriptor must stay where it is while they are in use. The base
  // angle is copied instead, so changing m_BaseAngle alone does not reach them.
  const auto wire = [this](ControlPainter& part, bool arc, bool rotate) {
    for (Painter& painter : part.m_Painters) {
      painter.m_ValueSource = &m_Value;
      painter.m_ArcStartSource = &m_Start;
      painter.m_IsArc = arc;
      painter.m_Rotate = rotate;
      painter.m_BaseAngle = m_BaseAngle;
    }
  };
  // Image and centre image turn only when rotation is enabled; the arc is marked as an arc and
  // does not rotate.
  wire(m_Image, false, m_EnableRotation);
  if (m_HasCenterImage) wire(m_CenterImage, false, m_EnableRotation);
  if (m_HasArc) wire(m_Arc, true, false);

  // The frames at the style's size: oversampled strips are kept for enlarged styles only
  // when the definition asks for it.
  const int hundred = style.ConvertStandardX(100);
  // Only the painter of the normal state is adjusted, for the image and, when there is one, the
  // centre image.
  Painter* frames[2] = {&m_Image.m_Painters[ControlPainter::kNormal],
                        m_HasCenterImage ? &m_CenterImage.m_Painters[ControlPainter::kNormal] : nullptr};
  for (Painter* painter : frames) {
    if (!painter) continue;
    // With multi-image on, frames are downsampled up to 100% and left as loaded above it.
    // Otherwise each image is resized to the style's size, and at exactly 100% nothing is done.
    if (m_EnableMultiImage) {
      if (hundred <= 100) painter->Downsample();
    } else if (hundred != 100) {
      for (int i = 0; i < painter->m_Images.GetCount(); ++i) {
        Painter::Image& image = *painter->m_Images[i];
        // Factors below 2 count as 1, which also keeps a 0 from becoming a divisor. Example: a
        // strip 200 wide with factor 2 is 100 wide at standard size, so a style at 150% wants 150.
        const int k = image.m_Oversampling >= 2 ? image.m_Oversampling : 1;
        const MVector2DT<int> size(style.ConvertStandardX(image.GetBitmap().GetWidth() / k),
                                   style.ConvertStandardY(image.GetBitmap().GetHeight() / k));
        // When the size already fits, no own bitmap is requested: a strip with factor 2 in a style
        // at 200% stays as it is.
        if (size != image.GetBitmap().GetSize()) style.ResizeStyleBitmap(image.GetOwnBitmap(), size, 1);
      }
    }
  }

  m_CenterText = FlagOr(item, Key(Text("centertext")), true);
  m_UpperCaseName = FlagOr(item, Key(Text("uppercasename")), true);
  m_ValueButtonOffsetX = IntOr(item, Key(Text("valuebuttonoffsetx")), 0);
  m_ValueButtonOffsetY = IntOr(item, Key(Text("valuebuttonoffsety")), 0);
  // A missing "fontlabel" gives a rotator the Large1 font and a knob the Bold one.
  m_FontLabel = item.GetAttributeEnum<MKeywords::MStdFont>(Key(Text("fontlabel")),
                                                           rotator ? MStdFont::Large1 : MStdFont::Bold);
  m_FontUnits = item.GetAttributeEnum<MKeywords::MStdFont>(Key(Text("fontunits")), MStdFont::Normal);
  m_LabelColorization.Load(item, style, ColorizationSettings(), Text("label"));
  m_UnitsColorization.Load(item, style, ColorizationSettings(), Text("units"));
  m_ValueAlpha = static_cast<uint8_t>(IntOr(item, Key(Text("valuealpha")), 255));
  m_ValueLightness = IntOr(item, Key(Text("valuelightness")), 0);

  // The painter has to be loaded first, because the lines below raise the widths that the load
  // filled in.
  if (m_EnableValueButton) {
    m_ValueButton.Load(*item.GetSubItem(Text("valuebutton")), style, 0);
    Painter& normal = m_ValueButton.m_Painters[ControlPainter::kNormal];
    if (normal.m_Images.GetCount() > 0) {
      Painter::Image& first = *normal.m_Images[0];
      // The minimum of 60 applies before scaling: a width of 40 becomes 60, and at 150% ends as
      // 90. A width of 80 keeps its value and becomes 120.
      first.m_MinW = style.ConvertStandardX(std::max(first.m_MinW, 60));
      normal.m_Width = style.ConvertStandardX(std::max(normal.m_Width, 60));
    }
  }
}

// ---- The whole definition ---------------------------------------------------------------------

namespace {

// The captioned painters in the order of m_Captioned.
enum Captioned { kWindow = 0, kPanel, kControl, kDisplay, kEditor, kEdit, kMenu };

}  // namespace

// Decodes a picture at its first request and keeps it for as many further requests as
// CountImageNamings found. With three namings, the first call stores it with 2 left, the second
// leaves 1, and the third takes it and removes the entry, so the map does not hold pictures longer
// than needed.
std::shared_ptr<MBitmap> MTexturedStyle::GetStylePicture(const MStringT<60>& name) {
  const std::string key = Utf8(name);
  const auto pending = m_PendingPictures.find(key);
  if (pending != m_PendingPictures.end()) {
    // The pointer is copied before the entry can be erased, as erasing destroys the map's own
    // reference.
    std::shared_ptr<MBitmap> picture = pending->second.m_Picture;
    if (--pending->second.m_NamingsLeft <= 0) m_PendingPictures.erase(pending);
    return picture;
  }
  auto picture = std::make_shared<MBitmap>();
  LoadStyleBitmap(*picture, name, false);
  // The elements still to come that name it take this picture; a name asked for again
  // after them (an element loaded twice) is decoded again.
  const auto named = m_PictureNamings.find(key);
  // A picture named once is not stored at all. Setting the count to 0 marks the namings as used
  // up, so a later extra request decodes the picture but does not store it again.
  if (named != m_PictureNamings.end()) {
    if (named->second > 1) m_PendingPictures[key] = PendingPicture{picture, named->second - 1};
    named->second = 0;
  }
  return picture;
}

// Loads the painters in a fixed order and builds the per-type table last, since the table copies
// borders and offsets out of the loaded painters. The pointers set on the way lead to members of
// this style, so they stay valid across a reload but show the new content.
void MTexturedStyle::LoadDefinition(MXmlItem& definition) {
  // Each picture is decoded once for all the elements that name it. Pictures still kept for
  // elements that never took them (ones this walk does not load) go at the end, and what
  // nothing else holds is taken off the budget again.
  struct PictureSharing {
    MTexturedStyle& style;
    // Runs on every way out, also when a load throws, so no counts or pictures are left over for
    // the next definition.
    ~PictureSharing() {
      // A use count of 1 means that the map is the last holder and the picture dies with the clear
      // below. Its bytes must be given back before that, while its size can still be read.
      for (auto& [name, pending] : style.m_PendingPictures)
        if (pending.m_Picture.use_count() == 1) style.m_PictureBudget.Keep(-MPictureBudget::BytesOf(*pending.m_Picture));
      style.m_PendingPictures.clear();
      style.m_PictureNamings.clear();
    }
  } sharing{*this};
  m_PendingPictures.clear();
  m_PictureNamings.clear();
  // Must come before the first element is loaded, because GetStylePicture decides by these counts
  // whether to store a picture.
  CountImageNamings(definition, m_PictureNamings);

  // Elements are read in place: a missing one is made empty and loads the built-in values.
  const auto element = [&definition](const char* name) -> MXmlItem& { return *definition.GetSubItem(Text(name)); };
  // Gives null for a missing element instead of creating it, which the choices of a substitute
  // below depend on.
  const auto existing = [&definition](const char* name) { return definition.GetExistingSubItem(Text(name)); };

  for (int part : {kWindow, kPanel, kControl}) {
    static const char* const kNames[3] = {"window", "panel", "control"};
    m_Captioned[part].Clear();
    m_Captioned[part].Load(element(kNames[part]), *this);
  }
  // Displays and editors without their own element look like controls.
  m_Captioned[kDisplay].Clear();
  if (MXmlItem* display = existing("display")) {
    m_Captioned[kDisplay].Load(*display, *this);
    // The pointer is set in both branches, so after a reload it cannot still lead to the painter
    // chosen for the previous definition.
    m_DisplayPainter = &m_Captioned[kDisplay];
  } else {
    m_DisplayPainter = &m_Captioned[kControl];
  }
  m_Captioned[kEditor].Clear();
  if (MXmlItem* editor = existing("editor")) {
    m_Captioned[kEditor].Load(*editor, *this);
    m_EditorPainter = &m_Captioned[kEditor];
  } else {
    m_EditorPainter = &m_Captioned[kControl];
  }
  m_Captioned[kEdit].Clear();
  m_Captioned[kEdit].Load(element("edit"), *this);
  // Values and selectors without their own element look like the body of an edit.
  m_Value.Clear();
  if (MXmlItem* value = existing("value")) {
    m_Value.Load(*value, *this, 0);
    m_ValuePainter = &m_Value;
  } else {
    // Refers to the body inside the edit painter and does not copy it, so a change to the edit's
    // body shows in values as well.
    m_ValuePainter = &m_Captioned[kEdit].m_Body;
  }
  m_Selector.Clear();
  if (MXmlItem* selector = existing("selector")) {
    m_Selector.Load(*selector, *this, 0);
    m_SelectorPainter = &m_Selector;
  } else {
    m_SelectorPainter = &m_Captioned[kEdit].m_Body;
  }
  m_Captioned[kMenu].Clear();
  m_Captioned[kMenu].Load(element("menu"), *this);

  m_Buttons[0].Clear();
  m_Buttons[0].Load(element("button"), *this);
  m_Buttons[1].Clear();
  m_Buttons[1].Load(element("captionbutton"), *this);
  m_CheckBoxes[1].Clear();
  // Radio buttons sit at index 1 and are loaded with the check box type too. The per-type table
  // below takes its CheckBox entry from index 0.
  m_CheckBoxes[1].Load(element("radiobutton"), *this, MControlType::CheckBox);
  m_CheckBoxes[0].Clear();
  m_CheckBoxes[0].Load(element("checkbox"), *this, MControlType::CheckBox);

  TrackerDescriptor& tracker = m_Trackers[0];
  TrackerDescriptor& vertical = m_Trackers[1];
  TrackerDescriptor& progress = m_Trackers[2];
  tracker.Clear();
  tracker.Load(element("tracker"), *this);
  vertical.Clear();
  vertical.m_Vertical = true;
  // An element with nothing in it asks for the horizontal tracker turned.
  MXmlItem* own = existing("vtracker");
  // Either an attribute or a child makes the element count as the pack's own vertical tracker.
  if (own && (own->GetAttributeCount() > 0 || own->GetSubItemCount() > 0)) {
    vertical.Load(*own, *this);
  } else {
    // This loads the "tracker" element a second time. Its pictures were counted once per naming,
    // so they can be decoded again here.
    vertical.Load(element("tracker"), *this);
    // Rotation comes after the load, as it turns the loaded painters. The value button is not
    // turned.
    vertical.m_Track.Rotate();
    vertical.m_Selected.Rotate();
    vertical.m_Pointer.Rotate();
  }
  progress.Clear();
  progress.Load(element("progressbar"), *this);

  // Knobs (kind 1) and rotators (kind 0), with their variants for the three containers;
  // a variant is taken only when its element enables it, and is not cleared before.
  static const char* const kKinds[2] = {"rotator", "knob"};
  static const char* const kVariants[2][3] = {{"rotatorincontrol", "rotatorindisplay", "rotatorineditor"},
                                              {"knobincontrol", "knobindisplay", "knobineditor"}};
  for (int kind : {1, 0}) {
    const char rotator = kind == 0 ? 1 : 0;
    m_Rotators[kind].Clear();
    m_Rotators[kind].Load(element(kKinds[kind]), *this, rotator);
    for (int container = 0; container < 3; ++container) {
      MXmlItem* variant = existing(kVariants[kind][container]);
      // A variant that exists but is not enabled is treated like a missing one. Both cases point
      // to the general descriptor of that kind, so each container has a descriptor to use.
      if (variant && FlagOr(*variant, kEnabled, false)) {
        m_RotatorsInContainer[kind][container].Load(*variant, *this, rotator);
        m_RotatorsForContainer[kind][container] = &m_RotatorsInContainer[kind][container];
      } else {
        m_RotatorsForContainer[kind][container] = &m_Rotators[kind];
      }
    }
  }

  for (int i = 0; i < 2; ++i) {
    static const char* const kScrollBars[2] = {"hscrollbar", "vscrollbar"};
    m_ScrollBars[i].Clear();
    m_ScrollBars[i].Load(element(kScrollBars[i]), *this);
  }
  // Tab sets and menu bars share one descriptor type; index 0 and 1 here must match the TabSet and
  // MenuBar rows of the table below.
  for (int i = 0; i < 2; ++i) {
    static const char* const kTabSets[2] = {"tabset", "menubar"};
    m_TabSets[i].Clear();
    m_TabSets[i].Load(element(kTabSets[i]), *this);
  }

  MXmlItem& checks = element("controlcheckbox");
  const Text on = checks.GetExistingAttribute(Key(Text("iconon"))).GetString();
  const Text off = checks.GetExistingAttribute(Key(Text("iconoff"))).GetString();
  const Text grayed = checks.GetExistingAttribute(Key(Text("icongrayed"))).GetString();
  WeighStyleAlphaMasks({on, off, grayed}, 1);
  LoadStyleAlphaMask(m_ControlCheckBox.m_On, on, 1);
  LoadStyleAlphaMask(m_ControlCheckBox.m_Off, off, 1);
  LoadStyleAlphaMask(m_ControlCheckBox.m_Grayed, grayed, 1);
  m_ControlCheckBox.m_Alpha = static_cast<uint8_t>(IntOr(checks, Key(Text("alpha")), 255));

  MXmlItem& list = element("listcontrol");
  m_ListSelector.Load(*list.GetSubItem(Text("selector")), *this, 0);
  m_ListSelectedItem.Load(*list.GetSubItem(Text("selecteditem")), *this, 0);
  // The same "menu" element has already filled the captioned menu painter; here its children for
  // the highlighted entries are read.
  MXmlItem& menu = element("menu");
  m_MenuSelector.Load(*menu.GetSubItem(Text("selector")), *this, 0);
  m_MenuSelectedItem.Load(*menu.GetSubItem(Text("selecteditem")), *this, 0);
  MXmlItem& tree = element("treecontrol");
  // Only the low eight bits count, unlike in FlagOr: 1 gives true, but 256 gives false.
  m_TreeInvertLineColor = (IntOr(tree, Key(Text("invertlinecolor")), 0) & 0xFF) != 0;
  m_TreeParentCrossOffset = IntOr(tree, Key(Text("parentcrossoffset")), 3);
  MXmlItem& splitter = element("splitter");
  m_SplitterVImage.Load(*splitter.GetSubItem(Text("vimage")), *this, 0);
  m_SplitterHImage.Load(*splitter.GetSubItem(Text("himage")), *this, 0);

  // ---- The per-type table ----
  for (ControlTypeDescriptor& entry : m_ControlTypes) entry = ControlTypeDescriptor();
  struct Source {
    MControlType::Enum type;
    ControlPainter* metrics;  // whose borders and offsets the entry takes
    ControlPainter* painter;  // what decides the inversion
    bool framed;              // a container whose frame grows with the style's size
  };
  // With a value button enabled, that button becomes the entry's painter, while the borders and
  // offsets still come from the track or image given as metrics.
  const auto valueOrImage = [](bool valueButton, ControlPainter& valuePainter, ControlPainter& image) {
    return valueButton ? &valuePainter : &image;
  };
  // Bound after the display and editor pointers were chosen, so both follow the control painter
  // when the definition has no element for them.
  ControlPainter& displayBody = m_DisplayPainter->m_Body;
  ControlPainter& editorBody = m_EditorPainter->m_Body;
  const Source sources[] = {
      {MControlType::Window, &m_Captioned[kWindow].m_Body, &m_Captioned[kWindow].m_Body, true},
      {MControlType::Panel, &m_Captioned[kPanel].m_Body, &m_Captioned[kPanel].m_Body, true},
      {MControlType::Control, &m_Captioned[kControl].m_Body, &m_Captioned[kControl].m_Body, true},
      {MControlType::Display, &displayBody, &displayBody, true},
      {MControlType::Editor, &editorBody, &editorBody, true},
      {MControlType::Button, &m_Buttons[0].m_Painter, &m_Buttons[0].m_Painter, false},
      {MControlType::CaptionButton, &m_Buttons[1].m_Painter, &m_Buttons[1].m_Painter, false},
      {MControlType::CheckBox, &m_CheckBoxes[0].m_Box, &m_CheckBoxes[0].m_Box, false},
      {MControlType::Tracker, &tracker.m_Track,
       valueOrImage(tracker.m_EnableValueButton, tracker.m_ValueButton, tracker.m_Track), false},
      {MControlType::VTracker, &vertical.m_Track,
       valueOrImage(vertical.m_EnableValueButton, vertical.m_ValueButton, vertical.m_Track), false},
      {MControlType::ProgressBar, &progress.m_Track,
       valueOrImage(progress.m_EnableValueButton, progress.m_ValueButton, progress.m_Track), false},
      {MControlType::Rotator, &m_Rotators[0].m_Image,
       valueOrImage(m_Rotators[0].m_EnableValueButton, m_Rotators[0].m_ValueButton, m_Rotators[0].m_Image), false},
      {MControlType::Knob, &m_Rotators[1].m_Image,
       valueOrImage(m_Rotators[1].m_EnableValueButton, m_Rotators[1].m_ValueButton, m_Rotators[1].m_Image), false},
      {MControlType::HScrollBar, &m_ScrollBars[0].m_Bar, &m_ScrollBars[0].m_Bar, false},
      {MControlType::VScrollBar, &m_ScrollBars[1].m_Bar, &m_ScrollBars[1].m_Bar, false},
      {MControlType::Edit, &m_Captioned[kEdit].m_Body, &m_Captioned[kEdit].m_Body, false},
      {MControlType::Switcher, m_ValuePainter, m_ValuePainter, false},
      {MControlType::Value, m_ValuePainter, m_ValuePainter, false},
      {MControlType::Selector, m_SelectorPainter, m_SelectorPainter, false},
      {MControlType::TabSet, &m_TabSets[0].m_Strip, &m_TabSets[0].m_SelectedItem, false},
      {MControlType::Menu, &m_Captioned[kMenu].m_Body, &m_Captioned[kMenu].m_Body, true},
      {MControlType::MenuBar, &m_TabSets[1].m_Strip, &m_TabSets[1].m_SelectedItem, false},
  };
  // The extra frame is what a standard border of 8 gains by scaling: at 150% it is 12 - 8 = 4, at
  // 100% it is 0. Smaller styles give a negative number, and with both negative nothing is added
  // below.
  const int growX = ConvertStandardX(8) - 8, growY = ConvertStandardY(8) - 8;
  for (const Source& source : sources) {
    ControlTypeDescriptor& entry = m_ControlTypes[source.type];
    const ControlPainter& s = *source.metrics;
    entry.m_BorderX = s.m_BorderX;
    entry.m_BorderY = s.m_BorderY;
    entry.m_ContentOffsetX = s.m_ContentOffsetX;
    entry.m_ContentOffsetY = s.m_ContentOffsetY;
    // This flag comes from the metrics painter, while m_Painter records the other one; for a
    // tracker with a value button these are two different painters.
    entry.m_InvertClicked = s.m_InvertClicked;
    entry.m_Painter = source.painter;
    if (source.type == MControlType::CheckBox) {
      // The content starts beside the check mark.
      const long long mark = m_CheckBoxes[0].m_Checked.m_Painters[ControlPainter::kNormal].m_Width;
      // Half of mark and space together, rounded up: 13 + 4 gives 18 / 2 = 9. That half goes into
      // both the border and the content offset.
      const long long beside = (mark + m_CheckBoxes[0].m_ContentSpace + 1) / 2;
      entry.m_BorderX = Saturate(entry.m_BorderX + beside);
      entry.m_ContentOffsetX = Saturate(entry.m_ContentOffsetX + beside);
    }
    if (source.framed) {
      // Frames of oversampled images were scaled when they were loaded.
      const MList<Painter::Image, 0>& images = s.m_Painters[ControlPainter::kNormal].m_Images;
      // The first image of the normal state answers for the whole painter. Adding the growth to a
      // frame that was already scaled would enlarge it twice.
      const bool scaled = images.GetCount() > 0 && images[0]->m_Oversampling > 1;
      if (!scaled && (growX > 0 || growY > 0)) {
        entry.m_BorderX = Saturate(static_cast<long long>(entry.m_BorderX) + growX);
        entry.m_BorderY = Saturate(static_cast<long long>(entry.m_BorderY) + growY);
      }
    }
    // Windows and menus keep the base style's layout border.
    if (source.type != MControlType::Window && source.type != MControlType::Menu)
      m_DefaultLayoutBorders[source.type] = MVector2DT<int32_t>(s.m_DefaultLayoutBorderX, s.m_DefaultLayoutBorderY);
  }
}

// A type outside the table gets one shared default descriptor, so callers need no range check.
// Otherwise the reference leads into the table itself, and its content changes with the next
// LoadDefinition.
const MTexturedStyle::ControlTypeDescriptor& MTexturedStyle::GetControlTypeDescriptor(MControlType::Enum type) const {
  static const ControlTypeDescriptor kNone;
  if (type < 0 || type >= kControlTypeCount) return kNone;
  return m_ControlTypes[type];
}
