#include "modules/equalizer/MDynamicEqProcessor.h"

#include <algorithm>
#include <cmath>

namespace {

using FilterType = MDynamicEqProcessorFilters::FilterType;

// Bends a gain in dB by the curvature c so that 0 and ±24 dB stay:
// y(r) = r (1 - a) + r² (m + o r + c r²) with r = |gain| / 24.
double BendGain(double gain, double c) {
  const double r = std::fabs(gain) / 24;
  const double a = c > 0 ? c : 3 * c;
  const double m = c > 0 ? 0 : 6 * c;
  const double o = c > 0 ? 0 : -4 * c;
  const double y = r * (1 - a) + r * r * (m + o * r + c * r * r);
  return gain < 0 ? -24 * y : 24 * y;
}

double QOfWidth(double width) { return 20 - 19.95 * std::sqrt(std::sqrt(std::max(width, 0.0))); }

}  // namespace

void MDynamicEqProcessor::SetFilterCount(MList<MDynamicEqProcessorFilters::Filter>& list, int count, bool shrink) {
  while (list.GetCount() < count) list.Add(new MDynamicEqProcessorFilters::Filter());
  if (shrink && list.GetCount() > count) list.DeleteAllFrom(std::max(count, 0));
}

void MDynamicEqProcessor::SetProcessorCount(MList<MDynamicsProcessorLevelFollower>& list, int count, bool shrink) {
  while (list.GetCount() < count) list.Add(new MDynamicsProcessorLevelFollower());
  if (shrink && list.GetCount() > count) list.DeleteAllFrom(std::max(count, 0));
}

void MDynamicEqProcessor::UseProcessors(int count) {
  count = std::max(count, 0);
  // Pointers move between the two lists, whose room Setup made: nothing is made or freed.
  while (processors.GetCount() < count) {
    const int last = spareProcessors.GetCount() - 1;
    if (last < 0) {
      processors.Add(new MDynamicsProcessorLevelFollower());
      continue;
    }
    MDynamicsProcessorLevelFollower* spare = spareProcessors[last];
    spareProcessors.Delete(last, 1);
    processors.Add(spare);
  }
  while (processors.GetCount() > count) {
    const int last = processors.GetCount() - 1;
    MDynamicsProcessorLevelFollower* used = processors[last];
    processors.Delete(last, 1);
    spareProcessors.Add(used);
  }
}

void MDynamicEqProcessor::Setup(int channels, double rate) {
  MDynamicEqualizerBase::Setup(channels, rate);
  if (!(rate >= 1)) return;
  const int most = GetMaxFilterCount();
  mostSections = MFilterBank::MostSections(rate);
  // No block runs: storage offered for the former format goes, and the room starts from
  // what the bands ask for now.
  storageSlot.Clear();
  room = WantedRoom();
  offered = room;
  storageAsked.store(false);
  filters.AllocateUp(most);
  SetFilterCount(filters, most, false);
  LendBankRoom(most, channels);  // so that the reserving below finds its room lent
  LendPairRows();
  for (int i = 0; i < filters.GetCount(); ++i) filters[i]->Reserve(channels, mostSections, rate);
  ReserveBandShapes();
  processors.AllocateUp(most);
  spareProcessors.AllocateUp(most);
  while (processors.GetCount() + spareProcessors.GetCount() < most) spareProcessors.Add(new MDynamicsProcessorLevelFollower());
  perBandValues.AllocateUp(most);
  reservedFilters = most;
  LendGainRows(channels);
}

MDynamicEqProcessor::~MDynamicEqProcessor() {
  filters.Clear();
  // The base frees the rows' own storage, never the lent slots.
  for (int i = 0; i < perBandValues.GetCount(); ++i)
    if (HoldsGainSlot(i)) perBandValues[i].ForgetStorage();
}

bool MDynamicEqProcessor::HoldsGainSlot(int i) const {
  return gainRowCapacity > 0 && i < gainRowSlots &&
         perBandValues[i].GetData() == gainRowRoom.get() + static_cast<size_t>(i) * gainRowCapacity;
}

void MDynamicEqProcessor::ReturnGainRows() {
  for (int i = 0; i < perBandValues.GetCount(); ++i) {
    if (!HoldsGainSlot(i)) continue;
    MStaticList<double, 2>& row = perBandValues[i];
    const int count = row.GetCount();
    const double* values = row.GetData();
    MStaticList<double, 2> own;
    own.AllocateUp(count);
    for (int j = 0; j < count; ++j) own.Add(values[j]);
    row.ForgetStorage();
    for (int j = 0; j < count; ++j) row.Add(own[j]);
  }
  gainRowRoom.reset();
  gainRowSlots = 0;
  gainRowCapacity = 0;
}

