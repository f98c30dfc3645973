/*
 * Converts between a text form of an object tree and `ui::ObjectNode`, in both directions. Reading
 * goes through `ParseSource`, where a recursive-descent parser pulls one token at a time from the
 * text and builds nodes, properties and values, and throws `SourceError` with file and line at the
 * first mistake. A value may name style sources, which `CompileStyles` parses with the same code
 * and packs into one byte stream, so the parser can start further parsers while it runs.
 * `PrintSource` walks a tree and writes text in the same grammar, choosing spellings that read
 * back as the same kind of value.
 */
#include "tools/formc/textformat.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ui/styles/stylestream.h"

namespace formc {

namespace {

// `Float` covers every number with something other than a digit after its first character, so
// `0xFF` and the malformed `12abc` arrive as `Float` too; `Value` sorts them out.
enum class Tok { End, Ident, Int, Float, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  int line = 0;
};

// Keeps one token of lookahead: `tok_` is the current, unconsumed token and `pos_` stands just
// past it. A parsing method is entered with `tok_` on its first token and leaves it on the first
// token after its construct. `HexBytes` is the exception on entry, as it reads raw text from
// `pos_`.
class Parser {
 public:
  Parser(const std::string& text, std::filesystem::path file) : src_(text), file_(std::move(file)) { Next(); }

  ui::ObjectNode Document() {
    ui::ObjectNode root = Object(0);
    if (tok_.kind != Tok::End) Fail("text after the root object");
    return root;
  }

 private:
  // Reports the line stored in `tok_`, not `line_`, which may already be further on. Code that
  // finds an error inside raw text therefore adjusts `tok_` first.
  [[noreturn]] void Fail(const std::string& what) const {
    throw SourceError(file_.string() + ":" + std::to_string(tok_.line) + ": " + what +
                      (tok_.kind == Tok::End ? " (at end of file)" : " (at '" + tok_.text + "')"));
  }

  // A comment stops in front of its newline, so the next turn of the loop counts that line. A `#`
  // inside a string never gets here, because `QuotedString` reads the characters itself.
  void SkipSpace() {
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  static bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }

  void Next() {
    SkipSpace();
    // The reset leaves the kind at `End`, which is what the early return below delivers when the
    // input is used up; calling `Next` again there gives `End` again.
    tok_ = Token{};
    tok_.line = line_;
    if (pos_ >= src_.size()) return;
    const char c = src_[pos_];
    if (IdentStart(c)) {
      const std::size_t start = pos_;
      while (pos_ < src_.size() && IdentChar(src_[pos_])) ++pos_;
      tok_.kind = Tok::Ident;
      tok_.text = src_.substr(start, pos_ - start);
    } else if (Digit(c) || (c == '-' && pos_ + 1 < src_.size() && Digit(src_[pos_ + 1]))) {
      const std::size_t start = pos_;
      // The first character is passed before the loop, so a leading minus does not turn `-5` into
      // a `Float`, and the look back at `pos_ - 1` stays inside the token.
      ++pos_;
      bool isFloat = false;
      // Take letters too, so that "12abc" is one bad number, not 12 and a name.
      while (pos_ < src_.size() &&
             (IdentChar(src_[pos_]) || src_[pos_] == '.' ||
              ((src_[pos_] == '-' || src_[pos_] == '+') && (src_[pos_ - 1] == 'e' || src_[pos_ - 1] == 'E')))) {
        // A sign is taken only right after `e` or `E`: `1e-5` is one token, while `1-5` gives `1`
        // and then `-5`.
        if (!Digit(src_[pos_])) isFloat = true;
        ++pos_;
      }
      tok_.kind = isFloat ? Tok::Float : Tok::Int;
      tok_.text = src_.substr(start, pos_ - start);
    } else if (c == '"') {
      tok_.kind = Tok::String;
      tok_.text = QuotedString();
    } else {
      tok_.kind = Tok::Punct;
      tok_.text = std::string(1, c);
      ++pos_;
    }
  }

  // Starts on the opening quote and returns the text with its escapes resolved. A raw newline ends
  // the string as an error, so line counting needs no care here and a line break must be written
  // as `\n`.
  std::string QuotedString() {
    std::string out;
    ++pos_;
    while (true) {
      if (pos_ >= src_.size() || src_[pos_] == '\n') {
        tok_.text = "\"";
        Fail("unterminated string");
      }
      const char c = src_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= src_.size()) Fail("unterminated string");
      const char e = src_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        default: Fail(std::string("unknown escape \\") + e);
      }
    }
  }

