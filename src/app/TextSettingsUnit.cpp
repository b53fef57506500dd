/*
 * A modal dialog for configuring printouts, with four tabs: Word or RTF template files for the key
 * and cylinder slots, the texts of the built-in printouts (stock-control text above and below, key
 * receipt), the signature-pad display text, and the columns of the lend-control overview. FormShow
 * fills every control from the stored values, and ShowTextSettings runs it before ShowPage and the
 * modal run. Each text memo has a save and an undo button: an edit turns both on, while
 * ShowStoredText and a successful SaveText turn them off. The loading_ flag keeps programmatic
 * loads from counting as edits. Closing goes through reject and CloseQuery, which keeps the dialog
 * open while any text is unsaved and otherwise writes every template slot.
 */
#include "app/TextSettingsUnit.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ManualUnit.h"
#include "app/PrintFieldsFrameUnit.h"
#include "app/UnitTR100Win.h"
#include "app/WaitPanelUnit.h"
#include "basic/Cp1252.h"
#include "basic/FileCtrl2.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/FileDialogFolderUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "output/WordDocumentUnit.h"
#include "platform/OsText.h"
#include "platform/PlatformFileAccess.h"
#include "platform/PlatformFiles.h"

namespace {

// Field codes 1 to this count are offered in the lend-control columns frame; FormShow marks codes
// 1 to 6 with kPrintFieldTicked and passes codes 7 to 9 plain.
constexpr int kLendControlFieldCount = 9;

// Shown read-only in the legend memo, one entry per line; each entry goes through MLTranslate on
// its own, and an empty entry gives a blank line between the paragraphs.
const char* const kLegend[] = {
    "Folgende Begriffe, die vom Raute-Zeichen # umschlossen",
    "werden, sind Platzhalter und werden beim Ausdruck ersetzt.",
    "",
    "#Person:Name# wird ersetzt durch den Namen einer Person.",
    "#Person:Dept# wird ersetzt durch die Kennung/Abteilung",
    "einer Person (Mitarbeiter/Mieter).",
    "",
    "<br> im Text erzeugt einen zus\xE4tzlichen Zeilenumbruch.",
};

// Strips leading and trailing bytes up to and including the space, which covers tabs, CR and LF.
// The unsigned cast keeps bytes above 127, such as accented letters, from counting as blanks.
// Example: "  a.doc\r\n" gives "a.doc"; a string of blanks gives "".
std::string TrimText(const std::string& text) {
  std::size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  return text.substr(a, b - a);
}

// Returns the lower-cased suffix from the last dot, dot included, or "" when there is no dot or
// the last dot lies before the last '/'. Examples: "/t/A.DOC" gives ".doc"; "/t/v1.0/brief" gives
// "". Only '/' counts as a separator.
std::string ExtensionOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return AnsiLowerCase(fileName.substr(dot));
}

// Returns everything up to and including the last '/', so "/t/a.doc" gives "/t/"; a name without a
// slash gives "", which ChooseTemplate passes on as an empty start folder.
std::string FolderOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// An empty name is refused before any stat; otherwise the entry must exist and be a regular file,
// so a folder of the same name does not count.
bool FileThere(const std::string& name) {
  TPfInfo info;
  return !name.empty() && PfStat(name, info) == 0 && info.kind == TPfKind::File;
}

// Turns the dialog's QString path into the local 8-bit file-name bytes and then through OsToAnsi,
// so it is in the same form as the names stored for the template slots.
std::string ProgramPath(const QString& path) { return OsToAnsi(QFile::encodeName(path).toStdString()); }

