#pragma once
// MMenu: a pop-up menu of numbered rows and separators, run modally over a control; the
// run returns the number of the row the user chose, or a negative number when the menu
// was closed without a choice. MMenuT<Items> keeps the rows in Items, a list that owns
// them (MMenuT<MList<MMenuItem, 0>> is the ordinary menu).
//
// Without a window system nobody can choose: the modal run goes through one replaceable
// hook (tests choose rows there) and, without a hook, returns -1 at once.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "kernel/MList.h"
#include "kernel/MString.h"

class MControl;

class MMenuItem {
 public:
  MMenuItem(const MStringT<60>& text, int32_t number, bool separator = false)
      : m_Text(text), m_Number(number), m_Separator(separator) {}

  MStringT<60> m_Text;
  // The row's longer explanation and its standard icon (MStdIcon::Enum; -1: none).
  MStringT<60> m_Description;
  int32_t m_Icon = -1;
  // What the run returns for this row; separators carry -1.
  int32_t m_Number;
  bool m_Separator;
  bool m_Enabled = true;
};

class MMenu {
 public:
  // [main-thread] Shows the menu over a control (borrowed, may be null) and returns the
  // chosen number; the hook's answer counts only when it names an enabled row.
  using RunHook = int (*)(MMenu& menu, MControl* over);

  explicit MMenu(const MStringT<60>& name) : m_Name(name) {}
  virtual ~MMenu() = default;
  MMenu(const MMenu&) = delete;
  MMenu& operator=(const MMenu&) = delete;

  virtual int GetItemCount() const = 0;
  // Borrowed; index 0 .. GetItemCount() - 1.
  virtual MMenuItem& GetItem(int index) const = 0;
  // Appends a row; the menu owns it. Returns it.
  MMenuItem& AddItem(const MStringT<60>& text, int32_t number) { return AppendItem(new MMenuItem(text, number)); }
  // Appends a separator line.
  void AddSeparator() { AppendItem(new MMenuItem(MStringT<60>(), -1, true)); }

  // [main-thread] The modal run: the number of the chosen row, negative for none.
  int Run(MControl* over);
  // [main-thread] Installs the hook that stands for the user; null: nobody chooses.
  // Returns the previous hook.
  static RunHook SetRunHook(RunHook hook);

  const MStringT<60>& GetName() const { return m_Name; }

 protected:
  virtual MMenuItem& AppendItem(MMenuItem* item) = 0;

 private:
  MStringT<60> m_Name;
};

template <class Items>
class MMenuT : public MMenu {
 public:
  explicit MMenuT(const MStringT<60>& name) : MMenu(name) {}

  int GetItemCount() const override { return m_Items.GetCount(); }
  MMenuItem& GetItem(int index) const override { return *m_Items[index]; }

 protected:
  MMenuItem& AppendItem(MMenuItem* item) override { return *m_Items.Add(item); }

 private:
  Items m_Items;
};
