// The program as a user meets it in English: started in the language an earlier run chose in
// the "Sprache" menu (the setting "Lng"), and switched there both ways while it runs. Every
// step is a click or a key on the real widgets; what the windows show is read back from them.
// TESSARO_AUTOMATION_SHOTS names a folder that keeps the pictures, at 800x600, in both
// languages.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/CommandNames.h"
#include "app/FrameLoginUnit.h"
#include "app/LinkingFrameUnit.h"
#include "app/ListingFrameUnit.h"
#include "app/MainFormUnit.h"
#include "automation/ClicksScenario.h"
#include "basic/BasicsUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "data/FieldCatalogueUnit.h"
#include "data/HistoryUnit.h"
#include "data/IniUnit.h"
#include "data/MandantUnit.h"
#include "data/RemarkTextUnit.h"
#include "import/widgets/ImportUnit.h"
#include "program/ProgramRoot.h"
#include "program/ProgramWindowsSupport.h"
#include "views/ChangeLogUnit.h"
#include "views/FindFormUnit.h"
#include "views/FrameDoorsUnit.h"
#include "views/FrameHistoryUnit.h"
#include "views/FrameKeysUnit.h"
#include "views/FrameTransferUnit.h"
#include "data/HolderUnit.h"
#include "views/FramePersons2Unit.h"
#include "views/MemFormUnit.h"
#include "views/RelationsUnit.h"
#include "views/SettingsUnit.h"

