// The system's own dialogs: the message alert and the open and save panels, answered by
// scripted hooks in place of a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/dialogs/MFileDialog.h"
#include "io/MBuffer.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "platform/appkit/FilePanel.h"
#include "support/AlertRecorder.h"
#include "support/FilePanelScript.h"

namespace {

// The size comes from the buffer, so the bytes need no terminator and an empty text gives an empty
// string.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Decodes UTF-8 into the framework's string; the byte count is passed along, so nothing is
// measured up to a terminator.
MStringT<60> Str(const std::string& text) {
  MStringT<60> result;
  MBuffer bytes;
  bytes.Attach(const_cast<char*>(text.data()), static_cast<long long>(text.size()));
  result.SetUTF8(bytes);
  return result;
}

using PanelScript = FilePanelScript;

TEST(SystemDialogs, MessageBoxShowsItsTextThroughTheAlertHook) {
  AlertRecorder alerts;
  MShowMessageBox(Str("x"));
  // The literal is split before the "e" because a hex escape takes in every hex digit that follows
  // it; unsplit, \x9Fe would be one escape.
  MShowMessageBox(Str("Gr\xC3\xBC\xC3\x9F" "e"));
  EXPECT_EQ(AlertRecorder::Alerts(), (std::vector<std::string>{"x", "Gr\xC3\xBC\xC3\x9F" "e"}));
}

TEST(SystemDialogs, FilePanelAnswersTheChosenPathOrNothing) {
  PanelScript script;
  MControl parent;
  MFileFilter filter("Text files", "txt");

  PanelScript::Answer() = "/home/user/caf\xC3\xA9.txt";
  MStringT<60> chosen = MFileDialog::ShowSystemFileDialog(parent, 1, Str("Save screenshot"), filter);
  EXPECT_EQ(Text(chosen), "/home/user/caf\xC3\xA9.txt");
  // The path is 20 bytes but 19 characters, since the accented letter takes two bytes in UTF-8.
  EXPECT_EQ(chosen.GetLength(), 19) << "decoded from UTF-8";

  PanelScript::Answer() = "";
  EXPECT_TRUE(MFileDialog::ShowSystemFileDialog(parent, 0, Str("\xC3\x96" "ffnen"), filter).IsEmpty());
  // The second argument picks the panel: 1 is recorded as "save", 0 as "open", and titles arrive
  // in the order of the calls.
  EXPECT_EQ(PanelScript::Asked(), (std::vector<std::string>{"save:Save screenshot", "open:\xC3\x96" "ffnen"}));
}

TEST(SystemDialogs, WithoutADisplayEveryPanelIsCancelled) {
  // The hook is shared by the whole process, so the earlier one is put back at the end; the check
  // between is an EXPECT, which lets a failing test still reach that line.
  PlatformFilePanelHook previous = PlatformSetFilePanelHook(nullptr);
  MControl parent;
  MFileFilter filter("txt");
  EXPECT_TRUE(MFileDialog::ShowSystemFileDialog(parent, 0, Str("Open"), filter).IsEmpty());
  PlatformSetFilePanelHook(previous);
}

}  // namespace
