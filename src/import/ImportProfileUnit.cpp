/*
 * Keeps import profiles and table loading for the row import engine. Profiles are text files of
 * Name=value lines: ImportProfileLines and SaveImportProfile write them, ReadImportProfile parses
 * them into TImportProfileValues, and ApplyImportProfile turns those into TImportSettings. Columns
 * are stored in profiles as field catalogue IDs and held in memory as catalogue indexes. Table
 * files, text or spreadsheet, are read as tab-separated lines into a TImportTable whose row 0
 * carries the column captions. RunImportEngine runs an import through a replaceable runner or
 * RunTableImport and keeps the last result in a static; RunProfileImport chains all of this for
 * one profile and logs the outcome.
 */
#include "import/ImportProfileUnit.h"

#include <algorithm>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/ValueString.h"
#include "data/FieldCatalogueUnit.h"
#include "data/ItemList.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "import/ExcelReadUnit.h"
#include "import/ImportTable.h"
#include "import/ImportText.h"

// Built once on the first call. The second argument of Add255Obj is the number ImportText and
// GetMLTextFmt use, with %1 filled in by the caller.
const TMLStringList* ImportTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("ImportUnit", 0);
    t->Add255Obj("(ignorieren)", 1);
    t->Add255Obj("(ab hier wiederholen bis Ende)", 2);
    t->Add255Obj("(undefiniert)", 3);
    t->Add255Obj("Die Datei konnte nicht geladen werden.", 4);
    t->Add255Obj("Es wurde keine kompatible Office-Version gefunden.", 5);
    t->Add255Obj("Daten laden?", 6);
    t->Add255Obj("Es wurde bereits eine Datei geladen (siehe Tabelle).#13#M\xF6"
                 "chten Sie eine andere Datei laden?",
                 7);
    t->Add255Obj("bitte w\xE4hlen", 8);
    t->Add255Obj("Schlie\xDFgruppen", 9);
    t->Add255Obj("Schl\xFCssel\xFC"
                 "bergabe",
                 10);
    t->Add255Obj("laut Tabelle", 11);
    t->Add255Obj("Import-Konfiguration", 12);
    t->Add255Obj("Tabelle \xF6"
                 "ffnen",
                 13);
    t->Add255Obj("Tabelle", 14);
    t->Add255Obj("Bitte halten Sie nur 1 Office-Fenster ge\xF6"
                 "ffnet.",
                 15);
    t->Add255Obj("Office wird w\xE4hrend des Imports aus technischen Gr\xFCnden geschlossen.", 16);
    t->Add255Obj("Bitte speichern Sie deshalb vorher alle \xC4nderungen.", 17);
    t->Add255Obj("Fortsetzen?", 18);
    t->Add255Obj("eingelesen", 19);
    t->Add255Obj("W\xE4hlen Sie im Folgenden irgendeine DBF-DATEI IM BIG-KEY-DATENVERZEICHNIS", 20);
    t->Add255Obj("Felder-Zuordnung speichern unter", 21);
    t->Add255Obj("Felder-Zuordnung laden", 22);
    t->Add255Obj("Die Datei konnte nicht gespeichert werden.", 23);
    t->Add255Obj("Die Pr\xFC"
                 "fung ergab keine Fehler.",
                 24);
    t->Add255Obj("gepr\xFC"
                 "fte Zeilen: %1",
                 25);
    t->Add255Obj("neue Datens\xE4tze: %1", 26);
    t->Add255Obj("ge\xE4nderte Datens\xE4tze: %1", 27);
    t->Add255Obj("\xDC"
                 "bergaben: %1",
                 28);
    t->Add255Obj("gel\xF6schte Personen: %1", 29);
    t->Add255Obj("Nicht importiert (diese Felder schreibt der Import nicht): %1", 30);
    return t;
  }();
  return table;
}

std::string ImportText(int number) { return GetMLText(ImportTexts(), number); }

namespace {

// Lines of the error and success logs.
constexpr const char* kLogLoginMissing = "Login missing";
constexpr const char* kLogImportFailed = "Import failed";
constexpr const char* kLogImportSuccessful = "Import successful";
constexpr const char* kLogFieldsNotImported = "Fields not imported";

// Only '/' counts as a separator: "data/plans/x.ipo" gives "data/plans/", and a bare file name
// gives an empty folder.
std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// Returns the extension with its dot, upper-cased: "a/b.ipo" gives ".IPO". A dot only in a folder
// name, as in "a.b/c", or no dot at all gives "".
std::string UpperExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return AnsiUpperCase(fileName.substr(dot));
}