namespace {

// The screen of the smallest workstation.
void ShowAt800x600(QWidget& window) {
  window.setMinimumSize(0, 0);
  window.resize(800, 600);
  window.show();
  hand::Settle();
}

// Kept as "<name>.png" in the folder TESSARO_AUTOMATION_SHOTS names, to look at.
void KeepPicture(QWidget& window, const std::string& name) {
  const char* folder = std::getenv("TESSARO_AUTOMATION_SHOTS");
  if (!folder || !*folder) return;
  const std::string file = std::string(folder) + "/" + name + ".png";
  EXPECT_TRUE(window.grab().save(QString::fromStdString(file))) << file;
}

// The menu entry `command` of the menu `menu` of the menu bar, chosen by a hand.
bool ChooseCommand(TTessaroForm& form, const char* menu, const char* command) {
  return hand::ChooseMenuEntry(form.MainMenu1, form.findChild<QMenu*>(menu),
                               form.MenuItem(command));
}

// The entry `command` of the submenu `submenu` of the menu `menu`, chosen by a hand.
bool ChooseSubmenuCommand(TTessaroForm& form, const char* menu, const char* submenu,
                          const char* command) {
  QMenu* sub = form.findChild<QMenu*>(submenu);
  return sub && hand::ChooseMenuEntry(form.MainMenu1, form.findChild<QMenu*>(menu),
                                      form.MenuItem(command), sub);
}

std::string Header(const QTableWidget* grid, int column) {
  const QTableWidgetItem* item = grid->horizontalHeaderItem(column);
  return item ? FromQString(item->text()) : std::string();
}

std::string Cell(const QAbstractItemModel* model, int row, int column) {
  return FromQString(model->data(model->index(row, column)).toString());
}

// The texts among `texts` that are texts of the language `from` that the language file has
// another text in `to` for: what `to` still shows of `from`.
std::string Leftovers(const tMLSystem& ml, const std::vector<std::string>& texts,
                      const std::string& to) {
  const std::string from = to == "EN" ? "DE" : "EN";
  std::string list;
  for (const std::string& text : texts) {
    int grade = mlgNone;
    const std::string other = ml.TranslateText(text, from, to, grade);
    if (grade < mlgNoCase || other == text) continue;
    ml.TranslateText(text, to, from, grade);
    if (grade < mlgNoCase) list += "\n  \"" + text + "\"";
  }
  return list;
}

// The change log of the month opened by hand from the menu; `look` sees it while it is open,
// then its button closes it. False when it did not come up.
bool LookAtChangeLog(TTessaroForm& form, const std::function<void(TChangeLogForm&)>& look) {
  bool shown = false;
  QueueDialogDriver([&](QDialog& dialog) {
    auto* log = dynamic_cast<TChangeLogForm*>(&dialog);
    ASSERT_NE(log, nullptr);
    shown = true;
    look(*log);
    hand::Click(log->CloseBtn);
  });
  return ChooseCommand(form, "Transfer1", kMenuChangeLog1) && shown;
}

// Each field caption of the change log's rows (columns 4, 6, ...) with its row and column.
void ForEachFieldCaption(const QAbstractItemModel* model,
                         const std::function<void(int, int, const std::string&)>& each) {
  for (int row = 0; row < model->rowCount(); ++row)
    for (int col = 4; col + 1 < model->columnCount(); col += 2) {
      const std::string caption = Cell(model, row, col);
      if (!caption.empty()) each(row, col, caption);
    }
}

// The main window logged in as the program starts it when an earlier run chose English in
// the language menu; the field catalogue shipped with the program read on first use, after
// the start (as the program reads the one beside it).
struct TEnglishStart {
  TShippedLanguage shipped;
  TLoggedInWindow window;
  explicit TEnglishStart(const std::function<void(TStoreMaker&)>& fill = nullptr)
      : window([&fill](TStoreMaker& maker) {
          EXPECT_TRUE(WriteSetting(kSettingsProgramLevel, "Lng", "EN"));
          if (fill) fill(maker);
        }) {
    ResetFieldCatalogue();
    EXPECT_TRUE(
        LoadFieldCatalogue(false, std::string(TESSARO_RESOURCE_DIR) + "/System/Fields.csv"));
    ShowAt800x600(*window.form);
  }
  ~TEnglishStart() {
    window.form->hide();
    ResetFieldCatalogue();
  }
  TTessaroForm& Form() { return *window.form; }
};

template <class TView>
TView* ViewOnPage(TTessaroForm& form, int page) {
  return form.PageControl->widget(page)->findChild<TView*>();
}

// ---------------------------------------------------------------------------------------
// The doors view

struct TDoorIds {
  int32_t entrance = 0, store = 0;
};

TEST(EnglishStart, TheDoorsViewSpeaksTheLanguageChosenAtStartAndFollowsTheSwitch) {
  TDoorIds ids;
  TEnglishStart start([&ids](TStoreMaker& maker) {
    TMiniDB& db = maker.db;
    const int32_t house = db.NewNamedRecord(icBuilding, "Haus A", "");
    ids.entrance = db.NewNamedRecord(icDoor, "Eingang", "");
    db.SetField(ids.entrance, "flr", "EG");
    db.AddLinkBoth(ids.entrance, house, icBuilding, icDoor);
    const int32_t key = db.NewNamedRecord(icKey, "K1", "");
    db.SetField(key, "cnt", "2");
    db.SetField(key, "total", "3");
    db.AddLinkBoth(key, ids.entrance, icDoor, icKey);
    // A door with two cylinders shows them in a grid of their own.
    ids.store = db.NewNamedRecord(icDoor, "Lager", "");
    for (const char* name : {"Z1", "Z2"})
      db.AddLinkBoth(ids.store, db.NewNamedRecord(icCylinder, name, ""), icCylinder, icDoor);
    db.Commit();
  });
  TTessaroForm& form = start.Form();
  const tMLSystem& ml = start.shipped.ml;
  ASSERT_EQ(ml.CurrentLanguage(), "EN");
  ASSERT_TRUE(hand::ClickTab(form, pgDoors));
  auto* doors = ViewOnPage<TFrameDoors>(form, pgDoors);
  ASSERT_NE(doors, nullptr);
  auto clickDoor = [&](int32_t id) {
    TListingFrame* listing = doors->ListingFrame;
    ASSERT_TRUE(
        hand::ClickRow(listing->ListBox, listing->Model->index(listing->Model->RowOfId(id))));
    ASSERT_EQ(doors->CurrentId, id);
  };

  struct TExpected {
    const char* language;
    std::string floorPlan, keysTitle, countTitle, personsTitle, systemTitle;
  };
  const TExpected languages[] = {
      {"EN", "Floor plan", " matching keys", " Stock", " persons with access", " Locking system"},
      {"DE", "Grundriss", " passende Schl\xFCssel", " Bestand", " zutrittsberechtigte Personen",
       " Schlie\xDF"
       "anlage"},
      {"EN", "Floor plan", " matching keys", " Stock", " persons with access", " Locking system"},
  };
  bool first = true;
  for (const TExpected& expected : languages) {
    const std::string in = expected.language;
    if (!first) ChooseLanguage(form, in == "EN" ? "English" : "Deutsch (German)");
    ASSERT_EQ(ml.CurrentLanguage(), in);
    if (first) clickDoor(ids.entrance);
    EXPECT_EQ(FromQString(doors->FloorPlanBtn->text()), expected.floorPlan) << in;
    EXPECT_EQ(Header(doors->KeysGrid, 0), expected.keysTitle) << in;
    EXPECT_EQ(Header(doors->KeysGrid, 1), expected.countTitle) << in;
    EXPECT_EQ(Header(doors->KeysGrid, 2), expected.personsTitle) << in;
    EXPECT_EQ(FromQString(doors->KeysGrid->item(0, 1)->text()), " 2 /  3") << in;
    // Nothing of the other language is left anywhere in the window.
    EXPECT_EQ(NotYetIn(ml, &form, in == "EN" ? "DE" : "EN", in.c_str()), "") << in;
    if (first) KeepPicture(form, "doors-" + in);
    first = false;
  }
  // The door with two cylinders, clicked in English and after the switch to German.
  clickDoor(ids.store);
  ASSERT_TRUE(doors->MultiCylsGrid->isVisible());
  EXPECT_EQ(Header(doors->MultiCylsGrid, 1), " Locking system");
  EXPECT_EQ(Header(doors->MultiCylsGrid, 0), " Cylinder");
  KeepPicture(form, "doors-cylinders-EN");
  ChooseLanguage(form, "Deutsch (German)");
  EXPECT_EQ(Header(doors->MultiCylsGrid, 1), " Schlie\xDF"
                                             "anlage");
  EXPECT_EQ(Header(doors->MultiCylsGrid, 0), " Zylinder");
  EXPECT_EQ(NotYetIn(ml, &form, "EN", "DE"), "");
  KeepPicture(form, "doors-cylinders-DE");
  clickDoor(ids.entrance);
  KeepPicture(form, "doors-DE");
}

// ---------------------------------------------------------------------------------------
// The texts the code sets: grids, captions, counts, the language menu's mark, the persons tab

// The entries of the "Sprache" menu that carry a check mark, looked at as a hand does: the
// menu opened by a click on its title and closed again with Escape.
std::string CheckedLanguages(TTessaroForm& form) {
  QMenuBar* bar = form.MainMenu1;
  QMenu* menu = form.Language1;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) return "(menu not open)";
  std::string checked;
  for (QAction* a : menu->actions())
    if (a->isChecked()) checked += FromQString(a->text()) + ";";
  QTest::keyClick(menu, Qt::Key_Escape);
  hand::Settle();
  return checked;
}

