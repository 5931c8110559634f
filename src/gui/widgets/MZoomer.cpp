/*
 * Keeps a visible window, m_Start and m_VisibleSize, within a range and mirrors it on a scroll bar
 * and zoom buttons. Setters, zoom methods and loaders write their raw values first and leave the
 * limits to Actualise, which clamps them, converts them to scroll bar units, enables the buttons
 * and, if asked, notifies. Moves of the bar come back through OnScroll, which turns units into a
 * start and runs Actualise again. The window and the lock are read and written through storage
 * cells that may point at the owner's variables, and ApplyStorage decides when such a cell is
 * rebound. The bar and the buttons can be null, so code outside their own handlers tests them
 * before use.
 */
#include "gui/widgets/MZoomer.h"

#include <cmath>

#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MScrollBar.h"
#include "io/MXmlItem.h"

namespace {

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// Smaller sizes than this count as equal when the buttons' states are decided.
constexpr double kTiny = 2.3e-308;

// Applies a storage to a cell whose own number is own: bind to the storage's outside
// number, store the value it carries, or go back to own. True when the binding or the
// value in use changed.
template <class T, class S>
bool ApplyStorage(MTypeStorage<T, S>& cell, T& own, const MTypeStorage<T, S>& given) {
  if (!given.IsOwnNumber()) {
    // Giving the same outside variable again counts as no change even if its value is new, so the
    // setters then skip Actualise. A value the owner writes there itself is picked up by the next
    // Actualise.
    if (cell.GetPointer() == given.GetPointer()) return false;
    cell = MTypeStorage<T, S>(given.GetPointer());
    return true;
  }
  if (given.IsChanged()) {
    // The raw value is compared before and after, so setting the value already in use returns
    // false and the caller neither recalculates nor notifies.
    const T before = cell.GetRaw();
    cell.Set(given.Get());
    return cell.GetRaw() != before;
  }
  if (cell.GetPointer() == &own) return false;
  // The outside value is not copied into own: with own at 0.2 and the outside number at 0.7, the
  // cell reads 0.2 again.
  cell = MTypeStorage<T, S>(&own);
  return true;
}

MButton::ClickHandler Handler(MZoomer* zoomer, void (MZoomer::*method)(MOnClickParams&)) {
  return MButton::MakeClickHandler(zoomer, method);
}

}  // namespace

MZoomer::MZoomer(MControl& parent, const MStringT<60>& id, MOrientation::Enum orientation, double minimum,
                 double maximum, MSet<char> buttons, double minimalPageSize)
    : MControl(parent, id), m_Minimum(minimum), m_Maximum(maximum), m_MinimalPageSize(minimalPageSize) {
  // m_Start and m_VisibleSize point at these own numbers from their initialisers, so writing here
  // sets the window to the whole range. It has to come before Actualise, which would otherwise
  // clamp the defaults 0 and 1 instead.
  m_OwnStart = minimum;
  m_OwnVisibleSize = maximum - minimum;
  m_Flags.Set(MControlFlag::kTabStop, false);
  m_ControlType = MControlType::Empty;
  MakeParts(orientation, buttons);
  Actualise(0);
}

MZoomer::MZoomer(MControl& parent, const MStringT<60>& id) : MControl(parent, id) {
  m_Flags.Set(MControlFlag::kTabStop, false);
  m_ControlType = MControlType::Empty;
}

