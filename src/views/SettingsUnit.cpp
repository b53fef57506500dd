/*
 * Builds the settings dialog and three helper dialogs: folder choice, locking-system names and
 * client data. It also holds the widget-free routines that load, check and save their values. Text
 * tables are built once on first use and read by number. Helper dialogs are created on first use
 * with the main window as parent, kept in QPointer globals and reused until FreeSettingsForms
 * deletes them. Store changes go through a TStoreWrite or TBulkWrite reservation, and a refusal is
 * reported through TellBlocked after the reservation's scope ends. The settings form is filled by
 * FillLists, then LoadValues, each time it is shown; key-cut and minimum-stock choices are applied
 * only when it closes, via done and FormClose.
 */
#include "views/SettingsUnit.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/BackupFrameUnit.h"
#include "app/BackupUnit.h"
#include "app/LoginUnit.h"
#include "app/MainFormUnit.h"
#include "app/ManualUnit.h"
#include "app/TessaroRestart.h"
#include "app/TextSettingsUnit.h"
#include "app/UnitTR100Win.h"
#include "app/WaitPanelUnit.h"
#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/ParamsUnit.h"
#include "basic/UserInteraction.h"
#include "basic/ValueString.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/FolderBrowseUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/HolderUnit.h"
#include "data/IniUnit.h"
#include "data/ItemList.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "views/SpecialDeleteUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "output/PrintSettingsUnit.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"
#include "views/KeyBoxUnit.h"

// The table is built by the lambda on the first call and kept for the rest of the run. The numbers
// are the keys SettingsText looks up, so they must stay stable. Text 15 is split on ';' by
// FillLists into three choices whose positions are the printer-dialog modes 0 to 2.
const TMLStringList* SettingsTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("SettingsForm", 0);
    t->Add255Obj("Angaben", 1);
    t->Add255Obj("Dateien", 2);
    t->Add255Obj("Drucken", 3);
    t->Add255Obj("Nach dem \xC4ndern des Verzeichnisses wird das Programm#13#beendet und muss von "
                 "Ihnen neu gestartet werden.",
                 5);
    t->Add255Obj("Die Daten-Dateien m\xFCssen zuvor von Hand umkopiert/verschoben werden.#13##13#"
                 "Wollen Sie trotzdem fortfahren?",
                 6);
    t->Add255Obj("Datenverzeichnis w\xE4hlen", 7);
    t->Add255Obj("Sicherungsverzeichnis w\xE4hlen", 8);
    t->Add255Obj("Mitarbeiter", 9);
    t->Add255Obj("Mieter", 10);
    t->Add255Obj("Kunden", 11);
    t->Add255Obj("Kennung", 13);
    t->Add255Obj("Kunden-Nr.", 14);
    t->Add255Obj("nie (immer Standard-Drucker);nur beim ersten Ausdruck;immer, f\xFCr jeden Druck",
                 15);
    t->Add255Obj("Es ist ein Neustart des Programms erforderlich, damit die Einstellungen aktiv "
                 "werden.",
                 16);
    t->Add255Obj("Sonstiges", 17);
    t->Add255Obj("Firmen", 18);
    t->Add255Obj("Bereich", 19);
    t->Add255Obj("Der Patch wurde erfolgreich durchgef\xFChrt.", 20);
    t->Add255Obj("Es brauchte keine \xC4nderung vorgenommen werden.", 21);
    t->Add255Obj("%1 Verkn\xFCpfungen wurden wiederhergestellt.", 22);
    t->Add255Obj("%1 Verkn\xFCpfungen wurden entfernt.", 23);
    return t;
  }();
  return table;
}

const TMLStringList* DirSelTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("DirSelForm", 0);
    t->Add255Obj("Der Pfad ist unvollst\xE4ndig oder konnte nicht angelegt werden.", 1);
    return t;
  }();
  return table;
}

const TMLStringList* KeySystemsTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("KeySystemsForm", 0);
    // The literal is split after "\xDF" because a hex escape swallows every following hex digit,
    // and "a" is one. The "%1" is filled with the key system's name by GetMLTextFmt.
    t->Add255Obj("Schlie\xDF" "anlage %1 wird noch verwendet#13#und muss einen Namen behalten.", 1);
    t->Add255Obj("Ein Name wird doppelt verwendet. Bitte \xE4ndern.", 2);
    return t;
  }();
  return table;
}

const TMLStringList* MandantTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("MandantForm", 0);
    // Split after "\xE4" for the same reason: "c" would otherwise extend the escape.
    t->Add255Obj("Die n\xE4" "chste Laufnummer muss eine Zahl ab 1 aufw\xE4rts sein.", 1);
    return t;
  }();
  return table;
}