std::vector<std::string> Headers(const QTableWidget* grid) {
  std::vector<std::string> titles;
  for (int c = 0; c < grid->columnCount(); ++c) titles.push_back(Header(grid, c));
  return titles;
}

std::vector<std::string> Column(const QTableWidget* grid, int column) {
  std::vector<std::string> cells;
  for (int row = 0; row < grid->rowCount(); ++row)
    cells.push_back(grid->item(row, column) ? FromQString(grid->item(row, column)->text()) : "");
  return cells;
}

// Started in English with the persons term Setup writes beside the program ("Mitarbeiter"):
// a person holding a piece of the key "S03 Hausmeister", another piece of it defective.
// The grids, the history's caption and count, the language menu's mark and the persons tab
// are looked at once in the language of the start, then after each switch by the menu
// without anything shown anew: each follows at once.
TEST(EnglishStart, TheTextsTheCodeSetsFollowTheLanguageBothWays) {
  int32_t person = 0, key = 0;
  TEnglishStart start([&person, &key](TStoreMaker& maker) {
    EXPECT_TRUE(WriteSetting(kSettingsProgramLevel, "PersonsTerm", "Mitarbeiter"));
    TMiniDB& db = maker.db;
    person = db.NewNamedRecord(icPerson, "Meier", "");
    key = db.NewNamedRecord(icKey, "S03", "Hausmeister");
    db.SetField(key, fkTotal, "3");
    db.SetField(key, fkStock, "1");
    THolderBooking issued;
    issued.owner = {okPerson, person};
    issued.delta = 1;
    issued.date = PackDate(2024, 3, 5);
    issued.deadline = PackDate(2024, 9, 30);
    issued.identifier = "K-7";
    EXPECT_TRUE(BookHolderChange(db, key, issued));
    THolderBooking defect;
    defect.owner = {okDefective, 0};
    defect.delta = 1;
    defect.date = PackDate(2024, 4, 2);
    EXPECT_TRUE(BookHolderChange(db, key, defect));
    db.Commit();
  });
  TTessaroForm& form = start.Form();
  const tMLSystem& ml = start.shipped.ml;
  ASSERT_EQ(ml.CurrentLanguage(), "EN");
  auto* persons = ViewOnPage<TFramePersons2>(form, pgPersons);
  auto* keys = ViewOnPage<TFrameKeys>(form, pgKeys);
  TFrameHistory* history = HistoryFrame();
  ASSERT_TRUE(persons && keys && history);
  // A line of the key's history, as this station writes one.
  ASSERT_TRUE(History().New(icKey, key, GlueDB()->GetDisplayName(key), "1"));
  ASSERT_TRUE(History().Flush());

  struct TExpected {
    const char* language;
    const char* menuEntry;  // the entry that switches to it
    std::vector<std::string> heldTitles;
    std::string defective, caption, count, personsTab;
  };
  const TExpected english{"EN",
                          "English",
                          {"Key", "ID", "System", "Qty", "Issued on", "Deadline"},
                          "Defect",
                          "Key S03 [Hausmeister]",
                          "Info: this list shows 1 entries",
                          "Employees"};
  const TExpected german{"DE",
                         "Deutsch (German)",
                         {"Schl\xFCssel", "Kenn", "Anlage", "Anz", "Ausgabe", "Frist"},
                         "Defekt",
                         "Schl\xFCssel S03 [Hausmeister]",
                         "Info: In dieser Liste werden 1 Eintr\xE4ge angezeigt",
                         "Mitarbeiter"};
  // Started in English, switched to German and back.
  const TExpected languages[] = {english, german, english};
  // A page chosen by its tab; on the first visit the record clicked in the page's list.
  bool first = true;
  auto visit = [&form, &first](int page, TListingFrame* listing, int32_t id) {
    ASSERT_TRUE(hand::ClickTab(form, page));
    if (!first) return;
    ASSERT_TRUE(
        hand::ClickRow(listing->ListBox, listing->Model->index(listing->Model->RowOfId(id))));
  };
  for (const TExpected& expected : languages) {
    const std::string in = expected.language;
    if (!first) ChooseLanguage(form, expected.menuEntry);
    ASSERT_EQ(ml.CurrentLanguage(), in);
    EXPECT_EQ(CheckedLanguages(form), std::string(expected.menuEntry) + ";") << in;
    EXPECT_EQ(FromQString(form.PageControl->tabText(pgPersons)), expected.personsTab) << in;

    // The persons view: the key the person holds, in the grid of holdings.
    visit(pgPersons, persons->ListingFrame, person);
    ASSERT_EQ(persons->CurrentId, person);
    EXPECT_EQ(Headers(persons->KeyGrid), expected.heldTitles) << in;
    EXPECT_EQ(Column(persons->KeyGrid, 1), std::vector<std::string>{"K-7"}) << in;
    KeepPicture(form, "held-keys-" + in);

    // The keys view: the holders, the defective piece among them.
    visit(pgKeys, keys->ListingFrame, key);
    ASSERT_EQ(keys->CurrentId, key);
    const std::vector<std::string> holders = Column(keys->OwnersGrid, 0);
    EXPECT_NE(std::find(holders.begin(), holders.end(), expected.defective), holders.end())
        << in << ": " << ::testing::PrintToString(holders);
    KeepPicture(form, "holders-" + in);

    // The key's history, opened from the keys view: its caption and its count.
    if (first) {
      ASSERT_TRUE(hand::Click(keys->JournalBtn));
      history->WaitComplete();
    } else {
      ASSERT_TRUE(hand::ClickTab(form, pgHistory));
    }
    ASSERT_EQ(form.PageControl->currentIndex(), pgHistory);
    EXPECT_EQ(FromQString(history->CaptionLabel->text()), expected.caption) << in;
    EXPECT_EQ(FromQString(history->StatusLabel->text()), expected.count) << in;
    KeepPicture(form, "history-" + in);
    first = false;
  }
}

