#pragma once
// MTexturedStyle: the skinned style. What exists of it so far is its configuration, the
// copies it makes for screens of other DPI factors, the caption instance and the painters
// its definition describes; until the style loads its painters itself it paints and
// measures as the plain style.
//
// The configuration is an XML item of attributes ("Style", "Resize", "SetDefaultColors",
// the colours) and child items, as the style settings file holds it; the style keeps a copy
// of the last one it was given. The key "Style" names the style pack; the other keys are
// the base style's, carried key by key into the pack's definition (MBaseStyle). Two
// configurations are the same when their "Style" names match (case ignored) and, for a
// style with a pack, the base style finds its keys the same; a style without a pack yet
// compares the kept copy whole: the same attributes with the same texts (in any order) and
// the same children, in order, recursively (names of the items themselves do not count).
// A style given a style pack (SetResourceLibrary) takes the pack definition's attributes
// and children (the index "resources" apart) over its kept configuration when initialised.
//
// The caption instance: the button controls a style builds in a control's caption for the
// control's user caption buttons and the standard buttons.
//
// ControlCaptionInstance builds, in a caption panel below the control, one button control per
// MCaptionButton of the control, sorted by their order (equal orders keep the order they
// were added in). Each control shows the description's contents, shares its switch states,
// takes its sizes, layout ratio, colour and flags, carries the description in its tag set
// (MCaptionButton::kControlTag), reports each click (its change notification) to the
// owner's OnCaptionButtonClickHandler and passes its system events on to the description's
// OnSystemEvent. The standard buttons follow (AddStandardButtons); a right click on the
// panel goes to the control's OnControlCaptionRHandler.
//
// Painters: a painter turns one element of the style definition into pixels: one of its
// images (the first whose minimal size fits the target; colourised for the control, kept
// in a small cache per image), stretched with fixed corners, rotated, cut from a strip of
// frames or drawn as an arc, and then a rectangle with fill, outline and gradient. A
// control painter holds seven painters, one per state ("normal", "focused", "hl",
// "focusedhl", "clicked", "clickedhl", "disabled"), with the state's alpha; a control with
// a caption adds three caption painters (small, normal, large). Attribute values pass down
// the definition: control part, state element, image, each level taking its parent's
// value for what it does not write ("Oversampling" is never inherited).
//
// Definitions come from style packs, so every attribute is outside input: numbers read as
// the variant reads them, unknown words give the keyword table's fallback, and nothing
// here fails on odd values (an "Oversampling" below 1 counts as 1, a strip narrower than
// one frame as one frame, a value outside 0..1 is held to it).
//
// Threads: [main-thread].
#include <cstdint>
#include <vector>

#include "gui/MControl.h"
#include "styles/MBaseStyle.h"
#include "styles/MPlainStyle.h"
#include "io/MXmlItem.h"
#include "kernel/MEvent.h"

class MButton;
class MCaptionButton;
class MDrawer;
class MResourceLibrary;

// The enumerations of the painters, stored in definitions by the names of the tables of the
// same name in kernel/MKeywordTables.h.
namespace MGradientType {
// The direction of a rectangle's gradient (fill colour first, "inverted" starting with the
// gradient colour, "double" mirrored about the middle).
enum Enum : int32_t {
  Vertical = 0, VerticalInverted, VerticalDouble, VerticalDoubleInverted,
  Horizontal, HorizontalInverted, HorizontalDouble, HorizontalDoubleInverted
};
}  // namespace MGradientType
namespace MCornerType {
// The shape of a rectangle's corners (MRectangleDrawParams::cornerType).
enum Enum : int32_t {
  Normal = 0, Round, RoundExterior, RoundLeftLine, RoundRightLine, RoundLeftRightLine, RoundTopLine,
  RoundBottomLine, RoundTopBottomLine, Triangle, TriangleExterior
};
}  // namespace MCornerType
namespace MControlInversionAlgorithm {
// How a painter decides whether its control is painted inverted (light on dark).
enum Enum : int32_t { NotInverted = 0, Inverted, ByTheParent, Automatic };
}  // namespace MControlInversionAlgorithm

class MTexturedStyle : public MPlainStyleOperations<MBaseStyle> {
 public:
  MTexturedStyle() = default;
  // Deletes the copies made for other DPI factors (which only borrowed a handed-in pack).
  ~MTexturedStyle() override;
  MTexturedStyle(const MTexturedStyle&) = delete;
  MTexturedStyle& operator=(const MTexturedStyle&) = delete;

