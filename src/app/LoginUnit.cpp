/*
 * Runs the login and opens a client's data. ResolveDataRoot picks the data folder from switches
 * and settings. OpenClientData opens the store, and asks the user what to do when the store file
 * is missing but other data of ours lies in the folder, or when the lock file cannot be used.
 * CheckLogin matches the typed name and password against the user records, and RightsAfterLogin
 * derives the rights. LoginState holds the program-wide state and LoginHost the window that shows
 * it. The calls run in this order: PrepareLoginPage, OpenDataStore, CheckLogin with CompleteLogin
 * and AfterLogin, and at the end DoLogout. DoLogout closes the store and resets the client
 * session.
 */
#include "app/LoginUnit.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "app/AppControlUnit.h"
#include "app/BackupRequesterUnit.h"
#include "app/BackupUnit.h"
#include "app/CommandNames.h"
#include "app/MainFormUnit.h"
#include "app/UnitTR100Win.h"
#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "basic/MultiLingua.h"
#include "basic/ParamsUnit.h"
#include "basic/RegistryUnit.h"
#include "basic/UserInteraction.h"
#include "basic/ValueString.h"
#include "data/ClientSessionUnit.h"
#include "data/HistoryUnit.h"
#include "data/IniUnit.h"
#include "data/MiniDBUnit.h"
#include "data/SigDBUnit.h"
#include "data/StockUnit.h"
#include "data/StoreRestoreUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/TimeTravelUnit.h"
#include "data/UnitTR100.h"
#include "data/ViewOptionsUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/PrintUnit.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"

namespace {

// True only when the stat succeeds and the path is a folder, so a missing path or a failed stat
// gives false.
bool IsFolder(const std::string& path) {
  TPfInfo info;
  return PfStat(path, info) == 0 && info.kind == TPfKind::Folder;
}

// True only for an existing plain file; a folder of the same name gives false.
bool IsFile(const std::string& path) {
  TPfInfo info;
  return PfStat(path, info) == 0 && info.kind == TPfKind::File;
}

// The first character as a number 0..9; `fallback` otherwise.
int FirstDigit(const std::string& text, int fallback) {
  // For example "7x" gives 7, while "", "x7" and "-1" give the fallback.
  if (text.empty() || text[0] < '0' || text[0] > '9') return fallback;
  return text[0] - '0';
}

// Overrides nothing, so every call keeps the base class's own behaviour; LoginHost hands this out
// while no host is installed.
class TSilentHost : public ILoginHost {};

}  // namespace

// =======================================================================================
// Texts

const TMLStringList* FrameLoginTexts() {
  // The table is built once, on the first call. The second argument of Add255Obj is the number
  // that FrameLoginText looks up.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("TFrameLogin", 0);
    t->Add255Obj("Benutzername oder Passwort falsch", 1);
    t->Add255Obj("Solange keine Benutzer angelegt wurden, ist#13#keine Eingabe eines Namens "
                 "oder Passworts n\xF6tig.",
                 2);
    t->Add255Obj("Noch sind keine Benutzer angelegt: Klicken Sie ohne Name und Passwort auf "
                 "OK, um sich anzumelden.",
                 3);
    // The literal is split after the hex escape because a hex escape takes every following hex
    // digit, so "\xF6ffnet" would read "\xF6ff" as one escape.
    t->Add255Obj("Die Daten konnten nicht ge\xF6" "ffnet werden:", 4);
    return t;
  }();
  return table;
}

// Looks up the numbered text in the table above, through the language system.
std::string FrameLoginText(int number) { return GetMLText(FrameLoginTexts(), number); }

// The numbers have gaps and are what callers in this file pass: 1 and 2 for the folder checks, 25
// to 30 for the in-use and sandbox notices, 44 for the sandbox question, and 101 to 119 for the
// missing store and the lock file. A text keeps its number when it is changed.
const TMLStringList* LoginTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("LoginUnit", 0);
    t->Add255Obj("Warnung: Sie rufen das Programm im Netzwerk auf, obwohl#13#dort nur ein "
                 "fester lokaler Datenpfad hinterlegt wurde,#13#der wahrscheinlich f\xFCr "
                 "diesen PC nicht g\xFCltig ist.#13##13#Programm-Pfad: %1#13#Daten-Pfad:",
                 1);
    t->Add255Obj("Keine Schreib-/L\xF6sch-Zugriffsrechte im Datenordner#13#%1", 2);
    t->Add255Obj("Die Datenbank zeigt an, dass sie bereits an diesem Arbeitsplatz in "
                 "Benutzung ist.",
                 25);
    t->Add255Obj("Bitte kl\xE4ren Sie mit dem Hersteller oder Ihrem Administrator, ob eine "
                 "Konfigurations\xE4nderung n\xF6tig ist.",
                 26);
    // The escape is again followed by a separate literal, so the next letter is not taken as a
    // further hex digit.
    t->Add255Obj("Ihre \xC4nderungsbefugnisse wurden vorsichtshalber vor\xFC" "bergehend "
                 "deaktiviert.",
                 27);
    t->Add255Obj("Das Programm befindet sich im Sandkasten-Modus,#13#der durch die rote "
                 "Umrahmung symbolisiert wird.",
                 28);
    t->Add255Obj("Alle Eingaben, die Sie im Sandkasten vornehmen,#13#wirken sich nicht auf "
                 "die Original-Datenbank aus.",
                 29);
    t->Add255Obj("Sie k\xF6nnen den Sandkasten \xFC" "ber die Men\xFCpunkte#13#- Datei | "
                 "Logout (F10)  oder#13#- Datei | Sandkasten  verlassen.",
                 30);
    t->Add255Obj("M\xF6" "chten Sie den Sandkasten l\xF6schen?", 44);
    t->Add255Obj("Im Datenordner#13#%1#13#fehlt die Datenbank-Datei, es liegen dort aber "
                 "andere Daten des Programms (Protokoll, Sicherungen).#13#Ist vielleicht ein "
                 "Netzlaufwerk nicht verbunden?#13##13#Soll eine neue, leere Datenbank "
                 "angelegt werden?",
                 101);
    t->Add255Obj("Die Datenbank in#13#%1#13#ist gerade von einem anderen Arbeitsplatz "
                 "reserviert.#13##13#Erneut versuchen?",
                 102);
    t->Add255Obj("Im Datenordner#13#%1#13#fehlt die Datenbank-Datei, es liegt dort aber eine "
                 "Kopie der Datenbank:",
                 103);
    t->Add255Obj("Soll die Datenbank aus dieser Kopie wiederhergestellt werden?#13#Die Kopie "
                 "selbst bleibt erhalten.",
                 104);
    t->Add255Obj("Wiederherstellen", 105);
    t->Add255Obj("Anderen Ordner w\xE4hlen", 106);
    t->Add255Obj("Leer neu anlegen", 107);
    t->Add255Obj("Die Kopie#13#%1#13#konnte nicht als Datenbank-Datei \xFC" "bernommen werden.",
                 108);
    t->Add255Obj("Der Datenordner#13#%1#13#ist eine Datei, kein Ordner.", 109);
    t->Add255Obj("Die Sperrdatei der Datenbank#13#%1#13#kann nicht ge\xF6"
                 "ffnet werden:",
                 110);
    t->Add255Obj("An ihrer Stelle liegt ein Ordner.", 111);
    t->Add255Obj("Es fehlen die Rechte, sie zu lesen und zu schreiben.", 112);
    t->Add255Obj("Der Datentr\xE4ger ist schreibgesch\xFCtzt.", 113);
    t->Add255Obj("Systemfehler %1.", 114);
    t->Add255Obj("Ein erneuter Versuch hilft nicht, solange die Ursache besteht. Bitte lassen "
                 "Sie den Datenordner von Ihrem Administrator pr\xFC"
                 "fen.",
                 115);
    t->Add255Obj("Stand der Kopie: %1", 116);
    t->Add255Obj("Danach wurden noch %1 \xC4nderungen gespeichert, die in der Kopie fehlen.", 117);
    t->Add255Obj("Danach wurde noch eine \xC4nderung gespeichert, die in der Kopie fehlt.", 118);
    t->Add255Obj("Danach wurde keine \xC4nderung mehr gespeichert.", 119);
    return t;
  }();
  return table;
}