// Creates a push button with a translated-later caption and an object name, so that it can be
// found by that name like the dialog's other controls.
QPushButton* Button(const std::string& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(ToQString(caption), parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

// All controls must exist before TranslateForm walks the form; the controls are still empty until
// FormShow loads the stored values.
TTextSettingsForm::TTextSettingsForm(QWidget* parent) : QDialog(parent) {
  CreateControls();
  TranslateForm(this);
}

// Builds one print text's group: a wrapping memo above a save and an undo button. The names table
// is indexed by the enum's numeric value, so its rows must follow the order of TPrintText. The
// widgets are also stored in the matching members so that MemoOf, SaveBtnOf, UndoBtnOf and
// CloseQuery can reach them.
QWidget* TTextSettingsForm::MemoGroup(const std::string& caption, TPrintText text, QWidget* parent) {
  static const char* const names[][3] = {
      {"ReceiptMemo", "ReceiptSaveBtn", "ReceiptUndoBtn"},
      {"LendControl1Memo", "LendControl1SaveBtn", "LendControl1UndoBtn"},
      {"LendControl2Memo", "LendControl2SaveBtn", "LendControl2UndoBtn"},
      {"PadMemo", "PadSaveBtn", "PadUndoBtn"},
  };
  const auto i = static_cast<std::size_t>(text);
  auto* group = new QGroupBox(ToQString(caption), parent);
  auto* memo = new QPlainTextEdit(group);
  memo->setObjectName(names[i][0]);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QPushButton* save = Button("\xFC" "bernehmen", names[i][1], group);
  QPushButton* undo = Button("alles r\xFC" "ckg\xE4ngig", names[i][2], group);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save);
  buttons->addWidget(undo);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(memo, 1);
  layout->addLayout(buttons);
  switch (text) {
    case TPrintText::Receipt: ReceiptMemo = memo, ReceiptSaveBtn = save, ReceiptUndoBtn = undo; break;
    case TPrintText::LendControl1:
      LendControl1Memo = memo, LendControl1SaveBtn = save, LendControl1UndoBtn = undo;
      break;
    case TPrintText::LendControl2:
      LendControl2Memo = memo, LendControl2SaveBtn = save, LendControl2UndoBtn = undo;
      break;
    case TPrintText::Pad: PadMemo = memo, PadSaveBtn = save, PadUndoBtn = undo; break;
  }
  // textChanged also fires when ShowStoredText sets the text; loading_ is true then, so a load
  // does not mark the text as changed. Only a user edit turns both buttons on.
  connect(memo, &QPlainTextEdit::textChanged, this, [this, save, undo] {
    if (loading_) return;
    save->setEnabled(true);
    undo->setEnabled(true);
  });
  // Each lambda captures its own enum value, so the shared SaveText and UndoText know which of the
  // four texts to act on.
  connect(save, &QPushButton::clicked, this, [this, text] { SaveText(text); });
  connect(undo, &QPushButton::clicked, this, [this, text] { UndoText(text); });
  return group;
}

void TTextSettingsForm::CreateControls() {
  setObjectName("TextSettingsForm");
  setWindowTitle(ToQString("Ausdrucke konfigurieren"));
  resize(920, 540);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  QMenu* help = MainMenu->addMenu(ToQString("Hilfe"));
  QAction* manual = help->addAction(ToQString("Anleitung als PDF-Datei"));
  manual->setObjectName("Manual1");
  connect(manual, &QAction::triggered, this, [] { OpenManual(); });

  MainPageControl = new QTabWidget(this);
  MainPageControl->setObjectName("MainPageControl");

  // Templates.
  FilesTabSheet = new QWidget;
  FilesTabSheet->setObjectName("FilesTabSheet");
  auto* keys = new QGroupBox(ToQString("Schl\xFCssel"), FilesTabSheet);
  auto* keyGrid = new QGridLayout(keys);
  auto* cylinders = new QGroupBox(ToQString("Zylinder"), FilesTabSheet);
  auto* cylGrid = new QGridLayout(cylinders);
  const char* const labels[] = {"Schl\xFCsselausgabe", "Schl\xFCsselr\xFC" "cknahme", "Verlust",
                                "Defekt/Vernichtung", "Defekt oder Verlust"};
  // Index i from 0 to 3 lands in rows 0 to 3 of the key group; each later index lands in row 0 of
  // the cylinder group. The slot number passed on is i + 1, so the slots count from 1.
  for (int i = 0; i < kTemplateSlotCount; ++i) {
    QGroupBox* box = i < 4 ? keys : cylinders;
    QGridLayout* grid = i < 4 ? keyGrid : cylGrid;
    const int row = i < 4 ? i : 0;
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("Ed%1").arg(i + 1));
    edit->setMinimumWidth(420);
    auto* choose = new QPushButton(ToQString("durchsuchen"), box);
    choose->setObjectName(QStringLiteral("ChooseBtn%1").arg(i + 1));
    auto* label = new QLabel(ToQString(labels[i]), box);
    label->setMinimumWidth(150);  // both groups' edits in one column
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(choose, row, 2);
    // Ed and ChooseBtn are indexed from 0, while the slot numbers used by TemplateSlot,
    // SetTemplateFile, TakeTemplate and ChooseTemplate start at 1, so those callers subtract 1.
    Ed[static_cast<std::size_t>(i)] = edit;
    ChooseBtn[static_cast<std::size_t>(i)] = choose;
    connect(choose, &QPushButton::clicked, this, [this, i] { ChooseTemplate(i + 1); });
  }
  auto* filesLayout = new QVBoxLayout(FilesTabSheet);
  filesLayout->addWidget(keys);
  filesLayout->addWidget(cylinders);
  filesLayout->addStretch();
  MainPageControl->addTab(FilesTabSheet, ToQString("Vorlagen als RTF- oder Word-Dateien"));

  // The texts of the built-in printouts, with the legend beside them.
  OldTabSheet = new QWidget;
  OldTabSheet->setObjectName("OldTabSheet");
  OldPageControl = new QTabWidget(OldTabSheet);
  OldPageControl->setObjectName("OldPageControl");
  LendControlSheet = new QWidget;
  LendControlSheet->setObjectName("LendControlSheet");
  auto* lendLayout = new QVBoxLayout(LendControlSheet);
  lendLayout->addWidget(MemoGroup(" Bestandskontrolle, Text oben ", TPrintText::LendControl1,
                                  LendControlSheet));
  lendLayout->addWidget(MemoGroup(" Bestandskontrolle, Text unten ", TPrintText::LendControl2,
                                  LendControlSheet));
  OldPageControl->addTab(LendControlSheet, ToQString("Bestandskontrolle"));
  ReceiptSheet = new QWidget;
  ReceiptSheet->setObjectName("ReceiptSheet");
  auto* receiptLayout = new QVBoxLayout(ReceiptSheet);
  receiptLayout->addWidget(
      MemoGroup(" Text f\xFCr interne Druckfunktion ", TPrintText::Receipt, ReceiptSheet));
  OldPageControl->addTab(ReceiptSheet, ToQString("Schl\xFCsselquittung"));
  LegendBox = new QGroupBox(ToQString(" Legende "), OldTabSheet);
  LegendBox->setObjectName("LegendBox");
  LegendMemo = new QPlainTextEdit(LegendBox);
  LegendMemo->setObjectName("LegendMemo");
  LegendMemo->setReadOnly(true);
  LegendMemo->setLineWrapMode(QPlainTextEdit::NoWrap);  // the lines are laid out as they stand
  std::string legend;
  // The first line is not prefixed with a newline, so the memo has no empty line at the top.
  for (const char* line : kLegend) legend += (legend.empty() ? "" : "\n") + MLTranslate(line);
  LegendMemo->setPlainText(ToQString(legend));
  auto* legendLayout = new QVBoxLayout(LegendBox);
  legendLayout->addWidget(LegendMemo);
  // The widest legend line in the memo's font, plus a fixed 60, becomes the group's minimum width,
  // so the unwrapped lines fit beside the text tabs, which get twice the stretch.
  int widest = 0;
  for (const QString& line : LegendMemo->toPlainText().split(QLatin1Char('\n')))
    widest = std::max(widest, LegendMemo->fontMetrics().horizontalAdvance(line));
  LegendBox->setMinimumWidth(widest + 60);
  auto* oldLayout = new QHBoxLayout(OldTabSheet);
  oldLayout->addWidget(OldPageControl, 2);
  oldLayout->addWidget(LegendBox, 1);
  MainPageControl->addTab(OldTabSheet, ToQString("Interne Druckfunktion"));

  PadTabSheet = new QWidget;
  PadTabSheet->setObjectName("PadTabSheet");
  auto* padLayout = new QVBoxLayout(PadTabSheet);
  padLayout->addWidget(MemoGroup(" Text im Pad-Display ", TPrintText::Pad, PadTabSheet));
  MainPageControl->addTab(PadTabSheet, ToQString("Unterschriften-Pad"));

  TablesSheet = new QWidget;
  TablesSheet->setObjectName("TablesSheet");
  LendControlFieldsFrame = new TPrintFieldsFrame(TablesSheet);
  LendControlFieldsFrame->setObjectName("LendControlFieldsFrame");
  LendControlFieldsFrame->GroupBox->setTitle(ToQString(" Ausleihkontroll\xFC" "bersicht "));
  auto* tablesLayout = new QVBoxLayout(TablesSheet);
  tablesLayout->addWidget(LendControlFieldsFrame, 1);
  // The frame's own save button stores the chosen columns through SaveLendControlFields; the frame
  // keeps track of the selection itself.
  connect(LendControlFieldsFrame->SaveBtn, &QPushButton::clicked, this,
          [this] { SaveLendControlFields(); });
  MainPageControl->addTab(TablesSheet, ToQString("Tabellen-Spalten"));

  // Closing is offered on every page (the window's own close does the same).
  CloseBtn = Button("Schlie\xDF" "en", "CloseBtn", this);
  // This goes to the overridden reject, the same path as Esc, so unsaved texts keep the dialog
  // open here too.
  connect(CloseBtn, &QPushButton::clicked, this, [this] { reject(); });
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(CloseBtn);
  auto* outer = new QVBoxLayout(this);
  outer->setMenuBar(MainMenu);
  outer->addWidget(MainPageControl, 1);
  outer->addLayout(bottom);
}