void MDynamicEqProcessor::LendGainRows(int channels) {
  ReturnGainRows();
  // Two values live inside the row; lent storage must be larger than that, and a power of
  // two, the capacity a row grows to (then adding within it never reallocates).
  if (channels <= 2 || reservedFilters <= 0) return;
  int capacity = 4;
  while (capacity < channels) capacity *= 2;
  gainRowRoom = std::make_unique<double[]>(static_cast<size_t>(reservedFilters) * static_cast<size_t>(capacity));
  gainRowSlots = reservedFilters;
  gainRowCapacity = capacity;
  for (int i = 0; i < std::min(perBandValues.GetCount(), gainRowSlots); ++i) {
    MStaticList<double, 2>& row = perBandValues[i];
    // A row of more values keeps its own storage: its first rebuild trims it.
    if (row.GetCount() > capacity) continue;
    row.MoveToStorage(gainRowRoom.get() + static_cast<size_t>(i) * gainRowCapacity, gainRowCapacity);
  }
}

void MDynamicEqProcessor::LendBankRoom(int count, int channels) {
  const int banks = std::max(channels, 1) + 1;
  // Every filter a former room holds moves, and every bank takes what it made so far: none
  // may stay behind in a room that goes.
  count = std::max(count, filters.GetCount());
  int stride = mostSections;
  for (int i = 0; i < filters.GetCount(); ++i) {
    const MDynamicEqProcessorFilters::Filter& filter = *filters[i];
    for (int b = 0; b < filter.banks.GetCount(); ++b) stride = std::max(stride, filter.banks[b].filters.GetCount());
    stride = std::max(stride, filter.detector.filters.GetCount());
  }
  if (count < 1 || stride < 1) return;
  std::unique_ptr<MFilter, FreeBankSections> sections;
  std::unique_ptr<MExtendedType<double>[]> weights;
  if (bankRoomFilters < count || bankRoomBanks != banks || bankRoomStride < stride) {
    const size_t size = static_cast<size_t>(count) * static_cast<size_t>(banks) * static_cast<size_t>(stride);
    // Neither is written here: a page of either is touched only when a build makes sections
    // in it.
    sections.reset(static_cast<MFilter*>(::operator new(size * sizeof(MFilter))));
    weights.reset(new MExtendedType<double>[size]);
  }
  MFilter* sectionRoom = sections ? sections.get() : bankSections.get();
  MExtendedType<double>* weightRoom = sections ? weights.get() : bankWeights.get();
  const int used = sections ? stride : bankRoomStride;
  for (int i = 0; i < filters.GetCount(); ++i) {
    const size_t at = static_cast<size_t>(i) * static_cast<size_t>(banks) * static_cast<size_t>(used);
    filters[i]->LendBanks(channels, sectionRoom + at, weightRoom + at, used);
  }
  if (sections) {
    // Every bank moved out of the former room first.
    bankSections = std::move(sections);
    bankWeights = std::move(weights);
    bankRoomFilters = count;
    bankRoomBanks = banks;
    bankRoomStride = stride;
  }
}

void MDynamicEqProcessor::LendPairRows() {
  const int count = filters.GetCount();
  if (count > pairRowSlots) {
    // Refused, the room stays null and the filters run without kept rows.
    MFreshPages room;
    room.TryReserve(static_cast<long long>(count) * static_cast<long long>(sizeof(MDynamicEqProcessorFilters::PairRows)));
    // Every filter leaves the former room before it goes.
    for (int i = 0; i < count; ++i)
      filters[i]->LendPairRows(
          room.Get() ? room.Get() + static_cast<size_t>(i) * sizeof(MDynamicEqProcessorFilters::PairRows) : nullptr);
    pairRowRoom.Swap(room);
    pairRowSlots = pairRowRoom.Get() ? count : 0;
    return;
  }
  // Slots already lent keep their rows.
  for (int i = 0; i < count; ++i) {
    char* slot = pairRowRoom.Get() + static_cast<size_t>(i) * sizeof(MDynamicEqProcessorFilters::PairRows);
    if (!filters[i]->HoldsPairRows(slot)) filters[i]->LendPairRows(slot);
  }
}