  MStyleInfo GetInfo() override;
  // A new textured style in its constructor state (owned by the caller): nothing of this
  // one is copied; whoever duplicates carries the configuration over (SaveConfiguration,
  // LoadConfiguration, Initialize).
  MStyle* Duplicate() override;
  // The style that paints window at the DPI factor of its screen: this one for its own
  // factor, else the copy made for that factor, built on first demand. A copy is this
  // style's pack (borrowed when it was handed in, else read anew from the configuration)
  // initialised with "Resize" scaled by the target factor over the system's; the setting is
  // always put back. When a copy cannot be built, this style serves the window.
  MStyle* GetStyleForWindow(MControl& window) override;
  // The DPI factor this object was built for: the system's at Initialize, the target's for
  // a copy.
  double GetDPIFactor() const { return m_DPIFactor; }
  int GetDPICopyCount() const { return static_cast<int>(m_DPICopies.size()); }
  // A new pack makes the copies of the old one go first.
  void Load(MStream& stream) override;
  void SetResourceLibrary(MResourceLibrary& library) override;
  // Keeps a copy of configuration and its "Style"; with a pack, the base style's keys go
  // into the pack's definition.
  void LoadConfiguration(MXmlItem& configuration) override;
  // With a pack: the base style's keys and "Style". Without: the kept configuration's
  // attributes and copies of its children.
  void SaveConfiguration(MXmlItem& configuration) override;
  bool IsSameConfiguration(MXmlItem& configuration) override;
  // With a pack: the base style's settings (MBaseStyle::InitializeSettings: the style still
  // paints and measures plainly, so it loads no fonts or pictures), then the pack's
  // definition taken over the kept configuration, once per pack (later calls keep what the configuration
  // became). Without one the style only remembers the module.
  void Initialize(MWindowsModule& module) override;
  const MXmlItem& GetConfiguration() const { return m_Configuration; }
  const MStringT<60>& GetStyleName() const { return m_StyleName; }

  bool IsInverted(MControl&, MControlState::Set) override { return false; }
  int GetCaptionHeight(MControlType::Enum, MCaptionType::Enum, char) override { return 0; }
  MVector2DT<int> GetBorderSize(MControlType::Enum, char) override { return {}; }

  // ---- Painters ------------------------------------------------------------------------

  // How a painter's colours and images follow the style's main colours and the control's
  // colourise colour. Amounts are 0 (not at all) to 255 (fully).
  struct ColorizationSettings {
    uint8_t m_ChangeColorToMain[kMainColorCount] = {};      // fill colour and images, per main colour
    uint8_t m_ChangeRectColorToMain[kMainColorCount] = {};  // outline colour, per main colour
    int32_t m_ChangeColorByColorize = 0;      // fill colour and images; 0 or less: off
    int32_t m_ChangeRectColorByColorize = 0;  // outline colour; 0 or less: off
    bool m_ColorizeWithSaturation = true;     // main-colour tints take the target's saturation
    bool m_ImageColorizeWithSaturation = false;  // the same for tints by the colourise colour
    bool m_ColorizeWithBrightness = true;
    MColorizationBrightnessAlgorithm::Enum m_Algorithm = MColorizationBrightnessAlgorithm::FullBrightness;

    // Reads the attributes prefix + "changecolortomain0".."4", "changerectcolortomain0".."4"
    // (low 8 bits; missing: the default's), "changecolorbycolorize" and
    // "changerectcolorbycolorize" (missing or negative: the largest of the amounts 0 to 3),
    // "colorizewithsaturation" (both saturation flags), "colorizewithsaturation2" (non-zero
    // inverts the image flag), "colorizewithbrightness" and "colorizationalgorithm" (by
    // name). style is not read.
    void Load(MXmlItem& item, MTexturedStyle& style, const ColorizationSettings& defaults, MStringT<60> prefix);
    // color tinted towards the main colours 0 to 4 in turn by the fill (or, with outline,
    // the outline) amounts; an amount of 0 or a main colour of alpha 0 changes nothing.
    MColor Colorize(MColor color, MTexturedStyle& style, char outline) const;
    // color tinted towards a control's colourise colour by the fill (or outline) colourise
    // amount; unchanged when the colour's alpha or the amount is 0.
    MColor ColorizeTowards(MColor color, MColor colorize, char outline) const;
  };

