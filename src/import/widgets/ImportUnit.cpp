/*
 * Runs the table import dialog: a grid showing a loaded file, combos for content class, locking
 * system, building and date format, and two lists that move available fields into an ordered
 * column mapping. The widgets hold the live state. Settings() reads them into a TImportSettings
 * and ShowSettings() writes one back, and profile loading and saving, the check and the import all
 * pass through that pair. The usual order is Prepare, open a table or profile, map columns, Check
 * (a dry run that enables Import), then Import, which accepts the dialog. The free functions at
 * the end keep one lazily created form under the main window and call FreeTable after each run.
 */
#include "import/widgets/ImportUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/GlueStateUnit.h"
#include "app/ListFillUnit.h"
#include "app/UnitTR100Win.h"
#include "app/ViewRegistryUnit.h"
#include "basic/BasicsUnit.h"
#include "basic/Cp1252.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/FileDialogFolderUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/FieldCatalogueUnit.h"
#include "data/StockUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "import/ExcelReadUnit.h"
#include "import/widgets/ConcatCellsForm.h"
#include "import/widgets/ImportTableModel.h"
#include "output/CsvOrExcelUnit.h"

namespace {

// The persons' default columns: name, department, number, building, remark.
constexpr const char* kPersonsDefaultFields = "166;169;170;171;172";
constexpr std::uint32_t kSelectedMarkedColor = 0xFF0000;  // blue, as a BGR value
constexpr std::uint32_t kFixedRowColor = 0xD0D0D0;        // as the button bars
// Width cap in pixels, applied after resizeColumnsToContents in RefreshCaptions so that one long
// cell cannot push the other columns out of view.
constexpr int kMaxColumnWidth = 300;

// A marked cell stays visible when selected: blue instead of the selection colour. The
// fixed rows (captions, the file's own header line) look like a grid's fixed rows.
class TMarkedCellDelegate : public QStyledItemDelegate {
 public:
  // Holds a non-owning pointer to the form's table; it is read at every paint for the current
  // fixed-row count.
  TMarkedCellDelegate(const TImportTable* table, QObject* parent)
      : QStyledItemDelegate(parent), table_(table) {}
  // Works on a copy of the option so the view's own option is untouched. Selection colours are
  // replaced only for cells that are both selected and marked (MarkRole nonzero). Fixed rows get
  // their grey fill before the base paint draws the text over it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    if ((o.state & QStyle::State_Selected) &&
        index.data(TImportTableModel::MarkRole).toInt() != 0) {
      o.palette.setColor(QPalette::Highlight, ColorFromBgr(kSelectedMarkedColor));
      o.palette.setColor(QPalette::HighlightedText, Qt::white);
    }
    if (index.row() < table_->FixedRows()) {
      painter->fillRect(o.rect, ColorFromBgr(kFixedRowColor));
      if (index.row() == 0) o.font.setBold(true);
    }
    // Word wrap is off and widths are capped, so long text is cut with an ellipsis at the right.
    o.textElideMode = Qt::ElideRight;
    QStyledItemDelegate::paint(painter, o, index);
  }

  // Row 0 is measured in bold, as it is painted. Otherwise resizeColumnsToContents would size the
  // columns for the regular font and clip the bold captions.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    if (index.row() == 0) o.font.setBold(true);
    return QStyledItemDelegate::sizeHint(o, index);
  }

 private:
  const TImportTable* table_;
};

// Function-local static created on first use. It stays empty until SetKeySystemChooser assigns it,
// which is why ImportBigKey1Click tests it before calling.
TKeySystemChooser& Chooser() {
  static TKeySystemChooser chooser;
  return chooser;
}

// The main window owns the dialog and deletes it with itself; the pointer then clears.
QPointer<TImportForm>& FormHolder() {
  static QPointer<TImportForm> form;
  return form;
}

// The item text is the caption and Qt::UserRole carries the object id. EntryOf reads both back, so
// the two list widgets are the only store of the mapping.
void AddEntry(QListWidget* list, const TImportColumn& column) {
  auto* item = new QListWidgetItem(ToQString(column.caption), list);
  item->setData(Qt::UserRole, column.object);
}

// An item without UserRole data yields object 0, because an invalid QVariant converts to 0.
TImportColumn EntryOf(const QListWidgetItem* item) {
  return {FromQString(item->text()), item->data(Qt::UserRole).toInt()};
}

// Uses Qt's own dialog rather than the platform's. Open dialogs accept only an existing file; save
// dialogs keep the default file mode. The dialog is parented to the given widget, and the caller
// keeps it.
QFileDialog* MakeFileDialog(QWidget* parent, const char* name, bool save) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(name);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (!save) dialog->setFileMode(QFileDialog::ExistingFile);
  // Made once and kept: the folder of imports the first time, then where the user went.
  StartFileDialogIn(*dialog, ProgramValues().ImportPath);
  return dialog;
}

