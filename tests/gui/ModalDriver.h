#pragma once
// ModalDriver: drives the framework's modal windows on the headless window system, for
// tests of code that blocks in a modal loop. Each step waits in the window server's input
// queue and runs at the next pass of whichever modal loop is innermost at that time, on the
// topmost modal window then: a step that opens a further modal window leaves the steps
// after it to that window's loop. Steps run in the order queued.
//
// The steps act as the user would: a click on a control found by id, typed characters and
// the Enter and Escape keys through the window's view, or the window's close command.
// A step that finds no modal window, or no control of the id, fails the test and does
// nothing else (the loop then ends at the window system's pass cap). The driver must
// outlive the steps it queued.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/widgets/MButton.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"

class ModalDriver {
 public:
  explicit ModalDriver(MWindowSystemHeadless& system) : m_System(system) {}

  // The window running modally on top: the last visible window of the GUI root that runs
  // modally; null when none does.
  static MControl* TopModal() {
    if (!MWindows::Instance) return nullptr;
    MPointerList<MControl>& windows = MWindows::Instance->m_Windows;
    for (int i = windows.GetCount() - 1; i >= 0; --i) {
      MControl* window = windows[i];
      if (window->HasControlFlag(MControlFlag::kRunningModally) && window->HasControlFlag(MControlFlag::kVisible))
        return window;
    }
    return nullptr;
  }
  // The control of window with the id (depth first), cast to T; null when there is none
  // or it is no T.
  template <class T = MControl>
  static T* Find(MControl& window, const char* id) {
    return dynamic_cast<T*>(window.FindChild(MStringT<60>(id)));
  }

  // The first button of window (depth first) whose caption text is text; null when none.
  // Buttons made without an id (the Ok, Cancel and Close buttons of CreateOkCancelButtons
  // and CreateCloseButton) are found this way.
  static MButton* FindButtonByText(MControl& window, const char* text) {
    for (int i = 0; i < window.GetChildCount(); ++i) {
      MControl* child = window.GetChild(i);
      if (auto* button = dynamic_cast<MButton*>(child)) {
        const MStringT<60>& caption = button->m_Content.GetText();
        const MStringT<60> wanted(text);
        if (caption.GetLength() == wanted.GetLength() &&
            MStringT<60>::CompareStringsCS(caption, 0, wanted, 0, wanted.GetLength()) == 0)
          return button;
      }
      if (MButton* found = FindButtonByText(*child, text)) return found;
    }
    return nullptr;
  }

  // Queues step, which receives the top modal window.
  ModalDriver& Then(std::function<void(MControl& window)> step) {
    m_System.GetServer().PostEvent([step = std::move(step)] {
      MControl* window = TopModal();
      if (!window) {
        ADD_FAILURE() << "no modal window is running";
        return;
      }
      step(*window);
    });
    return *this;
  }
  // A click of the user on the button id.
  ModalDriver& Click(const char* id) {
    std::string name(id);
    return Then([name](MControl& window) {
      MButton* button = Find<MButton>(window, name.c_str());
      if (!button) {
        ADD_FAILURE() << "no button " << name;
        return;
      }
      button->Click();
    });
  }
  // A click of the user on the button captioned text.
  ModalDriver& ClickText(const char* text) {
    std::string caption(text);
    return Then([caption](MControl& window) {
      MButton* button = FindButtonByText(window, caption.c_str());
      if (!button) {
        ADD_FAILURE() << "no button captioned " << caption;
        return;
      }
      button->Click();
    });
  }
  // Each character typed: a key press and release through the window's view.
  ModalDriver& Type(const std::u16string& text) {
    return Then([this, text](MControl& window) {
      for (char16_t c : text) Key(window, std::u16string(1, c), 0);
    });
  }
  // Enter and Escape pressed and released.
  ModalDriver& Enter() {
    return Then([this](MControl& window) { Key(window, u"\r", kReturnKeyCode); });
  }
  ModalDriver& Escape() {
    return Then([this](MControl& window) { Key(window, u"\x1b", kEscapeKeyCode); });
  }
  // The window's close command (its caption's close box).
  ModalDriver& Close() {
    return Then([](MControl& window) {
      MOnNotifyParams params;
      window.OnCloseHandler(params);
    });
  }

 private:
  // The hardware numbers of Return and Escape.
  static constexpr uint16_t kReturnKeyCode = 36;
  static constexpr uint16_t kEscapeKeyCode = 53;

  void Key(MControl& window, const std::u16string& characters, uint16_t keyCode) {
    m_System.InjectAppKitKey(window, characters, keyCode, 0, true);
    // The press may have ended the window; the release then goes nowhere.
    if (window.HasControlFlag(MControlFlag::kRunningModally))
      m_System.InjectAppKitKey(window, characters, keyCode, 0, false);
  }

  MWindowSystemHeadless& m_System;
};
