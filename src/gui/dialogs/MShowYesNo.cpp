#include "gui/dialogs/MShowYesNo.h"

#include "gui/dialogs/MMessageDialogWindow.h"

namespace {
MShowYesNoHook g_Hook = nullptr;
MShowWindowWith3ButtonsHook g_Hook3 = nullptr;
// The modal values the three buttons end their box with: past every value a box ends with
// by itself.
constexpr int kButtonValueBase = 101;

MStringT<60> TitleOrQuestion(const MStringT<60>& caption) {
  return caption.IsEmpty() ? MStringT<60>("Question") : caption;
}
}  // namespace

bool MShowYesNo(MControl& parent, const MContent& content, char yesIsDefault, const MStringT<60>& caption) {
  if (g_Hook) return g_Hook(parent, content, yesIsDefault, caption) != 0;
  if (!MDialogsCanShow(parent)) return false;
  MMessageDialogWindow box(parent, TitleOrQuestion(caption), content, 2, yesIsDefault ? 0 : 1);
  // A question is answered only by its buttons.
  box.SetControlFlag(MControlFlag::kCloseOnEscape, false);
  box.m_Buttons[0]->SetContent(MContent(MStringT<60>("Yes"), MSet<char>{3, 4}));
  box.m_Buttons[0]->m_ModalValue = MModalValue::Yes;
  box.m_Buttons[1]->SetContent(MContent(MStringT<60>("No"), MSet<char>{3, 4}));
  box.m_Buttons[1]->m_ModalValue = MModalValue::No;
  return MRunDialogModally(box) == MModalValue::Yes;
}

int MShowWindowWith3Buttons(MControl& parent, const MContent& content, const MContent& button1,
                            const MContent& button2, const MContent& button3, int defaultButton,
                            const MStringT<60>& caption, int closedAnswer) {
  if (g_Hook3) return g_Hook3(parent, content, button1, button2, button3, defaultButton, caption, closedAnswer);
  if (!MDialogsCanShow(parent)) return closedAnswer;
  MMessageDialogWindow box(parent, TitleOrQuestion(caption), content, 3, defaultButton);
  // A closed box ends with "cancel" (2), which is also the second button's answer: the
  // buttons end the box with values of their own, so that the two stay apart.
  const MContent* contents[3] = {&button1, &button2, &button3};
  for (int i = 0; i < 3; ++i) {
    box.m_Buttons[i]->SetContent(*contents[i]);
    box.m_Buttons[i]->m_ModalValue = static_cast<MModalValue::Enum>(kButtonValueBase + i);
  }
  const int ended = MRunDialogModally(box);
  if (ended >= kButtonValueBase && ended < kButtonValueBase + 3) return ended - kButtonValueBase + 1;
  return closedAnswer;
}

MShowYesNoHook MSetShowYesNoHook(MShowYesNoHook hook) {
  const MShowYesNoHook previous = g_Hook;
  g_Hook = hook;
  return previous;
}

MShowWindowWith3ButtonsHook MSetShowWindowWith3ButtonsHook(MShowWindowWith3ButtonsHook hook) {
  const MShowWindowWith3ButtonsHook previous = g_Hook3;
  g_Hook3 = hook;
  return previous;
}
