// Run-time class information: every class that can be stored declares its
// class name, its base and its stored properties once, in its
// StaticClass() definition. The loader sets properties by name through this
// table; the class registry creates components by class name.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ui/core/errors.h"
#include "ui/core/value.h"

namespace ui {

class TObject;
class TComponent;
struct ClassInfo;

using TNotifyEvent = std::function<void(TObject* sender)>;

// A pointer to a member of C of type V. Spelled through this alias, every
// version of the formatter lays a declaration out the same way.
template <class C, class V>
using MemberOf = V C::*;

// Enumerations are stored by identifier. A type opts in by specialising
// EnumTraits with its stored type name and the identifiers in ordinal order.
template <class E>
struct EnumTraits;

struct EnumInfo {
  std::string_view typeName;
  std::vector<std::string_view> names;
  int Find(std::string_view ident) const;  // -1 when unknown
};

template <class E>
const EnumInfo& EnumInfoOf() {
  static const EnumInfo info{EnumTraits<E>::kTypeName,
                             std::vector<std::string_view>(EnumTraits<E>::kNames.begin(), EnumTraits<E>::kNames.end())};
  return info;
}

template <class E>
std::string_view EnumName(E value) {
  return CheckedAt(EnumTraits<E>::kNames, static_cast<std::size_t>(value), EnumTraits<E>::kTypeName.data());
}

// A set of enumeration values, stored as a list of identifiers.
template <class E>
struct TSet {
  std::uint32_t bits = 0;
  TSet() = default;
  TSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  bool Has(E v) const { return (bits >> static_cast<unsigned>(v)) & 1U; }
  void Include(E v) { bits |= 1U << static_cast<unsigned>(v); }
  friend bool operator==(TSet a, TSet b) { return a.bits == b.bits; }
};

enum class PropKind {
  Int,
  UInt,
  Single,
  Bool,
  String,
  Enum,
  Set,
  Strings,
  Binary,
  Color,
  Object,
  Collection,
  Component,
  Event
};

const char* PropKindName(PropKind kind);

// What a change of a stored property means for the object that holds it. The
// class description declares it once per property; setting the property
// through its description (the loader, a style copy, the public setters that
// forward to it) tells the object through TObject::PropertyChanged.
enum class TPropEffect : std::uint8_t { None, Repaint, Relayout };

namespace detail {

// A member pointer (data or function) kept as plain bytes, so that one
// description can hold any of them and the typed code that uses it is shared
// by every property of the same types. Large enough for a pointer to member
// function, the largest kind.
struct Accessor {
  alignas(void*) unsigned char bytes[2 * sizeof(void*)] = {};

  template <class M>
  static Accessor Of(M m) {
    static_assert(std::is_member_pointer_v<M> && sizeof(M) <= sizeof(bytes), "not a member pointer that fits");
    Accessor a;
    std::memcpy(a.bytes, &m, sizeof(M));
    return a;
  }
  template <class M>
  M As() const {
    M m;
    std::memcpy(&m, bytes, sizeof(M));
    return m;
  }
};

}  // namespace detail

struct PropInfo {
  std::string name;
  PropKind kind = PropKind::Int;
  TPropEffect effect = TPropEffect::None;
  const EnumInfo* enumInfo = nullptr;   // Enum, Set
  const ClassInfo* refClass = nullptr;  // Component: the class the target must be or derive from
  // The member behind the property: its data member or getter, and its
  // setter. Both are stored as members of TObject (a member of a derived
  // class converts to one of its base; it is only ever applied to objects of
  // the class that described it).
  detail::Accessor read;
  detail::Accessor write;
  // The typed code behind the calls below, one per combination of types.
  void (*setThunk)(const PropInfo&, TObject&, const Value&) = nullptr;
  Value (*getThunk)(const PropInfo&, const TObject&) = nullptr;
  TObject* (*objectThunk)(const PropInfo&, TObject&) = nullptr;
  void (*setComponentThunk)(const PropInfo&, TObject&, TComponent*) = nullptr;
  TComponent* (*getComponentThunk)(const PropInfo&, const TObject&) = nullptr;
  void (*setEventThunk)(const PropInfo&, TObject&, const TNotifyEvent&) = nullptr;