  bool IsPunct(const char* p) const { return tok_.kind == Tok::Punct && tok_.text == p; }
  void Expect(const char* p) {
    if (!IsPunct(p)) Fail(std::string("expected '") + p + "'");
    Next();
  }
  // Copies the text before `Next`, which overwrites `tok_`. `what` serves only the error message.
  std::string ExpectIdent(const char* what) {
    if (tok_.kind != Tok::Ident) Fail(std::string("expected ") + what);
    std::string s = tok_.text;
    Next();
    return s;
  }

  ui::ObjectNode Object(int depth) {
    if (depth > static_cast<int>(ui::kMaxNesting)) Fail("objects nested too deeply");
    ui::ObjectNode node;
    node.className = ExpectIdent("a class name");
    if (tok_.kind == Tok::Ident) node.name = ExpectIdent("an object name");
    if (!IsPunct("{")) Fail("expected '{' after object '" + node.className + "'");
    ObjectBody(node, depth);
    return node;
  }

  // Reads "{ ... }": properties (a dotted name and '=') and child objects
  // (a class name, an optional object name and '{').
  void ObjectBody(ui::ObjectNode& node, int depth) {
    Expect("{");
    while (!IsPunct("}")) {
      if (tok_.kind != Tok::Ident) Fail("expected a property or an object");
      // A property and a child object both begin with an identifier, so the name is kept and the
      // token after it decides: `.` or `=` means a property, anything else a child object.
      const std::string first = tok_.text;
      Next();
      if (IsPunct(".") || IsPunct("=")) {
        std::string path = first;
        while (IsPunct(".")) {
          Next();
          path += "." + ExpectIdent("a property name");
        }
        Expect("=");
        // Properties are appended in source order and a repeated path is not rejected here.
        node.properties.push_back(ui::MakeProperty(path, Value(depth)));
        continue;
      }
      // Checked before descending, so that deeply nested input ends in an error and not in
      // exhausted stack.
      if (depth + 1 > static_cast<int>(ui::kMaxNesting)) Fail("objects nested too deeply");
      ui::ObjectNode child;
      child.className = first;
      if (tok_.kind == Tok::Ident) child.name = ExpectIdent("an object name");
      if (!IsPunct("{")) Fail("expected '=' after a property or '{' after object '" + first + "'");
      ObjectBody(child, depth + 1);
      node.children.push_back(std::move(child));
    }
    Next();
  }

  // `depth` is the level of the object that holds the property. Only collections use it, since
  // their items nest further objects' worth of properties and count against the same limit.
  ui::Value Value(int depth) {
    // Must come before the general `Float` case, which would read only the `0` of `0xFF` and
    // reject the rest. The size test leaves a bare `0x` to that case, where it fails as an invalid
    // number.
    if (tok_.kind == Tok::Float && tok_.text.size() > 2 && tok_.text[0] == '0' &&
        (tok_.text[1] == 'x' || tok_.text[1] == 'X')) {
      // 0x... is an unsigned integer (colours: 0xFF0000FF).
      std::uint64_t v = 0;
      const char* begin = tok_.text.data() + 2;
      const char* end = tok_.text.data() + tok_.text.size();
      auto [p, ec] = std::from_chars(begin, end, v, 16);
      // `from_chars` stops at the first character it cannot use, so success alone is not enough:
      // `p` must have reached the end. More than 64 bits of value fails through `ec`.
      if (ec != std::errc() || p != end) Fail("invalid hexadecimal number");
      Next();
      return ui::Value::UInt(v);
    }
    if (tok_.kind == Tok::Int) {
      std::int64_t v = 0;
      auto [p, ec] = std::from_chars(tok_.text.data(), tok_.text.data() + tok_.text.size(), v);
      if (ec != std::errc() || p != tok_.text.data() + tok_.text.size()) Fail("invalid number");
      Next();
      return ui::Value::Int(v);
    }
    if (tok_.kind == Tok::Float) {
      float v = 0;
      auto [p, ec] = std::from_chars(tok_.text.data(), tok_.text.data() + tok_.text.size(), v);
      if (ec != std::errc() || p != tok_.text.data() + tok_.text.size()) Fail("invalid number");
      Next();
      return ui::Value::Single(v);
    }
    if (tok_.kind == Tok::String) {
      std::string s = tok_.text;
      if (!ui::IsValidUtf8(s)) Fail("string is not valid UTF-8");
      Next();
      return ui::Value::String(std::move(s));
    }
    if (IsPunct("[")) {
      Next();
      std::vector<std::string> idents;
      while (!IsPunct("]")) {
        idents.push_back(ExpectIdent("a set element"));
        // The comma is required between elements but also accepted after the last, so `[a, b,]`
        // and `[]` are both valid. `StringArgs` follows the same pattern.
        if (!IsPunct("]")) Expect(",");
      }
      Next();
      return ui::Value::Set(std::move(idents));
    }
    if (IsPunct("(")) {
      Next();
      return ui::Value::StringList(StringArgs());
    }
    if (IsPunct("{")) {
      Next();
      std::vector<ui::PropertyList> items;
      while (!IsPunct("}")) {
        if (tok_.kind != Tok::Ident || tok_.text != "item") Fail("expected 'item' in a collection");
        Next();
        if (depth + 1 > static_cast<int>(ui::kMaxNesting)) Fail("collections nested too deeply");
        ui::ObjectNode item;
        if (!IsPunct("{")) Fail("expected '{' after 'item'");
        ObjectBody(item, depth + 1);
        // Items are read with the same routine as objects, which would accept children;
        // `PropertyList` has no place for them, so they are refused here.
        if (!item.children.empty()) Fail("a collection item holds properties only");
        items.push_back(std::move(item.properties));
      }
      Next();
      return ui::Value::Collection(std::move(items));
    }
    if (tok_.kind == Tok::Ident) {
      std::string word = tok_.text;
      Next();
      if (word == "True") return ui::Value::Bool(true);
      if (word == "False") return ui::Value::Bool(false);
      // No `Next` before this call: `tok_` is the `(` and `pos_` is just behind it, where the raw
      // scan has to begin. Tokenizing first would swallow the leading digits. The `styles` case
      // below does need it, because `StringArgs` works on tokens.
      if (word == "hex" && IsPunct("(")) return ui::Value::Binary(HexBytes());
      if (word == "styles" && IsPunct("(")) {
        Next();
        return ui::Value::Binary(StyleStream(StringArgs()));
      }
      return ui::Value::Ident(std::move(word));
    }
    Fail("expected a value");
  }

