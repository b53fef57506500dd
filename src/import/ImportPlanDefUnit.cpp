/*
 * Keeps the manual plan-field definitions: the unit's caption texts, the tab-separated definitions
 * file, and the lookups and edits the import and its define-cell dialog run on a TIndiDefList.
 * LoadIndiDefs splits each line on tabs and dispatches on its one-letter tag, checking every "C"
 * line's numbers before merging it by (kind, index); SaveIndiDefs writes the same tags in the
 * order Load reads them. Headings pass through EncodeDefTitle and DecodeDefTitle so wide
 * characters survive the single-byte file. ApplyCellDefinition edits the list in place and sets
 * Modified, which SaveIndiDefsWhenModified later reads to decide whether to write.
 */
#include "import/ImportPlanDefUnit.h"

#include <algorithm>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/FileCtrl2.h"
#include "basic/MultiLingua.h"
#include "import/ImportTable.h"

const TMLStringList* ImportPlanDefTexts() {
  // The lambda runs once, on the first call, and the table it builds is never released here; the
  // numbers 0 to 24 are the ones ImportPlanDefText takes.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("ImportPlanDef", 0);
    t->Add255Obj("Position", 1);
    t->Add255Obj("Schlie\xDFung", 2);
    t->Add255Obj("T\xFCr", 3);
    t->Add255Obj("Raum", 4);
    t->Add255Obj("Raum-Nr.", 5);
    t->Add255Obj("Einzelschl\xFCssel", 6);
    t->Add255Obj("Schl\xFCssel-Anzahl", 7);
    t->Add255Obj("Zylinder-Anzahl", 8);
    t->Add255Obj("Zylinder-Typ", 9);
    t->Add255Obj("Zylinder-L\xE4nge", 10);
    t->Add255Obj("Oberfl\xE4" "che", 11);
    t->Add255Obj("Stockwerk", 12);
    t->Add255Obj("Bemerkung zum Schl\xFCssel", 13);
    t->Add255Obj("Bemerkung zum Zylinder", 14);
    t->Add255Obj("Bemerkung zur T\xFCr", 15);
    t->Add255Obj("Gruppenschl\xFCssel", 16);
    t->Add255Obj("Schl\xFCssel-Typ", 17);
    t->Add255Obj("Anzahl Gruppenschl\xFCssel", 18);
    t->Add255Obj("Gruppe", 19);
    t->Add255Obj("manuelle Definition: Daten", 20);
    t->Add255Obj("manuelle Definition: \xDC" "berschrift", 21);
    t->Add255Obj("Bitte w\xE4hlen Sie f\xFCr welche Daten die Definition gilt", 22);
    t->Add255Obj("Zylinder", 23);
    t->Add255Obj("Geb\xE4ude", 24);
    return t;
  }();
  return table;
}

std::string ImportPlanDefText(int number) { return GetMLText(ImportPlanDefTexts(), number); }

std::vector<std::string> PlanColumnFieldCaptions(const std::string& cylinderCaption,
                                                 const std::string& buildingCaption) {
  auto t = ImportPlanDefText;
  // An empty caption falls back to the unit's own texts 23 and 24.
  const std::string cyl = cylinderCaption.empty() ? t(23) : cylinderCaption;
  const std::string bld = buildingCaption.empty() ? t(24) : buildingCaption;
  // The order must match TPlanColumnField, since a field's index picks its caption: cyl sits at
  // pcfCylinder (7), text 10 serves both lengths with " A" and " B", and the list holds 18
  // entries, kPlanColumnFieldCount.
  return {t(1),  t(2),  t(3),  t(4),  t(5),          t(6),          t(7),  cyl,   t(8),
          t(9),  t(10) + " A", t(10) + " B", t(11), bld, t(12), t(13), t(14), t(15)};
}

std::vector<std::string> PlanRowFieldCaptions() {
  // Same order as TPlanRowField.
  return {ImportPlanDefText(16), ImportPlanDefText(17), ImportPlanDefText(18),
          ImportPlanDefText(19)};
}

