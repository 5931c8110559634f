#pragma once
// MTexturedStyle: the skinned style. What exists of it so far is its configuration, the
// copies it makes for screens of other DPI factors, the caption instance and the painters
// and descriptors its definition describes, which Initialize builds, the set-up of its
// controls (client areas, sizes, captions, inversion) and the items it paints for lists,
// menus, trees, tab sets and menu bars. Its standard icons, bitmaps, fonts and colours are
// the base style's (those of the pack); its cursors are still the plain style's.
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
// The caption instance: the strip of child controls a style lays over a captioned control
// (MTexturedStyleCaption.cpp), attached to the control under "CCDE" (Attach). Its caption
// panel holds, in one row, the title placeholder, one button control per MCaptionButton of
// the control sorted by their order (equal orders keep the order they were added in; a
// spacer after a button whose option bit 10 asks for one, unless it is the first), then
// "Collapse", "Minimize", "Maximize" and "Close" as the control's caption-button bits and
// window allow. Each Update rebuilds the row and reuses the button controls made before.
// A user button's control shows the description's contents, shares its switch states,
// takes its sizes, layout ratio, colour and flags, shows its content dimmed (alpha 180)
// unless the description asks for full opacity, carries the description in its tag set
// (MCaptionButton::kControlTag, "CCBI") and the description's user data (tag 0), reports
// each click (its change notification) to the owner's OnCaptionButtonClickHandler and
// passes its system events on to the description's OnSystemEvent; the description keeps
// its control under "CSBC". A right click on the panel goes to the control's
// OnControlCaptionRHandler, a double click to the style's OnCaptionClick.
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
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui/widgets/MButton.h"
#include "gui/core/MControl.h"
#include "gui/layout/MPanel.h"
#include "gui/layout/MSpacer.h"
#include "styles/MBaseStyle.h"
#include "styles/MPlainStyle.h"
#include "io/MXmlItem.h"
#include "kernel/MEvent.h"

