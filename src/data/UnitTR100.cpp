/*
 * Supplies the program's shared texts and naming rules: a German message table registered with the
 * language system, captions in the current language, key-type and action names cut from semicolon
 * lists, and locking-system names kept in the global vocabulary. Locking-system names come from
 * the store's header line through ReadKeySystemNames into Vocabulary(). Changes to these names, to
 * the person terms or to the installed name functions draw a new generation number, which the
 * store reads through NamesInput. InstallNameFuncs hooks the plain and context name builders into
 * the store, and FillKeySystemFilter builds the sorted filter list from buildings and from the
 * systems that doors and keys use. Further helpers fill person placeholders, sum cabinet counts,
 * normalize search and date texts, and expand pinning rows into a tree of combinations.
 */
#include "data/UnitTR100.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/MultiLingua.h"
#include "basic/SLUnit.h"
#include "basic/UserInteraction.h"
#include "basic/ValueString.h"
#include "data/ItemList.h"
#include "data/MiniDBUnit.h"
#include "data/RemarkTextUnit.h"

namespace {

// The ";"-separated entry of a text, 0-based; empty when there are fewer.
std::string SemicolonEntry(const std::string& text, int index) {
  // A negative index gives an empty result rather than the first entry.
  if (index < 0) return "";
  size_t start = 0;
  // Skips past index separators. For "a;b;c" and index 2, two finds leave start at 4 and the
  // result is "c". Index 3 fails at the third find and returns "".
  for (int i = 0; i < index; ++i) {
    size_t sep = text.find(';', start);
    if (sep == std::string::npos) return "";
    start = sep + 1;
  }
  // The last entry has no trailing separator, so npos means the rest of the text. A text that
  // starts with ";" has an empty entry 0.
  size_t end = text.find(';', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Pairs a message number with its single-byte text; the escapes are Windows-1252 letters.
struct TCoreEntry {
  int number;
  const char* text;
};

// The unit's German texts by number.
const TCoreEntry kCoreTexts[] = {
    {0, "UnitTR100"},
    {1, "Schlie\xDF" "anlage"},
    {2, "Name"},
    {3, "T\xFCr"},
    {4, "Formular"},
    {5, "T\xFCren"},
    {6, "Anzahl"},
    {7, "Ausdruck l\xE4uft ..."},
    {8, "Schl\xFCsseltyp"},
    {9, "Bezeichnung"},
    {10, "Bemerkung"},
    {11, "Der Import wird nicht gestartet."},
    {12, "Diese Namen existieren schon:%1Trotzdem starten? (Doppelte werden \xFC" "bersprungen)"},
    {13, "Die Angabe \"%1\" ist kein bekanntes Geb\xE4ude."},
    {14, "Die Angabe \"%1\" ist kein bekanntes Schlie\xDFsystem."},
    {15, "Import l\xE4uft - bitte warten"},
    {16, "Die Angabe \"%1\" ist keine bekannte Anlage."},
    {17, "Die Angabe \"%1\" ist kein bekannter Schl\xFCsseltyp (ES, GS, HGS, HS, GHS)."},
    {18, "Die Angabe \"%1\" ist kein g\xFCltiger Wert f\xFCr die Anzahl."},
    {19, "alle von"},
    {20, "Geb\xE4ude [Singular]"},
    {21, "Geb\xE4ude [Plural]"},
    {22, "Zylinder [Singular]"},
    {23, "Zylinder [Plural]"},
    {24, "Schl\xFCssel [Singular]"},
    {25, "Schl\xFCssel [Plural]"},
    {27, "Kein Schreibzugriff m\xF6glich."},
    {28, "Druck wegen Dateifehler abgebrochen."},
    {29, "Fehler beim Drucken"},
    {30, "bitte loggen Sie sich zun\xE4" "chst ein"},
    {31, "bitte einen Namen eingeben oder Abbrechen w\xE4hlen"},
    {32, "Bitte beenden Sie zuerst diese Eingabe#13#(z.B. durch Speichern oder Abbrechen)."},
    {33, "Programm unvollst\xE4ndig - Fehler #%1 bitte beim Softwarehersteller melden!"},
    {35, "Position"},
    {36, "Zyl.-L\xE4nge"},
    {37, "Bitte \xE4ndern Sie die Schlie\xDF" "anlage oder w\xE4hlen Sie ein Geb\xE4ude dazu."},
    {38, "Das zugeh\xF6rige Geb\xE4ude hat eine eigene Schlie\xDF" "anlage.#13#Soll die Eingabe dieser Schlie\xDF" "anlage zugeordnet werden?"},
    {39, "Es wird keine Schlie\xDF" "anlage eingestellt."},
    {40, "Es wird die Schlie\xDF" "anlage %1 vom Geb\xE4ude \xFC" "bernommen."},
    {41, "Das zugeh\xF6rige Geb\xE4ude hat keine eigene Schlie\xDF" "anlage."},
    {42, "Sie haben keine Befugnis \xC4nderungen durchzuf\xFChren."},
    {43, "Datei nicht gefunden."},
    {44, "Anleitung_TESSARO.pdf"},
    {45, "bitte warten"},
    {46, ";ES;GS;HGS;HS;GHS;OGS;GFS;I;M"},
    {47, "Bestellung;Ausgabe;R\xFC" "cknahme;Defekt;Verlust;Wiedergefunden"},
    {48, "Datum"},
    {49, "Frist"},
    {50, "verloren"},
    {51, "verloren von"},
    {52, "Sie finden die Information im PDF-Dokument auf Seite %1.#13#Die Datei wird geladen nachdem Sie Ok angeklickt haben."},
    {53, "Wir empfehlen die Installation von Adobe Reader 7 oder neuer,#13#um eine automatische Seitenansteuerung unterst\xFCtzen zu k\xF6nnen."},
    {54, "Suche l\xE4uft ..."},
    {55, "St\xFC" "ck"},
    {56, "Anlage"},
    {57, "Empf\xE4nger"},
    {58, "unbekannt"},
    {59, "Hersteller"},
    {60, "Schl\xFCsselschrank"},
    {61, "Nr."},
    {62, "Abteilung"},
    {63, "Mitarbeiter"},
    {64, "Bitte wenden Sie sich an einen der folgenden Benutzer:"},
    {65, "Sie haben keine Berechtigung f\xFCr diese \xDC" "bergabe."},
    {66, "Sie haben keine Berechtigung f\xFCr Ausdrucke oder Exporte."},
    // The info dialog's web and mail address: reserved example names, no real address.
    {67, "https://www.tessaro.example/"},
    {68, "info@tessaro.example"},
    {70, "alle anzeigen"},
    {71, "alle Geb\xE4ude"},
    {72, "ohne Geb\xE4ude-Zuordnung"},
    {73, "Schlie\xDFplan"},
    {74, "Fehler beim Export"},
    {75, "Diese Funktion ist im Sandkasten-Modus nicht verf\xFCgbar."},
    {76, "Der Datensatz kann nicht gel\xF6scht werden, solange Kopien vorhanden sind."},
    {77, "Die in dieser Datensatzkopie gespeicherte Menge konnte nicht#13#an den \xFC" "bergeordneten Datensatz zur\xFC" "cktransferiert werden."},
    {78, "Eine Kopie kann nicht unterteilt werden.#13#Bitte w\xE4hlen Sie den \xFC" "bergeordneten Datensatz."},
    {79, "Keine g\xFCltige JPG-Datei."},
    {80, "Bitte geben Sie ein vollst\xE4ndiges Datum ein."},
    {81, "Sandkasten"},
    {82, "Einzelschlie\xDFung;Gruppenschl\xFCssel;Hauptgruppenschl\xFCssel;Hauptschl\xFCssel;Generalhauptschl\xFCssel;Obergruppenschl\xFCssel;Gefahrenschl\xFCssel;Mitschlie\xDFung"},
    {83, "geliefert;ausgegeben;zur\xFC" "ckgegeben;vernichtet;verloren;wiedergefunden"},
    {84, "Bitte w\xE4hlen Sie einen abgeleiteten Eintrag (Tochter)."},
    {85, "Schl\xFCsselbund"},
    {86, "Bund"},
    {87, "Raum"},
    {88, "Stockwerk"},
    {89, "laut Tabelle"},
    {90, "bitte w\xE4hlen"},
    {91, "Die Datei konnte nicht geladen werden."},
    {92, "Schl\xFCssel\xFC" "bergabe"},
    {93, "Der Pfad konnte nicht \xFC" "bernommen werden."},
    {94, "Kennung"},
    {95, "kritik.html"},
    {96, "Grundriss"},
    {97, "von"},
    {98, "Tabelle"},
    {99, "Haken"},
    {100, "Bitte beenden Sie zuerst die Schl\xFCssel-Eingabe#13#(z.B. durch Speichern oder Abbrechen)."},
    {101, "Bestand"},
    {102, "Info: In dieser Liste werden %1 Eintr\xE4ge angezeigt"},
    {103, "Tessaro Datenbank"},
    {104, "Das Bild konnte nicht ge\xF6" "ffnet werden."},
    {105, "Die unterst\xFCtzten Dateiformate variieren je nach Windows-System.#13#Bitte versuchen Sie eine BMP-Datei oder installieren Sie Microsoft GDI+"},
    {106, "F\xFCr den gew\xE4hlten Zeitpunkt ist keine R\xFC" "cksprunginformation vorhanden."},
    {107, "Zeitreise"},
    {108, "Zeitreise zum Datenbankstand"},
    {109, "R\xFC" "ckgabefrist"},
    {110, "Tabelle \xF6" "ffnen"},
    {111, "Der neue Bestand wird negativ (kleiner Null).#13#Trotzdem fortsetzen? (nicht empfohlen!)"},
    {112, "Trotzdem fortsetzen?"},
    {113, "Der Datensatz konnte nicht dupliziert werden.#13#Eventuell sind zur Zeit verkn\xFCpfte Datens\xE4tze in Bearbeitung."},
    {114, "Anz"},
    {115, "Kenn"},
    {116, "Hauptgeb\xE4ude"},
    {117, "Hauptschrank"},
    {118, "Soll das Geb\xE4ude jetzt angelegt werden?"},
    {119, "Bitte den Namen \xE4ndern!"},
    {120, "Schlie\xDFung"},
    {121, "Raum-Nr."},
    {122, "Sie haben keinen Schrank ausgew\xE4hlt, f\xFCr den Sie eine Zugriffserlaubnis haben.#13#Deshalb d\xFCrfen Sie diesen Datensatz so nicht speichern."},
    {123, "Original-Datenbank"},
    {124, "Suchbegriff"},
    {125, "Ausdruck"},
    {126, "Alle Datens\xE4tze (%1) jetzt umbenennen?"},
    {127, "Gruppenschl\xFCssel"},
    {128, "Gruppe"},
    {129, "Gruppen"},
    {130, "Schlie\xDFgruppe"},
    {131, "Schlie\xDFgruppen"},
    {132, "Person"},
    {133, "Personen"},
    {134, "Fehler beim Speichern der Datei"},
    {135, "Datei \xF6" "ffnen"},
    {136, "Fehler beim Speichern der Unterschrift."},
    {137, "Keine Unterschrift gefunden."},
    {ctKeySystemNameRefused,
     "Der Name \"%1\" ist als Name einer Schlie\xDF" "anlage nicht zul\xE4ssig."},
};

}  // namespace

// The message table, registered with the language system on first use.
const TMLStringList* CoreTexts() {
  // The function-local static is initialized once, even with concurrent first calls, and the list
  // is kept for the life of the program. Numbers that have no entry, such as 26, 34 or 69, are
  // simply not added.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    // Each text is added with its number as the attached object, which is how later lookups by
    // number find it.
    for (const auto& e : kCoreTexts) t->Add255Obj(e.text, e.number);
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------------------------------
// Core message table

std::string CoreText(int number) { return GetMLText(CoreTexts(), number); }

// Used for the texts that carry a %1 slot, such as 13 to 18 or ctKeySystemNameRefused.
std::string CoreTextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(CoreTexts(), number, argument);
}

// A null store, or a store without its own refusal text, falls back to message 27.
std::string WriteAccessRefusedText(const TMiniDB* db) {
  std::string rights = db ? db->MissingRightsRefusalText() : std::string();
  return rights.empty() ? CoreText(27) : rights;
}

// ---------------------------------------------------------------------------------------
// Field meanings

const std::vector<TFieldMeaning>& FieldMeanings() {
  // Reference table of field keys: the record kinds that use each key, and its meaning. It is
  // built once on first call and returned by reference.
  static const std::vector<TFieldMeaning> table = {
      {"n", "all", "name"},
      {"n2", "keys, buildings, cylinders, key bunches", "second name, shown in square brackets"},
      {"r", "all", "remark, may have several lines"},
      {"ks", "doors, keys, cylinders, groups, buildings", "locking-system code"},
      {"kt", "keys", "key type"},
      {"own", "keys, key bunches", "holder lines"},
      {"cnt", "keys", "pieces in stock"},
      {"total", "keys, cylinders", "pieces in total"},
      {"ccnt", "cylinders", "pieces in total when \"total\" is empty"},
      {"min", "keys", "minimum stock"},
      {"embs", "keys", "identifiers ever issued"},
      {"Nr", "persons", "personnel number"},
      {"Abt", "persons", "department"},
      {"len", "cylinders", "cylinder length"},
      {"rom", "doors", "room number"},
      {"romn", "doors", "room name"},
      {"rg", "users", "rights"},
      {"lmi", "items", "ID of the linked record in the locksmith store"},
      {"ct", "key to key cabinet link", "pieces of the key in stock in that cabinet"},
      {"tl", "key to key cabinet link", "pieces of the key belonging to that cabinet"},
  };
  return table;
}

// ---------------------------------------------------------------------------------------
// Program-wide state

uint64_t NewNamesGeneration() {
  // Each call returns one more than the last, starting at 1. A new name state therefore never
  // matches a generation number a cache has already seen.
  static uint64_t generations = 0;
  return ++generations;
}

// Every vocabulary field returns to its default, including the locking-system names, the filter
// list and the generation.
void ResetVocabulary() { Vocabulary() = TVocabulary{}; }

// ---------------------------------------------------------------------------------------
// Captions

std::string LangCaption(const std::string& german, const std::string& english) {
  // Without a language system, or with German current, the German text is used as is. Otherwise
  // the English text is translated from EN into the current language. A grade of mlgNone means no
  // translation was found. In that case a language whose alias is EN gets the English text, and
  // any other language, for example one with no entry at all, gets the German one.
  const tMLSystem* system = MLSystemOrNull();
  if (!system) return german;
  const std::string& current = system->CurrentLanguage();
  if (current == "DE") return german;
  int grade = mlgNone;
  std::string translated = system->TranslateText(english, "EN", current, grade);
  if (grade != mlgNone && !translated.empty()) return translated;
  if (tMLSystem::AliasOf(current) == "EN") return english;
  return german;
}

// The translation is keyed on the English text, so captions whose German singular and plural are
// equal still translate differently.
std::string BuildingCaption() { return LangCaption("Geb\xE4ude", "Building"); }
std::string BuildingsCaption() { return LangCaption("Geb\xE4ude", "Buildings"); }
std::string CylinderCaption() { return LangCaption("Zylinder", "Cylinder"); }
std::string CylindersCaption() { return LangCaption("Zylinder", "Cylinders"); }
std::string LockCylindersCaption() {
  return LangCaption("Schlie\xDFzylinder", "Lock Cylinders");
}
std::string KeyCaption() { return LangCaption("Schl\xFCssel", "Key"); }
std::string KeysCaption() { return LangCaption("Schl\xFCssel", "Keys"); }
std::string CabinetCaption() { return LangCaption("Schrank", "Cabinet"); }
std::string CabinetsCaption() { return LangCaption("Schr\xE4nke", "Cabinets"); }
std::string HolderCaption() { return LangCaption("Besitzer", "Holder"); }
std::string HoldersCaption() { return LangCaption("Besitzer", "Holders"); }
std::string UserCaption() { return LangCaption("Benutzer", "User"); }
std::string UsersCaption() { return LangCaption("Benutzer", "Users"); }
std::string IssuedOnCaption() { return LangCaption("Ausgabe", "Issued on"); }

// A configured term is kept as the settings hold it (in German, as the settings dialog and
// Setup write it) and shown in the language of the moment.
std::string PersonTerm() {
  // An empty configured term falls back to message 63. A set term is passed through MLTranslate,
  // so it may come back in the current language.
  const std::string& configured = Vocabulary().personTerm;
  return configured.empty() ? CoreText(63) : MLTranslate(configured);
}

// Turns the configured plural person term into a singular caption through the fixed German/English
// table. A term not in the table comes back unchanged.
std::string PersonCaption() {
  struct TTerm {
    const char* plural;    // as the settings offer it (German)
    const char* singular;  // German
    const char* english;   // singular
  };
  static const TTerm kTerms[] = {
      {"Mitarbeiter", "Mitarbeiter", "Employee"}, {"Mieter", "Mieter", "Tenant"},
      {"Besitzer", "Besitzer", "Holder"},         {"Kunden", "Kunde", "Customer"},
      {"Personen", "Person", "Person"},           {"Firmen", "Firma", "Company"}};
  // PersonTerm may already be translated. The loop below translates it back to German, from the
  // current language and from EN, and accepts only grades of mlgNoCase or better.
  const std::string term = PersonTerm();
  // The term is kept in the language it was set in: its German form finds it.
  std::vector<std::string> german{term};
  if (const tMLSystem* ml = MLSystemOrNull())
    for (const std::string& from : {ml->CurrentLanguage(), std::string("EN")}) {
      int grade = mlgNone;
      const std::string back = ml->TranslateText(term, from, "DE", grade);
      if (grade >= mlgNoCase) german.push_back(back);
    }
  // German forms are tried in order: the term itself first, then the back-translations. For
  // example, "Kunden" matches the fourth row and yields LangCaption("Kunde", "Customer").
  for (const std::string& form : german)
    for (const TTerm& t : kTerms)
      if (AnsiSameText(form, t.plural)) return LangCaption(t.singular, t.english);
  return term;
}

// Same rule as PersonTerm, with message 62 as the fallback.
std::string DepartmentTerm() {
  const std::string& configured = Vocabulary().departmentTerm;
  return configured.empty() ? CoreText(62) : MLTranslate(configured);
}

std::string ShowAllText() { return CoreText(70); }
std::string ShowAllTextUpper() { return AnsiUpperCase(CoreText(70)); }
// Padded with blanks so it can sit between two names.
std::string VonText() { return " " + CoreText(97) + " "; }

// Persons use the configured plural term, and PersonCaption for the singular. The locking system
// has one caption for both numbers. An unknown class, say 42, gives "Class42".
std::string ClassCaption(int cls, bool plural) {
  switch (cls) {
    case icUser: return plural ? UsersCaption() : UserCaption();
    case icBuilding: return plural ? BuildingsCaption() : BuildingCaption();
    case icDoor: return CoreText(plural ? 5 : 3);
    case icKey: return plural ? KeysCaption() : KeyCaption();
    case icPerson: return plural ? PersonTerm() : PersonCaption();
    case icCylinder: return plural ? CylindersCaption() : CylinderCaption();
    case icGroup: return CoreText(plural ? 129 : 128);
    case icCabinet: return plural ? CabinetsCaption() : CabinetCaption();
    case icKeySystem: return CoreText(1);
    case icSettings: return MLTranslate("Einstellungen");
    default: return "Class" + std::to_string(cls);
  }
}

// ---------------------------------------------------------------------------------------
// Key types and action names

std::string KeyTypeAbbrevOf(int type) {
  // Valid types run from 1 to kKeyTypeCount - 1. Because text 46 starts with ";", entry 0 is empty
  // and entry n is the abbreviation of type n: type 1 gives "ES" and type 3 gives "HGS".
  if (type < 1 || type >= kKeyTypeCount) return "";
  return SemicolonEntry(CoreText(46), type);
}

// Text 82 has no empty first entry, so type n reads index n - 1. Type 1 reads index 0,
// "Einzelschließung".
std::string KeyTypeLongName(int type) {
  if (type < 1 || type >= kKeyTypeCount) return "";
  // The two co-locking types share the last long name.
  return SemicolonEntry(CoreText(82), std::min(type, 8) - 1);
}

// Only the first blank-separated word counts, compared in upper case. Words of 2 to 5 characters
// are matched against the abbreviations first, so " hgs Zylinder" gives 3. Longer words are
// matched against the German long names. Anything else gives ktNone.
int ParseKeyType(const std::string& text) {
  std::string word = Trim(text);
  size_t blank = word.find(' ');
  if (blank != std::string::npos) word = Trim(word.substr(0, blank));
  word = AnsiUpperCase(word);
  if (word.empty()) return ktNone;
  if (word.size() >= 2 && word.size() <= 5) {
    for (int type = 1; type < kKeyTypeCount; ++type) {
      if (word == AnsiUpperCase(KeyTypeAbbrevOf(type))) return type;
    }
  }
  // The word has passed through AnsiUpperCase, so these names are held in upper case, with the Ü
  // as its upper-case byte.
  static const struct {
    const char* name;
    int type;
  } kLongNames[] = {
      {"EINZELSCHL\xDCSSEL", ktSingle},
      {"GRUPPENSCHL\xDCSSEL", ktGroup},
      {"GF-GRUPPENSCHL\xDCSSEL", ktEmergency},
      {"HAUPTSCHL\xDCSSEL", ktMaster},
      {"GENERALHAUPTSCHL\xDCSSEL", ktGeneralMaster},
  };
  for (const auto& entry : kLongNames) {
    if (word == entry.name) return entry.type;
  }
  return ktNone;
}

// Kinds 1 to 6 map to entries 0 to 5 of text 83. Kind 2 gives "ausgegeben". Out-of-range kinds
// give "".
std::string TransferActionName(int kind) {
  if (kind < 1 || kind > 6) return "";
  return SemicolonEntry(CoreText(83), kind - 1);
}

// Same mapping on text 47, so kind 2 gives "Ausgabe". Kind 0 gives "-" rather than "".
std::string ActionName(int kind) {
  if (kind == 0) return "-";
  if (kind < 1 || kind > 6) return "";
  return SemicolonEntry(CoreText(47), kind - 1);
}

// ---------------------------------------------------------------------------------------
// Small text helpers

std::string JoinLines(const std::string& text) {
  // Splits at CR or LF, trims each piece, drops empty pieces and joins the rest with one blank.
  // "a\r\n b \r\n" gives "a b", because the empty piece between CR and LF is dropped.
  std::string out;
  size_t start = 0;
  // The test uses <= so that the piece after the last break is read too, even when it is empty.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    if (!line.empty()) {
      if (!out.empty()) out += ' ';
      out += line;
    }
    start = end + 1;
  }
  return out;
}

