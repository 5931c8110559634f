#pragma once
// MUndoListT<T>: an undo history, an owned-pointer list of steps in time order with a
// position: the number of steps "before" the current state. Recording a step puts the
// position behind it; undoing moves it back one step, redoing forward again. A step
// recorded after some were undone replaces them: the redo history is gone.
//
// T decides when two steps hold the same state: T::IsSameState(const T&).
//
// Threads: no lock; the owner guards the list (MAudioPluginBase: its undo lock).
#include "kernel/MException.h"
#include "kernel/MList.h"

template <class T>
class MUndoListT : public MList<T, 0> {
 public:
  // Takes ownership of step in every case. After undone steps, the one holding the state
  // being left and every later one are deleted first (the new step records that state
  // again). With compare, a step whose state equals the newest step's is deleted and the
  // history stays as it is (false). Beyond maximum steps the oldest go.
  bool AddUndo(T& step, char compare, int maximum) {
    if (m_Position < this->GetCount()) this->DeleteAllFrom(m_Position - 1 < 0 ? 0 : m_Position - 1);
    if (compare && this->GetCount() > 0 && step.IsSameState(*(*this)[this->GetCount() - 1])) {
      delete &step;
      m_Position = this->GetCount();
      return false;
    }
    this->Add(&step);
    while (this->GetCount() > maximum && this->GetCount() > 0) this->Delete(0);
    m_Position = this->GetCount();
    return true;
  }
  // The step to load for one step back: the one before the step holding the current state.
  // Throws MException "Undo is not available." below position 2.
  T& Undo() {
    if (m_Position < 2 || m_Position > this->GetCount()) throw MException("", "Undo is not available.");
    --m_Position;
    return *(*this)[m_Position - 1];
  }
  // The step to load for one step forward, or null when nothing was undone.
  T* Redo() {
    if (m_Position < 0 || m_Position >= this->GetCount()) return nullptr;
    return (*this)[m_Position++];
  }
  // Position 2 or more, or a single step right behind the position.
  bool IsUndoAvailable() const { return m_Position >= 2 || (m_Position == 1 && this->GetCount() == 1); }
  bool IsRedoAvailable() const { return m_Position < this->GetCount(); }
  // Deletes every step; the position goes back to 0.
  void Reset() {
    this->Clear(0, 1);
    m_Position = 0;
  }
  int GetPosition() const { return m_Position; }

 private:
  int m_Position = 0;
};