MDynamicEqProcessor::Room MDynamicEqProcessor::WantedRoom(bool wait) {
  Room wanted;  // the followers' defaults: no averaging, no hold
  if (!(sampleRate >= 1)) return wanted;
  const double limit = std::ceil(sampleRate);
  BandList& bands = GetBands();
  for (int b = 0; b < bands.GetCount(); ++b) {
    MEqualizerBandPointDynamicSettings& settings = bands[b]->dynamics;
    // Within the parameters' range (up to 1 s): a stored length beyond it is cut to it.
    wanted.rmsLength = std::max(wanted.rmsLength, std::min(settings.RMSLength, 1.0));
    wanted.peakHold = std::max(wanted.peakHold, std::min(settings.PeakHold, 1.0));
    const double delay = std::min(settings.DetectorDelay, 1.0) * sampleRate;
    if (delay > 0) wanted.detectorDelay = std::max(wanted.detectorDelay, static_cast<int32_t>(std::min(delay, limit)));
    // The shape's points only under its lock, which an editor may hold: then this band asks
    // again at the rebuild it is flagged for. The main thread waits for it instead, or
    // storage for less than the bands asked for would count as their answer.
    MSynchronizer* lock = settings.GainShape.Lock;
    if (lock && !lock->Enter(wait, 1, false)) {
      needsInitialize.store(true);
      continue;
    }
    wanted.gainShapePoints = std::max<int32_t>(wanted.gainShapePoints, settings.GainShape.GetCount());
    if (lock) lock->Exit(1);
  }
  return wanted;
}

void MDynamicEqProcessor::EnableStorageHandOff() {
  if (storageHandOff) return;
  storageWanted.Add(this, &MDynamicEqProcessor::OnStorageWanted);
  storageHandOff = true;
}

bool MDynamicEqProcessor::RequestStorage() {
  if (MEventGate::Post(storageWanted, MOnNotifyParams{nullptr, this, 0})) return true;
  needsInitialize.store(true);  // the gate was closed: the next rebuild asks again
  return false;
}

void MDynamicEqProcessor::OnStorageWanted(MOnNotifyParams&) {
  storageSlot.Collect();
  storageAsked.store(false);
  if (!(sampleRate >= 1)) return;
  const Room wanted = offered.Widest(WantedRoom(true));
  if (offered.Holds(wanted)) {
    needsInitialize.store(true);  // the owner takes what waits, or finds the bands want less now
    return;
  }
  try {
    storageSlot.Offer(MakeStorage(wanted));
  } catch (const std::bad_alloc&) {
    return;  // the bands keep running within the room; a later change asks again
  } catch (const MException&) {
    return;
  }
  offered = wanted;
  needsInitialize.store(true);  // the owner's next rebuild takes it
}

std::unique_ptr<MDynamicEqProcessor::Storage> MDynamicEqProcessor::MakeStorage(const Room& wanted) const {
  auto storage = std::make_unique<Storage>();
  storage->room = wanted;
  MDynamicsProcessorFollower::Settings widest;
  widest.sampleRate = sampleRate;
  widest.rmsLength = wanted.rmsLength;
  widest.peakHold = wanted.peakHold;
  MDynamicsProcessorLevelFollower follower;
  follower.Initialize(widest);
  const int slots = std::max(reservedFilters, 1);
  // The transient windows as every filter sizes them (10 ms).
  const double transient = 0.01 * sampleRate;
  for (int c = 0; c < std::max(channelCount, 0); ++c) {
    auto list = std::make_unique<MList<MDynamicsProcessorState>>();
    list->AllocateUp(slots);
    for (int i = 0; i < slots; ++i) {
      auto* state = new MDynamicsProcessorState();
      list->Add(state);
      state->follower.hold.Reserve(follower.m_HoldLength + 1);
      state->follower.rms.Reserve(follower.m_RMSLength);
      if (wanted.detectorDelay > 0) state->delay.Reserve(wanted.detectorDelay + 1);
      state->detectorBand.Reserve(mostSections);
      state->transient.m_ShortRMS.SetWindowSize(transient);
      state->transient.m_LongRMS.SetWindowSize(transient);
    }
    storage->channels.push_back(std::move(list));
  }
  for (int b = 0; b < std::max(bandCount, 0); ++b) {
    auto shape = std::make_unique<MDynamicEqProcessorFilters::GainShape>();
    shape->Reserve(wanted.gainShapePoints);
    storage->shapes.push_back(std::move(shape));
  }
  return storage;
}