  // The inheritable values of images: read from painter and image elements.
  struct ImageLoadingDefaults {
    ColorizationSettings m_Colorization;
    int32_t m_MinW = 0;  // "minw": the image serves targets at least this wide
    int32_t m_MinH = 0;  // "minh"
    int32_t m_HCorner = 0;  // "hcorner": left and right margins kept unstretched
    int32_t m_VCorner = 0;  // "vcorner"
    int32_t m_Oversampling = 1;  // "Oversampling": drawn this many times its use size
    uint8_t m_HFill = MBitmapFill::Stretch;  // "hfill": the top and bottom bands
    uint8_t m_VFill = MBitmapFill::Stretch;  // "vfill": the left and right bands
    uint8_t m_Fill = MBitmapFill::Stretch;   // "fill": the centre

    // Fills this record from item, parent's values where an attribute is missing (parent
    // may be this record). "Oversampling" is not inherited: missing, or below 1, it is 1.
    // An empty fill word keeps the parent's mode, an unknown one is "Stretch".
    void Load(MXmlItem& item, MTexturedStyle& style, const ImageLoadingDefaults& parent);
  };

  // The inheritable values of painters.
  struct PainterLoadingDefaults {
    int32_t m_Width = 0;   // "width": the least size the painter asks for
    int32_t m_Height = 0;  // "height"
    bool m_MinimalSizeByCorners = false;  // "minimalsizebycorners"
    int32_t m_CornerSize = 0;  // "cornersize": corner radius of the rectangle
    int32_t m_LineWidth = 1;   // "linewidth": the rectangle's outline
    MColorOp::Enum m_Op = MColorOp::AlphaBlend;  // "op": images and rectangle
    uint8_t m_Alpha = 255;  // "alpha"
    MColor m_Color;          // "color": the rectangle's fill (alpha 0: none)
    MColor m_RectangleColor;  // "rectanglecolor": its outline
    int32_t m_RectangleBorderX = 0;  // "rectangleborderx": inset from the painted area
    int32_t m_RectangleBorderY = 0;
    int32_t m_RectangleOfsX = 0;  // "rectangleofsx": shift of the rectangle
    int32_t m_RectangleOfsY = 0;
    int32_t m_Gradient = 16;  // "gradient": brightness step of the second colour; 0 or less: none
    MGradientType::Enum m_GradientType = MGradientType::VerticalDouble;
    MCornerType::Enum m_CornerType = MCornerType::Round;
    MControlInversionAlgorithm::Enum m_Inversion = MControlInversionAlgorithm::Automatic;

    // Fills this record from item, parent's values where an attribute is missing (parent
    // may be this record). An empty "op", "color" or "rectanglecolor" keeps the parent's;
    // an unknown operation is AlphaBlend. With the style's inverted colours both colours
    // are brightness-inverted at every level, inherited or written.
    void Load(MXmlItem& item, MTexturedStyle& style, const PainterLoadingDefaults& parent);
  };

  // What passes from an element to the elements inside it.
  struct LoadingDefaults : ImageLoadingDefaults, PainterLoadingDefaults {};

  // One layer of a control state. A painter is also the defaults of its own images.
  class Painter : public LoadingDefaults {
   public:
    // A copy of an image recoloured for one colourise colour (key: its 32-bit word).
    struct ColorizedBitmap {
      uint32_t m_Key = 0;
      MBitmap m_Bitmap;
    };
    // One image of a painter with its own loading values and its recoloured copies, most
    // recently used first.
    class Image : public ImageLoadingDefaults {
     public:
      Image() = default;
      // Deep copies: the bitmap and every recoloured copy.
      Image(const Image& other);
      Image& operator=(const Image& other);

      // Loads the image of an "image" element: its values with parent's as defaults (the
      // minimal size made to cover both corners), the bitmap of the required "id" from the
      // style's pack (a name the pack lacks gives a 1 x 1 transparent image), inverted in
      // brightness with the style's inverted colours, then tinted towards the main colours.
      // Throws MException "Could not find required attribute (id)." without "id", and
      // "Style resources have not been loaded." for a style without a pack.
      void Load(MXmlItem& item, MTexturedStyle& style, const LoadingDefaults& parent);
      // The bitmap recoloured for colorize by the fill colourise amount of settings (the
      // painter's), from the cache (a hit moves to the front, unchanged) or made and put at
      // the front; before that a cache of 32 or more entries is cut to its first 32.
      MBitmap& GetColorizedBitmap(MColor colorize, const ColorizationSettings& settings);