MButton* MZoomer::CreateButton(MControl& owner, char horizontal, const MStringT<60>& id, MStdIcon::Enum icon,
                               const MButton::ClickHandler& handler, char* switchState) {
  MContent content(icon, MSet<unsigned char>());
  MContentData& data = content.GetWritable();
  const int axis = horizontal ? 0 : 1;
  data.m_BorderSize[axis] = 4;
  data.m_ContentFlags |= horizontal ? MContentData::kBorderX : MContentData::kBorderY;
  // A switch is constructed with its state pointer in the place where a plain button takes its
  // handler, so its handler is added separately on the next line.
  MButton* button = switchState ? new MButton(owner, id, content, switchState) : new MButton(owner, id, content, handler);
  if (switchState) button->m_OnClick.AddHandler(handler);
  button->m_ControlType = MControlType::NoBackground;
  button->SetControlFlag(MControlFlag::kTabStop, false);
  button->SetControlFlag(MControlFlag::kUseParentHelp, true);
  button->m_LayoutPlacement = 0;  // "center,center"
  if (switchState) button->SetSecondaryContentColor(MStdColor::Red);
  // Each button gets a side layout of its own, so the order of the calls decides the order of the
  // buttons along the bar.
  auto* layout = new MLayoutSide(owner, horizontal ? MSide::Right : MSide::Bottom);
  layout->Add(*button);
  return button;
}

void MZoomer::MakeParts(MOrientation::Enum orientation, MSet<char> buttons) {
  // The numbers 0, 100, 0 and 10 are provisional. The bar works in units of the range only after
  // Actualise, which both callers run after MakeParts.
  m_ScrollBar = new MScrollBar(*this, MStringT<60>("ScrollBar"), orientation, 0, 100, 0, 10);
  m_ScrollBar->SetControlFlag(MControlFlag::kUseParentHelp, true);
  SetClientLayout(m_ScrollBar);
  m_ScrollBar->m_OnChange.Add(this, &MZoomer::OnScroll);
  const char horizontal = orientation == MOrientation::Horizontal;
  // The set is read as a bit mask to match the Buttons values: the elements 0, 1, 2, 3 give the
  // bits 1, 2, 4, 8, which is 15 and makes all four buttons.
  const unsigned bits = static_cast<unsigned char>(buttons.GetBits());
  auto icon = [](const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(MStringT<60>(name))); };
  if (bits & kZoomDefault)
    m_ZoomDefaultButton = CreateButton(*this, horizontal, MStringT<60>("ZoomDefault"), icon("zoomdefault"),
                                       Handler(this, &MZoomer::OnZoomDefaultHandler), nullptr);
  if (bits & kZoomOut)
    m_ZoomOutButton = CreateButton(*this, horizontal, MStringT<60>("ZoomOut"), icon("zoomout"),
                                   Handler(this, &MZoomer::OnZoomOutHandler), nullptr);
  if (bits & kZoomIn)
    m_ZoomInButton = CreateButton(*this, horizontal, MStringT<60>("ZoomIn"), icon("zoomin"),
                                  Handler(this, &MZoomer::OnZoomInHandler), nullptr);
  // The lock button receives the address of the lock itself, so a click changes the value IsLocked
  // reads. That address goes stale when m_Locked is bound elsewhere, which is why SetLocked hands
  // the button a new one.
  if (bits & kZoomLock)
    m_ZoomLockButton = CreateButton(*this, horizontal, MStringT<60>("ZoomLock"), icon("lock"),
                                    Handler(this, &MZoomer::OnZoomLockHandler), m_Locked.GetPointer());
}

double MZoomer::GetScale() const {
  const double range = m_Maximum - m_Minimum;
  // The tiny-range case keeps the division away from zero. Otherwise a range of 1 gives 1073741823
  // units per value and a range of 10 gives 107374182.3.
  return std::fabs(range) < 1e-10 ? kUnits - 1.0 : (kUnits - 1.0) / range;
}