void MDynamicEqProcessor::ResetGainMemory(int rows, int columns) {
  columns = std::max(columns, 0);
  while (perBandValues.GetCount() < rows) {
    const int i = perBandValues.GetCount();
    perBandValues.Add(MStaticList<double, 2>());
    if (i < gainRowSlots && columns <= gainRowCapacity)
      perBandValues[i].MoveToStorage(gainRowRoom.get() + static_cast<size_t>(i) * gainRowCapacity, gainRowCapacity);
  }
  // Row by row, so that the list keeps its room; a lent row lets go of its slot first.
  while (perBandValues.GetCount() > std::max(rows, 0)) {
    const int last = perBandValues.GetCount() - 1;
    if (HoldsGainSlot(last)) perBandValues[last].ForgetStorage();
    perBandValues.Delete(last);
  }
  for (int i = 0; i < rows; ++i) {
    MStaticList<double, 2>& row = perBandValues[i];
    // From the end without fitting the capacity: a lent row's storage is never freed here.
    while (row.GetCount() > columns) row.Delete(row.GetCount() - 1);
    if (HoldsGainSlot(i) && columns > gainRowCapacity) {
      row.ForgetStorage();
      row.Clear();
    }
    while (row.GetCount() < columns) row.Add(0.0);
    for (int j = 0; j < columns; ++j) row[j] = 0;
  }
}

void MDynamicEqProcessor::Initialize() {
  if (sampleRate < 1) return;
  MLockerT<1> locker(processingLock, true, 1);
  MDynamicEqualizerBase::Initialize();
  if (!storageHandOff) GrowRoom();
  // Every filter borrows its band's shape anew below: none keeps one taken storage let go.
  for (int i = 0; i < filters.GetCount(); ++i) filters[i]->gainShape = nullptr;
  filterCount = 0;
  processorCount = 0;
  bandSlots[0].firstFilter = -1;
  bandSlots[1].firstFilter = -1;
  inputCopyNeeded = false;

  if (MRelaxedLoad(listenToArea)) {
    SetFilterCount(filters, 1, false);
    MDynamicEqProcessorFilters::Filter& area = *filters[0];
    const double v = MRelaxedLoad(listenWidth);
    area.InitializeNormal(0, MFilterBankType::BandPass, 0, std::min(0.499 * sampleRate, MRelaxedLoad(listenFrequency)), sampleRate,
                          QOfWidth(v), v, 1);
    area.listen = true;
    filterCount = 1;
    channelsDiffer = false;
    anyDynamic = false;
    UseProcessors(0);
    return;
  }

  BandList& bands = GetBands();
  int first = 0;
  int last = std::min<int>(bandCount, bands.GetCount()) - 1;
  if (IsListeningToBand() && last >= 0) first = last = std::clamp<int>(MRelaxedLoad(autoListenBand), 0, last);

  bool any = false;
  bool differ = false;
  const float s = depth;
  if (s > 1e-10) {
    for (int i = first; i <= last; ++i) {
      BandPoint& band = *bands[i];
      for (BandSlot& slot : bandSlots)
        if (slot.band == i) slot.firstFilter = filterCount;
      if (!MRelaxedLoad(band.enabled) || band.mute) continue;
      const MEqualizerBandPointDynamicSettings& settings = band.dynamics;
      if (settings.InputMeasurement) inputCopyNeeded = true;
      if (ProcessBand(band, s)) any = true;
      if (channelCount >= 2) {
        const bool linked = !settings.LinkGridEnabled && std::fabs(settings.LinkChannels - 1) < 1e-10;
        if (!band.left || !band.right || (std::fabs(settings.Depth) >= 0.0001 && !linked)) differ = true;
      }
    }
  }
  // Processors beyond the new count wait with the spare ones; filters beyond filterCount
  // wait in the list.
  UseProcessors(processorCount);
  MRelaxedStore(updatePending, true);
  channelsDiffer = differ;
  anyDynamic = any;
  // Bands asking for more than the room run within it; the main thread makes more.
  if (storageHandOff) {
    const Room wanted = WantedRoom();
    // One request at a time; the main thread's answer closes it and flags a rebuild, which
    // asks again if what arrived (built for the bands as the main thread saw them) is short.
    if (!room.Holds(wanted) && !storageAsked.exchange(true) && !RequestStorage()) storageAsked.store(false);
  }
}

