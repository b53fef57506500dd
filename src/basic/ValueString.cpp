/*
 * Holds string helpers: a byte rotation that depends on position, with its inverse; hex encoding;
 * a two-hex-digit checksum; numbered strings built from those three; ';'-joined value lists; and
 * readers for separated and CSV fields. EncodeNumberedStr writes the masked number as hex, then
 * StrToHexStr of the payload, then AddChecksum, then optionally ScrambleStr. DecodeNumberedStr
 * undoes those steps in reverse order, so the two must change together. The rotation tables are
 * built at compile time and every call only reads them. The value-list functions cut items to 255
 * characters before they compare, add or remove.
 */
#include "basic/ValueString.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "basic/BasicsUnit.h"

namespace {

constexpr uint32_t kNumberMask = 0x6B2D94E3u;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The rotation classes: first code, size, and the mask applied to the position.
struct TRotClass {
  unsigned char first;
  int size;
  unsigned mask;
};

// Only bytes in these four ranges are rotated. The mask limits how far a position can shift a
// byte: symbols and digits move 0 to 7 places, letters 0 to 15, always wrapping inside their own
// class.
constexpr TRotClass kSymbols{32, 16, 7};
constexpr TRotClass kDigits{'0', 10, 7};
constexpr TRotClass kUpper{'A', 26, 15};
constexpr TRotClass kLower{'a', 26, 15};

constexpr const TRotClass* RotClassOf(unsigned char b) {
  if (b >= 32 && b <= 47) return &kSymbols;
  if (b >= '0' && b <= '9') return &kDigits;
  if (b >= 'A' && b <= 'Z') return &kUpper;
  if (b >= 'a' && b <= 'z') return &kLower;
  return nullptr;
}

// Every byte rotated for each of the 16 positions a mask can tell apart (the 1-based
// position's low four bits), one table per direction: the names of a whole store pass
// through here when it is opened.
using TRotTable = std::array<std::array<unsigned char, 256>, 16>;

// Direction +1 builds the scrambling table and -1 its inverse. For a class byte b, slot s maps b
// to first + (b - first + direction*(s & mask)) mod size. Example: 'z' in slot 2 gives 25 + 2 =
// 27, 27 mod 26 = 1, so 'b'. Every other byte maps to itself.
constexpr TRotTable MakeRotTable(int direction) {
  TRotTable table{};
  for (unsigned slot = 0; slot < 16; ++slot) {
    for (int b = 0; b < 256; ++b) {
      const TRotClass* c = RotClassOf(static_cast<unsigned char>(b));
      if (!c) {
        table[slot][b] = static_cast<unsigned char>(b);
        continue;
      }
      const int shift = static_cast<int>(slot & c->mask);
      // Offsets can go negative when direction is -1, because C++ % keeps the sign. This line and
      // the next bring them back into 0..size-1.
      int offset = (b - c->first + direction * shift) % c->size;
      if (offset < 0) offset += c->size;
      table[slot][b] = static_cast<unsigned char>(c->first + offset);
    }
  }
  return table;
}

constexpr TRotTable kScramble = MakeRotTable(+1);
constexpr TRotTable kUnscramble = MakeRotTable(-1);

// The slot is the 1-based position masked to four bits. Position 16 therefore uses slot 0, which
// shifts nothing, so the pattern repeats every 16 characters.
void RotateInPlace(std::string& text, const TRotTable& table) {
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(table[(i + 1) & 15][static_cast<unsigned char>(text[i])]);
}

std::string Rotate(const std::string& text, const TRotTable& table) {
  std::string out(text);
  RotateInPlace(out, table);
  return out;
}

// Gives -1 for any non-hex character, so callers can reject it or replace it.
int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// The checksum is 27 plus the sum of the first `length` bytes, taking the low byte and XORing it
// with 0x55. Example: "A" gives 27 + 65 = 92 = 0x5C, and 0x5C ^ 0x55 = 0x09, written as "09".
unsigned char ChecksumOf(const std::string& text, size_t length) {
  unsigned s = 27;
  for (size_t i = 0; i < length; ++i) s += static_cast<unsigned char>(text[i]);
  return static_cast<unsigned char>((s & 0xFF) ^ 0x55);
}

void AppendHexByte(std::string& out, unsigned char b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// Items are short strings: lists written by earlier versions hold at most 255 characters an
// item, so a longer one is compared, added and removed as its first 255.
std::string ShortItem(const std::string& item) { return item.substr(0, 255); }

// The item as a ValueList can hold it: without leading ";", cut before its next ";".
std::string NormalisedItem(const std::string& item) {
  // A list made only of ';' normalises to empty, which AddToValueList refuses to add.
  size_t b = item.find_first_not_of(';');
  if (b == std::string::npos) return std::string();
  size_t e = item.find(';', b);
  return item.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

}  // namespace

std::string ScrambleStr(const std::string& text) { return Rotate(text, kScramble); }
std::string UnscrambleStr(const std::string& text) { return Rotate(text, kUnscramble); }
// Reuses the memory `out` already has rather than returning a new string.
void UnscrambleInto(std::string_view text, std::string& out) {
  out.assign(text);
  RotateInPlace(out, kUnscramble);
}

std::string StrToHexStr(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char b : text) AppendHexByte(out, b);
  return out;
}

std::string HexStrToStr(const std::string& hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  // Hex is read in pairs. A lone last digit is dropped, and a pair holding a non-hex character
  // becomes a '\0' byte.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    out += (hi < 0 || lo < 0) ? '\0' : static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string AddChecksum(const std::string& text) {
  std::string out(text);
  AppendHexByte(out, ChecksumOf(text, text.size()));
  return out;
}

// The last two characters are removed whenever the text has at least two, even when the check
// fails, so the caller's text is changed either way.
bool CheckChecksum(std::string& text) {
  if (text.size() < 2) return false;
  const size_t n = text.size() - 2;
  const int hi = HexValue(text[n]), lo = HexValue(text[n + 1]);
  const bool ok = hi >= 0 && lo >= 0 && (hi * 16 + lo) == ChecksumOf(text, n);
  text.resize(n);
  return ok;
}

std::string EncodeNumberedStr(int32_t number, const std::string& payload, bool rotate) {
  const uint32_t masked = static_cast<uint32_t>(number) ^ kNumberMask;
  std::string out;
  // The masked number is written as exactly eight hex digits, most significant first. That fixed
  // width is what lets DecodeNumberedStr find the payload at offset 8.
  for (int shift = 28; shift >= 0; shift -= 4) out += kHexDigits[(masked >> shift) & 15];
  out += StrToHexStr(payload);
  out = AddChecksum(out);
  return rotate ? ScrambleStr(out) : out;
}

bool DecodeNumberedStr(int32_t expected, std::string& text, bool rotate) {
  // Ten characters is the least a valid text can have: eight number digits plus two checksum
  // digits.
  if (text.size() < 10) return false;
  std::string s = rotate ? UnscrambleStr(text) : text;
  if (!CheckChecksum(s)) return false;
  // An expected number of 0 skips the number check and accepts any stored number.
  if (expected != 0) {
    int32_t stored;
    // When TryStrToInt fails, stored becomes -1, so the comparison then checks the masked -1
    // against expected.
    if (!TryStrToInt("$" + s.substr(0, 8), stored)) stored = -1;
    if ((static_cast<uint32_t>(stored) ^ kNumberMask) != static_cast<uint32_t>(expected)) return false;
  }
  text = HexStrToStr(s.substr(8));
  return true;
}

bool InValueList(const std::string& item, const std::string& list) {
  const std::string_view cut = std::string_view(item).substr(0, 255);  // as ShortItem
  if (cut.empty()) return false;
  // An occurrence with a ";" (or the list's start and end) on both sides.
  for (size_t at = list.find(cut); at != std::string::npos; at = list.find(cut, at + 1)) {
    const size_t end = at + cut.size();
    if ((at == 0 || list[at - 1] == ';') && (end == list.size() || list[end] == ';')) return true;
  }
  return false;
}

bool AddToValueList(std::string& list, const std::string& item) {
  const std::string n = NormalisedItem(ShortItem(item));
  if (n.empty() || InValueList(n, list)) return false;
  // No extra ';' is added when the list already ends in one, so the list never gets an empty piece
  // between two items.
  if (list.empty())
    list = n;
  else if (list.back() == ';')
    list += n;
  else
    list += ";" + n;
  return true;
}

void RemoveFromValueList(std::string& list, const std::string& item) {
  // Surrounding ";" are separators, not part of the item. An item with a ";" inside can
  // never be in a list, so it removes nothing rather than some other item.
  const std::string cut = ShortItem(item);
  // Only leading and trailing ';' are trimmed. Any ';' left inside makes the item unremovable.
  const size_t b = cut.find_first_not_of(';');
  if (b == std::string::npos) return;
  const std::string n = cut.substr(b, cut.find_last_not_of(';') - b + 1);
  if (n.find(';') != std::string::npos || !InValueList(n, list)) return;
  std::string out;
  out.reserve(list.size());
  bool first = true;
  // Rebuilds the list from its pieces and drops every piece equal to n, not only the first. All
  // other pieces, including empty ones, keep their order.
  for (size_t start = 0;;) {
    const size_t p = list.find(';', start);
    const std::string_view piece(list.data() + start,
                                 (p == std::string::npos ? list.size() : p) - start);
    if (piece != n) {
      if (!first) out += ';';
      out += piece;
      first = false;
    }
    if (p == std::string::npos) break;
    start = p + 1;
  }
  list = std::move(out);
}

std::string FetchValue(std::string& list) { return FetchField(list, ';'); }

void ValueListToStrings(const std::string& list, std::vector<std::string>& lines) {
  lines.clear();
  std::string rest = list;
  while (!rest.empty()) lines.push_back(FetchValue(rest));
}

std::string StringsToValueList(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ';';
    out += lines[i];
  }
  return out;
}