      MBitmap m_Bitmap;
      MList<ColorizedBitmap, 0> m_ColorizedBitmaps;  // owned
    };

    Painter() = default;
    // Deep copies (images with their bitmaps and caches); the value sources stay borrowed.
    Painter(const Painter& other);
    Painter& operator=(const Painter& other);

    // Reads the painter from item with defaults as the inherited values, its "image"
    // children in order. scaling 1 (or 0 for images drawn at "Oversampling" 2 or more)
    // brings each image to its use size in this style's pixels; -1 leaves the images as
    // drawn. With scaling not 0, or images brought down, the painter's own sizes are
    // converted too. Returns the oversampling of the last image brought down, else 1.
    // Throws what Image::Load throws.
    int Load(MXmlItem& item, MTexturedStyle& style, const LoadingDefaults& defaults, int scaling);
    // Finishes a loaded painter: marks it defined, takes its image size from the first
    // image, grows width and height to the last image (or, with "minimalsizebycorners",
    // sets them to the largest minimal sizes) and tints its colours by the main colours.
    void Initialize(MTexturedStyle& style);
    // The fill and outline colours for control at paint time: tinted towards its colourise
    // colour by the colourise amounts.
    void GetColors(MControl& control, MColor& color, MColor& rectangleColor) const;
    // Paints into rect (inclusive) at alpha (255 opaque). stretch 0 draws the image at its
    // natural size, centred; otherwise it is stretched with its corners, rotated by the
    // value, or cut as one frame from a vertical strip of square frames (an arc of it in
    // arc mode). A strip of width 0 draws no image; the rectangle follows in every case.
    void Paint(MControl& control, MDrawer& drawer, MRectT<int> rect, unsigned char alpha, char stretch);
    // Sets control's inverted flag by the inversion rule; true only for "By the parent".
    bool SetupInversion(MControl& control);
    // Brings images drawn at "Oversampling" 2 or more down to their use size.
    void Downsample();

    int32_t m_Loaded = 0;  // 1 once loaded from an element; only defined painters are chosen
    MList<Image, 0> m_Images;  // owned, in document order
    MVector2DT<int> m_ImageSize{1, 1};  // of the first image
    double* m_ValueSource = nullptr;     // borrowed (the owning descriptor's): the value, 0..1
    double* m_ArcStartSource = nullptr;  // borrowed: the start of the value range, 0..1
    bool m_IsArc = false;   // draw the frame as an arc from the start to the value
    bool m_Rotate = false;  // turn the whole image by the value
    double m_BaseAngle = 0;  // radians: half of a rotary control's dead zone, from the bottom
  };

  // A control part in all seven states, with the frame measures its element gives.
  class ControlPainter {
   public:
    enum State { kNormal = 0, kFocused, kHighlighted, kFocusedHighlighted, kClicked, kClickedHighlighted, kDisabled };
    static constexpr int kStateCount = 7;

    ControlPainter() = default;

    // Reads the part from item: its attributes are the defaults of all seven painters;
    // "normal" is loaded always (an empty child is made when it is missing), the other
    // states only when their element exists. Borders and content offset are converted
    // (and divided) only when the normal images were brought down from an oversampling
    // of 2 or more; the default layout border always. Throws what Painter::Load throws.
    void Load(MXmlItem& item, MTexturedStyle& style, int scaling);
    // The painter of state by the state rule, and the state's alpha.
    Painter& ChoosePainter(MControlState::Set state, uint8_t& alpha);
    // Paints the chosen painter of state into rect.
    void Paint(MControl& control, MDrawer& drawer, MRectT<int> rect, MControlState::Set state, char stretch);
    // Turns the part a quarter clockwise (a vertical tracker built from the horizontal one):
    // the images and every horizontal measure with its vertical twin.
    void Rotate();
    // Empties the seven painters (images gone, not defined) and zeroes the frame measures;
    // the alphas stay.
    void Clear();

    Painter m_Painters[kStateCount];
    uint8_t m_Alphas[kStateCount] = {255, 255, 255, 255, 255, 255, 255};
    int32_t m_BorderX = 2;  // the control's frame
    int32_t m_BorderY = 2;
    int32_t m_ContentOffsetX = 0;  // shift of the content inside the frame
    int32_t m_ContentOffsetY = 0;
    int32_t m_DefaultLayoutBorderX = 0;  // the layout border given to children
    int32_t m_DefaultLayoutBorderY = 0;
    bool m_InvertClicked = false;  // the clicked state flips the control's inversion
  };