// ---------------------------------------------------------------------------------------
// The main window's caption

TEST(LanguageMenu, TheMainWindowsCaptionFollowsTheSwitchBothWays) {
  TShippedLanguage shipped;
  TLoginEnv env;
  {
    TStoreMaker maker(env.Data());
    const int32_t admin = maker.User("Admin", "A");
    maker.db.SetField(admin, fkRights, maker.Rights(admin, "2222222222222"));
    maker.db.Commit();
  }
  // A client of the data root besides it: the login offers the data root itself as the
  // client "Original-Datenbank".
  TMandantInfoRec north;
  north.Name = "Nord";
  north.Title = "Werk Nord";
  north.DataFolder = "nord";
  ASSERT_TRUE(AddClient(north, 0));
  ResetMainFormRegistries();
  InstallProgramUnits();
  auto form = std::make_unique<TTessaroForm>();
  ShowAt800x600(*form);
  form->GuiStartTimerTimer();
  hand::Settle();
  TFrameLogin& login = *form->FrameLogin;
  ASSERT_TRUE(login.ClientChoiceVisible());
  QTableWidget* clients = login.MandantGrid;
  int root = -1;
  for (int row = 0; row < clients->rowCount(); ++row)
    for (int col = 0; col < clients->columnCount(); ++col)
      if (clients->item(row, col) &&
          clients->item(row, col)->text().trimmed() == QStringLiteral("Original-Datenbank"))
        root = row;
  ASSERT_GE(root, 0);
  ASSERT_TRUE(hand::ClickRow(clients, clients->model()->index(root, 0), true));
  ASSERT_FALSE(login.ClientChoiceVisible());
  ASSERT_TRUE(hand::PickFromCombo(login.LoginNameCombo, "Admin"));
  hand::TypeInto(login.LoginPWEd, "A");
  ASSERT_TRUE(hand::Click(login.LoginOkBtn));
  ASSERT_TRUE(Session().LoggedIn);

  const std::string german = "Tessaro  -  Schl\xFCsselverwaltung  -  Original-Datenbank";
  const std::string english = "Tessaro  -  Key management  -  Original database";
  EXPECT_EQ(FromQString(form->windowTitle()), german);
  ChooseLanguage(*form, "English");
  EXPECT_EQ(FromQString(form->windowTitle()), english);
  ChooseLanguage(*form, "Deutsch (German)");
  EXPECT_EQ(FromQString(form->windowTitle()), german);

  form->hide();
  form.reset();
  ResetMainFormRegistries();
  ResetWinGlue();
}

// Started in English, the caption is English from the start.
TEST(EnglishStart, TheMainWindowsCaptionIsEnglish) {
  TEnglishStart start;
  EXPECT_EQ(FromQString(start.Form().windowTitle()), "Tessaro  -  Key management");
}

// ---------------------------------------------------------------------------------------
// The field catalogue's captions, the wording, the remarks: records made by hand

struct TByHand {
  int32_t person = 0, key = 0;
};