  // Reads "s1", "s2", ... ) after the opening parenthesis.
  std::vector<std::string> StringArgs() {
    std::vector<std::string> strings;
    while (!IsPunct(")")) {
      if (tok_.kind != Tok::String) Fail("expected a string");
      if (!ui::IsValidUtf8(tok_.text)) Fail("string is not valid UTF-8");
      strings.push_back(tok_.text);
      Next();
      if (!IsPunct(")")) Expect(",");
    }
    Next();
    return strings;
  }

  std::vector<std::uint8_t> HexBytes() {
    // Scan the raw text up to ')': pairs of hex digits, spaces allowed between bytes.
    std::vector<std::uint8_t> bytes;
    std::string digits;
    while (pos_ < src_.size() && src_[pos_] != ')') {
      const char c = src_[pos_++];
      // This scan bypasses `SkipSpace`, so it counts lines itself; otherwise later errors would
      // name too small a line.
      if (c == '\n') ++line_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        tok_.text = std::string(1, c);
        tok_.line = line_;
        Fail("expected hex digits");
      }
      digits += c;
    }
    if (pos_ >= src_.size()) Fail("unterminated hex(...)");
    ++pos_;
    // White space was dropped before pairing, so `0A ff` becomes `0Aff` and yields the bytes 10
    // and 255.
    if (digits.size() % 2 != 0) Fail("odd number of hex digits");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    Next();
    return bytes;
  }

  std::vector<std::uint8_t> StyleStream(const std::vector<std::string>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    // Style names are taken relative to the directory of the file being parsed, not the working
    // directory.
    for (const std::string& f : files) paths.push_back((file_.parent_path() / f).string());
    try {
      return CompileStyles(paths);
    } catch (const SourceError& e) {
      // Thrown again through `Fail`, so the message names the file that asked for the styles as
      // well as the style source at fault.
      Fail(e.what());
    }
  }

  // A reference, not a copy: the text must outlive the parser, as it does in `ParseSource`.
  const std::string& src_;
  std::filesystem::path file_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
};

// Declared ahead because `PrintProperties` and `PrintValue` call each other for collections.
void PrintValue(std::ostringstream& out, const ui::Value& v, int indent);

void Indent(std::ostringstream& out, int indent) { out << std::string(static_cast<std::size_t>(indent) * 2, ' '); }

