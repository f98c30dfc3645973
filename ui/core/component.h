// Persistent objects, components with an owner and a name, visual objects
// with a parent and ordered children, string lists and collections.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/errors.h"
#include "ui/core/object.h"

namespace ui {

// Anything that has stored properties: components, and the nested objects
// reached by a dotted property path (Size, Margins, TextSettings, ...).
class TPersistent : public TObject {
  UI_CLASS(TPersistent)
};

// A component is owned by another component (its owner destroys it) and has a
// name that is unique among the owner's components.
class TComponent : public TPersistent {
  UI_CLASS(TComponent)

  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  // Destroys the owned components, last-created first. Roots call it from
  // their own destructor, while they are still whole.
  void DestroyComponents();

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);

  // The owned component with exactly this name, or nullptr. Logarithmic in
  // the number of owned components.
  TComponent* FindComponent(std::string_view name) const;
  std::size_t ComponentCount() const { return components_.size(); }
  TComponent* Component(std::size_t i) const { return CheckedAt(components_, i, "TComponent::Component"); }

  bool IsLoading() const { return loading_; }
  // Called by the loader before any property is set and after the whole tree
  // has been read and every reference resolved.
  virtual void BeginLoading() { loading_ = true; }
  virtual void Loaded() { loading_ = false; }

 private:
  void RemoveComponent(TComponent* c) noexcept;

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;                    // owned, in creation order
  std::map<std::string, TComponent*, std::less<>> named_;  // the named ones among them
  bool loading_ = false;
};

// A component that sits in a visual tree: it has a parent and ordered children.
// The owner, not the parent, destroys it.
class TVisualObject : public TComponent {
  UI_CLASS(TVisualObject)

  explicit TVisualObject(TComponent* owner) : TComponent(owner) {}
  ~TVisualObject() override;

  TVisualObject* Parent() const { return parent_; }
  // Moves the object under a new parent (nullptr detaches it), appending it
  // to the children or inserting it at `index`.
  void SetParent(TVisualObject* parent, std::ptrdiff_t index = -1);
  const std::vector<TVisualObject*>& Children() const { return children_; }

  // What is wrong with this object as a part of the built style `style` (its
  // root): empty when it is fine. Loading a style asks every object in it.
  virtual std::string CheckInStyle(const TVisualObject& /*style*/) const { return {}; }

 protected:
  // A child came in at `index` of the children, or left from there. The
  // child that leaves may be in its destructor already: only its address
  // is still of use.
  virtual void ChildInserted(TVisualObject& /*child*/, std::size_t /*index*/) {}
  virtual void ChildRemoved(const TVisualObject& /*child*/, std::size_t /*index*/) noexcept {}
  // Called after every insertion or removal.
  virtual void ChildrenChanged() {}

 private:
  void Detach() noexcept;

  TVisualObject* parent_ = nullptr;
  std::vector<TVisualObject*> children_;
};

// An ordered list of strings. Stored as the string list property "Strings".
class TStrings : public TPersistent {
  UI_CLASS(TStrings)

  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  int Add(const std::string& s);
  int IndexOf(std::string_view s) const;
  std::vector<std::string> ToVector() const;
  virtual void SetStrings(const std::vector<std::string>& strings);  // replaces the content
};

class TStringList : public TStrings {
  UI_CLASS(TStringList)

  int Count() const override { return static_cast<int>(strings_.size()); }
  std::string Get(int index) const override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { strings_.clear(); }

 private:
  std::vector<std::string> strings_;
};

class TCollectionItem : public TPersistent {
  UI_CLASS(TCollectionItem)
};

// A stored list of items of one class; the stream holds each item's
// properties, the collection creates the items.
class TCollection : public TPersistent {
  UI_CLASS(TCollection)

  using Factory = std::function<std::unique_ptr<TCollectionItem>()>;
  explicit TCollection(Factory factory) : factory_(std::move(factory)) {}

  TCollectionItem& Add();
  void Clear() { items_.clear(); }
  std::size_t Count() const { return items_.size(); }
  TCollectionItem& Item(std::size_t i) const { return *CheckedAt(items_, i, "TCollection::Item"); }

 private:
  Factory factory_;
  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// One row of a record's field table.
template <class Fields>
struct TFieldName {
  const char* name;
  MemberOf<Fields, float> member;
};

// A stored record of single-precision fields: a point, a size, four edge
// widths. A change made through its class description (the loader, a copy,
// Set) is passed on to onChange with the effect the description declares,
// so that its holder can lay out and paint again.
//
// `Fields` holds the members and describes them: kClassName, kEffect and
// kFields, the table of {stored name, member}.
template <class Fields>
class TChangeRecord : public TPersistent, public Fields {
  UI_CLASS(TChangeRecord)

  std::function<void(TPropEffect)> onChange;

  // Sets one field through the description.
  void Set(MemberOf<Fields, float> field, float value) {
    const std::vector<PropInfo>& props = TChangeRecord::StaticClass().properties;
    for (std::size_t i = 0; i < Fields::kFields.size(); ++i) {
      if (Fields::kFields[i].member == field) props[i].set(*this, Value::Single(value));
    }
  }
  void PropertyChanged(TPropEffect effect) override {
    if (onChange) onChange(effect);
  }
};

template <class Fields>
const ClassInfo& TChangeRecord<Fields>::StaticClass() {
  static const ClassInfo info = DescribeClass<TChangeRecord, TPersistent>(Fields::kClassName, [](auto& b) {
    for (const auto& field : Fields::kFields) {
      b.Prop(field.name, static_cast<float TChangeRecord::*>(field.member), Fields::kEffect);
    }
  });
  return info;
}

struct TPointFields {
  float X = 0;
  float Y = 0;
  static constexpr const char* kClassName = "TPosition";
  static constexpr TPropEffect kEffect = TPropEffect::Relayout;
  static const std::array<TFieldName<TPointFields>, 2> kFields;
};
inline const std::array<TFieldName<TPointFields>, 2> TPointFields::kFields = {
    {{"X", &TPointFields::X}, {"Y", &TPointFields::Y}}};

struct TSizeFields {
  float Width = 0;
  float Height = 0;
  static constexpr const char* kClassName = "TSizeF";
  static constexpr TPropEffect kEffect = TPropEffect::Relayout;
  static const std::array<TFieldName<TSizeFields>, 2> kFields;
};
inline const std::array<TFieldName<TSizeFields>, 2> TSizeFields::kFields = {
    {{"Width", &TSizeFields::Width}, {"Height", &TSizeFields::Height}}};

// Four edge widths: Margins (space kept free around a control) and Padding
// (space kept free inside it for its children); also the rectangles and cap
// insets of image links.
struct TEdgeFields {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  static constexpr const char* kClassName = "TBounds";
  static constexpr TPropEffect kEffect = TPropEffect::Relayout;
  static const std::array<TFieldName<TEdgeFields>, 4> kFields;
};
inline const std::array<TFieldName<TEdgeFields>, 4> TEdgeFields::kFields = {{{"Left", &TEdgeFields::Left},
                                                                             {"Top", &TEdgeFields::Top},
                                                                             {"Right", &TEdgeFields::Right},
                                                                             {"Bottom", &TEdgeFields::Bottom}}};

// The stored point (Position), size (Size, Viewport) and edges (Margins,
// Padding, SourceRect, CapInsets).
using TPosition = TChangeRecord<TPointFields>;
using TSizeF = TChangeRecord<TSizeFields>;
using TBounds = TChangeRecord<TEdgeFields>;

}  // namespace ui
