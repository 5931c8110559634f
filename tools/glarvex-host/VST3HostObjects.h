#pragma once
// The host side of the VST3 protocol as our test host and the tests need it: a memory
// stream, parameter change queues, an event list, a host application, a component handler
// that records what it is told (and one that offers context menus), an attribute list, a
// context menu and a plug frame with a run loop. Each object lives on its owner's
// stack or in its owner: the reference counts are kept only to answer them, never to delete.
//
// Written from the same binary declarations the plug-in uses (src/hosts/vst3), so the
// vtable layouts of both sides are the ones checked there.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/vst3/VST3Interfaces.h"

namespace GlarvexHost {
namespace Vst3Host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Answers FUnknown and one interface of the implementing class.
template <class Interface>
class HostObject : public Interface {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (FUnknown::iid.Equals(iid) || Interface::iid.Equals(iid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return ++m_References; }
  uint32 release() override { return m_References > 0 ? --m_References : 0; }
  uint32 m_References = 1;
};

class MemoryStream final : public HostObject<IBStream> {
 public:
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    const int64 available = static_cast<int64>(m_Bytes.size()) - m_Position;
    const int32 count = static_cast<int32>(std::clamp<int64>(available, 0, numBytes));
    if (count > 0) std::memcpy(buffer, m_Bytes.data() + m_Position, static_cast<size_t>(count));
    m_Position += count;
    if (numBytesRead) *numBytesRead = count;
    return kResultOk;
  }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
    if (m_Position + numBytes > static_cast<int64>(m_Bytes.size())) m_Bytes.resize(static_cast<size_t>(m_Position + numBytes));
    if (numBytes > 0) std::memcpy(m_Bytes.data() + m_Position, buffer, static_cast<size_t>(numBytes));
    m_Position += numBytes;
    ++m_WriteCalls;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult seek(int64 pos, int32 mode, int64* result) override {
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? m_Position : static_cast<int64>(m_Bytes.size());
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0) return kInvalidArgument;
    m_Position = base + pos;
    if (result) *result = m_Position;
    return kResultOk;
  }
  tresult tell(int64* pos) override {
    if (!pos) return kInvalidArgument;
    *pos = m_Position;
    return kResultOk;
  }
  void Rewind() { m_Position = 0; }
  std::vector<unsigned char> m_Bytes;
  int64 m_Position = 0;
  int m_WriteCalls = 0;
};

class ParamValueQueue final : public HostObject<IParamValueQueue> {
 public:
  explicit ParamValueQueue(ParamID id) : m_Id(id) {}
  ParamID getParameterId() override { return m_Id; }
  int32 getPointCount() override { return static_cast<int32>(m_Points.size()); }
  tresult getPoint(int32 index, int32* sampleOffset, ParamValue* value) override {
    if (index < 0 || index >= getPointCount() || !sampleOffset || !value) return kResultFalse;
    *sampleOffset = m_Points[static_cast<size_t>(index)].first;
    *value = m_Points[static_cast<size_t>(index)].second;
    return kResultOk;
  }
  tresult addPoint(int32 sampleOffset, ParamValue value, int32* index) override {
    m_Points.emplace_back(sampleOffset, value);
    if (index) *index = getPointCount() - 1;
    return kResultOk;
  }
  ParamID m_Id;
  std::vector<std::pair<int32, ParamValue>> m_Points;
};

class ParameterChanges final : public HostObject<IParameterChanges> {
 public:
  int32 getParameterCount() override { return static_cast<int32>(m_Queues.size()); }
  IParamValueQueue* getParameterData(int32 index) override {
    return index >= 0 && index < getParameterCount() ? &m_Queues[static_cast<size_t>(index)] : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID* id, int32* index) override {
    if (!id) return nullptr;
    for (size_t i = 0; i < m_Queues.size(); ++i)
      if (m_Queues[i].m_Id == *id) {
        if (index) *index = static_cast<int32>(i);
        return &m_Queues[i];
      }
    m_Queues.emplace_back(*id);
    if (index) *index = getParameterCount() - 1;
    return &m_Queues.back();
  }
  // One point for id (the queue is made on first use).
  void Add(ParamID id, int32 offset, ParamValue value) { addParameterData(&id, nullptr)->addPoint(offset, value, nullptr); }
  void Clear() { m_Queues.clear(); }
  // Queues hand out pointers into the vector: reserve before adding during a block.
  std::vector<ParamValueQueue> m_Queues;
};