bool MDynamicEqProcessor::ProcessBand(BandPoint& band, float scale) {
  const int typeValue = MRelaxedLoad(band.type);
  if (typeValue < 0 || typeValue >= FilterType::Count) return false;
  const auto type = static_cast<FilterType::Enum>(typeValue);
  MEqualizerBandPointDynamicSettings& settings = band.dynamics;

  // The band parameters write these fields from other threads: read each once, relaxed.
  const double G = MRelaxedLoad(band.processingY);
  const double D = MRelaxedLoad(band.processingDepth);
  const double w = MRelaxedLoad(band.processingQRatio);
  double g = G * scale;
  double d = D * scale;
  if (gainCurvature != 0) {
    g = BendGain(G, gainCurvature) * scale;
    d = BendGain(D, gainCurvature) * scale;
  }
  if (!settings.Enabled) d = 0;

  const bool dynamic = std::fabs(d) >= 1e-10;
  const bool pass = !FilterType::HasGain(type);
  const bool listening = IsListeningToBand();
  if (std::fabs(g) < 1e-10 && !dynamic && !pass && !listening) return false;

  double f = MValueFrequencyLog::ToHertz(MRelaxedLoad(band.processingX)) * frequencyRatio;
  if (f > sampleRate / 2 - 1) f = sampleRate / 2 - 1;
  if (!(f >= 20)) f = 20;
  const double Q = QOfWidth(w);
  const double A = MRelaxedLoad(band.harmonicsDepth);
  const double S = MRelaxedLoad(band.harmonicsSemitones);
  const bool linear = band.harmonicsLinear;
  settings.bandPoint = &band;

  MDynamicEqProcessorFilters::GainShape* shape = ShapeOfBand(band);
  MDynamicsProcessorFollower::Settings follower;
  if (!pass) {
    follower.sampleRate = sampleRate;
    // Within the windows' room (see Storage in the header).
    follower.rmsLength = std::min(settings.RMSLength, room.rmsLength);
    follower.peakHold = std::min(settings.PeakHold, room.peakHold);
    double attack = settings.Attack;
    if (std::fabs(attack) < 1e-10) {
      // Automatic: about one period of the band frequency (half of it for the low bands).
      const double fa = FilterType::IsLow(type) ? f / 2 : f;
      attack = 1 / std::clamp(fa, 40.0, 1000.0);
    }
    follower.attackTime = attack;
    if (std::fabs(settings.Release) >= 1e-10) {
      follower.releaseTime = settings.Release;
    } else {
      follower.releaseTime = 5 * std::max(attack, 0.001);
      follower.threshold = 0;
      follower.releaseTimeMode = MDynamicsProcessorFollower::MReleaseTimeProcessor::Mode::Opto;
    }
  }

  if (listening) {
    SetFilterCount(filters, filterCount + 1, false);
    filters[filterCount]->InitializeAutoListen(settings, type, g, f, sampleRate, Q, w, band.order);
    ++filterCount;
    return false;
  }

  const int n = std::min<int>(band.harmonicsMaxCount, 16);
  if (n < 0) return dynamic && !pass;
  MArray<char, 2, 0> switches;
  switches[0] = band.left ? 1 : 0;
  switches[1] = band.right ? 1 : 0;
  const double C = std::exp(S * 0.057762265046662105);  // 2^(S/12)
  const bool octaves = std::fabs(S - 12) < 1e-10;
  double gh = pass ? 0.01 : g;
  double dh = d;
  double fh = f;
  double qh = Q;
  double wh = w;
  double fd = f;
  double qd = Q;
  double wd = w;
  for (int i = 0; i <= n; ++i) {
    if (i == 0 || band.harmonicSwitches[i - 1]) {
      SetFilterCount(filters, filterCount + 1, false);
      if (perBandValues.GetCount() <= filterCount || perBandValues[0].GetCount() != channelCount)
        ResetGainMemory(filterCount + 1, channelCount);
      MStaticList<double, 2>* row = nullptr;
      double startGain = gh;
      if (perBandValuesValid) {
        row = &perBandValues[filterCount];
        if (row->GetCount() > 0) startGain = (*row)[0];
      }
      filters[filterCount]->gainShape = shape;
      filters[filterCount]->Initialize(settings, type, gh, dh, startGain, row, fh, channelCount, sampleRate, qh, wh,
                                       band.order, switches, fd, qd, wd);
      if (filters[filterCount]->gainShapeBusy) needsInitialize.store(true);  // the next block compiles it
      if (!pass) {
        if (processors.GetCount() < filterCount + 1) UseProcessors(filterCount + 1);
        processors[filterCount]->Initialize(follower);
        processorCount = filterCount + 1;
      }
      ++filterCount;
    }
    gh *= A;
    dh *= A;
    if (std::fabs(gh) < 0.001 && std::fabs(dh) < 0.001) break;
    if (linear) {
      fh = octaves ? f * (i + 2) : f * std::pow(i + 2.0, C / 2);
      const double next = qh + 2 - 0.1 * qh;
      wh = std::max(wh * qh / next, 0.0);
      qh = next;
    } else {
      fh = octaves ? fh * 2 : fh * C;
    }
    if (fh >= sampleRate / 2) break;
    if (!settings.HarmonicsByFundamental) {
      fd = fh;
      qd = qh;
      wd = wh;
    }
  }
  return dynamic && !pass;
}