// For example, "A1" and "B" give "A1 [B]". An empty second name leaves the name bare.
std::string NameWithSecondName(const std::string& name, const std::string& second) {
  if (second.empty()) return name;
  return name + " [" + second + "]";
}

// The TAB form appends its column even when the suffix is empty, so list columns stay aligned. The
// bracket forms drop an empty suffix. Any other bracket value returns the text unchanged.
std::string DecorateWithBrackets(const std::string& text, const std::string& suffix,
                                 char bracket) {
  if (bracket == kBracketTab) return text + '\t' + suffix;
  if (suffix.empty()) return text;
  if (bracket == kBracketRound) return text + " (" + suffix + ")";
  if (bracket == kBracketSquare) return text + " [" + suffix + "]";
  return text;
}

// ---------------------------------------------------------------------------------------
// Locking-system names

std::string KeySystemTableName(TKeySystemCode code) {
  // Codes outside the named range give "". The array is indexed by the code itself, and slot 0 is
  // never used for a name.
  if (code < ksFirstNamed || code > ksLastNamed) return "";
  return Vocabulary().keySystemNames[static_cast<size_t>(code)];
}

// Control bytes become blanks, so a name cannot break the header line. The result is then cut to
// kKeySystemNameMaxLen characters.
std::string CleanKeySystemName(const std::string& name) {
  std::string clean = name;
  for (char& c : clean) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return CopyLeft(clean, kKeySystemNameMaxLen);
}