// A filter of the form "Title (.a .b)|*.a;*.b|..." as the dialog's name filters.
QStringList NameFilters(const std::string& filter) {
  QStringList out;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = filter.find('|', start);
    // When no bar is left, the length npos makes substr take the rest of the string.
    parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Parts are taken as title/mask pairs; a trailing title without masks is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string masks = parts[i + 1];
    for (char& c : masks)
      if (c == ';') c = ' ';
    std::string title = parts[i];
    // Any parenthesised part of the title is cut off and rebuilt from the masks, with semicolons
    // turned into spaces.
    const size_t paren = title.find(" (");
    if (paren != std::string::npos) title.resize(paren);
    out << ToQString(title + " (" + masks + ")");
  }
  return out;
}

// Returns an empty string on cancel or when nothing was selected; every caller treats empty as "no
// file chosen".
std::string ChosenFile(QFileDialog& dialog) {
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return FromQString(dialog.selectedFiles().first());
}

// Only '/' counts as a separator. "/a/b.ipo" gives ".IPO", while "/v1.2/list" gives "" because the
// last dot comes before the last slash.
std::string ExtensionUpper(const std::string& fileName) {
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return AnsiUpperCase(fileName.substr(dot));
}

}  // namespace

// Builds the menus, the file row, the grid and the mapping panel, then wires every signal to a
// handler through a lambda. Check and Import start disabled, and TranslateForm runs last, once all
// captions exist.
TImportForm::TImportForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ImportForm");
  setWindowTitle(ToQString("Tabelle importieren"));
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  resize(1000, 640);
  auto* outer = new QVBoxLayout(this);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  outer->setMenuBar(MainMenu);
  QMenu* file = MainMenu->addMenu(ToQString("Datei"));
  file->setObjectName("File1");
  // Returns the new action so the caller can store it in its member.
  auto action = [this](QMenu* menu, const char* name, const std::string& caption) {
    QAction* a = menu->addAction(ToQString(caption));
    a->setObjectName(name);
    return a;
  };
  OpenTable1 = action(file, "OpenTable1", "Tabelle laden ...");
  ReadExcel1 = action(file, "ReadExcel1",
                      "aus Office einlesen (ge\xF6"
                      "ffnetes Fenster) ...");
  file->addSeparator();
  LoadFields1 = action(file, "LoadFields1", "Felder-Zuordnung laden ...");
  SaveFields1 = action(file, "SaveFields1", "Felder-Zuordnung speichern unter ...");
  file->addSeparator();
  ConcatCells1 = action(file, "ConcatCells1", "Tabellenzellen verbinden ...");
  // Joining cells needs a loaded table. LoadTableFile and the profile run's view enable this
  // action, and FreeTable disables it again.
  ConcatCells1->setEnabled(false);
  ImportBigKey1 = action(file, "ImportBigKey1", "Big-Key importieren ...");
  file->addSeparator();
  Close1 = action(file, "Close1",
                  "Schlie\xDF"
                  "en");
  QMenu* options = MainMenu->addMenu(ToQString("Optionen"));
  options->setObjectName("Options1");
  auto check = [&](const char* name, const std::string& caption, bool on) {
    QAction* a = action(options, name, caption);
    a->setCheckable(true);
    a->setChecked(on);
    return a;
  };
  canCreateHouses1 = check("canCreateHouses1", "Geb\xE4ude erzeugen", true);
  canCreateDoors1 = check("canCreateDoors1", "T\xFCren erzeugen", true);
  RemoveUnlistedPersons1 =
      check("RemoveUnlistedPersons1",
            "gespeicherte Personen l\xF6schen, falls nicht in Import-Liste enthalten", false);
  overwriteDoors1 = check("overwriteDoors1",
                          "vorhandene T\xFCren \xFC"
                          "berschreiben, die keinem Geb\xE4ude "
                          "zugeordnet sind",
                          false);

  // The file row.
  auto* fileRow = new QHBoxLayout;
  OpenBtn = new QPushButton(ToQString("Datei \xF6"
                                      "ffnen ..."),
                            this);
  OpenBtn->setObjectName("OpenBtn");
  FnEd = new QLineEdit(this);
  FnEd->setObjectName("FnEd");
  // Read-only: it shows the loaded file and is the source of Settings().dataFileName.
  FnEd->setReadOnly(true);
  HeadlinesCheck = new QCheckBox(ToQString("die 1. Zeile in der Datei enth\xE4lt \xDC"
                                           "berschriften"),
                                 this);
  HeadlinesCheck->setObjectName("HeadlinesCheck");
  // Checked means two fixed rows: the captions and the file's header line (see
  // HeadlinesCheckClick).
  HeadlinesCheck->setChecked(true);
  fileRow->addWidget(OpenBtn);
  fileRow->addWidget(FnEd, 1);
  fileRow->addWidget(HeadlinesCheck);
  outer->addLayout(fileRow);

  auto* body = new QHBoxLayout;
  outer->addLayout(body, 1);

  // The grid.
  GridPanel = new QWidget(this);
  GridPanel->setObjectName("GridPanel");
  auto* gridLayout = new QVBoxLayout(GridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  Grid = new QTableView(GridPanel);
  Grid->setObjectName("Grid");
  // The model wraps the form's own table_, so model_->Refresh() must follow every change made to
  // table_.
  model_ = new TImportTableModel(&table_, this);
  Grid->setModel(model_);
  Grid->setItemDelegate(new TMarkedCellDelegate(&table_, Grid));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->horizontalHeader()->setSectionsMovable(false);
  // Both headers are hidden because the captions are drawn in the table's first fixed row.
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  Grid->setWordWrap(false);
  gridLayout->addWidget(Grid);
  body->addWidget(GridPanel, 3);

  // The mapping.
  auto* side = new QGridLayout;
  body->addLayout(side, 2);
  // Shared row counter: label() places its label at the current row, and the row++ of the
  // following combo moves both to the next row.
  int row = 0;
  auto label = [&](const char* name, const std::string& caption) {
    auto* l = new QLabel(ToQString(caption), this);
    l->setObjectName(name);
    side->addWidget(l, row, 0);
  };
  label("ContentLabel", "Inhalt der Tabelle");
  TableContentCombo = new QComboBox(this);
  TableContentCombo->setObjectName("TableContentCombo");
  side->addWidget(TableContentCombo, row++, 1, 1, 2);
  label("KeysystemLabel", "Schlie\xDF"
                          "anlage");
  KeysystemCombo = new QComboBox(this);
  KeysystemCombo->setObjectName("KeysystemCombo");
  side->addWidget(KeysystemCombo, row++, 1, 1, 2);
  label("HouseLabel", "Geb\xE4ude");
  HouseCombo = new QComboBox(this);
  HouseCombo->setObjectName("HouseCombo");
  side->addWidget(HouseCombo, row++, 1, 1, 2);
  label("DateFormatLabel", "Datumsformat");
  DateFormatCombo = new QComboBox(this);
  DateFormatCombo->setObjectName("DateFormatCombo");
  side->addWidget(DateFormatCombo, row++, 1, 1, 2);

  label("StockLabel", "verf\xFCgbare Felder");
  auto* goodLabel = new QLabel(ToQString("Spalten der Tabelle (in Reihenfolge)"), this);
  goodLabel->setObjectName("GoodLabel");
  side->addWidget(goodLabel, row++, 2);
  StockBox = new QListWidget(this);
  StockBox->setObjectName("StockBox");
  GoodBox = new QListWidget(this);
  GoodBox->setObjectName("GoodBox");
  auto* moves = new QVBoxLayout;
  AddBtn = new QPushButton(ToQString(">>"), this);
  AddBtn->setObjectName("AddBtn");
  DelBtn = new QPushButton(ToQString("<<"), this);
  DelBtn->setObjectName("DelBtn");
  UpBtn = new QToolButton(this);
  UpBtn->setObjectName("UpBtn");
  UpBtn->setArrowType(Qt::UpArrow);
  DownBtn = new QToolButton(this);
  DownBtn->setObjectName("DownBtn");
  DownBtn->setArrowType(Qt::DownArrow);
  moves->addStretch();
  moves->addWidget(AddBtn);
  moves->addWidget(DelBtn);
  moves->addWidget(UpBtn);
  moves->addWidget(DownBtn);
  moves->addStretch();
  side->addWidget(StockBox, row, 0);
  side->addLayout(moves, row, 1);
  side->addWidget(GoodBox, row++, 2);
  // The stretch goes to the row holding the two lists (row - 1, since row was already advanced).
  side->setRowStretch(row - 1, 1);

  auto* runs = new QHBoxLayout;
  CheckBtn = new QPushButton(ToQString("Pr\xFC"
                                       "fen"),
                             this);
  CheckBtn->setObjectName("CheckBtn");
  ImportBtn = new QPushButton(ToQString("Import ausf\xFChren"), this);
  ImportBtn->setObjectName("ImportBtn");
  // Bold when they are the next step: room for the bold caption.
  for (QPushButton* b : {CheckBtn, ImportBtn, OpenBtn}) {
    QFont bold = b->font();
    bold.setBold(true);
    // The minimum width is measured with the bold font plus 24 pixels of padding, so switching to
    // bold later does not clip the caption.
    b->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(b->text()) + 24);
  }
  runs->addStretch();
  runs->addWidget(CheckBtn);
  runs->addWidget(ImportBtn);
  side->addLayout(runs, row++, 0, 1, 3);

  connect(OpenTable1, &QAction::triggered, this, [this] { OpenBtnClick(); });
  connect(ReadExcel1, &QAction::triggered, this, [this] { ReadExcel1Click(); });
  connect(LoadFields1, &QAction::triggered, this, [this] { LoadFields1Click(); });
  connect(SaveFields1, &QAction::triggered, this, [this] { SaveFields1Click(); });
  connect(ConcatCells1, &QAction::triggered, this, [this] { ConcatCells1Click(); });
  connect(ImportBigKey1, &QAction::triggered, this, [this] { ImportBigKey1Click(); });
  connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
  connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
  connect(HeadlinesCheck, &QCheckBox::clicked, this, [this] { HeadlinesCheckClick(); });
  // activated fires only on user choice, not on setCurrentIndex. The programmatic selections in
  // ShowSettings and FillHouseCombo therefore do not re-enter these handlers.
  connect(TableContentCombo, &QComboBox::activated, this, [this] { TableContentComboChange(); });
  connect(KeysystemCombo, &QComboBox::activated, this, [this] { KeysystemComboChange(); });
  // itemSelectionChanged also fires on programmatic changes such as clearSelection, which keeps
  // the button states current.
  connect(StockBox, &QListWidget::itemSelectionChanged, this, [this] { StockBoxClick(); });
  connect(GoodBox, &QListWidget::itemSelectionChanged, this, [this] { GoodBoxClick(); });
  // A double click does the same as the buttons: from the stock list it adds, from the mapping
  // list it removes.
  connect(StockBox, &QListWidget::itemDoubleClicked, this, [this] { AddBtnClick(); });
  connect(GoodBox, &QListWidget::itemDoubleClicked, this, [this] { DelBtnClick(); });
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
  connect(UpBtn, &QToolButton::clicked, this, [this] { UpDownClick(true); });
  connect(DownBtn, &QToolButton::clicked, this, [this] { UpDownClick(false); });
  connect(CheckBtn, &QPushButton::clicked, this, [this] { CheckBtnClick(); });
  connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
  CheckBtn->setEnabled(false);
  ImportBtn->setEnabled(false);
  UpdateButtons();
  TranslateForm(this);
}

