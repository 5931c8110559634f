#pragma once
// Indexed parameters: one object (the host, MParameterMultiHost) holds many values and
// exposes each of them as a parameter of its own (MParameterMulti), so that host
// automation, the editor and the macro controls can reach every value like any other
// parameter. The host creates one MParameterMulti per value, keeps them in its owned list
// (MParameterExt::m_Parameters) and registers them with the plug-in; each forwards every
// value operation, with its index, back to the host.
//
//   MParameterMultiHost  the index-based value interface (an extension with its own set)
//   MParameterMulti      one value of a host as a parameter: host (borrowed) and index
//
// The host must outlive its parameters; it deletes the ones it drops.
//
// Threads: no lock here. SetParameterProcessing runs the processing event at once on the
// calling thread; SetParameterEdited defers the editors' refresh to the global queue. What
// the host's operations may take is the host's business (see its header).
#include "params/MParameter.h"
#include "params/MParameterExt.h"

class MParameterMultiHost : public MParameterExt {
 public:
  MParameterMultiHost() = default;
  ~MParameterMultiHost() override = default;

  // 1 for every index: continuous values.
  virtual int GetParameterType(int) { return 1; }
  // Value index takes the normalised v as its processing value.
  virtual void SetParameterProcessing(int index, double v) = 0;
  // Value index takes the normalised v as its edited value; true when the host took it.
  virtual bool SetParameterEdited(int index, double v) = 0;
  // The normalised processing and edited values of index.
  virtual double GetParameterProcessing(int index) = 0;
  virtual double GetParameterEdited(int index) = 0;
  virtual void InitializeByEdited(int index) = 0;
  // Nothing: the host keeps no previous values.
  virtual void CopyValueToPrevious(int) {}
  virtual MStringT<60> GetParameterName(int index) = 0;
  virtual MStringT<60> GetParameterValueText(int index) = 0;
  // The text of the normalised v for value index.
  virtual MStringT<60> GetParameterValueTextFrom01(int index, double v) = 0;
  // The normalised value a text stands for (the host decides what odd text gives).
  virtual double ParseParameterValueText(int index, const MStringT<60>& text) = 0;
};

class MParameterMulti : public MParameter {
 public:
  MParameterMulti() = default;
  MParameterMulti(MParameterMultiHost* host, int index) : m_Host(host), m_Index(index) {}
  // The host is not touched.
  ~MParameterMulti() override = default;

  int GetParameterType() override { return m_Host->GetParameterType(m_Index); }
  // The host's processing write, then (as the base) the owner is marked for its change
  // notification when the flag asks for it and the processing event runs at once. Returns
  // whether a handler of the event ran.
  bool SetParameterProcessing(double v) override;
  // The host's edited write, then the refresh of the editors is queued once on the global
  // queue, whatever the host answered. Returns the host's answer.
  bool SetParameterEdited(double v) override;
  double GetParameterProcessing() override { return m_Host->GetParameterProcessing(m_Index); }
  double GetParameterEdited() override { return m_Host->GetParameterEdited(m_Index); }
  void InitializeByEdited() override { m_Host->InitializeByEdited(m_Index); }
  void CopyValueToPrevious() override { m_Host->CopyValueToPrevious(m_Index); }
  MStringT<60> GetParameterName(char) override { return m_Host->GetParameterName(m_Index); }
  MStringT<60> GetParameterValueText() override { return m_Host->GetParameterValueText(m_Index); }
  MStringT<60> GetParameterValueTextFrom01(double v) override { return m_Host->GetParameterValueTextFrom01(m_Index, v); }
  double ParseParameterValueText(const MStringT<60>& text) override { return m_Host->ParseParameterValueText(m_Index, text); }

  // Borrowed: the object that holds the value.
  MParameterMultiHost* m_Host = nullptr;
  // Which of the host's values this parameter stands for.
  int m_Index = 0;
};
