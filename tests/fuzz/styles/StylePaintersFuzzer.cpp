// Outside bytes as the element of a style definition that describes a control: its painters,
// states, images and caption strips load with nothing but MExceptions and then paint every
// state, value and caption into a small bitmap, also turned, brought down and copied. The
// same bytes as a whole definition build every painter of the style (with knob strips and
// their alpha plane, pixel adjustments and the per-type table), which then paint too, and
// paint knobs and trackers through their descriptors.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/MBitmap.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "gui/core/MControl.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MTracker.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "styles/MTexturedStyle.h"

namespace {

using Text = MStringT<60>;

// An uncompressed 32-bit TGA of one colour.
std::string Tga(int width, int height) {
  // The header is 18 bytes, and width and height are 16-bit fields with the low byte first: for 8
  // x 32, byte 12 holds 8, byte 14 holds 32 and both high bytes stay 0. The descriptor byte 0x28
  // announces 8 alpha bits and a top row stored first, so it has to agree with the four-byte
  // pixels appended below.
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(width), out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height), out[15] = static_cast<char>(height >> 8);
  out[16] = 32;
  out[17] = 0x28;
  for (int i = 0; i < width * height; ++i) out += std::string("\x40\x80\xC0\xA0", 4);
  return out;
}

std::string Compressed(const std::string& bytes) {
  MMemoryStream memory;
  MZLibStream zlib;
  // The compressor writes into memory and may hold bytes back until Finalize, so the result is
  // copied out only after that call.
  zlib.Reset(&memory, 1, 100);
  zlib.Write(bytes.data(), static_cast<long long>(bytes.size()));
  zlib.Finalize();
  return std::string(reinterpret_cast<const char*>(memory.m_Data), static_cast<size_t>(memory.m_Size));
}

// A pack of the images "a" (4 x 4), "b" (8 x 32, a strip of frames) and "c" (6 x 3), the
// alpha plane of "b" ("balpha", zlib) and one too short for "c" ("calpha").
MResourceLibrary* NewPack() {
  // Names and images are paired by position. "balpha" expands to 256 bytes, one for each pixel of
  // the 8 x 32 image, while "calpha" expands to 5 where the 6 x 3 image has 18 pixels.
  static const char* const names[] = {"a", "b", "c", "balpha", "calpha"};
  const std::string images[] = {Tga(4, 4), Tga(8, 32), Tga(6, 3), Compressed(std::string(8 * 32, '\x33')),
                                Compressed(std::string(5, '\x01'))};
  auto* library = new MResourceLibrary;
  library->m_Definition = MXmlItem(Text("mstyle"));
  MXmlItem* index = library->m_Definition.GetSubItem(Text(MResourceLibrary::RootName));
  std::string data;
  for (int i = 0; i < 5; ++i) {
    auto* entry = new MXmlItem(Text("resource"), index);
    entry->SetAttribute(MStringAndHashT<24>(Text("id")), MVariant(names[i]));
    // The offset has to be taken before the image is appended. "a" takes 18 + 4 * 4 * 4 = 82 bytes
    // at offset 0, so "b" starts at 82 and, being 1042 bytes long, puts "c" at 1124.
    entry->SetAttribute(MStringAndHashT<24>(Text("offset")), MVariant(static_cast<int32_t>(data.size())));
    entry->SetAttribute(MStringAndHashT<24>(Text("size")), MVariant(static_cast<int32_t>(images[i].size())));
    data += images[i];
  }
  library->m_Data.Allocate(static_cast<long long>(data.size()));
  std::memcpy(library->m_Data.m_Data, data.data(), data.size());
  // Detection comes last, once both the index entries and the bytes they point into are in place.
  library->DetectResources();
  return library;
}

