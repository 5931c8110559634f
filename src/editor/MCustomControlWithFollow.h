#pragma once
// What the skinnable controls of the product's editor share.
//
// MUnitTextPostProcessing: how a value text is prepared for display: " # " becomes one
// blank, "^" a line break, then (each when switched on) capitals for a to z, the space
// characters as line breaks, the units (from the first blank on) and the decimals (from
// the first "." up to the next blank) cut off.
//
// MCustomControlWithFont (the font block): font, text colour, alignment, text shift and
// disabled alpha read from a skin element, or from a sibling "font<name>" template the
// element names in "fonttemplate". Lengths are skin pixels; UpdateFont turns them into the
// pixels of the control's current scale and loads the face lazily, again only when the
// scale changes.
//
// MLoadDisabledAlpha: the alpha a disabled control draws at: 30, or the "disabledalpha" of
// the element's parent, or the element's own.
//
// MCustomControlWithFollow: the dragging value control with a font block and two links:
// the control it follows and the one that follows it. Invalidating a control invalidates
// its follower too (and so down the chain), so a text-only knob that shows another knob's
// value repaints with it.
//
// Skin attributes are outside input: every text reads as far as it makes sense (numbers
// stop at the first other character, a 2-D value without numbers is (0, 0)); nothing here
// throws for a malformed value.
//
// Threads: [main-thread] throughout (skin loading and painting).
#include <cstdint>

#include "graphics/MColor.h"
#include "graphics/MFont.h"
#include "gui/values/MControlValue.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MXmlItem;

struct MUnitTextPostProcessing {
  // The text as displayed (see the file comment), the steps in the order listed there.
  MStringT<60> ProcessText(MStringT<60> text) const;

  char m_SpaceIsNewLine = 0;   // "spaceisnewline"
  char m_UpperCase = 0;        // "uppercase"
  char m_RemoveUnits = 0;      // "removeunits"
  char m_RemoveDecimals = 0;   // "removedecimals"
  MStringT<60> m_SpaceChars{" "};  // "spacechars": each becomes a line break
};

// The alignment bits of MDrawer::AlignedTextOut the font block uses: centred vertically,
// then left (8), centred (9) or right (10).
namespace MCustomTextLayout {
enum Enum : int32_t { Left = 0, Center = 1, Right = 2 };
extern const char* const Names[3];
}  // namespace MCustomTextLayout

// The nearest integer (ties to even, the processor's rounding), kept to the 32-bit range;
// NaN gives 0. Skin lengths at a scale go through it.
int MSkinRound(double value);

// 30, overridden by the "disabledalpha" of element's parent and then by element's own (the
// attribute's 32-bit integer; callers keep its low 8 bits).
int MLoadDisabledAlpha(MXmlItem& element);

// The text with the letters a to z made A to Z (every other character kept).
MStringT<60> MAsciiUpperCase(MStringT<60> text);

class MCustomControlWithFont : public MUnitTextPostProcessing {
 public:
  MCustomControlWithFont() = default;
  MCustomControlWithFont(const MCustomControlWithFont&) = delete;
  MCustomControlWithFont& operator=(const MCustomControlWithFont&) = delete;

  // Reads the block from element: each attribute from the element, else from its template
  // (the sibling named "font" followed by the element's "fonttemplate"), else the default.
  // The disabled alpha comes from the template's chain when there is one (the element's
  // own "disabledalpha" is then not read). The face is not loaded here.
  void LoadFontDefinition(MXmlItem& element);
  // Makes the font fit scale (skin pixels to screen pixels): loads the face when none is
  // loaded or the scale changed by 1e-10 or more (a face the system lacks is replaced by
  // the family installed for it, "Segment14mod" by "DSEG14 Modern", else once by
  // "Roboto"; the last failure's MException passes on), and always sets the font's
  // letter spacing, baseline shift and line spacing for the scale.
  void UpdateFont(MVector2DT<double> scale);

  MStringT<60> m_FontName{"Roboto"};  // "font"
  double m_FontHeight = 20.0;         // "fontheight"
  double m_FontWidth = 0.0;           // "fontwidth"; 0: the face's natural width
  char m_Bold = 0;                    // "fontbold"
  char m_Italic = 0;                  // "fontitalic"
  double m_SpaceBetweenChars = 0.0;   // "fontspacebetweenchars"
  int32_t m_VerticalShift = 0;        // "fontverticalshift"
  int32_t m_VerticalSpace = 0;        // "fontverticalspace"
  MColor m_Color{0, 0, 0, 255};       // "color"
  MSet<char> m_Alignment{0, 3};       // "fontlayout": centred both ways
  MVector2DT<int> m_TextShift;        // "fontshift"
  uint8_t m_DisabledAlpha = 30;       // "disabledalpha" (MLoadDisabledAlpha)
  MVector2DT<double> m_LastScale;     // the scale the face was loaded for
  MFont m_Font;
};

class MCustomControlWithFollow : public MControlValueVerticalDragging {
 public:
  // The dragging value control below parent bound to value (borrowed unless ownsValue),
  // with a default font block and no links.
  MCustomControlWithFollow(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue);
  // The linked controls forget this one.
  ~MCustomControlWithFollow() override;

  using MControl::Invalidate;
  // [any-thread] This control's repaint, then the follower's (and so on down the chain).
  void Invalidate() override;

  // Makes follower follow this control (both links; null: this control loses its
  // follower). A follower's previous links are replaced; a follower that this control
  // already follows, directly or further up, is refused (the ring would repaint forever).
  void SetFollower(MCustomControlWithFollow* follower);
  MCustomControlWithFollow* GetFollowed() const { return m_Followed; }
  MCustomControlWithFollow* GetFollower() const { return m_Follower; }

  MCustomControlWithFont m_FontBlock;

 protected:
  MCustomControlWithFollow* m_Followed = nullptr;  // borrowed: the control this one follows
  MCustomControlWithFollow* m_Follower = nullptr;  // borrowed: the control that follows this one
};