TImportForm::~TImportForm() = default;

// Created on first use and kept afterwards. Its filter also lists *.ipo, so a profile can be
// opened here; OpenBtnClick then dispatches by extension.
QFileDialog& TImportForm::TableOpenDialog() {
  if (!tableDialog_) {
    tableDialog_.reset(MakeFileDialog(this, "OpenDialog", false));
    tableDialog_->setWindowTitle(ToQString(ImportText(13)));
    tableDialog_->setNameFilters(
        NameFilters(SpreadsheetOpenFilter(ImportText(14), ImportText(12), "*.ipo")));
  }
  return *tableDialog_;
}

QFileDialog& TImportForm::FieldsOpenDialog() {
  if (!fieldsOpenDialog_) {
    fieldsOpenDialog_.reset(MakeFileDialog(this, "FieldsOpenDialog", false));
    fieldsOpenDialog_->setWindowTitle(ToQString(ImportText(22)));
    fieldsOpenDialog_->setNameFilter(ToQString(ImportText(12) + " (*.ipo)"));
    fieldsOpenDialog_->setDefaultSuffix(QStringLiteral("ipo"));
  }
  return *fieldsOpenDialog_;
}

QFileDialog& TImportForm::FieldsSaveDialog() {
  if (!fieldsSaveDialog_) {
    fieldsSaveDialog_.reset(MakeFileDialog(this, "FieldsSaveDialog", true));
    fieldsSaveDialog_->setWindowTitle(ToQString(ImportText(21)));
    fieldsSaveDialog_->setNameFilter(ToQString(ImportText(12) + " (*.ipo)"));
    fieldsSaveDialog_->setDefaultSuffix(QStringLiteral("ipo"));
  }
  return *fieldsSaveDialog_;
}