// Runs through the 16 combinations of the first four state bits. The last argument follows bit 0,
// so bits = 5 paints states 0 and 2 with the flag at 1, and the flag is never tried apart from
// state 0. The rectangle lies inside the 24 x 24 target.
void PaintStates(MTexturedStyle::ControlPainter& painter, MControl& control, MDrawer& drawer) {
  for (int bits = 0; bits < 16; ++bits) {
    MControlState::Set state;
    for (int bit = 0; bit < 4; ++bit)
      if ((bits >> bit) & 1) state << bit;
    painter.Paint(control, drawer, MRectT<int>(1, 2, 20, 17), state, static_cast<char>(bits & 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.Load(input);
  } catch (MException&) {
    return 0;
  }

  MTexturedStyle style;
  // The pack is the same on every run, so a definition in the input reaches real images by naming
  // "a", "b" or "c".
  style.SetResourceLibrary(*NewPack());
  style.m_ResizeFactor = 1.5;
  // Choices taken from the input's length keep a run repeatable: an input of 7 bytes inverts the
  // colours, one of 8 does not.
  style.m_InvertColors = (size & 1) != 0;
  for (int i = 0; i < MBaseStyle::kMainColorCount; ++i) style.m_MainColors[i] = MColor(40 * i, 200, 90, 255 - 50 * i);
  MControl window(nullptr, Text("Window"));
  MControl& control = *new MControl(&window, Text("Control"));
  control.m_Colorize = MColor(10, 220, 30, 200);
  // The window holds only a pointer to the style, which is declared earlier and therefore outlives
  // it.
  window.m_Style = &style;

  MBitmap target(MVector2DT<int>(24, 24));
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);

  MTexturedStyle::ControlPainter painter;
  MTexturedStyle::ControlWithCaptionPainter captioned;
  try {
    // The second load works on a copy taken before the first one is handed the item.
    MXmlItem copy(item);
    // The last argument runs over -1, 0 and 1: sizes 9, 7 and 8 give them in that order.
    painter.Load(item, style, static_cast<int>(size % 3) - 1);
    captioned.Load(copy, style);
  } catch (MException&) {
    return 0;
  }

  // The painters keep the addresses of these two locals, and so does the copy made further down,
  // so both must stay alive until the last paint that uses them.
  double value = 0.37, start = 0.1;
  PaintStates(painter, control, drawer);
  for (MTexturedStyle::Painter& state : painter.m_Painters) {
    state.m_ValueSource = &value;
    state.m_ArcStartSource = &start;
    state.m_IsArc = true;
    state.m_BaseAngle = 0.6;
  }
  PaintStates(painter, control, drawer);
  // The sources stay set from here on and only the mode changes: the passes are plain, arc,
  // rotated, and finally a value with neither mode.
  for (MTexturedStyle::Painter& state : painter.m_Painters) state.m_IsArc = false, state.m_Rotate = true;
  PaintStates(painter, control, drawer);
  for (MTexturedStyle::Painter& state : painter.m_Painters) state.m_Rotate = false;
  PaintStates(painter, control, drawer);
  for (MTexturedStyle::Painter& state : painter.m_Painters) {
    // Both calls alter the painters in place, so they follow the passes above, and the turned copy
    // below is made from the altered painters.
    state.SetupInversion(control);
    state.Downsample();
  }
  MTexturedStyle::ControlPainter turned;
  turned = painter;
  turned.Rotate();
  PaintStates(turned, control, drawer);

  for (int caption = 0; caption <= 4; ++caption) {
    control.m_CaptionType = static_cast<MCaptionType::Enum>(caption);
    captioned.Paint(control, drawer, style, MRectT<int>(0, 0, 23, 23), MControlState::Set{0});
  }
  captioned.Clear();

  // The same bytes as a whole definition: the descriptors read from its children.
  try {
    // Each loader gets its own copy of the item, so LoadDefinition further down does not depend on
    // what this one does to its argument.
    MXmlItem definition(item);
    style.LoadDescriptors(definition);
  } catch (MException&) {
    return 0;
  }
  for (int type = 0; type < MControlType::Count; ++type)
    for (int caption = 0; caption <= 4; ++caption)
      for (char withoutTop = 0; withoutTop <= 1; ++withoutTop)
        (void)style.GetCaptionHeight(static_cast<MControlType::Enum>(type), static_cast<MCaptionType::Enum>(caption),
                                     withoutTop);
  for (MTexturedStyle::ScrollBarDescriptor& bar : style.m_ScrollBars) {
    PaintStates(bar.m_DarkBar, control, drawer);
    PaintStates(bar.m_DarkLocator, control, drawer);
  }

  try {
    MXmlItem definition(item);
    // This loads into a style that already holds the descriptors read above, so loading over
    // existing state is covered as well.
    style.LoadDefinition(definition);
  } catch (MException&) {
    return 0;
  }
  // A control type may have no painter, in which case the pointer is null and the type is skipped.
  for (int type = 0; type < MControlType::Count; ++type)
    if (MTexturedStyle::ControlPainter* painter =
            style.GetControlTypeDescriptor(static_cast<MControlType::Enum>(type)).m_Painter)
      PaintStates(*painter, control, drawer);
  for (MTexturedStyle::TrackerDescriptor& tracker : style.m_Trackers) PaintStates(tracker.m_Pointer, control, drawer);
  for (MTexturedStyle::RotatorDescriptor* const* kind : style.m_RotatorsForContainer)
    for (int container = 0; container < 3; ++container) {
      // The image and the arc are painted directly here, not through the descriptor's Paint, so
      // the value is set by hand first.
      kind[container]->m_Value = 0.6;
      PaintStates(kind[container]->m_Image, control, drawer);
      PaintStates(kind[container]->m_Arc, control, drawer);
    }
  PaintStates(style.m_SplitterHImage, control, drawer);

  // Knobs and trackers painted whole by their descriptors, and the geometry they answer.
  auto& knob = *new MKnob(window, Text("Knob"), nullptr, 0);
  // The knob is 30 wide and the target 24, so its painting also runs over the right edge of the
  // bitmap. The client rectangle has inclusive edges, hence 29 and 19.
  knob.m_Size = MVector2DT<int>(30, 20);
  knob.m_ClientRect = MRectT<int>(0, 0, 29, 19);
  for (MTexturedStyle::RotatorDescriptor* const* kind : style.m_RotatorsForContainer)
    for (int container = 0; container < 3; ++container) {
      kind[container]->Paint(style, drawer, knob, 0, MControlState::Set{0});
      (void)kind[container]->GetClientRect(style, knob);
    }
  auto& tracker = *new MTracker(window, Text("Tracker"), nullptr, 0);
  tracker.m_Size = MVector2DT<int>(24, 12);
  (void)style.GetTrackerRatio(tracker, 7);
  (void)style.GetTrackerButtonArea(tracker);
  auto& vertical = *new MVTracker(window, Text("Vertical"), nullptr, 0);
  vertical.m_Size = MVector2DT<int>(12, 24);
  (void)style.GetVTrackerButtonArea(vertical);
  using Tracker = MTexturedStyle::TrackerDescriptor;
  for (Tracker& descriptor : style.m_Trackers) {
    // One call passes kNoValue and the other a real value, and the two rectangles match the sizes
    // of the horizontal and the vertical tracker, 24 x 12 and 12 x 24.
    descriptor.Paint(tracker, drawer, Tracker::kNoValue, 0.4, MRectT<int>(0, 0, 23, 11), MControlState::Set{0}, 1);
    descriptor.Paint(vertical, drawer, 0.7, 0.2, MRectT<int>(0, 0, 11, 23), MControlState::Set{0}, 1);
  }
  return 0;
}