  // The strip a caption is painted with, and the caption's measures.
  class CaptionDescriptor : public ControlPainter {
   public:
    // Reads the caption from item; oversampling is that of the body's first normal image:
    // from 2 on the painters are brought to this style's pixels and the measures divided by
    // it, otherwise the measures grow with the style's size factor where they lie outside
    // the strip's rectangle.
    void Load(MXmlItem& item, MTexturedStyle& style, int oversampling);

    bool m_CaptionTextColorBW = true;  // "captiontextcolorbw"
    MStdFont::Enum m_CaptionFont = MStdFont::Normal;  // "captionfont"
    int32_t m_CaptionHeight = 0;        // "captionheight"
    int32_t m_TopBorder = 0;            // "topborder"
    int32_t m_CaptionImageHeight = 0;   // "captionimageheight": the painted strip
    int32_t m_ContentTopBorder = 0;     // borders of the caption content inside the strip
    int32_t m_ContentBottomBorder = 0;
    int32_t m_ContentLeftBorder = 0;
    int32_t m_ContentRightBorder = 0;
    int32_t m_CaptionTextOffset = 0;    // "captiontextoffset"
    bool m_BackgroundUnderCaption = false;  // body below the strip instead of under it
    bool m_PaintHighCaption = true;  // the strip painted 257 rows high, clipped to the caption
    bool m_CenterText = true;        // "centertext"
  };

  // A control that may carry a caption: the body and the captions small, normal, large.
  class ControlWithCaptionPainter {
   public:
    // Empties the body and the captions (see ControlPainter::Clear).
    void Clear();
    // The body from the child "image", the captions from "smallcaption", "normalcaption"
    // and "largecaption" (each made empty when missing).
    void Load(MXmlItem& item, MTexturedStyle& style);
    // Paints the body and, by the control's caption type, its caption strip, then the
    // caption's content (PaintCaptionContent); everything stretched.
    void Paint(MControl& control, MDrawer& drawer, MTexturedStyle& style, MRectT<int> rect,
               MControlState::Set state);

    ControlPainter m_Body;
    CaptionDescriptor m_Captions[3];  // small, normal, large
  };

  // Paints the content of control's caption (its title) over the strip; the caption
  // painter calls it last. The style draws no title of its own yet, so this paints nothing.
  virtual void PaintCaptionContent(MControl& control, MDrawer& drawer);

  class ControlCaptionInstance : public MEventTarget {
   public:
    // The panel a style makes for a control's caption: a caption part (flag 38) that is not
    // documented as a section of its own.
    class MCaptionPanel : public MControl {
     public:
      MCaptionPanel(MControl& parent, const MStringT<60>& id);
    };

    // Builds the caption panel below control and the button controls in it, then Update.
    explicit ControlCaptionInstance(MControl& control);
    // Deletes the panel with the button controls (unless the control took them with it); the
    // descriptions forget their controls.
    ~ControlCaptionInstance() override;

    // Brings the button controls up to their descriptions: visible and enabled (a button
    // enabled with its owner only while the owner's sub-controls are), documented by the
    // parent as the documented bit says.
    void Update();
    // Borrowed; null once the control destroyed it.
    MCaptionPanel* GetPanel() const { return m_Panel; }

   private:
    void OnPanelDestroyed(MOnNotifyParams& params);
    // The standard buttons after the user's, as the control's caption-button bits show
    // them: "Collapse" for a collapsable control; "Minimize", "Maximize" and "Close" for a
    // window with a native window of its own, reporting to the window root.
    void AddStandardButtons();
    // A right click on the panel goes to the control's caption handler.
    void OnPanelRightUp(MOnClickParams& params);

    MControl& m_Control;
    MCaptionPanel* m_Panel = nullptr;
  };

  // The control that shows button in control's caption; null when there is none.
  MControl* GetCaptionButtonControl(MControl& control, MCaptionButton& button) override;

 private:
  MXmlItem m_Configuration;
  MStringT<60> m_StyleName;  // the configuration's "Style"
  double m_DPIFactor = 1.0;
  std::vector<MTexturedStyle*> m_DPICopies;  // owned
  void DeleteDPICopies();
  const MResourceLibrary* m_PackTaken = nullptr;  // the pack whose definition was taken
};