namespace {

// An empty holder or "*" means no named holder, so the generic lock message is shown. Otherwise
// the holder's name goes to the store's own message. Callers map an empty Blocking() to "*" so
// that a non-empty string still marks a refusal after the write's scope has ended.
void TellBlocked(TMiniDB& db, const std::string& blocking) {
  if (blocking.empty() || blocking == "*")
    ShowLockFailed();
  else
    db.ShowLockedMessage(blocking, true);
}

// A whole number of 1 or more, nothing else.
bool ParseRunningNumber(const std::string& text, int64_t& number) {
  // At most 15 digits, matching SeqNrEd's maximum length, keeps number * 10 well inside int64.
  // Examples: "0007" gives 7 and true; "0" gives false; "+5" and " 5" give false, since callers
  // trim first.
  if (text.empty() || text.size() > 15) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1;
}

// A QPointer turns null when its form is deleted, so the "if (!g...)" checks below recreate a form
// that FreeSettingsForms or Qt has destroyed.
QPointer<TSettingsForm> gSettingsForm;
QPointer<TDirSelForm> gDirSelForm;
QPointer<TKeySystemsForm> gKeySystemsForm;
QPointer<TMandantForm> gMandantForm;

bool FolderThere(const std::string& path) {
  TPfInfo info;
  // Only an existing folder counts; a file of that name, or a failed PfStat, gives false.
  return PfStat(path, info) == 0 && info.kind == TPfKind::Folder;
}

// The folder of a file name, with its trailing "/".
std::string FolderOfFile(const std::string& file) {
  // Example: "/data/x/store.db" gives "/data/x/". A name with no '/' gives an empty string.
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string WithCount(std::string text, int count) {
  // Only the first "%1" is replaced, e.g. "%1 removed" with 3 gives "3 removed".
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
  auto* b = new QPushButton(ToQString(caption), parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

// Each looks up its table by number through GetMLText, so the current language's text is returned.
std::string SettingsText(int number) { return GetMLText(SettingsTexts(), number); }
std::string DirSelText(int number) { return GetMLText(DirSelTexts(), number); }
std::string KeySystemsText(int number) { return GetMLText(KeySystemsTexts(), number); }
std::string MandantText(int number) { return GetMLText(MandantTexts(), number); }

// =======================================================================================
// Without widgets.

std::set<int> KeySystemsInUse(const TMiniDB& db) {
  // Only codes in the named range ksFirstNamed..ksLastNamed are collected; any other key-system
  // code an item holds is ignored.
  std::set<int> used;
  TItemList all;
  db.ListAll(all, true);
  for (int32_t i = 0; i < all.Count(); ++i) {
    const int32_t code = db.ReadKeySystem(all.Get(i));
    if (code >= ksFirstNamed && code <= ksLastNamed) used.insert(code);
  }
  return used;
}

TKeySystemNamesResult SaveKeySystemNamesFromDialog(TMiniDB& db,
                                                   std::array<std::string, 40>& names) {
  // names[code - 1] holds the name of code. The array is both input and output: trimmed and
  // restored names are written back so the dialog can show them.
  const std::set<int> used = KeySystemsInUse(db);
  for (int code = ksFirstNamed; code <= ksLastNamed; ++code) {
    std::string& name = names[static_cast<size_t>(code - 1)];
    name = Trim(name);
    // A cleared name whose code is still used by some item gets its table name back, with a
    // message, so the save continues instead of failing.
    if (name.empty() && used.count(code) != 0) {
      name = KeySystemTableName(code);
      ShowInfo(GetMLTextFmt(KeySystemsTexts(), 1, name));
    }
  }
  // Every pair of non-empty names is compared case-insensitively, e.g. "Haus A" and "haus a"
  // clash. The first clash stops the save before anything is reserved or written.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    for (size_t j = i + 1; j < names.size(); ++j)
      if (AnsiSameText(names[i], names[j])) {
        ShowError(KeySystemsText(2));
        return TKeySystemNamesResult::Duplicate;
      }
  }
  // A copy of the in-memory names, put back if the save does not go through.
  std::array<std::string, ksLastNamed + 1> before = Vocabulary().keySystemNames;
  bool saved = false;
  std::string blocking;
  {
    // An empty record list reserves the store without locking any record. The message for a
    // refusal is shown only after this block ends, so no box is open while the write object lives.
    TStoreWrite write(db, {});
    if (!write.Ok()) {
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    } else {
      // The table is read from the file just read, so nothing another station named
      // meanwhile outside the dialog's 40 names is lost.
      ReadKeySystemNames(db);
      for (int code = ksFirstNamed; code <= ksLastNamed; ++code)
        Vocabulary().keySystemNames[static_cast<size_t>(code)] =
            CleanKeySystemName(names[static_cast<size_t>(code - 1)]);
      // A name the header cannot hold is refused there, with its message.
      saved = SaveKeySystemNames(db) && write.Commit();
    }
  }
  if (!blocking.empty()) TellBlocked(db, blocking);
  if (!saved) {
    // Both the in-memory table and the pending header change are undone, so unsaved names neither
    // show nor ride along with a later save.
    Vocabulary().keySystemNames = before;
    db.ForgetHeaderChange(kKeySystemNamesHeader);
    return TKeySystemNamesResult::NotSaved;
  }
  // After a save the names are loaded again from the store.
  LoadKeySystemNames(db);
  return TKeySystemNamesResult::Saved;
}

bool LoadMandantValues(TMiniDB& db, TMandantValues& values) {
  // Start from default values so a missing settings record leaves the name and branch empty.
  values = TMandantValues{};
  {
    // Read under the reservation, so the dialog starts from what the file holds; without
    // it the fields would start empty and a save would wipe the stored values.
    TStoreWrite write(db, {});
    if (!write.Ok()) {
      ShowLockFailed();
      return false;
    }
  }
  // A result of 0 means there is no settings record; name and branch then stay empty.
  const int32_t settings = db.FindOrCreateSingleton(false);
  if (settings != 0) {
    values.name = db.GetField(settings, "MandantName");
    values.branch = db.GetField(settings, "MandantBranch");
  }
  values.nextSeqNo = NextFormSeqNo(db, false);
  // With no running number stored yet, the dialog starts at "0001".
  if (values.nextSeqNo.empty()) values.nextSeqNo = "0001";
  return true;
}

bool SaveMandantValues(TMiniDB& db, const TMandantValues& values) {
  int64_t number = 0;
  // The number is checked before any record is created or reserved, so a bad entry writes nothing.
  if (!ParseRunningNumber(Trim(values.nextSeqNo), number)) {
    ShowError(MandantText(1));
    return false;
  }
  // Here the record may be created; a 0 result fails without a message.
  const int32_t settings = db.FindOrCreateSingleton(true);
  if (settings == 0) return false;
  std::string blocking;
  bool saved = false;
  {
    TStoreWrite write(db, {settings});
    if (!write.Ok()) {
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    } else {
      db.SetField(settings, "MandantName", Trim(values.name));
      db.SetField(settings, "MandantBranch", Trim(values.branch));
      // One less than the entered number is stored: entering 25 stores "24", the dialog's "next"
      // number being one past the stored one.
      db.SetField(settings, "FormSeqNo", std::to_string(number - 1));
      saved = write.Commit();
    }
  }
  if (!blocking.empty()) TellBlocked(db, blocking);
  return saved;
}

bool WriteDialogSetting(int level, const std::string& name, const std::string& value) {
  // In sandbox mode nothing is written but success is returned, so callers show no lock failure.
  if (MandantState().SandboxMode) return true;
  return WriteSetting(level, name, value);
}

// =======================================================================================
// Folder dialog.

TDirSelForm::TDirSelForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DirSelForm");
  auto* outer = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(ToQString("Pfad"), this));
  DirEd = new QLineEdit(this);
  DirEd->setObjectName("DirEd");
  row->addWidget(DirEd, 1);
  // Button names are kept as object names; TranslateForm at the end works on the built widgets.
  SeekBtn = Button(this, "durchsuchen ...", "SeekBtn");
  row->addWidget(SeekBtn);
  outer->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkBtn = Button(this, "OK", "OkBtn");
  CancelBtn = Button(this, "Abbrechen", "CancelBtn");
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  outer->addLayout(buttons);
  resize(520, 110);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(SeekBtn, &QPushButton::clicked, this, [this] { SeekBtnClick(); });
  TranslateForm(this);
}

void TDirSelForm::OkBtnClick() {
  const std::string path = Trim(FromQString(DirEd->text()));
  // An empty path is accepted as it stands. A missing folder is created and then checked again;
  // only when creation fails or the folder is still not there does the dialog stay open with its
  // error.
  if (!path.empty() && !FolderThere(path) && (PfMakeFolders(path) != 0 || !FolderThere(path))) {
    ShowError(DirSelText(1));
    return;
  }
  accept();
}

void TDirSelForm::SeekBtnClick() {
  std::string folder;
  // The browser starts at the typed path; on cancel the field keeps its text.
  if (BrowseForFolder(this, FromQString(windowTitle()), Trim(FromQString(DirEd->text())), false,
                      true, folder))
    DirEd->setText(ToQString(folder));
}

std::string AskDirectoryPath(const std::string& caption, const std::string& path) {
  // The form is made once and reused; caption and path are set anew on each call.
  if (!gDirSelForm) gDirSelForm = new TDirSelForm(WinGlue().MainWindow.data());
  gDirSelForm->setWindowTitle(ToQString(caption));
  gDirSelForm->DirEd->setText(ToQString(path));
  // Cancel returns an empty string, and so does an accepted empty field, which callers treat
  // alike.
  if (ExecModal(*gDirSelForm) != QDialog::Accepted) return {};
  return Trim(FromQString(gDirSelForm->DirEd->text()));
}

// =======================================================================================
// Locking-system names.

TKeySystemsForm::TKeySystemsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("KeySystemsForm");
  setWindowTitle(ToQString(" Schlie\xDF" "anlagen"));
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("ScrollBox");
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget(scroll);
  auto* grid = new QGridLayout(inner);
  // One row per named code in grid row code - 1. The "tag" property carries the code, and each
  // field is capped at the length the header can hold.
  for (int code = ksFirstNamed; code <= ksLastNamed; ++code) {
    grid->addWidget(new QLabel(QString::number(code), inner), code - 1, 0);
    auto* edit = new QLineEdit(inner);
    edit->setObjectName(QString("Edit%1").arg(code));
    edit->setProperty("tag", code);
    edit->setMaxLength(kKeySystemNameMaxLen);
    grid->addWidget(edit, code - 1, 1);
    Edits[static_cast<size_t>(code - 1)] = edit;
    // textEdited fires only on user edits, not on setText, so LoadNames can fill the fields
    // without enabling Save.
    connect(edit, &QLineEdit::textEdited, this, [this] { EditChange(); });
  }
  scroll->setWidget(inner);
  outer->addWidget(scroll, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  SaveBtn = Button(this, "OK", "SaveBtn");
  CancelBtn = Button(this, "Abbrechen", "CancelBtn");
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  outer->addLayout(buttons);
  resize(300, 480);
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  TranslateForm(this);
}

void TKeySystemsForm::LoadNames() {
  for (int code = ksFirstNamed; code <= ksLastNamed; ++code)
    Edits[static_cast<size_t>(code - 1)]->setText(ToQString(KeySystemTableName(code)));
  // Save starts disabled and is enabled by the first user edit.
  SaveBtn->setEnabled(false);
}

void TKeySystemsForm::EditChange() { SaveBtn->setEnabled(true); }

void TKeySystemsForm::SaveBtnClick() {
  // Disabled at once against a second click; it is enabled again only when the save does not go
  // through.
  SaveBtn->setEnabled(false);
  if (RightDenied(rtBuildings)) return;
  // Pending events are handled before the fields are read.
  UI().ProcessPendingEvents();
  TMiniDB* db = GlueDB();
  if (!db) return;
  std::array<std::string, 40> names;
  for (size_t i = 0; i < names.size(); ++i) names[i] = FromQString(Edits[i]->text());
  const TKeySystemNamesResult result = SaveKeySystemNamesFromDialog(*db, names);
  // The trimmed or restored names are shown even when saving failed, so the user sees what was
  // checked.
  for (size_t i = 0; i < names.size(); ++i) Edits[i]->setText(ToQString(names[i]));
  if (result != TKeySystemNamesResult::Saved) {
    SaveBtn->setEnabled(true);
    return;
  }
  // After a save all frames are refreshed before the dialog closes.
  RefreshAllFrames();
  accept();
}

bool ExecuteKeySystemsDialog() {
  // The names are shown whether or not they may be changed; saving asks again.
  (void)RightDenied(rtBuildings);
  // The names are reloaded each time, so edits from a cancelled run are dropped.
  if (!gKeySystemsForm) gKeySystemsForm = new TKeySystemsForm(WinGlue().MainWindow.data());
  gKeySystemsForm->LoadNames();
  return ExecModal(*gKeySystemsForm) == QDialog::Accepted;
}

// =======================================================================================
// Client data.

TMandantForm::TMandantForm(QWidget* parent) : QDialog(parent) {
  setObjectName("MandantForm");
  setWindowTitle(ToQString("Angaben zum Mandanten"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(ToQString("Bezeichnung:"), this), 0, 0);
  TitleEd = new QLineEdit(this);
  TitleEd->setObjectName("TitleEd");
  TitleEd->setToolTip(ToQString("Name des Mandanten bzw. des Standorts"));
  grid->addWidget(TitleEd, 0, 1);
  grid->addWidget(new QLabel(ToQString("Filiale Nr.:"), this), 1, 0);
  BranchEd = new QLineEdit(this);
  BranchEd->setObjectName("BranchEd");
  grid->addWidget(BranchEd, 1, 1);
  // Split after "\xE4" because "c" is a hex digit and would join the escape.
  grid->addWidget(new QLabel(ToQString("N\xE4" "chste Lauf-Nr."), this), 2, 0);
  SeqNrEd = new QLineEdit(this);
  SeqNrEd->setObjectName("SeqNrEd");
  // Fifteen characters, the most ParseRunningNumber accepts.
  SeqNrEd->setMaxLength(15);
  SeqNrEd->setToolTip(ToQString("Laufende Nummer f\xFCr Formular-Ausdrucke (#SeqNumber#)"));
  grid->addWidget(SeqNrEd, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  SaveBtn = Button(this, "Speichern", "SaveBtn");
  CancelBtn = Button(this, "Abbrechen", "CancelBtn");
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 3, 0, 1, 2);
  resize(420, 150);
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  TranslateForm(this);
}

void TMandantForm::SaveBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db) return;
  // Field order matches the aggregate: name, branch, next running number. On a refused or invalid
  // save the dialog stays open, the message having been shown already.
  TMandantValues values{FromQString(TitleEd->text()), FromQString(BranchEd->text()),
                        FromQString(SeqNrEd->text())};
  if (SaveMandantValues(*db, values)) accept();
}

