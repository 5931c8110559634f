/*
 * Records what an effect declares and asks for, and supplies default behaviour for its parameters,
 * chunks and GUI. Registration calls append to lists inside the descriptors, which own the objects
 * they make and hand out raw pointers to them. A parameter change runs in two steps:
 * SetParameterNormalizedValue stores it and posts it to the controller, and
 * UpdateParameterNormalizedValue, called by the host or by the controller's echo, stores the
 * confirmed value and sends packets. Chunks read and write the same parameter manager. Initialize
 * must come before anything that needs a controller; until then changes and touches are simply not
 * posted.
 */
#include "hosts/aax/shim/AAXShim.h"

#include <cmath>
#include <cstring>

bool AAX_IPropertyMap::GetProperty(uint32_t property, int64_t* value) const {
  // AddProperty appends without replacing, so the scan runs from the newest entry back. After
  // settings 1 and then 2 for one property, the answer is 2.
  for (auto it = m_Properties.rbegin(); it != m_Properties.rend(); ++it)
    if (it->first == property) {
      // A null value turns the call into a plain test of whether the property was set.
      if (value) *value = it->second;
      return true;
    }
  return false;
}

// Common end of the Add calls for fields. A repeated field number is not refused: both
// declarations stay in the list, in call order.
AAX_Result AAX_IComponentDescriptor::Add(AAX_SFieldDeclaration declaration) {
  m_Fields.push_back(std::move(declaration));
  return AAX_SUCCESS;
}

AAX_Result AAX_IComponentDescriptor::AddAuxOutputStem(AAX_CFieldIndex field, int32_t stemFormat, const char* name) {
  AAX_SFieldDeclaration declaration{AAX_SFieldDeclaration::AuxOutputStem, field};
  declaration.m_Type = stemFormat;
  declaration.m_Name = name ? name : "";
  return Add(declaration);
}

AAX_Result AAX_IComponentDescriptor::AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t portType) {
  AAX_SFieldDeclaration declaration{AAX_SFieldDeclaration::DataInPort, field};
  declaration.m_Size = packetSize;
  declaration.m_Type = portType;
  return Add(declaration);
}

AAX_Result AAX_IComponentDescriptor::AddPrivateData(AAX_CFieldIndex field, int32_t size, uint32_t options) {
  AAX_SFieldDeclaration declaration{AAX_SFieldDeclaration::PrivateData, field};
  declaration.m_Size = size;
  declaration.m_Options = options;
  return Add(declaration);
}

AAX_Result AAX_IComponentDescriptor::AddMIDINode(AAX_CFieldIndex field, int32_t nodeType, const char* name,
                                                 uint32_t channelMask) {
  AAX_SFieldDeclaration declaration{AAX_SFieldDeclaration::MIDINode, field};
  declaration.m_Type = nodeType;
  declaration.m_Options = channelMask;
  declaration.m_Name = name ? name : "";
  return Add(declaration);
}

// Each map sits in its own heap allocation, so the returned pointer stays valid when m_Maps grows
// and until this descriptor is destroyed.
AAX_IPropertyMap* AAX_IComponentDescriptor::NewPropertyMap() {
  m_Maps.push_back(std::make_unique<AAX_IPropertyMap>());
  return m_Maps.back().get();
}

AAX_Result AAX_IComponentDescriptor::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties,
                                                           void* initProc, void* backgroundProc) {
  // Only a process callback is supported. An init or background procedure that is not null is
  // refused with the same code as a missing callback, and nothing is stored. A null property map
  // is accepted.
  if (!proc || initProc || backgroundProc) return AAX_ERROR_NULL_ARGUMENT;
  m_ProcessProc = proc;
  m_ProcessProperties = properties;
  return AAX_SUCCESS;
}

const AAX_SFieldDeclaration* AAX_IComponentDescriptor::FindField(AAX_CFieldIndex field) const {
  // Auxiliary stems are passed over, so a stem sharing a number with another field cannot hide
  // that field. Among the rest, the earliest declaration wins.
  for (const AAX_SFieldDeclaration& declaration : m_Fields)
    if (declaration.m_Field == field && declaration.m_Kind != AAX_SFieldDeclaration::AuxOutputStem) return &declaration;
  return nullptr;
}

AAX_IComponentDescriptor* AAX_IEffectDescriptor::NewComponentDescriptor() {
  if (m_RefuseComponents) return nullptr;
  // Making and adding are separate: m_Made owns the component, while m_Components lists it only
  // after AddComponent. One that is never added is still freed with this descriptor.
  m_Made.push_back(std::make_unique<AAX_IComponentDescriptor>());
  return m_Made.back().get();
}

AAX_Result AAX_IEffectDescriptor::AddComponent(AAX_IComponentDescriptor* component) {
  if (!component) return AAX_ERROR_NULL_ARGUMENT;
  // Only the pointer is kept, so the component must outlive its use through this list. Adding it
  // twice lists it twice.
  m_Components.push_back(component);
  return AAX_SUCCESS;
}