bool IsContentClass(int cls) {
  const auto& classes = ImportContentClasses();
  return std::find(classes.begin(), classes.end(), cls) != classes.end();
}

// A profile's whole number; false for anything else.
bool ProfileNumber(const std::string& text, std::int64_t& value) {
  return TryStrToInt64(Trim(text), value);
}

// Whether a data row below the fixed rows holds a cell that is not blank.
bool HasDataRows(const TImportTable& table) {
  for (int row = table.FixedRows(); row < table.RowCount(); ++row)
    for (int col = 0; col < table.ColCount(); ++col)
      if (!Trim(table.Cell(col, row)).empty()) return true;
  return false;
}

// Why a run of the row engine failed, as the dialog would say it: the row and its reason,
// or what stopped the run as a whole (a station holding records, a refused save).
std::string ImportFailureText(const TTableImportResult& result) {
  // Row 7 with error "x" gives the engine's row message for 7 followed by ": x". A row of 0 or
  // less returns the error alone.
  if (result.errorRow <= 0) return result.error;
  const std::string row =
      GetMLTextFmt(ImportEngineTexts(), ieErrorInRow, std::to_string(result.errorRow));
  return result.error.empty() ? row : row + ": " + result.error;
}

}  // namespace

// Only these classes pass IsContentClass, so only they are accepted as a profile's
// PrimaryContentClass.
const std::vector<int>& ImportContentClasses() {
  static const std::vector<int> classes = {icKey,      icPerson, icDoor,
                                           icCylinder, icGroup,  kImportHandoverClass};
  return classes;
}

std::string ImportContentCaption(int cls) {
  switch (cls) {
    case icPerson: return PersonTerm();
    case icGroup: return ImportText(9);
    case kImportHandoverClass: return ImportText(10);
    default: return ClassCaption(cls, true);
  }
}

// The default is picked by index with kImportDefaultDateFormat, so the order matters. With
// separator '.', the first format is "DD.MM.YYYY"; the last always uses '-'.
std::vector<std::string> ImportDateFormats() {
  const std::string sep(1, DateSeparator());
  return {"DD" + sep + "MM" + sep + "YYYY", "MM" + sep + "DD" + sep + "YYYY", "YYYY-MM-DD"};
}

// Each entry pairs a caption with the catalogue index stored as the field list's object. The
// ignore entry, object 0, follows, and for the handover class the repeat entry after it.
std::vector<TImportColumn> ImportStockColumns(int cls) {
  std::vector<TImportColumn> out;
  if (cls > 0) {
    // Link fields are marked writeonly (no list shows them), but writing them is what an
    // import is for.
    TQStringList fields;
    ListFieldsOfClass(cls, false, true, fields, true);
    for (int i = 0; i < fields.Count(); ++i)
      out.push_back({fields.Get(i), static_cast<std::int32_t>(fields.GetObject(i))});
  }
  out.push_back({ImportText(1), 0});
  if (cls == kImportHandoverClass) out.push_back({ImportText(2), kImportRepeatEntry});
  return out;
}

TImportColumn ImportColumnOfFieldId(std::int64_t fieldId) {
  if (fieldId == kImportRepeatEntry) return {ImportText(2), kImportRepeatEntry};
  // Profiles store catalogue IDs. An ID in 1..65535 becomes its catalogue index and caption.
  // Anything else, including an unknown ID or index 0, becomes the ignore entry.
  if (fieldId > 0 && fieldId <= 65535) {
    const int index = FieldIndexById(static_cast<int>(fieldId));
    if (index > 0) return {FieldCatalogue()[static_cast<size_t>(index)].caption, index};
  }
  return {ImportText(1), 0};
}

// The same as ImportColumnOfFieldId, but for an in-memory catalogue index, checked against the
// catalogue's size.
TImportColumn ImportColumnOfEntry(std::int32_t object) {
  if (object == kImportRepeatEntry) return {ImportText(2), kImportRepeatEntry};
  const auto& catalogue = FieldCatalogue();
  if (object > 0 && static_cast<size_t>(object) < catalogue.size())
    return {catalogue[static_cast<size_t>(object)].caption, object};
  return {ImportText(1), 0};
}