// Maps each of the four print texts to its memo; any other value gives nullptr. SaveBtnOf and
// UndoBtnOf below follow the same mapping.
QPlainTextEdit* TTextSettingsForm::MemoOf(TPrintText text) const {
  switch (text) {
    case TPrintText::Receipt: return ReceiptMemo;
    case TPrintText::LendControl1: return LendControl1Memo;
    case TPrintText::LendControl2: return LendControl2Memo;
    case TPrintText::Pad: return PadMemo;
  }
  return nullptr;
}

QPushButton* TTextSettingsForm::SaveBtnOf(TPrintText text) const {
  switch (text) {
    case TPrintText::Receipt: return ReceiptSaveBtn;
    case TPrintText::LendControl1: return LendControl1SaveBtn;
    case TPrintText::LendControl2: return LendControl2SaveBtn;
    case TPrintText::Pad: return PadSaveBtn;
  }
  return nullptr;
}

QPushButton* TTextSettingsForm::UndoBtnOf(TPrintText text) const {
  switch (text) {
    case TPrintText::Receipt: return ReceiptUndoBtn;
    case TPrintText::LendControl1: return LendControl1UndoBtn;
    case TPrintText::LendControl2: return LendControl2UndoBtn;
    case TPrintText::Pad: return PadUndoBtn;
  }
  return nullptr;
}