bool ExecuteMandantDialog() {
  TMiniDB* db = GlueDB();
  if (!db) return false;
  TMandantValues values;
  // If the store cannot be reserved for reading, the dialog is not shown at all.
  if (!LoadMandantValues(*db, values)) return false;
  if (!gMandantForm) gMandantForm = new TMandantForm(WinGlue().MainWindow.data());
  gMandantForm->TitleEd->setText(ToQString(values.name));
  gMandantForm->BranchEd->setText(ToQString(values.branch));
  gMandantForm->SeqNrEd->setText(ToQString(values.nextSeqNo));
  return ExecModal(*gMandantForm) == QDialog::Accepted;
}

// =======================================================================================
// The settings dialog.

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SettingsForm");
  setWindowTitle(ToQString(" Einstellungen"));
  auto* outer = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  QMenu* help = menu->addMenu(ToQString("Hilfe"));
  help->setObjectName("HelpMenu");
  Help1 = help->addAction(ToQString("Hilfe"));
  Help1->setObjectName("Help1");
  // F1 opens the manual while this window has focus.
  Help1->setShortcut(QKeySequence(Qt::Key_F1));
  Help1->setShortcutContext(Qt::WindowShortcut);
  outer->setMenuBar(menu);
  auto* body = new QHBoxLayout;
  ListBox = new QListWidget(this);
  ListBox->setObjectName("ListBox");
  ListBox->setFixedWidth(130);
  body->addWidget(ListBox);
  // Page order must match the ListBox rows added in FillLists, since ListBoxClick uses the row as
  // the page index.
  Pages = new QStackedWidget(this);
  body->addWidget(Pages, 1);
  outer->addLayout(body, 1);

  // Grundlegende Angaben.
  auto* basics = new QWidget(Pages);
  auto* basicsLayout = new QVBoxLayout(basics);
  basicsLayout->addWidget(new QLabel(ToQString("Grundlegende Angaben"), basics));
  auto* terms = new QGroupBox(ToQString(" Schl\xFCsselbesitzer-Benennung "), basics);
  auto* termsLayout = new QHBoxLayout(terms);
  PersonsTermCombo = new QComboBox(terms);
  PersonsTermCombo->setObjectName("PersonsTermCombo");
  PersonsDeptTermCombo = new QComboBox(terms);
  PersonsDeptTermCombo->setObjectName("PersonsDeptTermCombo");
  PersonsTermTakeBtn = Button(terms, "Ok", "PersonsTermTakeBtn");
  termsLayout->addWidget(PersonsTermCombo);
  termsLayout->addWidget(PersonsDeptTermCombo);
  termsLayout->addWidget(PersonsTermTakeBtn);
  basicsLayout->addWidget(terms);
  // Split after "\xDF" so "a" does not extend the escape; the same holds for the other split
  // literals below.
  KeySystemsBtn = Button(basics, "Schlie\xDF" "anlagen ...", "KeySystemsBtn");
  MandantBtn = Button(basics, "Angaben zum Mandanten ...", "MandantBtn");
  basicsLayout->addWidget(KeySystemsBtn);
  basicsLayout->addWidget(MandantBtn);
  MinStoreKeysCheck = new QCheckBox(
      ToQString("bei Schl\xFCsseln jeweils einen Mindest-Bestand speichern und ggf. warnen"), basics);
  MinStoreKeysCheck->setObjectName("MinStoreKeysCheck");
  basicsLayout->addWidget(MinStoreKeysCheck);
  basicsLayout->addStretch(1);
  Pages->addWidget(basics);

  // Dateien.
  auto* files = new QWidget(Pages);
  auto* filesLayout = new QVBoxLayout(files);
  auto* dirs = new QGroupBox(ToQString(" Verzeichnisse "), files);
  auto* dirsLayout = new QGridLayout(dirs);
  dirsLayout->addWidget(new QLabel(ToQString("Datenverzeichnis:"), dirs), 0, 0);
  DataDirEd = new QLineEdit(dirs);
  DataDirEd->setObjectName("DataDirEd");
  // Read-only: the folders change only through the "ändern" buttons.
  DataDirEd->setReadOnly(true);
  DataDirOpenBtn = Button(dirs, "zeigen", "DataDirOpenBtn");
  DataDirEditBtn = Button(dirs, "\xE4ndern", "DataDirEditBtn");
  dirsLayout->addWidget(DataDirEd, 0, 1);
  dirsLayout->addWidget(DataDirOpenBtn, 0, 2);
  dirsLayout->addWidget(DataDirEditBtn, 0, 3);
  dirsLayout->addWidget(new QLabel(ToQString("Backup-Pfad:"), dirs), 1, 0);
  BackupDirEd = new QLineEdit(dirs);
  BackupDirEd->setObjectName("BackupDirEd");
  BackupDirEd->setReadOnly(true);
  BackupDirOpenBtn = Button(dirs, "zeigen", "BackupDirOpenBtn");
  BackupDirEditBtn = Button(dirs, "\xE4ndern", "BackupDirEditBtn");
  dirsLayout->addWidget(BackupDirEd, 1, 1);
  dirsLayout->addWidget(BackupDirOpenBtn, 1, 2);
  dirsLayout->addWidget(BackupDirEditBtn, 1, 3);
  filesLayout->addWidget(dirs);
  BackupFrame = new TBackupFrame(files);
  filesLayout->addWidget(BackupFrame);
  filesLayout->addStretch(1);
  Pages->addWidget(files);

  // Drucken.
  auto* print = new QWidget(Pages);
  auto* printLayout = new QVBoxLayout(print);
  auto* printers = new QGroupBox(ToQString(" Drucker + Drucktexte "), print);
  auto* printersLayout = new QGridLayout(printers);
  printersLayout->addWidget(new QLabel(ToQString("wann Auswahldialog zeigen ..."), printers), 0, 0);
  SettingsPrinterdialogCombo = new QComboBox(printers);
  SettingsPrinterdialogCombo->setObjectName("SettingsPrinterdialogCombo");
  printersLayout->addWidget(SettingsPrinterdialogCombo, 0, 1);
  SettingPrintPreviewCheckbox = new QCheckBox(ToQString("Vorschau"), printers);
  SettingPrintPreviewCheckbox->setObjectName("SettingPrintPreviewCheckbox");
  printersLayout->addWidget(SettingPrintPreviewCheckbox, 1, 0);
  SettingPrinterSaveBtn = Button(printers, "\xFC" "bernehmen", "SettingPrinterSaveBtn");
  printersLayout->addWidget(SettingPrinterSaveBtn, 1, 1);
  SettingsTextBtn = Button(printers, "Texte f\xFCr Ausdrucke definieren ...", "SettingsTextBtn");
  printersLayout->addWidget(SettingsTextBtn, 2, 0, 1, 2);
  printLayout->addWidget(printers);
  printLayout->addStretch(1);
  Pages->addWidget(print);

  // Sonstiges.
  auto* other = new QWidget(Pages);
  auto* otherLayout = new QVBoxLayout(other);
  WebLinksCheck = new QCheckBox(ToQString("Internet-Links in den Men\xFCs erlauben"), other);
  WebLinksCheck->setObjectName("WebLinksCheck");
  otherLayout->addWidget(WebLinksCheck);
  auto* network = new QGroupBox(ToQString("Optionen f\xFCr Netzwerk / Terminalserver"), other);
  auto* networkLayout = new QVBoxLayout(network);
  RandomUsernameCheck = new QCheckBox(ToQString("Sonderbehandlung Datensatzzugriff:"), network);
  RandomUsernameCheck->setObjectName("RandomUsernameCheck");
  networkLayout->addWidget(RandomUsernameCheck);
  networkLayout->addWidget(
      new QLabel(ToQString("Uneindeutige Reservierung verwenden (nicht empfohlen)"), network));
  otherLayout->addWidget(network);
  SigPadCheck = new QCheckBox(ToQString("Unterschriften-Pad verwenden (falls installiert)"), other);
  SigPadCheck->setObjectName("SigPadCheck");
  otherLayout->addWidget(SigPadCheck);
  KeyCutCheck =
      new QCheckBox(ToQString("Schl\xFCssel-Einschnitte und Zylinder-Bestiftung erfassen"), other);
  KeyCutCheck->setObjectName("KeyCutCheck");
  otherLayout->addWidget(KeyCutCheck);
  auto* autoRow = new QHBoxLayout;
  autoRow->addWidget(new QLabel(ToQString("autoLogin-Parameter:"), other));
  autoLoginEd = new QLineEdit(other);
  autoLoginEd->setObjectName("autoLoginEd");
  autoLoginEd->setReadOnly(true);
  autoRow->addWidget(autoLoginEd, 1);
  otherLayout->addLayout(autoRow);
  auto* special = new QHBoxLayout;
  SettingsSpecialBtn = Button(other, "Spezialfunktionen ...", "SettingsSpecialBtn");
  Patch1Btn = Button(other, "Patch 1", "Patch1Btn");
  Patch2Btn = Button(other, "Patch 2", "Patch2Btn");
  special->addWidget(SettingsSpecialBtn);
  special->addWidget(Patch1Btn);
  special->addWidget(Patch2Btn);
  special->addStretch(1);
  otherLayout->addLayout(special);
  otherLayout->addStretch(1);
  Pages->addWidget(other);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  CloseBtn = Button(this, "Schlie\xDF" "en", "CloseBtn");
  bottom->addWidget(CloseBtn);
  outer->addLayout(bottom);
  resize(640, 460);

  // The lambda reads the row itself, so the signal's argument is not needed.
  connect(ListBox, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
  connect(DataDirOpenBtn, &QPushButton::clicked, this, [this] { DataDirOpenBtnClick(); });
  connect(BackupDirOpenBtn, &QPushButton::clicked, this, [this] { BackupDirOpenBtnClick(); });
  connect(DataDirEditBtn, &QPushButton::clicked, this, [this] { DataDirEditBtnClick(); });
  connect(BackupDirEditBtn, &QPushButton::clicked, this, [this] { BackupDirEditBtnClick(); });
  // activated fires only on a user choice, not on setCurrentIndex; together with loading_ this
  // keeps LoadValues from enabling the save buttons.
  connect(SettingsPrinterdialogCombo, QOverload<int>::of(&QComboBox::activated), this,
          [this] { SettingsPrinterdialogComboChange(); });
  connect(SettingPrintPreviewCheckbox, &QCheckBox::clicked, this,
          [this] { SettingPrintPreviewCheckboxClick(); });
  connect(SettingPrinterSaveBtn, &QPushButton::clicked, this, [this] { SettingPrinterSaveBtnClick(); });
  connect(SettingsTextBtn, &QPushButton::clicked, this, [this] { SettingsTextBtnClick(); });
  // Both term combos share one handler and one take button.
  connect(PersonsTermCombo, QOverload<int>::of(&QComboBox::activated), this,
          [this] { PersonsTermComboChange(); });
  connect(PersonsDeptTermCombo, QOverload<int>::of(&QComboBox::activated), this,
          [this] { PersonsTermComboChange(); });
  connect(PersonsTermTakeBtn, &QPushButton::clicked, this, [this] { PersonsTermTakeBtnClick(); });
  connect(KeySystemsBtn, &QPushButton::clicked, this, [this] { KeySystemsBtnClick(); });
  connect(MandantBtn, &QPushButton::clicked, this, [this] { MandantBtnClick(); });
  connect(WebLinksCheck, &QCheckBox::clicked, this, [this] { WebLinksCheckClick(); });
  connect(RandomUsernameCheck, &QCheckBox::clicked, this, [this] { RandomUsernameCheckClick(); });
  connect(SigPadCheck, &QCheckBox::clicked, this, [this] { SigPadCheckClick(); });
  connect(Patch1Btn, &QPushButton::clicked, this, [this] { Patch1BtnClick(); });
  connect(Patch2Btn, &QPushButton::clicked, this, [this] { Patch2BtnClick(); });
  // Closing goes through accept, so done runs FormClose.
  connect(CloseBtn, &QPushButton::clicked, this, [this] { SettingsHidePanelBtnClick(); });
  connect(SettingsSpecialBtn, &QPushButton::clicked, this, [this] { SettingsSpecialBtnClick(); });
  connect(Help1, &QAction::triggered, this, [this] { Help1Click(); });
  TranslateForm(this);
}

