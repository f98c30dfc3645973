/*
 * Answers lookups by name in the class descriptions and keeps the registry that maps class names
 * to them. A search starts at the class itself and follows the parent links, so an entry of a
 * derived class hides one of the same name in its base. Reading or setting a property by name runs
 * that search first, then the typed code stored in the entry found. Registry entries are plain
 * pointers, so a description must outlive its registration.
 */
#include "ui/core/object.h"

#include <map>

#include "ui/core/errors.h"

namespace ui {

int EnumInfo::Find(std::string_view ident) const {
  // The position in the list is the ordinal, because the identifiers are kept in ordinal order.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == ident) return static_cast<int>(i);
  }
  return -1;
}

const char* PropKindName(PropKind kind) {
  switch (kind) {
    case PropKind::Int: return "integer";
    case PropKind::UInt: return "unsigned integer";
    case PropKind::Color: return "colour";
    case PropKind::Single: return "single";
    case PropKind::Bool: return "boolean";
    case PropKind::String: return "string";
    case PropKind::Enum: return "enumeration";
    case PropKind::Set: return "set";
    case PropKind::Strings: return "string list";
    case PropKind::Binary: return "binary";
    case PropKind::Object: return "object";
    case PropKind::Collection: return "collection";
    case PropKind::Component: return "component reference";
    case PropKind::Event: return "event";
  }
  return "unknown";
}

bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
    if (c == &other) return true;
  }
  return false;
}

const PropInfo* ClassInfo::FindProperty(std::string_view prop) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
    for (const PropInfo& p : c->properties) {
      if (p.name == prop) return &p;
    }
  }
  return nullptr;
}

const FieldInfo* ClassInfo::FindField(std::string_view field) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
    for (const FieldInfo& f : c->fields) {
      if (f.name == field) return &f;
    }
  }
  return nullptr;
}

namespace detail {

PropInfo& AddProperty(ClassInfo& info, const char* name, PropKind kind, TPropEffect effect) {
  // The reference points into the vector and is good only until the next property is added.
  PropInfo& p = info.properties.emplace_back();
  p.name = name;
  p.kind = kind;
  p.effect = effect;
  return p;
}

// Assigns without comparing, since std::function has no equality between two functions, and does
// not call PropertyChanged.
void SetEvent(const PropInfo& p, TObject& o, const TNotifyEvent& e) { o.*p.read.As<TNotifyEvent TObject::*>() = e; }

}  // namespace detail

TNotifyEvent MethodInfo::bind(TObject& self) const {
  // The handler keeps a bare pointer to the object, so the event must not fire once that object is
  // gone.
  return [target = &self, handler = method.As<void (TObject::*)(TObject*)>()](TObject* sender) {
    (target->*handler)(sender);
  };
}

const MethodInfo* ClassInfo::FindMethod(std::string_view method) const {
  for (const ClassInfo* c = this; c != nullptr; c = c->parent) {
    for (const MethodInfo& m : c->methods) {
      if (m.name == method) return &m;
    }
  }
  return nullptr;
}

namespace {
const PropInfo& ValueProperty(const TObject& o, std::string_view name) {
  const PropInfo* p = o.GetClass().FindProperty(name);
  // Objects, collections, component references and events have no setThunk, so they are refused
  // just like an unknown name.
  if (p == nullptr || !p->IsValue())
    throw EArgumentError(o.ClassName() + " has no value property '" + std::string(name) + "'");
  return *p;
}
}  // namespace

Value TObject::GetPropertyValue(std::string_view name) const { return ValueProperty(*this, name).get(*this); }

void TObject::SetPropertyValue(std::string_view name, const Value& v) { ValueProperty(*this, name).set(*this, v); }

const ClassInfo& TObject::StaticClass() {
  static const ClassInfo info = [] {
    ClassInfo i;
    i.name = "TObject";
    return i;
  }();
  return info;
}

namespace {
std::map<std::string, const ClassInfo*, std::less<>>& Registry() {
  // Created on first use, so classes can register during static initialisation in any order.
  static std::map<std::string, const ClassInfo*, std::less<>> classes;
  return classes;
}
}  // namespace

void RegisterClass(const ClassInfo& info) { Registry()[info.name] = &info; }

const ClassInfo* FindClass(std::string_view name) {
  auto& r = Registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second;
}

// The previous entry is looked up before the body replaces it. Overrides of one name must end in
// reverse order.
ScopedClassOverride::ScopedClassOverride(std::string_view name, const ClassInfo& replacement)
    : name_(name), previous_(FindClass(name)) {
  Registry()[name_] = &replacement;
}

ScopedClassOverride::~ScopedClassOverride() {
  if (previous_ != nullptr) {
    Registry()[name_] = previous_;
  } else {
    Registry().erase(name_);
  }
}

}  // namespace ui
