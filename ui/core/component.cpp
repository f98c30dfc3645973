/*
 * Keeps two separate relations between objects: an owner deletes its components, while a parent
 * only lists its children for the visual tree. Both ends of each link are updated together, so an
 * object can be deleted directly and withdraws itself from its owner and its parent. The owner
 * also indexes its components by name, which SetName and the removals keep in step with the list.
 * The string lists and collections below are plain containers with class information.
 */
#include "ui/core/component.h"

#include <algorithm>

#include "ui/core/errors.h"

namespace ui {

const ClassInfo& TPersistent::StaticClass() {
  static const ClassInfo info = DescribeClass<TPersistent, TObject>("TPersistent", [](auto&) {});
  return info;
}

// --- TComponent -------------------------------------------------------------

const ClassInfo& TComponent::StaticClass() {
  static const ClassInfo info = DescribeClass<TComponent, TPersistent>("TComponent", [](auto&) {});
  return info;
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

void TComponent::DestroyComponents() {
  // Last-created first, so that nothing refers to a component that is gone.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Unlinked by hand before the delete, so that the component's destructor does not call back
    // into RemoveComponent. The loop reads the list afresh each time because a destructor may
    // delete other components of this owner.
    components_.pop_back();
    if (!c->name_.empty()) named_.erase(c->name_);
    c->owner_ = nullptr;
    delete c;
  }
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::RemoveComponent(TComponent* c) noexcept {
  // Searched from the end: components mostly go in the reverse order of
  // their creation, which makes each removal constant time.
  const auto it = std::find(components_.rbegin(), components_.rend(), c);
  // A reverse iterator's base lies one element further on, hence the step. In a, b, c the iterator
  // that finds b has its base at c, and the next one has its base at b.
  if (it != components_.rend()) components_.erase(std::next(it).base());
  if (!c->name_.empty()) {
    const auto named = named_.find(c->name_);
    // Erased only if the entry is this component's own.
    if (named != named_.end() && named->second == c) named_.erase(named);
  }
}

// Names are unique within one owner; a component without an owner is not checked. The new entry
// goes in before the old one is erased, so if adding it throws, the component keeps its old name
// and entry.
void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (owner_ != nullptr) {
    if (!name.empty() && owner_->FindComponent(name) != nullptr) {
      throw EArgumentError("a component named '" + name + "' already exists");
    }
    if (!name.empty()) owner_->named_.emplace(name, this);
    if (!name_.empty()) owner_->named_.erase(name_);
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  const auto it = named_.find(name);
  return it != named_.end() ? it->second : nullptr;
}

// --- TVisualObject ----------------------------------------------------------

const ClassInfo& TVisualObject::StaticClass() {
  static const ClassInfo info = DescribeClass<TVisualObject, TComponent>("TVisualObject", [](auto&) {});
  return info;
}

// Children survive, as deleting them is their owner's task. The derived parts of this object are
// already gone when Detach runs, so ChildRemoved may use it only as a TVisualObject.
TVisualObject::~TVisualObject() {
  Detach();
  for (TVisualObject* child : children_) child->parent_ = nullptr;
}

void TVisualObject::Detach() noexcept {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  // Searched from the end: removing the last child is constant time.
  const auto it = std::find(siblings.rbegin(), siblings.rend(), this);
  if (it != siblings.rend()) {
    const auto at = std::next(it).base();
    const auto index = static_cast<std::size_t>(at - siblings.begin());
    siblings.erase(at);
    // The index is the one the child had before it was erased; parent_ is still set during both
    // notifications.
    parent_->ChildRemoved(*this, index);
  }
  parent_->ChildrenChanged();
  parent_ = nullptr;
}

// Both checks come before Detach, so a refused call leaves the tree as it was. The index counts
// after the removal: in a, b, c, moving a to index 1 under the same parent gives b, a, c. A
// negative or too large index appends.
void TVisualObject::SetParent(TVisualObject* parent, std::ptrdiff_t index) {
  if (parent == this) throw EArgumentError("an object cannot be its own parent");
  for (TVisualObject* p = parent; p != nullptr; p = p->parent_) {
    if (p == this) throw EArgumentError("an object cannot be placed inside itself");
  }
  Detach();
  parent_ = parent;
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    if (index < 0 || static_cast<std::size_t>(index) > siblings.size())
      index = static_cast<std::ptrdiff_t>(siblings.size());
    siblings.insert(siblings.begin() + index, this);
    parent_->ChildInserted(*this, static_cast<std::size_t>(index));
    parent_->ChildrenChanged();
  }
}

// --- TStrings ---------------------------------------------------------------

const ClassInfo& TStrings::StaticClass() {
  static const ClassInfo info = DescribeClass<TStrings, TPersistent>(
      "TStrings", [](auto& b) { b.Prop("Strings", &TStrings::ToVector, &TStrings::SetStrings); });
  return info;
}

int TStrings::Add(const std::string& s) {
  const int at = Count();
  Insert(at, s);
  return at;
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i) {
    if (Get(i) == s) return i;
  }
  return -1;
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> r;
  r.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) r.push_back(Get(i));
  return r;
}

void TStrings::SetStrings(const std::vector<std::string>& strings) {
  Clear();
  for (const auto& s : strings) Add(s);
}

const ClassInfo& TStringList::StaticClass() {
  static const ClassInfo info = DescribeClass<TStringList, TStrings>("TStringList", [](auto&) {});
  return info;
}

std::string TStringList::Get(int index) const {
  // A negative index becomes one past any end.
  return CheckedAt(strings_, static_cast<std::size_t>(index), "TStringList::Get");
}

void TStringList::Insert(int index, const std::string& s) {
  // An index equal to Count is allowed and appends, which Add relies on; Delete refuses it.
  if (index < 0 || index > Count()) throw ERangeError("list index out of bounds");
  strings_.insert(strings_.begin() + index, s);
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) throw ERangeError("list index out of bounds");
  strings_.erase(strings_.begin() + index);
}

// --- TCollection ------------------------------------------------------------

const ClassInfo& TCollectionItem::StaticClass() {
  static const ClassInfo info = DescribeClass<TCollectionItem, TPersistent>("TCollectionItem", [](auto&) {});
  return info;
}

const ClassInfo& TCollection::StaticClass() {
  static const ClassInfo info = DescribeClass<TCollection, TPersistent>("TCollection", [](auto&) {});
  return info;
}

TCollectionItem& TCollection::Add() {
  items_.push_back(factory_());
  return *items_.back();
}

}  // namespace ui