// Bold marks the button that is the next step for the user.
void TImportForm::SetBold(QPushButton* button, bool bold) {
  QFont font = button->font();
  font.setBold(bold);
  button->setFont(font);
}

// Index 0 is a placeholder with no data. The previously chosen class is found again by its data.
// If it is gone, or nothing was chosen, the placeholder is selected: class 3 now listed at index 2
// gives index 2.
void TImportForm::FillContentCombo() {
  const int previous =
      TableContentCombo->currentIndex() > 0 ? TableContentCombo->currentData().toInt() : -1;
  TableContentCombo->clear();
  TableContentCombo->addItem(ToQString(ImportText(8)));
  for (int cls : ImportContentClasses())
    TableContentCombo->addItem(ToQString(ImportContentCaption(cls)), cls);
  const int at = previous > 0 ? TableContentCombo->findData(previous) : -1;
  TableContentCombo->setCurrentIndex(at > 0 ? at : 0);
}

// The old building and system are read before the refill. Buildings are limited to the system
// unless there is none or it is ksAll. The placeholder with data 0 is inserted at the front after
// filling, which is why a found building must have index > 0.
void TImportForm::FillHouseCombo() {
  const int32_t selected = HouseCombo->currentIndex() >= 0 ? HouseCombo->currentData().toInt() : 0;
  const int32_t system =
      KeysystemCombo->currentIndex() >= 0 ? KeysystemCombo->currentData().toInt() : 0;
  FillComboWithBuildings(HouseCombo, selected, system > 0 && system != ksAll ? system : 0);
  HouseCombo->insertItem(0, ToQString(ImportText(11)), 0);
  const int at = selected != 0 ? HouseCombo->findData(selected) : -1;
  HouseCombo->setCurrentIndex(at > 0 ? at : 0);
}