std::string FetchField(std::string& text, char separator) {
  const size_t p = text.find(separator);
  std::string field;
  if (p == std::string::npos) {
    // With no separator the whole text becomes the field, and the caller's text is left empty.
    field.swap(text);
  } else {
    field = text.substr(0, p);
    text.erase(0, p + 1);
  }
  return field;
}

std::string FetchSemicolonField(std::string& text) { return FetchField(text, ';'); }
std::string FetchTabField(std::string& text) { return FetchField(text, '\t'); }

// n counts from 0. Example: n = 1 in "a;b;c" gives "b". Too few separators, or a negative n, gives
// an empty string.
std::string GetNthField(int n, char separator, const std::string& text) {
  if (n < 0) return std::string();
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    const size_t p = text.find(separator, start);
    if (p == std::string::npos) return std::string();
    start = p + 1;
  }
  const size_t e = text.find(separator, start);
  return text.substr(start, e == std::string::npos ? std::string::npos : e - start);
}

std::string FetchCsvFieldAt(const std::string& line, size_t& pos, char separator) {
  const size_t n = line.size();
  // At or past the end, pos is clamped to the line length and the field is empty.
  if (pos >= n) {
    pos = n;
    return "";
  }
  // A single quote opens quoting as a double quote does: some programs quote that way.
  const char quote = line[pos];
  if (quote != '"' && quote != '\'') {
    const size_t p = line.find(separator, pos);
    const size_t end = p == std::string::npos ? n : p;
    std::string field = line.substr(pos, end - pos);
    pos = p == std::string::npos ? n : p + 1;
    return field;
  }
  std::string field;
  size_t i = pos + 1;
  bool closed = false;
  // Example: "\"a\"\"b\"x;c" reads a, then the doubled quote as one quote, then b, then x after
  // the closing quote. The result is a"bx, and pos is left on c. Without a closing quote, the
  // field runs to the end of the line.
  while (i < n) {
    const char c = line[i];
    if (c == quote) {
      if (i + 1 < n && line[i + 1] == quote) {
        field += quote;
        i += 2;
        continue;
      }
      closed = true;
      ++i;
      break;
    }
    field += c;
    ++i;
  }
  if (closed) {
    // Text between the closing quote and the separator is kept rather than lost.
    while (i < n && line[i] != separator) field += line[i++];
  }
  // After a closed quote, i stops on the separator or at the end. Stepping past the separator
  // starts the next field.
  pos = i < n ? i + 1 : n;
  return field;
}

