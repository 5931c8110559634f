#pragma once
// Our helper classes beneath the VST3 adapter, over the declarations of VST3Interfaces.h:
//   FObject            atomic reference count (starts at 1, deletes itself at 0) and the
//                      class-name queries isA/isTypeOf
//   ComponentBase      IPluginBase and IConnectionPoint: keeps the host context and a peer
//   EditController     IEditController and IEditController2 over a ParameterContainer
//   EditControllerEx1  adds IUnitInfo with the unit-selection state
//   Parameter, ParameterContainer   the controller's parameter objects (info + value)
//   Bus, AudioBus, EventBus, BusList  the component's busses
//   CPluginFactory     IPluginFactory3 with a table of registered classes
//   CPluginView        IPlugView with the view's rectangle and its parent while attached
// None of these has an M type: they only carry the protocol's bookkeeping; the adapter
// (MAudioPluginVST3Adapter.h) decides what each call means for the plug-in.
//
// Threads: reference counts are atomic; everything else is called from the host's main
// thread unless the adapter says otherwise.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "hosts/vst3/VST3Interfaces.h"

namespace Steinberg {

// Copies text into a fixed buffer of n characters, cut to n - 1 and terminated.
void CopyText(char* target, const char* text, int n);
void CopyText(char16* target, const std::u16string& text, int n);
// UTF-8 to UTF-16 (invalid bytes become U+FFFD).
std::u16string ToUTF16(const char* utf8);
std::u16string ToUTF16(const TChar* text, int maximum);

class FObject : public FUnknown {
 public:
  FObject() = default;
  FObject(const FObject&) = delete;
  FObject& operator=(const FObject&) = delete;
  virtual ~FObject() = default;

  tresult queryInterface(const TUID iid, void** obj) override;
  // [any-thread, lock-free]
  uint32 addRef() override { return m_RefCount.fetch_add(1) + 1; }
  // [any-thread] The last release deletes the object and answers 0.
  uint32 release() override;

  virtual const char* isA() const { return "FObject"; }
  virtual bool isA(const char* name) const { return isTypeOf(name, true); }
  // True for this class's own name, and with askBase also for its bases' names; false for null.
  virtual bool isTypeOf(const char* name, bool askBase) const;
  uint32 GetRefCount() const { return m_RefCount.load(); }

 private:
  std::atomic<uint32> m_RefCount{1};
};

class ComponentBase : public FObject, public IPluginBase, public Vst::IConnectionPoint {
 public:
  ~ComponentBase() override;
  // kResultFalse when a context is already held (initialised twice), else kResultOk.
  tresult initialize(FUnknown* context) override;
  // Releases the context and the peer.
  tresult terminate() override;
  tresult connect(Vst::IConnectionPoint* other) override;
  tresult disconnect(Vst::IConnectionPoint* other) override;
  tresult notify(Vst::IMessage*) override { return kResultFalse; }

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override { return FObject::addRef(); }
  uint32 release() override { return FObject::release(); }
  const char* isA() const override { return "ComponentBase"; }
  bool isTypeOf(const char* name, bool askBase) const override;

  // Borrowed with one reference held; null outside initialize..terminate.
  FUnknown* GetHostContext() const { return m_HostContext; }

 protected:
  FUnknown* m_HostContext = nullptr;
  Vst::IConnectionPoint* m_Peer = nullptr;
};

// An editor view: keeps its rectangle and the host's parent between attached and removed;
// everything else answers as a view that handles nothing.
class CPluginView : public FObject, public IPlugView {
 public:
  CPluginView() = default;

  tresult isPlatformTypeSupported(FIDString) override { return kNotImplemented; }
  tresult attached(void* parent, FIDString) override {
    m_SystemWindow = parent;
    attachedToParent();
    return kResultOk;
  }
  tresult removed() override {
    m_SystemWindow = nullptr;
    removedFromParent();
    return kResultOk;
  }
  tresult onWheel(float) override { return kResultFalse; }
  tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* newSize) override;
  tresult onFocus(TBool) override { return kResultFalse; }
  tresult setFrame(IPlugFrame* frame) override {
    m_PlugFrame = frame;
    return kResultTrue;
  }
  tresult canResize() override { return kResultFalse; }
  tresult checkSizeConstraint(ViewRect*) override { return kResultFalse; }

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override { return FObject::addRef(); }
  uint32 release() override { return FObject::release(); }
  const char* isA() const override { return "CPluginView"; }
  bool isTypeOf(const char* name, bool askBase) const override;

