/*
 * Builds tagged values, names their kinds and compares them. Each factory starts from a default
 * Value, sets the kind and fills at most the one payload field that kind uses. Equality relies on
 * this pairing: the kind decides which field is compared, and the rest are ignored. Collections
 * nest, so operator== and SameProperties call each other down through the items.
 */
#include "ui/core/value.h"

#include <bit>
#include <cstdint>

namespace ui {

const char* ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Int: return "integer";
    case ValueKind::Single: return "single";
    case ValueKind::False:
    case ValueKind::True: return "boolean";
    case ValueKind::String: return "string";
    case ValueKind::Ident: return "identifier";
    case ValueKind::Set: return "set";
    case ValueKind::StringList: return "string list";
    case ValueKind::Binary: return "binary";
    case ValueKind::Collection: return "collection";
    case ValueKind::UInt: return "unsigned integer";
  }
  // Reached for a number outside the enumerators, such as 0 or 12 cast from a byte.
  return "unknown";
}

Value Value::Int(std::int64_t v) {
  Value r;
  r.kind = ValueKind::Int;
  r.integer = v;
  return r;
}

Value Value::UInt(std::uint64_t v) {
  Value r;
  r.kind = ValueKind::UInt;
  // The bits survive the cast: 2^64 - 1 is held as -1, and Unsigned() turns it back.
  r.integer = static_cast<std::int64_t>(v);
  return r;
}

Value Value::Single(float v) {
  Value r;
  r.kind = ValueKind::Single;
  r.single = v;
  return r;
}

Value Value::Bool(bool v) {
  Value r;
  // The kind alone carries the truth value; no payload field is set.
  r.kind = v ? ValueKind::True : ValueKind::False;
  return r;
}

Value Value::String(std::string v) {
  Value r;
  r.kind = ValueKind::String;
  r.text = std::move(v);
  return r;
}

Value Value::Ident(std::string v) {
  Value r;
  r.kind = ValueKind::Ident;
  r.text = std::move(v);
  return r;
}

Value Value::Set(std::vector<std::string> idents) {
  Value r;
  r.kind = ValueKind::Set;
  r.list = std::move(idents);
  return r;
}

Value Value::StringList(std::vector<std::string> strings) {
  Value r;
  r.kind = ValueKind::StringList;
  r.list = std::move(strings);
  return r;
}

Value Value::Binary(std::vector<std::uint8_t> data) {
  Value r;
  r.kind = ValueKind::Binary;
  r.bytes = std::move(data);
  return r;
}

Value Value::Collection(std::vector<PropertyList> items) {
  Value r;
  r.kind = ValueKind::Collection;
  r.items = std::move(items);
  return r;
}

// Order counts and names match by exact case; offsets are left out, so a list read from a stream
// can equal one built in memory.
static bool SameProperties(const PropertyList& a, const PropertyList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || !(a[i].Get() == b[i].Get())) return false;
  }
  return true;
}

bool operator==(const Value& a, const Value& b) {
  // Int 5 and UInt 5 differ here, though both hold 5 in integer.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ValueKind::Int:
    case ValueKind::UInt: return a.integer == b.integer;
    // Bit for bit: a stored -0 or NaN must come back as it was written.
    case ValueKind::Single: return std::bit_cast<std::uint32_t>(a.single) == std::bit_cast<std::uint32_t>(b.single);
    case ValueKind::False:
    // The kinds already match, so both are true or both false.
    case ValueKind::True: return true;
    case ValueKind::String:
    case ValueKind::Ident: return a.text == b.text;
    // Sets compare as stored: the same identifiers in another order are unequal.
    case ValueKind::Set:
    case ValueKind::StringList: return a.list == b.list;
    case ValueKind::Binary: return a.bytes == b.bytes;
    case ValueKind::Collection:
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t i = 0; i < a.items.size(); ++i) {
        if (!SameProperties(a.items[i], b.items[i])) return false;
      }
      return true;
  }
  return false;
}

Property MakeProperty(std::string name, Value value, std::size_t offset) {
  Property p;
  p.name = std::move(name);
  p.value = std::move(value);
  p.offset = offset;
  return p;
}

}  // namespace ui
