#pragma once
// MResourceLibrary: a resource pack, a set of named byte blobs with an XML definition that
// indexes them: the program's own resources (embedded in the program as one buffer) and the
// GUI's style packs. Pack files end in "mrf", style packs in "mstyle".
//
// Format, integers little-endian: a reserved int32 (written 0, not read), D and N (int32),
// D bytes of definition in any form MXmlItem::Load reads, then N bytes of data. The index
// is the definition's first child "resources"; each of its children whose name begins
// with "resource" is one entry with "id", "offset" and "size" (offset and size within the
// data) and an optional "compressed" (low byte non-zero: the bytes are a zlib stream).
//
// Outside bytes: lengths, offsets and sizes are checked against the data really there; a
// pack that does not fit throws MException (code 256), never reads outside it. After a
// failed load the library holds what was loaded before the failure; clear or discard it.
//
// Threads: none inside. A loaded library may be read by several threads, but each item's
// streams carry their own positions, so one resource is read by one thread at a time.
#include <cstdint>

#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MList.h"
#include "kernel/MString.h"

class MResourceLibrary {
 public:
  static constexpr const char* FileExt = "mrf";
  static constexpr const char* StyleFileExt = "mstyle";
  static constexpr const char* RootName = "resources";
  static constexpr const char* ItemName = "resource";
  static constexpr const char* AttributeID = "id";
  static constexpr const char* AttributeCompressed = "compressed";

  // One resource: a window over its bytes in the data, and a decompressor for compressed
  // ones. The streams belong to the item and live until the library's next load or clear.
  class Item {
   public:
    Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // The resource's contents from their start, decompressed when needed. Each call starts
    // anew and resets a stream an earlier call returned.
    MStream& GetStream();
    // The window over an uncompressed resource, at its start, for direct use of the
    // memory. Throws "Attempt to attach compressed resource using memory-stream." (code 0)
    // for a compressed one.
    MMemoryStream& GetMemoryStream();

    MStringT<60> m_Name;
    MMemoryStream m_Window;    // attached to the data, not owning
    MZLibStream m_Decompressor;
    unsigned char m_Compressed = 0;
    MXmlItem* m_Entry = nullptr;  // the entry in the definition (borrowed)
  };

  MResourceLibrary() = default;
  // Clear, then the members: the items go before the data their windows look at, and
  // borrowed data is never freed.
  ~MResourceLibrary();
  MResourceLibrary(const MResourceLibrary&) = delete;
  MResourceLibrary& operator=(const MResourceLibrary&) = delete;

  // Loads a pack in place from the stream's current position: the data is not copied, so
  // the memory must outlive the library.
  void Load(MMemoryStream& stream);
  // Loads a pack from the stream's current position into memory the library owns. A
  // stream that ends early throws "Could not read the required data from stream." (256).
  void Load(MStream& stream);
  // Loads the pack file (the file streams' open errors pass through).
  void Load(const MStringT<60>& path);
  // Writes the pack: the definition as compressed MBX (compressed XML text when MBX is
  // switched off), then the data unchanged, so the entries' offsets stay valid.
  void Save(MStream& stream);
  // Rebuilds the items from the definition's index and the data (appends; the loaders
  // clear first). A "resources" child is created when there is none.
  void DetectResources();
  // The first item of the name, ignoring case and accents, with its window at the start.
  // Throws "Cannot find requested resource ({0})." (code 0).
  Item& Get(const MStringT<60>& name);
  bool Exists(const MStringT<60>& name) const;
  // Deletes the items and clears the definition and the data (freed only when owned).
  void Clear();
  // Neither a definition with content nor items.
  bool IsEmpty() const { return m_Definition.GetSubItemCount() == 0 && m_Definition.GetAttributeCount() == 0; }
  int GetCount() const { return m_Items.GetCount(); }
  Item& GetItem(int index) { return *m_Items[index]; }

  // [main-thread] The program's pack at start-up: loads the embedded buffer in place when
  // there is one (size above 0). Returns whether it loaded.
  bool LoadEmbedded(const unsigned char* buffer, int32_t size);
  // The pack file for a module at modulePath when nothing is embedded: modulePath with
  // the extension "mrf" beside the bundle, else the same name in the bundle's
  // "Contents/Resources"; empty when neither exists.
  static MStringT<60> FindPackFile(const MStringT<60>& modulePath);
  // [main-thread] Loads FindPackFile(modulePath) while the library is still empty. An
  // MException on the way is swallowed: the module then runs without resources.
  void LoadForModule(const MStringT<60>& modulePath);

  MXmlItem m_Definition;
  MList<Item> m_Items;  // owned, in the order of the index
  MBuffer m_Data;       // attached for an in-place load, owned otherwise

 private:
  void ReadHeader(MStream& stream, int32_t& definitionSize, int32_t& dataSize);
};
