// The XML locking-plan import: both dialects written by the test, a check pass that leaves
// the store as it was, a re-import that keeps the totals, a refusal while another station
// holds a record, and a key total below the pieces out that refuses the file.

#include "import/ImportXmlUnit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "basic/DateClock.h"
#include "data/HistoryUnit.h"
#include "data/LockingRelations.h"
#include "data/MiniDBTestSupport.h"
#include "data/UnitTR100.h"
#include "import/XmlUnit.h"

namespace {

const char kDorider[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<dorider>\r\n"
    " <Zylinder>\r\n"
    "  <Schliessung><Sortierung>7</Sortierung><SchluesselNummer>Z 1</SchluesselNummer>"
    "<Zylinderanzahl>2</Zylinderanzahl><Bemerkung_1>DZ 30/35</Bemerkung_1>"
    "<TuerNr>B&amp;K 1.01</TuerNr><Raumbezeichnung>B\xC3\xBCro</Raumbezeichnung></Schliessung>\r\n"
    "  <Schliessung><SchluesselNummer>Z 2</SchluesselNummer><Zylinderanzahl>1</Zylinderanzahl>"
    "<Raumbezeichnung>Lager</Raumbezeichnung></Schliessung>\r\n"
    "  <Schliessung><SchluesselNummer>Z 3</SchluesselNummer><Zylinderanzahl>1</Zylinderanzahl>"
    "</Schliessung>\r\n"
    "  <Schliessung><SchluesselNummer>Z 4</SchluesselNummer><Zylinderanzahl>0</Zylinderanzahl>"
    "</Schliessung>\r\n"
    " </Zylinder>\r\n"
    " <Schluessel>\r\n"
    "  <Einzelschluessel><SchluesselNummer>Z 1</SchluesselNummer><Anzahl>3</Anzahl>"
    "</Einzelschluessel>\r\n"
    "  <Gruppenschluessel><SchluesselNummer>GS A</SchluesselNummer><Anzahl>4</Anzahl>"
    "</Gruppenschluessel>\r\n"
    " </Schluessel>\r\n"
    " <Funktion>\r\n"
    "  <Funktion><SchluesselNummer_Aus>GS A</SchluesselNummer_Aus>"
    "<SchluesselNummer_In>Z 2</SchluesselNummer_In></Funktion>\r\n"
    "  <Funktion><SchluesselNummer_Aus>GS A</SchluesselNummer_Aus>"
    "<SchluesselNummer_In>unbekannt</SchluesselNummer_In></Funktion>\r\n"
    " </Funktion>\r\n"
    "</dorider>\r\n";

const char kZer[] =
    "<?xml version=\"1.0\"?>"
    "<ExportByZerUdaravu><Cylinders>"
    "<Cylinder><PositionNumber>1</PositionNumber><ShortDescription>C-1</ShortDescription>"
    "<Pieces>1</Pieces><DoorDescription>Eingang</DoorDescription></Cylinder>"
    "</Cylinders><Keys>"
    "<Key><ShortDescription>K-1</ShortDescription><Pieces>2</Pieces></Key>"
    "</Keys><Locks>"
    "<Lock><KeyPositionNumber>K-1</KeyPositionNumber>"
    "<CylinderPositionNumber>C-1</CylinderPositionNumber></Lock>"
    "<Lock><KeyPositionNumber>K-2</KeyPositionNumber>"
    "<CylinderPositionNumber>C-2</CylinderPositionNumber></Lock>"
    "</Locks></ExportByZerUdaravu>";

struct XmlImport : ::testing::Test {
  TUtcZone zone;
  TFixedClock clock{EncodeDateTime(2024, 3, 5, 10, 30, 0)};
  TClockScope clockScope{clock};
  TTempDir dir;
  TScopedRecorder ui;
  TStation a{"A"};
  TStation b{"B"};
  THistory history{&a.registry};
  THistoryScope historyScope{history};
  int32_t oldDoor = 0;

  void SetUp() override {
    ASSERT_TRUE(a.Open(dir));
    history.SetFolder(dir.Dir());
    oldDoor = a->NewNamedRecord(icDoor, "Lager", "");
    ASSERT_TRUE(a->Commit());
    ASSERT_TRUE(b.Open(dir));
  }
  std::string File() const { return ReadAllBytes(dir.File("Data.ada")); }
  int32_t Find(int cls, const std::string& name) { return a->FindByName(name, cls, 0); }
};

}  // namespace

TEST(XmlImportNames, DialectsAndTheirElementNames) {
  const struct {
    const char* xml;
    int dialect;
  } cases[] = {{"<?xml?><dorider a=\"1\"/>", xdDorider},
               {"<?xml?><ExportByZerUdaravu a=\"1\"/>", xdZerUdaravu},
               {"<?xml?><Dorider a=\"1\"/>", xdUnknown},
               {"<?xml?><plan a=\"1\"/>", xdUnknown}};
  for (const auto& c : cases) {
    TMerivanXmlFile xml;
    ASSERT_TRUE(xml.XmlParseText(c.xml));
    EXPECT_EQ(GetXmlDialect(xml.XmlDocumentElement()), c.dialect) << c.xml;
  }
  EXPECT_EQ(GetXmlDialect(nullptr), xdUnknown);
  const TXmlElementNames& d = XmlElementNames(xdDorider);
  const TXmlElementNames& z = XmlElementNames(xdZerUdaravu);
  EXPECT_EQ(d.e[2], "Schliessung");
  EXPECT_EQ(d.e[17], "Funktion");
  EXPECT_EQ(d.GroupKeyType(), 2);
  EXPECT_TRUE(d.LockViaKey());
  EXPECT_EQ(z.e[19], "CylinderPositionNumber");
  EXPECT_EQ(z.e[12], "");
  EXPECT_EQ(z.GroupKeyType(), 0);
  EXPECT_FALSE(z.LockViaKey());
}

TEST_F(XmlImport, DoriderPlan) {
  ASSERT_TRUE(ImportXmlBytes(*a.db, kDorider, 3));
  const int32_t z1 = Find(icCylinder, "Z 1");
  const int32_t z2 = Find(icCylinder, "Z 2");
  const int32_t z3 = Find(icCylinder, "Z 3");
  ASSERT_TRUE(z1 && z2 && z3);
  EXPECT_EQ(Find(icCylinder, "Z 4"), 0);  // count 0
  EXPECT_EQ(a->ReadLineField(z1, "ks"), "3");
  EXPECT_EQ(a->ReadLineField(z1, "ccnt"), "2");
  EXPECT_EQ(a->ReadLineField(z1, "ctyp"), "DZ 30/35");
  const int32_t door = Find(icDoor, "B&K 1.01");
  ASSERT_NE(door, 0);
  EXPECT_EQ(a->ReadLineField(door, "rom"), "B\xFCro");
  EXPECT_EQ(a->ReadLineField(door, "pos"), "7");
  EXPECT_TRUE(a->ReadHasLink(door, icCylinder, z1));
  // The room names the door when there is no door name; an existing door is taken.
  EXPECT_TRUE(a->ReadHasLink(oldDoor, icCylinder, z2));
  EXPECT_EQ(a->ReadLinkCount(z3, icDoor), 0);
  // The key named like the cylinder locks it; single keys have type 1, group keys 2.
  const int32_t single = Find(icKey, "Z 1");
  const int32_t group = Find(icKey, "GS A");
  ASSERT_TRUE(single && group);
  EXPECT_TRUE(a->ReadHasLink(z1, icKey, single));
  EXPECT_EQ(a->ReadLineField(single, "kt"), "1");
  EXPECT_EQ(a->ReadLineField(single, "total"), "3");
  EXPECT_EQ(a->ReadLineField(single, "cnt"), "3");
  EXPECT_EQ(a->ReadLineField(group, "kt"), "2");
  // A locking names its cylinder through the key of that name.
  const int32_t viaKey = Find(icKey, "Z 2");
  ASSERT_NE(viaKey, 0);
  EXPECT_TRUE(a->ReadHasLink(z2, icKey, group));
  EXPECT_EQ(Find(icKey, "unbekannt"), 0);
  EXPECT_NE(ui.AllText().find("Die Datei wurde verarbeitet."), std::string::npos);

  // Imported again: the totals are those of the file, not twice them.
  ASSERT_TRUE(ImportXmlBytes(*a.db, kDorider, 3));
  EXPECT_EQ(a->ReadLineField(single, "total"), "3");
  EXPECT_EQ(a->ReadLineField(z1, "ccnt"), "2");
  EXPECT_EQ(Find(icCylinder, "Z 1"), z1);
  TStation reader("R");
  ASSERT_TRUE(reader.Open(dir));
  EXPECT_EQ(reader->ReadLineField(single, "total"), "3");
}

TEST_F(XmlImport, EnglishPlanWithoutKeyTypes) {
  ASSERT_TRUE(ImportXmlBytes(*a.db, kZer, 1));
  const int32_t cyl = Find(icCylinder, "C-1");
  const int32_t key = Find(icKey, "K-1");
  ASSERT_TRUE(cyl && key);
  EXPECT_EQ(a->ReadLineField(key, "kt"), "");
  EXPECT_TRUE(a->ReadHasLink(cyl, icKey, key));
  // The locking's missing cylinder and key are created by the import pass.
  const int32_t c2 = Find(icCylinder, "C-2");
  const int32_t k2 = Find(icKey, "K-2");
  ASSERT_TRUE(c2 && k2);
  EXPECT_TRUE(a->ReadHasLink(c2, icKey, k2));
  EXPECT_TRUE(a->ReadHasLink(Find(icDoor, "Eingang"), icCylinder, cyl));
}

TEST_F(XmlImport, CheckPassChangesNothing) {
  const std::string before = File();
  const int32_t last = a->LastID;
  for (const char* xml : {kDorider, kZer}) {
    TMerivanXmlFile file;
    ASSERT_TRUE(file.XmlParseText(xml));
    TXmlImportCount count;
    ASSERT_TRUE(RunXmlImport(*a.db, file.XmlDocumentElement(), true, 1, count));
    EXPECT_GT(count.Total(), 0);
    EXPECT_EQ(File(), before);
    EXPECT_EQ(a->LastID, last);
    EXPECT_FALSE(a->Modified);
  }
}

TEST_F(XmlImport, BadFilesChangeNothing) {
  const std::string before = File();
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"  \r\n\r\n  <?xml version=\"1.0\"?><dorider/>", "Ladefehler!"},
      {"<dorider><Zylinder/></dorider>", "Ladefehler!"},
      {"<?xml version=\"1.0\"?><plan><x>1</x></plan>", "Bitte senden Sie Ihre XML-Datei"},
      {"<?xml version=\"1.0\"?><dorider><Zylinder><Schliessung><Zylinderanzahl>1"
       "</Zylinderanzahl></Schliessung></Zylinder></dorider>",
       "keine Zylinder"},
  };
  for (const auto& c : cases) {
    ui.Clear();
    EXPECT_FALSE(ImportXmlBytes(*a.db, c.bytes, 1)) << c.bytes;
    EXPECT_NE(ui.AllText().find(c.message), std::string::npos) << ui.AllText();
    EXPECT_EQ(ui.AllText().find("verarbeitet"), std::string::npos);
    EXPECT_EQ(File(), before);
  }
  // A byte-order mark may stand before the declaration.
  EXPECT_TRUE(ImportXmlBytes(*a.db, "\xEF\xBB\xBF" + std::string(kZer), 1));
}