bool KeySystemNameAcceptable(const std::string& name) {
  // The names are stored as comma text behind "KeysystemNames=" in a line of the record
  // store, which every reader also scans as a possible record line: an item "i=<number>"
  // would make it one. Where the comma text puts a name's parts depends on quoting and
  // on its position, so every piece that could start an item is checked.
  size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= 0x20 || c == ',' || c == '"') {
      ++i;
      continue;
    }
    if ((c == 'i' || c == 'I') && i + 1 < name.size() && name[i + 1] == '=') return false;
    // Skips the rest of the run, so an "i=" inside a word is not taken as a start.
    while (i < name.size()) {
      unsigned char d = static_cast<unsigned char>(name[i]);
      if (d <= 0x20 || d == ',' || d == '"') break;
      ++i;
    }
  }
  return true;
}

namespace {

// Returns true when the name is refused, after showing the refusal message with the name filled
// in.
bool RefuseUnacceptableName(const std::string& name) {
  if (KeySystemNameAcceptable(name)) return false;
  UI().ShowMessage(TMsgKind::Error, CoreTextFmt(ctKeySystemNameRefused, name));
  return true;
}

// Codes 1 to 3 without a name get "Anlage1" to "Anlage3".
void NameDefaultSystems(std::array<std::string, ksLastNamed + 1>& names) {
  // Only empty slots are filled, so names set before stay. An empty code 2 becomes message 56
  // followed by "2".
  for (int code = 1; code <= 3; ++code) {
    if (names[static_cast<size_t>(code)].empty()) {
      names[static_cast<size_t>(code)] = CoreText(56) + std::to_string(code);
    }
  }
}

}  // namespace