void TSettingsForm::FillLists() {
  // The flag is saved and restored because LoadValues calls this while loading_ is already set.
  const bool was = loading_;
  loading_ = true;
  ListBox->clear();
  // Rows 0 to 3 name the four pages in the order they were added.
  for (int text : {1, 2, 3, 17}) ListBox->addItem(ToQString(SettingsText(text)));
  PersonsTermCombo->clear();
  for (const std::string& term : {SettingsText(9), SettingsText(10), HoldersCaption(),
                                  SettingsText(11), CoreText(133), SettingsText(18)})
    PersonsTermCombo->addItem(ToQString(term));
  PersonsDeptTermCombo->clear();
  for (const std::string& term : {CoreText(62), SettingsText(13), SettingsText(14), SettingsText(19)})
    PersonsDeptTermCombo->addItem(ToQString(term));
  SettingsPrinterdialogCombo->clear();
  const std::string choices = SettingsText(15);
  size_t start = 0;
  // Splits on ';'. Example "a;b;c" (size 5): start 0 gives "a", start 2 gives "b", start 4 runs to
  // the end for "c", and start 6 ends the loop. An empty text still adds one empty item.
  while (start <= choices.size()) {
    size_t end = choices.find(';', start);
    if (end == std::string::npos) end = choices.size();
    SettingsPrinterdialogCombo->addItem(ToQString(choices.substr(start, end - start)));
    start = end + 1;
  }
  loading_ = was;
}

