#pragma once
// MControlXmlLoader: the registry that turns the element tags of an XML GUI definition into
// objects. It holds one creator per tag: creators of layouts and of controls, found by the
// name of an element, and creators of value types, found by the "type" attribute of a value
// element. A control reading its definition hands each child element to GetCreator; value
// controls hand their "value" and "maxvalue" elements to CreateValue.
//
// MGlobals holds the one loader: MGlobals::CreateControlXmlLoader makes it on first use and
// MGlobals::Destroy deletes it. The constructor registers the whole vocabulary; after that
// the loader is a read-only table.
//
// Tags match without regard to ASCII letter case (and diacritics): the bucket comes from the
// case-folded name hash of MStringT (its low bits), and each bucket is kept sorted by
// CompareStrings so a lookup is one hash and a short binary search. An element that no
// creator knows is not an error: GetCreator gives null and the walks skip it with its
// subtree, reporting nothing.
//
// Threads: [main-thread] throughout, the thread that builds control trees; no lock.
#include "gui/core/MControl.h"
#include "gui/layout/MLayout.h"
#include "io/MXmlItem.h"
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "params/MValue.h"

class MControlXmlLoader {
 public:
  static constexpr int kElementBuckets = 32;
  static constexpr int kValueBuckets = 8;

  // The creator of the layout or control one element tag stands for.
  class Creator {
   public:
    explicit Creator(const MStringT<60>& tag) : m_Tag(tag) {}
    Creator(const Creator&) = delete;
    Creator& operator=(const Creator&) = delete;
    virtual ~Creator() = default;

    // Builds what item describes under parent; inLayout is nonzero for an element that
    // stands inside a layout element. Throws what the built object's definition throws.
    virtual void Create(MControl& parent, MXmlItem& item, char inLayout) = 0;

    // The tag as it was registered.
    const MStringT<60>& GetTag() const { return m_Tag; }

    // The order of a bucket (list comparators find these by argument-dependent lookup).
    friend int MCompareItems(const Creator& lhs, const Creator& rhs) {
      return MStringT<60>::CompareStrings(lhs.m_Tag, 0, rhs.m_Tag, 0, 2147483647);
    }
    friend int MCompareItems(const Creator* lhs, const MStringT<60>& tag) {
      return MStringT<60>::CompareStrings(lhs->m_Tag, 0, tag, 0, 2147483647);
    }

   private:
    MStringT<60> m_Tag;
  };

  // The creator of the value type one "type" text stands for.
  class ValueCreator {
   public:
    explicit ValueCreator(const MStringT<60>& tag) : m_Tag(tag) {}
    ValueCreator(const ValueCreator&) = delete;
    ValueCreator& operator=(const ValueCreator&) = delete;
    virtual ~ValueCreator() = default;

    // A new value built from item; the caller owns it. Throws what the value's
    // LoadDefinition throws, and then nothing is left behind.
    virtual MValue* Create(MXmlItem& item) = 0;

    const MStringT<60>& GetTag() const { return m_Tag; }

    friend int MCompareItems(const ValueCreator& lhs, const ValueCreator& rhs) {
      return MStringT<60>::CompareStrings(lhs.m_Tag, 0, rhs.m_Tag, 0, 2147483647);
    }
    friend int MCompareItems(const ValueCreator* lhs, const MStringT<60>& tag) {
      return MStringT<60>::CompareStrings(lhs->m_Tag, 0, tag, 0, 2147483647);
    }

   private:
    MStringT<60> m_Tag;
  };

  // A layout of class T on the parent (T(MControl&) appends itself to the parent's
  // layouts, so it becomes the parent's last layout), then T's LoadDefinition, then the
  // element's children with the same parent and inLayout 1: controls among them join this
  // layout, or the last layout a nested layout element added. inLayout is ignored: layouts
  // always belong to the parent control. A throw leaves the layout with the parent, which
  // owns it.
  template <class T>
  class Layout : public Creator {
   public:
    using Creator::Creator;
    void Create(MControl& parent, MXmlItem& item, char inLayout) override {
      (void)inLayout;
      T* layout = new T(parent);
      layout->LoadDefinition(item);
      Global().CreateChildren(parent, item, 1);
    }
  };

