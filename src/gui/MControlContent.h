#pragma once
// MControlContent: the base of every control that shows one MContent (statics, labels,
// buttons, value controls). The content is kept under the control's own recursive lock,
// because painting reads it while code on the GUI thread may replace it.
//
// MControlWithForwardGenerateDocCallback<Base>: a content control whose owner takes part
// in the documentation run through two events.
//
// Threads: [main-thread], except that the content is read and replaced under m_ContentLock.
#include <cstdint>

#include "gui/MContent.h"
#include "gui/MControl.h"
#include "kernel/MLock.h"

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

  MContent m_Content;
  MLock m_ContentLock;
  // A text shown rotated instead of the content; empty: none.
  MStringT<60> m_VerticalText;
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