AAX_Result AAX_IEffectDescriptor::AddName(const char* name) {
  // A null name is recorded as an empty entry, so the list still has one entry per call.
  m_Names.emplace_back(name ? name : "");
  return AAX_SUCCESS;
}

AAX_Result AAX_IEffectDescriptor::AddProcPtr(void* proc, int32_t procID) {
  m_ProcPtrs.emplace_back(procID, proc);
  return AAX_SUCCESS;
}

AAX_IEffectDescriptor* AAX_ICollection::NewDescriptor() {
  if (m_RefuseDescriptors) return nullptr;
  m_Made.push_back(std::make_unique<AAX_IEffectDescriptor>());
  return m_Made.back().get();
}

AAX_Result AAX_ICollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) {
  if (!effectID || !descriptor) return AAX_ERROR_NULL_ARGUMENT;
  // The identifier is copied into a string; the descriptor is borrowed, normally from m_Made of
  // this collection.
  m_Effects.emplace_back(effectID, descriptor);
  return AAX_SUCCESS;
}

AAX_Result AAX_ICollection::SetManufacturerName(const char* name) {
  m_ManufacturerName = name ? name : "";
  return AAX_SUCCESS;
}

AAX_Result AAX_ICollection::AddPackageName(const char* name) {
  m_PackageNames.emplace_back(name ? name : "");
  return AAX_SUCCESS;
}

AAX_Result AAX_ICollection::SetPackageVersion(uint32_t version) {
  m_PackageVersion = version;
  return AAX_SUCCESS;
}

// Exact text comparison in the order of adding, so the first of two equal identifiers wins.
// Answering null for a null identifier lets the callers below report it as an unknown parameter
// without a check of their own.
AAX_IParameter* AAX_CParameterManager::GetParameterByID(const char* identifier) const {
  if (!identifier) return nullptr;
  for (const auto& parameter : m_Parameters)
    if (parameter->Identifier() == identifier) return parameter.get();
  return nullptr;
}

// Registrations accumulate. An identifier registered for two fields yields two packets per
// dispatch.
AAX_Result AAX_CPacketDispatcher::RegisterPacket(const char* identifier, AAX_CFieldIndex field, Generator generator) {
  if (!identifier || !generator) return AAX_ERROR_NULL_ARGUMENT;
  m_Registrations.push_back({identifier, field, generator});
  return AAX_SUCCESS;
}

void AAX_CPacketDispatcher::Dispatch(const AAX_IParameter& parameter) {
  for (const Registration& registration : m_Registrations) {
    if (registration.m_Identifier != parameter.Identifier()) continue;
    AAX_SPacket packet{registration.m_Field, 0};
    // A generator that fails posts nothing for its field, and the loop goes on with the next
    // registration. Posted packets pile up in m_Posted across dispatches.
    if (registration.m_Generator(parameter, packet) == AAX_SUCCESS) m_Posted.push_back(packet);
  }
}

// The packet carries the normalised value, not the parameter's own unit: a 0 to 10 parameter
// standing at 5 sends 0.5.
AAX_Result AAX_CPacketDispatcher::GenerateSingleValuePacket(const AAX_IParameter& parameter, AAX_SPacket& packet) {
  packet.m_Value = static_cast<float>(parameter.GetNormalizedValue());
  return AAX_SUCCESS;
}

// The identifier must not be null, since a string is built from it. The echo is a nested virtual
// call, so an override of UpdateParameterNormalizedValue runs before this returns, still inside
// the setter that posted the change.
void AAX_IController::PostSetValueRequest(AAX_CEffectParameters& effect, const char* identifier, double value) {
  m_Posted.emplace_back(identifier, value);
  if (m_OnPost) m_OnPost();
  if (m_Echo) effect.UpdateParameterNormalizedValue(identifier, value, AAX_eUpdateSource_Unspecified);
}

// ---- Effect parameters base -------------------------------------------------------------------------

uint32_t AAX_CEffectParameters::Release() {
  // The count is taken from the atomic decrement itself, so of two threads releasing at once only
  // one sees 0 and deletes. The local copy is returned because the members are gone by then.
  const uint32_t left = --m_References;
  if (left == 0) delete this;
  return left;
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
  if (!controller) return AAX_ERROR_NULL_ARGUMENT;
  // Stored before EffectInit so that an override can already query the controller there. The
  // pointer is borrowed and stays set even when EffectInit fails.
  m_Controller = controller;
  return EffectInit();
}