class MCaptionButton;
class MDrawer;
class MResourceLibrary;
class MScrollBar;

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
  // The pack's standard icons, bitmaps, fonts and colours, as the base style loads them: what
  // the rows of menus and lists, dialogs and every framework control write and draw with.
  MAlphaMask* GetIcon(MStdIcon::Enum icon, MControl* control, MControlState::Set state) override {
    return MBaseStyle::GetIcon(icon, control, state);
  }
  MBitmap* GetBitmap(MStdBitmap::Enum bitmap, MControl* control, MControlState::Set state) override {
    return MBaseStyle::GetBitmap(bitmap, control, state);
  }
  MFont* GetFont(MStdFont::Enum font, MControl* control, MControlState::Set state) override {
    return MBaseStyle::GetFont(font, control, state);
  }
  MColor GetColor(MStdColor::Enum color, MControl* control, MControlState::Set state) override {
    return MBaseStyle::GetColor(color, control, state);
  }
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
  // Chooses and loads the pack configuration names by "Style" from the style folder
  // (GetResourcePath, "<name>.mstyle"), keeps a copy of configuration and applies the base
  // style's keys. A missing or unreadable pack falls back to "Neon", then to the first
  // "mstyle" pack of the folder, then to the first "mrf" one; the style's name is that of
  // the pack loaded. Throws MException "No styles are available. Please reinstall the
  // software." for a folder without packs. A style handed its pack ignores the call.
  void LoadConfiguration(MXmlItem& configuration) override;
  // With a pack: the base style's keys and "Style" (the pack in use). Without: the kept
  // configuration's attributes and copies of its children.
  void SaveConfiguration(MXmlItem& configuration) override;
  bool IsSameConfiguration(MXmlItem& configuration) override;
  // With a pack: drops the copies for other DPI factors, takes the system's DPI factor,
  // builds the base style (MBaseStyle::Initialize), takes the pack's definition over the
  // kept configuration once per pack (later calls keep what the configuration became),
  // then every painter (LoadDefinition). Without a pack yet the style only remembers the
  // module. Throws what those throw.
  void Initialize(MWindowsModule& module) override;
  // The style configuration dialog (MTexturedStyleConfiguration) over control's window for
  // this style, flag 19 cleared; the caller shows and deletes it. A dialog that fails to
  // build is freed and its MException passes on.
  MWindow* ShowConfiguration(MControl& control) override;
  const MXmlItem& GetConfiguration() const { return m_Configuration; }
  const MStringT<60>& GetStyleName() const { return m_StyleName; }

  // The control's two inversion marks exclusive-ored, and once more with its type's
  // "invertclicked" when state has the clicked bit.
  bool IsInverted(MControl& control, MControlState::Set state) override;
  // The caption's "captionheight", plus its "topborder" unless withoutTopBorder; 0 without a
  // caption descriptor.
  int GetCaptionHeight(MControlType::Enum type, MCaptionType::Enum caption, char withoutTopBorder) override;
  // The border of type from the per-type table (the char is not used); none for a type
  // outside the table.
  MVector2DT<int> GetBorderSize(MControlType::Enum type, char) override;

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
    // recently used first. Its picture may be shared: the images of one load that name the
    // same resource and leave it as the pack holds it draw one decoded picture (see
    // MTexturedStyle::GetStylePicture); an image that changes its picture (adjusts, tints,
    // resizes, turns or marks it) first takes a copy of its own.
    class Image : public ImageLoadingDefaults {
     public:
      Image() = default;
      // Deep copies: the picture (its own in the copy) and every recoloured copy. A copy
      // counts its new recoloured copies against no budget.
      Image(const Image& other);
      Image& operator=(const Image& other);

      // The picture drawn, perhaps shared with other images: read it, draw it, but change
      // it only through GetOwnBitmap.
      MBitmap& GetBitmap() { return *m_Picture; }
      const MBitmap& GetBitmap() const { return *m_Picture; }
      // The picture to change in place: one shared with other images is first copied (its
      // marks and density kept), the copy counted against m_Budget first; throws the
      // budget's refusal (nothing changed then).
      MBitmap& GetOwnBitmap();
      // Whether another image (or the load's picture cache) draws this image's picture too.
      bool SharesBitmap() const { return m_Picture.use_count() > 1; }

      // Loads the image of an "image" element: its values with parent's as defaults (the
      // minimal size made to cover both corners), the bitmap of the required "id" from the
      // style's pack (a name the pack lacks gives a 1 x 1 transparent image), inverted in
      // brightness with the style's inverted colours, adjusted in contrast, brightness and
      // saturation (AdjustPixels), then tinted towards the main colours. A knob strip's
      // coding is undone first (DecompressKnobStrip). The modified mark is set when
      // contrast, brightness or a tint changed the pixels.
      // Throws MException "Could not find required attribute (id)." without "id", and
      // "Style resources have not been loaded." for a style without a pack.
      void Load(MXmlItem& item, MTexturedStyle& style, const LoadingDefaults& parent);
      // The bitmap recoloured for colorize by the fill colourise amount of settings (the
      // painter's), from the cache (a hit moves to the front, unchanged) or made and put at
      // the front; before that a cache of 32 or more entries is cut to its first 32. A new
      // copy is counted against the style's budget first: beyond it the bitmap itself is
      // returned, not recoloured.
      MBitmap& GetColorizedBitmap(MColor colorize, const ColorizationSettings& settings);

      // Never null; shared with the images that draw the same picture.
      std::shared_ptr<MBitmap> m_Picture = std::make_shared<MBitmap>();
      MList<ColorizedBitmap, 0> m_ColorizedBitmaps;  // owned
      MPictureBudget* m_Budget = nullptr;  // the loading style's (borrowed), which counts the recoloured copies

     private:
      // "knobcompression" 1 undoes the frame-delta coding of a square-framed strip in place;
      // 2 also reads its alpha plane from the zlib stream of the resource id + "alpha"
      // (throws "Cannot find requested resource (...)." without it); other values do
      // nothing.
      void DecompressKnobStrip(MXmlItem& item, MTexturedStyle& style, const MStringT<60>& id);
      // "changecontrast" (1 when absent) and "changebrightness" (0) on the red, green and
      // blue channels inside the clip rectangle of a 32-bit bitmap, then "changesaturation"
      // (0) and "multiplysaturation" (1). A value that is not a number is neutral, and
      // huge ones are held to +-65535 steps. True when contrast or brightness were applied.
      bool AdjustPixels(MXmlItem& item);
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
    // A single stretched image without corners in a style resized by 1.2 or more (or 0.8
    // or less) is marked for smooth scaling.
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

  // ---- Descriptors ---------------------------------------------------------------------
  // Controls that need more than one control painter, or a few measures besides. A missing
  // child element is read as an empty one: its painters take only what the descriptor's
  // element passes down. Loads throw what ControlPainter::Load throws.

  // "button", "captionbutton".
  class ButtonDescriptor {
   public:
    void Clear();
    // The painter from the child "image"; "contentmovex" and "contentmovey".
    void Load(MXmlItem& item, MTexturedStyle& style);

    ControlPainter m_Painter;
    int32_t m_ContentMoveX = 0;  // shift of the content while the button is clicked
    int32_t m_ContentMoveY = 0;
  };

  // "checkbox", "radiobutton".
  class CheckBoxDescriptor {
   public:
    void Clear();
    // The box from "image", the marks from "on", "off" and "grayed" (brought to this style's
    // pixels) and "contentspace"; type does not change what is read.
    void Load(MXmlItem& item, MTexturedStyle& style, MControlType::Enum type);

    ControlPainter m_Box;
    ControlPainter m_Checked;
    ControlPainter m_Unchecked;
    ControlPainter m_ThirdState;
    int32_t m_ContentSpace = 2;  // gap between the mark and the check box's content
  };

  // "hscrollbar", "vscrollbar".
  class ScrollBarDescriptor {
   public:
    void Clear();
    // The bar from "image", the locator from "locator", their dark forms from "imagedark"
    // and "locatordark" (deep copies of the bright ones when missing), all brought to this
    // style's pixels; then the measures, in style pixels.
    void Load(MXmlItem& item, MTexturedStyle& style);

    ControlPainter m_Bar;
    ControlPainter m_Locator;
    ControlPainter m_DarkBar;
    ControlPainter m_DarkLocator;
    MVector2DT<int> m_ArrowSize{16, 16};  // "arrowsize": the end buttons
    MVector2DT<int> m_MinimalLocatorSize{16, 16};  // the locator's image, at least 16 standard pixels
    int32_t m_Thickness = 12;  // "scrollbarsize"
  };

  // "tabset", "menubar".
  class TabSetDescriptor {
   public:
    void Clear();
    // The strip from "image", the items from "item" and "selecteditem".
    void Load(MXmlItem& item, MTexturedStyle& style);

    ControlPainter m_Strip;
    ControlPainter m_Item;
    ControlPainter m_SelectedItem;
  };

  // Reads the descriptors above and the captioned controls' painters from the elements of
  // definition ("button", "captionbutton", "checkbox", "radiobutton", "hscrollbar",
  // "vscrollbar", "tabset", "menubar", and "window", "panel", "control", "display",
  // "editor", "edit", "menu" with their captions), each cleared first. Throws what the
  // painters' loads throw; what was read before the failure stays.
  void LoadDescriptors(MXmlItem& definition);

  // The caption of type with caption type caption; null for a type without captions and
  // for caption "none". Borrowed from this style.
  CaptionDescriptor* GetCaptionDescriptor(MControlType::Enum type, MCaptionType::Enum caption);
  // The painters of a control type that carries a caption; null for other types.
  ControlWithCaptionPainter* GetCaptionedPainter(MControlType::Enum type);

  ButtonDescriptor m_Buttons[2];        // "button", "captionbutton"
  CheckBoxDescriptor m_CheckBoxes[2];   // "checkbox", "radiobutton"
  ScrollBarDescriptor m_ScrollBars[2];  // "hscrollbar", "vscrollbar"
  TabSetDescriptor m_TabSets[2];        // "tabset", "menubar"

  // The scroll bar's own handling with its end buttons as large as the descriptor's arrows:
  // the horizontal arrow width for an "hscrollbar", the vertical arrow height otherwise.
  int ProcessScrollBarMouseEvent(MScrollBar& bar, const MSystemEventParams& params) override;
  int GetScrollBarCursor(MScrollBar& bar, const MVector2DT<int>& position, MCursor** cursor) override;

  // Paints the title of control's caption over the strip; the caption painter calls it
  // last. The title has the room of the strip's placeholder (ControlCaptionInstance); a
  // caption panel made without one lends its room up to its first shown button. Nothing is
  // painted without a caption descriptor or a shown panel.
  virtual void PaintCaptionContent(MControl& control, MDrawer& drawer);
  // Paints control's caption content (or, without one, its caption text in the caption's
  // font) into title moved down by "captiontextoffset", clipped to it: centred with
  // "centertext"; white, or black on an inverted panel, with "captiontextcolorbw", else the
  // panel's text colour; its alpha scaled by the state's factor. Content taller than the
  // room grows it about its middle. The panel's inversion is set by the state's painter.
  // The control's font is the caption's meanwhile, and its capitals follow its caption
  // upper-case mark; both are given back after. An MException while painting is swallowed
  // (the title is left out).
  void PaintCaptionTitle(MControl& control, MDrawer& drawer, CaptionDescriptor& descriptor, MControl& panel,
                         MRectT<int> title);
  // A double click on a caption panel (the sender; its parent owns the caption): collapses
  // or opens a collapsable control; else maximises or restores a resizable top-level window
  // with the maximise option (unless Command is held); else restores a top-level window and
  // shrinks it to its minimal size.
  void OnCaptionClick(MOnClickParams& params);

  class ControlCaptionInstance : public MEventTarget {
   public:
    class MCaptionContentDummy;

    // The panel a style makes for a control's caption: an overlay over the strip (flag 38,
    // never a documentation section, its state never saved, kept by a partial teardown of
    // the control's children), laying its children out in one row. A left double click on
    // it raises m_OnCaptionClick with the panel as sender and is taken.
    class MCaptionPanel : public MPanel {
     public:
      // descriptor (borrowed, may be null) sizes the strip; a panel without one has no
      // placeholder.
      MCaptionPanel(MControl& control, CaptionDescriptor* descriptor);
      int Event(const MSystemEventParams& params) override;
      // The strip's side borders come on top of what the row needs.
      void PostProcessMinimalSize(MVector2DT<int>& size) override;

      CaptionDescriptor* m_Descriptor = nullptr;  // borrowed
      MCaptionContentDummy* m_Dummy = nullptr;    // borrowed: the first child, or null
      MEvent<MOnClickParams> m_OnCaptionClick;
    };

    // The room the caption title takes at the start of the row: as wide as the served
    // control's caption content (or text) in the caption's font, plus 8.
    class MCaptionContentDummy : public MPanel {
     public:
      MCaptionContentDummy(MCaptionPanel& panel, CaptionDescriptor* descriptor);
      // Only the width: see the class comment. The served control is the panel's parent.
      void GetMinimalClientAreaSize(int& width, int& height) override;
      // Measures itself first, then the base initialisation.
      void InitializeControl() override;

      CaptionDescriptor* m_Descriptor = nullptr;  // borrowed
    };

    // The control of one caption button; a spacer may follow it in the row.
    class MCaptionButtonControl : public MButton {
     public:
      MCaptionButtonControl(MCaptionPanel& panel, const MStringT<60>& id, const MContent& content);

      MCaptionPanel* m_Panel = nullptr;  // borrowed
      MSpacer* m_Spacer = nullptr;       // borrowed (a child of the panel); null until needed
    };

    // What a user caption button carries under kSpecialTag: the control made for it.
    struct SpecialCaptionButtonTag : MTaggedObject {
      MCaptionButtonControl* m_Control = nullptr;  // borrowed; null once the panel is gone
    };

    // "CCDE": the instance in its control's tag set (owned). "CSBC": a user button's
    // SpecialCaptionButtonTag (owned). A button control carries its MCaptionButton under
    // MCaptionButton::kControlTag ("CCBI", borrowed).
    static constexpr int32_t kInstanceTag = 0x45444343;
    static constexpr int32_t kSpecialTag = 0x43425343;

    // Builds the caption panel below control and the button controls in it, without a
    // descriptor (no placeholder, no geometry), then Update().
    explicit ControlCaptionInstance(MControl& control);
    // The panel made for descriptor (borrowed from the style), with its placeholder; the
    // buttons come with the first Update(style, control).
    ControlCaptionInstance(MControl& control, CaptionDescriptor& descriptor);
    // Deletes the panel with the button controls (unless the control took them with it); the
    // descriptions forget their controls and lose their kSpecialTag entries.
    ~ControlCaptionInstance() override;

    // Lays the strip out for the control's state: without a caption (type "none" or no
    // descriptor in style) the panel is hidden and kept. Else the panel goes to the
    // content borders of the descriptor, as wide as the control (collapsed: at least its
    // collapsed width) less the side borders and as high as the image less the top and
    // bottom borders; its row is rebuilt: placeholder, the user buttons in their order (a
    // spacer after a button asking for one, unless it is the first), "Collapse",
    // "Minimize", "Maximize", "Close". Existing button controls are reused.
    void Update(MTexturedStyle& style, MControl& control);
    // The row rebuilt as above without touching the panel's geometry or visibility.
    void Update();
    // Shows, hides or makes one button control in slot: hidden when show is false (false
    // returned). Otherwise an existing control takes content and is shown, or a new one is
    // made (handler of target on its change notification; user gives its options) and
    // true returned; in both cases it joins the row, with its spacer when spacer is set.
    bool ManageButton(MCaptionButtonControl*& slot, bool show, const MStringT<60>& id, const MContent& content,
                      MControl& target, void (MControl::*handler)(MOnNotifyParams&), bool spacer,
                      MCaptionButton* user);

    // Borrowed; null once the control destroyed it.
    MCaptionPanel* GetPanel() const { return m_Panel; }
    // The caption set-up of a control initialised under style: its instance (made when the
    // control has a caption descriptor, in the first free tag slot from slot 1, the double
    // click going to style's OnCaptionClick), then Update(style, control). Null when the
    // control has none and gets none (no descriptor, or every tag slot in use).
    static ControlCaptionInstance* Attach(MTexturedStyle& style, MControl& control);
    // The instance attached to control under kInstanceTag; null when there is none.
    static ControlCaptionInstance* Get(MControl& control);

   private:
    void Rebuild();
    void OnPanelDestroyed(MOnNotifyParams& params);
    // A right click on the panel goes to the control's caption handler.
    void OnPanelRightUp(MOnClickParams& params);
    void ForgetControls();

    MControl& m_Control;
    MCaptionPanel* m_Panel = nullptr;
    // The standard buttons, borrowed (children of the panel); null until first shown.
    MCaptionButtonControl* m_Close = nullptr;
    MCaptionButtonControl* m_Minimize = nullptr;
    MCaptionButtonControl* m_Maximize = nullptr;
    MCaptionButtonControl* m_Help = nullptr;  // never made: the help option shows no button here
    MCaptionButtonControl* m_Collapse = nullptr;
    int32_t m_Count = 0;  // buttons shown so far in the current rebuild
  };

  // ---- Value controls, lists and the whole definition ----------------------------------

  // "tracker", "vtracker", "progressbar": the track, the selected interval, the value button
  // at the track's end and the pointers at the values.
  class TrackerDescriptor {
   public:
    // Empties the four painters (see ControlPainter::Clear); the measures stay.
    void Clear();
    // The painters from "image", "selector", "valuebutton" and, with "enablepointer",
    // "pointer" (each made empty when missing), as drawn; then the measures.
    void Load(MXmlItem& item, MTexturedStyle& style);
    // Narrows track (inclusive) to the track proper and gives the value button's rectangle
    // ((0, 0, -1, -1) without one: not enabled, not asked for by withValueButton, or a
    // horizontal track narrower than 1.3 times the button), the pointer's size as drawn
    // ((0, 0) without pointer) and the pixels of value 0 (start) and 1 (end) along the
    // track's axis. A vertical button is at least 16 standard rows of control's window.
    void GetValuePositionRange(MControl& control, MRectT<int>& track, MVector2DT<int>& pointerSize,
                               MRectT<int>& buttonRect, int& start, int& end, char withValueButton);
    // Paints the track, the selected interval between the two values (ratios 0..1;
    // kNoValue for one that is missing: the interval then starts at the scale's start) and
    // the value button into rect; with pointers (never for a progress bar) the control's
    // own content next, then a pointer at each of its values. False when the content was
    // painted here. The drawer's clip rectangle is given back.
    bool Paint(MControl& control, MDrawer& drawer, double value1, double value2, MRectT<int> rect,
               MControlState::Set state, char withValueButton);
    static constexpr double kNoValue = 1.7e308;

    bool m_Vertical = false;  // the track runs from the bottom (0) to the top (1)
    ControlPainter m_Track;        // "image"
    ControlPainter m_Selected;     // "selector"
    ControlPainter m_ValueButton;  // "valuebutton"
    ControlPainter m_Pointer;      // "pointer"
    int32_t m_SelectorOverlay = 0;  // non-zero: the track is drawn whole under the interval
    int32_t m_BorderSize = 0;       // "bordersize": the value range's inset from the ends
    int32_t m_ValueBorderSize = 0;  // "valuebordersize": a further inset
    int32_t m_ResizePointerX = 1;   // "resizepointerx", "resizepointery": stretch the pointer
    int32_t m_ResizePointerY = 1;   //   across the track (read with the pointer only)
    bool m_EnableValueButton = false;
    bool m_EnablePointer = false;
  };

  // "knob", "rotator" and their variants inside controls, displays and editors: the frames
  // of the knob (or its centre frames for a value whose origin is the middle), a pointer on
  // a circle, an arc from the origin to the value, a background, a value button and the
  // two texts. The frame painters read the value and its origin from this descriptor, so
  // it is not copied.
  class RotatorDescriptor {
   public:
    RotatorDescriptor() = default;
    RotatorDescriptor(const RotatorDescriptor&) = delete;
    RotatorDescriptor& operator=(const RotatorDescriptor&) = delete;

    // Empties the frames, the centre frames, the pointer and the value button; the arc and
    // the background keep what they hold.
    void Clear();
    // Reads the descriptor: "image", "imagecenter" (with "hascenterimage") and "selector"
    // as drawn when present; "imagearc" (with "hasarc") and "imagebackground" (with
    // "hasbackground") brought to this style's pixels; the frames scaled to the style's size
    // (oversampled frames kept for enlarged styles with "enablemultiimage"); the texts'
    // fonts ("fontlabel": "large1" for rotators, else "bold") and colourisations (prefixes
    // "label" and "units"); with "enablevaluebutton" "valuebutton" at least 60 standard
    // pixels wide. Throws what ControlPainter::Load throws.
    void Load(MXmlItem& item, MTexturedStyle& style, char rotator);
    // Paints knob: the value button beside the knob, the background, the frame for the
    // value (the centre frames for a value whose origin is the middle), the arc, the
    // pointer, then the label in the upper half of the client area and the value text in
    // the lower. A knob square under one pixel (no frames, or a tiny style) draws no frame.
    // The char argument has no effect.
    void Paint(MTexturedStyle& style, MDrawer& drawer, MKnob& knob, char, MControlState::Set state);
    // The area left beside the knob square for the texts and the value button.
    MRectT<int> GetClientRect(MTexturedStyle& style, MControl& control);
    // Raises width and height to what the value text (when the knob shows it) and the
    // label need; the knob keeps "fontlabel" as its font afterwards.
    void GetKnobMinimalClientAreaSize(MKnob& knob, int& width, int& height);

    ControlPainter m_Image;        // "image": a strip of frames (or one image turned)
    ControlPainter m_CenterImage;  // "imagecenter"
    ControlPainter m_Pointer;      // "selector"
    ControlPainter m_Arc;          // "imagearc"
    ControlPainter m_Background;   // "imagebackground"
    ControlPainter m_ValueButton;  // "valuebutton"
    double m_BaseAngle = 0.7853981633974483;  // "baseangle": half the dead zone, radians
    double m_SelectorRatio = 0.5;  // "selectorratio": the pointer's distance from the centre
    int32_t m_ValueButtonOffsetX = 0;
    int32_t m_ValueButtonOffsetY = 0;
    bool m_Enabled = false;  // "enabled": a variant that replaces the main descriptor
    bool m_HasCenterImage = false;  // "hascenterimage" and an "imagecenter" element
    bool m_HasArc = false;
    bool m_HasBackground = false;
    bool m_EnableValueButton = false;
    bool m_EnablePointer = false;
    bool m_EnableMultiImage = false;
    bool m_EnableRotation = false;  // the frame painters turn one image by the value
    bool m_CenterText = true;
    bool m_UpperCaseName = true;
    double m_Value = 0;  // written when painted: the frame painters' value and origin
    double m_Start = 0;
    MStdFont::Enum m_FontLabel = MStdFont::Bold;
    MStdFont::Enum m_FontUnits = MStdFont::Normal;
    ColorizationSettings m_LabelColorization;
    ColorizationSettings m_UnitsColorization;
    uint8_t m_ValueAlpha = 255;
    int32_t m_ValueLightness = 0;
  };

  // "controlcheckbox": the check marks of list and tree items.
  struct ControlCheckBoxDescriptor {
    MAlphaMask m_On;
    MAlphaMask m_Off;
    MAlphaMask m_Grayed;
    uint8_t m_Alpha = 255;
  };

  // What the metrics and the inversion of a control type are taken from.
  struct ControlTypeDescriptor {
    int32_t m_BorderX = 0;
    int32_t m_BorderY = 0;
    int32_t m_ContentOffsetX = 0;
    int32_t m_ContentOffsetY = 0;
    bool m_InvertClicked = false;
    ControlPainter* m_Painter = nullptr;  // borrowed: decides the inversion; null for none
  };

  // Builds every painter and descriptor from definition (the pack's "mstyle" root), in
  // the order below, then the per-type table. A missing element is read as an empty one
  // (and stays in definition); "display", "editor", "value" and "selector" stand in from
  // "control" and "edit" when missing, a "vtracker" without attributes or children is
  // "tracker" turned a quarter, and a knob or rotator variant is used only when its
  // element says "enabled". Throws MException "Could not find required attribute (...)."
  // for a "controlcheckbox" without its three icons and for an "image" without "id"; what
  // was loaded before the failure stays, and the per-type table is left as it was.
  void LoadDefinition(MXmlItem& definition);
  // The picture of the pack resource name for an image element (LoadStyleBitmap, not
  // scaled): during LoadDefinition each resource is decoded once, whatever the number of
  // "image" elements of the definition that name it, and kept here until the last of them
  // has taken it; outside it every call decodes. Throws what LoadStyleBitmap throws.
  std::shared_ptr<MBitmap> GetStylePicture(const MStringT<60>& name);
  // The table entry of a control type; an index outside the types gives the empty entry.
  const ControlTypeDescriptor& GetControlTypeDescriptor(MControlType::Enum type) const;

  ControlPainter m_Value;     // "value"
  ControlPainter m_Selector;  // "selector"
  // Borrowed, into this style: "display" or "control", "editor" or "control", "value" or
  // the body of "edit", "selector" or the body of "edit". Null until loaded.
  ControlWithCaptionPainter* m_DisplayPainter = nullptr;
  ControlWithCaptionPainter* m_EditorPainter = nullptr;
  ControlPainter* m_ValuePainter = nullptr;
  ControlPainter* m_SelectorPainter = nullptr;
  TrackerDescriptor m_Trackers[3];  // "tracker", "vtracker", "progressbar"
  RotatorDescriptor m_Rotators[2];  // "rotator", "knob"
  // Per kind (rotator, knob) and container (control, display, editor): the variants, and
  // the descriptor each container's knobs are painted with (a variant or the main one).
  RotatorDescriptor m_RotatorsInContainer[2][3];
  RotatorDescriptor* m_RotatorsForContainer[2][3] = {};
  ControlCheckBoxDescriptor m_ControlCheckBox;
  ControlPainter m_ListSelector;      // "listcontrol": "selector"
  ControlPainter m_ListSelectedItem;  // "listcontrol": "selecteditem"
  ControlPainter m_MenuSelector;      // "menu": "selector"
  ControlPainter m_MenuSelectedItem;  // "menu": "selecteditem"
  int32_t m_TreeParentCrossOffset = 3;  // "treecontrol": "parentcrossoffset"
  bool m_TreeInvertLineColor = false;   // "treecontrol": "invertlinecolor"
  ControlPainter m_SplitterVImage;  // "splitter": "vimage"
  ControlPainter m_SplitterHImage;  // "splitter": "himage"
  ControlTypeDescriptor m_ControlTypes[kControlTypeCount];

  // The main "rotator" descriptor for a control of type "rotator", else the main "knob".
  void GetKnobMinimalClientAreaSize(MKnob& knob, int& width, int& height) override;
  // The "tracker" descriptor's ratio of position: (position - start) / (end - start) over
  // the control's track; 0 on a track too short for its borders and pointer.
  double GetTrackerRatio(MTracker& tracker, int position) override;
  // The value buttons of the "tracker" and "vtracker" descriptors over the control's track.
  MRectT<int> GetTrackerButtonArea(MTracker& tracker) override;
  MRectT<int> GetVTrackerButtonArea(MVTracker& tracker) override;

  // The control that shows button in control's caption; null when there is none.
  MControl* GetCaptionButtonControl(MControl& control, MCaptionButton& button) override;

  // ---- Backgrounds (MTexturedStyleBackground.cpp) ---------------------------------------

  // SetupControlInversion.
  void PreparePainting(MControl& control) override;
  // The control's inverted flag from the painter that decides it for its state: the value
  // button of a knob's or rotator's descriptor, else the painter of its type's table entry;
  // a type without one copies its parent's flag (cleared without a parent). A caption panel
  // keeps its own.
  void SetupControlInversion(MControl& control);
  // The control's background by its type, in its paint rectangle and state: the captioned
  // painters (a resizable top-level window also gets its resize grip), the button, check
  // box, tracker, progress bar, knob and scroll bar compositions, the value, selector, tab
  // set and menu bar painters; nothing for empty, nobackground, static and unknown types.
  void PaintBackground(MControl& control, MDrawer& drawer) override;
  // A splitter's grip into rect: "vimage" for a vertical splitter, else "himage", in the
  // drawer's state with the clicked bit taken from pressed.
  void PaintSplitter(MControl& control, MDrawer& drawer, MRectT<int> rect, MOrientation::Enum orientation,
                     char pressed) override;
  // The two values a tracker is painted with: kNoValue for both without a value, kNoValue
  // and the value's visual ratio with one, the ratios of both values of an interval tracker.
  static void GetTrackerValues(MControl& control, double& first, double& second);
  // The descriptor a knob or rotator is painted with: the variant of its container (a
  // control, display or editor) when there is one, else the main descriptor.
  RotatorDescriptor& GetRotatorDescriptor(MControl& control);

  // ---- Control set-up and item painting (MTexturedStyleSetup.cpp) ---------------------

  // Both rectangles by type: a tracker with the value button on (style and control) gets
  // its button area, a knob or rotator the client rectangle of its main descriptor; an
  // empty button area and every other type the base style's set-up. A clicked "button" or
  // "captionbutton" moves its content by the descriptor's content move. Then both are
  // moved by the type's content offset.
  void SetupControlClientArea(MControl& control, MRectT<int>& client, MRectT<int>& content) override;
  // Without a caption descriptor (0, 2 x border y); with one the caption height plus the
  // border y (only the caption with "backgroundundercaption"), as wide as the caption
  // panel's minimal width (0 without a panel).
  MVector2DT<int> GetCollapsedControlSize(MControl& control) override;
  // Knobs and rotators: the client size with the converted border on every side, beside
  // (value button) or within the knob square. Scroll bars: at least the bar's normal
  // painter and thickness. Others: the frame (the window border for a control shown as a
  // window) and the caption; a progress bar at least its image painter's normal size.
  MVector2DT<int> ClientAreaSizeToSize(MControl& control, MVector2DT<int> clientSize, int flags) override;
  // The caption instance of a captioned control (ControlCaptionInstance::Attach); for a
  // control without a descriptor an existing instance only updates (hiding its strip).
  void InitControl(MControl& control) override;
  // Takes down control's caption instance: the caption buttons lose their links (last to
  // first), the panel is deleted, then the instance. Harmless without one.
  void DestroyControl(MControl& control) override;
  // The style takes no events.
  int Event(MControl&, const MSystemEventParams&) override { return 0; }
  // The "controlcheckbox" mark of the check state (third state "icongrayed", checked
  // "iconon", else "iconoff") centred in rect, in the drawer's shape colour at the
  // descriptor's alpha scaled by the drawer state's alpha factor.
  void PaintControlCheck(MControl& control, MDrawer& drawer, MListItemState::Set state,
                         const MRectT<int>& rect) override;
  // A row of a list or menu (the "menu" painters for a control of type "menu", else the
  // "listcontrol" ones): the "selecteditem" painter when selected, the "selector" one when
  // focused, both in the drawer's state less enabled for a disabled row. A row neither
  // selected nor focused paints nothing and gives the control back its saved inversion;
  // otherwise the selected-item painter of the control's state decides it.
  void PaintControlItem(MControl& control, MDrawer& drawer, const MRectT<int>& rect, MListItemState::Set state,
                        char focused) override;
  // The circle of a tree item's children, radius (width + 1) / 2 - 2 about rect's centre:
  // plain, a contrast fill with a line-coloured ring; else a line-coloured disc with a
  // contrast cross through (x, y), "parentcrossoffset" in from rect's sides.
  void PaintTreeControlParentCross(MControl& control, MDrawer& drawer, const MRectT<int>& rect, int x, int y,
                                   char plain) override;
  // One line in the control's shape colour (black or white by its brightness with
  // "invertlinecolor").
  void PaintTreeControlLine(MControl& control, MDrawer& drawer, int x1, int y1, int x2, int y2) override;
  // The "selecteditem" or "item" painter of the tab-set descriptor in the drawer's state;
  // the painter then decides the control's inversion.
  void PaintTabSetButton(MControl& control, MDrawer& drawer, MRectT<int> rect, char selected) override;
  // As a tab-set button with the menu-bar descriptor; a disabled entry in the disabled state.
  void PaintMenuBarItem(MControl& control, MDrawer& drawer, MRectT<int> rect, char selected,
                        char enabled) override;

 private:
  // Replaces the pack by the one in the file at path; throws what opening and loading throw.
  void LoadPack(const MStringT<60>& path);
  void PaintResizeGrip(MControl& control, MDrawer& drawer, const MRectT<int>& rect);
  void PaintCheckBox(MControl& control, MDrawer& drawer, const MRectT<int>& rect, MControlState::Set state);
  void PaintScrollBar(MControl& control, MDrawer& drawer, const MRectT<int>& rect, MControlState::Set state);
  // The end-button size the scroll bar's own handling is given.
  int ScrollBarArrowSize(MScrollBar& bar) const;
  // "window", "panel", "control", "display", "editor", "edit", "menu".
  ControlWithCaptionPainter m_Captioned[7];
  MXmlItem m_Configuration;
  MStringT<60> m_StyleName;  // the configuration's "Style"
  double m_DPIFactor = 1.0;
  std::vector<MTexturedStyle*> m_DPICopies;  // owned
  void DeleteDPICopies();
  const MResourceLibrary* m_PackTaken = nullptr;  // the pack whose definition was taken
  // During LoadDefinition: the "image" elements of the definition that name each resource
  // (by its name's UTF-8), and the pictures decoded for them that elements still to load
  // will take, with how many of those are left.
  struct PendingPicture {
    std::shared_ptr<MBitmap> m_Picture;
    int m_NamingsLeft = 0;
  };
  std::unordered_map<std::string, int> m_PictureNamings;
  std::unordered_map<std::string, PendingPicture> m_PendingPictures;
};