  // Value kinds, in their applied form: Int, UInt and Color (unsigned in Int's
  // place), Single, Bool, String, Enum (ordinal as Int), Set (mask as Int),
  // Strings, Binary. `get` returns the same form, so that a value read from
  // one object can be set on another.
  bool IsValue() const { return setThunk != nullptr; }
  void set(TObject& o, const Value& v) const { setThunk(*this, o, v); }
  Value get(const TObject& o) const { return getThunk(*this, o); }
  TObject* object(TObject& o) const { return objectThunk(*this, o); }  // Object, Collection
  void setComponent(TObject& o, TComponent* c) const { setComponentThunk(*this, o, c); }
  TComponent* getComponent(const TObject& o) const { return getComponentThunk(*this, o); }
  void setEvent(TObject& o, const TNotifyEvent& e) const { setEventThunk(*this, o, e); }
};

// A published field of a root class: the loader stores the component of the
// same name into it.
struct FieldInfo {
  std::string name;
  const ClassInfo* fieldClass = nullptr;
  detail::Accessor member;
  void (*assignThunk)(const FieldInfo&, TObject&, TComponent*) = nullptr;
  TComponent* (*getThunk)(const FieldInfo&, const TObject&) = nullptr;

  void assign(TObject& root, TComponent* c) const { assignThunk(*this, root, c); }
  TComponent* get(const TObject& root) const { return getThunk(*this, root); }
};

// A published method: the loader binds events that name it.
struct MethodInfo {
  std::string name;
  detail::Accessor method;  // void (TObject::*)(TObject* sender)

  TNotifyEvent bind(TObject& self) const;
};

struct ClassInfo {
  std::string name;
  const ClassInfo* parent = nullptr;
  TComponent* (*create)(TComponent* owner) = nullptr;  // null for classes that are not created by name
  std::vector<PropInfo> properties;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  bool InheritsFrom(const ClassInfo& other) const;
  const PropInfo* FindProperty(std::string_view prop) const;
  const FieldInfo* FindField(std::string_view field) const;
  const MethodInfo* FindMethod(std::string_view method) const;
};

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const ClassInfo& StaticClass();
  virtual const ClassInfo& GetClass() const { return StaticClass(); }
  const std::string& ClassName() const { return GetClass().name; }
  bool InheritsFrom(const ClassInfo& c) const { return GetClass().InheritsFrom(c); }

  // A stored value property by name, read and set through the class
  // description (throws EArgumentError for a name that is not one).
  Value GetPropertyValue(std::string_view name) const;
  void SetPropertyValue(std::string_view name, const Value& v);

  // Called after a stored property changed, with the effect its description declares.
  virtual void PropertyChanged(TPropEffect /*effect*/) {}
};

// Declares the class information members of a stored class.
#define UI_CLASS(Class)                        \
 public:                                       \
  static const ::ui::ClassInfo& StaticClass(); \
  const ::ui::ClassInfo& GetClass() const override { return StaticClass(); }

template <class T>
T* DynamicCast(TObject* o) {
  return o != nullptr && o->InheritsFrom(T::StaticClass()) ? static_cast<T*>(o) : nullptr;
}

namespace detail {

template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {
  using Enum = E;
};

template <class T>
constexpr PropKind KindOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return PropKind::Bool;
  } else if constexpr (std::is_same_v<T, float>) {
    return PropKind::Single;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return PropKind::UInt;
  } else if constexpr (std::is_integral_v<T>) {
    return PropKind::Int;
  } else if constexpr (std::is_enum_v<T>) {
    return PropKind::Enum;
  } else if constexpr (IsSet<T>::value) {
    return PropKind::Set;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return PropKind::String;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return PropKind::Strings;
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return PropKind::Binary;
  } else {
    static_assert(sizeof(T) == 0, "type cannot be a stored property");
  }
}

// Converts a value that the loader has already checked for kind.
template <class T>
T FromValue(const Value& v) {
  constexpr PropKind kind = KindOf<T>();
  if constexpr (kind == PropKind::Bool) {
    return v.AsBool();
  } else if constexpr (kind == PropKind::Single) {
    return v.single;
  } else if constexpr (kind == PropKind::Int || kind == PropKind::UInt || kind == PropKind::Enum) {
    return static_cast<T>(v.integer);  // enumerations arrive as their ordinal
  } else if constexpr (kind == PropKind::Set) {
    T s;
    s.bits = static_cast<std::uint32_t>(v.integer);
    return s;
  } else if constexpr (kind == PropKind::String) {
    return v.text;
  } else if constexpr (kind == PropKind::Strings) {
    return v.list;
  } else {
    return v.bytes;
  }
}