// Changes only the vocabulary; SaveKeySystemNames writes the names to the store. The new
// generation tells the store that display names built with the old name are out of date.
bool SetKeySystemName(TKeySystemCode code, const std::string& name) {
  if (code < ksFirstNamed || code > ksLastNamed) return false;
  std::string clean = CleanKeySystemName(name);
  if (RefuseUnacceptableName(clean)) return false;
  Vocabulary().keySystemNames[static_cast<size_t>(code)] = clean;
  Vocabulary().namesGeneration = NewNamesGeneration();
  return true;
}

// Trimmed terms are stored, so a term that is only blanks counts as empty and falls back to the
// core text.
void InitGlobalTexts(const std::string& personTerm, const std::string& departmentTerm) {
  Vocabulary().personTerm = Trim(personTerm);
  Vocabulary().departmentTerm = Trim(departmentTerm);
  NameDefaultSystems(Vocabulary().keySystemNames);
  // The holder kind names are filled again from the core texts at their next use.
  Vocabulary().holderKindNamesFilled = false;
  // Person terms and system names feed the display names, so they get a new generation.
  Vocabulary().namesGeneration = NewNamesGeneration();
}

// Writes slots 1 up to the last non-empty code, keeping empty slots in between as empty items.
// With no name at all the result is "-", which ReadKeySystemNames reads back as "no names".
std::string KeySystemNamesText() {
  const auto& names = Vocabulary().keySystemNames;
  int last = 0;
  for (int code = ksFirstNamed; code <= ksLastNamed; ++code)
    if (!names[static_cast<size_t>(code)].empty()) last = code;
  if (last == 0) return "-";
  // Slot 0 is left out, so item i of the comma text belongs to code i + 1.
  std::vector<std::string> items(names.begin() + 1, names.begin() + 1 + last);
  std::string text = BuildCommaText(items);
  // A single name "-" must not read back as "no names".
  if (text == "-") text = "\"-\"";
  return text;
}

// Returns true only when the names read differ from those held, so callers can skip rebuilding.
bool ReadKeySystemNames(const TMiniDB& db) {
  // Every load starts afresh: names of a client opened before must not stay behind.
  std::array<std::string, ksLastNamed + 1> names;
  std::string value = db.GetHeaderValue(kKeySystemNamesHeader);
  // "-" stands for no names. Any other value is split as comma text.
  if (value != "-") {
    std::vector<std::string> items;
    ParseCommaText(value, items);
    // Items beyond ksLastNamed are ignored. Each item is cleaned as SetKeySystemName would clean
    // it.
    for (size_t i = 0; i < items.size() && i < static_cast<size_t>(ksLastNamed); ++i)
      names[i + 1] = CleanKeySystemName(items[i]);
  }
  NameDefaultSystems(names);
  // The same names again leave the display names made with them valid.
  if (names == Vocabulary().keySystemNames) return false;
  Vocabulary().keySystemNames = std::move(names);
  Vocabulary().namesGeneration = NewNamesGeneration();
  return true;
}

