#include "ui/core/stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

#include "ui/core/byteorder.h"

namespace ui {

// The base class is initialised first, while the parameters still hold their text; only afterwards
// are they moved into the members.
EStreamError::EStreamError(std::string source, std::size_t offset, std::string path, std::string what)
    : Exception(source + ": offset " + std::to_string(offset) + (path.empty() ? "" : ": " + path) + ": " + what),
      source_(std::move(source)),
      offset_(offset),
      path_(std::move(path)),
      reason_(std::move(what)) {}

// Falls back from the object's name to a non-empty StyleName string, and last to the class name in
// angle brackets.
std::string NodeLabel(const ObjectNode& node) {
  if (!node.name.empty()) return node.name;
  for (const Property& p : node.properties) {
    if (p.name == "StyleName" && p.Get().kind == ValueKind::String && !p.Get().text.empty()) return p.Get().text;
  }
  return "<" + node.className + ">";
}

namespace {

// Which bytes may start an identifier (1) and which may follow (1 or 2).
constexpr std::array<std::uint8_t, 256> kIdentChars = [] {
  // Bytes from 0x80 up stay 0, which limits identifiers to ASCII.
  std::array<std::uint8_t, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 1;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = 1;
  t['_'] = 1;
  for (int c = '0'; c <= '9'; ++c) t[c] = 2;
  return t;
}();

// Lists reserve at most this many entries ahead of reading them: a count is
// only checked against the bytes left, and each entry takes more memory than
// the byte it needs at least.
constexpr std::size_t kReserveAhead = 64;

}  // namespace

bool IsIdentifier(std::string_view s) {
  if (s.empty() || kIdentChars[static_cast<unsigned char>(s[0])] != 1) return false;
  for (char c : s) {
    if (kIdentChars[static_cast<unsigned char>(c)] == 0) return false;
  }
  return true;
}

// Checks each piece between dots as an identifier: "Size.Width" passes as "Size" and "Width". An
// empty path, a double dot or a dot at either end leaves an empty piece, which IsIdentifier
// refuses.
static bool IsPropertyPath(std::string_view s) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    if (!IsIdentifier(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of plain ASCII, eight bytes at a time.
    while (i + 8 <= s.size()) {
      // The mask tests the top bit of all eight bytes at once, so byte order does not matter.
      // Copying with memcpy avoids a misaligned read. A word with any such bit set is left to the
      // byte-wise code below.
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i == s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte is at i + n, so that index must lie inside the text.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Refuses sequences longer than needed, surrogates and values past the Unicode range. For
    // example, C0 80 decodes to 0 with one continuation byte, below the minimum of 0x80.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Writes seven bits per byte, lowest first, with the top bit set on all but the last byte: 300
// becomes AC 02. Zero still takes one byte.
void AppendVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

void AppendString(std::vector<std::uint8_t>& out, std::string_view s) {
  AppendVarint(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

// --- ByteReader -------------------------------------------------------------

void ByteReader::Fail(const std::string& what) const { FailAt(Offset(), what); }

void ByteReader::FailAt(std::size_t offset, const std::string& what) const {
  throw EStreamError(source_, offset, path, what);
}

std::uint8_t ByteReader::Byte() {
  if (pos_ >= data_.size()) Fail("unexpected end of stream");
  return data_[pos_++];
}

// Reads what AppendVarint writes. Errors are reported at the first byte of the integer, not where
// reading stopped.
std::uint64_t ByteReader::Varint() {
  const std::size_t start = Offset();
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const std::uint8_t b = Byte();
    // Nine bytes have supplied 63 bits by now, so the tenth may add only one bit and may not
    // continue.
    if (shift == 63 && b > 1) FailAt(start, "integer too large");
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      // A final zero byte after others adds nothing: 80 00 would mean the same as 00. Refusing it
      // leaves each value a single encoding.
      if (b == 0 && shift > 0) FailAt(start, "integer has a redundant encoding");
      return v;
    }
  }
  FailAt(start, "integer too large");
}

// Each counted element takes at least one byte, so a count above the bytes left cannot be met and
// fails before it is used for a loop or an allocation. The check also means the cast to size_t
// loses nothing.
std::size_t ByteReader::Count(const char* what) {
  const std::size_t start = Offset();
  const std::uint64_t n = Varint();
  if (n > Remaining()) {
    FailAt(start, std::string(what) + " of " + std::to_string(n) + " exceeds the " + std::to_string(Remaining()) +
                      " bytes left");
  }
  return static_cast<std::size_t>(n);
}

std::span<const std::uint8_t> ByteReader::Bytes(std::size_t n) {
  // Compares with what is left instead of adding n to the position, a sum that could overflow.
  if (n > Remaining()) Fail("unexpected end of stream");
  auto r = data_.subspan(pos_, n);
  pos_ += n;
  return r;
}

std::string ByteReader::Str(const char* what) {
  const std::size_t start = Offset();
  const std::size_t n = Count(what);
  auto b = Bytes(n);
  std::string s(b.begin(), b.end());
  if (!IsValidUtf8(s)) FailAt(start, std::string(what) + " is not valid UTF-8");
  return s;
}

// --- reading ----------------------------------------------------------------

namespace {

class ComponentReader {
 public:
  // Collections nest at most kMaxNesting deep, so the buffers never move.
  explicit ComponentReader(ByteReader& in) : in_(in), scratch_(kMaxNesting + 2) {}

  // Reads one object and, recursively, its children. The recorded offset is that of the class
  // name's length, and the depth limit is tested before anything is read, which bounds the
  // recursion.
  ObjectNode Object(std::size_t depth, const std::string& parentPath) {
    ObjectNode node;
    node.offset = in_.Offset();
    if (depth > kMaxNesting) in_.Fail("objects nested deeper than " + std::to_string(kMaxNesting));
    node.className = in_.Str("class name");
    // An empty class name fails here too; in a child list its zero length is already taken as the
    // end marker. The object name, by contrast, may be empty.
    if (!IsIdentifier(node.className)) in_.FailAt(node.offset, "invalid class name '" + node.className + "'");
    const std::size_t nameAt = in_.Offset();
    node.name = in_.Str("object name");
    if (!node.name.empty() && !IsIdentifier(node.name)) in_.FailAt(nameAt, "invalid object name '" + node.name + "'");
    const std::string self = (node.name.empty() ? "<" + node.className + ">" : node.name);
    const std::string path = parentPath.empty() ? self : parentPath + "." + self;
    in_.path = path;
    node.properties = Properties(depth);
    while (true) {
      if (in_.Remaining() == 0) in_.Fail("unexpected end of stream in the children of " + path);
      if (PeekEnd()) break;
      node.children.push_back(Object(depth + 1, path));
      // Reading the child left its own path in the reader; later errors in this list belong to the
      // parent again.
      in_.path = path;
    }
    return node;
  }

 private:
  bool PeekEnd() {
    // A zero-length string ends a list of properties or children.
    if (in_.Remaining() > 0 && in_.Peek() == 0) {
      in_.Byte();
      return true;
    }
    return false;
  }

  PropertyList Properties(std::size_t depth) {
    // The list is gathered in a buffer kept for its depth, then moved into
    // one allocation of the right size.
    PropertyList& props = CheckedAt(scratch_, depth, "property list depth");
    props.clear();
    while (true) {
      if (in_.Remaining() == 0) in_.Fail("unexpected end of stream in a property list");
      if (PeekEnd()) break;
      const std::size_t at = in_.Offset();
      std::string name = in_.Str("property name");
      if (!IsPropertyPath(name)) in_.FailAt(at, "invalid property name '" + name + "'");
      // The reference stays valid while the value is read: a nested collection gathers its items
      // in the buffer of the next depth and never adds to this one.
      Property& p = props.emplace_back();
      p.name = std::move(name);
      p.offset = at;
      p.value = ReadValue(depth, p.name);
    }
    PropertyList result(std::make_move_iterator(props.begin()), std::make_move_iterator(props.end()));
    props.clear();
    return result;
  }

  Value ReadValue(std::size_t depth, const std::string& prop) {
    const std::size_t at = in_.Offset();
    const std::uint8_t tag = in_.Byte();
    switch (static_cast<ValueKind>(tag)) {
      case ValueKind::Int: {
        const std::uint64_t z = in_.Varint();
        return Value::Int(static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1));
      }
      case ValueKind::UInt: return Value::UInt(in_.Varint());
      case ValueKind::Single: {
        return Value::Single(std::bit_cast<float>(LoadLittle32(in_.Bytes(4).data())));
      }
      case ValueKind::False: return Value::Bool(false);
      case ValueKind::True: return Value::Bool(true);
      case ValueKind::String: return Value::String(in_.Str("string"));
      case ValueKind::Ident: {
        std::string s = in_.Str("identifier");
        if (!IsIdentifier(s)) in_.FailAt(at, "property '" + prop + "': invalid identifier '" + s + "'");
        return Value::Ident(std::move(s));
      }
      case ValueKind::Set: {
        std::size_t n = in_.Count("set size");
        std::vector<std::string> idents;
        idents.reserve(std::min<std::size_t>(n, kReserveAhead));
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t eat = in_.Offset();
          idents.push_back(in_.Str("set element"));
          if (!IsIdentifier(idents.back())) in_.FailAt(eat, "property '" + prop + "': invalid set element");
        }
        return Value::Set(std::move(idents));
      }
      case ValueKind::StringList: {
        std::size_t n = in_.Count("string list size");
        std::vector<std::string> strings;
        strings.reserve(std::min<std::size_t>(n, kReserveAhead));
        for (std::size_t i = 0; i < n; ++i) strings.push_back(in_.Str("string"));
        return Value::StringList(std::move(strings));
      }
      case ValueKind::Binary: {
        std::size_t n = in_.Count("binary length");
        auto b = in_.Bytes(n);
        return Value::Binary(std::vector<std::uint8_t>(b.begin(), b.end()));
      }
      case ValueKind::Collection: {
        if (depth + 1 > kMaxNesting) in_.FailAt(at, "collections nested deeper than " + std::to_string(kMaxNesting));
        std::size_t n = in_.Count("collection size");
        std::vector<PropertyList> items;
        items.reserve(std::min<std::size_t>(n, kReserveAhead));
        for (std::size_t i = 0; i < n; ++i) items.push_back(Properties(depth + 1));
        return Value::Collection(std::move(items));
      }
    }
    in_.FailAt(at, "property '" + prop + "': unknown value kind " + std::to_string(tag));
  }

  ByteReader& in_;
  std::vector<PropertyList> scratch_;  // by depth
};

// Declared ahead because values and property lists write each other: a collection holds property
// lists.
void WriteValue(std::vector<std::uint8_t>& out, const Value& v);

// Names are written as given. They must not be empty, as an empty one would read back as the end
// of the list.
void WriteProperties(std::vector<std::uint8_t>& out, const PropertyList& props) {
  for (const Property& p : props) {
    AppendString(out, p.name);
    WriteValue(out, p.Get());
  }
  out.push_back(0);
}

void WriteValue(std::vector<std::uint8_t>& out, const Value& v) {
  out.push_back(static_cast<std::uint8_t>(v.kind));
  switch (v.kind) {
    case ValueKind::Int: {
      const auto u = static_cast<std::uint64_t>(v.integer);
      AppendVarint(out, (u << 1) ^ static_cast<std::uint64_t>(v.integer >> 63));
      break;
    }
    case ValueKind::UInt: AppendVarint(out, v.Unsigned()); break;
    case ValueKind::Single: {
      const auto bits = std::bit_cast<std::uint32_t>(v.single);
      AppendLittle32(out, bits);
      break;
    }
    case ValueKind::False:
    case ValueKind::True: break;
    case ValueKind::String:
    case ValueKind::Ident: AppendString(out, v.text); break;
    case ValueKind::Set:
    case ValueKind::StringList:
      AppendVarint(out, v.list.size());
      for (const auto& s : v.list) AppendString(out, s);
      break;
    case ValueKind::Binary:
      AppendVarint(out, v.bytes.size());
      out.insert(out.end(), v.bytes.begin(), v.bytes.end());
      break;
    case ValueKind::Collection:
      AppendVarint(out, v.items.size());
      for (const auto& item : v.items) WriteProperties(out, item);
      break;
  }
}

// Must keep the order in which ComponentReader::Object reads: class, name, properties, children,
// then the zero that ends the children.
void WriteObject(std::vector<std::uint8_t>& out, const ObjectNode& node) {
  AppendString(out, node.className);
  AppendString(out, node.name);
  WriteProperties(out, node.properties);
  for (const auto& child : node.children) WriteObject(out, child);
  out.push_back(0);
}

}  // namespace

ObjectNode ReadComponentStream(std::span<const std::uint8_t> data, const std::string& source) {
  ByteReader in(data, source);
  // The size is tested first so that the comparison never reads past short data.
  if (data.size() < 4 || std::memcmp(data.data(), kComponentSignature, 4) != 0) {
    in.Fail("not a component stream (signature \"UIF0\" missing)");
  }
  in.Bytes(4);
  ComponentReader reader(in);
  ObjectNode root = reader.Object(0, "");
  // The path still names the root at this point, while trailing bytes belong to no object.
  in.path.clear();
  if (!in.AtEnd()) in.Fail(std::to_string(in.Remaining()) + " bytes of trailing data after the root object");
  return root;
}

std::vector<std::uint8_t> WriteComponentStream(const ObjectNode& root) {
  std::vector<std::uint8_t> out(kComponentSignature, kComponentSignature + 4);
  WriteObject(out, root);
  return out;
}

}  // namespace ui
