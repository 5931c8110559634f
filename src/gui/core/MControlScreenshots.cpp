// Screenshots of windows and the pictures of the HTML documentation: a window's picture
// saved as a numbered file, and controls or caption buttons cut out of the window image
// (or painted alone) and saved beside the documentation.
#include <algorithm>
#include <cmath>

#include "graphics/MBitmap.h"
#include "graphics/MDrawerToMBitmap.h"
#include "graphics/MDrawerUsingStyle.h"
#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/core/MDocumentationContext.h"
#include "gui/core/MWaitCursor.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/dialogs/MShowError.h"
#include "io/MFile.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/MPathFormat.h"
#include "styles/MTexturedStyle.h"

namespace {

using Text = MStringT<60>;
using Rect = MRectT<int>;

// File names of pictures stay below this length together with their folder's path.
constexpr int kMaximalPathLength = 250;
// Components of the compound identifier in documentation file names are cut to this.
constexpr int kIdentifierPartLength = 56;
// Documentation pictures show at three quarters of their pixel width, never wider.
constexpr double kDisplayScale = 0.75;
constexpr double kMaximalDisplayWidth = 800.0;

// The control's rectangle in its window's coordinates.
Rect WindowRect(const MControl& control) {
  MVector2DT<int> origin;
  for (const MControl* c = &control; c && c != control.GetWindow(); c = c->GetParent()) origin = origin + c->m_Position;
  return Rect::FromPositionAndSize(origin, control.GetEffectiveSize());
}

Rect Cover(const Rect& a, const Rect& b) {
  return Rect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom));
}

// What a documentation picture of control shows, in window coordinates.
Rect PictureArea(const MControl& control) {
  const Rect own = WindowRect(control);
  if (const MControl* label = control.m_LabelControl) {
    const Rect labelRect = WindowRect(*label);
    if (own.IsEmpty()) return labelRect;
    return labelRect.IsEmpty() ? own : Cover(own, labelRect);
  }
  if (control.m_ControlType != MControlType::Empty || control.GetChildCount() == 0) return own;
  // A control of type empty draws nothing itself: its picture is what its sub-controls
  // cover, visible or not, within its own rectangle.
  Rect used = WindowRect(*control.GetChild(0));
  for (int i = 0; i < control.GetChildCount(); ++i) {
    const Rect child = WindowRect(*control.GetChild(i));
    if (used.IsEmpty())
      used = child;
    else if (!child.IsEmpty())
      used = Cover(used, child);
  }
  return used.Intersect(own);
}

Text Digits(int value, char minimumDigits) {
  Text digits;
  digits.InitializeInt(value, 10, minimumDigits, MChar('0'));
  return digits;
}

// The base of a documentation file name: name and the compound identifier without "/".
Text DocumentationBase(const MControl& control, const Text& name) {
  Text base(name);
  base << control.GetCompoundID(kIdentifierPartLength);
  base.ReplaceAllT(MChar('/'), Text());
  return base;
}

// The first free name of base in folder: base.png, then base0.png .. base999.png, the last
// taken (and overwritten) when all are present.
Text FreeDocumentationFileName(const Text& folder, const Text& base) {
  Text file(base);
  file << ".png";
  if (!MFile::Exists(MPathFormat<0>::AppendPath(folder, file))) return file;
  for (int i = 0;; ++i) {
    file = base;
    file << Digits(i, 0) << ".png";
    if (i == 999 || !MFile::Exists(MPathFormat<0>::AppendPath(folder, file))) return file;
  }
}

// Saves picture under a free name of base in the context's images folder; the file name.
Text SaveDocumentationPicture(MBitmap& picture, const MDocumentationContext& context, const Text& base) {
  const Text file = FreeDocumentationFileName(context.m_ImagesFolder, base);
  picture.SavePNG(MPathFormat<0>::AppendPath(context.m_ImagesFolder, file));
  return file;
}

// ` src="images/<file>" `: the pages find the pictures in "images" beside them, wherever the
// run writes them.
Text SourceAttribute(const Text& file) {
  Text attributes(" src=\"images/");
  attributes << file << "\" ";
  return attributes;
}

bool HoldsWindowImage(const MDocumentationContext& context) {
  return context.m_WindowImage && context.m_WindowImage->GetWidth() > 0 && context.m_WindowImage->GetHeight() > 0;
}

// The lookups of a drawer that paints outside any window with a window's style object.
// Styles that paint with icons, fonts and colours of their own answer them; a style without
// them answers as the plain style does: nothing, and colours and values unchanged.
template <class Style>
class StyleLookups {
 public:
  explicit StyleLookups(Style* style) : m_Style(style) {}