// The applied form of a value (see PropInfo).
template <class T>
Value ToValue(const T& v) {
  constexpr PropKind kind = KindOf<T>();
  if constexpr (kind == PropKind::Bool) {
    return Value::Bool(v);
  } else if constexpr (kind == PropKind::Single) {
    return Value::Single(v);
  } else if constexpr (kind == PropKind::UInt) {
    return Value::UInt(v);
  } else if constexpr (kind == PropKind::Int || kind == PropKind::Enum) {
    return Value::Int(static_cast<std::int64_t>(v));
  } else if constexpr (kind == PropKind::Set) {
    return Value::Int(v.bits);
  } else if constexpr (kind == PropKind::String) {
    return Value::String(v);
  } else if constexpr (kind == PropKind::Strings) {
    return Value::StringList(v);
  } else {
    return Value::Binary(v);
  }
}

}  // namespace detail

// The typed code behind the descriptions, instantiated once per combination
// of types rather than once per property.
namespace detail {

template <class V>
void SetMember(const PropInfo& p, TObject& o, const Value& v) {
  V next = FromValue<V>(v);
  V& field = o.*p.read.As<V TObject::*>();
  if (field == next) return;
  field = std::move(next);
  o.PropertyChanged(p.effect);
}

template <class V>
Value GetMember(const PropInfo& p, const TObject& o) {
  return ToValue<V>(o.*p.read.As<V TObject::*>());
}

template <class T>
void CallSetter(const PropInfo& p, TObject& o, const Value& v) {
  (o.*p.write.As<void (TObject::*)(T)>())(FromValue<std::remove_cvref_t<T>>(v));
  o.PropertyChanged(p.effect);
}

template <class G>
Value CallGetter(const PropInfo& p, const TObject& o) {
  return ToValue<std::remove_cvref_t<G>>((o.*p.read.As<G (TObject::*)() const>())());
}

template <class S>
TObject* ObjectByGetter(const PropInfo& p, TObject& o) {
  return &(o.*p.read.As<S& (TObject::*)()>())();
}

template <class S>
TObject* ObjectByMember(const PropInfo& p, TObject& o) {
  return &(o.*p.read.As<S TObject::*>());
}

template <class R>
void SetReference(const PropInfo& p, TObject& o, TComponent* c) {
  (o.*p.write.As<void (TObject::*)(R*)>())(static_cast<R*>(c));
}

template <class R>
TComponent* GetReference(const PropInfo& p, const TObject& o) {
  return (o.*p.read.As<R* (TObject::*)() const>())();
}

void SetEvent(const PropInfo& p, TObject& o, const TNotifyEvent& e);

template <class F>
void AssignField(const FieldInfo& f, TObject& root, TComponent* c) {
  root.*f.member.As<F * TObject::*>() = static_cast<F*>(c);
}

template <class F>
TComponent* GetField(const FieldInfo& f, const TObject& root) {
  return root.*f.member.As<F * TObject::*>();
}

// Appends a property with its name, kind and effect to the class.
PropInfo& AddProperty(ClassInfo& info, const char* name, PropKind kind, TPropEffect effect);

}  // namespace detail