// ---------------------------------------------------------------------------------------

IndiDef* TIndiDefList::Find(int32_t kind, int32_t index) {
  // Returns the first match; AddTitleDef can append several definitions of (kind, 0), and only the
  // earliest is found.
  for (IndiDef& d : Items)
    if (d.kind == kind && d.index == index) return &d;
  return nullptr;
}

const IndiDef* TIndiDefList::Find(int32_t kind, int32_t index) const {
  for (const IndiDef& d : Items)
    if (d.kind == kind && d.index == index) return &d;
  return nullptr;
}

IndiDef& TIndiDefList::Obtain(int32_t kind, int32_t index) {
  if (IndiDef* d = Find(kind, index)) return *d;
  IndiDef d;
  d.kind = kind;
  d.index = index;
  // push_back may reallocate, so references or pointers from earlier Find or Obtain calls may no
  // longer be valid; the returned one lasts until Items changes again.
  Items.push_back(d);
  return Items.back();
}

// ---------------------------------------------------------------------------------------
// The file.

std::string EncodeDefTitle(const std::u16string& title) {
  std::string out;
  out.reserve(title.size());
  for (char16_t c : title) {
    // Control characters are always escaped, so a tab or line break in a heading cannot split the
    // file's line or field, and "&" is escaped so it cannot open a false code: "A&B" is written
    // "A&#38;B". A negative result from UnicodeToCp1252 is likewise escaped.
    const int b = (c < 32 || c == u'&') ? -1 : UnicodeToCp1252(c);
    if (b < 0)
      out += "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
    else
      out += static_cast<char>(b);
  }
  return out;
}

std::u16string DecodeDefTitle(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    // compare clips at the end of text, so an "&" in the last position just fails the test.
    if (text.compare(i, 2, "&#") == 0) {
      size_t j = i + 2;
      uint32_t code = 0;
      // At most six digits are read, so code stays below 1000000 and cannot overflow.
      while (j < text.size() && j - i - 2 < 6 && text[j] >= '0' && text[j] <= '9')
        code = code * 10 + static_cast<uint32_t>(text[j++] - '0');
      // A code the wide text cannot hold in one unit, or none at all, is no character.
      // Character 0 is one: the writer escapes it like every control character.
      if (j > i + 2 && j < text.size() && text[j] == ';' && code <= 65535) {
        out += static_cast<char16_t>(code);
        i = j + 1;
        continue;
      }
    }
    // A failed code ("&#70000;", "&#;", no ";") costs only its "&"; scanning resumes at "#" and
    // the rest reads as plain text.
    out += static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(text[i])));
    ++i;
  }
  return out;
}

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // An empty line still yields one empty field, and "a\t\tb" gives "a", "" and "b"; LoadIndiDefs
    // relies on f[0] always existing.
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// A number of a definition line within [low, high]; an empty field is 0 (and must fit too).
bool DefNumber(const std::string& text, int32_t low, int32_t high, int32_t& value) {
  value = 0;
  // A blank field keeps value 0, which must still lie in [low, high].
  if (!Trim(text).empty() && !TryStrToInt(text, value)) return false;
  return value >= low && value <= high;
}

int32_t PlanFieldCount(int32_t kind) {
  // Any other kind gives 0 fields, an empty index range.
  return kind == pdkColumn ? kPlanColumnFieldCount : kind == pdkRow ? kPlanRowFieldCount : 0;
}

}  // namespace