AAX_Result AAX_CEffectParameters::NotificationReceived(AAX_CTypeID, const void*, uint32_t) { return AAX_SUCCESS; }

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const {
  if (!count) return AAX_ERROR_NULL_ARGUMENT;
  *count = mParameterManager.NumParameters();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(AAX_IString* identifier) const {
  if (!identifier) return AAX_ERROR_NULL_ARGUMENT;
  identifier->Set(cDefaultMasterBypassID);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterName(AAX_CParamID identifier, AAX_IString* name) const {
  // The lookup comes before the output pointer is looked at. A known identifier with a null output
  // therefore still answers success, as in the other getters here.
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter) return AAX_ERROR_NO_SUCH_PARAMETER;
  if (name) name->Set(parameter->Name().c_str());
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNameOfLength(AAX_CParamID identifier, AAX_IString* name,
                                                           int32_t length) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter) return AAX_ERROR_NO_SUCH_PARAMETER;
  // A negative length counts as 0, because the cast to size_t would otherwise turn it into a huge
  // number and return the whole name. The length counts bytes: "Cutoff" with 3 gives "Cut".
  if (name) name->Set(parameter->Name().substr(0, length < 0 ? 0 : static_cast<size_t>(length)).c_str());
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(AAX_CParamID identifier, double* value) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter) return AAX_ERROR_NO_SUCH_PARAMETER;
  if (value) *value = parameter->GetNormalizedDefaultValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterStringFromValue(AAX_CParamID identifier, double, AAX_IString* text,
                                                              int32_t) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter) return AAX_ERROR_NO_SUCH_PARAMETER;
  if (text) text->Set(parameter->GetValueString().c_str());
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter) return AAX_ERROR_NO_SUCH_PARAMETER;
  if (value) *value = parameter->GetNormalizedValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID identifier, double value) {
  AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter) return AAX_ERROR_NO_SUCH_PARAMETER;
  parameter->SetNormalizedValue(value);
  // Posts the value read back after clamping, so a request of 1.7 reaches the host as 1.0. No
  // packet is sent here; that waits for the confirmed value in UpdateParameterNormalizedValue.
  if (m_Controller) m_Controller->PostSetValueRequest(*this, identifier, parameter->GetNormalizedValue());
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedRelative(AAX_CParamID identifier, double delta) {
  AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter) return AAX_ERROR_NO_SUCH_PARAMETER;
  // Goes through the virtual setter, so an override sees relative changes too. The sum may leave
  // the range, as 0.9 + 0.3 does, and the base setter clamps it to 1.
  return SetParameterNormalizedValue(identifier, parameter->GetNormalizedValue() + delta);
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                                                 AAX_EUpdateSource) {
  AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter) return AAX_ERROR_NO_SUCH_PARAMETER;
  // Stored before the dispatch because the generators read the value from the parameter. Nothing
  // is posted to the controller here; doing so with m_Echo set would call this method again
  // without end.
  parameter->SetNormalizedValue(value);
  mPacketDispatcher.Dispatch(*parameter);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID identifier) {
  // The lookup only validates the identifier, so unknown ones never reach the controller. Without
  // a controller the touch is dropped and the answer is still success.
  if (!mParameterManager.GetParameterByID(identifier)) return AAX_ERROR_NO_SUCH_PARAMETER;
  if (m_Controller) m_Controller->PostTouch(identifier, true);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID identifier) {
  if (!mParameterManager.GetParameterByID(identifier)) return AAX_ERROR_NO_SUCH_PARAMETER;
  if (m_Controller) m_Controller->PostTouch(identifier, false);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t size) const {
  if (data) std::memset(data, 0, size);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
  if (!count) return AAX_ERROR_NULL_ARGUMENT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* identifier) const {
  if (!identifier) return AAX_ERROR_NULL_ARGUMENT;
  if (index != 0) return AAX_ERROR_NO_SUCH_CHUNK;
  *identifier = kBaseChunkID;
  return AAX_SUCCESS;
}