// Collects a class's stored properties, published fields and methods.
template <class C>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // A stored value property read through a getter and set through a setter.
  template <class G, class T>
  ClassBuilder& Prop(const char* name, G (C::*getter)() const, void (C::*setter)(T),
                     TPropEffect effect = TPropEffect::None) {
    using V = std::remove_cvref_t<T>;
    static_assert(std::is_same_v<std::remove_cvref_t<G>, V>, "getter and setter disagree on the type");
    PropInfo& p = detail::AddProperty(info_, name, detail::KindOf<V>(), effect);
    Describe<V>(p);
    p.read = detail::Accessor::Of(static_cast<G (TObject::*)() const>(getter));
    p.write = detail::Accessor::Of(static_cast<void (TObject::*)(T)>(setter));
    p.setThunk = &detail::CallSetter<T>;
    p.getThunk = &detail::CallGetter<G>;
    return *this;
  }

  // A stored value property held in a data member.
  template <class V>
  ClassBuilder& Prop(const char* name, MemberOf<C, V> member, TPropEffect effect = TPropEffect::None) {
    PropInfo& p = detail::AddProperty(info_, name, detail::KindOf<V>(), effect);
    Describe<V>(p);
    SetMember(p, member);
    return *this;
  }

  // A colour (TAlphaColor) held in a data member: stored as a number or as a
  // colour identifier.
  ClassBuilder& Color(const char* name, MemberOf<C, std::uint32_t> member, TPropEffect effect = TPropEffect::None) {
    SetMember(detail::AddProperty(info_, name, PropKind::Color, effect), member);
    return *this;
  }

  // A nested persistent object reached by a dotted path (Size.Width).
  template <class S>
  ClassBuilder& Object(const char* name, S& (C::*getter)()) {
    PropInfo& p = detail::AddProperty(info_, name, PropKind::Object, TPropEffect::None);
    p.read = detail::Accessor::Of(static_cast<S& (TObject::*)()>(getter));
    p.objectThunk = &detail::ObjectByGetter<S>;
    return *this;
  }
  template <class S>
  ClassBuilder& Object(const char* name, MemberOf<C, S> member) {
    return Nested(name, PropKind::Object, member);
  }

  template <class S>
  ClassBuilder& Collection(const char* name, MemberOf<C, S> member) {
    return Nested(name, PropKind::Collection, member);
  }

  // A reference to another component of the same root, resolved by name
  // after the whole tree has been read.
  template <class R>
  ClassBuilder& Ref(const char* name, R* (C::*getter)() const, void (C::*setter)(R*)) {
    PropInfo& p = detail::AddProperty(info_, name, PropKind::Component, TPropEffect::None);
    p.refClass = &R::StaticClass();
    p.read = detail::Accessor::Of(static_cast<R* (TObject::*)() const>(getter));
    p.write = detail::Accessor::Of(static_cast<void (TObject::*)(R*)>(setter));
    p.setComponentThunk = &detail::SetReference<R>;
    p.getComponentThunk = &detail::GetReference<R>;
    return *this;
  }

  ClassBuilder& Event(const char* name, MemberOf<C, TNotifyEvent> member) {
    PropInfo& p = detail::AddProperty(info_, name, PropKind::Event, TPropEffect::None);
    p.read = detail::Accessor::Of(static_cast<TNotifyEvent TObject::*>(member));
    p.setEventThunk = &detail::SetEvent;
    return *this;
  }

  template <class F>
  ClassBuilder& Field(const char* name, MemberOf<C, F*> member) {
    FieldInfo& f = info_.fields.emplace_back();
    f.name = name;
    f.fieldClass = &F::StaticClass();
    f.member = detail::Accessor::Of(static_cast<F * TObject::*>(member));
    f.assignThunk = &detail::AssignField<F>;
    f.getThunk = &detail::GetField<F>;
    return *this;
  }

  ClassBuilder& Method(const char* name, void (C::*method)(TObject*)) {
    MethodInfo& m = info_.methods.emplace_back();
    m.name = name;
    m.method = detail::Accessor::Of(static_cast<void (TObject::*)(TObject*)>(method));
    return *this;
  }

 private:
  template <class V>
  static void SetMember(PropInfo& p, MemberOf<C, V> member) {
    p.read = detail::Accessor::Of(static_cast<V TObject::*>(member));
    p.setThunk = &detail::SetMember<V>;
    p.getThunk = &detail::GetMember<V>;
  }

  template <class S>
  ClassBuilder& Nested(const char* name, PropKind kind, MemberOf<C, S> member) {
    PropInfo& p = detail::AddProperty(info_, name, kind, TPropEffect::None);
    p.read = detail::Accessor::Of(static_cast<S TObject::*>(member));
    p.objectThunk = &detail::ObjectByMember<S>;
    return *this;
  }

  template <class V>
  static void Describe(PropInfo& p) {
    if constexpr (std::is_enum_v<V>) {
      p.enumInfo = &EnumInfoOf<V>();
    } else if constexpr (detail::IsSet<V>::value) {
      p.enumInfo = &EnumInfoOf<typename detail::IsSet<V>::Enum>();
    }
  }

  ClassInfo& info_;
};

// Builds the class information of C, derived from Base. Components that can
// be constructed from an owner get a factory for the class registry.
template <class C, class Base, class Fn>
ClassInfo DescribeClass(const char* name, Fn&& describe) {
  ClassInfo info;
  info.name = name;
  info.parent = &Base::StaticClass();
  if constexpr (std::is_constructible_v<C, TComponent*> && !std::is_abstract_v<C>) {
    info.create = [](TComponent* owner) -> TComponent* { return new C(owner); };
  }
  ClassBuilder<C> builder(info);
  describe(builder);
  return info;
}

// The class registry: the classes that a stream may name.
void RegisterClass(const ClassInfo& info);
const ClassInfo* FindClass(std::string_view name);

// Replaces a registered class for as long as the object lives (tests use it
// to observe what the loader does).
class ScopedClassOverride {
 public:
  ScopedClassOverride(std::string_view name, const ClassInfo& replacement);
  ~ScopedClassOverride();
  ScopedClassOverride(const ScopedClassOverride&) = delete;
  ScopedClassOverride& operator=(const ScopedClassOverride&) = delete;

 private:
  std::string name_;
  const ClassInfo* previous_;
};

}  // namespace ui