bool LoadIndiDefs(TIndiDefList& list, const std::string& fileName) {
  std::vector<std::string> lines;
  list.Clear();
  // Clear empties only Items, so Path and Table keep their earlier values unless the file has "P"
  // or "E" lines.
  if (LoadTextFile(fileName, lines) != ltfRead) return false;
  std::string format;
  for (const std::string& line : lines) {
    const std::vector<std::string> f = SplitTabs(line);
    // Only one-character tags count; the "\x01" line Save writes first falls through to default.
    if (f[0].size() != 1) continue;
    // Fields past the line's end read as empty, that is as 0.
    auto field = [&](size_t n) { return n < f.size() ? f[n] : std::string(); };
    switch (f[0][0]) {
      case 'A':
        format = field(1);
        break;
      case 'C': {
        IndiDef d;
        d.title = DecodeDefTitle(field(3));
        // The file may have been edited by hand or damaged: a definition whose numbers are
        // not numbers or name no field or cell would mislead the recognition (a heading in
        // column 2147483647 runs past every table), so it is dropped, and with it from the
        // next save. A missing number counts as 0.
        if (!DefNumber(field(1), pdkColumn, pdkRow, d.kind) ||
            !DefNumber(field(2), 0, PlanFieldCount(d.kind) - 1, d.index) ||
            !DefNumber(field(4), -1, kPlanDefMaxCell, d.dataCol) ||
            !DefNumber(field(5), -1, kPlanDefMaxCell, d.dataRow) ||
            !DefNumber(field(6), -1, kPlanDefMaxCell, d.titleCol) ||
            !DefNumber(field(7), -1, kPlanDefMaxCell, d.titleRow))
          break;
        // At most one definition per field: a repeated one replaces the earlier.
        if (IndiDef* old = list.Find(d.kind, d.index))
          *old = d;
        else
          list.Items.push_back(d);
        break;
      }
      case 'E':
        list.Table = field(1);
        break;
      case 'P':
        list.Path = field(1);
        break;
      default:
        break;
    }
  }
  // The format is checked after the whole file, so the "A" line may stand anywhere; without "LPIS"
  // every parsed definition is discarded.
  if (format != "LPIS") {
    list.Clear();
    return false;
  }
  return true;
}

bool SaveIndiDefs(const TIndiDefList& list, const std::string& fileName) {
  std::vector<std::string> lines;
  lines.push_back(std::string(1, '\x01'));
  lines.push_back("A\tLPIS");
  if (!list.Path.empty()) lines.push_back("P\t" + list.Path);
  if (!list.Table.empty()) lines.push_back("E\t" + list.Table);
  for (const IndiDef& d : list.Items) {
    // Field positions 1 to 7 match the field(n) numbers LoadIndiDefs reads.
    lines.push_back("C\t" + std::to_string(d.kind) + "\t" + std::to_string(d.index) + "\t" +
                    EncodeDefTitle(d.title) + "\t" + std::to_string(d.dataCol) + "\t" +
                    std::to_string(d.dataRow) + "\t" + std::to_string(d.titleCol) + "\t" +
                    std::to_string(d.titleRow));
  }
  return SaveTextFileSafe(lines, fileName, false);
}