void TSettingsForm::LoadValues() {
  loading_ = true;
  // The lists are filled only the first time; ShowSettingsDialog refills them before each showing.
  if (ListBox->count() == 0) FillLists();
  // The last page shown is remembered in page_ and clamped to the rows present.
  ListBox->setCurrentRow(std::clamp(page_, 0, ListBox->count() - 1));
  Pages->setCurrentIndex(ListBox->currentRow());
  TMiniDB* db = GlueDB();
  MinStoreKeysCheck->setChecked(db && MinimumStockUsed(*db));
  // Every setting shown is read as the settings are read, not taken from what this run
  // read when the client was opened: another station may have changed it since, and its
  // change shows here within the settings' few seconds.
  auto select = [](QComboBox* combo, const std::string& term) {
    const int index = combo->findText(ToQString(term));
    // A term not in the list selects the first entry.
    combo->setCurrentIndex(index >= 0 ? index : 0);
  };
  const TPersonsTermSettings terms = ReadPersonsTermSettings();
  // An empty stored term selects the default term; a stored one is translated into the current
  // language before it is looked up.
  select(PersonsTermCombo,
         terms.personsTerm.empty() ? CoreText(63) : MLTranslate(terms.personsTerm));
  select(PersonsDeptTermCombo,
         terms.departmentTerm.empty() ? CoreText(62) : MLTranslate(terms.departmentTerm));
  PersonsTermTakeBtn->setEnabled(false);
  // Clamped to the three choices FillLists adds.
  SettingsPrinterdialogCombo->setCurrentIndex(std::clamp(PrintSettings().printerDialog, 0, 2));
  SettingPrintPreviewCheckbox->setChecked(PrintPreviewEnabled());
  SettingPrinterSaveBtn->setEnabled(false);
  const TMandantState& state = MandantState();
  DataDirEd->setText(ToQString(state.DataPath));
  // The backup folder and the frame's choices; the client's backups follow them too.
  ReadBackupSettings(BackupSettings(), CommandLine().OriginExeDir);
  // In sandbox mode no backup folder is shown.
  BackupDirEd->setText(state.SandboxMode ? QString() : ToQString(BackupSettings().Path));
  // The data folder can be changed only with no current client, or when the client's Text3 is
  // empty.
  DataDirEditBtn->setEnabled(!state.HasCurrentMandant || state.CurrentMandant.Text3.empty());
  BackupFrame->LoadSettings();
  KeyCutCheck->setChecked(LocksmithStore().IsOpen());
  // The menus' links follow what the box shows.
  WinGlue().WebLinks = Trim(ReadSettingStr(kSettingsDataLevel, "WebLinks")) != "0";
  WebLinksCheck->setChecked(WinGlue().WebLinks);
  // Only "1" counts as on, the value RandomUsernameCheckClick writes.
  RandomUsernameCheck->setChecked(Trim(ReadSettingStr(kSettingsDataLevel, "AltBlocking")) == "1");
  // The signature pad box is always shown unchecked and disabled here.
  SigPadCheck->setEnabled(false);
  SigPadCheck->setChecked(false);
  // The logged-in user's own value, to start the program for this user without the login.
  autoLoginEd->clear();
  if (db && Session().LoggedIn && Session().CurrentUserId > 0) {
    const int32_t user = Session().CurrentUserId;
    // The text is "autoLogin=<user id>;" followed by the stored password encoded with the user id
    // by EncodeNumberedStr.
    autoLoginEd->setText(ToQString(
        "autoLogin=" + std::to_string(user) + ";" +
        EncodeNumberedStr(user, db->GetField(user, "pw"), true)));
  }
  // Cleared only at the end, so handlers triggered while loading are ignored.
  loading_ = false;
}