// Called before each showing. It fails only when the field catalogue cannot be loaded. Combos are
// refilled from current data, the grid's fixed rows are synced with the checkbox, and Open is
// marked as the next step.
bool TImportForm::Prepare(bool batch) {
  // Unattended, a missing catalogue goes to the error log instead of a message box.
  if (!LoadFieldCatalogue(batch)) return false;
  FillLockingSystemCombo(KeysystemCombo, true);
  FillHouseCombo();
  FillContentCombo();
  // The field lists are kept between openings: their captions follow a language switch made
  // meanwhile.
  for (QListWidget* list : {StockBox, GoodBox})
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      // The object id stored in the item looks up the caption anew.
      item->setText(ToQString(ImportColumnOfEntry(EntryOf(item).object).caption));
    }
  // The formats are filled only at the first Prepare; later openings keep the user's choice.
  if (DateFormatCombo->count() == 0) {
    for (const std::string& f : ImportDateFormats()) DateFormatCombo->addItem(ToQString(f));
    // The second format is the one preselected.
    DateFormatCombo->setCurrentIndex(kImportDefaultDateFormat);
  }
  HeadlinesCheckClick();
  CheckBtn->setEnabled(false);
  ImportBtn->setEnabled(false);
  SetBold(OpenBtn, true);
  OpenBtn->setFocus();
  return true;
}

// Drops only the table and its dependent state. The mapping lists, combos and options stay, so the
// next opening starts with the last mapping.
void TImportForm::FreeTable() {
  table_.Clear();
  model_->Refresh();
  loaded_ = false;
  ConcatCells1->setEnabled(false);
  FnEd->clear();
  CheckBtn->setEnabled(false);
  ImportBtn->setEnabled(false);
}

// The placeholder content entry maps to class 0, and ksAll maps to system 0, so "all systems" and
// "none" are passed on alike. Columns follow the order of the mapping list.
TImportSettings TImportForm::Settings() const {
  TImportSettings s;
  s.dataFileName = FromQString(FnEd->text());
  s.headlines = HeadlinesCheck->isChecked();
  s.dateFormat = FromQString(DateFormatCombo->currentText());
  s.contentClass =
      TableContentCombo->currentIndex() > 0 ? TableContentCombo->currentData().toInt() : 0;
  s.keySystemId = KeysystemCombo->currentIndex() >= 0 ? KeysystemCombo->currentData().toInt() : 0;
  if (s.keySystemId == ksAll) s.keySystemId = 0;
  s.buildingId = HouseCombo->currentIndex() >= 0 ? HouseCombo->currentData().toInt() : 0;
  s.createBuildings = canCreateHouses1->isChecked();
  s.createDoors = canCreateDoors1->isChecked();
  s.removeUnlistedPersons = RemoveUnlistedPersons1->isChecked();
  s.overwriteDoors = overwriteDoors1->isChecked();
  for (int i = 0; i < GoodBox->count(); ++i) s.columns.push_back(EntryOf(GoodBox->item(i)));
  return s;
}

// Order matters here. The system is selected before FillHouseCombo so the building list matches
// that system before the building is looked up. A date format that is not listed leaves the
// current one selected.
void TImportForm::ShowSettings(const TImportSettings& s) {
  const int cls = TableContentCombo->findData(s.contentClass);
  TableContentCombo->setCurrentIndex(s.contentClass > 0 && cls > 0 ? cls : 0);
  StockBox->clear();
  for (const TImportColumn& c : ImportStockColumns(s.contentClass)) AddEntry(StockBox, c);
  SelectComboObject(KeysystemCombo, s.keySystemId);
  FillHouseCombo();
  const int house = HouseCombo->findData(s.buildingId);
  HouseCombo->setCurrentIndex(house > 0 ? house : 0);
  const int date = DateFormatCombo->findText(ToQString(s.dateFormat));
  if (date >= 0) DateFormatCombo->setCurrentIndex(date);
  HeadlinesCheck->setChecked(s.headlines);
  canCreateHouses1->setChecked(s.createBuildings);
  canCreateDoors1->setChecked(s.createDoors);
  RemoveUnlistedPersons1->setChecked(s.removeUnlistedPersons);
  overwriteDoors1->setChecked(s.overwriteDoors);
  GoodBox->clear();
  for (const TImportColumn& c : s.columns) AddEntry(GoodBox, c);
  RefreshCaptions();
  UpdateButtons();
}