bool SaveIndiDefsWhenModified(TIndiDefList& list, const std::string& fileName, bool readOnly) {
  // When read-only, Modified stays set and the result is false while changes are pending, so a
  // later writable call still saves them.
  if (readOnly || !list.Modified) return !list.Modified;
  if (!SaveIndiDefs(list, fileName)) return false;
  list.Modified = false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Lookups.

void AddTitleDef(TIndiDefList& list, int32_t kind, int32_t col, int32_t row) {
  // No Find check and index stays 0: repeated calls append further (kind, 0) entries. With an
  // empty title and dataCol -1, such an entry is removed by the next ApplyCellDefinition.
  IndiDef d;
  d.kind = kind;
  d.titleCol = col;
  d.titleRow = row;
  list.Items.push_back(d);
}

int32_t GetDefDataCol(const TIndiDefList& list, int32_t kind, int32_t index) {
  const IndiDef* d = list.Find(kind, index);
  // Only a positive column counts; 0, which a blank file field produces, reads as no data cell
  // like -1.
  return d && d->dataCol > 0 ? d->dataCol : -1;
}

int32_t GetDefDataRow(const TIndiDefList& list, int32_t kind, int32_t index) {
  const IndiDef* d = list.Find(kind, index);
  return d && d->dataRow > 0 ? d->dataRow : -1;
}

std::u16string GetDefTitle(const TIndiDefList& list, int32_t kind, int32_t index) {
  const IndiDef* d = list.Find(kind, index);
  return d ? d->title : std::u16string();
}

int32_t GetFirstCylDataRow(const TIndiDefList& list) {
  int32_t best = -1;
  for (const IndiDef& d : list.Items)
    if (d.kind == pdkColumn && d.dataRow > 0 && (best < 0 || d.dataRow < best)) best = d.dataRow;
  return best;
}

int32_t GetFirstKeyDataCol(const TIndiDefList& list) {
  // A definition with only a heading has no data column (-1): it must not hide real ones.
  int32_t best = -1;
  for (const IndiDef& d : list.Items)
    if (d.kind == pdkRow && d.dataCol > 0 && (best < 0 || d.dataCol < best)) best = d.dataCol;
  return best;
}

int32_t GetLastCylTitleRow(const TIndiDefList& list) {
  int32_t best = -1;
  for (const IndiDef& d : list.Items)
    if (d.kind == pdkColumn && d.titleRow > best) best = d.titleRow;
  return best;
}

int32_t GetLastKeyTitleCol(const TIndiDefList& list) {
  int32_t best = -1;
  for (const IndiDef& d : list.Items)
    if (d.kind == pdkRow && d.titleCol > best) best = d.titleCol;
  return best;
}

int32_t GetCellDefKind(const TIndiDefList& list, int32_t col, int32_t row) {
  for (const IndiDef& d : list.Items)
    if ((d.dataCol == col && d.dataRow == row) || (d.titleCol == col && d.titleRow == row))
      return d.kind;
  return 0;
}

std::string GetCellDefHint(const TIndiDefList& list, int32_t col, int32_t row) {
  std::string hint;
  for (const IndiDef& d : list.Items) {
    // Each match adds a line, so a cell named by several definitions gets several hint lines.
    if (d.dataCol == col && d.dataRow == row) hint += ImportPlanDefText(20) + "\n";
    if (d.titleCol == col && d.titleRow == row) hint += ImportPlanDefText(21) + "\n";
  }
  return hint;
}

void ApplyCellDefinition(TIndiDefList& list, const TImportTable& grid, int32_t col, int32_t row,
                         TCellDefChoice choice, int32_t kind, int32_t index) {
  // The cell is first freed from every role, so after the call it is named at most once, by the
  // new choice.
  for (IndiDef& d : list.Items) {
    if (d.dataCol == col && d.dataRow == row) {
      d.dataCol = d.dataRow = -1;
      list.Modified = true;
    }
    if (d.titleCol == col && d.titleRow == row) {
      d.titleCol = d.titleRow = -1;
      list.Modified = true;
    }
  }
  const size_t before = list.Items.size();
  // Definitions left with no heading text and no data column carry nothing and go; a definition
  // keeping only a title stays.
  std::erase_if(list.Items, [](const IndiDef& d) { return d.title.empty() && d.dataCol < 0; });
  if (list.Items.size() != before) list.Modified = true;

  // Heading on an empty cell returns here, after the clearing, so it only removes the cell's
  // marks.
  if (choice == TCellDefChoice::Heading) {
    const std::string text = Trim(grid.Cell(col, row));
    if (text.empty()) return;
    // Obtain runs after erase_if, so the reference it returns is not disturbed by that removal.
    IndiDef& d = list.Obtain(kind, index);
    d.title = Cp1252ToUtf16(text);
    d.titleCol = col;
    d.titleRow = row;
    list.Modified = true;
  } else if (choice == TCellDefChoice::FirstData) {
    IndiDef& d = list.Obtain(kind, index);
    d.dataCol = col;
    d.dataRow = row;
    list.Modified = true;
  }
}