std::string LoginText(int number) { return GetMLText(LoginTexts(), number); }

// Puts `argument` in place of %1 in the numbered text, as texts 1, 2, 101 to 103, 108 to 110, 114,
// 116 and 117 need.
std::string LoginTextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(LoginTexts(), number, argument);
}

// =======================================================================================
// The data root

std::string ResolveDataRoot(const TDataRootSources& sources) {
  // Sources in order of precedence: the datapath switch, then the folder of the datafile switch,
  // then the DataPath setting, then DemoData under the program folder.
  std::string root = Trim(sources.dataPathSwitch);
  if (root.empty()) {
    std::string file = Trim(sources.dataFileSwitch);
    if (!file.empty()) {
      // After MakeAbsolutePath the root is everything up to and including the last '/'. A datafile
      // with no '/' gives no root and falls through to the setting.
      MakeAbsolutePath(sources.programDir, file);
      const size_t slash = file.rfind('/');
      if (slash != std::string::npos) root = file.substr(0, slash + 1);
    }
  }
  if (root.empty()) root = Trim(sources.dataPathSetting);
  // The demo folder is built from programDir as given, without MakeAbsolutePath or AddBackslash.
  if (root.empty()) return sources.programDir + "DemoData/";
  MakeAbsolutePath(sources.programDir, root);
  AddBackslash(root);
  return root;
}

TDataRootSources CurrentDataRootSources() {
  // Gathers the four sources from the command line, the program-level settings and the
  // executable's folder, for ResolveDataRoot.
  TDataRootSources s;
  s.dataPathSwitch = GetParam("datapath");
  s.dataFileSwitch = GetParam("datafile");
  s.dataPathSetting = ReadSettingStr(kSettingsProgramLevel, "DataPath");
  s.programDir = CommandLine().OriginExeDir;
  return s;
}

// =======================================================================================
// Users and the login check

TLoginUserList ListLoginUsers(TMiniDB& db) {
  // Lists the valid user records, sorted case-insensitively by name, and notes whether any of them
  // has a non-empty rights field. RightsAfterLogin grants every right when none has. stable_sort
  // keeps users with equal names in their listing order.
  TLoginUserList list;
  TItemList ids;
  db.ListClassValid(icUser, ids);
  for (int i = 0; i < ids.Count(); ++i) {
    const int32_t id = ids.Get(i);
    list.users.push_back({db.GetName(id), id});
    if (!db.GetField(id, fkRights).empty()) list.someUserHasRights = true;
  }
  std::stable_sort(list.users.begin(), list.users.end(),
                   [](const TLoginUserEntry& a, const TLoginUserEntry& b) {
                     return AnsiCompareText(a.name, b.name) < 0;
                   });
  return list;
}

std::string LoginCompareForm(const std::string& text) {
  // A control character counts as the blank a single-line field makes of it, so a name or
  // password stored with a TAB before the fields took TABs as blanks still matches.
  std::string form = text;
  for (char& c : form)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  // Blanks are made before Trim, so a leading or trailing control character also goes. For example
  // "\tanna " gives "ANNA", while "an\tna" gives "AN NA".
  return AnsiUpperCase(Trim(form));
}

TLoginMatch CheckLogin(TMiniDB& db, const std::string& typedName,
                       const std::string& typedPassword) {
  // Only valid users with a non-blank name count, and the first one whose compare form matches is
  // kept. A later user with the same name is never tried, even if its password would match. When
  // no named user exists at all, any input succeeds with userId 0. When named users exist, a wrong
  // name or password gives success false.
  TLoginMatch match;
  const std::string name = LoginCompareForm(typedName);
  TItemList ids;
  db.ListClassValid(icUser, ids);
  int32_t found = 0;
  for (int i = 0; i < ids.Count(); ++i) {
    const std::string stored = db.GetName(ids.Get(i));
    if (Trim(stored).empty()) continue;  // a nameless record is nobody
    match.namedUsers = true;
    if (found == 0 && LoginCompareForm(stored) == name) found = ids.Get(i);
  }
  if (found != 0) {
    // The users view stores the password trimmed and upper-cased; a value written by
    // other means is compared the same way rather than locking its user out.
    if (LoginCompareForm(typedPassword) != LoginCompareForm(db.GetField(found, "pw")))
      found = 0;
  }
  if (found != 0) {
    match.success = true;
    match.userId = found;
    match.userName = db.GetName(found);
  } else {
    // With no named users, whatever was typed is an anonymous login, and userId stays 0.
    match.success = !match.namedUsers;
  }
  return match;
}

