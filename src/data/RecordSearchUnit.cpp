/*
 * Runs a case-insensitive substring search over database records of several classes. FindRecords
 * walks each class in kFindClasses, lists its valid ids and builds one search text per record
 * through FindSearchText. It lowercases that text byte by byte with the Cp1252 mapping and looks
 * for the term, which should come from FindTermOf so it is trimmed and lowercased the same way.
 * Each match becomes a hit holding the id, the class caption, the record name and a short excerpt
 * around the match.
 */
#include "data/RecordSearchUnit.h"

#include <string_view>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "data/ItemList.h"
#include "data/MiniDBUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/UnitTR100.h"

namespace {

// Strips leading and trailing bytes at or below space, so control characters are trimmed as well;
// an all-blank string yields an empty result.
std::string TrimmedText(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string KeyTypeText(const std::string& kt) {
  const int type = StrToIntZero(kt);
  // Only key type codes 1 to 9 get an abbreviation; any other value gives an empty string, which
  // AppendValue then skips.
  return type >= 1 && type <= 9 ? KeyTypeAbbrevOf(type) : std::string();
}

void AppendValue(std::string& text, const std::string& value) {
  // Empty values are skipped, so missing fields leave no extra separators; each kept value is
  // followed by two spaces.
  if (value.empty()) return;
  text += value;
  text += "  ";
}

}  // namespace

std::string FindTermOf(const std::string& typed) { return AnsiLowerCase(TrimmedText(typed)); }

bool FindSearchText(TMiniDB& db, int32_t id, int cls, std::string& text, std::string& name) {
  text.clear();
  name.clear();
  switch (cls) {
    case icBuilding: {
      static const std::string_view keys[] = {"Adr", "kt", "r"};
      std::string v[3];
      db.ReadLineFields(id, keys, v, 3);
      name = db.DisplayNameOf(id);
      // Buildings and persons without a name are left out of the search, while the other classes
      // are kept even with an empty name.
      if (name.empty()) return false;
      text = name + "  ";
      AppendValue(text, v[0]);
      AppendValue(text, KeyTypeText(v[1]));
      AppendValue(text, RemarkToLine(v[2]));
      return true;
    }
    case icCylinder: {
      static const std::string_view keys[] = {"n", "n2", "pos", "len", "k603", "r"};
      std::string v[6];
      db.ReadLineFields(id, keys, v, 6);
      name = v[0];
      if (!v[1].empty()) name += " " + v[1];
      text = name + "  ";
      // Indices 2 to 4 are pos, len and k603; index 5 is the remark, added after them.
      for (int i = 2; i < 5; ++i) AppendValue(text, v[i]);
      AppendValue(text, RemarkToLine(v[5]));
      return true;
    }
    case icDoor: {
      static const std::string_view keys[] = {"n", "flr", "romn", "rom", "cyl", "len", "pos", "r"};
      std::string v[8];
      db.ReadLineFields(id, keys, v, 8);
      name = v[0];
      text = name + "  ";
      for (int i = 1; i < 7; ++i) AppendValue(text, v[i]);
      AppendValue(text, RemarkToLine(v[7]));
      return true;
    }
    case icKey: {
      static const std::string_view keys[] = {"kt", "r"};
      std::string v[2];
      db.ReadLineFields(id, keys, v, 2);
      name = db.DisplayNameOf(id);
      text = name + "  ";
      AppendValue(text, KeyTypeText(v[0]));
      AppendValue(text, RemarkToLine(v[1]));
      return true;
    }
    case icPerson: {
      static const std::string_view keys[] = {"n", "Abt", "Nr", "r"};
      std::string v[4];
      db.ReadLineFields(id, keys, v, 4);
      name = v[0];
      if (name.empty()) return false;
      text = name + "  ";
      AppendValue(text, v[1]);
      AppendValue(text, v[2]);
      AppendValue(text, RemarkToLine(v[3]));
      return true;
    }
    default:
      return false;
  }
}

std::string FindExcerpt(const std::string& text, size_t pos, size_t termLength) {
  // pos is one-based. For a match at zero-based index 20, pos is 21, start is 6, and the excerpt
  // begins at index 5, giving 15 characters of lead-in. A pos of 15 or less starts the excerpt at
  // the beginning, and substr clamps the length at the end of the text.
  const size_t start = pos > 15 ? pos - 15 : 1;
  if (start > text.size()) return std::string();
  return text.substr(start - 1, termLength + 30);
}

std::string FindClassWord(int cls) {
  switch (cls) {
    case icBuilding: return BuildingCaption();
    case icCylinder: return CylinderCaption();
    case icDoor: return CoreText(3);
    case icKey: return KeyCaption();
    default: return ClassCaption(cls, false);
  }
}

std::vector<TFindHit> FindRecords(TMiniDB& db, const std::string& term) {
  std::vector<TFindHit> hits;
  if (term.empty()) return hits;
  TItemList ids;
  std::string text, name, lower;
  for (int cls : kFindClasses) {
    const std::string word = FindClassWord(cls);
    db.ListClassValid(cls, ids);
    for (int i = 0; i < ids.Count(); ++i) {
      const int32_t id = ids.Items()[i];
      // Asks the database to prefetch the record four positions ahead of the one being read.
      if (i + 4 < ids.Count()) db.PrefetchRecord(ids.Items()[i + 4]);
      if (!FindSearchText(db, id, cls, text, name)) continue;
      // The buffer is reused across records, and the byte-for-byte mapping keeps positions equal,
      // so an index found in lower also points into text.
      lower.resize(text.size());
      for (size_t k = 0; k < text.size(); ++k)
        lower[k] = static_cast<char>(LowCase1252(static_cast<unsigned char>(text[k])));
      const size_t at = lower.find(term);
      if (at == std::string::npos) continue;
      hits.push_back({id, word, name, FindExcerpt(text, at + 1, term.size())});
    }
  }
  return hits;
}

std::string PickerIdText(int32_t id) {
  const std::string digits = std::to_string(id);
  const size_t shortBy = digits.size() < 3 ? 3 - digits.size() : 0;
  // Ids shorter than three characters get two spaces per missing character, so 7 becomes four
  // spaces then "7"; longer ids are unchanged.
  return std::string(2 * shortBy, ' ') + digits;
}
