/*
 * Keeps named pasteboards in memory and routes the free functions to the server stored in each
 * reference. Server operations lock m_Mutex and find the board by the reference's name; a change
 * counter on the board, compared with the one remembered in the reference, reveals modifications.
 * A writer creates a reference, clears the board to own it, then puts flavors. SetServer affects
 * only later PasteboardCreate calls, so a replaced server must outlive the references it made.
 */
#include "platform/pasteboard/Pasteboard.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace pasteboard {

namespace {

Server* g_Installed = nullptr;

Server& MemoryServer() {
  // Built on first use, which C++ makes safe against concurrent first calls.
  static Server server;
  return server;
}

std::string Lower(const std::string& text) {
  std::string lower = text;
  // The parameter is unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Each type with the types it conforms to directly.
struct Parents {
  const char* m_Type;
  const char* m_Parents[2];
};
// Names are in lower case because UTTypeConformsTo lowers its arguments before searching. Types
// without a row, such as public.data, end the climb.
constexpr Parents kTypeTable[] = {
    {"public.utf16-plain-text", {"public.plain-text", nullptr}},
    {"public.utf16-external-plain-text", {"public.plain-text", nullptr}},
    {"public.utf8-plain-text", {"public.plain-text", nullptr}},
    {"public.plain-text", {"public.text", nullptr}},
    {"public.rtf", {"public.text", nullptr}},
    {"public.html", {"public.text", nullptr}},
    {"public.xml", {"public.text", nullptr}},
    {"public.text", {"public.data", "public.content"}},
    {"public.png", {"public.image", nullptr}},
    {"public.tiff", {"public.image", nullptr}},
    {"public.jpeg", {"public.image", nullptr}},
    {"public.image", {"public.data", "public.content"}},
};

// Climbs depth first through the parents: public.png reaches public.data by way of public.image,
// at depth 2. A type missing from the table conforms only to itself.
bool Conforms(const std::string& type, const std::string& target, int depth) {
  if (type == target) return true;
  // Ends the recursion even if the table came to hold a cycle; its longest chain now, from
  // public.utf16-plain-text to public.data, reaches depth 3.
  if (depth > 8) return false;
  for (const Parents& entry : kTypeTable) {
    if (type != entry.m_Type) continue;
    for (const char* parent : entry.m_Parents)
      if (parent && Conforms(parent, target, depth + 1)) return true;
  }
  return false;
}

}  // namespace

// ---- The in-memory server --------------------------------------------------------------------

Status Server::Create(const std::string& name, int client, PasteboardRef* out) {
  if (!out) return kFailed;
  std::lock_guard<std::mutex> lock(m_Mutex);
  Board& board = m_Boards[name];
  auto* reference = new Pasteboard;
  reference->m_Server = this;
  reference->m_Name = name;
  reference->m_Client = client;
  // Starting level with the board means that changes made before this reference existed are not
  // reported as kModified.
  reference->m_SeenChange = board.m_Change;
  ++m_OpenReferences;
  *out = reference;
  return kNoErr;
}

void Server::Release(PasteboardRef board) {
  if (!board) return;
  {
    // The lock guards the count only; the reference belongs to its caller and is deleted outside
    // it.
    std::lock_guard<std::mutex> lock(m_Mutex);
    --m_OpenReferences;
  }
  delete board;
}

// Call with m_Mutex held. Create has already made the entry, and boards are not erased, so this
// finds the existing one.
Server::Board& Server::BoardOf(PasteboardRef board) { return m_Boards[board->m_Name]; }

// The result points into m_Items, so it is valid only under the lock and until an item is added or
// the items are cleared.
Server::Item* Server::FindItem(Board& board, ItemID item) {
  for (Item& candidate : board.m_Items)
    if (candidate.m_ID == item) return &candidate;
  return nullptr;
}

Status Server::Clear(PasteboardRef reference) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  Board& board = BoardOf(reference);
  board.m_Items.clear();
  board.m_Owner = reference->m_Client;
  // The clearing reference records its own change as seen. If the counter goes from 4 to 5,
  // another reference that last saw 4 gets kModified at its next Synchronize, while this one does
  // not.
  reference->m_SeenChange = ++board.m_Change;
  return kNoErr;
}

uint32_t Server::Synchronize(PasteboardRef reference) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  Board& board = BoardOf(reference);
  uint32_t flags = 0;
  if (board.m_Change != reference->m_SeenChange) flags |= kModified;
  if (board.m_Owner == reference->m_Client) flags |= kClientIsOwner;
  // Reporting a change also consumes it: a second call with nothing in between returns no
  // kModified.
  reference->m_SeenChange = board.m_Change;
  return flags;
}

Status Server::PutItemFlavor(PasteboardRef reference, ItemID item, const std::string& flavor, const Bytes& data,
                             uint32_t flags) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  Board& board = BoardOf(reference);
  // A new board has owner 0, which is not kThisProcess (1), so even the first put needs a Clear
  // before it. Puts do not advance m_Change; other references notice the Clear instead.
  if (board.m_Owner != reference->m_Client) return kNotOwner;
  Item* target = FindItem(board, item);
  if (!target) {
    board.m_Items.push_back(Item{item, {}});
    // Taken after push_back, which may move the items to new storage.
    target = &board.m_Items.back();
  }
  // Letter case is ignored, so public.RTF is refused after public.rtf and the first data stays. A
  // newly made item has no flavors and cannot fail here.
  for (const Flavor& existing : target->m_Flavors)
    if (Lower(existing.m_Type) == Lower(flavor)) return kDuplicateFlavor;
  target->m_Flavors.push_back(Flavor{flavor, data, flags});
  return kNoErr;
}