// Writes the mapped captions into the table's caption row, then sizes the columns to their
// contents, capped at kMaxColumnWidth.
void TImportForm::RefreshCaptions() {
  std::vector<TImportColumn> columns;
  for (int i = 0; i < GoodBox->count(); ++i) columns.push_back(EntryOf(GoodBox->item(i)));
  LayoutImportCaptions(table_, columns);
  model_->Refresh();
  Grid->resizeColumnsToContents();
  for (int c = 0; c < table_.ColCount(); ++c)
    if (Grid->columnWidth(c) > kMaxColumnWidth) Grid->setColumnWidth(c, kMaxColumnWidth);
}

// A current item that is not selected (as after clearSelection in DelBtnClick) counts as no item.
void TImportForm::UpdateButtons() {
  AddBtn->setEnabled(StockBox->currentItem() != nullptr && StockBox->currentItem()->isSelected());
  const bool good = GoodBox->currentItem() != nullptr && GoodBox->currentItem()->isSelected();
  DelBtn->setEnabled(good);
  UpBtn->setEnabled(good);
  DownBtn->setEnabled(good);
}

// Any mapping change invalidates a passed check, so Import is disabled until Check runs again;
// Check needs a table and at least one column.
void TImportForm::MappingChanged() {
  RefreshCaptions();
  CheckBtn->setEnabled(loaded_ && GoodBox->count() > 0);
  ImportBtn->setEnabled(false);
  UpdateButtons();
}

// The current mapping goes to the loader. The cursor and wait text are restored on both paths, and
// on failure the form state is left as it was. Check is enabled and bold only when there are
// mapped columns, and Open stops being the marked step.
bool TImportForm::LoadTableFile(const std::string& fileName, bool batch) {
  ShowWaitDefault();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<TImportColumn> columns;
  for (int i = 0; i < GoodBox->count(); ++i) columns.push_back(EntryOf(GoodBox->item(i)));
  const bool ok = ::LoadTableFile(table_, fileName, batch, HeadlinesCheck->isChecked(), columns);
  QApplication::restoreOverrideCursor();
  HideWaitText();
  if (!ok) return false;
  loaded_ = true;
  ConcatCells1->setEnabled(true);
  FnEd->setText(ToQString(fileName));
  RefreshCaptions();
  CheckBtn->setEnabled(GoodBox->count() > 0);
  SetBold(CheckBtn, GoodBox->count() > 0);
  ImportBtn->setEnabled(false);
  SetBold(OpenBtn, false);
  return true;
}

// Profile values are applied onto the current settings and then shown. A data file named in the
// profile is loaded after confirmation, or without asking in batch mode or with withoutAsking. It
// returns false only if the profile cannot be read or that table fails to load; declining the load
// still returns true.
bool TImportForm::LoadImportProfile(const std::string& fileName, bool withoutAsking, bool batch) {
  TImportProfileValues values;
  if (!ReadImportProfile(fileName, values)) {
    if (batch)
      LogFileLoadError(fileName);
    else
      ShowError(ImportText(4) + "\r" + fileName);
    return false;
  }
  TImportSettings s = Settings();
  ApplyImportProfile(values, s);
  ShowSettings(s);
  bool result = true;
  std::string data = Trim(values.Get("DataFileName"));
  if (!data.empty()) {
    if (withoutAsking || batch || AskYesNo(ImportText(6) + "\r" + data) == mrYes) {
      const size_t slash = fileName.find_last_of('/');
      // A relative data path is resolved against the profile's folder; substr keeps the trailing
      // slash.
      if (slash != std::string::npos) MakeAbsolutePath(fileName.substr(0, slash + 1), data);
      result = LoadTableFile(data, batch);
    }
  }
  HeadlinesCheckClick();
  CheckBtn->setEnabled(GoodBox->count() > 0 && loaded_);
  ImportBtn->setEnabled(false);
  profileName_ = fileName;
  // Remembering the profile makes the next save propose the same file.
  ProposeFileIn(FieldsSaveDialog(), fileName, ProgramValues().ImportPath);
  return result;
}

bool TImportForm::RunProfileShown(const std::string& profileFile, bool batch) {
  TProfileRunView view;
  view.table = &table_;
  // Called by the profile run with the settings it uses. It mirrors LoadTableFile's state updates
  // without loading anything itself, and then lets pending events repaint the form.
  view.show = [this](const TImportSettings& settings) {
    ShowSettings(settings);
    loaded_ = true;
    ConcatCells1->setEnabled(true);
    FnEd->setText(ToQString(settings.dataFileName));
    HeadlinesCheckClick();
    RefreshCaptions();
    CheckBtn->setEnabled(GoodBox->count() > 0);
    ImportBtn->setEnabled(false);
    UI().ProcessPendingEvents();
  };
  return RunProfileImport(profileFile, batch, view);
}