TRightLevels RightsAfterLogin(TMiniDB& db, int32_t userId, bool someUserHasRights) {
  // When no user has rights set, everyone gets rlYes for every right. Otherwise the logged-in
  // user's decoded rights start from rlNone.
  TRightLevels levels;
  if (!someUserHasRights) {
    levels.fill(rlYes);
    return levels;
  }
  levels.fill(rlNone);
  // An id that is not a valid user record, such as 0 from an anonymous login, keeps rlNone for
  // every right.
  if (userId > 0 && db.GetClass(userId) == icUser && db.IsValid(userId))
    levels = DecodeUserRights(db.GetField(userId, fkRights));
  TItemList ids;
  db.ListClassValid(icUser, ids);
  // The users and settings rights are still given at rlYes when no valid user holds them at rlYes
  // or rlOwnCabinets. For example, if users only have issue rights set, every login gets rtUsers
  // and rtSettings, so rights can always be changed.
  for (int right : {int(rtUsers), int(rtSettings)}) {
    bool held = false;
    for (int i = 0; i < ids.Count() && !held; ++i) {
      const uint8_t level = DecodeUserRights(db.GetField(ids.Get(i), fkRights))[right];
      held = level == rlYes || level == rlOwnCabinets;
    }
    if (!held) levels[right] = rlYes;
  }
  return levels;
}

std::string HistoryUserTextFor(int32_t userId, const std::string& typedName) {
  const std::string text = HistoryObjectText(icUser, userId, Trim(typedName));
  // Drops the first four characters of the history object text; a text of four characters or fewer
  // gives "".
  return text.size() > 4 ? text.substr(4) : std::string();
}

// =======================================================================================
// "autoLogin"

bool AutoLoginValueNow(std::string& value) {
  // The autoLogin switch comes first. Otherwise the value comes from the hand-over file, but only
  // when the timetravel switch is also given. value is cleared on every false return.
  value.clear();
  if (FindParam("autoLogin", &value) > 0 && !value.empty()) return true;
  std::string file;
  // The hand-over file is how a time-travel start passes the login; nothing else uses it.
  if (FindParam(kLoginHandOverSwitch, &file) > 0 && !file.empty() &&
      FindParam("timetravel") > 0) {
    if (TakeLoginHandOver(file, value) && !value.empty()) return true;
  }
  value.clear();
  return false;
}

TAutoLogin ParseAutoLogin(TMiniDB& db, const std::string& value, bool timeTravel) {
  // The value reads "id;password;record", split at the first two semicolons only, so the record
  // part may itself hold semicolons. Missing parts are empty: "12;abc" gives "12", "abc" and "".
  // given means a value was there at all; taken is set only when every check passed.
  TAutoLogin a;
  if (value.empty()) return a;
  a.given = true;
  std::vector<std::string> parts;
  size_t start = 0;
  for (int i = 0; i < 2; ++i) {
    const size_t semi = value.find(';', start);
    if (semi == std::string::npos) break;
    parts.push_back(value.substr(start, semi - start));
    start = semi + 1;
  }
  parts.push_back(value.substr(start));
  while (parts.size() < 3) parts.emplace_back();
  const int32_t id = StrToIntMinus1(Trim(parts[0]));
  // An id below 0, or an existing record of another class, is refused. An id with no record passes
  // here, and with a record text ApplyAutoLogin later makes a user for it.
  if (id < 0 || (db.HasRecord(id) && db.GetClass(id) != icUser)) return a;
  std::string password = parts[1];
  // DecodeNumberedStr rewrites the copy, keyed by the id. A password that does not decode is
  // dropped instead of refusing the whole value.
  if (!password.empty() && !DecodeNumberedStr(id, password, false)) password.clear();
  std::string record = parts[2];
  if (!record.empty()) {
    // A record text that does not decode refuses the value and sets badRecordText, unlike a bad
    // password.
    if (!DecodeNumberedStr(id, record, false)) {
      a.badRecordText = true;
      return a;
    }
    if (!timeTravel) {
      // A user record passed in from outside replaces the stored one in memory; only a
      // time-travel instance, which never saves, may be started that way.
      a.refused = true;
      return a;
    }
    a.hasRecordText = true;
    a.recordText = record;
  }
  a.taken = true;
  a.userId = id;
  a.password = password;
  return a;
}

bool ApplyAutoLogin(TMiniDB& db, TAutoLogin& a) {
  // Only an auto-login that carries a record text changes the store. NoSave is set before any
  // change, so nothing of this swap is ever written.
  if (!a.taken || !a.hasRecordText) return true;
  db.NoSave = true;
  // A missing record, or id 0, gets a fresh user record named "unknown", and its id replaces
  // userId. false is returned only when that record cannot be made.
  if (!db.HasRecord(a.userId) || a.userId == 0) {
    const int32_t id = db.NewNamedRecord(icUser, "unknown", "");
    if (id == 0) return false;
    a.userId = id;
  }
  std::string text = a.recordText;
  // The record keeps its class: a text of another class would turn it into no user.
  db.PutRecordText(a.userId, text);
  // The class field is written as the decimal text of icUser.
  if (db.GetClass(a.userId) != icUser) db.SetField(a.userId, "c", std::to_string(icUser));
  db.StoreCurrent();  // into the lines only: the store never saves
  // Without a password in the value, the password falls back to the record's own pw field.
  if (a.password.empty()) a.password = db.GetField(a.userId, "pw");
  return true;
}

// =======================================================================================
// The client grid

TMandantGridModel BuildMandantGrid(TMandantList& list, const std::string& lastSubscriber) {
  // list[0] is a header entry whose non-empty fields decide which columns exist. Every entry, the
  // header included, fills one row, and rowObject holds its index. A header Name adds column 0
  // with the entry's name cut to 31 characters. Each non-empty header text field then takes the
  // next column, up to five. The row whose key matches lastSubscriber case-insensitively is
  // selected; the header row never is.
  TMandantGridModel m;
  m.cols = 5;
  if (list.empty()) return m;
  const int n = static_cast<int>(list.size());
  // At least two rows, so a list with one entry gets a second, empty row whose rowObject stays -1.
  m.rows = n > 2 ? n : 2;
  auto fieldsOf = [](TMandantInfoRec& r) {
    return std::array<std::string*, 4>{&r.Title, &r.Text2, &r.Text3, &r.DataFolder};
  };
  int highest = 0;
  // fill runs again after the header is changed below, so it clears the cells, the selection and
  // highest each time.
  auto fill = [&] {
    m.cells.assign(m.rows, std::vector<std::string>(5));
    m.rowObject.assign(m.rows, -1);
    m.selectedRow = -1;
    highest = 0;
    TMandantInfoRec& header = list[0];
    auto headerFields = fieldsOf(header);
    for (int i = 0; i < n; ++i) {
      TMandantInfoRec& entry = list[i];
      auto fields = fieldsOf(entry);
      int col = 0;
      if (!header.Name.empty()) {
        m.cells[i][0] = " " + entry.Name.substr(0, 31);
        col = 1;
      }
      for (int f = 0; f < 4; ++f) {
        if (headerFields[f]->empty()) continue;
        if (col < 5) m.cells[i][col] = " " + *fields[f];
        highest = std::max(highest, col);
        ++col;
      }
      m.rowObject[i] = i;
      if (i > 0 && AnsiSameText(MandantKey(entry), lastSubscriber)) m.selectedRow = i;
    }
  };
  fill();
  const TMandantInfoRec& header = list[0];
  const bool noTextField = header.Title.empty() && header.Text2.empty() &&
                           header.Text3.empty() && header.DataFolder.empty();
  // A header without any text field would give at most a name column. It gets the captions "ID"
  // and "Title" and the grid is filled again. This also changes list[0] for the caller.
  if (noTextField) {
    list[0].Name = "ID";
    list[0].Title = "Title";
    fill();
  }
  // highest is the last column index used. A name plus Title and DataFolder gives highest 2 and
  // three columns, and every row is cut to that width.
  m.cols = std::min(highest + 1, 5);
  for (auto& row : m.cells) row.resize(m.cols);
  return m;
}