// The order matters: names are read first, the store then rebuilds display names that use them,
// and the filter is then built with the new names.
void LoadKeySystemNames(TMiniDB& db) {
  ReadKeySystemNames(db);
  db.RefreshAllNames();
  FillKeySystemFilter(db);
}

bool SaveKeySystemNames(TMiniDB& db) {
  // The names are checked again here, because they may have reached the vocabulary by reading
  // rather than through SetKeySystemName.
  for (int code = ksFirstNamed; code <= ksLastNamed; ++code)
    if (RefuseUnacceptableName(Vocabulary().keySystemNames[static_cast<size_t>(code)]))
      return false;
  std::string text = KeySystemNamesText();
  // The store's own reading of the line is the last word on whether it would be a record.
  std::vector<std::string> scratch;
  TLineInfo info;
  ScanRecordLine(std::string(kKeySystemNamesHeader) + "=" + text, scratch, info);
  // An id of 1 or more means the store would take the whole header line for a record. The refusal
  // then quotes the whole comma text.
  if (info.id >= 1) {
    UI().ShowMessage(TMsgKind::Error, CoreTextFmt(ctKeySystemNameRefused, text));
    return false;
  }
  // The result is the store's own success value.
  return db.SetHeaderValue(kKeySystemNamesHeader, text);
}

// A code above ksBuildingBase, other than ksAll, carries a building id: code ksBuildingBase + 57
// names building 57. That building must exist as a valid building, or the result is "".
std::string KeySystemName(const TMiniDB& db, TKeySystemCode code) {
  if (code >= ksFirstNamed && code <= ksLastNamed) return KeySystemTableName(code);
  if (code > ksBuildingBase && code != ksAll) {
    int32_t building = code - ksBuildingBase;
    if (db.GetClass(building) == icBuilding && db.IsValid(building))
      return db.GetValidDisplayName(building);
  }
  return "";
}

std::string ItemKeySystemName(const TMiniDB& db, int32_t item) {
  return KeySystemName(db, db.ReadKeySystem(item));
}

namespace {

// False when the record (one that exists) certainly holds no item of the two-letter key:
// the key's bytes (in any case) followed by "=" are nowhere in its line. Block-wise, for the
// walks over thousands of lines that look for a field most of them lack.
bool MayHoldField(const TMiniDB& db, int32_t id, const char* key) {
  // A true answer is always allowed, since callers only use false to skip work.
  if (id == db.CurrentID) return true;  // its unsaved fields are not in the line
  const std::string& line = db.Lines[static_cast<size_t>(db.IndexLine[id])];
  // OR-ing 0x20 folds ASCII upper case to lower case, on the key and on the line alike. A
  // non-letter byte can fold onto a letter, which only adds true answers and never hides a real
  // match.
  const char first = static_cast<char>(key[0] | 0x20), second = static_cast<char>(key[1] | 0x20);
  const char* p = line.data();
  const char* const end = p + line.size();
#if defined(__SSE2__)
  const __m128i lowerBit = _mm_set1_epi8(0x20);
  const __m128i a = _mm_set1_epi8(first);
  const __m128i b = _mm_set1_epi8(second);
  const __m128i equals = _mm_set1_epi8('=');
  // Each block tests 16 start positions. The last position needs bytes up to p + 17, so the loop
  // needs at least 18 bytes left. The scalar loop then continues from wherever p stopped.
  for (; end - p >= 18; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    // Lane i is set when bytes i and i + 1 match the folded key and byte i + 2 is '='. The '=' is
    // compared without folding.
    const __m128i hit = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x, lowerBit), a),
                                                    _mm_cmpeq_epi8(_mm_or_si128(y, lowerBit), b)),
                                      _mm_cmpeq_epi8(z, equals));
    if (_mm_movemask_epi8(hit) != 0) return true;
  }
#endif
  // Covers the tail after the blocks, and the whole line on builds without SSE2.
  for (; end - p >= 3; ++p)
    if ((p[0] | 0x20) == first && (p[1] | 0x20) == second && p[2] == '=') return true;
  return false;
}

}  // namespace

// Rebuilds the filter from scratch. Entries are never added to an existing list.
void FillKeySystemFilter(const TMiniDB& db) {
  std::vector<TKeySystemFilterEntry> entries;
  const std::string allOf = CoreText(19) + " ";
  TItemList list;
  db.ListClassValid(icBuilding, list);
  for (int32_t i = 0; i < list.Count(); ++i) {
    int32_t building = list.Get(i);
    if (!MayHoldField(db, building, fkKeySystem)) continue;  // no system of its own
    // Only a building whose own system field equals ksBuildingBase gets an entry. Its code is
    // building id plus ksBuildingBase, the form that KeySystemName turns back into the building's
    // name.
    if (StrToIntZero(db.ReadLineField(building, fkKeySystem)) == ksBuildingBase)
      entries.push_back({allOf + db.GetValidDisplayName(building), building + ksBuildingBase});
  }
  // Of the tens of thousands of doors and keys only the named systems they use matter
  // (KeySystemName names nothing else from 1 to 1000), each once, in the order of first use:
  // of two systems with equal names the one used first stays. Once every named system is
  // seen, the rest cannot add any.
  std::array<bool, ksLastNamed + 1> seen{};
  // Unnamed slots are marked seen up front, so they never enter the list. unseen counts only named
  // systems.
  int unseen = 0;
  for (TKeySystemCode code = ksFirstNamed; code <= ksLastNamed; ++code) {
    if (KeySystemTableName(code).empty()) seen[static_cast<size_t>(code)] = true;
    else ++unseen;
  }
  std::vector<TKeySystemCode> used;
  // Doors are scanned before keys, each in id order, so "first use" means first in that order. The
  // unseen > 0 test ends both scans once every named system has been found.
  for (int cls : {icDoor, icKey}) {
    for (int32_t id = 1; id <= db.LastID && unseen > 0; ++id) {
      if (db.GetClass(id) != cls || !db.IsValid(id)) continue;
      const TKeySystemCode code = db.ReadKeySystem(id);
      // Building codes, ksAll, unnamed systems and systems already found are skipped.
      if (code < ksFirstNamed || code > ksLastNamed || seen[static_cast<size_t>(code)]) continue;
      seen[static_cast<size_t>(code)] = true;
      --unseen;
      used.push_back(code);
    }
  }
  for (TKeySystemCode code : used) entries.push_back({allOf + KeySystemTableName(code), code});
  // Sorted by text; of equal texts the first one stays.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TKeySystemFilterEntry& a, const TKeySystemFilterEntry& b) {
                     return AnsiCompareText(a.text, b.text) < 0;
                   });
  // After the stable sort, equal texts sit together in insertion order, and unique keeps the
  // first. Because building entries were added first, a building entry wins over a named system
  // with the same text.
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const TKeySystemFilterEntry& a, const TKeySystemFilterEntry& b) {
                              return AnsiCompareText(a.text, b.text) == 0;
                            }),
                entries.end());
  Vocabulary().keySystemFilter = std::move(entries);
}