// A person with a remark of two lines, one with a comma, one with quotes, and a key of three
// pieces, each made in its view by clicks and keys.
TByHand MakeByHand(TTessaroForm& form) {
  TByHand made;
  auto* persons = ViewOnPage<TFramePersons2>(form, pgPersons);
  EXPECT_TRUE(persons && hand::ClickTab(form, pgPersons));
  if (!persons) return made;
  hand::Click(persons->NewBtn);
  hand::TypeInto(persons->MaNameEd, "Meier");
  persons->MaRemMemo->setFocus();
  QTest::keyClicks(persons->MaRemMemo, QStringLiteral("eine Bemerkung, mit Komma"));
  QTest::keyClick(persons->MaRemMemo, Qt::Key_Return);
  QTest::keyClicks(persons->MaRemMemo, QStringLiteral("mit \"Zitat\""));
  hand::Click(persons->SaveBtn);
  made.person = persons->CurrentId;
  EXPECT_FALSE(persons->Editing);

  auto* keys = ViewOnPage<TFrameKeys>(form, pgKeys);
  EXPECT_TRUE(keys && hand::ClickTab(form, pgKeys));
  if (!keys) return made;
  hand::Click(keys->NewBtn);
  hand::TypeInto(keys->KeyNameEd, "K9");
  hand::TypeInto(keys->KeyTotalEd, "3");
  hand::Click(keys->SaveBtn);
  made.key = keys->CurrentId;
  EXPECT_FALSE(keys->Editing);
  return made;
}

