/*
 * Reads and writes style streams. Reading has two steps: ReadStyleIndex checks the signature and
 * sizes and turns lengths into absolute offsets, then ReadStyleTree cuts out and parses the tree
 * of one entry, which lets a single tree be read by itself. ReadStyleStream runs both for every
 * entry, and WriteStyleStream produces the same layout.
 */
#include "ui/styles/stylestream.h"

#include <cstring>

namespace ui {

std::vector<StyleIndexEntry> ReadStyleIndex(std::span<const std::uint8_t> data, const std::string& source) {
  ByteReader in(data, source);
  // The size test comes first so that memcmp never reads past a short buffer.
  if (data.size() < kStyleSignatureLength || std::memcmp(data.data(), kStyleSignature, kStyleSignatureLength) != 0) {
    in.Fail("not a style stream (signature \"STYLEBOOK 2.5\" missing)");
  }
  in.Bytes(kStyleSignatureLength);
  // Each index entry takes at least two bytes, which bounds the count.
  const std::size_t count = in.Count("style count");
  std::vector<StyleIndexEntry> index;
  index.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Taken before the name is read, so the error points at the start of the entry.
    const std::size_t at = in.Offset();
    StyleIndexEntry e{in.Str("style name"), 0, 0};
    if (e.name.empty()) in.FailAt(at, "style " + std::to_string(i) + " has no name");
    e.length = in.Count("style length");
    index.push_back(std::move(e));
  }
  std::size_t total = 0;
  for (const StyleIndexEntry& e : index) total += e.length;  // each length is at most what is left, so no overflow
  // The lengths must cover the rest exactly: lengths 10 and 20 need 30 bytes, no more and no
  // fewer.
  if (total != in.Remaining()) {
    in.Fail("the index announces " + std::to_string(total) + " bytes of styles, but " + std::to_string(in.Remaining()) +
            " follow");
  }
  std::size_t at = in.Offset();
  for (StyleIndexEntry& e : index) {
    // Trees lie back to back: if they start at 40 with lengths 10 and 20, the offsets are 40 and
    // 50.
    e.offset = at;
    at += e.length;
  }
  return index;
}

// The entry must come from the index of this same data, because subspan does not check its range.
ObjectNode ReadStyleTree(std::span<const std::uint8_t> data, const StyleIndexEntry& entry, const std::string& source) {
  try {
    return ReadComponentStream(data.subspan(entry.offset, entry.length), source + " style '" + entry.name + "'");
  } catch (const EStreamError& err) {
    throw EStreamError(source, entry.offset + err.Offset(), err.Path(), "style '" + entry.name + "': " + err.Reason());
  }
}

std::vector<StoredStyle> ReadStyleStream(std::span<const std::uint8_t> data, const std::string& source) {
  std::vector<StyleIndexEntry> index = ReadStyleIndex(data, source);
  std::vector<StoredStyle> styles;
  styles.reserve(index.size());
  for (StyleIndexEntry& e : index) {
    ObjectNode tree = ReadStyleTree(data, e, source);
    // The name is moved out only now, since ReadStyleTree still needs it for its messages.
    styles.push_back(StoredStyle{std::move(e.name), std::move(tree), e.offset});
  }
  return styles;
}

std::vector<std::uint8_t> WriteStyleStream(const std::vector<StoredStyle>& styles) {
  std::vector<std::uint8_t> out(kStyleSignature, kStyleSignature + kStyleSignatureLength);
  std::vector<std::vector<std::uint8_t>> trees;
  AppendVarint(out, styles.size());
  for (const StoredStyle& s : styles) {
    // Each tree is encoded before its index entry because the entry holds its length; the bytes
    // wait until the index is complete.
    trees.push_back(WriteComponentStream(s.tree));
    AppendString(out, s.name);
    AppendVarint(out, trees.back().size());
  }
  for (const auto& t : trees) out.insert(out.end(), t.begin(), t.end());
  return out;
}

}  // namespace ui