void MDynamicEqProcessor::GrowRoom() {
  if (!(sampleRate >= 1)) return;
  const Room wanted = WantedRoom();
  if (room.Holds(wanted)) return;
  room = room.Widest(wanted);
  offered = offered.Widest(room);
  ReserveBandShapes();
}

void MDynamicEqProcessor::ReserveBandShapes() {
  const size_t bands = static_cast<size_t>(std::max(bandCount, 0));
  while (bandShapes.size() < bands) bandShapes.push_back(std::make_unique<MDynamicEqProcessorFilters::GainShape>());
  for (auto& shape : bandShapes) shape->Reserve(room.gainShapePoints);
}

MDynamicEqProcessorFilters::GainShape* MDynamicEqProcessor::ShapeOfBand(const BandPoint& band) {
  BandList& bands = GetBands();
  const int count = std::min<int>(bands.GetCount(), static_cast<int>(bandShapes.size()));
  for (int b = 0; b < count; ++b)
    if (bands[b] == &band) return bandShapes[static_cast<size_t>(b)].get();
  return nullptr;
}

void MDynamicEqProcessor::InitializeState(State& state) {
  GrowRoom();
  PrepareState(state);
}

void MDynamicEqProcessor::PrepareState(State& state) {
  const int count = processors.GetCount();
  const int filtersInUse = std::max<int>(filterCount, 0);
  // One entry per filter Setup made room for, so that any later rebuild finds its states.
  const int slots = std::max({reservedFilters, filtersInUse, count});
  state.processorStates.AllocateUp(slots);
  while (state.processorStates.GetCount() < slots) state.processorStates.Add(new MDynamicsProcessorState());
  // A follower is ready for its filter only when that filter is dynamic in the current build.
  auto ready = [&](int i) { return i < count && i < filterCount && filters[i]->dynamic; };
  if (sampleRate >= 1) {
    // The states not in use get windows as long as the longest any band asks for, on or
    // off, so that a band or harmonic copy coming into use finds its room.
    MDynamicsProcessorFollower::Settings widest;
    widest.sampleRate = sampleRate;
    widest.rmsLength = room.rmsLength;
    widest.peakHold = room.peakHold;
    widestFollower.Initialize(widest);
    // Lent first, so that the room below is there already.
    LendWindowRooms(state, slots);
    // Every state has room for the longest windows, whichever band's filter it serves next
    // (a hold window would also give storage back when it shrinks); made before the
    // followers size their windows, so that no window is made twice.
    for (int i = 0; i < slots; ++i) {
      MDynamicsProcessor::State& follower = state.processorStates[i]->follower;
      follower.hold.Reserve(widestFollower.m_HoldLength + 1);
      follower.rms.Reserve(widestFollower.m_RMSLength);
    }
  }
  for (int i = 0; i < count; ++i)
    if (ready(i)) processors[i]->InitializeState(state.processorStates[i]->follower);
  if (sampleRate >= 1)
    for (int i = 0; i < slots; ++i)
      if (!ready(i)) widestFollower.InitializeState(state.processorStates[i]->follower);
  state.detectorHighPassStates.AllocateUp(slots);
  state.detectorLowPassStates.AllocateUp(slots);
  while (state.detectorHighPassStates.GetCount() < slots) state.detectorHighPassStates.Add(MFilterState{});
  while (state.detectorLowPassStates.GetCount() < slots) state.detectorLowPassStates.Add(MFilterState{});
  // Room for everything a block of any filters touches, so that blocks allocate nothing:
  // bank states of every section, detector band states, transient windows, detector delay
  // lines and the side-chain scratch of a 1024-sample block. Every state's line holds the
  // longest detector delay any band asks for, on or off (within the parameter's second, as
  // a filter's own length is cut), so that a band's harmonic copies coming into use find
  // theirs.
  const int longestDelay = sampleRate >= 1 ? static_cast<int>(room.detectorDelay) : 0;
  state.bandStates.AllocateUp(slots);
  while (state.bandStates.GetCount() < slots) state.bandStates.Add(MFilterBank::State());
  // Lent first, so that the room below is there already.
  LendSectionRoom(state, slots);
  for (int i = 0; i < slots; ++i) {
    if (longestDelay > 0) state.processorStates[i]->delay.Reserve(longestDelay + 1);
    int sections = mostSections;
    int detectorSections = mostSections;
    if (i < filters.GetCount()) {
      MDynamicEqProcessorFilters::Filter& filter = *filters[i];
      for (int b = 0; b < filter.bankCount; ++b) sections = std::max(sections, filter.banks[b].GetCount());
      detectorSections = std::max(detectorSections, filter.detector.GetCount());
      MDynamicsProcessorState& s = *state.processorStates[i];
      s.transient.m_ShortRMS.SetWindowSize(filter.transientShortWindow);
      s.transient.m_LongRMS.SetWindowSize(filter.transientLongWindow);
      const int length = DetectorDelayLength(filter);
      if (i < count && i < filtersInUse && filter.detectorDelay > 0 && length > 0) {
        s.delay.Reserve(length + 1);  // room for ResetState's silencing
        s.delay.SetCountZeroIfChanged(length);
      }
    }
    state.bandStates[i].Reserve(sections);
    state.processorStates[i]->detectorBand.Reserve(detectorSections);
  }
  scratch.AllocateUp(1024);
}

