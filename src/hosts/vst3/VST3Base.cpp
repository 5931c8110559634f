/*
 * Implements the shared base of the VST3 classes: reference counting, interface lookup, text
 * conversion, parameters, busses and the class factory. A question for an interface goes from the
 * most derived class up to FObject, which answers null for an unknown one; isTypeOf climbs the
 * same way. A host starts at the factory, which creates an instance by class ID and hands out the
 * face asked for. Host context and component handler are held with a reference, given back in
 * terminate or else in the destructor, while a connected peer is held without one.
 */
#include "hosts/vst3/VST3Base.h"

#include <algorithm>
#include <cstring>

namespace Steinberg {

// Holds no reference of its own; the factory's last release takes the pointer out again.
std::atomic<CPluginFactory*> gPluginFactory{nullptr};

namespace {

// Answers obj with the face, adding one reference.
template <class Face>
tresult Answer(Face* face, void** obj) {
  face->addRef();
  *obj = face;
  return kResultOk;
}

bool NameIs(const char* name, const char* expected) { return name && std::strcmp(name, expected) == 0; }

}  // namespace

// Keeps at most n - 1 characters and fills the rest with zeros, so the target is terminated and no
// old bytes remain in a record. With n = 4, "abcdef" becomes "abc" and a zero, and "ab" is
// followed by two zeros. A null text clears the whole target.
void CopyText(char* target, const char* text, int n) {
  if (n <= 0) return;
  int i = 0;
  for (; text && text[i] && i < n - 1; ++i) target[i] = text[i];
  std::memset(target + i, 0, static_cast<size_t>(n - i));
}

void CopyText(char16* target, const std::u16string& text, int n) {
  if (n <= 0) return;
  const int count = std::min(static_cast<int>(text.size()), n - 1);
  std::copy(text.begin(), text.begin() + count, target);
  std::fill(target + count, target + n, u'\0');
}

// Decodes one code point per turn; null gives an empty string. The bytes C3 A9 show the way: the
// lead byte leaves 3 with one byte to follow, and 3 shifted by 6 plus 0x29 is 0xE9. A stray
// continuation byte becomes 0xFFFD.
std::u16string ToUTF16(const char* utf8) {
  std::u16string out;
  if (!utf8) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32 code = *p++;
    int more = 0;
    if (code >= 0xF0 && code < 0xF8) code &= 0x07, more = 3;
    else if (code >= 0xE0) code &= 0x0F, more = 2;
    else if (code >= 0xC0) code &= 0x1F, more = 1;
    else if (code >= 0x80) code = 0xFFFD;
    for (; more > 0; --more) {
      // The byte that breaks a sequence is not consumed and starts the next character: C3 41 gives
      // 0xFFFD and then 'A'. The final zero fails this test too, so a text cut off inside a
      // character is not read past its end.
      if ((*p & 0xC0) != 0x80) {
        code = 0xFFFD;
        break;
      }
      code = (code << 6) | (*p++ & 0x3F);
    }
    // Code points above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which splits
    // into 0xD83D and 0xDE00.
    if (code >= 0x10000 && code <= 0x10FFFF) {
      code -= 0x10000;
      out.push_back(static_cast<char16>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16>(code > 0x10FFFF ? 0xFFFD : code));
    }
  }
  return out;
}

// maximum bounds the reading, so a full array without a closing zero can be passed.
std::u16string ToUTF16(const TChar* text, int maximum) {
  std::u16string out;
  for (int i = 0; text && i < maximum && text[i]; ++i) out.push_back(text[i]);
  return out;
}

// ---- FObject ----------------------------------------------------------------------------------

tresult FObject::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (FUnknown::iid.Equals(iid)) return Answer(static_cast<FUnknown*>(this), obj);
  *obj = nullptr;
  return kNoInterface;
}

uint32 FObject::release() {
  // The count is lowered atomically, so only one caller sees zero and deletes. left is a local
  // because the members are gone after that.
  const uint32 left = m_RefCount.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

bool FObject::isTypeOf(const char* name, bool) const { return NameIs(name, "FObject"); }

// ---- CPluginView -----------------------------------------------------------------------------

tresult CPluginView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = m_Rect;
  return kResultTrue;
}