void MZoomer::Actualise(char notify) {
  const double range = m_Maximum - m_Minimum;
  // When the minimal page size exceeds the range, it wins.
  m_VisibleSize.Set(std::fmax(m_MinimalPageSize, std::fmin(range, m_VisibleSize.Get())));
  // Runs after the size is settled, because the upper limit depends on it. With the range 0 .. 1
  // and size 0.25, a start of 0.9 becomes 0.75. If the size exceeds the range, that limit falls
  // below the minimum and the outer fmax picks the minimum.
  m_Start.Set(std::fmax(m_Minimum, std::fmin(m_Maximum - m_VisibleSize.Get(), m_Start.Get())));
  if (m_ScrollBar) {
    const double t = GetScale();
    // fmax and fmin drop a NaN, so a range of infinities still gives a valid page.
    const double page = std::fmin(std::floor(std::fmax(t * m_VisibleSize.Get(), 1.0) + 0.5), static_cast<double>(kUnits));
    // The page is rounded but the position truncated, then held to kUnits - page so that the page
    // fits on the bar. For the range 0 .. 1, start 0.5 and size 0.25 give page 268435456 and
    // position 536870911.
    const double position = std::fmin(std::fmax(std::trunc((m_Start.Get() - m_Minimum) * t), 0.0), kUnits - page);
    m_ScrollBar->SetAll(0, kUnits - 1, static_cast<int>(position), static_cast<int>(page), 0);
  }
  const bool locked = IsLocked();
  const double size = m_VisibleSize.Get();
  // The clamp above leaves a fully zoomed-in size exactly equal to the minimal page size, so this
  // comparison turns the button off there. The lock disables zooming in, out and to default, but
  // leaves the scroll bar alone.
  if (m_ZoomInButton) m_ZoomInButton->SetEnabled(size > m_MinimalPageSize + kTiny && !locked);
  const bool canZoomOut = size < m_Maximum - kTiny - m_Minimum && !locked;
  if (m_ZoomOutButton) m_ZoomOutButton->SetEnabled(canZoomOut);
  if (m_ZoomDefaultButton) m_ZoomDefaultButton->SetEnabled(canZoomOut);
  if (!notify) return;
  // Runs last, so listeners find the window, the bar and the buttons already in agreement. The
  // linked control is repainted after the handlers have had their turn.
  ExecuteOnChangeImmediately();
  if (m_LinkedControl) m_LinkedControl->Invalidate();
}

// All four values are stored before the single clamp. Moving from 0 .. 1 to 100 .. 200 with start
// 150 would lose the start if it were limited against the old range.
void MZoomer::SetAll(double minimum, double maximum, double start, double visibleSize, char notify) {
  m_Minimum = minimum;
  m_Maximum = maximum;
  m_Start.Set(start);
  m_VisibleSize.Set(visibleSize);
  Actualise(notify);
}

void MZoomer::SetPageSize(MTypeStorage<double, double> size, char notify) {
  if (ApplyStorage(m_VisibleSize, m_OwnVisibleSize, size)) Actualise(notify);
}

void MZoomer::SetPosition(MTypeStorage<double, double> start, char notify) {
  if (ApplyStorage(m_Start, m_OwnStart, start)) Actualise(notify);
}

void MZoomer::SetLocked(MTypeStorage<char, char> lock, char notify) {
  if (ApplyStorage(m_Locked, m_OwnLocked, lock)) Actualise(notify);
  if (!m_ZoomLockButton) return;
  m_ZoomLockButton->m_Switchable = true;
  // Done even when ApplyStorage reports no change, so the button is bound to the lock in use after
  // every call.
  m_ZoomLockButton->SetSwitchState(MTypeStorage<char, char>(m_Locked.GetPointer()));
  m_ZoomLockButton->Invalidate();
}

void MZoomer::RequestZoom(MEvent<MOnNotifyParams>& request) {
  MOnNotifyParams params;
  // The parameters carry only the sender, so a handler gets the zoom bar from there and reads or
  // sets its values through it.
  params.m_Sender = this;
  request.ExecuteImmediately(params);
}

void MZoomer::ZoomIn(char notify, char force) {
  if (!MayZoom(force)) return;
  const double f = m_ZoomFactor;
  if (m_DelegatedZoom) {
    // Read before the request because the handler changes the visible size. With start 2 and size
    // 4, a handler that sets size 2 leads to start 3, so the centre stays at 4. A start set by the
    // handler is overwritten.
    const double s0 = m_Start.Get(), z0 = m_VisibleSize.Get();
    RequestZoom(m_OnZoomIn);
    // The centre stays where it was.
    m_Start.Set(s0 + (z0 - m_VisibleSize.Get()) * 0.5);
  } else {
    // Needs the old size, so it must precede the next line. With factor 0.8, start 0 and size 1
    // become start 0.1 and size 0.8, centred on 0.5 as before.
    m_Start.Set(m_Start.Get() + (0.5 - f * 0.5) * m_VisibleSize.Get());
    m_VisibleSize.Set(m_VisibleSize.Get() * f);
  }
  Actualise(notify);
}

