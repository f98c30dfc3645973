// Values as they travel through the component stream: a small tagged union
// that the reader produces, the writer consumes and the loader applies to
// properties.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ui {

enum class ValueKind : std::uint8_t {
  Int = 1,
  Single = 2,
  False = 3,
  True = 4,
  String = 5,
  Ident = 6,
  Set = 7,
  StringList = 8,
  Binary = 9,
  Collection = 10,
  UInt = 11,  // an unsigned varint, no zig-zag (colours, counts)
};

const char* ValueKindName(ValueKind kind);

struct Property;
using PropertyList = std::vector<Property>;

struct Value {
  ValueKind kind = ValueKind::Int;
  std::int64_t integer = 0;  // Int; UInt keeps its unsigned bits here (see Unsigned())
  float single = 0.0F;
  std::string text;                 // String, Ident
  std::vector<std::string> list;    // Set (identifiers), StringList
  std::vector<std::uint8_t> bytes;  // Binary
  std::vector<PropertyList> items;  // Collection

  static Value Int(std::int64_t v);
  static Value UInt(std::uint64_t v);
  static Value Single(float v);
  static Value Bool(bool v);
  static Value String(std::string v);
  static Value Ident(std::string v);
  static Value Set(std::vector<std::string> idents);
  static Value StringList(std::vector<std::string> strings);
  static Value Binary(std::vector<std::uint8_t> data);
  static Value Collection(std::vector<PropertyList> items);

  bool IsBool() const { return kind == ValueKind::False || kind == ValueKind::True; }
  bool AsBool() const { return kind == ValueKind::True; }
  std::uint64_t Unsigned() const { return static_cast<std::uint64_t>(integer); }

  friend bool operator==(const Value& a, const Value& b);
};

// One stored property: its (possibly dotted) name and its value. Offset is the
// byte position of the property in the stream it was read from (0 when built
// in memory), so that errors found later can still say where.
struct Property {
  std::string name;
  Value value;
  std::size_t offset = 0;

  const Value& Get() const { return value; }
};

Property MakeProperty(std::string name, Value value, std::size_t offset = 0);

}  // namespace ui
