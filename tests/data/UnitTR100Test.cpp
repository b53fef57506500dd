/*
 * Exercises the vocabulary behind data/UnitTR100.h: numbered core texts and their placeholder
 * filling, class captions and the persons term, key-type abbreviations and parsing, action names,
 * small text helpers, and the table of key-system names. The first fixture works only on the
 * global vocabulary, which it resets before and after each test so captions and names never leak
 * between tests. The second fixture adds a temporary directory so TDomainStore instances can save
 * the key-system names as a header value and reload them on another station or client. The names
 * then feed context names, cached display names and the key-system filter.
 */
#include "data/UnitTR100.h"

#include <gtest/gtest.h>

#include "basic/MultiLingua.h"
#include "support/TestSupport.h"

namespace {

// Vocabulary() is shared global state, so resetting in both SetUp and TearDown keeps each test
// independent of run order.
class VocabularyTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetVocabulary(); }
  void TearDown() override { ResetVocabulary(); }
};

// Checks selected texts byte for byte, that gaps and out-of-range numbers give an empty string,
// and how many numbers are filled.
TEST_F(VocabularyTest, CoreTextsKeepTheirBytes) {
  struct {
    int number;
    const char* text;
  } cases[] = {
      {0, "UnitTR100"},
      {1, "Schlie\xDF" "anlage"},
      {3, "T\xFCr"},
      {13, "Die Angabe \"%1\" ist kein bekanntes Geb\xE4ude."},
      {17, "Die Angabe \"%1\" ist kein bekannter Schl\xFCsseltyp (ES, GS, HGS, HS, GHS)."},
      {30, "bitte loggen Sie sich zun\xE4" "chst ein"},
      {32, "Bitte beenden Sie zuerst diese Eingabe\r(z.B. durch Speichern oder Abbrechen)."},
      {33, "Programm unvollst\xE4ndig - Fehler #%1 bitte beim Softwarehersteller melden!"},
      {42, "Sie haben keine Befugnis \xC4nderungen durchzuf\xFChren."},
      {64, "Bitte wenden Sie sich an einen der folgenden Benutzer:"},
      {65, "Sie haben keine Berechtigung f\xFCr diese \xDC" "bergabe."},
      {66, "Sie haben keine Berechtigung f\xFCr Ausdrucke oder Exporte."},
      {67, "https://www.tessaro.example/"},
      {68, "info@tessaro.example"},
      {83, "geliefert;ausgegeben;zur\xFC" "ckgegeben;vernichtet;verloren;wiedergefunden"},
      {105, "Die unterst\xFCtzten Dateiformate variieren je nach Windows-System.\rBitte "
            "versuchen Sie eine BMP-Datei oder installieren Sie Microsoft GDI+"},
      {111, "Der neue Bestand wird negativ (kleiner Null).\rTrotzdem fortsetzen? (nicht "
            "empfohlen!)"},
      {137, "Keine Unterschrift gefunden."},
  };
  for (const auto& c : cases) EXPECT_EQ(CoreText(c.number), c.text) << c.number;
  // 26, 34 and 69 are gaps inside the table; 139 lies past its end and -1 before its start.
  for (int unused : {26, 34, 69, 139, -1}) EXPECT_EQ(CoreText(unused), "") << unused;
  int present = 0;
  // Of the 137 numbers from 1 to 137, the three gaps above are the only empty ones (137 - 3 =
  // 134), so adding or removing any text changes this count.
  for (int n = 1; n <= 137; ++n) present += CoreText(n).empty() ? 0 : 1;
  EXPECT_EQ(present, 134);
}

TEST_F(VocabularyTest, CoreTextFmtReplacesEveryPlaceholder) {
  // The argument is spliced where %1 stood; in the second case the argument's own \r separators
  // survive unchanged in the result.
  EXPECT_EQ(CoreTextFmt(126, "12"), "Alle Datens\xE4tze (12) jetzt umbenennen?");
  EXPECT_EQ(CoreTextFmt(12, "\rA\r"),
            "Diese Namen existieren schon:\rA\rTrotzdem starten? (Doppelte werden \xFC"
            "bersprungen)");
}

