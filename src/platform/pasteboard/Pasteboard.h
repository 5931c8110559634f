#pragma once
// The system clipboard as a pasteboard service: named pasteboards holding items, each item
// a list of flavors (a type identifier with its bytes). A client opens a reference on a
// pasteboard by name, clears it (which makes it the pasteboard's owner), puts flavors into
// items and reads them back; a synchronisation tells a reference whether the pasteboard
// changed since the reference last looked and whether its client owns it.
//
// The pasteboards live in a server. The default one keeps them in the memory of the
// process (the headless window system's clipboard); another server (a display's selection,
// a test double) can be installed in its place. Every reference is served by the server
// that made it.
//
// Type identifiers are dotted names ("public.utf16-plain-text"); a type conforms to itself
// and to the types above it in a small table of text and image types.
//
// Threads: [main-thread]. A reference is used by one thread; the in-memory server locks
// itself, so references of other threads see a consistent pasteboard.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pasteboard {

// Results of the operations.
enum Status : int32_t {
  kNoErr = 0,
  kBadIndex = -2,         // no item at that index
  kBadItem = -3,          // no item of that identifier
  kBadFlavor = -4,        // the item has no such flavor
  kDuplicateFlavor = -5,  // the item has the flavor already
  kNotOwner = -6,         // the client must clear the pasteboard before putting data
  kFailed = -1,               // the server could not serve the request
};

// Bits of the synchronisation's answer.
enum SyncFlags : uint32_t {
  kModified = 1,       // the pasteboard changed since the reference last synchronised
  kClientIsOwner = 2,  // the reference's client cleared the pasteboard last
};

// The name of the general clipboard.
constexpr const char* kClipboardName = "com.apple.pasteboard.clipboard";

using ItemID = uintptr_t;
using Bytes = std::vector<uint8_t>;

class Server;

// A client's reference on one pasteboard (made by PasteboardCreate, ended by
// PasteboardRelease).
struct Pasteboard {
  Server* m_Server = nullptr;
  std::string m_Name;
  int m_Client = 0;
  uint64_t m_SeenChange = 0;
};
using PasteboardRef = Pasteboard*;

// Where pasteboards live. Every operation may be overridden; the base keeps the pasteboards
// in memory.
class Server {
 public:
  // The client every reference made by Create belongs to: this process.
  static constexpr int kThisProcess = 1;

  Server() = default;
  virtual ~Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // A new reference on the pasteboard of name for client (made empty when new).
  virtual Status Create(const std::string& name, int client, PasteboardRef* out);
  virtual void Release(PasteboardRef board);
  // Removes every item; the reference's client becomes the owner.
  virtual Status Clear(PasteboardRef board);
  virtual uint32_t Synchronize(PasteboardRef board);
  // Adds flavor with data to the item of the identifier (made when missing). Only the
  // owner may put data.
  virtual Status PutItemFlavor(PasteboardRef board, ItemID item, const std::string& flavor, const Bytes& data,
                               uint32_t flags);
  virtual Status GetItemCount(PasteboardRef board, size_t* count);
  // The identifier of the item at index, counted from 1.
  virtual Status GetItemIdentifier(PasteboardRef board, size_t index, ItemID* item);
  // The item's flavor types in the order they were put.
  virtual Status CopyItemFlavors(PasteboardRef board, ItemID item, std::vector<std::string>* flavors);
  virtual Status CopyItemFlavorData(PasteboardRef board, ItemID item, const std::string& flavor, Bytes* data);

  // ---- What another application does to a pasteboard (client other than this process) --
  // Replaces the pasteboard's contents by one item with the flavors, owned by client.
  void PutFromClient(const std::string& name, int client, const std::vector<std::pair<std::string, Bytes>>& flavors);
  // The number of references not yet released.
  int GetOpenReferences() const;

 private:
  struct Flavor {
    std::string m_Type;
    Bytes m_Data;
    uint32_t m_Flags = 0;
  };
  struct Item {
    ItemID m_ID = 0;
    std::vector<Flavor> m_Flavors;
  };
  struct Board {
    std::vector<Item> m_Items;
    uint64_t m_Change = 0;
    int m_Owner = 0;
  };
  Board& BoardOf(PasteboardRef board);
  Item* FindItem(Board& board, ItemID item);

  mutable std::mutex m_Mutex;
  std::map<std::string, Board> m_Boards;
  int m_OpenReferences = 0;
};

// The server new references go to: the installed one, else the process's in-memory server.
Server& CurrentServer();
// Installs server (borrowed; null: back to the in-memory server); returns the previous one
// (null for the in-memory server).
Server* SetServer(Server* server);

// The operations, each on the server of the reference.
Status PasteboardCreate(const std::string& name, PasteboardRef* out);
void PasteboardRelease(PasteboardRef board);
Status PasteboardClear(PasteboardRef board);
uint32_t PasteboardSynchronize(PasteboardRef board);
Status PasteboardPutItemFlavor(PasteboardRef board, ItemID item, const std::string& flavor, const Bytes& data,
                               uint32_t flags);
Status PasteboardGetItemCount(PasteboardRef board, size_t* count);
Status PasteboardGetItemIdentifier(PasteboardRef board, size_t index, ItemID* item);
Status PasteboardCopyItemFlavors(PasteboardRef board, ItemID item, std::vector<std::string>* flavors);
Status PasteboardCopyItemFlavorData(PasteboardRef board, ItemID item, const std::string& flavor, Bytes* data);

// Whether type conforms to conformsTo: the same type (letter case ignored) or one above it
// in the type table, at any distance.
bool UTTypeConformsTo(const std::string& type, const std::string& conformsTo);

}  // namespace pasteboard