// Eight bytes per parameter, so three parameters need 24. Only the data area is counted, not the
// chunk header.
AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID identifier, uint32_t* size) const {
  if (!size) return AAX_ERROR_NULL_ARGUMENT;
  if (identifier != kBaseChunkID) return AAX_ERROR_NO_SUCH_CHUNK;
  *size = static_cast<uint32_t>(mParameterManager.NumParameters() * sizeof(double));
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID identifier, AAX_SPlugInChunk* chunk) const {
  if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
  uint32_t size = 0;
  // This is a virtual call, so an override decides the size checked below. For an identifier it
  // lets through to this method it must answer at least eight bytes per parameter, because the
  // loop writes that many.
  if (const AAX_Result result = GetChunkSize(identifier, &size); result != AAX_SUCCESS) return result;
  // The sign is tested before the cast, since -1 would become 4294967295 and pass as ample room.
  if (chunk->fSize < 0 || static_cast<uint32_t>(chunk->fSize) < size) return AAX_ERROR_FAILED;
  for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i) {
    const double value = mParameterManager.GetParameter(i)->GetNormalizedValue();
    // Copied bytewise because the data starts at byte 56 of a record that only guarantees 4-byte
    // alignment, which a double access may not accept.
    std::memcpy(AAX_ChunkData(chunk) + i * sizeof(double), &value, sizeof value);
  }
  // On entry fSize was the room; from here it is the number of bytes written. With room for 100
  // and three parameters it becomes 24.
  chunk->fSize = static_cast<int32_t>(size);
  chunk->fChunkID = identifier;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID identifier, const AAX_SPlugInChunk* chunk) {
  if (!chunk) return AAX_ERROR_NULL_ARGUMENT;
  if (identifier != kBaseChunkID) return AAX_ERROR_NO_SUCH_CHUNK;
  if (chunk->fSize < 0) return AAX_ERROR_BAD_CHUNK;
  // Only whole values count: 20 bytes hold two, and the last four bytes are ignored.
  const size_t count = static_cast<size_t>(chunk->fSize) / sizeof(double);
  // Values are matched by position alone, so the order in which parameters are added must stay
  // stable for stored chunks to fit. Surplus values are ignored, and parameters beyond the data
  // keep their current value.
  for (size_t i = 0; i < count && i < static_cast<size_t>(mParameterManager.NumParameters()); ++i) {
    double value;
    std::memcpy(&value, AAX_ChunkData(chunk) + i * sizeof(double), sizeof value);
    // A NaN would slip through the clamp in SetNormalizedValue, as both of its comparisons are
    // false, so that parameter keeps its value instead.
    if (std::isnan(value)) continue;
    AAX_IParameter* parameter = mParameterManager.GetParameter(static_cast<int32_t>(i));
    // Uses the virtual update rather than writing the parameter directly, so each restored value
    // also sends its packets and reaches an override.
    UpdateParameterNormalizedValue(parameter->Identifier().c_str(), value, AAX_eUpdateSource_Unspecified);
  }
  return AAX_SUCCESS;
}

// ---- MIDI nodes and transport ------------------------------------------------------------------------

AAX_Result AAX_IMIDINode::PostMIDIPacket(AAX_CMidiPacket* packet) {
  if (!packet) return AAX_ERROR_NULL_ARGUMENT;
  if (m_PostedCount >= kPostRoom) return AAX_ERROR_FAILED;
  // The packet is copied, so the caller may reuse its own for the next post.
  m_Posted[m_PostedCount++] = *packet;
  return AAX_SUCCESS;
}

// ---- GUI ---------------------------------------------------------------------------------------------

AAX_Result AAX_IViewContainer::GetModifiers(uint32_t* modifiers) const {
  if (!modifiers) return AAX_ERROR_NULL_ARGUMENT;
  *modifiers = m_Modifiers;
  return AAX_SUCCESS;
}

AAX_Result AAX_IViewContainer::SetViewSize(AAX_Point& size) {
  // Only records the request; neither the view nor anything else is resized.
  m_Sizes.push_back(size);
  return AAX_SUCCESS;
}

AAX_Result AAX_IViewContainer::HandleParameterMouseDown(AAX_CParamID identifier, uint32_t modifiers) {
  if (!identifier) return AAX_ERROR_NULL_ARGUMENT;
  // Presses and releases share one list, which preserves their order relative to each other.
  m_MouseCalls.push_back({true, identifier, modifiers});
  return AAX_SUCCESS;
}

AAX_Result AAX_IViewContainer::HandleParameterMouseUp(AAX_CParamID identifier, uint32_t modifiers) {
  if (!identifier) return AAX_ERROR_NULL_ARGUMENT;
  m_MouseCalls.push_back({false, identifier, modifiers});
  return AAX_SUCCESS;
}

uint32_t AAX_CEffectGUI::Release() {
  const uint32_t left = --m_References;
  if (left == 0) delete this;
  return left;
}

AAX_Result AAX_CEffectGUI::Initialize(AAX_CEffectParameters* effect) {
  if (!effect) return AAX_ERROR_NULL_ARGUMENT;
  // Bound before CreateViewContents so that an override can reach the instance. No reference is
  // added, so the effect object must outlive this binding.
  m_Effect = effect;
  CreateViewContents();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize() { return SetViewContainer(nullptr); }

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container) {
  if (container) {
    // Kept before the hook runs, so CreateViewContainer can read the view.
    m_ViewContainer = container;
    CreateViewContainer();
  } else if (m_ViewContainer) {
    // The view is still set during this hook and forgotten only afterwards, so the clean-up can
    // use it. A second null call finds no view and does nothing.
    DeleteViewContainer();
    m_ViewContainer = nullptr;
  }
  return AAX_SUCCESS;
}

// The caller's size is left unwritten, so it must not be read after this answer.
AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point*) const { return AAX_ERROR_FAILED; }