TEST_F(VocabularyTest, ClassCaptions) {
  // The persons term given here is what index 5 shows below, in both singular and plural.
  InitGlobalTexts("Kunde", "");
  const char* singular[19] = {
      "Class0", "Benutzer", "Geb\xE4ude", "T\xFCr", "Schl\xFCssel", "Kunde",
      "Zylinder", "Gruppe", "Schrank", "Schlie\xDF" "anlage", "Class10", "Class11",
      "Einstellungen", "Class13", "Class14", "Class15", "Class16", "Class17", "Class18"};
  const char* plural[19] = {
      "Class0", "Benutzer", "Geb\xE4ude", "T\xFCren", "Schl\xFCssel", "Kunde",
      "Zylinder", "Gruppen", "Schr\xE4nke", "Schlie\xDF" "anlage", "Class10", "Class11",
      "Einstellungen", "Class13", "Class14", "Class15", "Class16", "Class17", "Class18"};
  // singular and plural are index-aligned with class numbers 0 to 18, so each class is checked in
  // both forms.
  for (int cls = 0; cls <= 18; ++cls) {
    EXPECT_EQ(ClassCaption(cls, false), singular[cls]) << cls;
    EXPECT_EQ(ClassCaption(cls, true), plural[cls]) << cls;
  }
  // Without InitGlobalTexts after the reset, the person caption and the department term fall back
  // to their defaults.
  ResetVocabulary();
  EXPECT_EQ(ClassCaption(icPerson, true), "Mitarbeiter");
  EXPECT_EQ(DepartmentTerm(), "Abteilung");
}