void MZoomer::ZoomOut(char notify, char force) {
  if (!MayZoom(force)) return;
  const double f = m_ZoomFactor;
  if (m_DelegatedZoom) {
    const double s0 = m_Start.Get(), z0 = m_VisibleSize.Get();
    RequestZoom(m_OnZoomOut);
    m_Start.Set(s0 + (z0 - m_VisibleSize.Get()) * 0.5);
  } else {
    const double z = m_VisibleSize.Get() / f;
    // z is the enlarged size and z * (1 - f) the growth, half of which goes to each side. Start
    // 0.1 and size 0.8 go back to start 0 and size 1, undoing one ZoomIn. Near the ends of the
    // range Actualise shifts the window inside, and the centre then moves.
    m_Start.Set(m_Start.Get() - z * 0.5 * (1 - f));
    m_VisibleSize.Set(z);
  }
  Actualise(notify);
}

void MZoomer::ZoomInAtPos(double x, char notify, char force) {
  if (!MayZoom(force)) return;
  if (m_DelegatedZoom) {
    RequestZoom(m_OnZoomIn);
    return;
  }
  const double f = m_ZoomFactor;
  // Shrinks the distance from x to the start by the same factor as the size, so x keeps its
  // relative place. With x = 0.25, start 0 and size 1 become 0.05 and 0.8, and x is still a
  // quarter of the way in.
  m_Start.Set((m_Start.Get() - x) * f + x);
  m_VisibleSize.Set(m_VisibleSize.Get() * f);
  Actualise(notify);
}

void MZoomer::ZoomOutAtPos(double x, char notify, char force) {
  if (!MayZoom(force)) return;
  if (m_DelegatedZoom) {
    RequestZoom(m_OnZoomOut);
    return;
  }
  const double f = m_ZoomFactor;
  m_VisibleSize.Set(m_VisibleSize.Get() / f);
  // The inverse of the step in ZoomInAtPos: with x = 0.25, start 0.05 and size 0.8 return to 0 and
  // 1. The start formula does not use the size, so the order of these two lines is free.
  m_Start.Set((m_Start.Get() - x) / f + x);
  Actualise(notify);
}

void MZoomer::Scroll(int steps, char notify) {
  if (!m_ScrollBar) return;
  // Widened before the sign change, because negating the lowest int would overflow.
  const long long count = steps < 0 ? -static_cast<long long>(steps) : steps;
  for (long long i = 0; i < count; ++i) {
    // Step and position are read afresh in each pass, since with notify the previous pass has gone
    // through OnScroll and Actualise, which set the bar again.
    const long long step = m_ScrollBar->GetStep();
    const long long target = m_ScrollBar->GetPosition() + (steps < 0 ? step : -step);
    // A step that does not move the bar leaves the rest without effect too.
    if (!m_ScrollBar->SetPosition(m_ScrollBar->Clamp(target), notify)) break;
  }
}

void MZoomer::OnScroll(MOnNotifyParams&) {
  // The reverse of the conversion in Actualise: unit 0 gives the minimum and unit kUnits - 1 the
  // maximum. Halfway on a range of 0 .. 10 gives a start of about 5, which Actualise then limits
  // to maximum minus visible size.
  m_Start.Set(m_Minimum + m_ScrollBar->GetPosition() * (1.0 / (kUnits - 1.0)) * (m_Maximum - m_Minimum));
  Actualise(1);
}

void MZoomer::OnZoomInHandler(MOnClickParams&) { ZoomIn(1, 0); }

void MZoomer::OnZoomOutHandler(MOnClickParams&) { ZoomOut(1, 0); }