TEST_F(XmlImport, RefusedWhileAnotherStationHoldsARecord) {
  ASSERT_TRUE(b->LockItem(oldDoor, false, 0));
  const std::string before = File();
  EXPECT_FALSE(ImportXmlBytes(*a.db, kDorider, 1));
  ASSERT_GE(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, MultiItemsDBTextFmt(9, "B"));
  EXPECT_NE(ui.AllText().find("Die XML-Datei wurde nicht importiert."), std::string::npos);
  EXPECT_EQ(File(), before);
  EXPECT_EQ(Find(icCylinder, "Z 1"), 0);
}

namespace {

// Single keys of locking system 3 with their piece counts, in this order.
std::string SingleKeys(const std::vector<std::pair<const char*, const char*>>& keys) {
  std::string xml = "<?xml version=\"1.0\"?><dorider><Schluessel>";
  for (const auto& [name, pieces] : keys)
    xml += std::string("<Einzelschluessel><SchluesselNummer>") + name +
           "</SchluesselNummer><Anzahl>" + pieces + "</Anzahl></Einzelschluessel>";
  return xml + "</Schluessel></dorider>";
}

// The refusal of key "S 1" with three pieces out: a total below them, or no count ("").
std::string Refusal(const std::string& total) {
  const std::string key = "Schl\xFCssel \"S 1\": Die Gesamtanzahl \"";
  if (total.front() == '-') return key + total + "\" ist keine g\xFCltige Anzahl.";
  return key + total +
         "\" ist kleiner als die Zahl der Exemplare, die nicht verf\xFCgbar sind (ausgegeben, "
         "verloren, defekt): 3";
}

}  // namespace