// =======================================================================================
// Per-user values

void ReadUserValues(TMiniDB& db, int32_t userId, TUserValues& v) {
  // Returns with v untouched for id 0 or an unknown record, so the TUserValues defaults stay.
  if (userId <= 0 || !db.HasRecord(userId)) return;
  const std::string viewTab = db.GetField(userId, "ViewTab");
  // ViewTab is taken only when it has at least four characters, and it is cut to seven.
  if (viewTab.size() >= 4) v.viewTab = viewTab.substr(0, 7);
  v.keyNameMode = FirstDigit(db.GetField(userId, "KeyName"), 0);
  const std::string personName = db.GetField(userId, "PersonName");
  // An empty PersonName means mode 1; any other text gives its first digit, or 0.
  v.personNameMode = personName.empty() ? 1 : FirstDigit(personName, 0);
  const std::string planView = db.GetField(userId, "PlanView");
  if (!planView.empty()) v.planView = planView;
  const std::string preview = Trim(db.GetField(userId, "PrintPreview"));
  // Print preview is on when the field is empty or any number from 1 up.
  v.printPreview = preview.empty() || StrToIntZero(preview) >= 1;
  const std::string dialog = Trim(db.GetField(userId, "PrinterDialog"));
  // "0" and "2" are kept; anything else, empty included, gives 1.
  v.printerDialog = dialog == "0" ? 0 : dialog == "2" ? 2 : 1;
}

std::string PaddedViewTab(const std::string& viewTab) {
  // Pads with '1' up to four characters, then '0' up to six. "" gives "111100", "10" gives
  // "101100", and longer values stay as they are.
  std::string tab = viewTab;
  while (tab.size() < 4) tab += '1';
  while (tab.size() < 6) tab += '0';
  return tab;
}

// =======================================================================================
// Opening the data of a client

namespace {

// A log file (history year, month's change log) that holds no line: none at all, or only
// the start line every log file begins with.
bool LogWithoutLines(const TListedFile& file) {
  // A file larger than the start text must hold more, so it is not read. A file that cannot be
  // read counts as having lines.
  if (file.size > static_cast<std::int64_t>(std::string(kLogFileStart).size())) return false;
  std::vector<std::string> lines;
  return LoadTextFile(file.name, lines) == ltfRead &&
         (lines.empty() || (lines.size() == 1 && lines[0] == "\x01"));
}

// A store file that holds no record: what the copy of a store that never had a file is.
bool StoreWithoutRecords(const TListedFile& file) {
  // Files over 4096 bytes, unreadable files and files whose first line is not the start line count
  // as holding records.
  constexpr std::int64_t kLargestEmptyStore = 4096;
  std::vector<std::string> lines;
  if (file.size > kLargestEmptyStore || LoadTextFile(file.name, lines) != ltfRead ||
      lines.empty() || lines[0] != "\x01")
    return false;
  std::vector<std::string> items;
  TLineInfo info;
  for (const std::string& line : lines) {
    // A nonzero LastID, or any line that ScanRecordLine reads with an id of 1 or more, shows that
    // a record was stored.
    if (AnsiSameText(line.substr(0, 7), "LastID=") && StrToIntZero(line.substr(7)) != 0)
      return false;
    ScanRecordLine(line, items, info);
    if (info.id >= 1) return false;
  }
  return true;
}

// What a start on a new folder leaves in a subfolder of ours when it is closed before
// anything is saved: empty folders, and in the time-travel folder month copies of the
// empty store and change logs without a line.
bool HoldsOnlyLeftovers(const std::string& subfolder, bool timeTravel) {
  // Every listed file must be a leftover. Outside the time-travel folder any file at all counts as
  // data, and a tree with no files holds only leftovers.
  std::vector<TListedFile> files;
  ListFilesRecursive(subfolder, "*", files);
  for (const TListedFile& f : files) {
    const std::string upper = AnsiUpperCase(f.name);
    const bool leftover = timeTravel && ((upper.ends_with(".ADA") && StoreWithoutRecords(f)) ||
                                         (upper.ends_with(".TBL") && LogWithoutLines(f)));
    if (!leftover) return false;
  }
  return true;
}

}  // namespace

bool FolderHoldsOurData(const std::string& folder, const std::string& storeFile,
                        const std::string& historyPrefix) {
  // Any of these counts as earlier data: a backup or temporary copy of the store, a history file
  // with lines, or a time-travel, transactions or backup subfolder with real files. For
  // "/d/Main.ada" the copies looked for are "/d/Main.ada.bak", "/d/Main.adaX.bak" and
  // "/d/Main.ada~".
  std::string base = storeFile;
  const size_t dot = base.rfind('.');
  const size_t slash = base.rfind('/');
  // The extension is cut only when the dot lies after the last '/', so a dot in a folder name is
  // left alone.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    base.resize(dot);
  for (const char* ext : {".ada.bak", ".adaX.bak", ".ada~"})
    if (IsFile(base + ext)) return true;
  if (IsFile(storeFile + ".bak")) return true;
  // The lock files are not asked: every start makes them, also one closed at the login.
  std::vector<TListedFile> files;
  ListFiles(folder, historyPrefix + "*" + kHistoryExt, files);
  for (const TListedFile& f : files)
    if (!LogWithoutLines(f)) return true;
  std::vector<std::string> subfolders;
  ListSubfolders(folder, subfolders);
  for (const auto& name : subfolders) {
    const std::string upper = AnsiUpperCase(name);
    // Subfolders are matched by the start of their upper-cased name, so "TimeTravel 2",
    // "transactions" and "Backup_old" all count.
    const bool timeTravel = upper.rfind("TIMETRAVEL", 0) == 0;
    if ((timeTravel || upper.rfind("TRANSACTIONS", 0) == 0 || upper.rfind("BACKUP", 0) == 0) &&
        !HoldsOnlyLeftovers(folder + name + "/", timeTravel))
      return true;
  }
  return false;
}