bool TImportForm::SaveImportProfile(const std::string& fileName) {
  return ::SaveImportProfile(fileName, Settings());
}

// When a table is already loaded, the user must confirm before it is replaced. The extension test
// is case-insensitive through ExtensionUpper.
void TImportForm::OpenBtnClick() {
  if (loaded_ && AskYesCancel(ImportText(7)) != mrYes) return;
  const std::string file = ChosenFile(TableOpenDialog());
  if (file.empty()) return;
  if (ExtensionUpper(file) == ".IPO")
    LoadImportProfile(file, false, false);
  else
    LoadTableFile(file, false);
}

void TImportForm::ReadExcel1Click() {
  const std::string question =
      ImportText(15) + "\r" + ImportText(16) + "\r" + ImportText(17) + "\r" + ImportText(18);
  if (AskYesCancel(question) != mrYes) return;
  // This program never reaches into an office program the user has open.
  if (!CreateTableReader()) ShowError(ExcelReadText(1));
}

void TImportForm::LoadFields1Click() {
  const std::string file = ChosenFile(FieldsOpenDialog());
  if (!file.empty()) LoadImportProfile(file, false, false);
}

void TImportForm::SaveFields1Click() {
  const std::string file = ChosenFile(FieldsSaveDialog());
  if (file.empty()) return;
  if (!SaveImportProfile(file)) ShowError(ImportText(23) + "\r" + file);
}

// The form is disabled while the engine runs, so the mapping cannot change mid-run. The progress
// dialog appears only after 500 ms, and the callback's false return cancels. Example: 250 of 1000
// done sets 25; a total of 0 sets 0. The model is refreshed afterwards because the run may have
// marked cells.
bool TImportForm::RunEngine(bool dryRun, bool batch) {
  setEnabled(false);
  // Long runs show how far they are and may be cancelled (nothing is saved then); the
  // window answers meanwhile, a few times a second.
  QProgressDialog progress(ToQString(CoreText(7)), ToQString(MLTranslate("Abbrechen")), 0, 100,
                           this);
  progress.setObjectName("ImportProgress");
  progress.setWindowTitle(windowTitle());
  progress.setWindowModality(Qt::NonModal);
  progress.setMinimumDuration(500);
  // Without auto-reset the bar is not reset when it reaches its maximum; it stays shown until
  // hide().
  progress.setAutoReset(false);
  progress.setValue(0);
  QElapsedTimer clock;
  clock.start();
  const bool ok =
      RunImportEngine(table_, Settings(), dryRun, batch, [&](int64_t done, int64_t total) {
        // Within 200 ms of the last update it only reports the cancel state, skipping the repaint
        // and event processing.
        if (clock.elapsed() < 200) return !progress.wasCanceled();
        clock.restart();
        progress.setValue(total > 0 ? static_cast<int>(done * 100 / total) : 0);
        // Processing events keeps the window repainting and lets a click on Cancel reach the
        // progress dialog.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
      });
  progress.hide();
  setEnabled(true);
  model_->Refresh();
  return ok;
}

// Import becomes possible only after a successful dry run, and it is then marked as the next step.
void TImportForm::CheckBtnClick() {
  if (!loaded_ || GoodBox->count() == 0) return;
  ImportBtn->setEnabled(RunEngine(true, false));
  SetBold(ImportBtn, ImportBtn->isEnabled());
  // The check shows what the import would change.
  if (const std::string summary = ImportCheckSummary(LastImportResult()); !summary.empty())
    ShowInfo(summary);
}

void TImportForm::ImportBtnClick() {
  if (!ImportBtn->isEnabled()) return;
  // accept() ends ExecModal with Accepted, which ExecuteTableImport reports as success.
  if (RunEngine(false, false)) accept();
}

void TImportForm::AddBtnClick() {
  QListWidgetItem* item = StockBox->currentItem();
  if (!item || !item->isSelected()) return;
  // The stock entry is copied, not moved, and stays in its list.
  AddEntry(GoodBox, EntryOf(item));
  MappingChanged();
}

void TImportForm::DelBtnClick() {
  QListWidgetItem* item = GoodBox->currentItem();
  if (!item || !item->isSelected()) return;
  // takeItem hands the item over to the caller, so it is deleted here.
  delete GoodBox->takeItem(GoodBox->row(item));
  // Clearing the selection leaves no selected current item, so UpdateButtons disables Del, Up and
  // Down.
  GoodBox->clearSelection();
  MappingChanged();
}

void TImportForm::UpDownClick(bool up) {
  QListWidgetItem* item = GoodBox->currentItem();
  if (!item || !item->isSelected()) return;
  const int row = GoodBox->row(item);
  const int to = up ? row - 1 : row + 1;
  // At either end of the list nothing moves and the mapping counts as unchanged.
  if (to < 0 || to >= GoodBox->count()) return;
  GoodBox->insertItem(to, GoodBox->takeItem(row));
  // The moved item stays current and selected, so repeated clicks keep moving it.
  GoodBox->setCurrentRow(to);
  MappingChanged();
}