// The inverse of ImportColumnsOfFields: each column becomes its catalogue ID followed by ";", with
// the ignore entry as 0. A column with ID 120 and an ignored one give "120;0;".
std::string ImportFieldsValue(const std::vector<TImportColumn>& columns) {
  std::string out;
  const auto& catalogue = FieldCatalogue();
  for (const TImportColumn& c : columns) {
    std::int64_t id = 0;
    if (c.object == kImportRepeatEntry)
      id = kImportRepeatEntry;
    else if (c.object > 0 && static_cast<size_t>(c.object) < catalogue.size())
      id = catalogue[static_cast<size_t>(c.object)].id;
    out += std::to_string(id) + ";";
  }
  return out;
}

// Splits at ";" and skips empty items, such as the one after a trailing ";". An item that is not a
// whole number becomes 0 and thus the ignore entry, so "120;x;" gives two columns, the second
// ignored.
std::vector<TImportColumn> ImportColumnsOfFields(const std::string& fields) {
  std::vector<TImportColumn> out;
  size_t start = 0;
  // start passes the size only after the last item, which ends the loop.
  while (start <= fields.size()) {
    size_t end = fields.find(';', start);
    if (end == std::string::npos) end = fields.size();
    const std::string item = Trim(fields.substr(start, end - start));
    if (!item.empty()) {
      std::int64_t id = 0;
      if (!ProfileNumber(item, id)) id = 0;
      out.push_back(ImportColumnOfFieldId(id));
    }
    start = end + 1;
  }
  return out;
}

// Writes each grid column's caption into row 0 with a leading space, and its entry as the caption
// object. Entries after the repeat entry repeat up to the last grid column: A, B, repeat, C, D on
// 7 columns give A, B, C, D, C, D, C. Without a repeat entry, or with nothing after it, extra
// columns get the "undefined" caption and object 0.
void LayoutImportCaptions(TImportTable& table, const std::vector<TImportColumn>& columns) {
  if (table.RowCount() < 1) table.SetRowCount(1);
  size_t repeat = columns.size();
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].object == kImportRepeatEntry) {
      repeat = i;
      break;
    }
  size_t next = 0;
  for (int c = 0; c < table.ColCount(); ++c) {
    // The repeat entry itself never takes a column.
    if (next == repeat) ++next;
    if (next >= columns.size() && repeat + 1 < columns.size()) next = repeat + 1;
    if (next < columns.size()) {
      table.SetCell(c, 0, " " + columns[next].caption);
      table.SetCaptionObject(c, columns[next].object);
      ++next;
    } else {
      table.SetCell(c, 0, " " + ImportText(3));
      table.SetCaptionObject(c, 0);
    }
  }
}

// ---------------------------------------------------------------------------------------

std::vector<std::string> ImportProfileLines(const TImportSettings& s) {
  // Writes Name=value lines under the names ApplyImportProfile reads back. RemoveUnlistedPersons
  // appears only for persons and only when set. BuildingName, which ApplyImportProfile accepts, is
  // never written.
  std::vector<std::string> lines;
  lines.push_back("DataFileName=" + s.dataFileName);
  lines.push_back(std::string("ContainsColumnHeader=") + (s.headlines ? "1" : "0"));
  lines.push_back("DateFormat=" + s.dateFormat);
  lines.push_back("PrimaryContentClass=" + std::to_string(s.contentClass));
  if (s.contentClass == icPerson && s.removeUnlistedPersons)
    lines.push_back("RemoveUnlistedPersons=1");
  lines.push_back("KeySystemID=" + std::to_string(s.keySystemId));
  lines.push_back("BuildingID=" + std::to_string(s.buildingId));
  lines.push_back("Fields=" + ImportFieldsValue(s.columns));
  return lines;
}

bool SaveImportProfile(const std::string& fileName, const TImportSettings& settings) {
  return SaveTextFileSafe(ImportProfileLines(settings), fileName, true);
}