  MAlphaMask* GetIcon(MStdIcon::Enum icon, MControl* control, MControlState::Set state) {
    if constexpr (requires(Style& s) { s.GetIcon(icon, control, state); })
      return m_Style ? m_Style->GetIcon(icon, control, state) : nullptr;
    return nullptr;
  }
  MBitmap* GetBitmap(MStdBitmap::Enum bitmap, MControl* control, MControlState::Set state) {
    if constexpr (requires(Style& s) { s.GetBitmap(bitmap, control, state); })
      return m_Style ? m_Style->GetBitmap(bitmap, control, state) : nullptr;
    return nullptr;
  }
  MFont* GetFont(MStdFont::Enum font, MControl* control, MControlState::Set state) {
    if constexpr (requires(Style& s) { s.GetFont(font, control, state); })
      return m_Style ? m_Style->GetFont(font, control, state) : nullptr;
    return nullptr;
  }
  MColor GetColor(MStdColor::Enum color, MControl* control, MControlState::Set state) {
    if constexpr (requires(Style& s) { s.GetColor(color, control, state); })
      return m_Style ? m_Style->GetColor(color, control, state) : MColor();
    return MColor();
  }
  MColor AdjustColor(MColor color, MControl* control, MControlState::Set state) {
    if constexpr (requires(Style& s) { s.AdjustColor(color, control, state); })
      return m_Style ? m_Style->AdjustColor(color, control, state) : color;
    return color;
  }
  int GetMetrics(MStyleMetrics::Enum metric) {
    if constexpr (requires(Style& s) { s.GetMetrics(metric); }) return m_Style ? m_Style->GetMetrics(metric) : 0;
    return 0;
  }
  int ConvertStandardX(int value) { return m_Style ? m_Style->ConvertStandardX(value) : value; }
  int ConvertStandardY(int value) { return m_Style ? m_Style->ConvertStandardY(value) : value; }

 private:
  Style* m_Style;  // borrowed; may be null
};

}  // namespace

void MControl::GenerateScreenshot(MBitmap& bitmap) {
  MWaitCursor cursor;
  cursor.SetWait();
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  // A window system that takes no picture leaves the bitmap as it was.
  if (system && m_Window) system->GetScreenshot(*m_Window, bitmap);
  cursor.SetNormal();
}

void MControl::GenerateScreenshot() {
  MWaitCursor cursor;
  cursor.SetWait();
  try {
    Text folder = MModule::GetDataPath_File_User_RootLevel(Text("SCREENSHOTS"), 0);
    MBitmap picture;
    GenerateScreenshot(picture);
    Text product = m_Module ? m_Module->GetModuleName() : Text();
    product.ReplaceAllT(Text("Tarnwickstudios "), Text(), 0);
    folder = MPathFormat<0>::AppendPath(folder, product);
    MFile::CreatePath(folder);
    const Text base = MPathFormat<0>::AppendPath(folder, product);
    Text path;
    for (int i = 0; i < 100; ++i) {
      path = base;
      path << Digits(i, 2) << ".png";
      if (!MFile::Exists(path)) break;
    }
    // A hidden window gives no picture: the writer refuses the empty bitmap, and the box
    // says so.
    picture.SavePNG(path);
  } catch (MException& exception) {
    MShowError(*this, MContent(exception.m_Message, MSet<char>()), Text());
  }
  cursor.SetNormal();
}

MStringT<60> MControl::GenerateDocScreenshot(MDocumentationContext& context, MStringT<60> name) {
  if (!HoldsWindowImage(context)) return Text();
  const Rect area = PictureArea(*this);
  MBitmap picture(area.GetSize());
  // Pixels go over unchanged, alpha included; what lies outside the window image keeps the
  // new bitmap's white.
  picture.BitBltFast(Rect(0, 0, area.GetWidth() - 1, area.GetHeight() - 1), *context.m_WindowImage,
                     area.GetTopLeft());
  Text base = DocumentationBase(*this, name);
  base = base.GetSubString(0, kMaximalPathLength - context.m_ImagesFolder.GetLength());
  const Text file = SaveDocumentationPicture(picture, context, base);
  const double shown = std::min(picture.GetWidth() * kDisplayScale, kMaximalDisplayWidth);
  Text attributes = SourceAttribute(file);
  attributes << "width=\"" << Digits(static_cast<int>(std::nearbyint(shown)), 0) << "\" ";
  return attributes;
}

MStringT<60> MControl::GenerateDocScreenshot(MCaptionButton& button, MDocumentationContext& context,
                                             MStringT<60> name) {
  if (!HoldsWindowImage(context)) return Text();
  MStyle* style = GetStyleForWindow();
  // Only the textured style builds controls for caption buttons; the plain style draws none.
  if (auto* textured = dynamic_cast<MTexturedStyle*>(style))
    if (MControl* shown = textured->GetCaptionButtonControl(*this, button))
      return shown->GenerateDocScreenshot(context, Text());

  StyleLookups<MStyle> lookups(style);
  MDrawerUsingStyle<MDrawerToMBitmap, StyleLookups<MStyle>> drawer;
  drawer.m_Style = &lookups;
  drawer.m_Control = this;
  int width = 0, height = 0;
  button.m_Content.GetSize(drawer, width, height);
  MBitmap picture(MVector2DT<int>(width, height));
  drawer.SetTarget(&picture);
  button.m_Content.Paint(drawer, Rect(0, 0, width - 1, height - 1), nullptr, 255);

  Text base = DocumentationBase(*this, name);
  base << "_" << button.m_ID;
  return SourceAttribute(SaveDocumentationPicture(picture, context, base));
}