tresult CPluginView::onSize(ViewRect* newSize) {
  if (newSize) m_Rect = *newSize;
  return kResultTrue;
}

tresult CPluginView::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (IPlugView::iid.Equals(iid)) return Answer(static_cast<IPlugView*>(this), obj);
  return FObject::queryInterface(iid, obj);
}

bool CPluginView::isTypeOf(const char* name, bool askBase) const {
  // Without askBase only the class's own name matches; with it each base is asked in turn up to
  // FObject.
  return NameIs(name, "CPluginView") || (askBase && FObject::isTypeOf(name, true));
}

// ---- ComponentBase --------------------------------------------------------------------------

ComponentBase::~ComponentBase() {
  // Covers a component that was never terminated; terminate leaves null here, so the context is
  // not released twice.
  if (m_HostContext) m_HostContext->release();
}

tresult ComponentBase::initialize(FUnknown* context) {
  // A context that is still held marks the component as initialized, and a second call is refused
  // until terminate has run.
  if (m_HostContext) return kResultFalse;
  m_HostContext = context;
  if (m_HostContext) m_HostContext->addRef();
  return kResultOk;
}

tresult ComponentBase::terminate() {
  if (m_HostContext) m_HostContext->release();
  m_HostContext = nullptr;
  m_Peer = nullptr;
  return kResultOk;
}

tresult ComponentBase::connect(Vst::IConnectionPoint* other) {
  if (!other) return kInvalidArgument;
  if (m_Peer) return kResultFalse;
  // No reference is taken, so the peer has to be disconnected before it goes away. Only one peer
  // is held at a time.
  m_Peer = other;
  return kResultOk;
}

tresult ComponentBase::disconnect(Vst::IConnectionPoint* other) {
  if (!m_Peer || other != m_Peer) return kResultFalse;
  m_Peer = nullptr;
  return kResultOk;
}

tresult ComponentBase::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (IPluginBase::iid.Equals(iid)) return Answer(static_cast<IPluginBase*>(this), obj);
  if (Vst::IConnectionPoint::iid.Equals(iid)) return Answer(static_cast<Vst::IConnectionPoint*>(this), obj);
  return FObject::queryInterface(iid, obj);
}

bool ComponentBase::isTypeOf(const char* name, bool askBase) const {
  return NameIs(name, "ComponentBase") || (askBase && FObject::isTypeOf(name, true));
}