class EventList final : public HostObject<IEventList> {
 public:
  int32 getEventCount() override { return static_cast<int32>(m_Events.size()); }
  tresult getEvent(int32 index, Event* e) override {
    if (index < 0 || index >= getEventCount() || !e) return kResultFalse;
    *e = m_Events[static_cast<size_t>(index)];
    return kResultOk;
  }
  tresult addEvent(Event* e) override {
    if (!e) return kInvalidArgument;
    m_Events.push_back(*e);
    // A data event's bytes belong to the plug-in until the block ends: keep a copy.
    if (e->type == Event::kDataEvent && e->data.bytes)
      m_DataCopies.emplace_back(e->data.bytes, e->data.bytes + e->data.size);
    else
      m_DataCopies.emplace_back();
    return kResultOk;
  }
  void Clear() {
    m_Events.clear();
    m_DataCopies.clear();
  }
  std::vector<Event> m_Events;
  std::vector<std::vector<uint8>> m_DataCopies;
};

class HostApplication final : public HostObject<IHostApplication> {
 public:
  tresult getName(String128 name) override {
    const char* text = "Glarvex Test Host";
    size_t i = 0;
    for (; text[i] && i < 127; ++i) name[i] = static_cast<char16>(text[i]);
    name[i] = 0;
    return kResultOk;
  }
  tresult createInstance(TUID, TUID, void** obj) override {
    if (obj) *obj = nullptr;
    return kNotImplemented;
  }
};

// Records every call as text ("begin 3", "perform 3 0.25", "end 3", "restart 8"); the
// plug-in may call from any thread.
class ComponentHandler final : public HostObject<IComponentHandler> {
 public:
  tresult beginEdit(ParamID id) override { return Log("begin " + std::to_string(id)); }
  tresult performEdit(ParamID id, ParamValue value) override {
    return Log("perform " + std::to_string(id) + " " + std::to_string(value));
  }
  tresult endEdit(ParamID id) override { return Log("end " + std::to_string(id)); }
  tresult restartComponent(int32 flags) override {
    if (m_OnRestart) m_OnRestart(flags);
    return Log("restart " + std::to_string(flags));
  }
  // Runs inside restartComponent, on the plug-in's thread, before the call is recorded (so
  // a recorded restart was answered).
  std::function<void(int32)> m_OnRestart;
  std::vector<std::string> GetCalls() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Calls;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.clear();
  }

 private:
  tresult Log(std::string call) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(std::move(call));
    return kResultOk;
  }
  std::mutex m_Mutex;
  std::vector<std::string> m_Calls;
};

class AttributeList final : public HostObject<IAttributeList> {
 public:
  tresult setInt(AttrID id, int64 value) override { return id ? (m_Ints[id] = value, kResultOk) : kInvalidArgument; }
  tresult getInt(AttrID id, int64* value) override {
    auto found = id ? m_Ints.find(id) : m_Ints.end();
    if (found == m_Ints.end() || !value) return kResultFalse;
    *value = found->second;
    return kResultOk;
  }
  tresult setFloat(AttrID, double) override { return kNotImplemented; }
  tresult getFloat(AttrID, double*) override { return kResultFalse; }
  tresult setString(AttrID id, const TChar* string) override {
    if (!id || !string) return kInvalidArgument;
    m_Strings[id] = std::u16string(string);
    return kResultOk;
  }
  tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override {
    auto found = id ? m_Strings.find(id) : m_Strings.end();
    if (found == m_Strings.end() || !string || sizeInBytes < 2) return kResultFalse;
    const size_t units = std::min<size_t>(found->second.size(), sizeInBytes / 2 - 1);
    std::copy(found->second.begin(), found->second.begin() + static_cast<long>(units), string);
    string[units] = 0;
    return kResultOk;
  }
  tresult setBinary(AttrID, const void*, uint32) override { return kNotImplemented; }
  tresult getBinary(AttrID, const void**, uint32*) override { return kResultFalse; }
  std::map<std::string, int64> m_Ints;
  std::map<std::string, std::u16string> m_Strings;
};

// A context menu that records what the plug-in puts in it and where it pops up; Choose
// runs an item's target as a host does when the user picks it. Holds a reference on each
// item's target until it goes.
class ContextMenu final : public HostObject<IContextMenu> {
 public:
  ~ContextMenu() {
    for (auto& entry : m_Items)
      if (entry.target) entry.target->release();
  }
  int32 getItemCount() override { return static_cast<int32>(m_Items.size()); }
  tresult getItem(int32 index, Item* item, IContextMenuTarget** target) override {
    if (index < 0 || index >= getItemCount()) return kResultFalse;
    if (item) *item = m_Items[static_cast<size_t>(index)].item;
    if (target) *target = m_Items[static_cast<size_t>(index)].target;
    return kResultOk;
  }
  tresult addItem(const Item* item, IContextMenuTarget* target) override {
    if (!item) return kInvalidArgument;
    if (target) target->addRef();
    m_Items.push_back({*item, target});
    return kResultOk;
  }
  tresult removeItem(const Item*, IContextMenuTarget*) override { return kNotImplemented; }
  tresult popup(UCoord x, UCoord y) override {
    m_Popups.push_back({x, y});
    return kResultOk;
  }
  tresult Choose(int32 index) {
    if (index < 0 || index >= getItemCount() || !m_Items[static_cast<size_t>(index)].target) return kResultFalse;
    return m_Items[static_cast<size_t>(index)].target->executeMenuItem(m_Items[static_cast<size_t>(index)].item.tag);
  }
  std::u16string Name(int32 index) const { return std::u16string(m_Items[static_cast<size_t>(index)].item.name); }
  struct Entry {
    Item item;
    IContextMenuTarget* target;
  };
  std::vector<Entry> m_Items;
  std::vector<std::pair<int32, int32>> m_Popups;
};

