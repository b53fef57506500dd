#include "data/ChangeLogRowsUnit.h"

#include <array>
#include <cstdio>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/MultiLingua.h"
#include "basic/SLUnit.h"
#include "basic/ValueString.h"
#include "data/FieldCatalogueUnit.h"
#include "data/LockingPlanUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/TimeTravelUnit.h"
#include "data/UnitTR100.h"

const TMLStringList* ChangeLogTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("ChangeLogUnit", 0);
    t->Add255Obj("Typ", 1);
    t->Add255Obj("verf\xFC" "gbar", 2);
    t->Add255Obj("keine entsprechenden Informationen gefunden", 3);
    t->Add255Obj("ohne Anlage", 4);
    t->Add255Obj("alle Anlagen", 5);
    t->Add255Obj("", 6);
    t->Add255Obj("", 7);
    t->Add255Obj("", 8);
    t->Add255Obj("Schlie\xDF" "ung", 9);
    t->Add255Obj("nur verf\xFC" "gbare Schl\xFC" "ssel anzeigen", 10);
    t->Add255Obj("nur verf\xFC" "gbare Zylinder anzeigen", 11);
    t->Add255Obj("Schl\xFC" "ssel aufrufen", 12);
    t->Add255Obj("Zylinder aufrufen", 13);
    t->Add255Obj("Dieser Datensatz ist nicht mehr vorhanden und kann nicht aufgerufen werden.", 14);
    return t;
  }();
  return table;
}

std::string ChangeLogText(int number) { return GetMLText(ChangeLogTexts(), number); }

// ---------------------------------------------------------------------------------------
// Months

double ChangeLogMonthEnd(double utc) {
  const TDateTimeParts p = DecodeDateTime(utc);
  const int days = DaysInMonth(PackDate(p.year, p.month, 1));
  return EncodeDateTime(p.year, p.month, days, 23, 59, 59, 999);
}

double ChangeLogMonthStep(double utc, int delta) {
  const TDateTimeParts p = DecodeDateTime(utc);
  int months = p.year * 12 + (p.month - 1) + delta;
  const int year = months / 12, month = months % 12 + 1;
  return ChangeLogMonthEnd(EncodeDateTime(year, month, 1));
}

std::string ChangeLogMonthCaption(double utc) {
  const TDateTimeParts p = DecodeDateTime(utc);
  return MLTranslate("Monat ") + std::to_string(p.month) + "/" + std::to_string(p.year);
}

// ---------------------------------------------------------------------------------------
// Rebuild

int RebuildChangeLogMonth(const TMiniDB& store, double moment, TChangeList& changes) {
  changes.clear();
  std::string copy;
  const int found = GetTimebackFile(store, copy, moment);
  if (found == tbNoLog) return clbNoLog;
  if (found != tbOk) return clbNoCopy;
  TMiniDB past;
  if (!ReplayMonthCopy(store, copy, ChangeLogMonthEnd(moment), past, &changes)) return clbNotRead;
  past.Close();
  return clbOk;
}

// ---------------------------------------------------------------------------------------
// Filter