std::string NewestStoreCopy(const std::string& storeFile,
                            const std::vector<std::string>& backupFolders) {
  // The candidates are the store's .bak and the dated copies in each backup folder. Missing and
  // zero-byte files are skipped. The latest modification time wins; on a tie the first one seen
  // stays, so the .bak is preferred. "" means no copy.
  std::string best;
  int64_t bestTime = 0;
  auto consider = [&](const std::string& name) {
    TPfInfo info;
    if (PfStat(name, info) != 0 || info.kind != TPfKind::File || info.size == 0) return;
    if (best.empty() || info.mtimeNs > bestTime) {
      best = name;
      bestTime = info.mtimeNs;
    }
  };
  consider(storeFile + ".bak");
  // The title is the file name without folder and extension. It is used to find the backup copies
  // of this store only.
  std::string title = storeFile.substr(storeFile.rfind('/') + 1);
  const size_t dot = title.rfind('.');
  if (dot != std::string::npos) title.resize(dot);
  for (std::string folder : backupFolders) {
    if (folder.empty()) continue;
    AddBackslash(folder);
    std::vector<TListedFile> files;
    ListFiles(folder, title + " \?\?\?\?-\?\?-\?\?*.ada", files);
    for (const TListedFile& f : files) consider(f.name);
  }
  return best;
}

bool KeepOldStoreBackup(const std::string& storeFile, double localNow) {
  // Renames the existing .bak aside under a local date-and-time stamp, so the .bak of the old
  // store is kept. The result is true when there is no .bak or the rename worked.
  const std::string bak = storeFile + ".bak";
  if (!IsFile(bak)) return true;
  const TDateTimeParts t = DecodeDateTime(localNow);
  // two pads a value below 10 with a zero, so 9 gives "09".
  auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  const std::string stamp = PackedDateToIsoStr(PackDate(t.year, t.month, t.day)) + " " +
                            two(t.hour) + "." + two(t.minute) + "." + two(t.second);
  std::string target = storeFile + " " + stamp + ".bak";
  auto taken = [](const std::string& path) {
    TPfInfo info;
    return PfLstat(path, info) == 0 && info.kind != TPfKind::Missing;
  };
  // When the stamped name already exists, " (2)", " (3)" and so on are tried until one is free.
  // lstat also counts a dangling link as taken.
  for (int n = 2; taken(target); ++n)
    target = storeFile + " " + stamp + " (" + std::to_string(n) + ").bak";
  return PfRename(bak, target) == 0;
}

std::string StoreCopyAgeText(const TStoreCopyFacts& facts) {
  // Builds the lines that follow the copy's path in the restore question. The saving time in local
  // time is given only when it is known (above 0), then how many changes were saved after the
  // copy. A negative count adds nothing.
  std::string text;
  if (facts.savedUtc > 0) {
    const double local = UtcToLocal(facts.savedUtc);
    const TDateTimeParts t = DecodeDateTime(local);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", t.hour, t.minute);
    text += "\r" + LoginTextFmt(116, PackedDateToStr(DateTimeToPacked(local)) + " " + time);
  }
  if (facts.newerChanges == 0)
    text += "\r" + LoginText(119);
  else if (facts.newerChanges == 1)
    text += "\r" + LoginText(118);
  else if (facts.newerChanges > 1)
    text += "\r" + LoginTextFmt(117, std::to_string(facts.newerChanges));
  return text;
}

namespace {

// A store file is missing in a folder that holds other data of ours. Restoring the newest
// copy comes first; making an empty store is never the default, and it never replaces the
// old store's ".bak". Returns the outcome to end the opening with, or Opened to go on.
TOpenOutcome AskAboutMissingStore(const std::string& file, const std::string& folder,
                                  const std::vector<std::string>& backupFolders,
                                  const std::string& timeTravelFolder) {
  const std::string copy = NewestStoreCopy(file, backupFolders);
  int choice;
  if (!copy.empty()) {
    const TStoreCopyFacts facts = InspectStoreCopy(copy, timeTravelFolder);
    // With a copy, the dialog offers restore, another folder or a new empty store, as answers 1, 2
    // and 3.
    choice = UI().AskButtons(
        LoginTextFmt(103, folder) + "\r" + copy + StoreCopyAgeText(facts) + "\r\r" + LoginText(104),
        LoginText(105), LoginText(106), true, LoginText(107));
    if (choice == 1) {
      if (RestoreStoreFromCopy(copy, file, facts)) return TOpenOutcome::Opened;
      UI().ShowMessage(TMsgKind::Error, LoginTextFmt(108, copy));
      return TOpenOutcome::NotOpened;
    }
    // The answers are renumbered to those of the dialog without a copy, where 1 is another folder
    // and 2 a new store, so both dialogs share the steps below. Answer 3 becomes 2; closing the
    // dialog becomes 0, which is Declined.
    choice = choice == 2 ? 1 : choice == 3 ? 2 : 0;
  } else {
    choice = UI().AskButtons(LoginTextFmt(101, folder), LoginText(106), LoginText(107), true, "");
  }
  if (choice == 1) return TOpenOutcome::ChooseFolder;
  if (choice != 2) return TOpenOutcome::Declined;
  // Opened here only lets the caller go on to open the folder without a store file. The old .bak
  // is moved aside first, and a failed move stops the opening.
  if (!KeepOldStoreBackup(file, NowLocal())) {
    UI().ShowMessage(TMsgKind::Error, LoginTextFmt(108, file + ".bak"));
    return TOpenOutcome::NotOpened;
  }
  return TOpenOutcome::Opened;
}

}  // namespace

std::string LockFileFailedText(const std::string& lockFile, int error) {
  // Turns the errno of the failed lock file open into a cause; any other number is shown as it is.
  // EROFS gives text 113, and error 5 gives text 114 with "5".
  std::string cause;
  switch (error) {
    case EISDIR: cause = LoginText(111); break;
    case EACCES:
    case EPERM: cause = LoginText(112); break;
    case EROFS: cause = LoginText(113); break;
    default: cause = LoginTextFmt(114, std::to_string(error)); break;
  }
  return LoginTextFmt(110, lockFile) + "\r" + cause + "\r\r" + LoginText(115);
}