// Escapes exactly the four characters that `QuotedString` can turn back; other bytes pass through
// unchanged.
std::string Quote(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    if (c == '\n') {
      r += "\\n";
      continue;
    }
    if (c == '\t') {
      r += "\\t";
      continue;
    }
    r += c;
  }
  return r + "\"";
}

void PrintProperties(std::ostringstream& out, const ui::PropertyList& props, int indent) {
  for (const auto& p : props) {
    Indent(out, indent);
    out << p.name << " = ";
    PrintValue(out, p.Get(), indent);
    out << "\n";
  }
}

void PrintValue(std::ostringstream& out, const ui::Value& v, int indent) {
  switch (v.kind) {
    case ui::ValueKind::Int: out << v.integer; break;
    case ui::ValueKind::UInt: {
      char buf[24];
      // Hexadecimal keeps the kind: plain digits would be read back as `Int`.
      std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v.Unsigned()));
      out << buf;
      break;
    }
    case ui::ValueKind::Single: {
      char buf[64];
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.single);
      std::string s(buf, p);
      // A whole number such as 3 comes out of `to_chars` as `3` and would be read back as `Int`,
      // so it is written `3.0`. `1e+20` already has its `e`.
      if (s.find_first_of(".eE") == std::string::npos) s += ".0";
      out << s;
      break;
    }
    case ui::ValueKind::False: out << "False"; break;
    case ui::ValueKind::True: out << "True"; break;
    case ui::ValueKind::String: out << Quote(v.text); break;
    case ui::ValueKind::Ident: out << v.text; break;
    case ui::ValueKind::Set: {
      out << "[";
      for (std::size_t i = 0; i < v.list.size(); ++i) out << (i ? ", " : "") << v.list[i];
      out << "]";
      break;
    }
    case ui::ValueKind::StringList: {
      out << "(";
      for (std::size_t i = 0; i < v.list.size(); ++i) out << (i ? ", " : "") << Quote(v.list[i]);
      out << ")";
      break;
    }
    // Bytes that came from `styles(...)` are printed as `hex(...)` too, since the value holds no
    // file names.
    case ui::ValueKind::Binary: {
      out << "hex(";
      char buf[4];
      for (std::size_t i = 0; i < v.bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", v.bytes[i]);
        out << (i ? " " : "") << buf;
      }
      out << ")";
      break;
    }
    case ui::ValueKind::Collection: {
      out << "{\n";
      for (const auto& item : v.items) {
        Indent(out, indent + 1);
        out << "item {\n";
        PrintProperties(out, item, indent + 2);
        Indent(out, indent + 1);
        out << "}\n";
      }
      Indent(out, indent);
      out << "}";
      break;
    }
  }
}

void PrintObject(std::ostringstream& out, const ui::ObjectNode& node, int indent) {
  Indent(out, indent);
  out << node.className << (node.name.empty() ? "" : " " + node.name) << " {\n";
  // Properties go first even where the source mixed them with child objects; the order within each
  // group is kept.
  PrintProperties(out, node.properties, indent + 1);
  for (const auto& child : node.children) PrintObject(out, child, indent + 1);
  Indent(out, indent);
  out << "}\n";
}

}  // namespace

std::vector<std::uint8_t> CompileStyles(const std::vector<std::string>& files) {
  std::vector<ui::StoredStyle> styles;
  for (const std::string& f : files) {
    ui::ObjectNode tree = ParseSourceFile(f);
    // A style is indexed under its root's StyleName.
    std::string name;
    for (const auto& p : tree.properties) {
      // The last string-valued `StyleName` wins; one of another kind is ignored and leads to the
      // error below if no other is found.
      if (p.name == "StyleName" && p.Get().kind == ui::ValueKind::String) name = p.Get().text;
    }
    if (name.empty()) throw SourceError("style source '" + f + "' has no StyleName on its root");
    styles.push_back(ui::StoredStyle{name, std::move(tree)});
  }
  return ui::WriteStyleStream(styles);
}

// `file` is not opened here: it supplies the name in error messages and the directory for style
// sources.
ui::ObjectNode ParseSource(const std::string& text, const std::filesystem::path& file) {
  Parser parser(text, file);
  return parser.Document();
}

ui::ObjectNode ParseSourceFile(const std::filesystem::path& file) {
  // Binary mode hands over the bytes as stored; the parser treats `\r` as white space, so both
  // line-ending styles work.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SourceError(file.string() + ": cannot open");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return ParseSource(buffer.str(), file);
}

std::string PrintSource(const ui::ObjectNode& root) {
  std::ostringstream out;
  PrintObject(out, root, 0);
  return out.str();
}

}  // namespace formc
