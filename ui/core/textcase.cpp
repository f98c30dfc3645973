#include "ui/core/textcase.h"

namespace ui {

namespace {

// Blocks where capital and small letters alternate: the capital stands at an
// even (or, with `oddCapitals`, an odd) code point and its small letter
// follows it.
constexpr char32_t Paired(char32_t c, bool oddCapitals) { return (c % 2 == 1) == oddCapitals ? c + 1 : c; }

char32_t FoldLatin(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0xB5) return c;
  if (c == 0xB5) return 0x3BC;  // micro sign: Greek small mu
  if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return c + 0x20;
  if (c < 0x100) return c;
  // Latin Extended-A.
  if (c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return Paired(c, false);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return Paired(c, true);
  switch (c) {
    case 0x130: return U'i';  // capital I with dot above
    case 0x178: return 0xFF;  // capital Y with diaeresis
    case 0x17F: return U's';  // long s
    default: return c;        // dotless i, kra, n preceded by apostrophe
  }
}

char32_t FoldGreek(char32_t c) {
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 0x20;
  if ((c >= 0x370 && c <= 0x373) || (c >= 0x3D8 && c <= 0x3EF)) return Paired(c, false);
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c >= 0x38E && c <= 0x38F) return c + 0x3F;
  if (c >= 0x3FD) return c - 0x82;  // reversed lunate sigmas
  switch (c) {
    case 0x376: return 0x377;
    case 0x37F: return 0x3F3;
    case 0x386: return 0x3AC;
    case 0x38C: return 0x3CC;
    case 0x3C2: return 0x3C3;  // final sigma
    case 0x3CF: return 0x3D7;
    case 0x3D0: return 0x3B2;  // the symbol forms of beta, theta, phi, pi, kappa, rho, epsilon
    case 0x3D1: return 0x3B8;
    case 0x3D5: return 0x3C6;
    case 0x3D6: return 0x3C0;
    case 0x3F0: return 0x3BA;
    case 0x3F1: return 0x3C1;
    case 0x3F5: return 0x3B5;
    case 0x3F4: return 0x3B8;  // capital theta symbol
    case 0x3F7: return 0x3F8;
    case 0x3F9: return 0x3F2;  // capital lunate sigma
    case 0x3FA: return 0x3FB;
    default: return c;
  }
}

char32_t FoldCyrillic(char32_t c) {
  if (c <= 0x40F) return c + 0x50;
  if (c <= 0x42F) return c + 0x20;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return Paired(c, false);
  if (c >= 0x4C1 && c <= 0x4CE) return Paired(c, true);
  if (c == 0x4C0) return 0x4CF;  // palochka
  return c;
}

constexpr bool IsContinuation(unsigned char b) { return (b & 0xC0U) == 0x80U; }

}  // namespace

char32_t FoldCase(char32_t c) {
  if (c < 0x180) return FoldLatin(c);
  if (c >= 0x370 && c <= 0x3FF) return FoldGreek(c);
  if (c >= 0x400 && c <= 0x52F) return FoldCyrillic(c);
  return c;
}

char32_t NextCodePoint(std::string_view utf8, std::size_t& pos) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  ++pos;
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t c = 0;
  char32_t least = 0;  // the smallest value a sequence of this length may carry
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1FU, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0FU, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07U, least = 0x10000;
  } else {
    return kReplacement;
  }
  std::size_t at = pos;
  for (int i = 1; i < length; ++i, ++at) {
    if (at >= utf8.size() || !IsContinuation(static_cast<unsigned char>(utf8[at]))) return kReplacement;
    c = (c << 6U) | (static_cast<unsigned char>(utf8[at]) & 0x3FU);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  pos = at;
  return c;
}

std::optional<char32_t> TUtf16Joiner::Add(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_ = unit;  // one that was waiting already is dropped
    return std::nullopt;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    const char16_t high = high_;
    high_ = 0;
    if (high == 0) return std::nullopt;
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10U) + (static_cast<char32_t>(unit) - 0xDC00);
  }
  high_ = 0;
  return unit;
}

}  // namespace ui