void MDynamicEqProcessor::LendSectionRoom(State& state, int slots) {
  int stride = mostSections;
  for (int i = 0; i < slots; ++i) {
    stride = std::max(stride, state.bandStates[i].states.GetCount());
    stride = std::max(stride, state.processorStates[i]->detectorBand.states.GetCount());
    if (i < filters.GetCount()) {
      const MDynamicEqProcessorFilters::Filter& filter = *filters[i];
      for (int b = 0; b < filter.bankCount; ++b) stride = std::max(stride, filter.banks[b].GetCount());
      stride = std::max(stride, filter.detector.GetCount());
    }
  }
  if (stride < 1 || slots < 1) return;
  std::unique_ptr<MFilterState[]> made;
  MFilterState* room = state.sectionRoom.get();
  if (state.sectionRoomSlots < slots || state.sectionRoomStride < stride) {
    // Not written here: a page of it is touched only when a bank runs in it.
    made.reset(new MFilterState[static_cast<size_t>(2) * static_cast<size_t>(slots) * static_cast<size_t>(stride)]);
    room = made.get();
  } else {
    stride = state.sectionRoomStride;
  }
  for (int i = 0; i < slots; ++i) {
    // States that hold storage of their own (longer storage from the main thread) keep it:
    // lending them room would free it here.
    MFilterBank::States& band = state.bandStates[i].states;
    if (band.IsLent() || band.HoldsNoStorage()) band.Lend(room + static_cast<size_t>(2 * i) * stride, stride);
    MFilterBank::States& detector = state.processorStates[i]->detectorBand.states;
    if (detector.IsLent() || detector.HoldsNoStorage())
      detector.Lend(room + static_cast<size_t>(2 * i + 1) * stride, stride);
  }
  if (made) {
    // The states moved out of the former region first.
    state.sectionRoom = std::move(made);
    state.sectionRoomSlots = slots;
    state.sectionRoomStride = stride;
  }
}

namespace {

// Lends `perSlot` windows of each of `slots` slots (window(i, w)) their stride of `room`,
// making the room anew (zeroed, the windows moved over) when it holds fewer slots or a
// shorter stride than `stride`. Windows that hold storage of their own (from the main
// thread) keep it.
template <class Window>
void LendWindows(MDynamicEqProcessor::State::WindowRoom& room, int slots, int perSlot, int stride,
                 const Window& window) {
  // Only windows that run in the room count: after longer storage arrived from the main
  // thread (every window with storage of its own) nothing is made on the audio thread.
  bool any = false;
  for (int i = 0; i < slots; ++i)
    for (int w = 0; w < perSlot; ++w) {
      const MRMS& rms = window(i, w);
      if (!rms.IsLent() && !rms.HoldsNoStorage()) continue;
      any = true;
      stride = std::max(stride, rms.GetWindowSize());
    }
  if (!any || slots < 1 || stride < 1) return;
  std::unique_ptr<float, MDynamicEqProcessor::State::WindowRoom::Free> made;
  float* values = room.values.get();
  if (room.slots < slots || room.stride < stride) {
    // Reading as zeros and not written here: a page of it is touched only when a window in
    // it is fed.
    const size_t size = static_cast<size_t>(slots) * static_cast<size_t>(perSlot) * static_cast<size_t>(stride);
    const long long bytes = static_cast<long long>(size * sizeof(float));
    made = std::unique_ptr<float, MDynamicEqProcessor::State::WindowRoom::Free>(
        static_cast<float*>(MVirtualReserve(bytes)), MDynamicEqProcessor::State::WindowRoom::Free(bytes));
    if (!made) throw std::bad_alloc();
    values = made.get();
  } else {
    stride = room.stride;
  }
  for (int i = 0; i < slots; ++i)
    for (int w = 0; w < perSlot; ++w) {
      MRMS& rms = window(i, w);
      if (!rms.IsLent() && !rms.HoldsNoStorage()) continue;
      rms.Lend(values + static_cast<size_t>(i * perSlot + w) * static_cast<size_t>(stride), stride, made != nullptr);
    }
  if (made) {
    // The windows moved out of the former room first.
    room.values = std::move(made);
    room.slots = slots;
    room.stride = stride;
  }
}

}  // namespace