  virtual void attachedToParent() {}
  virtual void removedFromParent() {}
  bool isAttached() const { return m_SystemWindow != nullptr; }

 protected:
  ViewRect m_Rect;
  void* m_SystemWindow = nullptr;
  // Borrowed, without a reference.
  IPlugFrame* m_PlugFrame = nullptr;
};

namespace Vst {

class Parameter {
 public:
  explicit Parameter(const ParameterInfo& info) : m_Info(info), m_Value(info.defaultNormalizedValue) {}
  const ParameterInfo& GetInfo() const { return m_Info; }
  ParameterInfo& GetInfo() { return m_Info; }
  ParamValue GetNormalized() const { return m_Value; }
  // Held to 0..1; true when the value changed.
  bool SetNormalized(ParamValue value);

 private:
  ParameterInfo m_Info;
  ParamValue m_Value;
};

class ParameterContainer {
 public:
  // Registers a parameter; an id already registered is replaced.
  Parameter* AddParameter(const TChar* title, ParamID id, int32 stepCount, ParamValue defaultValue, int32 flags,
                          UnitID unit);
  int32 GetCount() const { return static_cast<int32>(m_Parameters.size()); }
  // Null for an index or id that is not registered.
  Parameter* GetByIndex(int32 index);
  Parameter* GetById(ParamID id);
  void RemoveAll();

 private:
  std::vector<std::unique_ptr<Parameter>> m_Parameters;
  // Ids below kDirectIds are looked up through this table; larger ones by a search.
  static constexpr ParamID kDirectIds = 32768;
  std::vector<int32> m_IndexById;
};

class EditController : public ComponentBase, public IEditController, public IEditController2 {
 public:
  tresult initialize(FUnknown* context) override { return ComponentBase::initialize(context); }
  // Removes the parameters and releases the component handler, then ComponentBase::terminate.
  tresult terminate() override;

  tresult setComponentState(IBStream*) override { return kNotImplemented; }
  tresult setState(IBStream*) override { return kNotImplemented; }
  tresult getState(IBStream*) override { return kNotImplemented; }
  int32 getParameterCount() override { return m_Parameters.GetCount(); }
  // kResultFalse for an index out of range.
  tresult getParameterInfo(int32 index, ParameterInfo* info) override;
  tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
  tresult getParamValueByString(ParamID, TChar*, ParamValue*) override { return kResultFalse; }
  // Normalised values are the plain values of every parameter of this controller.
  ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
  ParamValue plainParamToNormalized(ParamID, ParamValue value) override { return value; }
  // 0 for an id that is not registered.
  ParamValue getParamNormalized(ParamID id) override;
  // kResultFalse for an id that is not registered.
  tresult setParamNormalized(ParamID id, ParamValue value) override;
  // Holds one reference to the handler (null releases it).
  tresult setComponentHandler(IComponentHandler* handler) override;
  IPlugView* createView(FIDString) override { return nullptr; }

  tresult setKnobMode(int32 mode) override;
  tresult openHelp(TBool) override { return kResultFalse; }
  tresult openAboutBox(TBool) override { return kResultFalse; }

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override { return FObject::addRef(); }
  uint32 release() override { return FObject::release(); }
  const char* isA() const override { return "EditController"; }
  bool isTypeOf(const char* name, bool askBase) const override;

  ParameterContainer& GetParameters() { return m_Parameters; }
  int32 GetKnobMode() const { return m_KnobMode; }

 protected:
  ~EditController() override;
  ParameterContainer m_Parameters;
  // Held with one reference; null before setComponentHandler and after terminate.
  IComponentHandler* m_ComponentHandler = nullptr;
  int32 m_KnobMode = 0;
};

class EditControllerEx1 : public EditController, public IUnitInfo {
 public:
  int32 getUnitCount() override { return 1; }
  tresult getUnitInfo(int32 unitIndex, UnitInfo* info) override;
  int32 getProgramListCount() override { return 0; }
  tresult getProgramListInfo(int32, ProgramListInfo*) override { return kResultFalse; }
  tresult getProgramName(ProgramListID, int32, String128) override { return kResultFalse; }
  tresult getProgramInfo(ProgramListID, int32, CString, String128) override { return kResultFalse; }
  tresult hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
  tresult getProgramPitchName(ProgramListID, int32, int16, String128) override { return kResultFalse; }
  UnitID getSelectedUnit() override { return m_SelectedUnit; }
  tresult selectUnit(UnitID unitId) override;
  tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID*) override { return kResultFalse; }
  tresult setUnitProgramData(int32, int32, IBStream*) override { return kResultFalse; }

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override { return FObject::addRef(); }
  uint32 release() override { return FObject::release(); }
  const char* isA() const override { return "EditControllerEx1"; }
  bool isTypeOf(const char* name, bool askBase) const override;