// Names compare ignoring case, and the first pair of a name wins, here and in Get; Get returns ""
// for a missing name.
bool TImportProfileValues::Has(const std::string& name) const {
  for (const auto& [n, v] : values_)
    if (AnsiSameText(n, name)) return true;
  return false;
}

std::string TImportProfileValues::Get(const std::string& name) const {
  for (const auto& [n, v] : values_)
    if (AnsiSameText(n, name)) return v;
  return "";
}

void TImportProfileValues::Add(std::string name, std::string value) {
  values_.emplace_back(std::move(name), std::move(value));
}

// Resets values first, and reads only files ending in .IPO in any case. Lines without "=" or
// starting with it are skipped; the name is trimmed and the value kept as is, so "Fields = 1;"
// yields "Fields" and " 1;". Returns false when no pair was found.
bool ReadImportProfile(const std::string& fileName, TImportProfileValues& values) {
  values = TImportProfileValues();
  if (UpperExtension(fileName) != ".IPO") return false;
  std::vector<std::string> lines;
  if (!ReadImportTextFile(fileName, lines)) return false;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    values.Add(Trim(line.substr(0, eq)), line.substr(eq + 1));
  }
  return !values.Empty();
}

// Only names present change settings, with two exceptions: columns are cleared and rebuilt from
// Fields, leaving none when it is absent, and RemoveUnlistedPersons is set false unless it reads
// exactly "1".
void ApplyImportProfile(const TImportProfileValues& values, TImportSettings& settings) {
  settings.columns.clear();
  std::int64_t n = 0;
  if (values.Has("PrimaryContentClass")) {
    // A PrimaryContentClass that is not a whole number or not a content class sets 0.
    settings.contentClass =
        ProfileNumber(values.Get("PrimaryContentClass"), n) && IsContentClass(static_cast<int>(n))
            ? static_cast<int>(n)
            : 0;
  }
  if (values.Has("KeySystemID") && ProfileNumber(values.Get("KeySystemID"), n))
    settings.keySystemId = static_cast<std::int32_t>(n);
  if (values.Has("BuildingID") && ProfileNumber(values.Get("BuildingID"), n))
    settings.buildingId = static_cast<std::int32_t>(n);
  // BuildingName overrides BuildingID. It selects the first valid building whose name field equals
  // it exactly, case included; otherwise the ID is 0, also when there is no session.
  if (values.Has("BuildingName")) {
    settings.buildingId = 0;
    const std::string name = values.Get("BuildingName");
    if (TMiniDB* db = SessionDB()) {
      TItemList buildings;
      db->ListClassValid(icBuilding, buildings);
      for (int32_t i = 0; i < buildings.Count(); ++i)
        if (db->ReadLineField(buildings.Get(i), fkName) == name) {
          settings.buildingId = buildings.Get(i);
          break;
        }
    }
  }
  settings.columns = ImportColumnsOfFields(values.Get("Fields"));
  if (values.Has("DateFormat")) {
    const std::string format = values.Get("DateFormat");
    // A format that is not one of ImportDateFormats leaves the current one.
    for (const std::string& f : ImportDateFormats())
      if (f == format) settings.dateFormat = f;
  }
  settings.removeUnlistedPersons = values.Get("RemoveUnlistedPersons") == "1";
  if (values.Has("ContainsColumnHeader"))
    settings.headlines = ProfileNumber(values.Get("ContainsColumnHeader"), n) && n > 0;
}

// Returns an empty text when the profile can run, else an English reason for the log.
std::string ImportProfileFault(const TImportProfileValues& values) {
  if (Trim(values.Get("DataFileName")).empty()) return "no DataFileName";
  std::int64_t cls = 0;
  if (!ProfileNumber(values.Get("PrimaryContentClass"), cls) ||
      !IsContentClass(static_cast<int>(cls)))
    return "unknown PrimaryContentClass " + values.Get("PrimaryContentClass");
  return "";
}

// ---------------------------------------------------------------------------------------