// Loads the stored text, converted for the memo by StoredTextToMemo, into the memo while loading_
// suppresses the edit signal. Both buttons then go off, because the memo now matches the store.
// UndoText and FormShow both rely on this reset.
void TTextSettingsForm::ShowStoredText(TPrintText text) {
  loading_ = true;
  QString memo = ToQString(StoredTextToMemo(PrintText(text)));
  // Stored texts may use CRLF; with plain LF the memo gets one line break per break, and SaveText
  // hands back LF-only text.
  memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  MemoOf(text)->setPlainText(memo);
  loading_ = false;
  SaveBtnOf(text)->setEnabled(false);
  UndoBtnOf(text)->setEnabled(false);
}

void TTextSettingsForm::FormShow() {
  // RefreshPrintTexts comes first, so the memos show what is stored now and not an older cached
  // copy.
  RefreshPrintTexts();
  // The cast treats the numbers 0 to kPrintTextCount - 1 as the print texts, so the enum's values
  // must be contiguous from 0.
  for (int i = 0; i < kPrintTextCount; ++i) ShowStoredText(static_cast<TPrintText>(i));

  TQStringList fields;
  // Each code's caption comes from PersonKeyListCaption. Codes up to 6 carry kPrintFieldTicked in
  // their object value; for example, code 3 is passed as 3 | kPrintFieldTicked and code 8 as plain
  // 8.
  for (int code = 1; code <= kLendControlFieldCount; ++code)
    fields.AddObject(PersonKeyListCaption(code), code <= 6 ? (code | kPrintFieldTicked) : code);
  TMiniDB* db = GlueDB();
  // Without an open store the stored selection is the empty string, and the frame shows only the
  // offered fields with their default ticks.
  LendControlFieldsFrame->Setup(fields, db ? GetLendCtrlPrintFields(*db) : std::string(), true);

  for (int i = 0; i < kTemplateSlotCount; ++i)
    Ed[static_cast<std::size_t>(i)]->setText(ToQString(TemplateSlot(i + 1)));
}