namespace Vst {

// ---- Parameters -------------------------------------------------------------------------------

bool Parameter::SetNormalized(ParamValue value) {
  // The result tells whether the stored value changed, after clamping: 1.3 on a value of 0.5
  // stores 1.0 and answers true, and the same call again answers false.
  value = std::clamp(value, 0.0, 1.0);
  if (value == m_Value) return false;
  m_Value = value;
  return true;
}

Parameter* ParameterContainer::AddParameter(const TChar* title, ParamID id, int32 stepCount, ParamValue defaultValue,
                                            int32 flags, UnitID unit) {
  ParameterInfo info{};
  info.id = id;
  CopyText(info.title, ToUTF16(title, 128), 128);
  info.stepCount = stepCount;
  info.defaultNormalizedValue = defaultValue;
  info.unitId = unit;
  info.flags = flags;
  // An ID that is already known gets its record replaced in place, so its position and the
  // pointers handed out for it stay as they are.
  if (Parameter* existing = GetById(id)) {
    *existing = Parameter(info);
    return existing;
  }
  // Low IDs get a direct table from ID to position, with -1 for gaps. If the first parameter has
  // ID 5, the table grows to six entries, five of them -1 and the last 0. The position is taken
  // before push_back, while the count still equals the new index.
  if (id < kDirectIds) {
    if (m_IndexById.size() <= id) m_IndexById.resize(id + 1, -1);
    m_IndexById[id] = GetCount();
  }
  m_Parameters.push_back(std::make_unique<Parameter>(info));
  return m_Parameters.back().get();
}

Parameter* ParameterContainer::GetByIndex(int32 index) {
  return index >= 0 && index < GetCount() ? m_Parameters[static_cast<size_t>(index)].get() : nullptr;
}

Parameter* ParameterContainer::GetById(ParamID id) {
  if (id < kDirectIds) return id < m_IndexById.size() && m_IndexById[id] >= 0 ? GetByIndex(m_IndexById[id]) : nullptr;
  // Larger IDs have no table entry and are searched one by one, which spares a huge table for
  // sparse IDs.
  for (auto& parameter : m_Parameters)
    if (parameter->GetInfo().id == id) return parameter.get();
  return nullptr;
}

void ParameterContainer::RemoveAll() {
  // Both go together, since the table holds positions in the list.
  m_Parameters.clear();
  m_IndexById.clear();
}

// ---- EditController ---------------------------------------------------------------------------

EditController::~EditController() {
  if (m_ComponentHandler) m_ComponentHandler->release();
}

tresult EditController::terminate() {
  m_Parameters.RemoveAll();
  if (m_ComponentHandler) m_ComponentHandler->release();
  m_ComponentHandler = nullptr;
  return ComponentBase::terminate();
}

tresult EditController::getParameterInfo(int32 index, ParameterInfo* info) {
  Parameter* parameter = m_Parameters.GetByIndex(index);
  if (!parameter || !info) return kResultFalse;
  *info = parameter->GetInfo();
  return kResultOk;
}

ParamValue EditController::getParamNormalized(ParamID id) {
  Parameter* parameter = m_Parameters.GetById(id);
  return parameter ? parameter->GetNormalized() : 0.0;
}

tresult EditController::setParamNormalized(ParamID id, ParamValue value) {
  Parameter* parameter = m_Parameters.GetById(id);
  if (!parameter) return kResultFalse;
  // Only stores the value; the component handler is not told about it.
  parameter->SetNormalized(value);
  return kResultOk;
}

tresult EditController::setComponentHandler(IComponentHandler* handler) {
  // Without this test a handler that is set again could lose its last reference in the release
  // below, before addRef is reached.
  if (handler == m_ComponentHandler) return kResultOk;
  if (m_ComponentHandler) m_ComponentHandler->release();
  m_ComponentHandler = handler;
  if (m_ComponentHandler) m_ComponentHandler->addRef();
  return kResultOk;
}

tresult EditController::setKnobMode(int32 mode) {
  if (mode < 0 || mode > 2) return kResultFalse;
  m_KnobMode = mode;
  return kResultOk;
}

tresult EditController::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (IEditController::iid.Equals(iid)) return Answer(static_cast<IEditController*>(this), obj);
  if (IEditController2::iid.Equals(iid)) return Answer(static_cast<IEditController2*>(this), obj);
  return ComponentBase::queryInterface(iid, obj);
}

bool EditController::isTypeOf(const char* name, bool askBase) const {
  return NameIs(name, "EditController") || (askBase && ComponentBase::isTypeOf(name, true));
}

tresult EditControllerEx1::getUnitInfo(int32 unitIndex, UnitInfo* info) {
  // There is just the root unit, so index 0 is the only valid one.
  if (unitIndex != 0 || !info) return kResultFalse;
  *info = UnitInfo{};
  info->id = kRootUnitId;
  info->parentUnitId = kNoParentUnitId;
  CopyText(info->name, u"Root", 128);
  info->programListId = kNoProgramListId;
  return kResultOk;
}

tresult EditControllerEx1::selectUnit(UnitID unitId) {
  m_SelectedUnit = unitId;
  return kResultOk;
}

tresult EditControllerEx1::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (IUnitInfo::iid.Equals(iid)) return Answer(static_cast<IUnitInfo*>(this), obj);
  return EditController::queryInterface(iid, obj);
}

bool EditControllerEx1::isTypeOf(const char* name, bool askBase) const {
  return NameIs(name, "EditControllerEx1") || (askBase && EditController::isTypeOf(name, true));
}

// ---- Busses ------------------------------------------------------------------------------------

void Bus::GetInfo(BusInfo& info) const {
  info.channelCount = GetChannelCount();
  CopyText(info.name, m_Name, 128);
  info.busType = m_Type;
  info.flags = m_Flags;
}

Bus* BusList::Get(int32 index) const {
  return index >= 0 && index < GetCount() ? m_Busses[static_cast<size_t>(index)].get() : nullptr;
}