int ReadImportTableFile(const std::string& fileName, std::vector<std::string>& rows) {
  // Returns 0 on success, 1 when a spreadsheet cannot be read (message 5), and 2 when reading
  // fails or the table would be too large. The kind is the first three letters after the dot, so
  // ".xlsx" reads as "XLS".
  const std::string ext = UpperExtension(fileName);
  const std::string kind = ext.size() > 1 ? ext.substr(1, 3) : std::string();
  const bool sheet = kind == "XLS" || kind == "DBF" || kind == "ODS";
  std::string textFile = fileName;
  if (sheet) {
    if (!SpreadsheetReadable(fileName)) return 1;
    // A spreadsheet is converted to a text file, which is deleted after reading whatever the
    // outcome.
    if (!ReadSpreadsheetFile(fileName, textFile)) return 2;
  }
  std::vector<std::string> read;
  const bool ok = ReadImportTextFile(textFile, read);
  if (sheet) DeleteFileForce(textFile);
  if (!ok) return 2;
  CsvLinesToTabLines(read);
  // The grid holds every row as wide as the widest: one line of countless separators
  // must not ask for more memory than the workstation has.
  std::int64_t fields = 0;
  for (const std::string& line : read)
    fields = std::max<std::int64_t>(fields, std::count(line.begin(), line.end(), '\t') + 1);
  // The row count is one more than the number of lines, covering the caption row. For example, 3
  // lines with at most 4 tabs give 5 × 4 = 20 cells.
  if (fields * static_cast<std::int64_t>(read.size() + 1) > kImportTableMaxCells) return 2;
  rows = std::move(read);
  return 0;
}

void PutImportTable(TImportTable& table, const std::vector<std::string>& rows, bool headlines,
                    const std::vector<TImportColumn>& columns) {
  table.Clear();
  table.SetRowCount(1);
  SpreadsheetToGrid(rows, table, 0, true, 1);
  table.ClearMarks();
  // The fixed rows are the caption row, plus the file's first line when it holds headings.
  table.SetFixedRows(headlines ? 2 : 1);
  LayoutImportCaptions(table, columns);
}

bool LoadTableFile(TImportTable& table, const std::string& fileName, bool batch, bool headlines,
                   const std::vector<TImportColumn>& columns) {
  std::vector<std::string> rows;
  const int result = ReadImportTableFile(fileName, rows);
  // In batch runs the failure is logged instead of shown. Only code 2 adds the file name to the
  // message.
  if (result != 0) {
    if (batch)
      LogFileLoadError(fileName);
    else
      ShowError(result == 1 ? ImportText(5) : ImportText(4) + "\r" + fileName);
    return false;
  }
  PutImportTable(table, rows, headlines, columns);
  return true;
}

// ---------------------------------------------------------------------------------------

namespace {
// Empty until SetTableImportRunner installs one; while set, it takes over RunImportEngine.
TTableImportRunner& Runner() {
  static TTableImportRunner runner;
  return runner;
}
// Kept between runs so LastImportResult can report the latest engine run.
TTableImportResult& LastResult() {
  static TTableImportResult result;
  return result;
}
}  // namespace

void SetTableImportRunner(TTableImportRunner runner) { Runner() = std::move(runner); }
const TTableImportResult& LastImportResult() { return LastResult(); }

// Entries are the columns' catalogue indexes in grid order. removeUnlistedPersons holds only for
// persons, and reuseDoors comes from overwriteDoors.
TTableImportJob ImportJobOf(TImportTable& table, const TImportSettings& s, bool dryRun,
                            bool batch) {
  TTableImportJob job;
  job.table = &table;
  for (const TImportColumn& c : s.columns) job.entries.push_back(c.object);
  job.contentClass = s.contentClass;
  job.keySystem = s.keySystemId;
  job.building = s.buildingId;
  job.dateFormat = s.dateFormat;
  job.dryRun = dryRun;
  job.batch = batch;
  job.removeUnlistedPersons = s.contentClass == icPerson && s.removeUnlistedPersons;
  job.createBuildings = s.createBuildings;
  job.createDoors = s.createDoors;
  job.reuseDoors = s.overwriteDoors;
  return job;
}

bool RunImportEngine(TImportTable& table, const TImportSettings& settings, bool dryRun, bool batch,
                     std::function<bool(int64_t, int64_t)> progress) {
  // Reset first, so a failed or replaced run never leaves an older result readable. An installed
  // runner gets neither the progress callback nor a stored result here.
  LastResult() = TTableImportResult();
  if (const TTableImportRunner& run = Runner()) return run(table, settings, dryRun, batch);
  TMiniDB* db = SessionDB();
  // Nothing runs without a session or with content class 0.
  if (!db || settings.contentClass == 0) return false;
  TTableImportJob job = ImportJobOf(table, settings, dryRun, batch);
  job.progress = std::move(progress);
  LastResult() = RunTableImport(*db, job);
  return LastResult().ok;
}