// Page 4 opens the table-columns tab; every other number, 0 included, opens the templates tab.
void TTextSettingsForm::ShowPage(int page) {
  MainPageControl->setCurrentWidget(page == 4 ? TablesSheet : FilesTabSheet);
}

// Hands the memo's LF-only text to SavePrintText, and the buttons go off first. On success the
// memo is not reloaded from the store, so it keeps exactly what was typed.
void TTextSettingsForm::SaveText(TPrintText text) {
  QPushButton* save = SaveBtnOf(text);
  QPushButton* undo = UndoBtnOf(text);
  save->setEnabled(false);
  undo->setEnabled(false);
  if (!SavePrintText(text, FromQString(MemoOf(text)->toPlainText()))) {
    // Not written: the change stays unsaved, so closing still warns about it.
    UI().ShowMessage(TMsgKind::Error, CoreText(134));
    save->setEnabled(true);
    undo->setEnabled(true);
  }
}

// Discards every edit since the last load or successful save by reading the stored text again; the
// buttons go off with it.
void TTextSettingsForm::UndoText(TPrintText text) { ShowStoredText(text); }

// Checks a file for a template slot (1 to kTemplateSlotCount) by its extension. .rtf and .txt only
// need to exist as a file; .doc and .dot must open as a Word document; any other extension,
// ".docx" included, fails. On failure the edit keeps its old name and false is returned. A failed
// SetTemplateFile only shows an error and still returns true, because CloseQuery writes every slot
// again from the edits.
bool TTextSettingsForm::TakeTemplate(int slot, const std::string& fileName) {
  if (slot < 1 || slot > kTemplateSlotCount) return false;
  const std::string ext = ExtensionOf(fileName);
  bool ok = false;
  {
    // The wait panel lives only inside this block, so it is gone before any error message appears.
    std::unique_ptr<TWaitPanel> wait(WaitTextDefault(this));
    if (ext == ".rtf" || ext == ".txt") {
      ok = FileThere(fileName);
    } else if (ext == ".doc" || ext == ".dot") {
      TWordDoc doc;
      ok = doc.Open(fileName);
      // The document is closed again whether or not Open succeeded.
      doc.Close(false);
    }
  }
  if (!ok) {
    UI().ShowMessage(TMsgKind::Error, TextSettingsText(5));
    return false;
  }
  Ed[static_cast<std::size_t>(slot - 1)]->setText(ToQString(fileName));
  if (!SetTemplateFile(slot, fileName)) UI().ShowMessage(TMsgKind::Error, CoreText(134));
  return true;
}