// The reference stays valid until the next FillKeySystemFilter or ResetVocabulary replaces the
// list.
const std::vector<TKeySystemFilterEntry>& KeySystemFilter() {
  return Vocabulary().keySystemFilter;
}

std::string KeyTypeAbbrev(const TMiniDB& db, int32_t item) {
  // When StrToIntZero yields 0, for an absent type, the abbreviation is empty.
  return KeyTypeAbbrevOf(StrToIntZero(db.ReadLineField(item, fkKeyType)));
}

std::string ItemRemarkLine(const TMiniDB& db, int32_t item) {
  return RemarkToLine(db.ReadLineField(item, fkRemark));
}

// For example, "101" and "Archiv" give "101 Archiv". When one part is missing, the other is
// returned alone.
std::string RoomText(const TMiniDB& db, int32_t door) {
  std::string room = Trim(db.ReadLineField(door, fkRoom));
  std::string roomName = Trim(db.ReadLineField(door, fkRoomName));
  if (room.empty()) return roomName;
  if (roomName.empty()) return room;
  return room + " " + roomName;
}

// ---------------------------------------------------------------------------------------
// Display names

namespace {

// These classes show their second name in square brackets after the plain name.
bool HasSecondName(int cls) {
  return cls == icBuilding || cls == icKey || cls == icCylinder || cls == icKeyBunch;
}

// Field values pass through UnscrambleStr before use. Raw "c" and "l2" values are read without it.
std::string FieldOf(const TQStringList& fields, const char* key) {
  return UnscrambleStr(fields.ValueOf(key));
}

std::string PlainNameOf(int cls, const TQStringList& fields) {
  std::string name = FieldOf(fields, fkName);
  if (HasSecondName(cls)) name = NameWithSecondName(name, FieldOf(fields, fkSecondName));
  return name;
}

// The context of a record for the names with context; empty when its class has none.
std::string ContextOf(const TMiniDB& db, int cls, const TQStringList& fields) {
  // Doors take the building named by the first value of their "l2" field, and only when that id is
  // a building. Keys, cylinders and groups take their system's name. Persons take
  // "department/number", or whichever of the two is set.
  switch (cls) {
    case icDoor: {
      std::string links = fields.ValueOf("l2");
      int32_t building = StrToIntZero(FetchValue(links));
      if (db.GetClass(building) != icBuilding) return "";
      return db.GetValidDisplayName(building);
    }
    case icKey:
    case icCylinder:
    case icGroup: {
      TKeySystemCode code = StrToPosInt(FieldOf(fields, fkKeySystem));
      if (code >= ksFirstNamed && code <= ksLastNamed) return KeySystemTableName(code);
      return KeySystemName(db, code);
    }
    case icPerson: {
      std::string department = FieldOf(fields, fkDepartment);
      std::string number = FieldOf(fields, fkPersonNumber);
      if (department.empty()) return number;
      if (number.empty()) return department;
      return department + "/" + number;
    }
    default:
      return "";
  }
}

std::string ContextName(const TMiniDB& db, const TQStringList& fields, uint8_t style) {
  // The class comes from the record's own "c" field, so the name depends only on the fields passed
  // in.
  int cls = StrToByteZero(fields.ValueOf("c"));
  std::string name = PlainNameOf(cls, fields);
  char bracket = static_cast<char>(style);
  if (bracket == kBracketTab) {
    // Only persons have a TAB form (name and context in two columns).
    if (cls != icPerson) return name;
    return DecorateWithBrackets(name, ContextOf(db, cls, fields), kBracketTab);
  }
  // Round and square styles give, for example, "Name (Context)". An empty context leaves the plain
  // name, and any other style value gives the plain name too.
  if (bracket != kBracketRound && bracket != kBracketSquare) return name;
  return DecorateWithBrackets(name, ContextOf(db, cls, fields), bracket);
}

// Matches the store's name callback, ignoring the store and the id.
void PlainNameFunc(const TMiniDB& /*db*/, int32_t /*id*/, const TQStringList& fields,
                   std::string& name) {
  name = PlainNameOf(StrToByteZero(fields.ValueOf("c")), fields);
}

void ContextNameFunc(const TMiniDB& db, int32_t /*id*/, const TQStringList& fields,
                     uint8_t style, std::string& text) {
  text = ContextName(db, fields, style);
}

}  // namespace

void InstallNameFuncs(TMiniDB& db) {
  // A new generation makes NamesInput return a value the store has not seen before.
  Vocabulary().namesGeneration = NewNamesGeneration();
  // What the store holds as the names before: its own reading of "n" (no function), or
  // this plain name already.
  const std::array<TNameFunc, 256> before = db.NameFunc;
  // Buildings, keys, cylinders and key bunches get the name with its bracketed second name as
  // their plain name.
  for (int cls : {icBuilding, icKey, icCylinder, icKeyBunch}) db.NameFunc[cls] = PlainNameFunc;
  // The display name (the TAB form) has a context for persons only; for the others it is
  // their plain name, which the store holds already, so the pass over the display names
  // reads the lines of the persons alone. NameWithContext gives the other forms either way.
  for (int cls : {icDoor, icKey, icCylinder, icGroup}) db.NameFunc2[cls] = nullptr;
  // Persons alone get a context function, so display-name passes read only their lines.
  db.NameFunc2[icPerson] = ContextNameFunc;
  // The lambda reads the generation at each call, so later changes show through it.
  db.NamesInput = [] { return Vocabulary().namesGeneration; };
  // The plain names are computed while the store indexes its lines; a store that is open
  // already gets them now. Most records have no second name: their plain name is the "n"
  // the store holds, and their line is only looked through.
  static constexpr std::string_view keys[] = {fkName, fkSecondName};
  std::string values[2];
  // The bound also respects the size of Names, so the index below stays in range.
  const int32_t last = std::min<int32_t>(db.LastID, static_cast<int32_t>(db.Names.size()) - 1);
  for (int32_t id = 1; id <= last; ++id) {
    const int cls = db.GetClass(id);
    // Only classes that now use PlainNameFunc, and records that exist, are recomputed.
    if (db.NameFunc[cls] != PlainNameFunc || !db.HasRecord(id)) continue;
    // A record is skipped when the store already holds the right name. That is the case when the
    // class had no function before, or had this one, and the line has no second-name key. A key
    // "K12" without a second name keeps its stored name; one with second name "West" becomes "K12
    // [West]". The current record is always read.
    if (id != db.CurrentID && (before[cls] == nullptr || before[cls] == PlainNameFunc) &&
        !MayHoldField(db, id, fkSecondName))
      continue;
    // Reads both fields in one pass over the line. A missing second name leaves the bare name.
    db.ReadLineFields(id, keys, values, 2);
    db.Names[static_cast<size_t>(id)] = NameWithSecondName(values[0], values[1]);
  }
  // Display names are rebuilt after the plain names, since they start from them.
  db.RefreshAllNames();
}