// Five pieces, three of them out: a total of the file at or above the three moves the stock
// by the difference; below them (or no count) the file is refused whole, naming the element,
// the key and why, and the store file stays byte for byte.
TEST_F(XmlImport, AKeyTotalBelowThePiecesOutRefusesTheFile) {
  const int32_t key = a->NewNamedRecord(icKey, "S 1", "");
  a->SetField(key, fkKeySystem, "3");
  a->SetField(key, fkTotal, "5");
  a->SetField(key, fkStock, "2");
  ASSERT_TRUE(a->Commit());
  const struct {
    std::vector<std::pair<const char*, const char*>> keys;
    const char* total;  // after the import; nullptr: refused
    const char* stock;
    const char* where;  // the refusal's first line
    const char* why;    // the refused total
  } cases[] = {
      {{{"S 0", "1"}, {"s 1", "6"}}, "6", "3", nullptr, nullptr},
      {{{"S 1", "3"}}, "3", "0", nullptr, nullptr},
      {{{"S 1", "1"}, {"S 1", "2"}}, "3", "0", nullptr, nullptr},  // the elements add up
      {{{"S 0", "1"}, {"S 1", "2"}}, nullptr, nullptr, "Nr. 2", "2"},
      {{{"S 1", "1"}, {"S 0", "4"}, {"S 1", "1"}}, nullptr, nullptr, "Nr. 3", "2"},
      {{{"S 1", "-4"}}, nullptr, nullptr, "Nr. 1", "-4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.back().second);
    {
      TStoreWrite w(*a.db, {key});
      ASSERT_TRUE(w.Ok());
      a->SetField(key, fkTotal, "5");
      a->SetField(key, fkStock, "2");
      ASSERT_TRUE(w.Commit());
    }
    const std::string before = File();
    const int32_t last = a->LastID;
    const std::string xml = SingleKeys(c.keys);
    ui.Clear();
    EXPECT_EQ(ImportXmlBytes(*a.db, xml, 3), c.total != nullptr);
    if (c.total) {
      EXPECT_EQ(a->ReadLineField(key, fkTotal), c.total);
      EXPECT_EQ(a->ReadLineField(key, fkStock), c.stock);
      EXPECT_NE(ui.AllText().find("Die Datei wurde verarbeitet."), std::string::npos);
      continue;
    }
    const std::string told = std::string("Fehler im Element <Einzelschluessel> ") + c.where + "\r" +
                             Refusal(c.why) + "\r\rDie XML-Datei wurde nicht importiert.";
    ASSERT_EQ(ui.messages.size(), 1u) << ui.AllText();
    EXPECT_EQ(ui.messages[0].text, told);
    EXPECT_EQ(File(), before);
    EXPECT_EQ(a->LastID, last);

    // The import pass judges the store as it finds it and refuses alike (another station
    // may have issued pieces since the check).
    TMerivanXmlFile file;
    ASSERT_TRUE(file.XmlParseText(xml));
    TXmlImportCount count;
    EXPECT_FALSE(RunXmlImport(*a.db, file.XmlDocumentElement(), false, 3, count));
    EXPECT_EQ(count.refusal, told.substr(0, told.find("\r\r")));
    EXPECT_EQ(File(), before);
    TStation reader("R");
    ASSERT_TRUE(reader.Open(dir));
    EXPECT_EQ(reader->ReadLineField(key, fkTotal), "5");
    EXPECT_EQ(reader->ReadLineField(key, fkStock), "2");
  }
}