// Opens a non-native dialog for an existing .doc, .dot, .rtf or .txt file. The start folder is the
// last one chosen in this dialog, or else the folder of the slot's current trimmed text. While the
// dialog runs, the slot's button is off. A cancelled dialog changes nothing.
void TTextSettingsForm::ChooseTemplate(int slot) {
  if (slot < 1 || slot > kTemplateSlotCount) return;
  QPushButton* button = ChooseBtn[static_cast<std::size_t>(slot - 1)];
  button->setEnabled(false);
  const std::string current = TrimText(FromQString(Ed[static_cast<std::size_t>(slot - 1)]->text()));
  QFileDialog dialog(this);
  dialog.setObjectName("WordOpenDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("doc"));
  dialog.setNameFilters({QStringLiteral("Text Documents (*.doc *.dot *.rtf *.txt)"),
                         QStringLiteral("Microsoft Word (*.doc *.dot)"),
                         QStringLiteral("Rich Text (*.rtf)"), QStringLiteral("Text (*.txt)")});
  const std::string start = !startFolder_.empty() ? startFolder_ : FolderOf(current);
  StartFileDialogIn(dialog, start);
  if (ExecModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    const std::string file = ProgramPath(dialog.selectedFiles().first());
    // The folder is remembered before TakeTemplate checks the file, so the next dialog opens there
    // even if this file is refused.
    startFolder_ = FolderOf(file);
    TakeTemplate(slot, file);
  }
  button->setEnabled(true);
}

// Stores the frame's selection in the PrtFieldsLendCtrl field of the client's settings record,
// under a store write. Processing events without user input lets the disabled button repaint while
// no new click is taken in. A missing store, a failed lock or a failed commit returns false and
// turns the button back on; only the lock cases show a message.
bool TTextSettingsForm::SaveLendControlFields() {
  LendControlFieldsFrame->SaveBtn->setEnabled(false);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const std::string fields = LendControlFieldsFrame->GetSelection(nullptr, false);
  TMiniDB* db = GlueDB();
  bool saved = false;
  if (db) {
    // Looks up the settings record, creating it if missing; 0 means it could be neither found nor
    // made, which is reported as a lock failure.
    const int32_t settings = db->FindOrCreateSingleton(true);
    if (settings == 0) {
      ShowLockFailed();
    } else {
      TStoreWrite write(*db, {settings});
      if (!write.Ok()) {
        // A write that failed without naming who blocks it shows no message here.
        if (!write.Blocking().empty()) db->ShowLockedMessage(write.Blocking(), false);
      } else if (db->HasRecord(settings)) {
        db->SetField(settings, "PrtFieldsLendCtrl", fields);
        saved = write.Commit();
      }
    }
  }
  if (!saved) {
    // Nothing stored: the choice stays open for another try.
    LendControlFieldsFrame->SaveBtn->setEnabled(true);
    return false;
  }
  // All views reload, so the lists that use these columns show the new choice.
  RefreshAllFrames();
  return true;
}

// Refuses to close while any memo's save button is on. The checks run from lowest to highest
// priority and later ones overwrite earlier ones: with the pad and the receipt both unsaved,
// message 4 is shown and the receipt sheet is opened. Otherwise every template edit is written,
// trimmed, and the dialog may close even if a write fails.
bool TTextSettingsForm::CloseQuery() {
  int message = 0;
  QWidget* sheet = nullptr;
  QWidget* inner = nullptr;
  if (PadSaveBtn->isEnabled()) message = 16, sheet = PadTabSheet;
  if (LendControl2SaveBtn->isEnabled()) message = 2, sheet = OldTabSheet, inner = LendControlSheet;
  if (LendControl1SaveBtn->isEnabled()) message = 3, sheet = OldTabSheet, inner = LendControlSheet;
  if (ReceiptSaveBtn->isEnabled()) message = 4, sheet = OldTabSheet, inner = ReceiptSheet;
  if (message != 0) {
    UI().ShowMessage(TMsgKind::Warning, TextSettingsText(message) + "\r" + TextSettingsText(1));
    MainPageControl->setCurrentWidget(sheet);
    if (inner) OldPageControl->setCurrentWidget(inner);
    return false;
  }
  bool written = true;
  for (int i = 0; i < kTemplateSlotCount; ++i)
    written = SetTemplateFile(i + 1, TrimText(FromQString(Ed[static_cast<std::size_t>(i)]->text()))) &&
              written;
  if (!written) UI().ShowMessage(TMsgKind::Error, CoreText(134));
  return true;
}

// QDialog routes Esc and the window's close button through reject, so this override covers every
// way of closing.
void TTextSettingsForm::reject() {
  if (CloseQuery()) QDialog::reject();
}

// Runs the dialog modally over the main window. FormShow has to come before ShowPage and the modal
// run, since the controls are empty until then.
void ShowTextSettings(int page) {
  TTextSettingsForm form(WinGlue().MainWindow);
  form.FormShow();
  form.ShowPage(page);
  ExecModal(form);
}