void TSettingsForm::ListBoxClick() {
  // Row -1, as during clear, changes nothing.
  if (ListBox->currentRow() < 0) return;
  page_ = ListBox->currentRow();
  Pages->setCurrentIndex(page_);
}

void TSettingsForm::DataDirOpenBtnClick() { ShellOpen(MandantState().DataPath); }

void TSettingsForm::BackupDirOpenBtnClick() {
  // In sandbox mode there is no backup folder to open.
  if (!MandantState().SandboxMode) ShellOpen(BackupSettings().Path);
}

void TSettingsForm::DataDirEditBtnClick() { ChangeDataDirectory(); }

void TSettingsForm::BackupDirEditBtnClick() {
  if (MandantState().SandboxMode) {
    ShowInfo(CoreText(75));
    return;
  }
  std::string folder = AskDirectoryPath(SettingsText(8), BackupSettings().Path);
  if (folder.empty()) return;
  // The path passes through AddBackslash before it is stored and shown.
  AddBackslash(folder);
  // The setting is written first; only on success are memory and the field updated.
  if (!WriteUserSetting("BackupPath", folder)) {
    ShowRestartFailed();
    return;
  }
  BackupSettings().Path = folder;
  BackupDirEd->setText(ToQString(folder));
}

void TSettingsForm::SettingsPrinterdialogComboChange() {
  if (!loading_) SettingPrinterSaveBtn->setEnabled(true);
}