bool ChangeEntryPasses(const TChangeEntry& entry, const TChangeLogFilter& filter,
                       TMiniDB& store) {
  if (filter.recordId != 0 && entry.id != filter.recordId) return false;
  if (filter.cls != 0 && entry.cls != filter.cls) return false;
  if (filter.keySystem != ksAll && entry.keySystem != filter.keySystem) return false;
  if (filter.availableOnly && !store.IsValid(entry.id)) return false;
  if (!filter.closing.empty()) {
    const std::string closing = AnsiUpperCase(store.ReadLineField(entry.id, "k603"));
    if (closing.find(AnsiUpperCase(filter.closing)) == std::string::npos) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Rows

namespace {

bool SameKeyText(const std::string& a, const char* b) { return AnsiSameText(a, b); }

constexpr char kRemoved[] = "(entfernt)";

// The caption of a field the field catalogue does not list: the fields of the settings
// record and what a user's record keeps of the user and the user's settings. Empty for
// any other field.
std::string OwnFieldCaption(int cls, const std::string& key) {
  auto is = [&key](const char* name) { return SameKeyText(key, name); };
  if (cls == icSettings) {
    if (is("FormSeqNo")) return MLTranslate("zuletzt vergebene Laufnummer");
    if (is("MandantName")) return MLTranslate("Bezeichnung des Mandanten");
    if (is("MinStkKeys")) return MLTranslate("Mindest-Bestand bei Schl\xFCsseln");
    if (is("PrtFieldsLendCtrl")) return MLTranslate("Spalten der Verleihkontrolle");
    if (is("LmDbUse"))
      return MLTranslate("Schl\xFCssel-Einschnitte und Zylinder-Bestiftung erfassen");
    if (is("LmDbFn")) return MLTranslate("Datei der Einschnitte und Bestiftungen");
  } else if (cls == icUser) {
    if (is("nice")) return MLTranslate("Ausgabename");
    if (is(fkRemark)) return MLTranslate("Bemerkung");
    if (is(fkRights)) return MLTranslate("Berechtigungen");
    // The name order of a view's list, named by the view's own caption.
    const std::string list = MLTranslate("Ansicht der Liste") + ": ";
    if (is("PersonName")) return list + PersonTerm();
    if (is("KeyName")) return list + KeysCaption();
    if (is("CylName")) return list + CylindersCaption();
    if (is("PrintPreview")) return MLTranslate("Vorschau");
    if (is("PrinterDialog")) return MLTranslate("wann Auswahldialog zeigen");
    if (is("ViewTab")) return MLTranslate("sichtbare Seiten");
    if (is(kPlanViewField)) return MLTranslate("Ansicht des Schlie\xDFplans");
  }
  return std::string();
}

// A link list's IDs as the names of the records, in the list's order; an ID the store does
// not know (any more) stays a number.
std::string LinkedNames(const TMiniDB& store, std::string links) {
  std::string names;
  while (!links.empty()) {
    const std::string item = Trim(FetchValue(links));
    if (item.empty()) continue;
    const int32_t id = StrToIntZero(item);
    const std::string& name = id > 0 ? store.DisplayNameOf(id) : std::string();
    names += (names.empty() ? "" : ", ") + (name.empty() ? item : name);
  }
  return names;
}

std::string DefaultLocalTime(double utc) {
  const TDateTimeParts p = DecodeDateTime(UtcToLocal(utc));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute);
  return text;
}

}  // namespace

std::string ChangeFieldCaption(const std::string& key, int cls, bool& hidden, bool& withValue) {
  hidden = false;
  withValue = true;
  if (SameKeyText(key, "ini") || SameKeyText(key, "pw") || SameKeyText(key, "GUID")) {
    hidden = true;
    return std::string();
  }
  if (SameKeyText(key, "v")) {
    withValue = false;
    return MLTranslate("Datensatz gel\xF6scht");
  }
  if (SameKeyText(key, "own")) {
    withValue = false;
    return MLTranslate("Ausgabe/R\xFC" "cknahme");
  }
  int kind = 0;
  if (IsLinkField(key, kind)) return MLTranslate("Verkn\xFCpf. ") + ClassCaption(kind, false);
  std::string caption;
  if (FindFieldByName(cls, key, caption)) return caption;
  caption = OwnFieldCaption(cls, key);
  return caption.empty() ? key : caption;
}

namespace {

// What a month's rows share, worked out once per fill instead of once per row: a month of
// bulk runs has hundreds of thousands of entries over a few fields, users, classes and
// moments.
class TRowTexts {
 public:
  TRowTexts(TMiniDB& store, const std::function<std::string(double)>& localTime)
      : store_(store),
        localTime_(localTime),
        removed_(MLTranslate(kRemoved)),
        empty_(MLTranslate("(leer)")),
        before_(MLTranslate(" bisher")) {}

  // Column 0 of a moment; the entries of one save share theirs.
  const std::string& Time(double utc) {
    if (!timeMade_ || utc != time_) {
      timeText_ = localTime_ ? localTime_(utc) : DefaultLocalTime(utc);
      time_ = utc;
      timeMade_ = true;
    }
    return timeText_;
  }
  // Column 1: " " + the user's name.
  const std::string& User(int32_t id) {
    auto it = users_.find(id);
    if (it == users_.end())
      it = users_.emplace(id, " " + (id > 0 ? store_.ReadLineField(id, "n") : std::string())).first;
    return it->second;
  }
  // Column 2: " " + the class caption.
  const std::string& Class(uint8_t cls) {
    std::string& text = classes_[cls];
    if (text.empty()) text = " " + ClassCaption(cls, false);
    return text;
  }
  const std::string& Before() const { return before_; }

  // How a field of a class is shown.
  struct TField {
    int cls = 0;
    std::string key;
    std::string caption;
    bool hidden = false, withValue = true;
    bool plain = false, remark = false, link = false;
    int index = 0;  // the field catalogue's entry, 0 when none
  };
  const TField& Field(int cls, std::string_view key) {
    for (const TField& f : fields_)
      if (f.cls == cls && f.key == key) return f;
    TField f;
    f.cls = cls;
    f.key.assign(key);
    f.caption = ChangeFieldCaption(f.key, cls, f.hidden, f.withValue);
    f.plain = IsPlainField(f.key);
    int kind = 0;
    f.remark = SameKeyText(f.key, "r");
    f.link = !f.remark && IsLinkField(f.key, kind);
    if (!f.remark && !f.link) f.index = FieldIndexByKey(cls, f.key);
    fields_.push_back(std::move(f));
    return fields_.back();
  }

  // A value as one line of a cell, in the words the lists use, appended to `out`: linked
  // records by name, the fields the field catalogue puts in words (locking system, key
  // type) that way; the remark as its lines on one line. Control characters (the TAB and
  // 0x0B of identifier lists) become blanks.
  void AppendValue(const TField& f, std::string_view stored, std::string& out) {
    if (stored == kRemoved) {
      out += removed_;
      return;
    }
    std::string& value = value_;  // its room serves value after value
    if (f.plain)
      value.assign(stored);
    else
      UnscrambleInto(stored, value);
    const size_t from = out.size();
    if (f.remark) {
      // The remark's text, not its stored comma text with its quotes.
      const std::string line = RemarkToLine(value);
      if (line.empty()) {
        out += empty_;
        return;
      }
      out += line;
    } else if (f.link) {
      out += LinkedNames(store_, value);
    } else if (f.index > 0) {
      // A code without a name (a locking system never named) keeps its number: a change
      // must not read as nothing. The words of a few codes serve every row.
      const std::string& words = Words(f.index, value);
      out += words.empty() ? value : words;
    } else {
      out += value;
    }
    for (size_t i = from; i < out.size(); ++i)
      if (static_cast<unsigned char>(out[i]) < ' ') out[i] = ' ';
  }

 private:
  std::string& Words(int index, const std::string& value) {
    std::string memo = std::to_string(index);
    memo += '\x01';
    memo += value;
    auto it = words_.find(memo);
    if (it != words_.end()) return it->second;
    // A field whose every value differs (a name) would only fill the memo.
    if (words_.size() >= 4096) words_.clear();
    return words_.emplace(std::move(memo), FieldValueOfStored(store_, index, value)).first->second;
  }

  TMiniDB& store_;
  const std::function<std::string(double)>& localTime_;
  const std::string removed_, empty_, before_;
  std::string value_;
  bool timeMade_ = false;
  double time_ = 0;
  std::string timeText_;
  std::unordered_map<int32_t, std::string> users_;
  std::array<std::string, 256> classes_;
  std::deque<TField> fields_;
  std::unordered_map<std::string, std::string> words_;
};

}  // namespace

void BuildChangeLogRows(const TChangeList& changes, const TChangeLogFilter& filter, TMiniDB& store,
                        const std::function<std::string(double)>& localTime,
                        std::vector<TChangeLogRow>& rows, int& columns) {
  rows.clear();
  columns = 4;
  // The captions of the fields; without the catalogue the keys stand in (and the error
  // log says why).
  LoadFieldCatalogue(true);
  TRowTexts texts(store, localTime);
  // At most two rows an entry. Room never used is never touched (and so costs no memory);
  // grown step by step, the list would move through ever larger fresh blocks.
  rows.reserve(changes.size() * 2);
  bool shaded = true;
  std::vector<std::string_view> items;
  std::string joined;
  // The fields and their old values as key -> value, in the entry's order.
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  for (size_t e = 0; e < changes.size(); ++e) {
    const TChangeEntry& entry = changes[e];
    if (!ChangeEntryPasses(entry, filter, store)) continue;
    shaded = !shaded;
    ParseCommaTextViews(entry.text, items, joined);
    fields.clear();
    for (std::string_view item : items) {
      const size_t eq = item.find('=');
      fields.emplace_back(item.substr(0, eq),
                          eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
    }
    auto oldValueOf = [&](std::string_view key, std::string_view& value) {
      for (const auto& [k, v] : fields)
        if (k.size() == key.size() + 4 && AnsiSameText(std::string(k), std::string(key) + "_old")) {
          value = v;
          return true;
        }
      return false;
    };
    auto isOld = [](std::string_view key) {
      return key.size() > 4 && AnsiSameText(std::string(key.substr(key.size() - 4)), "_old");
    };
    TChangeLogRow row;
    row.entry = static_cast<int32_t>(e);
    row.shaded = shaded;
    // Room for exactly the cells a row can get: a month's rows are hundreds of thousands,
    // and their memory is new to the process (its first touch costs more than its use).
    size_t shown = 0;
    for (const auto& field : fields)
      if (!isOld(field.first)) ++shown;
    row.cells.reserve(4 + 2 * shown);
    row.cells.push_back(texts.Time(entry.time));
    row.cells.push_back(texts.User(entry.userID));
    row.cells.push_back(texts.Class(entry.cls));
    std::string nameCell = " ";
    if (const std::string& name = store.DisplayNameOf(entry.id); !name.empty()) {
      nameCell += name;
    } else {
      std::string_view logged;
      for (const auto& [k, v] : fields)
        if (k.size() == 1 && (k[0] == 'n' || k[0] == 'N') && v != kRemoved) logged = v;
      if (logged.data()) nameCell += UnscrambleStr(std::string(logged));
    }
    row.cells.push_back(std::move(nameCell));

    TChangeLogRow old;
    old.entry = row.entry;
    old.second = true;
    old.shaded = shaded;
    bool anyOld = false;
    for (const auto& [key, value] : fields) {
      if (isOld(key)) continue;
      const TRowTexts::TField& field = texts.Field(entry.cls, key);
      if (field.hidden) continue;
      row.cells.push_back(field.caption);
      row.cells.emplace_back();
      if (field.withValue) {
        row.cells.back() = ' ';
        texts.AppendValue(field, value, row.cells.back());
      }
      std::string_view before;
      if (field.withValue && oldValueOf(key, before)) {
        if (old.cells.empty()) old.cells.reserve(row.cells.capacity());
        old.cells.resize(row.cells.size() - 2);
        old.cells.push_back(texts.Before());
        old.cells.emplace_back(1, ' ');
        texts.AppendValue(field, before, old.cells.back());
        anyOld = true;
      }
    }
    columns = std::max(columns, static_cast<int>(row.cells.size()));
    rows.push_back(std::move(row));
    if (anyOld) rows.push_back(std::move(old));
  }
}

std::vector<std::string> ChangeLogColumnTitles(int columns) {
  std::vector<std::string> titles = {MLTranslate("Datum und Zeit"), " " + UserCaption(),
                                     " " + ChangeLogText(1), MLTranslate(" Bezeichnung")};
  while (static_cast<int>(titles.size()) < columns) {
    titles.push_back(MLTranslate(" Feld oder Aktion"));
    titles.push_back(MLTranslate(" Inhalt"));
  }
  titles.resize(std::max(columns, 0));
  return titles;
}