TOpenResult OpenClientData(TMiniDB& db, std::unique_ptr<TTimebackLog>& timebackLog,
                           const TOpenRequest& request, const TOpenHooks& hooks) {
  // Closes whatever the store held, opens the client's store, and returns the outcome and whether
  // the session must be read-only. The store stays closed on every outcome but Opened. The steps
  // run in this order: folder check, history setup, question about a missing store, open with
  // retries, in-use check, pending history, time-back log, and the replay for time travel.
  TOpenResult result;
  TMandantState& state = MandantState();
  // Read-only is judged afresh for every opening; only time travel holds for the run.
  result.readOnly = request.timeTravel;
  auto notifyLoader = [&] {
    if (hooks.notifyLoader) hooks.notifyLoader();
  };

  // The store drops its log pointer before Close, and the log object is freed only after it.
  db.TimebackLog = nullptr;
  db.Close();
  timebackLog.reset();
  if (request.registry) db.Registry = request.registry;
  if (!request.stationKey.empty()) db.StationKey = request.stationKey;

  // A program started from a network share with a data folder on a drive letter of its
  // own machine most likely reads another computer's data.
  const std::string& dp = state.DataPath;
  // Matches a program path that starts with "//" and a data path such as "C:\..." or "C:/...". The
  // notice is only information, and the opening goes on.
  if (!dp.empty() && request.programDir.rfind("//", 0) == 0 && dp.size() >= 3 &&
      dp[1] == ':' && (dp[2] == '\\' || dp[2] == '/')) {
    UI().ShowMessage(TMsgKind::Info, LoginTextFmt(1, request.programDir) + " " + dp);
  }
  if (state.DataPath.empty()) state.DataPath = request.programDir + "DemoData/";
  AddBackslash(state.DataPath);
  const std::string dataPath = state.DataPath;

  // The folder is made first, so a new data path works. The check that follows catches a failed
  // creation as well as a folder without write rights.
  PfMakeFolders(dataPath);
  if (!IsFolder(dataPath) || !IsFolderWritable(dataPath)) {
    notifyLoader();
    // A file in the folder's place is no question of rights.
    TPfInfo info;
    const bool isFile = PfStat(DelTrailingSlash(dataPath), info) == 0 && info.kind == TPfKind::File;
    UI().ShowMessage(TMsgKind::Error, LoginTextFmt(isFile ? 109 : 2, dataPath));
    result.readOnly = true;
    result.outcome = TOpenOutcome::FolderFailed;
    return result;
  }

  const std::string clientName = request.client ? request.client->Name : std::string();
  const std::string historyPrefix = HistoryPrefixFor(clientName);
  History().SetFolder(dataPath);
  History().SetPrefix(historyPrefix);
  // History stays off in time travel, so nothing of a replayed store reaches the history files.
  History().Enable(!request.timeTravel);

  state.InvalidateCaches();
  if (hooks.readDataSettings) hooks.readDataSettings();

  const std::string title = MandantDataFolderName(clientName);
  std::string storeFile = request.dataFile;
  if (!storeFile.empty()) MakeAbsolutePath(request.programDir, storeFile);
  // Without a datafile, either title.ada or title.adaX counts as the store; with one, only that
  // exact file counts.
  const bool missing =
      storeFile.empty()
          ? !IsFile(dataPath + title + ".ada") && !IsFile(dataPath + title + ".adaX")
          : !IsFile(storeFile);
  if (missing) {
    const std::string file = storeFile.empty() ? dataPath + title + ".ada" : storeFile;
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    // A store missing from a folder with no other data of ours is a plain first start, and it
    // opens without a question.
    if (FolderHoldsOurData(folder, file, historyPrefix)) {
      notifyLoader();
      const TOpenOutcome outcome = AskAboutMissingStore(
          file, folder,
          {folder + "Backup/", hooks.backupFolder ? hooks.backupFolder() : std::string()},
          TimeTravelFolder(request.client));
      if (outcome != TOpenOutcome::Opened) {
        result.outcome = outcome;
        return result;
      }
    }
  }

  // Repeats only while another station holds the store and the user chooses Yes. Every other
  // failure ends as NotOpened.
  for (;;) {
    const bool ok = storeFile.empty() ? db.Open(dataPath, title, kStoreAppName)
                                      : db.OpenFile(storeFile, kStoreAppName);
    if (ok) break;
    notifyLoader();
    if (db.OpenResult == ldNoAccess && db.LockFileError != 0) {
      // Nobody holds the reservation: its file cannot be used at all, and asking to retry
      // as if another station held it would only repeat the failure.
      UI().ShowMessage(TMsgKind::Error,
                       LockFileFailedText(db.DataPath + db.FileTitle + ".wpf", db.LockFileError));
      result.outcome = TOpenOutcome::NotOpened;
      return result;
    }
    if (db.OpenResult == ldNoAccess &&
        UI().Ask(TMsgKind::ErrorConfirmation, LoginTextFmt(102, dataPath),
                 TAskButtons::YesNo) == mrYes)
      continue;
    // A damaged file has said why (store messages 7 and 8); the user goes back to the
    // choice of the client instead of the program ending.
    result.outcome = TOpenOutcome::NotOpened;
    return result;
  }
  result.outcome = TOpenOutcome::Opened;
  result.newFile = db.NewFile;

  // In use at this station: the session is made read-only after the notice, but the store stays
  // open.
  if (db.InUseAtOpen()) {
    result.inUse = true;
    UI().ShowMessage(TMsgKind::Error, LoginText(25) + "\r" + LoginText(26) + "\r" + LoginText(27));
    result.readOnly = true;
  }
  if (db.NoSave || db.LoadErrorReadOnly) result.readOnly = true;
  if (!result.readOnly && !request.timeTravel) {
    // A station killed between a save and its history lines left them in the store.
    TStoreWrite write(db, {});
    if (write.Ok()) SettlePendingHistory(db);
  }

  // The time-back log exists only for a writable, normal opening, neither sandbox nor time travel.
  if (!result.readOnly && !request.sandbox && !request.timeTravel) {
    timebackLog = std::make_unique<TTimebackLog>(request.registry);
    timebackLog->SetupFor(request.client);
    // The user id is read from the session at each call, so the log follows logins made after
    // opening.
    timebackLog->CurrentUserID = [] { return Session().CurrentUserId; };
    db.TimebackLog = timebackLog.get();
    // A store restored from a copy (here or at another station) starts time travel afresh
    // before anything else of it is saved, also the month's copy.
    CompleteStoreRestore(db, *timebackLog);
    db.MonthlyCopy();
  }
  // The store never saves, and its changes are replayed up to the requested time-travel date.
  if (request.timeTravel) {
    History().Enable(false);
    db.NoSave = true;
    db.ReplayChanges(true, nullptr, nullptr, request.timeTravelDate);
    result.readOnly = true;
  }
  return result;
}

// =======================================================================================
// Program-wide state

TLoginState& LoginState() {
  // One state for the whole run, made on first use.
  static TLoginState state;
  return state;
}