void TSettingsForm::SettingPrintPreviewCheckboxClick() {
  if (!loading_) SettingPrinterSaveBtn->setEnabled(true);
}

void TSettingsForm::SettingPrinterSaveBtnClick() {
  SettingPrinterSaveBtn->setEnabled(false);
  // The mode goes to three places: the print settings, the logged-in user's values and, when it
  // differs, the user's record.
  const int mode = std::clamp(SettingsPrinterdialogCombo->currentIndex(), 0, 2);
  PrintSettings().printerDialog = mode;
  LoginState().UserValues.printerDialog = mode;
  TMiniDB* db = GlueDB();
  const int32_t user = Session().CurrentUserId;
  const std::string value = std::to_string(mode);
  // The record is written only for a real user record whose stored value differs. A refused
  // reservation or failed commit passes silently.
  if (db && user > 0 && db->GetClass(user) == icUser && db->GetField(user, "PrinterDialog") != value) {
    TStoreWrite write(*db, {user});
    if (write.Ok()) {
      db->SetField(user, "PrinterDialog", value);
      write.Commit();
    }
  }
  // Preview is set whether or not the record was written.
  SetPrintPreview(SettingPrintPreviewCheckbox->isChecked(), true);
}

void TSettingsForm::SettingsTextBtnClick() {
  // The right checked is rtSettings + 1.
  if (RightDenied(rtSettings + 1)) return;
  ShowTextSettings(0);
}

void TSettingsForm::PersonsTermComboChange() {
  if (!loading_) PersonsTermTakeBtn->setEnabled(true);
}

void TSettingsForm::PersonsTermTakeBtnClick() {
  PersonsTermTakeBtn->setEnabled(false);
  tMLSystem& ml = MLSystem();
  // A term is turned back into its "DE" source text, so the stored value does not depend on the
  // current language. When no translation is found, or it is empty, the shown text is kept.
  auto toSource = [&ml](const std::string& text) {
    int grade = mlgNone;
    const std::string source = ml.TranslateText(text, ml.CurrentLanguage(), "DE", grade);
    return grade == mlgNone || source.empty() ? text : source;
  };
  const std::string term = toSource(FromQString(PersonsTermCombo->currentText()));
  const std::string dept = toSource(FromQString(PersonsDeptTermCombo->currentText()));
  bool written = WriteDialogSetting(kSettingsDataLevel, "PersonsTerm", term);
  // Each write is called before "&& written", so all three are attempted even after a failure.
  written = WriteDialogSetting(kSettingsProgramLevel, "PersonsTerm", term) && written;
  written = WriteDialogSetting(kSettingsDataLevel, "PersonsDeptTerm", dept) && written;
  // The terms take effect in this run even when writing failed; only the message tells.
  SetPersonsTerms(term, dept);
  if (!written) ShowLockFailed();
}

void TSettingsForm::KeySystemsBtnClick() { ExecuteKeySystemsDialog(); }

void TSettingsForm::MandantBtnClick() { ExecuteMandantDialog(); }

void TSettingsForm::WebLinksCheckClick() {
  if (loading_) return;
  WinGlue().WebLinks = WebLinksCheck->isChecked();
  // Written as "" for on and "0" for off, the values LoadValues reads.
  WriteDialogSetting(kSettingsDataLevel, "WebLinks", WebLinksCheck->isChecked() ? "" : "0");
}

void TSettingsForm::RandomUsernameCheckClick() {
  if (loading_) return;
  WriteDialogSetting(kSettingsDataLevel, "AltBlocking", RandomUsernameCheck->isChecked() ? "1" : "");
  // The restart notice is shown after every change of this box.
  ShowInfo(SettingsText(16));
}

void TSettingsForm::SigPadCheckClick() {
  if (loading_) return;
  ProgramValues().SigPadWanted = SigPadCheck->isChecked();
  // The wanted state is kept in memory even if writing fails.
  if (!WriteDialogSetting(kSettingsProgramLevel, "SigPad", SigPadCheck->isChecked() ? "" : "0"))
    ShowLockFailed();
}