// Reads the stored name and adds the second name for the classes that have one.
std::string PlainItemName(const TMiniDB& db, int32_t id) {
  int cls = db.GetClass(id);
  std::string name = db.ReadName(id);
  if (HasSecondName(cls)) name = NameWithSecondName(name, db.ReadLineField(id, fkSecondName));
  return name;
}

// A missing record gives "". Persons go through the store's builder with the wanted bracket. Other
// classes read the whole record and compute the name here.
std::string NameWithContext(const TMiniDB& db, int32_t id, char bracket) {
  if (!db.HasRecord(id)) return "";
  std::string text;
  if (db.NameFunc2[db.GetClass(id)] == ContextNameFunc) {
    db.BuildDisplayName(id, false, text, static_cast<uint8_t>(bracket));
  } else {
    TQStringList fields;
    db.ReadRecord(id, fields);
    text = ContextName(db, fields, static_cast<uint8_t>(bracket));
  }
  return text;
}

// =======================================================================================
// Helpers that views, lists, prints and imports share.

namespace {

// upperWord must already be in upper case; only the text's bytes go through UpCase1252. A word
// running past the end of the text never matches.
bool StartsWithUpper(const std::string& text, size_t pos, const std::string& upperWord) {
  if (pos + upperWord.size() > text.size()) return false;
  for (size_t i = 0; i < upperWord.size(); ++i)
    if (UpCase1252(static_cast<unsigned char>(text[pos + i])) !=
        static_cast<unsigned char>(upperWord[i]))
      return false;
  return true;
}

// The inner text of a person field with its words replaced, in one pass.
std::string PersonFieldText(const std::string& inner, const std::string& name,
                            const std::string& dept, const std::string& number) {
  // At each position the words are tried in table order, ignoring case. The first match is
  // replaced, and an unmatched byte is copied. "name, dept" becomes the name, ", " and the
  // department.
  struct TWord {
    const char* word;
    const std::string* value;
  } const words[] = {{"NAME", &name}, {"DEPT", &dept}, {"NUMBER", &number}};
  std::string out;
  size_t i = 0;
  while (i < inner.size()) {
    bool hit = false;
    for (const TWord& w : words) {
      if (StartsWithUpper(inner, i, w.word)) {
        out += *w.value;
        i += std::char_traits<char>::length(w.word);
        hit = true;
        break;
      }
    }
    if (!hit) out += inner[i++];
  }
  return out;
}

// The rows of a pinning text and the length of the longest.
std::vector<std::string> PinningRows(const std::string& text, bool skipHeader, size_t& longest) {
  std::string rest = text;
  if (skipHeader) {
    FetchTabField(rest);
    FetchTabField(rest);
  }
  std::vector<std::string> rows;
  while (!rest.empty()) rows.push_back(FetchSemicolonField(rest));
  longest = 0;
  for (const std::string& row : rows) longest = std::max(longest, row.size());
  return rows;
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// The rows that take part at a position: those before the first without a digit there.
size_t RowsAtPosition(const std::vector<std::string>& rows, size_t pos) {
  size_t n = 0;
  while (n < rows.size() && pos < rows[n].size() && IsDigitChar(rows[n][pos])) ++n;
  return n;
}

// Builds every line by recursion over positions. At each position the r-th choice is the sum, mod
// 10, of the digits of rows 0 to r there. Rows "12" and "34" give "12", "16", "42" and "46". A
// position where no row has a digit adds no lines below it.
void PinningLevel(const std::vector<std::string>& rows, size_t longest, size_t pos,
                  std::string& prefix, TQStringList& out) {
  // Past the longest row, the prefix is one complete line.
  if (pos >= longest) {
    out.Add(prefix);
    return;
  }
  int sum = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (pos >= rows[r].size() || !IsDigitChar(rows[r][pos])) break;
    sum += rows[r][pos] - '0';
    // Only the last digit of the sum is kept: 7 + 5 gives '2'.
    prefix.push_back(static_cast<char>('0' + sum % 10));
    PinningLevel(rows, longest, pos + 1, prefix, out);
    prefix.pop_back();
  }
}

}  // namespace

// Replaces each "#PERSON:...#" field, in any case, with its inner text, in which NAME, DEPT and
// NUMBER are filled from the person. "Hi #person:name (dept)#!" becomes "Hi ", the name, " (", the
// department and ")!". A text without fields is left as it is.
void FillFieldPlaceholders(const TMiniDB& db, int32_t person, std::string& text) {
  static const std::string kField = "#PERSON:";
  if (text.empty()) return;
  std::string name, dept, number;
  bool loaded = false;
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    while (start < text.size() && !StartsWithUpper(text, start, kField)) ++start;
    out.append(text, pos, start - pos);
    if (start >= text.size()) {
      pos = start;
      break;
    }
    const size_t innerStart = start + kField.size();
    const size_t close = text.find('#', innerStart);
    if (close == std::string::npos) {
      pos = start;  // an unterminated field stays as it is
      break;
    }
    // The person is read only once, and only when a field is actually present.
    if (!loaded) {
      // The list form of a display name carries its context after a TAB.
      name = db.GetDisplayName(person);
      // When there is no TAB, find gives npos and the whole name is kept.
      name = name.substr(0, name.find('\t'));
      dept = db.ReadLineField(person, fkDepartment);
      number = db.ReadLineField(person, fkPersonNumber);
      loaded = true;
    }
    out += PersonFieldText(text.substr(innerStart, close - innerStart), name, dept, number);
    pos = close + 1;
  }
  // Appends whatever follows the last field, or the unterminated field and its tail.
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

// ---------------------------------------------------------------------------------------

std::string GetHookText(const TMiniDB& db, int32_t item, int32_t cabinet) {
  // The "po" value of the item-cabinet link comes first. The item's own "cabpos" field is a
  // fallback only when ReadOnlyLink of the item for cabinets gives this very cabinet.
  std::string hook = db.ReadLinkValue(item, cabinet, "po");
  if (hook.empty() && cabinet > 0 && db.ReadOnlyLink(item, icCabinet) == cabinet)
    hook = db.ReadLineField(item, "cabpos");
  return hook;
}

// Sums the per-cabinet "owned" and "stock" link values in 64 bits, then clamps them into the int32
// outputs. A flag is set only when every linked cabinet has the value and the sum differs from the
// item's own text. With tl values 3 and 4 and totalText "6", the total is 7 and
// kCabinetTotalsDiffer is set. With no cabinets, both sums are 0 and no flag is set.
int SumCabinetTotals(const TMiniDB& db, int32_t item, const std::string& totalText,
                     const std::string& stockText, int32_t& sumTotal, int32_t& sumStock) {
  TItemList cabinets;
  db.ReadLinks(item, icCabinet, cabinets);
  int64_t total = 0, stock = 0;
  // One cabinet without a value clears its "all" flag, so a partial sum is never compared.
  bool allTotals = cabinets.Count() > 0, allStocks = cabinets.Count() > 0;
  for (int32_t i = 0; i < cabinets.Count(); ++i) {
    const std::string tl = db.ReadLinkValue(item, cabinets.Get(i), fkCabinetOwned);
    const std::string ct = db.ReadLinkValue(item, cabinets.Get(i), fkCabinetStock);
    allTotals = allTotals && !tl.empty();
    allStocks = allStocks && !ct.empty();
    total += StrToIntZero(tl);
    stock += StrToIntZero(ct);
  }
  auto clamp32 = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  sumTotal = clamp32(total);
  sumStock = clamp32(stock);
  int flags = 0;
  if (allTotals && total != StrToIntZero(totalText)) flags |= kCabinetTotalsDiffer;
  if (allStocks && stock != StrToIntZero(stockText)) flags |= kCabinetStockDiffers;
  return flags;
}