std::string FetchCsvField(std::string& line, char separator) {
  size_t pos = 0;
  std::string field = FetchCsvFieldAt(line, pos, separator);
  line.erase(0, pos);
  return field;
}

void CsvLinesToTabLines(std::vector<std::string>& lines) {
  // If any line holds a tab, every line is split on tabs; otherwise every line is split on ';'.
  // Tabs inside fields become spaces so that they cannot be taken as new columns.
  char separator = ';';
  for (const auto& l : lines)
    if (l.find('\t') != std::string::npos) {
      separator = '\t';
      break;
    }
  for (auto& l : lines) {
    std::string out;
    size_t pos = 0;
    bool first = true;
    // Read in place: a line of very many fields must not be shifted once per field.
    while (pos < l.size()) {
      std::string field = FetchCsvFieldAt(l, pos, separator);
      for (char& c : field)
        if (c == '\t') c = ' ';
      if (!first) out += '\t';
      out += field;
      first = false;
    }
    l = out;
  }
}

std::string SplitAtBreakChars(std::string& text, int maxLen, const std::string& firstBreaks,
                              const std::string& secondBreaks) {
  // A maxLen below 1 is treated as 1, so every call takes at least one character and a loop over
  // the text always ends.
  const size_t n = maxLen < 1 ? 1 : static_cast<size_t>(maxLen);
  std::string head;
  if (text.size() <= n) {
    head.swap(text);
    return head;
  }
  size_t cut = 0;
  for (const std::string* set : {&firstBreaks, &secondBreaks}) {
    // Searches back from position n for the last break character within the first n characters.
    // The cut falls after it, so the break stays in the head. Example: "hello world", maxLen 8,
    // breaks " " gives "hello ", leaving "world".
    for (size_t p = n; p >= 1 && cut == 0; --p)
      if (set->find(text[p - 1]) != std::string::npos) cut = p;
    if (cut) break;
  }
  // When neither set has a break character, the text is cut at exactly n characters.
  if (cut == 0) cut = n;
  head = text.substr(0, cut);
  text.erase(0, cut);
  return head;
}