// The relations window's four field lists and its column titles, and the change log's field
// captions, in the language of the moment: English from the start, German after the switch.
TEST(EnglishStart, TheFieldCataloguesCaptionsFollowTheLanguage) {
  TEnglishStart start;
  TTessaroForm& form = start.Form();
  const tMLSystem& ml = start.shipped.ml;
  const TByHand made = MakeByHand(form);
  ASSERT_NE(made.person, 0);
  ASSERT_NE(made.key, 0);
  const std::string remark = RemarkToStored("eine Bemerkung, mit Komma\nmit \"Zitat\"");
  ASSERT_EQ(GlueDB()->ReadLineField(made.person, fkRemark), remark) << "stored as comma text";

  struct TExpected {
    const char* language;
    std::string keyName, place, total, personName, remark;
    std::vector<std::string> lists;  // the titles of the four lists
  };
  const TExpected languages[] = {
      {"EN",
       "Name (key)",
       "Place in the cabinet",
       "Total count",
       "Name (person)",
       "Remark",
       {"Keys", "Holders", "Cylinders", "Doors"}},
      {"DE",
       "Name (Schl\xFCssel)",
       "Platz im Schrank",
       "Gesamtanzahl",
       "Name (Person)",
       "Bemerkung",
       {"Schl\xFCssel", "Besitzer", "Zylinder", "T\xFCren"}},
  };
  for (const TExpected& expected : languages) {
    const std::string in = expected.language;
    if (in == "DE") ChooseLanguage(form, "Deutsch (German)");
    ASSERT_EQ(ml.CurrentLanguage(), in);

    // The relations window: every field of the four lists, ticked by a click, gives a column.
    bool related = false;
    QueueDialogDriver([&](QDialog& dialog) {
      auto* relations = dynamic_cast<TRelationsForm*>(&dialog);
      ASSERT_NE(relations, nullptr);
      related = true;
      std::vector<std::string> lists;
      for (QCheckBox* check : {relations->KeysCheck, relations->PersCheck, relations->CylsCheck,
                               relations->DoorsCheck})
        lists.push_back(FromQString(check->text()));
      EXPECT_EQ(lists, expected.lists) << in;
      std::vector<std::string> fields;
      for (QListWidget* list : {relations->KeysCheckBox, relations->PersCheckBox,
                                relations->CylsCheckBox, relations->DoorsCheckBox})
        for (int row = 0; row < list->count(); ++row)
          fields.push_back(FromQString(list->item(row)->text()));
      EXPECT_EQ(Leftovers(ml, fields, in), "") << in;
      auto has = [&](const std::string& text) {
        return std::find(fields.begin(), fields.end(), text) != fields.end();
      };
      for (const std::string& field :
           {expected.keyName, expected.place, expected.total, expected.personName})
        EXPECT_TRUE(has(field)) << in << ": " << field;
      QListWidget* keyFields = relations->KeysCheckBox;
      for (int row = 0; row < keyFields->count(); ++row)
        if (FromQString(keyFields->item(row)->text()) == expected.place) {
          // The tick of a check list item: a click on its box.
          const QRect rect = keyFields->visualItemRect(keyFields->item(row));
          QTest::mouseClick(keyFields->viewport(), Qt::LeftButton, {},
                            QPoint(rect.left() + rect.height() / 2, rect.center().y()));
          EXPECT_EQ(keyFields->item(row)->checkState(), Qt::Checked) << in;
        }
      hand::Click(relations->StartBtn);
      std::vector<std::string> titles;
      for (int c = 0; c < relations->Model->columnCount(); ++c)
        titles.push_back(FromQString(
            relations->Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
      EXPECT_NE(std::find(titles.begin(), titles.end(), expected.place), titles.end()) << in;
      EXPECT_EQ(Leftovers(ml, titles, in), "") << in;
      KeepPicture(dialog, "relations-" + in);
      hand::Click(relations->EscBtn);
    });
    ASSERT_TRUE(ChooseCommand(form, "Edit1", kMenuRelations1));
    EXPECT_TRUE(related) << in;

    // The change log of the month: the key's and the person's fields by their captions, the
    // remark as its text.
    EXPECT_TRUE(LookAtChangeLog(form, [&](TChangeLogForm& log) {
      const QAbstractItemModel* model = log.Model;
      std::vector<std::string> captions;
      std::string total, remarkShown;
      ForEachFieldCaption(model, [&](int row, int col, const std::string& caption) {
        captions.push_back(caption);
        if (Cell(model, row, 3) == " K9" && caption == expected.total)
          total = Cell(model, row, col + 1);
        if (Cell(model, row, 3) == " Meier" && caption == expected.remark)
          remarkShown = Cell(model, row, col + 1);
      });
      EXPECT_EQ(total, " 3") << in;
      EXPECT_EQ(remarkShown, " eine Bemerkung, mit Komma mit \"Zitat\"") << in;
      EXPECT_EQ(Leftovers(ml, captions, in), "") << in;
      KeepPicture(log, "changelog-" + in);
    })) << in;
  }
  EXPECT_EQ(PendingDialogDrivers(), 0);
}

// A check box ticked as a hand does: a click on its box.
void Tick(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
  hand::Settle();
}

// The settings changed by hand in the settings dialog: the minimum stock of keys ticked, the
// client's name, branch and running number typed into its dialog, the printer choice and
// the preview of the logged-in user saved. The change log of the month then names every
// field of the settings record and of the user's record by a caption of the language of the
// moment, in English from the start and in German after the switch; no stored key shows.
TEST(EnglishStart, TheChangeLogNamesTheSettingsFieldsInTheLanguage) {
  TEnglishStart start;
  TTessaroForm& form = start.Form();
  const tMLSystem& ml = start.shipped.ml;
  bool set = false;
  QueueDialogDriver([&](QDialog& dialog) {
    auto* settings = dynamic_cast<TSettingsForm*>(&dialog);
    ASSERT_NE(settings, nullptr);
    QListWidget* pages = settings->ListBox;
    auto page = [pages](int row) { hand::ClickRow(pages, pages->model()->index(row, 0)); };
    page(0);
    Tick(settings->MinStoreKeysCheck);
    QueueDialogDriver([&](QDialog& inner) {
      auto* client = dynamic_cast<TMandantForm*>(&inner);
      ASSERT_NE(client, nullptr);
      hand::TypeInto(client->TitleEd, "Werk Nord");
      hand::TypeInto(client->BranchEd, "7");
      hand::TypeInto(client->SeqNrEd, "100");
      hand::Click(client->SaveBtn);
    });
    ASSERT_TRUE(hand::Click(settings->MandantBtn));
    page(2);
    ASSERT_TRUE(
        hand::PickFromCombo(settings->SettingsPrinterdialogCombo,
                            FromQString(settings->SettingsPrinterdialogCombo->itemText(2))));
    Tick(settings->SettingPrintPreviewCheckbox);
    ASSERT_TRUE(hand::Click(settings->SettingPrinterSaveBtn));
    hand::Click(settings->CloseBtn);
    set = true;
  });
  ASSERT_TRUE(ChooseCommand(form, "Edit1", kMenuSettings1));
  ASSERT_TRUE(set);
  const int32_t settingsRecord = GlueDB()->FindOrCreateSingleton(false);
  ASSERT_NE(settingsRecord, 0);
  ASSERT_EQ(GlueDB()->GetField(settingsRecord, "MinStkKeys"), "1");
  ASSERT_EQ(GlueDB()->GetField(settingsRecord, "FormSeqNo"), "99");

  struct TExpected {
    const char* language;
    std::vector<std::string> captions;  // the settings record's, then the user's
  };
  const TExpected languages[] = {
      {"EN",
       {"Minimum stock of keys", "Name of the client", "Branch", "Last running number issued",
        "when to show the printer choice", "Preview"}},
      {"DE",
       {"Mindest-Bestand bei Schl\xFCsseln", "Bezeichnung des Mandanten", "Filiale",
        "zuletzt vergebene Laufnummer", "wann Auswahldialog zeigen", "Vorschau"}},
  };
  for (const TExpected& expected : languages) {
    const std::string in = expected.language;
    if (in == "DE") ChooseLanguage(form, "Deutsch (German)");
    ASSERT_EQ(ml.CurrentLanguage(), in);
    EXPECT_TRUE(LookAtChangeLog(form, [&](TChangeLogForm& log) {
      const QAbstractItemModel* model = log.Model;
      const std::string settingsClass = " " + ClassCaption(icSettings, false);
      const std::string userClass = " " + ClassCaption(icUser, false);
      std::vector<std::string> captions;
      std::string unknown;
      ForEachFieldCaption(model, [&](int row, int, const std::string& caption) {
        const std::string cls = Cell(model, row, 2);
        if (cls != settingsClass && cls != userClass) return;
        if (std::find(captions.begin(), captions.end(), caption) == captions.end())
          captions.push_back(caption);
        // A caption is a text of the language file in the language of the moment.
        int grade = mlgNone;
        ml.TranslateText(caption, in, in == "EN" ? "DE" : "EN", grade);
        if (grade < mlgNoCase) unknown += "\n  \"" + caption + "\"";
      });
      for (const std::string& caption : expected.captions)
        EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end())
            << in << ": " << caption << " among " << ::testing::PrintToString(captions);
      EXPECT_EQ(unknown, "") << in;
      KeepPicture(log, "changelog-settings-" + in);
    })) << in;
  }
  EXPECT_EQ(PendingDialogDrivers(), 0);
}

// The table import's field lists show the catalogue's captions in the language of the
// moment, also when the dialog, kept between openings, was filled in the other language.
TEST(EnglishStart, TheTableImportsFieldListsFollowTheLanguage) {
  TEnglishStart start;
  TTessaroForm& form = start.Form();
  const std::string table = start.window.env.dir.File("keys.csv");
  WriteAllBytes(table, "Schl\xFCssel;Anzahl\r\nS1;2\r\n");
  struct TExpected {
    const char* language;
    std::string keys, keyName, place;
  };
  const TExpected languages[] = {
      {"EN", "Keys", "Name (key)", "Place in the cabinet"},
      {"DE", "Schl\xFCssel", "Name (Schl\xFCssel)", "Platz im Schrank"},
  };
  for (const TExpected& expected : languages) {
    const std::string in = expected.language;
    if (in == "DE") ChooseLanguage(form, "Deutsch (German)");
    bool shown = false;
    QueueDialogDriver([&](QDialog& dialog) {
      auto* import = dynamic_cast<TImportForm*>(&dialog);
      ASSERT_NE(import, nullptr);
      shown = true;
      // Filled by hand in English: the keys, their name field taken into the mapping.
      if (in == "EN") {
        ASSERT_TRUE(hand::PickFromCombo(import->TableContentCombo, expected.keys));
        QListWidget* stock = import->StockBox;
        const QList<QListWidgetItem*> name =
            stock->findItems(ToQString(expected.keyName), Qt::MatchExactly);
        ASSERT_EQ(name.size(), 1);
        ASSERT_TRUE(hand::ClickRow(stock, stock->indexFromItem(name.front())));
        ASSERT_TRUE(hand::Click(import->AddBtn));
        // A table opened: its caption row names the mapped field.
        QueueDialogDriver([&](QDialog& dialog) {
          auto* files = dynamic_cast<QFileDialog*>(&dialog);
          ASSERT_NE(files, nullptr);
          files->selectFile(ToQString(table));
          dialog.accept();
        });
        ASSERT_TRUE(hand::Click(import->OpenBtn));
        EXPECT_EQ(Cell(import->Grid->model(), 0, 0), " " + expected.keyName);
      }
      EXPECT_EQ(FromQString(import->TableContentCombo->currentText()), expected.keys) << in;
      std::vector<std::string> stock, mapped;
      for (int row = 0; row < import->StockBox->count(); ++row)
        stock.push_back(FromQString(import->StockBox->item(row)->text()));
      for (int row = 0; row < import->GoodBox->count(); ++row)
        mapped.push_back(FromQString(import->GoodBox->item(row)->text()));
      EXPECT_NE(std::find(stock.begin(), stock.end(), expected.place), stock.end()) << in;
      EXPECT_EQ(mapped, std::vector<std::string>{expected.keyName}) << in;
      EXPECT_EQ(Leftovers(start.shipped.ml, stock, in), "") << in;
      KeepPicture(dialog, "import-" + in);
      auto* file = qobject_cast<QMenu*>(import->Close1->parent());
      ASSERT_NE(file, nullptr);
      ASSERT_TRUE(hand::ChooseMenuEntry(import->MainMenu, file, import->Close1));
    });
    ASSERT_TRUE(ChooseSubmenuCommand(form, "File1", "Import1", kMenuImportNew1));
    EXPECT_TRUE(shown) << in;
  }
  EXPECT_EQ(PendingDialogDrivers(), 0);
}

// One wording: the menu's "Advanced search ..." is the dialog's title; "Select all" beside
// "Select none"; the remembered records and the search's hits name every class in the
// singular; the search shows a remark's text where it found the term. In English from the
// start, then in German after the switch.
TEST(EnglishStart, OneWordingForSearchSelectionAndRecordsInTheSingular) {
  TEnglishStart start;
  TTessaroForm& form = start.Form();
  const TByHand made = MakeByHand(form);
  ASSERT_NE(made.person, 0);
  ASSERT_NE(made.key, 0);
  auto* keys = ViewOnPage<TFrameKeys>(form, pgKeys);
  ASSERT_NE(keys, nullptr);

  struct TExpected {
    const char* language;
    std::string menu, title, selectAll, selectNone, person, key;
  };
  const TExpected languages[] = {
      {"EN", "Advanced search ...", "Advanced search  [Ctrl+F]", "Select all", "Select none",
       "Employee", "Key"},
      {"DE", "erweiterte Suche ...", "erweiterte Suche  [Strg+F]", "alle ausw\xE4hlen",
       "keinen ausw\xE4hlen", "Mitarbeiter", "Schl\xFCssel"},
  };
  for (const TExpected& expected : languages) {
    const std::string in = expected.language;
    if (in == "DE") ChooseLanguage(form, "Deutsch (German)");
    ASSERT_EQ(start.shipped.ml.CurrentLanguage(), in);
    EXPECT_EQ(FromQString(form.MenuItem(kMenuSeek1)->text()), expected.menu);
    for (TLinkingFrame* frame : {keys->LinkDoorsFrame, keys->LinkCylsFrame}) {
      EXPECT_EQ(FromQString(frame->SelectAllBtn->text()), expected.selectAll) << in;
      EXPECT_EQ(FromQString(frame->SelectNoneBtn->text()), expected.selectNone) << in;
    }

    // The search: its title, and the hits of a term in the remark and of the key.
    struct TSearch {
      const char* term;
      std::string classWord, name, found;
    };
    const TSearch searches[] = {{"zitat", " " + expected.person, " Meier", "Komma mit \"Zitat\""},
                                {"k9", " " + expected.key, " K9", "K9"}};
    for (const TSearch& search : searches) {
      bool shown = false;
      QueueDialogDriver([&](QDialog& dialog) {
        auto* find = dynamic_cast<TFindForm*>(&dialog);
        ASSERT_NE(find, nullptr);
        shown = true;
        EXPECT_EQ(FromQString(dialog.windowTitle()), expected.title);
        hand::TypeInto(find->SeekEd, search.term);
        ASSERT_TRUE(hand::Click(find->SeekBtn));
        const QAbstractItemModel* hits = find->Grid->model();
        ASSERT_EQ(hits->rowCount(), 1) << search.term;
        EXPECT_EQ(Cell(hits, 0, 0), search.classWord);
        EXPECT_EQ(Cell(hits, 0, 1), search.name);
        const std::string found = Cell(hits, 0, 2);
        EXPECT_NE(found.find(search.found), std::string::npos) << found;
        EXPECT_EQ(found.find("\"\""), std::string::npos) << found;
        KeepPicture(dialog, "search-" + std::string(search.term) + "-" + in);
        hand::Click(find->EscBtn);
      });
      ASSERT_TRUE(ChooseCommand(form, "Edit1", kMenuSeek1));
      EXPECT_TRUE(shown) << search.term;
    }

    // Both records remembered, each from its page; the list shown from the view menu.
    ASSERT_TRUE(hand::ClickTab(form, pgPersons));
    ASSERT_TRUE(ChooseCommand(form, "Edit1", kMenuMem1));
    ASSERT_TRUE(hand::ClickTab(form, pgKeys));
    ASSERT_TRUE(ChooseCommand(form, "Edit1", kMenuMem1));
    ASSERT_TRUE(ChooseCommand(form, "View1", kMenuShowMem1));
    TMemForm* mem = MemForm();
    ASSERT_NE(mem, nullptr);
    std::vector<std::string> lines;
    for (int row = 0; row < mem->Box->count(); ++row)
      lines.push_back(FromQString(mem->Box->item(row)->text()));
    EXPECT_EQ(lines,
              (std::vector<std::string>{expected.person + ": Meier\t", expected.key + ": K9\t"}));
    mem->activateWindow();
    hand::Settle();
    KeepPicture(*mem, "remembered-" + in);
  }
  MemForm()->hide();
  EXPECT_EQ(PendingDialogDrivers(), 0);
}

// An issue begun in one language and carried out after a switch in the "Sprache" menu: the
// date field's "now" ("jetzt" / "now") is read in the language of the moment, both ways.
TEST(LanguageMenu, AnIssueBegunBeforeASwitchIsBookedAfterIt) {
  TEnglishStart start;
  TTessaroForm& form = start.Form();
  const TByHand made = MakeByHand(form);
  ASSERT_NE(made.key, 0);
  auto* keys = ViewOnPage<TFrameKeys>(form, pgKeys);
  TFrameTransfer* transfer = FrameTransfer();
  ASSERT_TRUE(keys && transfer);
  TMiniDB& db = *GlueDB();
  struct TCase {
    const char *before, *after, *shownAfter;
  };
  int issued = 0;
  for (const TCase& c : {TCase{"now", "Deutsch (German)", "jetzt"},
                         TCase{"jetzt", "English", "now"}}) {
    ASSERT_TRUE(hand::ClickTab(form, pgKeys));
    TListingFrame* listing = keys->ListingFrame;
    ASSERT_TRUE(hand::ClickRow(listing->ListBox,
                               listing->Model->index(listing->Model->RowOfId(made.key))));
    ASSERT_TRUE(hand::Click(keys->TransferBtn));
    ASSERT_EQ(form.PageControl->currentIndex(), pgIssueReturn);
    ASSERT_TRUE(hand::PickFromCombo(transfer->TransferNewOwnerEd, "Meier"));
    if (transfer->getSignatureCheck->isChecked()) hand::Click(transfer->getSignatureCheck);
    if (transfer->PrintCheck->isChecked()) hand::Click(transfer->PrintCheck);
    EXPECT_EQ(FromQString(transfer->TransferDateEd->text()), c.before);
    ChooseLanguage(form, c.after);
    EXPECT_EQ(FromQString(transfer->TransferDateEd->text()), c.shownAfter);
    // A refusal would show its message in a box no driver answers, and fail the test.
    ASSERT_TRUE(hand::Click(transfer->TransferApplyBtn));
    hand::Settle();
    ++issued;
    int held = 0;
    for (const THolderEntry& e : LoadHolderRecs(db, made.key))
      if (e.Kind == okPerson && e.HolderId == made.person) held += StrToIntZero(e.Count);
    EXPECT_EQ(held, issued) << c.before << " -> " << c.shownAfter;
  }
  EXPECT_EQ(PendingDialogDrivers(), 0);
}

}  // namespace