namespace {

// What units opened for the client's data goes with it.
void RunClientClosedHook() {
  if (const TMenuCommand& closed = MenuCommandOf(kHookClientClosed)) closed();
}

}  // namespace

void ResetLoginState() {
  // Resets everything but the installed host. The client-closed hook and the session reset run
  // first, while the old state is still in place.
  TLoginState& s = LoginState();
  RunClientClosedHook();
  ResetClientSession();
  ILoginHost* host = s.Host;
  s = TLoginState();
  s.Host = host;
}

ILoginHost& LoginHost() {
  static TSilentHost silent;
  // While no host is installed, calls go to the silent host, so callers never need to check for
  // null.
  return LoginState().Host ? *LoginState().Host : silent;
}

void PrepareLoginPage() {
  // Sandbox mode is turned off before the frame colours are updated, so the login page never shows
  // the sandbox frame.
  ILoginHost& host = LoginHost();
  MandantState().SandboxMode = false;
  host.UpdateFrameColours();
  host.ResetWindowToLogin();
  ClearAllFrames();
  host.SelectLanguage(Trim(ReadSettingStr(kSettingsProgramLevel, "Lng")));
  TMandantState& state = MandantState();
  // The data root is resolved only once per run. DataPath starts at the root until a client
  // chooses its own.
  if (state.DataRoot.empty()) state.DataRoot = ResolveDataRoot(CurrentDataRootSources());
  if (state.DataPath.empty()) state.DataPath = state.DataRoot;
  host.AttachMenuAndEnablePages();
}

bool OpenDataStore() {
  TLoginState& ls = LoginState();
  TMandantState& state = MandantState();
  ILoginHost& host = LoginHost();
  // Without a current client the store opens in DataPath under the empty client name.
  const TMandantInfoRec* client = state.HasCurrentMandant ? &state.CurrentMandant : nullptr;

  host.ShowClientTitle(client ? client->Title : std::string());
  // Nothing of the client opened before remains: its store is saved and closed, its
  // rights, history, journal, names, caches and options go with its session.
  ResetClientSession(ls.Registry);
  ResetForClientData();  // also SandboxMode from the client's record
  host.UpdateFrameColours();

  TClientSession& session = ClientSession();
  TMiniDB& db = session.MakeStore();
  // These are cleared before opening, so a failed open leaves nothing of the client opened before.
  ls.StoreOpen = false;
  ls.NewStore = false;
  ls.AutoLogin = TAutoLogin();
  ls.UserValues = TUserValues();
  ls.HistoryUserText.clear();

  TOpenRequest request;
  request.programDir = CommandLine().OriginExeDir;
  request.dataFile = GetParam("datafile");
  request.timeTravel = state.TimeTravelMode;
  request.timeTravelDate = state.TimeTravelDate;
  request.sandbox = state.SandboxMode;
  request.client = client;
  request.registry = ls.Registry;
  request.stationKey = ls.StationKey;
  TOpenHooks hooks;
  hooks.notifyLoader = [] { NotifyLoader(); };
  hooks.readDataSettings = [&host] { host.ReadDataSettings(); };
  // Read only when it is asked for, which happens only for a missing store. It captures request by
  // reference, which stays alive until OpenClientData returns.
  hooks.backupFolder = [&request] {
    TBackupSettings backups;
    ReadBackupSettings(backups, request.programDir);
    return backups.Path;
  };

  // Looked up at each use: the store object may be gone when the history is asked.
  History().SetObjectLookup([](int32_t id, int& cls, std::string& name) {
    TMiniDB* store = SessionDB();
    if (!store || !store->HasRecord(id)) return false;
    cls = store->GetClass(id);
    name = store->GetDisplayName(id);
    return true;
  });
  // The text settings and the signature folder below are switched to this client even when the
  // store did not open.
  const TOpenResult result = OpenClientData(db, session.ChangeLog, request, hooks);
  ls.LastOpenOutcome = result.outcome;
  state.ReadOnlyMode = result.readOnly;
  // The receipts print on this client's templates and texts, none of the previous one's.
  LoadTextSettings(kSettingsDataLevel);
  SignatureDB().SetFolder(SignatureFolder(client));
  if (result.outcome != TOpenOutcome::Opened) return false;

  ls.StoreOpen = true;
  ls.NewStore = result.newFile;
  // The display names are made once, as the name functions come in, with the client's
  // locking-system names already in place.
  ReadKeySystemNames(db);
  InstallNameFuncs(db);
  OpenLocksmithDatabase(db, false);
  FillKeySystemFilter(db);
  BuildLockingSystemList();
  BuildBuildingList();
  // minStock is on only when the settings record exists and its MinStkKeys field is set.
  const int32_t settings = db.FindOrCreateSingleton(false);
  const bool minStock = settings != 0 && !db.GetField(settings, "MinStkKeys").empty();
  // The aftersetup switch is treated like a new store.
  host.StoreOpened(result.newFile || FindParam("aftersetup") > 0, minStock);
  return true;
}

void CompleteLogin(const TLoginMatch& match, const std::string& typedName) {
  // A real user is logged in and recorded in the history under the typed name text. An anonymous
  // login, or one with no store, still marks the session logged in, with user 0 and the history
  // name "NoName". LastUser is written in both cases, "" for the anonymous one.
  TLoginState& ls = LoginState();
  TSession& session = Session();
  TMiniDB* db = SessionDB();
  if (match.userId > 0 && db) {
    LoginUser(*db, match.userId);
    ls.HistoryUserText = HistoryUserTextFor(match.userId, typedName);
    History().SetUserText(ls.HistoryUserText);
    HistoryLogin(match.userId, session.CurrentUserName);
  } else {
    LogoutUser();
    session.LoggedIn = true;
    session.CurrentUserId = 0;
    session.CurrentUserName.clear();
    ls.HistoryUserText.clear();
    History().SetUserText("");
    HistoryLogin(0, "NoName");
  }
  RegWriteString(false, "LastUser", session.CurrentUserName);
}

void LoadUserValues() {
  // With no store or no user, ReadUserValues changes nothing, so the TUserValues defaults set when
  // the store was opened are applied.
  TLoginState& ls = LoginState();
  if (TMiniDB* db = SessionDB()) ReadUserValues(*db, Session().CurrentUserId, ls.UserValues);
  PrintSettings().printerDialog = ls.UserValues.printerDialog;
  WinGlue().ViewTab = PaddedViewTab(ls.UserValues.viewTab);
  LoadUserViewSettings();
  LoginHost().ApplyUserValues(ls.UserValues);
  if (const TMenuCommand& values = MenuCommandOf(kHookUserValues)) values();
}