void EmbossNumbersOf(const TMiniDB& db, int32_t item, TQStringList& strings) {
  // The list is cleared first, so it holds only this item's entries.
  strings.Clear();
  std::string rest = db.ReadLineField(item, fkIssuedIdents);
  while (!rest.empty()) {
    // Entries are TAB-separated. Each one is cut at its first vertical-tab byte, and entries left
    // empty are dropped.
    std::string entry = FetchTabField(rest);
    const size_t mark = entry.find('\x0B');
    if (mark != std::string::npos) entry.resize(mark);
    if (!entry.empty()) strings.Add(entry);
  }
}

// ---------------------------------------------------------------------------------------

std::string NormalizeSearchText(const std::string& text) {
  // Bytes below 33 are dropped. ASCII digits and letters, and bytes from 128 up, are kept. Any
  // other byte becomes '.'. "A-1 b" gives "A.1b".
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 33) continue;
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                      (c >= 'a' && c <= 'z') || c >= 128;
    out += keep ? ch : '.';
  }
  return out;
}

void ReplaceAllText(std::string& text, const std::string& oldText, const std::string& newText) {
  // An empty oldText, or a newText that contains oldText, leaves the text unchanged.
  if (oldText.empty() || newText.find(oldText) != std::string::npos) return;
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(oldText, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += newText;
    pos = hit + oldText.size();
  }
  // pos stays 0 only when nothing was found, since every hit moves it past a non-empty match. The
  // text is then left untouched.
  if (pos == 0) return;
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

// Rewrites "date [time]" as the packed date's text plus "hh:nn". A missing time becomes 00:00.
// Text that fails any check comes back unchanged.
std::string NormalizeDateTimeText(const std::string& text) {
  const size_t blank = text.find(' ');
  const std::string datePart = text.substr(0, blank);
  if (datePart.empty()) return text;
  // The date part may hold only digits and '.', '-' or '/'.
  for (char c : datePart)
    if (!IsDigitChar(c) && c != '.' && c != '-' && c != '/') return text;
  const TPackedDate date = StrToPackedDate(datePart);
  // A packed date of 0 or below, a month outside 1 to 12, or a day beyond the month's length keeps
  // the text as given.
  if (date <= 0 || PackedMonth(date) < 1 || PackedMonth(date) > 12 || PackedDay(date) < 1 ||
      PackedDay(date) > DaysInMonth(date))
    return text;
  int hours = 0, minutes = 0;
  if (blank != std::string::npos) {
    std::string timePart = text.substr(blank + 1);
    // "hh:nn:ss": the seconds must be valid too, then they are dropped.
    const size_t first = timePart.find(':');
    // The second colon is searched only after the first, so a single colon means "hh:nn" without
    // seconds.
    const size_t second = first == std::string::npos ? first : timePart.find(':', first + 1);
    if (second != std::string::npos) {
      const std::string seconds = timePart.substr(second + 1);
      // Seconds must be two digits from 00 to 59. "7:05:60" is refused, and "7:05:09" is cut to
      // "7:05".
      if (seconds.size() != 2 || !IsDigitChar(seconds[0]) || !IsDigitChar(seconds[1]) ||
          seconds[0] > '5')
        return text;
      timePart.resize(second);
    }
    if (!StrToHourMin(timePart, hours, minutes)) return text;
  }
  char clock[8];
  // The 8-byte buffer holds "hh:nn" and its terminator. A time of 7:05 prints as "07:05".
  std::snprintf(clock, sizeof clock, "%02d:%02d", hours, minutes);
  return PackedDateToStr(date) + " " + clock;
}

bool AddRemarkLineTo(std::string& remark, const std::string& line) {
  // Returns false for an empty line or an exact duplicate, so callers write back only on a change.
  if (line.empty()) return false;
  // A remark holds its lines as one comma text (a stored value never holds a line break).
  std::vector<std::string> lines = RemarkLines(remark);
  for (const std::string& existing : lines)
    if (existing == line) return false;
  lines.push_back(line);
  remark = RemarkLinesToStored(lines);
  return true;
}

void AddRemarkLines(TMiniDB& db, int32_t item, const std::string& line) {
  // A missing record is ignored. The field is written only when a line was really added.
  if (!db.HasRecord(item)) return;
  std::string remark = db.GetField(item, fkRemark);
  if (AddRemarkLineTo(remark, line)) db.SetField(item, fkRemark, remark);
}

// ---------------------------------------------------------------------------------------

int ActionStateCode(int code) {
  // Codes 4 and 7 map to 2, 5 to 5 and 6 to 4. Every other code maps to 0.
  switch (code) {
    case 4: return 2;
    case 5: return 5;
    case 6: return 4;
    case 7: return 2;
    default: return 0;
  }
}

// Platform 0 gives 1. Platform 1 gives 2 below 4.10, 3 from 4.10 to 4.89, and 4 above. Any other
// platform gives 5 below major 4, 6 for major 4, 7, 8 or 9 for 5.0, 5.1 or a later 5.x, and 10
// from major 6.
int WindowsVersionCodeOf(int platform, int major, int minor) {
  if (platform == 0) return 1;
  if (platform == 1) {
    if (major < 4 || (major == 4 && minor < 10)) return 2;
    if (major == 4 && minor < 90) return 3;
    return 4;
  }
  if (major < 4) return 5;
  if (major == 4) return 6;
  if (major == 5) return minor == 0 ? 7 : minor == 1 ? 8 : 9;
  return 10;
}

// The arguments are fixed, so this always returns 10.
int GetWindowsVersionCode() { return WindowsVersionCodeOf(2, 10, 0); }

// ---------------------------------------------------------------------------------------

int64_t PinningTreeCount(const std::string& text, bool skipHeader) {
  size_t longest = 0;
  const std::vector<std::string> rows = PinningRows(text, skipHeader, longest);
  // Saturates far above the limit, so that long rows cannot overflow the product.
  constexpr int64_t kSaturation = int64_t{1} << 40;
  int64_t count = 1;
  // The loop stops early once the product reaches 0, since a position without a digit adds no
  // lines, or once it reaches the saturation value.
  for (size_t pos = 0; pos < longest && count > 0 && count < kSaturation; ++pos)
    count *= static_cast<int64_t>(std::min<size_t>(RowsAtPosition(rows, pos), 1u << 20));
  // The result never exceeds 2^40.
  return std::min(count, kSaturation);
}

bool PinningTree(const std::string& text, bool skipHeader, TQStringList& out) {
  // Too many lines refuses the whole tree and leaves out untouched.
  if (PinningTreeCount(text, skipHeader) > kPinningTreeMaxLines) return false;
  size_t longest = 0;
  const std::vector<std::string> rows = PinningRows(text, skipHeader, longest);
  std::string prefix;
  // Lines are appended; out is not cleared first.
  PinningLevel(rows, longest, 0, prefix, out);
  return true;
}