 protected:
  UnitID m_SelectedUnit = kRootUnitId;
};

class Bus {
 public:
  Bus(std::u16string name, BusType type, uint32 flags) : m_Name(std::move(name)), m_Type(type), m_Flags(flags) {}
  virtual ~Bus() = default;
  virtual int32 GetChannelCount() const = 0;
  // Fills everything but media type and direction, which the list knows.
  void GetInfo(BusInfo& info) const;
  bool IsActive() const { return m_Active; }
  void SetActive(bool active) { m_Active = active; }

 private:
  std::u16string m_Name;
  BusType m_Type;
  uint32 m_Flags;
  bool m_Active = false;
};

class AudioBus : public Bus {
 public:
  AudioBus(std::u16string name, BusType type, uint32 flags, SpeakerArrangement arrangement)
      : Bus(std::move(name), type, flags), m_Arrangement(arrangement) {}
  int32 GetChannelCount() const override { return Vst::GetChannelCount(m_Arrangement); }
  SpeakerArrangement GetArrangement() const { return m_Arrangement; }
  void SetArrangement(SpeakerArrangement arrangement) { m_Arrangement = arrangement; }

 private:
  SpeakerArrangement m_Arrangement;
};

class EventBus : public Bus {
 public:
  EventBus(std::u16string name, BusType type, uint32 flags, int32 channels)
      : Bus(std::move(name), type, flags), m_Channels(channels) {}
  int32 GetChannelCount() const override { return m_Channels; }

 private:
  int32 m_Channels;
};

// Owns its busses.
class BusList {
 public:
  BusList(MediaType type, BusDirection direction) : m_Type(type), m_Direction(direction) {}
  MediaType GetType() const { return m_Type; }
  BusDirection GetDirection() const { return m_Direction; }
  int32 GetCount() const { return static_cast<int32>(m_Busses.size()); }
  // Null for an index out of range.
  Bus* Get(int32 index) const;
  void Add(std::unique_ptr<Bus> bus) { m_Busses.push_back(std::move(bus)); }
  void Clear() { m_Busses.clear(); }
  // kResultFalse for an index out of range.
  tresult GetInfo(int32 index, BusInfo& info) const;

 private:
  MediaType m_Type;
  BusDirection m_Direction;
  std::vector<std::unique_ptr<Bus>> m_Busses;
};

}  // namespace Vst

// The module's factory: one table of classes, each with a creation function that answers
// an FUnknown carrying one reference (or null).
class CPluginFactory : public FObject, public IPluginFactory3 {
 public:
  using CreateFunction = FUnknown* (*)(void* context);

  explicit CPluginFactory(const PFactoryInfo& info);
  ~CPluginFactory() override;

  // Copies the class information; false when the class id is already registered.
  bool registerClass(const PClassInfo2& info, CreateFunction create, void* context);

  tresult getFactoryInfo(PFactoryInfo* info) override;
  int32 countClasses() override { return static_cast<int32>(m_Classes.size()); }
  tresult getClassInfo(int32 index, PClassInfo* info) override;
  // kNoInterface when the class is not registered, the creation failed or the object
  // lacks the interface; then *obj is null.
  tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  // Holds one reference to the context; null releases it.
  tresult setHostContext(FUnknown* context) override;

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override { return FObject::addRef(); }
  // The last release also clears gPluginFactory when it points here.
  uint32 release() override;
  const char* isA() const override { return "CPluginFactory"; }

 private:
  struct Entry {
    PClassInfo2 m_Info;
    CreateFunction m_Create;
    void* m_Context;
  };
  PFactoryInfo m_FactoryInfo;
  std::vector<Entry> m_Classes;
  FUnknown* m_HostContext = nullptr;
};

// The module's one factory, null until GetPluginFactory made it and after its last release.
extern std::atomic<CPluginFactory*> gPluginFactory;

}  // namespace Steinberg