std::string ImportCheckSummary(const TTableImportResult& result) {
  // Empty for a failed run. Skipped handovers count nowhere, and checked rows come from rowsDone.
  if (!result.ok) return "";
  int created = 0, updated = 0, handovers = 0, deleted = 0;
  for (const TImportChange& c : result.changes) switch (c.kind) {
      case TImportChangeKind::Create: ++created; break;
      case TImportChangeKind::Update: ++updated; break;
      case TImportChangeKind::Handover: ++handovers; break;
      case TImportChangeKind::Delete: ++deleted; break;
      case TImportChangeKind::HandoverSkipped: break;
    }
  auto line = [](int number, int count) {
    return "\r" + GetMLTextFmt(ImportTexts(), number, std::to_string(count));
  };
  std::string summary = ImportText(24) + line(25, result.rowsDone) + line(26, created) +
                        line(27, updated) + line(28, handovers) + line(29, deleted);
  if (!result.unusedFields.empty())
    summary += "\r\r" + GetMLTextFmt(ImportTexts(), 30, ImportUnusedFieldsText(result));
  return summary;
}

std::string ImportUnusedFieldsText(const TTableImportResult& result) {
  std::string text;
  // Captions A and B give "A", "B", each in double quotes and separated by a comma and a space.
  for (const std::string& caption : result.unusedFields)
    text += (text.empty() ? "\"" : ", \"") + caption + "\"";
  return text;
}

// The folder RunProfileImport resolves relative profile paths against; empty until set.
std::string& BigKeyFolder() {
  static std::string folder;
  return folder;
}

// Runs these steps in order: field catalogue, login, profile read and checked, settings applied
// over the default date format, data file resolved, table loaded into view.table or a local one,
// view.show called, rows checked, engine run, outcome logged. Each failure logs "Import failed"
// with the profile and a reason, and returns false.
bool RunProfileImport(const std::string& profileFile, bool batch, const TProfileRunView& view) {
  // Loaded first, because mapping profile field IDs to columns reads the catalogue.
  if (!LoadFieldCatalogue(batch)) return false;
  if (!Session().LoggedIn) {
    LogError(kLogLoginMissing, profileFile);
    return false;
  }
  std::string profile = profileFile;
  MakeAbsolutePath(BigKeyFolder(), profile);
  auto fail = [&](const std::string& why) {
    LogError(kLogImportFailed, why.empty() ? profile : profile + ": " + why);
    return false;
  };
  TImportProfileValues values;
  if (!ReadImportProfile(profile, values)) {
    if (batch)
      LogFileLoadError(profile);
    else
      ShowError(ImportText(4) + "\r" + profile);
    return fail("");
  }
  if (const std::string fault = ImportProfileFault(values); !fault.empty()) return fail(fault);
  TImportSettings settings;
  // Set before the profile is applied; it stays unless DateFormat names a known format.
  settings.dateFormat = ImportDateFormats()[kImportDefaultDateFormat];
  ApplyImportProfile(values, settings);
  std::string data = Trim(values.Get("DataFileName"));
  // A relative data file name is taken relative to the profile's folder, not to BigKeyFolder.
  MakeAbsolutePath(FolderOf(profile), data);
  settings.dataFileName = data;
  TImportTable ownTable;
  TImportTable& table = view.table ? *view.table : ownTable;
  if (!LoadTableFile(table, data, batch, settings.headlines, settings.columns))
    return fail("table not loaded");
  if (view.show) view.show(settings);
  // An empty file (an export that broke off) imports nothing: no success to report.
  if (!HasDataRows(table)) return fail("no rows in " + data);
  if (!RunImportEngine(table, settings, false, batch))
    return fail(ImportFailureText(LastImportResult()));
  // Nobody sees a check here: the columns the import did not write are logged.
  if (!LastImportResult().unusedFields.empty())
    LogError(kLogFieldsNotImported, profile + ": " + ImportUnusedFieldsText(LastImportResult()));
  LogOk(kLogImportSuccessful, profile);
  return true;
}