Status Server::GetItemCount(PasteboardRef reference, size_t* count) {
  if (!count) return kFailed;
  std::lock_guard<std::mutex> lock(m_Mutex);
  *count = BoardOf(reference).m_Items.size();
  return kNoErr;
}

Status Server::GetItemIdentifier(PasteboardRef reference, size_t index, ItemID* item) {
  if (!item) return kFailed;
  std::lock_guard<std::mutex> lock(m_Mutex);
  const Board& board = BoardOf(reference);
  // Testing for 0 keeps index - 1 from wrapping: with two items, 1 and 2 are valid, while 0 and 3
  // give kBadIndex.
  if (index < 1 || index > board.m_Items.size()) return kBadIndex;
  *item = board.m_Items[index - 1].m_ID;
  return kNoErr;
}

Status Server::CopyItemFlavors(PasteboardRef reference, ItemID item, std::vector<std::string>* flavors) {
  if (!flavors) return kFailed;
  std::lock_guard<std::mutex> lock(m_Mutex);
  const Item* found = FindItem(BoardOf(reference), item);
  if (!found) return kBadItem;
  // Cleared only once the item is found, so kBadItem leaves the caller's list unchanged.
  flavors->clear();
  for (const Flavor& flavor : found->m_Flavors) flavors->push_back(flavor.m_Type);
  return kNoErr;
}

Status Server::CopyItemFlavorData(PasteboardRef reference, ItemID item, const std::string& flavor, Bytes* data) {
  if (!data) return kFailed;
  std::lock_guard<std::mutex> lock(m_Mutex);
  const Item* found = FindItem(BoardOf(reference), item);
  if (!found) return kBadItem;
  for (const Flavor& candidate : found->m_Flavors)
    if (Lower(candidate.m_Type) == Lower(flavor)) {
      *data = candidate.m_Data;
      return kNoErr;
    }
  return kBadFlavor;
}

void Server::PutFromClient(const std::string& name, int client,
                           const std::vector<std::pair<std::string, Bytes>>& flavors) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  Board& board = m_Boards[name];
  board.m_Items.clear();
  board.m_Owner = client;
  // No reference is brought up to date here, so each one open on this board sees kModified at its
  // next Synchronize, even when flavors is empty and the board ends up without items.
  ++board.m_Change;
  if (flavors.empty()) return;
  Item item{1, {}};
  for (const auto& [type, data] : flavors) item.m_Flavors.push_back(Flavor{type, data, 0});
  board.m_Items.push_back(std::move(item));
}

int Server::GetOpenReferences() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_OpenReferences;
}

// ---- The installed server and the operations -----------------------------------------------

Server& CurrentServer() { return g_Installed ? *g_Installed : MemoryServer(); }

Server* SetServer(Server* server) {
  Server* previous = g_Installed;
  g_Installed = server;
  return previous;
}

Status PasteboardCreate(const std::string& name, PasteboardRef* out) {
  // All references made here share one client, so one may clear the board and another may then put
  // data.
  return CurrentServer().Create(name, Server::kThisProcess, out);
}

void PasteboardRelease(PasteboardRef board) {
  if (board) board->m_Server->Release(board);
}

Status PasteboardClear(PasteboardRef board) { return board ? board->m_Server->Clear(board) : kFailed; }

// With no status to return, a null reference yields 0, which reads as unchanged and not owned; the
// other operations that return a Status give kFailed.
uint32_t PasteboardSynchronize(PasteboardRef board) { return board ? board->m_Server->Synchronize(board) : 0; }

Status PasteboardPutItemFlavor(PasteboardRef board, ItemID item, const std::string& flavor, const Bytes& data,
                               uint32_t flags) {
  return board ? board->m_Server->PutItemFlavor(board, item, flavor, data, flags) : kFailed;
}

Status PasteboardGetItemCount(PasteboardRef board, size_t* count) {
  return board ? board->m_Server->GetItemCount(board, count) : kFailed;
}

Status PasteboardGetItemIdentifier(PasteboardRef board, size_t index, ItemID* item) {
  return board ? board->m_Server->GetItemIdentifier(board, index, item) : kFailed;
}

Status PasteboardCopyItemFlavors(PasteboardRef board, ItemID item, std::vector<std::string>* flavors) {
  return board ? board->m_Server->CopyItemFlavors(board, item, flavors) : kFailed;
}

Status PasteboardCopyItemFlavorData(PasteboardRef board, ItemID item, const std::string& flavor, Bytes* data) {
  return board ? board->m_Server->CopyItemFlavorData(board, item, flavor, data) : kFailed;
}

bool UTTypeConformsTo(const std::string& type, const std::string& conformsTo) {
  // Lowering both names once here lets the recursion compare them exactly.
  return Conforms(Lower(type), Lower(conformsTo), 0);
}

}  // namespace pasteboard