// One person is named by the singular of the persons term: the term chosen in the settings
// (kept in the language of its moment), in the current language.
TEST_F(VocabularyTest, OnePersonIsNamedByTheTermsSingular) {
  TScopedMLSystem scoped;
  tMLSystem& ml = scoped.System();
  // Three groups separated by empty lines, each naming one term in DE and EN, let a term given in
  // one language be found and shown in the other.
  ml.LoadLanguageLines({u"DE=Mitarbeiter", u"EN=Employees", u"", u"DE=Kunden", u"EN=Customers", u"",
                        u"DE=Personen", u"EN=Persons"},
                       false);
  struct Case {
    const char* language;
    const char* term;  // as the settings gave it (empty: the default term)
    const char* singular;
  };
  // Known plurals map to their singular in the current language (EN with Kunden gives Customer); a
  // term unknown to the loaded lines, such as Schüler, is used unchanged for both forms.
  const Case cases[] = {
      {"DE", "", "Mitarbeiter"},    {"DE", "Kunden", "Kunde"},       {"DE", "Personen", "Person"},
      {"DE", "Firmen", "Firma"},    {"DE", "Mieter", "Mieter"},      {"DE", "Besitzer", "Besitzer"},
      {"DE", "Schüler", "Schüler"},  // the user's own term
      {"EN", "", "Employee"},       {"EN", "Customers", "Customer"}, {"EN", "Kunden", "Customer"},
      {"EN", "Schüler", "Schüler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.term);
    ml.SetCurrentLanguage(c.language);
    // Called after each language switch, so the captions are recomputed for the language just set.
    InitGlobalTexts(c.term, "");
    EXPECT_EQ(PersonCaption(), c.singular);
    EXPECT_EQ(ClassCaption(icPerson, false), c.singular);
    // The plural caption equals the stored persons term itself, not a derived form.
    EXPECT_EQ(ClassCaption(icPerson, true), PersonTerm()) << "the plural is the term";
  }
}

TEST_F(VocabularyTest, KeyTypeNames) {
  // Type 0 has no abbreviation; types 1 to 9 map by index, and anything outside 0 to 9 gives an
  // empty string.
  const char* abbrevs[10] = {"", "ES", "GS", "HGS", "HS", "GHS", "OGS", "GFS", "I", "M"};
  for (int t = 0; t < 10; ++t) EXPECT_EQ(KeyTypeAbbrevOf(t), abbrevs[t]) << t;
  EXPECT_EQ(KeyTypeAbbrevOf(-1), "");
  EXPECT_EQ(KeyTypeAbbrevOf(10), "");
  EXPECT_EQ(KeyTypeLongName(0), "");
  EXPECT_EQ(KeyTypeLongName(1), "Einzelschlie\xDFung");
  EXPECT_EQ(KeyTypeLongName(5), "Generalhauptschl\xFCssel");
  EXPECT_EQ(KeyTypeLongName(7), "Gefahrenschl\xFCssel");
  // Types 8 and 9 share one long name, while their abbreviations differ.
  EXPECT_EQ(KeyTypeLongName(8), "Mitschlie\xDFung");
  EXPECT_EQ(KeyTypeLongName(9), "Mitschlie\xDFung");
  EXPECT_EQ(KeyTypeLongName(10), "");
}

// Abbreviations match case-insensitively after trimming and may be followed by more text (GS 12
// gives 2); long names match as a prefix, and a longer name wins over one it contains
// (Generalhauptschlüssel gives 5, not 4).
TEST_F(VocabularyTest, ParseKeyType) {
  struct {
    const char* text;
    int type;
  } cases[] = {
      {"ghs", 5},
      {"  HGS ", 3},
      {"es", 1},
      {"OGS", 6},
      {"gfs", 7},
      {"Hauptschl\xFCssel Nord", 4},
      {"hauptschl\xFCssel", 4},  // lower-case umlaut upper-cased through our table
      {"Generalhauptschl\xFCssel", 5},
      {"Einzelschl\xFCssel", 1},
      {"GF-Gruppenschl\xFCssel", 7},
      {"Gruppenschl\xFCssel", 2},
      {"GS 12", 2},
      {"Schrank", 0},
      {"", 0},
      {"   ", 0},
      {"I", 0},  // too short for an abbreviation, and no long name
      {"Mitschlie\xDFung", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseKeyType(c.text), c.type) << c.text;
}

TEST_F(VocabularyTest, ActionNames) {
  // Numbers 1 to 6 follow the order of the semicolon list in core text 83; 0 and 7 fall outside
  // it.
  EXPECT_EQ(TransferActionName(1), "geliefert");
  EXPECT_EQ(TransferActionName(3), "zur\xFC" "ckgegeben");
  EXPECT_EQ(TransferActionName(6), "wiedergefunden");
  EXPECT_EQ(TransferActionName(0), "");
  EXPECT_EQ(TransferActionName(7), "");
  // Unlike TransferActionName, ActionName gives "-" for 0 rather than an empty string.
  EXPECT_EQ(ActionName(0), "-");
  EXPECT_EQ(ActionName(3), "R\xFC" "cknahme");
  EXPECT_EQ(ActionName(6), "Wiedergefunden");
  EXPECT_EQ(ActionName(7), "");
}

TEST_F(VocabularyTest, TextHelpers) {
  // Each line is trimmed, empty lines are dropped, and the rest are joined with single spaces.
  EXPECT_EQ(JoinLines("  erste Zeile \r\n\r\n zweite\rdritte  \n"), "erste Zeile zweite dritte");
  EXPECT_EQ(JoinLines(""), "");
  EXPECT_EQ(NameWithSecondName("K1", ""), "K1");
  EXPECT_EQ(NameWithSecondName("K1", "Nord"), "K1 [Nord]");
  EXPECT_EQ(DecorateWithBrackets("T1", "Haus", '('), "T1 (Haus)");
  EXPECT_EQ(DecorateWithBrackets("T1", "Haus", '['), "T1 [Haus]");
  // A zero bracket character or an empty context leaves the bare name; a tab joins name and
  // context without brackets.
  EXPECT_EQ(DecorateWithBrackets("T1", "Haus", 0), "T1");
  EXPECT_EQ(DecorateWithBrackets("T1", "", '('), "T1");
  EXPECT_EQ(DecorateWithBrackets("Meier", "IT/7", '\t'), "Meier\tIT/7");
  EXPECT_EQ(VonText(), " von ");
  EXPECT_EQ(ShowAllTextUpper(), "ALLE ANZEIGEN");
}

TEST_F(VocabularyTest, DefaultSystemNamesFillOnlyGaps) {
  // The name is set before InitGlobalTexts so the test can show the defaults do not overwrite it.
  ASSERT_TRUE(SetKeySystemName(2, "Nord"));
  InitGlobalTexts();
  // Default names cover only codes 1 to 3 and fill only the empty ones; codes 4 and up stay empty,
  // and 0, 41 and -5 lie outside the valid range 1 to 40.
  EXPECT_EQ(KeySystemTableName(1), "Anlage1");
  EXPECT_EQ(KeySystemTableName(2), "Nord");
  EXPECT_EQ(KeySystemTableName(3), "Anlage3");
  EXPECT_EQ(KeySystemTableName(4), "");
  EXPECT_EQ(KeySystemTableName(0), "");
  EXPECT_EQ(KeySystemTableName(41), "");
  EXPECT_EQ(KeySystemTableName(-5), "");
}

TEST_F(VocabularyTest, NamesThatWouldMakeARecordLineAreRefused) {
  TScopedRecorder ui;
  // Each bad name has "i=" followed by digits at its start or right after a space, comma, quote or
  // tab; the accepted names below lack that exact shape.
  for (const char* bad : {"i=9", "I=12", "Haus i=9", "x,i=3", "\"i=1\"", "a\ti=2"}) {
    EXPECT_FALSE(KeySystemNameAcceptable(bad)) << bad;
    EXPECT_FALSE(SetKeySystemName(5, bad)) << bad;
  }
  // Six messages for six names show that each refused name is reported once, even though it goes
  // through two calls.
  EXPECT_EQ(ui.messages.size(), 6u);
  EXPECT_EQ(ui.messages[0].kind, TMsgKind::Error);
  EXPECT_NE(ui.messages[0].text.find("\"i=9\""), std::string::npos);
  // A refused name leaves the table entry empty.
  EXPECT_EQ(KeySystemTableName(5), "");
  for (const char* good : {"Haus i", "Ai=9", "i = 9", "Nord, S\xFC" "d", "-", "x=i"}) {
    EXPECT_TRUE(KeySystemNameAcceptable(good)) << good;
  }
}

TEST_F(VocabularyTest, SystemNamesAreCleanedAndCut) {
  ASSERT_TRUE(SetKeySystemName(40, "Ein sehr langer Anlagenname\r\n"));
  // Trailing CR/LF is dropped and the stored name keeps only its first 15 characters, "Ein sehr
  // langer".
  EXPECT_EQ(KeySystemTableName(40), "Ein sehr langer");
  ASSERT_TRUE(SetKeySystemName(7, "A\rB"));
  // An inner line break becomes a space.
  EXPECT_EQ(KeySystemTableName(7), "A B");
  EXPECT_FALSE(SetKeySystemName(41, "X"));
  EXPECT_FALSE(SetKeySystemName(0, "X"));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// On a store

#include "DomainFixture.h"

namespace {

class VocabularyStoreTest : public ::testing::Test {
 protected:
  TTempDir dir;
  void SetUp() override { ResetVocabulary(); }
  void TearDown() override { ResetVocabulary(); }
  // Clears every entry, index 0 included, and sets each name through the checked setter; an ASSERT
  // failure here returns only from this helper, not from the test.
  static void SetNames(std::initializer_list<std::pair<int, const char*>> names) {
    for (auto& n : Vocabulary().keySystemNames) n.clear();
    for (const auto& [code, name] : names) ASSERT_TRUE(SetKeySystemName(code, name)) << name;
  }
  static std::vector<std::string> TableNames() {
    const auto& n = Vocabulary().keySystemNames;
    // Copies from index 1 on, because code 0 never holds a name.
    return std::vector<std::string>(n.begin() + 1, n.end());
  }
};

TEST_F(VocabularyStoreTest, KeysystemNamesRoundTrip) {
  TDomainStore a(dir);
  SetNames({{1, "Nord"}, {3, "Haus A"}, {4, "S\xFC" "d,West"}, {5, "-"}, {7, "\"Q\""},
            {40, "Letzte"}});
  ASSERT_TRUE(SaveKeySystemNames(*a));
  std::string header = a->GetHeaderValue(kKeySystemNamesHeader);
  // Code i sits at position i, giving 39 commas for codes 1 to 40: seven after Nord through "Q",
  // then 32 for the empty codes 8 to 39. Names with spaces, commas or quotes are quoted with
  // quotes doubled; "-" stays bare.
  EXPECT_EQ(header, "Nord,,\"Haus A\",\"S\xFC" "d,West\",-,,\"\"\"Q\"\"\"," + std::string(32, ',') +
                        "Letzte");
  std::vector<std::string> saved = TableNames();

  // Another workstation reads them from the file.
  TDomainStore b(dir, "Data", "tester@pc2");
  ResetVocabulary();
  LoadKeySystemNames(*b);
  std::vector<std::string> loaded = TableNames();
  // Only code 2 gets a default after loading; the empty codes 6 and 8 to 39 stay empty because
  // defaults cover 1 to 3 alone.
  saved[1] = "Anlage2";  // the gap of code 2 gets its default name
  EXPECT_EQ(loaded, saved);

  // A shorter list: codes beyond its end lose their names.
  SetNames({{1, "Eins"}});
  ASSERT_TRUE(SaveKeySystemNames(*b));
  // Trailing empty codes are not written, so only code 1 appears.
  EXPECT_EQ(b->GetHeaderValue(kKeySystemNamesHeader), "Eins");
  // Rereads the file so store a sees the header just written through b before loading the names.
  a->Load();
  LoadKeySystemNames(*a);
  EXPECT_EQ(KeySystemTableName(1), "Eins");
  EXPECT_EQ(KeySystemTableName(2), "Anlage2");
  EXPECT_EQ(KeySystemTableName(3), "Anlage3");
  EXPECT_EQ(KeySystemTableName(4), "");
  EXPECT_EQ(KeySystemTableName(40), "");
}

TEST_F(VocabularyStoreTest, OnlyCodesOneAndThreeKeepTheGap) {
  TDomainStore a(dir);
  SetNames({{1, "A"}, {3, "C"}});
  EXPECT_EQ(KeySystemNamesText(), "A,,C");
  SetNames({});
  // An empty table is saved as a bare "-", so a real name "-" is quoted to keep it apart from that
  // marker and reloads as "-".
  EXPECT_EQ(KeySystemNamesText(), "-");
  SetNames({{1, "-"}});
  EXPECT_EQ(KeySystemNamesText(), "\"-\"");
  ASSERT_TRUE(SaveKeySystemNames(*a));
  ResetVocabulary();
  LoadKeySystemNames(*a);
  EXPECT_EQ(KeySystemTableName(1), "-");
}

TEST_F(VocabularyStoreTest, EachClientKeepsItsOwnNames) {
  // The two stores use different data file names on one directory, and the names header is kept
  // per file.
  TDomainStore first(dir, "Data-Erster");
  TDomainStore second(dir, "Data-Zweiter");
  SetNames({{1, "Nord"}, {9, "Neun"}});
  ASSERT_TRUE(SaveKeySystemNames(*first));
  // With no header in its own file, loading gives the three default names and drops code 9.
  LoadKeySystemNames(*second);  // the second client has no names of its own
  EXPECT_EQ(KeySystemTableName(1), "Anlage1");
  EXPECT_EQ(KeySystemTableName(9), "");
  ASSERT_TRUE(SaveKeySystemNames(*second));
  EXPECT_EQ(second->GetHeaderValue(kKeySystemNamesHeader), "Anlage1,Anlage2,Anlage3");
  LoadKeySystemNames(*first);
  EXPECT_EQ(KeySystemTableName(9), "Neun");
}

TEST_F(VocabularyStoreTest, OpeningDoesNotWriteTheMissingHeader) {
  {
    TDomainStore a(dir);
    a.Add(icDoor, "T1");
  }
  std::string before = ReadAllBytes(dir.File("Data.ada"));
  TDomainStore a(dir);
  LoadKeySystemNames(*a);
  EXPECT_EQ(KeySystemTableName(1), "Anlage1");
  // Loading defaults for a missing header neither marks the store modified nor changes the file
  // bytes; only the explicit save below writes them.
  EXPECT_FALSE(a->Modified);
  EXPECT_EQ(ReadAllBytes(dir.File("Data.ada")), before);
  ASSERT_TRUE(SaveKeySystemNames(*a));
  EXPECT_EQ(a->GetHeaderValue(kKeySystemNamesHeader), "Anlage1,Anlage2,Anlage3");
}

TEST_F(VocabularyStoreTest, ANameNeverTurnsTheHeaderIntoARecord) {
  TScopedRecorder ui;
  TDomainStore a(dir);
  int32_t door = a.Add(icDoor, "T1");
  // Names that pass: the line stays a header line at the next reading.
  SetNames({{1, "i = 9"}, {2, "x=i=9"}, {3, "Ai=9"}, {4, "=i=9"}});
  ASSERT_TRUE(SaveKeySystemNames(*a));
  TDomainStore b(dir, "Data", "tester@pc2");
  EXPECT_EQ(b->LastID, door);
  EXPECT_FALSE(b->HasRecord(9));
  // A name slipped into the table unchecked is refused at saving, nothing is written.
  Vocabulary().keySystemNames[2] = "x i=9 y";
  std::string before = a->GetHeaderValue(kKeySystemNamesHeader);
  EXPECT_FALSE(SaveKeySystemNames(*a));
  EXPECT_EQ(a->GetHeaderValue(kKeySystemNamesHeader), before);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("x i=9 y"), std::string::npos);
}

TEST_F(VocabularyStoreTest, KeySystemNamesOfCodes) {
  TDomainStore s(dir);
  int32_t door = s.Add(icDoor, "T1");
  int32_t gone = s.Add(icBuilding, "Abriss");
  s.Add(icKey, "S1");
  int32_t b4 = s.Add(icBuilding, "Haupthaus", ksBuildingBase);
  // Record ids start at 1, so the fourth Add gets id 4; with 1005 naming this building below,
  // building codes are ksBuildingBase plus the record id (1005 - 4 = 1001).
  ASSERT_EQ(b4, 4);
  s->SetField(b4, "n2", "Ost");
  s->Commit();
  ASSERT_TRUE(s->MarkDeleted(gone));
  InstallNameFuncs(*s);
  SetNames({{1, "Nord"}, {40, "Vierzig"}});
  // Codes 1 to 40 come from the table; building codes name a live building by its name with n2 in
  // brackets; a non-building, a deleted or missing record, ksAll and negative codes all give an
  // empty string.
  EXPECT_EQ(KeySystemName(*s, 0), "");
  EXPECT_EQ(KeySystemName(*s, 1), "Nord");
  EXPECT_EQ(KeySystemName(*s, 40), "Vierzig");
  EXPECT_EQ(KeySystemName(*s, 41), "");
  EXPECT_EQ(KeySystemName(*s, 1000), "");
  EXPECT_EQ(KeySystemName(*s, 1001), "");
  EXPECT_EQ(KeySystemName(*s, 1005), "Haupthaus [Ost]");
  EXPECT_EQ(KeySystemName(*s, ksBuildingBase + door), "");  // not a building
  EXPECT_EQ(KeySystemName(*s, ksBuildingBase + gone), "");  // deleted
  EXPECT_EQ(KeySystemName(*s, ksBuildingBase + 999999), "");
  EXPECT_EQ(KeySystemName(*s, ksAll), "");
  EXPECT_EQ(KeySystemName(*s, -3), "");
  s->SetKeySystem(door, 1005);
  s->Commit();
  // ItemKeySystemName reads the item's key-system code and names it the same way.
  EXPECT_EQ(ItemKeySystemName(*s, door), "Haupthaus [Ost]");
}

TEST_F(VocabularyStoreTest, ContextNamesPerClass) {
  TDomainStore s(dir);
  TMiniDB& db = *s;
  int32_t building = s.Add(icBuilding, "Haus", ksBuildingBase);
  int32_t door = s.Add(icDoor, "T1");
  s.Link(door, building);
  int32_t lone = s.Add(icDoor, "T2");
  int32_t key = s.Add(icKey, "S1", 1);
  db.SetField(key, "n2", "blau");
  db.Commit();
  int32_t cyl = s.Add(icCylinder, "Z1", ksBuildingBase + building);
  int32_t group = s.Add(icGroup, "G1", 2);
  int32_t person = s.Add(icPerson, "Meier");
  db.SetField(person, "Abt", "IT");
  db.SetField(person, "Nr", "7");
  db.Commit();
  int32_t onlyNumber = s.Add(icPerson, "Kurz");
  db.SetField(onlyNumber, "Nr", "8");
  db.Commit();
  int32_t bunch = s.Add(icKeyBunch, "Bund");
  db.SetField(bunch, "n2", "klein");
  db.Commit();
  SetNames({{1, "Nord"}});
  InstallNameFuncs(db);

  // The context depends on the class: a door shows its linked building, a key its n2 in brackets
  // plus its key-system name, a cylinder the building of its code, a person Abt and Nr joined by
  // "/", and a key bunch only its n2.
  EXPECT_EQ(NameWithContext(db, door, '('), "T1 (Haus)");
  EXPECT_EQ(NameWithContext(db, door, '['), "T1 [Haus]");
  EXPECT_EQ(NameWithContext(db, door, 0), "T1");
  EXPECT_EQ(NameWithContext(db, lone, '('), "T2");
  EXPECT_EQ(NameWithContext(db, key, '('), "S1 [blau] (Nord)");
  EXPECT_EQ(NameWithContext(db, cyl, '('), "Z1 (Haus)");
  EXPECT_EQ(NameWithContext(db, group, '('), "G1");  // system 2 has no name
  EXPECT_EQ(NameWithContext(db, person, '('), "Meier (IT/7)");
  EXPECT_EQ(NameWithContext(db, person, '\t'), "Meier\tIT/7");
  EXPECT_EQ(NameWithContext(db, onlyNumber, '['), "Kurz [8]");
  EXPECT_EQ(NameWithContext(db, bunch, '('), "Bund [klein]");
  EXPECT_EQ(PlainItemName(db, key), "S1 [blau]");
  EXPECT_EQ(PlainItemName(db, door), "T1");
  // The cached display names: plain names, persons in their TAB form.
  EXPECT_EQ(db.GetDisplayName(key), "S1 [blau]");
  EXPECT_EQ(db.GetDisplayName(door), "T1");
  EXPECT_EQ(db.GetDisplayName(person), "Meier\tIT/7");
  // A name change reaches the cache.
  db.SetField(key, "n2", "");
  db.Commit();
  EXPECT_EQ(db.GetDisplayName(key), "S1");
}

TEST_F(VocabularyStoreTest, KeySystemFilter) {
  TDomainStore s(dir);
  TMiniDB& db = *s;
  int32_t own = s.Add(icBuilding, "Haus", ksBuildingBase);
  s.Add(icBuilding, "Schuppen");
  s.Add(icDoor, "T1", 1);
  s.Add(icDoor, "T2", 1);
  s.Add(icKey, "S1", 3);
  s.Add(icKey, "S2", 5);     // system without a name
  s.Add(icDoor, "T3", 2);
  s.Add(icKey, "S3", ksBuildingBase + own);
  // NORD equals code 1's nord apart from case; since a door used code 1 first, only one entry,
  // with code 1, is expected.
  s.Add(icKey, "S4", 4);  // the same text as system 1, which a door used first
  SetNames({{1, "nord"}, {2, "Mitte"}, {3, "Anbau"}, {4, "NORD"}});
  InstallNameFuncs(db);
  // Only codes used by some item and having a name get an entry: system 5 and the unused building
  // Schuppen are left out.
  FillKeySystemFilter(db);
  std::vector<std::pair<std::string, int32_t>> got;
  for (const auto& e : KeySystemFilter()) got.emplace_back(e.text, e.code);
  std::vector<std::pair<std::string, int32_t>> expected = {
      {"alle von Anbau", 3},
      {"alle von Haus", ksBuildingBase + own},
      {"alle von Mitte", 2},
      {"alle von nord", 1},
  };
  EXPECT_EQ(got, expected);
}

TEST_F(VocabularyStoreTest, NamesChangedByAnotherStationShowAfterTheReread) {
  TDomainStore a(dir);
  int32_t person = a.Add(icPerson, "Meier");
  a->SetField(person, "Abt", "IT");
  a->Commit();
  int32_t key = a.Add(icKey, "S1", 2);
  InstallNameFuncs(*a);
  LoadKeySystemNames(*a);
  // Collects just the entry texts so the filter can be compared before and after the reread.
  auto filter = [] {
    std::vector<std::string> texts;
    for (const auto& e : KeySystemFilter()) texts.push_back(e.text);
    return texts;
  };
  EXPECT_EQ(a->GetDisplayName(person), "Meier\tIT");
  EXPECT_EQ(filter(), std::vector<std::string>{"alle von Anlage2"});

  // The other station changes what the names are made of, not the person's name itself.
  {
    TDomainStore b(dir, "Data", "tester@pc2");
    b->SetField(person, "Abt", "HR");
    b->SetField(key, "n2", "rot");
    ASSERT_TRUE(b->Commit());
    // Store b changes the fields the display names are built from and the names header, then
    // closes.
    ASSERT_TRUE(b->SetHeaderValue(kKeySystemNamesHeader, "Anlage1,Mitte"));
  }
  // After the reread the cached display names already show b's changes, while the filter changes
  // only once LoadKeySystemNames runs.
  EXPECT_EQ(a->Load(), ldRead);
  EXPECT_EQ(a->GetDisplayName(person), "Meier\tHR");
  EXPECT_EQ(a->GetDisplayName(key), "S1 [rot]");
  LoadKeySystemNames(*a);
  EXPECT_EQ(a->GetDisplayName(person), "Meier\tHR");
  // Code 2 is now named Mitte, and no FillKeySystemFilter call was needed for the filter to show
  // it.
  EXPECT_EQ(filter(), std::vector<std::string>{"alle von Mitte"});
}

TEST_F(VocabularyStoreTest, ItemTexts) {
  TDomainStore s(dir);
  TMiniDB& db = *s;
  int32_t door = s.Add(icDoor, "T1");
  db.SetField(door, "rom", "1.04");
  db.SetField(door, "romn", "Labor");
  db.SetField(door, "r", "  Zeile eins ");
  db.Commit();
  // The fourth argument is the key type: 5 is in range, while -3 and 12 are not.
  int32_t key = s.Add(icKey, "S", 0, "5");
  int32_t odd = s.Add(icKey, "S", 0, "-3");
  int32_t big = s.Add(icKey, "S", 0, "12");
  EXPECT_EQ(RoomText(db, door), "1.04 Labor");
  // RoomText sees the change before any Commit; an empty rom leaves only the room name.
  db.SetField(door, "rom", "");
  EXPECT_EQ(RoomText(db, door), "Labor");
  EXPECT_EQ(ItemRemarkLine(db, door), "Zeile eins");
  EXPECT_EQ(KeyTypeAbbrev(db, key), "GHS");
  EXPECT_EQ(KeyTypeAbbrev(db, odd), "");
  // Out-of-range types and items that are not keys give an empty abbreviation.
  EXPECT_EQ(KeyTypeAbbrev(db, big), "");
  EXPECT_EQ(KeyTypeAbbrev(db, door), "");
}

}  // namespace