// A component handler that also offers context menus (IComponentHandler3): each request
// gets the one recorded menu (the caller's reference is counted but never deletes it).
class MenuComponentHandler final : public IComponentHandler, public IComponentHandler3 {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (FUnknown::iid.Equals(iid) || IComponentHandler::iid.Equals(iid)) {
      *obj = static_cast<IComponentHandler*>(this);
    } else if (IComponentHandler3::iid.Equals(iid)) {
      *obj = static_cast<IComponentHandler3*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++m_References; }
  uint32 release() override { return m_References > 0 ? --m_References : 0; }
  tresult beginEdit(ParamID) override { return kResultOk; }
  tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult endEdit(ParamID) override { return kResultOk; }
  tresult restartComponent(int32) override { return kResultOk; }
  IContextMenu* createContextMenu(IPlugView* view, const ParamID* id) override {
    m_Requests.push_back({view, id ? *id : ~0u});
    if (!m_GivesMenu) return nullptr;
    m_Menu.addRef();
    return &m_Menu;
  }
  bool m_GivesMenu = true;
  ContextMenu m_Menu;
  std::vector<std::pair<IPlugView*, ParamID>> m_Requests;
  uint32 m_References = 1;
};

// A plug frame with the Linux run loop a host's UI thread gives: resizeView is recorded and,
// as hosts do, applied at once through the view's onSize; the loop keeps the registered
// descriptors and timers, and Run calls every handler once (the timers, then the
// descriptors that are readable).
class PlugFrame final : public IPlugFrame, public Linux::IRunLoop {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (FUnknown::iid.Equals(iid) || IPlugFrame::iid.Equals(iid)) {
      *obj = static_cast<IPlugFrame*>(this);
    } else if (Linux::IRunLoop::iid.Equals(iid) && m_HasRunLoop) {
      *obj = static_cast<Linux::IRunLoop*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++m_References; }
  uint32 release() override { return m_References > 0 ? --m_References : 0; }

  tresult resizeView(IPlugView* view, ViewRect* rect) override {
    if (!view || !rect) return kInvalidArgument;
    m_Resizes.push_back(*rect);
    if (m_Dead) m_CallsAfterDeath++;
    if (m_ApplyResize) view->onSize(rect);
    return kResultOk;
  }

  tresult registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
    if (!handler) return kInvalidArgument;
    handler->addRef();
    m_Handlers.push_back({handler, fd});
    return kResultOk;
  }
  tresult unregisterEventHandler(Linux::IEventHandler* handler) override {
    for (auto it = m_Handlers.begin(); it != m_Handlers.end(); ++it)
      if (it->first == handler) {
        it->first->release();
        m_Handlers.erase(it);
        return kResultOk;
      }
    return kInvalidArgument;
  }
  tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override {
    if (!handler) return kInvalidArgument;
    handler->addRef();
    m_Timers.push_back({handler, milliseconds});
    return kResultOk;
  }
  tresult unregisterTimer(Linux::ITimerHandler* handler) override {
    for (auto it = m_Timers.begin(); it != m_Timers.end(); ++it)
      if (it->first == handler) {
        it->first->release();
        m_Timers.erase(it);
        return kResultOk;
      }
    return kInvalidArgument;
  }
  // One pass of the loop: every timer, then every handler (its descriptor taken as ready).
  void Run() {
    for (auto& timer : std::vector(m_Timers)) timer.first->onTimer();
    for (auto& handler : std::vector(m_Handlers)) handler.first->onFDIsSet(handler.second);
  }
  bool m_HasRunLoop = true;
  bool m_ApplyResize = true;
  // Set by a test once the frame counts as given up by its host.
  bool m_Dead = false;
  int m_CallsAfterDeath = 0;
  std::vector<ViewRect> m_Resizes;
  std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> m_Handlers;
  std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> m_Timers;
  uint32 m_References = 1;
};

// The interface of an object, or null (the answer's reference is the caller's).
template <class Interface>
Interface* Query(FUnknown* object) {
  void* face = nullptr;
  if (!object || object->queryInterface(Interface::iid.Data(), &face) != kResultOk) return nullptr;
  return static_cast<Interface*>(face);
}

}  // namespace Vst3Host
}  // namespace GlarvexHost
