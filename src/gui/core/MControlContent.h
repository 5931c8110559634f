#pragma once
// MControlContent: the base of every control that shows one MContent (statics, labels,
// buttons, value controls). The content is kept under the control's own recursive lock,
// because painting reads it while code on the GUI thread may replace it.
//
// MControlWithForwardGenerateDocCallback<Base>: a content control whose owner takes part
// in the documentation run through two events.
//
// Instead of the content a control can show a vertical text: it is rendered once, with the
// font of the control's style, into an alpha mask turned a quarter, and that mask then
// becomes the content (at the next measuring or painting after SetVerticalText).
//
// Measuring uses the drawer the window's renderer lends for the control, or else a style
// drawer of its own over the style of the control's window, carrying the control's state
// and text shadow.
//
// Threads: [main-thread], except that the content is read and replaced under m_ContentLock,
// which is recursive: painting and measuring hold it while PreparePainting and GetContent
// take it again.
#include <cstdint>
#include <optional>

#include "graphics/MAlphaMask.h"
#include "graphics/MDrawerUsingStyle.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "kernel/MLock.h"

class MRenderer;

// The drawer a control measures with: the one the window's renderer lends for the control
// (handed back at the end of the scope), else a style drawer of its own carrying the
// control, its state, its window's style and its text shadow.
class MControlMeasuringDrawer {
 public:
  explicit MControlMeasuringDrawer(MControl& control);
  ~MControlMeasuringDrawer();
  MControlMeasuringDrawer(const MControlMeasuringDrawer&) = delete;
  MControlMeasuringDrawer& operator=(const MControlMeasuringDrawer&) = delete;

  MDrawer& Get() { return m_Lent ? *m_Lent : *m_Own; }

 private:
  MControl& m_Control;
  MRenderer* m_Renderer = nullptr;
  MDrawer* m_Lent = nullptr;
  std::optional<MDrawerUsingStyle<MDrawer>> m_Own;
};

class MDrawer;

class MControlContent : public MControl {
 public:
  // A control below parent showing content (shared).
  MControlContent(MControl& parent, const MStringT<60>& id, const MContent& content);
  // As above; a null parent gives a window.
  MControlContent(MControl* parent, const MStringT<60>& id, const MContent& content);

  // Lets a derived control complete a content given to it; nothing here.
  virtual void InitContent(MContent& content) { (void)content; }
  // The content to show at a client size (a shared copy, taken under the lock); here always
  // the content, whatever drawer and size.
  virtual MContent GetContent(MDrawer* drawer, const MVector2DT<int>& size);
  // The content member itself; hold the lock while using it.
  virtual MContent& GetContentRef() { return m_Content; }

  // [main-thread] Under the lock: shares content, lets InitContent complete it; repaints.
  void SetContent(const MContent& content);
  // As SetContent without the repaint.
  void SetContentUnsafe(const MContent& content);
  MSynchronizer& GetContentLock() { return m_ContentLock; }

  // [main-thread] Centres the control in its layout cell (layout ratio x 100, placement
  // "center,center") and its text on one line in both directions (text flags 1, 8, 16). The
  // content's data is made unique first (a copy when shared, default data when there is
  // none), so a content shared with other controls stays as it was. No repaint; meant for
  // while the control is being built, so the lock is not taken.
  void SetCenteredLabel();
  // [main-thread] Under the lock: text is shown turned a quarter instead of the content,
  // reading upwards when rotateLeft is non-zero. The content is replaced at the next
  // measuring or painting; an empty text stops further replacing, but a content already
  // replaced stays until SetContent. No repaint.
  void SetVerticalText(MStringT<60> text, char rotateLeft);
  // [main-thread] Under the lock: when there is a vertical text whose mask is not rendered
  // yet, renders it with the style's font for the control's standard font and state and
  // makes the mask, tinted "shape", the content. Nothing otherwise (nor without a font).
  void PreparePainting();

  // The control's attributes, then the content attributes into the content (made unique).
  // Throws what the two readers throw.
  void LoadDefinition(MXmlItem& item) override;
  // The style's release, then the vertical text's mask is dropped so that the next style's
  // font renders it again.
  void DeInitializeStyle() override;
  // Under the lock, with the measuring drawer: a plastic control's content's minimal width
  // and height (its longest word), otherwise the content's natural size.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // Under the lock, with the measuring drawer: the content's width for the client height
  // size (vertical set), else its height wrapped at the client width size.
  int GetPlasticClientSize(char vertical, int size) override;
  // Types above "nobackground": the style paints the background. "empty" and
  // "nobackground" paint nothing unless the control is inverted (flag 94); then its
  // effective size is filled, alpha-blended, with BrightenedShape of the drawer's "shape".
  // True: the content is painted next.
  bool PaintBackground(MDrawer& drawer) override;
  // Paints the content for the client size into the client rectangle, with the content
  // alpha, clipped to the client rectangle within the drawer's clip (restored afterwards).
  // Nothing when the two do not meet.
  void Paint(MDrawer& drawer) override;

  // The fill colour of an inverted control without background made from the style's
  // "shape" colour: a dark colour is stretched until its brightest component is 255, a
  // bright one (a component of 128 or more) becomes black, black becomes white; the alpha
  // stays.
  static MColor BrightenedShape(MColor shape);

  MContent m_Content;
  MLock m_ContentLock;
  // A text shown rotated instead of the content; empty: none.
  MStringT<60> m_VerticalText;
  // The rendering of m_VerticalText; empty until the next measuring or painting after a
  // change of the text or the style.
  MAlphaMask m_VerticalTextMask;
  // Non-zero: the vertical text reads from bottom to top.
  char m_RotateLeft = 1;
  // The alpha the content is painted with.
  uint8_t m_ContentAlpha = 255;
};

template <class Base>
class MControlWithForwardGenerateDocCallback : public Base {
 public:
  // The content control with an empty content.
  MControlWithForwardGenerateDocCallback(MControl& parent, const MStringT<60>& id) : Base(parent, id, MContent()) {}
  MControlWithForwardGenerateDocCallback(MControl* parent, const MStringT<60>& id) : Base(parent, id, MContent()) {}

  // The control's own preparation, then OnPrepareGenerateDoc at once, naming the control.
  void PrepareGenerateDoc() override {
    Base::PrepareGenerateDoc();
    m_OnPrepareGenerateDoc.ExecuteImmediately(MOnNotifyParams{nullptr, static_cast<MControl*>(this), 0});
  }
  // OnForwardGenerateDoc at once with the control and context; true when a handler ran.
  bool ForwardGenerateDoc(MDocumentationContext& context) override {
    MOnItemParams<MDocumentationContext*> params;
    params.m_Sender = static_cast<MControl*>(this);
    params.m_Item = &context;
    return m_OnForwardGenerateDoc.ExecuteImmediately(params);
  }

  MEvent<MOnNotifyParams> m_OnPrepareGenerateDoc;
  MEvent<MOnItemParams<MDocumentationContext*>> m_OnForwardGenerateDoc;
};