  // A control of class T below parent with an empty identifier, then its LoadDefinition.
  // Inside a layout element the control also joins the parent's last layout (Add, then
  // the layout's LoadControlDefinition), unless it became the parent's client-layout
  // control. A throw deletes the control again, so no half-read control stays in the tree.
  template <class T>
  class Control : public Creator {
   public:
    using Creator::Creator;
    void Create(MControl& parent, MXmlItem& item, char inLayout) override {
      T* control = new T(parent, MStringT<60>());
      try {
        control->LoadDefinition(item);
        if (inLayout) PlaceInLastLayout(parent, *control, item);
      } catch (...) {
        delete control;
        throw;
      }
    }
  };

  // A value of class V in its start state (V's default constructor, or what Make returns
  // for types whose start state needs constructor arguments), then its
  // LoadDefinition(item). The caller owns the result. A definition's bad attribute texts
  // read as numbers the variant getters give (0 for no number) and as the fallback of an
  // enumeration; a "format" attribute that ends inside a placeholder throws when the value
  // first formats a text.
  template <class V, V* (*Make)() = nullptr>
  class Value : public ValueCreator {
   public:
    using ValueCreator::ValueCreator;
    V* Create(MXmlItem& item) override {
      V* value;
      if constexpr (Make == nullptr) value = new V();
      else value = Make();
      try {
        value->LoadDefinition(item);
      } catch (...) {
        delete value;
        throw;
      }
      return value;
    }
  };

  // Registers the whole vocabulary. A failure deletes the creators registered so far and
  // propagates.
  MControlXmlLoader();
  MControlXmlLoader(const MControlXmlLoader&) = delete;
  MControlXmlLoader& operator=(const MControlXmlLoader&) = delete;
  // Deletes every creator, the value creators first. Virtual: MGlobals deletes the loader
  // through this class.
  virtual ~MControlXmlLoader();

  // The loader of the globals, made first when there is none yet.
  static MControlXmlLoader& Global();

  // Register a creator of class T for tag (a copy of it), kept in the sorted position of
  // the tag's bucket. Registering a tag twice keeps both; lookups find one of them.
  template <class T>
  void RegisterLayout(const MStringT<60>& tag) {
    AddCreator(new Layout<T>(tag));
  }
  template <class T>
  void RegisterControl(const MStringT<60>& tag) {
    AddCreator(new Control<T>(tag));
  }
  template <class T, T* (*Make)() = nullptr>
  void RegisterValue(const MStringT<60>& tag) {
    AddValueCreator(new Value<T, Make>(tag));
  }
  // Takes ownership of a creator made elsewhere (deleted at once when it cannot be kept).
  void AddCreator(Creator* creator);
  void AddValueCreator(ValueCreator* creator);

  // The creator of item's tag, or null (an empty or unknown tag); reads no attribute,
  // reports nothing. Borrowed: the loader owns it.
  Creator* GetCreator(const MXmlItem& item) const;
  // A new value of the type item's "type" attribute names; the caller owns it. Null for a
  // type no creator knows. Throws MException "Could not find required attribute (type)."
  // without the attribute, and what the value's definition throws.
  MValue* CreateValue(MXmlItem& item) const;
  // Walks item's child elements in document order and lets the creator of each build it
  // under parent; elements without a creator are skipped with their subtree.
  void CreateChildren(MControl& parent, MXmlItem& item, char inLayout) const;

  // ---- Inspection ------------------------------------------------------------------------
  int GetElementCount() const { return m_ElementCount; }
  int GetValueCount() const { return m_ValueCount; }
  const MList<Creator>& GetElementBucket(int bucket) const { return m_Elements[bucket]; }
  const MList<ValueCreator>& GetValueBucket(int bucket) const { return m_Values[bucket]; }
  // The buckets a tag falls in: the low bits of its case-folded name hash.
  static int GetElementBucketOf(const MStringT<60>& tag) {
    return static_cast<int>(tag.GetHash() & (kElementBuckets - 1));
  }
  static int GetValueBucketOf(const MStringT<60>& tag) { return static_cast<int>(tag.GetHash() & (kValueBuckets - 1)); }

  // A control built inside a layout element joins the parent's last layout (creators of
  // controls made in their own way place them with it too).
  static void PlaceInLastLayout(MControl& parent, MControl& control, MXmlItem& item);

 private:
  // The buckets own their creators; each is sorted by tag.
  MList<Creator> m_Elements[kElementBuckets];
  MList<ValueCreator> m_Values[kValueBuckets];
  int32_t m_ElementCount = 0;
  int32_t m_ValueCount = 0;
};