void MZoomer::OnZoomDefaultHandler(MOnClickParams&) {
  // Tests the lock itself because this path sets the window directly and does not pass through
  // MayZoom.
  if (IsLocked()) return;
  m_VisibleSize.Set(m_Maximum - m_Minimum);
  m_Start.Set(m_Minimum);
  Actualise(1);
}

void MZoomer::OnZoomLockHandler(MOnClickParams&) { Actualise(0); }

void MZoomer::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  // GetAttribute takes no key and relies on the HasAttribute call just before it, so each pair
  // must stay together. The orientation matters only if the parts are made below.
  const bool vertical = !item.HasAttribute(Key("vertical")) || item.GetAttribute().GetInt8() != 0;
  if (item.HasAttribute(Key("mmin"))) m_Minimum = item.GetAttribute().GetDouble();
  if (item.HasAttribute(Key("mmax"))) m_Maximum = item.GetAttribute().GetDouble();
  if (item.HasAttribute(Key("minpagesize"))) m_MinimalPageSize = item.GetAttribute().GetDouble();
  if (item.HasAttribute(Key("pagesize"))) m_VisibleSize.Set(item.GetAttribute().GetDouble());
  if (item.HasAttribute(Key("position"))) m_Start.Set(item.GetAttribute().GetDouble());
  // A zoom bar built in code has its parts already; loading again must not double them.
  if (!m_ScrollBar) {
    MakeParts(vertical ? MOrientation::Vertical : MOrientation::Horizontal,
              MSet<char>{0, 1, 2, 3});
    m_ScrollBar->m_LayoutPlacement = 0;
  }
  // One clamp after all attributes are in. With "mmax" 10, "position" 5 and "pagesize" 2, a clamp
  // between the reads could still measure the position against the default range 0 .. 1.
  Actualise(0);
}

void MZoomer::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  item.SetAttribute(HelpInfoControlName, MVariant(MStringT<60>("Zoomer")));
  item.SetAttribute(HelpInfoControlAttribute,
                    MVariant(MStringT<60>("Zoomer provides a simple way to zoom and move in an enlargeable view. ")));
  static const char* const kItems[] = {
      "<control><img icon=zoomin> Plus button</control> zooms-in.",
      "<control><img icon=zoomout> Minus button</control> zooms-out.",
      ("<control><img icon=zoomdefault> Zoom default button</control> zooms to the default ratio, which typically "
       "means full zoom-out."),
      "<control><img icon=lock> Lock button</control> locks the zoom ratio.",
  };
  for (const char* text : kItems) {
    // The child is created with item as its parent and no pointer to it is kept here.
    auto* child = new MXmlItem(HelpInfoControlItemElement, &item);
    child->m_Value = MVariant(MStringT<60>(text));
  }
}

bool MZoomer::SaveState(MXmlItem& item) {
  MControl::SaveState(item);
  item.SetAttribute(Key("mmin"), MVariant(m_Minimum));
  item.SetAttribute(Key("mmax"), MVariant(m_Maximum));
  // Start and size are read through their cells, so values living in the owner's variables are
  // saved too. The lock and the minimal page size are not written.
  item.SetAttribute(Key("pos"), MVariant(m_Start.Get()));
  item.SetAttribute(Key("pagesize"), MVariant(m_VisibleSize.Get()));
  return true;
}

void MZoomer::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  if (item.HasAttribute(Key("mmin"))) m_Minimum = item.GetAttribute().GetDouble();
  if (item.HasAttribute(Key("mmax"))) m_Maximum = item.GetAttribute().GetDouble();
  if (item.HasAttribute(Key("pos"))) m_Start.Set(item.GetAttribute().GetDouble());
  if (item.HasAttribute(Key("pagesize"))) m_VisibleSize.Set(item.GetAttribute().GetDouble());
  // Limits the loaded window only once range, start and size are all in place, and sends no
  // notification. The current minimal page size applies, so a smaller saved size is raised to it.
  Actualise(0);
}
