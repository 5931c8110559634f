#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/MException.h"
#include "platform/appkit/Alert.h"
#include "StringTestSupport.h"

namespace {
std::vector<std::string> gFatalTexts;
void RecordFatal(const MStringT<60>& text) { gFatalTexts.push_back(Utf8(text)); }

std::vector<std::string> gAlerts;
int RecordAlert(const char*, const char* text, int) {
  gAlerts.emplace_back(text);
  return 0;
}

class EntryGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    gFatalTexts.clear();
    gAlerts.clear();
    m_OldObserver = MSetFatalExceptionObserver(&RecordFatal);
    m_OldAlert = PlatformSetAlertHook(&RecordAlert);
  }
  void TearDown() override {
    MSetFatalExceptionObserver(m_OldObserver);
    PlatformSetAlertHook(m_OldAlert);
  }
  MFatalExceptionObserver m_OldObserver = nullptr;
  PlatformAlertHook m_OldAlert = nullptr;
};

// An entry point as the system writes them: neutral result after any failure.
int GuardedEntry(int mode) {
  return MGuardedCall("MModule::Initialize", -1, [mode]() -> int {
    if (mode == 1) throw std::runtime_error("from the standard library");
    if (mode == 2) throw MException("", "Could not acquire lock.", 0);
    if (mode == 3) throw 42;
    return 7;
  });
}
}  // namespace

TEST_F(EntryGuardTest, ForeignExceptionsReachTheFatalHookOnceWithTheEntryName) {
  EXPECT_EQ(GuardedEntry(1), -1);
  ASSERT_EQ(gFatalTexts.size(), 1u);
  EXPECT_EQ(gFatalTexts[0], "SYSTEM EXCEPTION! MModule::Initialize");
  EXPECT_EQ(GuardedEntry(3), -1);
  EXPECT_EQ(gFatalTexts.size(), 2u);
  EXPECT_TRUE(gAlerts.empty());  // nothing is shown
}

TEST_F(EntryGuardTest, FrameworkExceptionsNeverReachTheFatalHook) {
  EXPECT_EQ(GuardedEntry(2), -1);
  EXPECT_EQ(GuardedEntry(0), 7);
  EXPECT_TRUE(gFatalTexts.empty());

  std::string shown;
  bool completed = MEntryGuard(
      "MWindows::OnTimer", [] { throw MException("", "Index out of range.", 0); },
      [&shown](MException& e) { shown = Utf8(e.m_Message) + "|" + Utf8(e.m_Caption); });
  EXPECT_FALSE(completed);
  EXPECT_EQ(shown, "Index out of range.|");
  EXPECT_TRUE(gFatalTexts.empty());
}

TEST_F(EntryGuardTest, FatalErrorsAreShownInAnAlert) {
  MStringT<60> text("Could not create plugin X.\n\nError: Out of memory.");
  MShowFatalError(text);
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_EQ(gAlerts[0], "Could not create plugin X.\n\nError: Out of memory.");
  MShowMessageBox(Units(u"Écho"));
  EXPECT_EQ(gAlerts.back(), "\xC3\x89" "cho");
}

TEST(Exception, CarriesItsTextsAndCodeThroughCopies) {
  MStringT<60> path = Repeat('p', 100);
  try {
    MStringT<60> message("File \"");
    message << path << "\" could not be opened. Make sure that it exists.";
    throw MException("", message, kMExceptionCannotOpen);
  } catch (const MException& e) {
    EXPECT_EQ(e.m_Code, 257);
    EXPECT_TRUE(e.m_Caption.IsEmpty());
    EXPECT_EQ(Utf8(e.m_Message), "File \"" + std::string(100, 'p') + "\" could not be opened. Make sure that it exists.");
    MException kept(e);  // copies share the message block
    EXPECT_EQ(kept.m_Message.GetUnits(), e.m_Message.GetUnits());
  }
  MException general("", "Out of memory.");
  EXPECT_EQ(general.m_Code, 0);
}