void TImportForm::StockBoxClick() { UpdateButtons(); }
void TImportForm::GoodBoxClick() { UpdateButtons(); }

// A new content class drops the mapping: the columns are cleared and ShowSettings refills the
// stock list for that class.
void TImportForm::TableContentComboChange() {
  TImportSettings s = Settings();
  s.columns.clear();
  ShowSettings(s);
  MappingChanged();
}

void TImportForm::KeysystemComboChange() { FillHouseCombo(); }

void TImportForm::HeadlinesCheckClick() {
  // Two fixed rows are the captions plus the file's header line; one is the captions only.
  table_.SetFixedRows(HeadlinesCheck->isChecked() ? 2 : 1);
  model_->Refresh();
}

// reject() makes ExecModal return something other than Accepted.
void TImportForm::Close1Click() { reject(); }

void TImportForm::ConcatCells1Click() {
  if (!loaded_ || !ShowConcatCells(&table_, this)) return;
  // The columns stay as they were (the right-hand cell is kept), so the mapping still fits;
  // but the marks and a passed check were about the cells before the join.
  table_.ClearMarks();
  MappingChanged();
  SetBold(CheckBtn, CheckBtn->isEnabled());
  SetBold(ImportBtn, false);
}

// Nothing happens if no chooser is set or it returns 0. Otherwise the system is selected, its
// buildings are filled, and the folder of the chosen file is stored with its trailing slash. A
// name without a slash yields an empty folder, since npos + 1 is 0.
void TImportForm::ImportBigKey1Click() {
  const TKeySystemChooser& choose = Chooser();
  const int32_t system = choose ? choose(CoreText(1)) : 0;
  if (system == 0) return;
  SelectComboObject(KeysystemCombo, system);
  FillHouseCombo();
  ShowInfo(ImportText(20));
  const std::string file = ChosenFile(TableOpenDialog());
  if (file.empty()) return;
  BigKeyFolder() = file.substr(0, file.find_last_of('/') + 1);
}

// ---------------------------------------------------------------------------------------

TImportForm& ImportForm() {
  // Created on first use under the main window. If the main window has deleted it, the QPointer is
  // null and a new form is made.
  auto& form = FormHolder();
  if (!form) form = new TImportForm(WinGlue().MainWindow.data());
  return *form;
}

void FreeImportForm() {
  // Deleting a null pointer does nothing, so repeated calls are harmless.
  delete FormHolder().data();
  FormHolder() = nullptr;
}

void SetKeySystemChooser(TKeySystemChooser chooser) { Chooser() = std::move(chooser); }

// For persons the mapping is preset to the default person fields before the dialog opens, and for
// bigKey the big-key step runs first. The table is freed after the dialog closes, whatever the
// result.
bool ExecuteTableImport(int contentClass, bool bigKey) {
  TImportForm& form = ImportForm();
  if (!form.Prepare()) return false;
  if (contentClass == icPerson) {
    TImportSettings s = form.Settings();
    s.contentClass = icPerson;
    s.columns = ImportColumnsOfFields(kPersonsDefaultFields);
    form.ShowSettings(s);
  }
  if (bigKey) form.ImportBigKey1Click();
  const bool ok = ExecModal(form) == QDialog::Accepted;
  form.FreeTable();
  return ok;
}

bool RunProfileImportShown(const std::string& profileFile, bool batch) {
  TImportForm& form = ImportForm();
  if (!form.Prepare(batch)) return false;
  // The form is shown only if it was hidden, and it is hidden again afterwards only in that case.
  const bool shown = !form.isVisible();
  if (shown) form.show();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = form.RunProfileShown(profileFile, batch);
  QApplication::restoreOverrideCursor();
  if (shown) form.hide();
  form.FreeTable();
  return ok;
}

void ImportNew1Click() {
  // Stops when the buildings right is denied or CheckPendingInput reports pending input.
  if (RightDenied(rtBuildings) || CheckPendingInput()) return;
  if (ExecuteTableImport(0)) RefreshAllFrames();
}

void ImportPersons1Click() {
  if (RightDenied(rtPersons)) return;
  // The persons page is shown first so its view can be asked whether it is still editing, which
  // blocks the import.
  ShowPage(pgPersons, true);
  if (IView* persons = ViewOf(pgPersons); persons && persons->Editing()) {
    ShowError(CoreText(32));
    return;
  }
  if (ExecuteTableImport(icPerson)) RefreshAllFrames();
}

void ImportBigKey1MenuClick() {
  // Unlike the other two entries, this one checks no right before running.
  if (ExecuteTableImport(0, true)) RefreshAllFrames();
}