void AfterLogin() {
  // Runs after CompleteLogin. It loads the user's values, sets the rights, gives a new writable
  // store its main building, shows and refreshes the pages, then goes back to the records
  // remembered from the last session.
  TLoginState& ls = LoginState();
  ILoginHost& host = LoginHost();
  TSession& session = Session();
  if (!SessionDB()) return;
  TMiniDB& db = *SessionDB();
  LoadUserValues();
  session.RightLevels = RightsAfterLogin(db, session.CurrentUserId, ls.SomeUserHasRights);

  host.SetWaitCursor(true);
  UI().ProcessPendingEvents();
  if (ls.NewStore && !MandantState().ReadOnlyMode) EnsureMainBuilding(db);
  // The issue page is shown unless the session is read-only or both issue and return are below
  // rlYes. Issue at rlYes with return at rlNone still shows it.
  const bool issueTab = !MandantState().ReadOnlyMode &&
                        !(session.RightLevels[rtIssue] < rlYes &&
                          session.RightLevels[rtReturn] < rlYes);
  host.ShowPagesAfterLogin(issueTab);
  RefreshAllFrames();
  host.AfterViewsRefreshed();
  host.SetWaitCursor(false);
  UI().ProcessPendingEvents();

  // A currentItems switch takes precedence over the user's stored LastItems.
  std::string items = GetParam("currentItems");
  if (items.empty() && session.CurrentUserId > 0)
    items = db.GetField(session.CurrentUserId, "LastItems");
  if (!items.empty()) {
    // The remembered records are shown again, but the deadlines page that overdue keys
    // brought up stays in front: a due return must not hide behind the last record.
    const bool overdueShown = ActivePage() == pgLimits;
    GotoItems(items);
    if (overdueShown) ShowPage(pgLimits, true);
  }

  if (MandantState().SandboxMode)
    UI().ShowMessage(TMsgKind::Info,
                     LoginText(28) + "\r\r" + LoginText(29) + "\r\r" + LoginText(30));

  std::string profile;
  // autoImport runs once: the switch is deleted, and the program ends after the import, so the
  // guided tour below is never reached.
  if (FindParam("autoImport", &profile) > 0) {
    DeleteParam("autoImport");
    host.RunAutoImport(profile);
    TerminateApplication();
    return;
  }
  if (FindParam("aftersetup") > 0 &&
      !AnsiSameText(MLSystem().CurrentLanguage(), "HU"))
    host.StartGuidedTour();
}

namespace {
TAutoImport& AutoImportSlot() {
  // Holds a single import; installing again replaces the one before.
  static TAutoImport run;
  return run;
}
}  // namespace

void InstallAutoImport(TAutoImport run) { AutoImportSlot() = std::move(run); }
const TAutoImport& InstalledAutoImport() { return AutoImportSlot(); }

bool DoLogout(const std::function<void()>& showLoginPage) {
  // Returns false and changes nothing while input is pending; otherwise it always returns true.
  // The store is closed before the sandbox question and the session reset.
  TLoginState& ls = LoginState();
  ILoginHost& host = LoginHost();
  TSession& session = Session();
  TMandantState& state = MandantState();
  if (CheckPendingInput()) return false;

  // A store that never saves came from a time-travel start (or its login hand-over):
  // there is no login page to go back to.
  const bool endProgram =
      state.TimeTravelMode || (ls.AutoLogin.taken && ls.AutoLogin.hasRecordText);
  TMiniDB* db = SessionDB();
  // AfterLogin reopens the records in LastItems. A logout clears the field only for a writable,
  // saving store with a logged-in user whose field is set, and otherwise writes nothing.
  if (db && ls.StoreOpen && session.CurrentUserId > 0 && !state.ReadOnlyMode && !db->NoSave &&
      !db->GetField(session.CurrentUserId, "LastItems").empty()) {
    TStoreWrite write(*db, {session.CurrentUserId});
    if (write.Ok()) {
      db->SetField(session.CurrentUserId, "LastItems", "");
      write.Commit();
    }
  }
  SignatureDB().CloseJournal();
  host.EnablePageControl(false);

  // The backup check runs before the store closes and StoreOpen turns false, because
  // LoginBackupEnvironment hands over the store only while it is open.
  AutoBackupCheck(LoginBackupEnvironment());
  RunClientClosedHook();
  LocksmithStore().Close();
  if (db) {
    // History lines the history file would not take are kept by the store, not lost.
    if (!state.ReadOnlyMode && !state.TimeTravelMode) KeepWaitingHistory(*db);
    db->TimebackLog = nullptr;
    db->Close();
  }
  ClientSession().ChangeLog.reset();
  ls.StoreOpen = false;
  HistoryFlush();

  if (state.SandboxMode) {
    if (UI().Ask(TMsgKind::Confirmation, LoginText(44), TAskButtons::YesNo) == mrYes) {
      UI().ProcessPendingEvents();
      CleanupSandbox();
    }
    // The data opened next is chosen anew: a login page without a client choice would
    // otherwise open the data root as the sandbox client, red frame and all.
    state.HasCurrentMandant = false;
    state.CurrentMandant = TMandantInfoRec();
    state.SandboxMode = false;
  }

  // Nothing of this client remains: its session goes whole (rights, history, journal,
  // names, caches, options, the closed store).
  History().SetUserText("");
  ResetClientSession(ls.Registry);
  ls.HistoryUserText.clear();
  // The next opening starts from the data root again, not from the folder of the client just
  // closed.
  state.DataPath = state.DataRoot;

  // A time-travel run ends the program. Otherwise the caller's callback, when given, shows the
  // login page.
  if (endProgram) {
    TerminateApplication();
  } else if (showLoginPage) {
    showLoginPage();
  }
  return true;
}

TBackupEnvironment LoginBackupEnvironment() {
  TLoginState& ls = LoginState();
  const TMandantState& state = MandantState();
  TBackupEnvironment env;
  // The store is passed only while it is open; otherwise the backup sees only the data path.
  env.DB = ls.StoreOpen ? SessionDB() : nullptr;
  env.DataPath = state.DataPath;
  env.SandboxMode = state.SandboxMode;
  env.TimeTravelMode = state.TimeTravelMode;
  env.ReadOnlyMode = state.ReadOnlyMode;
  env.Busy = BackupHourglass;
  env.Ask = AskBeforeBackup;
  return env;
}

bool FormCloseQuery() {
  // Refuses to close while input is pending. Otherwise it runs the automatic backup check and
  // saves the window settings before allowing the close.
  ILoginHost& host = LoginHost();
  if (CheckPendingInput()) return false;
  AutoBackupCheck(LoginBackupEnvironment());
  host.StoreWindowSettings();
  return true;
}