tresult BusList::GetInfo(int32 index, BusInfo& info) const {
  Bus* bus = Get(index);
  if (!bus) return kResultFalse;
  // Cleared first, because the list and the bus each fill in only their own part of the record.
  info = BusInfo{};
  info.mediaType = m_Type;
  info.direction = m_Direction;
  bus->GetInfo(info);
  return kResultOk;
}

}  // namespace Vst

// ---- Factory -------------------------------------------------------------------------------------

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : m_FactoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
  if (m_HostContext) m_HostContext->release();
}

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
  // Class IDs are 16 raw bytes without a terminator, hence memcmp. A repeated ID is refused and
  // the first entry stays.
  for (const Entry& entry : m_Classes)
    if (std::memcmp(entry.m_Info.cid, info.cid, 16) == 0) return false;
  m_Classes.push_back(Entry{info, create, context});
  return true;
}

tresult CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = m_FactoryInfo;
  return kResultOk;
}

tresult CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& source = m_Classes[static_cast<size_t>(index)].m_Info;
  *info = PClassInfo{};
  std::memcpy(info->cid, source.cid, 16);
  info->cardinality = source.cardinality;
  std::memcpy(info->category, source.category, sizeof info->category);
  std::memcpy(info->name, source.name, sizeof info->name);
  return kResultOk;
}

tresult CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = m_Classes[static_cast<size_t>(index)].m_Info;
  return kResultOk;
}

tresult CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& source = m_Classes[static_cast<size_t>(index)].m_Info;
  *info = PClassInfoW{};
  std::memcpy(info->cid, source.cid, 16);
  info->cardinality = source.cardinality;
  std::memcpy(info->category, source.category, sizeof info->category);
  // The records' 8-bit texts are zero-terminated within their arrays.
  CopyText(info->name, ToUTF16(std::string(source.name, strnlen(source.name, sizeof source.name)).c_str()), 64);
  info->classFlags = source.classFlags;
  // The subcategories stay 8-bit in the wide record too, so they are copied without conversion.
  std::memcpy(info->subCategories, source.subCategories, sizeof info->subCategories);
  CopyText(info->vendor, ToUTF16(std::string(source.vendor, strnlen(source.vendor, sizeof source.vendor)).c_str()), 64);
  CopyText(info->version, ToUTF16(std::string(source.version, strnlen(source.version, sizeof source.version)).c_str()), 64);
  CopyText(info->sdkVersion,
           ToUTF16(std::string(source.sdkVersion, strnlen(source.sdkVersion, sizeof source.sdkVersion)).c_str()), 64);
  return kResultOk;
}

tresult CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  for (const Entry& entry : m_Classes) {
    if (std::memcmp(entry.m_Info.cid, cid, 16) != 0) continue;
    FUnknown* instance = entry.m_Create ? entry.m_Create(entry.m_Context) : nullptr;
    if (!instance) return kNoInterface;
    // The creation reference is ours: the host keeps only the one its interface carries.
    const tresult result = instance->queryInterface(iid, obj);
    // With one creation reference, a successful query raises the count to 2 and this brings it
    // back to 1, the host's. After a failed query it falls to 0 and the instance deletes itself.
    instance->release();
    if (result != kResultOk) *obj = nullptr;
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

tresult CPluginFactory::setHostContext(FUnknown* context) {
  // The new context gains its reference before the old one loses its own, so passing the same
  // context again cannot destroy it in between.
  if (context) context->addRef();
  if (m_HostContext) m_HostContext->release();
  m_HostContext = context;
  return kResultOk;
}

tresult CPluginFactory::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // The later factory interfaces extend the earlier ones, so one face serves all three questions.
  if (IPluginFactory::iid.Equals(iid) || IPluginFactory2::iid.Equals(iid) || IPluginFactory3::iid.Equals(iid))
    return Answer(static_cast<IPluginFactory3*>(this), obj);
  return FObject::queryInterface(iid, obj);
}

uint32 CPluginFactory::release() {
  // Before the last reference goes, the global pointer is cleared, and GetPluginFactory then
  // builds a new factory instead of returning a deleted one. The exchange clears it only if it
  // still points to this factory.
  const uint32 before = GetRefCount();
  if (before == 1) {
    CPluginFactory* self = this;
    gPluginFactory.compare_exchange_strong(self, nullptr);
  }
  return FObject::release();
}

}  // namespace Steinberg