void MDynamicEqProcessor::LendWindowRooms(State& state, int slots) {
  if (!(sampleRate >= 1) || slots < 1) return;
  // The windows as the followers and filters size them (SetWindowSize's lengths).
  auto length = [](double window) { return std::max(1, static_cast<int>(window)); };
  int rmsStride = length(std::min(widestFollower.m_RMSLength,
                                  static_cast<double>(MDynamicsProcessorFollower::kMaxWindowSamples)));
  int transientStride = length(0.01 * sampleRate);
  for (int i = 0; i < std::min(slots, filters.GetCount()); ++i) {
    transientStride = std::max({transientStride, length(filters[i]->transientShortWindow),
                                length(filters[i]->transientLongWindow)});
  }
  LendWindows(state.rmsRoom, slots, 1, rmsStride,
              [&](int i, int) -> MRMS& { return state.processorStates[i]->follower.rms; });
  LendWindows(state.transientRoom, slots, 2, transientStride, [&](int i, int w) -> MRMS& {
    MTransientDetector& transient = state.processorStates[i]->transient;
    return w == 0 ? transient.m_ShortRMS : transient.m_LongRMS;
  });
}

void MDynamicEqProcessor::RestFilterState(State& state, int i) {
  if (i < state.bandStates.GetCount()) {
    MFilterBank::State& bank = state.bandStates[i];
    for (int k = 0; k < bank.states.GetCount(); ++k) bank.states[k] = MFilterState{};
    bank.prepared = 0;
  }
  if (i < state.detectorHighPassStates.GetCount()) state.detectorHighPassStates[i] = MFilterState{};
  if (i < state.detectorLowPassStates.GetCount()) state.detectorLowPassStates[i] = MFilterState{};
  if (i >= state.processorStates.GetCount()) return;
  MDynamicsProcessorState& s = *state.processorStates[i];
  MDynamicsProcessorFollower::ResetState(s.follower);
  // As a new state prepared for its follower.
  if (i < processors.GetCount() && i < filterCount && filters[i]->dynamic)
    processors[i]->InitializeState(s.follower);
  for (int k = 0; k < s.detectorBand.states.GetCount(); ++k) s.detectorBand.states[k] = MFilterState{};
  s.detectorBand.prepared = 0;
  s.transient.m_ShortRMS.Reset();
  s.transient.m_LongRMS.Reset();
  s.transient.m_LastLevel = 0;
  const int delay = s.delay.GetRequestedCount();
  if (delay > 0 && s.delay.GetCount() > 0) {
    s.delay.SetCountZeroIfChanged(delay + 1);
    s.delay.SetCountZeroIfChanged(delay);
  }
}

void MDynamicEqProcessor::ResetState(State& state) {
  MDynamicEqualizerBase::ResetState(static_cast<MDynamicEqualizerBase::State&>(state));
  perBandValuesValid = false;
  const int count = processors.GetCount();
  while (state.processorStates.GetCount() < count) state.processorStates.Add(new MDynamicsProcessorState());
  for (int i = 0; i < count; ++i) {
    MDynamicsProcessorState& s = *state.processorStates[i];
    MDynamicsProcessorFollower::ResetState(s.follower);
    for (int k = 0; k < s.detectorBand.states.GetCount(); ++k) s.detectorBand.states[k] = MFilterState{};
    s.transient.m_ShortRMS.Reset();
    s.transient.m_LongRMS.Reset();
    s.transient.m_LastLevel = 0;
    // Silence the delay line: a change of length zeroes it, and its storage stays.
    const int delay = s.delay.GetRequestedCount();
    if (delay > 0) {
      s.delay.SetCountZeroIfChanged(delay + 1);
      s.delay.SetCountZeroIfChanged(delay);
    }
  }
  for (int i = 0; i < state.bandStates.GetCount(); ++i) {
    MFilterBank::State& bank = state.bandStates[i];
    for (int k = 0; k < bank.states.GetCount(); ++k) bank.states[k] = MFilterState{};
  }
  for (int i = 0; i < state.detectorHighPassStates.GetCount(); ++i) state.detectorHighPassStates[i] = MFilterState{};
  for (int i = 0; i < state.detectorLowPassStates.GetCount(); ++i) state.detectorLowPassStates[i] = MFilterState{};
}