void TSettingsForm::Patch1BtnClick() {
  // Refused while any view holds unsaved input.
  if (CheckPendingInput()) return;
  TMiniDB* db = GlueDB();
  if (!db) return;
  int count = 0;
  {
    TBulkWrite run(*db);
    if (!run.Ok()) {
      TellBlocked(*db, run.Blocking());
      return;
    }
    // The form is disabled and the wait text shown only once the bulk reservation is held.
    setEnabled(false);
    ShowWaitDefault();
    count = SyncAllHolderLinks(*db);
    const bool saved = run.Commit() == TBulkResult::Saved;
    HideWaitText();
    setEnabled(true);
    // A commit that is not Saved returns without a message or refresh.
    if (!saved) return;
  }
  RefreshAllFrames();
  // No change shows text 21; otherwise text 20 and, after "\r", text 22 with the count.
  ShowInfo(count == 0 ? SettingsText(21)
                      : SettingsText(20) + "\r" +
                            WithCount(SettingsText(22), count));
}

void TSettingsForm::Patch2BtnClick() {
  if (CheckPendingInput()) return;
  TMiniDB* db = GlueDB();
  if (!db) return;
  int count = 0;
  {
    // The controls' previous states are kept and restored by EnableControls, so controls that were
    // already disabled stay so.
    const TDisabledControls disabled = DisableControls(this);
    ShowWaitDefault();
    // The count is of the links removed: a person's first building is taken off and put
    // back, which is no change.
    count = ConvertLinks(*db, icPerson, icBuilding, true, false);
    HideWaitText();
    EnableControls(this, disabled);
  }
  // A negative count means the conversion did not go through; nothing more is shown.
  if (count < 0) return;
  if (count > 0) RefreshAllFrames();
  ShowInfo(count == 0 ? SettingsText(21)
                      : SettingsText(20) + "\r" + WithCount(SettingsText(23), count));
}

void TSettingsForm::SettingsSpecialBtnClick() { ShowSpecialFunctions(); }

void TSettingsForm::Help1Click() { OpenManual(); }

void TSettingsForm::SettingsHidePanelBtnClick() { accept(); }

void TSettingsForm::FormClose() {
  TMiniDB* db = GlueDB();
  if (!db) return;
  // The store is loaded again before its values are compared with the boxes.
  db->Load();
  bool changed = false;
  const bool keyCuts = KeyCutCheck->isChecked();
  const bool minStock = MinStoreKeysCheck->isChecked();
  // Looked up without creating; a record is created below only when something must be written.
  const int32_t settings = db->FindOrCreateSingleton(false);
  const bool hasLmDb = settings != 0 && !db->GetField(settings, "LmDbUse").empty();
  // Checked and closed opens the locksmith store. Unchecked closes it when it is open or when the
  // record still marks it, and the frames need refreshing only in the second case.
  if (keyCuts && !LocksmithStore().IsOpen()) {
    LocksmithStore().Open(*db, true);
  } else if (!keyCuts && (LocksmithStore().IsOpen() || hasLmDb)) {
    LocksmithStore().Close();
    changed = hasLmDb;
  }
  const bool stockChanged = minStock != MinimumStockUsed(*db);
  // The record is written when the minimum-stock choice differs, or when a locksmith mark must be
  // removed.
  if (stockChanged || (!keyCuts && hasLmDb)) {
    const int32_t record = db->FindOrCreateSingleton(true);
    if (record != 0) {
      TStoreWrite write(*db, {record});
      if (write.Ok()) {
        if (!keyCuts) db->DeleteField(record, "LmDbUse");
        // "1" turns minimum stock on, "" turns it off.
        if (stockChanged) db->SetField(record, "MinStkKeys", minStock ? "1" : "");
        // A failed commit keeps any change already noted from the close above.
        changed = write.Commit() || changed;
      } else {
        TellBlocked(*db, write.Blocking());
      }
    }
  }
  // The keys view is told of a stock change even when the write was refused.
  if (stockChanged)
    if (IView* keys = ViewOf(pgKeys)) keys->SettingsChanged();
  if (changed) RefreshAllFrames();
}

void TSettingsForm::done(int result) {
  // Every way of closing, OK, Esc or reject, passes here; a hidden form applies nothing.
  if (isVisible()) FormClose();
  QDialog::done(result);
}

void ShowSettingsDialog() {
  if (!gSettingsForm) gSettingsForm = new TSettingsForm(WinGlue().MainWindow.data());
  // Refilled on each showing so texts follow the current language.
  gSettingsForm->FillLists();
  // The patch buttons are hidden on every showing.
  gSettingsForm->Patch1Btn->hide();
  gSettingsForm->Patch2Btn->hide();
  gSettingsForm->LoadValues();
  ExecModal(*gSettingsForm);
}

bool ChangeDataDirectory() {
  // In sandbox mode the data folder cannot be changed.
  if (MandantState().SandboxMode) {
    ShowInfo(CoreText(75));
    return false;
  }
  if (CheckPendingInput()) return false;
  const std::string file = SelectDatabaseDialog(false);
  if (file.empty()) return false;
  // The open store's own file, however the dialog spells its path, changes nothing.
  auto resolved = [](const std::string& path) {
    std::string real;
    return PfRealPath(path, real) == 0 ? real : path;
  };
  TMiniDB* db = GlueDB();
  // Choosing the open store's file returns false without a restart.
  if (db && AnsiSameText(resolved(file), resolved(db->FileName))) return false;
  UI().ProcessPendingEvents();
  // The folder of the chosen file becomes the new data path and the program restarts.
  return SwitchDataPathAndRestart(FolderOfFile(file));
}

void FreeSettingsForms() {
  // Each form is deleted through its pointer. Deleting a null pointer does nothing, and the
  // QPointers are null afterwards, so the forms are rebuilt on next use.
  delete gSettingsForm.data();
  delete gDirSelForm.data();
  delete gKeySystemsForm.data();
  delete gMandantForm.data();
}
