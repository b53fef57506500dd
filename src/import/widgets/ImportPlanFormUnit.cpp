/*
 * Imports a locking plan from a table in three steps in one dialog: load a file into grid_, check
 * the recognised areas, then choose options and import. RecognisePlan runs RecognisePlanTable over
 * grid_ with the shared area definitions and the plan words, writing into rec_. TPlanGridModel
 * colours and annotates each cell from rec_ and the definitions. A cell can be defined by hand
 * through TImportPlanDefForm, which writes into SharedPlanDefs, after which the plan is recognised
 * again. RunPlanImport is the entry point: it loads the words once and the definitions per client,
 * reuses one dialog, saves changed definitions when it closes and empties it.
 */
#include "import/widgets/ImportPlanFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

#include "app/DesktopLinksUnit.h"
#include "app/GlueStateUnit.h"
#include "app/ListFillUnit.h"
#include "app/WaitPanelUnit.h"
#include "basic/BasicsUnit.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/ParamsUnit.h"
#include "basic/TempFilesUnit.h"
#include "basic/ValueString.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/FileDialogFolderUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/IniUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "data/UnitTR100.h"
#include "import/ExcelReadUnit.h"
#include "import/ImportPlanUnit.h"
#include "import/ImportText.h"
#include "import/ImportXmlUnit.h"
#include "app/UnitTR100Win.h"
#include "import/XmlUnit.h"

// Entry 0 names the table. Entries 1 to 3 are the step texts that ShowPlanStep picks; the rest are
// messages and captions fetched through T.
const TMLStringList* ImportPlanFormTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("ImportPlanForm", 0);
    t->Add255Obj("Bitte \xF6" "ffnen Sie eine Tabellendatei, oder \xFC" "bernehmen Sie Daten aus "
                 "einem ge\xF6" "ffnetem Excel-/OpenOffice-Fenster.",
                 1);
    t->Add255Obj("Pr\xFC" "fen Sie die Datenbereiche (gr\xFCn) oder definieren Sie sie manuell "
                 "(rechte Maustaste)",
                 2);
    t->Add255Obj("W\xE4hlen Sie die Optionen und klicken Sie dann auf \"Import ausf\xFChren\", "
                 "um fortzufahren.",
                 3);
    t->Add255Obj("Tabelle \xF6" "ffnen", 4);
    t->Add255Obj("Die Datei konnte nicht geladen werden.", 5);
    t->Add255Obj("Fehler beim Speichern der Datei", 6);
    t->Add255Obj("Wollen Sie wirklich alle Bereichsdefinitionen entfernen?", 7);
    t->Add255Obj("Datei nicht gefunden.", 8);
    t->Add255Obj("= Matrix", 9);
    t->Add255Obj("laut Tabelle", 10);
    t->Add255Obj("bitte warten", 11);
    t->Add255Obj("Bereichsdefinitionen laden", 12);
    t->Add255Obj("Bereichsdefinitionen speichern", 13);
    t->Add255Obj("Abbrechen", 14);
    return t;
  }();
  return table;
}

namespace {

std::string T(int n) { return GetMLText(ImportPlanFormTexts(), n); }

// Cell colours as BGR values for ColorFromBgr; the legend built in the constructor says what each
// one marks.
constexpr uint32_t kAutoTitle = 0xAFAFFF;
constexpr uint32_t kData = 0xF0FFE8;
constexpr uint32_t kMatrix = 0xFFE0E0;
constexpr uint32_t kManualColumn = 0x00FFFF;
constexpr uint32_t kManualRow = 0x17CDFF;
constexpr uint32_t kSelected = 0xC56A31;
constexpr uint32_t kLightGreen = 0xB0D0B0;
// The sentinel for no colour of its own: Paint falls back to the palette's button colour, and the
// model returns no background.
constexpr uint32_t kNone = 0xFFFFFFFF;

// The definitions file lies in the open store's data folder; without a store the name is empty.
std::string DefsFileOfClient() {
  TMiniDB* db = GlueDB();
  return db ? db->DataPath + kPlanDefsFileName : std::string();
}

// The style selector names the widget's own object name, so the background does not spread to its
// child widgets.
void Paint(QWidget* w, uint32_t bgr) {
  const QColor colour = bgr == kNone ? QApplication::palette().color(QPalette::Button)
                                     : ColorFromBgr(bgr);
  w->setStyleSheet(QString("QFrame#%1 { background: %2; }").arg(w->objectName(), colour.name()));
}

QLabel* Swatch(QWidget* parent, uint32_t bgr) {
  auto* l = new QLabel(parent);
  l->setFixedSize(16, 16);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, ColorFromBgr(bgr));
  l->setPalette(p);
  l->setFrameShape(QFrame::Box);
  return l;
}

}  // namespace

// One list for the whole program: the grid model, the cell dialog and PlanDefsOfClient all work on
// this same object.
TIndiDefList& SharedPlanDefs() {
  static TIndiDefList defs;
  return defs;
}

// Reloads only when the client's definitions file differs from the one last loaded. The list is
// cleared first, so none of the previous client's definitions remain. Otherwise edits made in
// memory are kept.
TIndiDefList& PlanDefsOfClient() {
  static std::string loadedFrom;
  TIndiDefList& defs = SharedPlanDefs();
  const std::string file = DefsFileOfClient();
  if (file != loadedFrom) {
    defs = TIndiDefList{};
    LoadIndiDefs(defs, file);
    loadedFrom = file;
  }
  return defs;
}

// =======================================================================================
// Defining a cell.

TImportPlanDefForm::TImportPlanDefForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ImportPlanDefForm");
  setWindowTitle(ToQString("Tabellenbereich definieren"));
  auto* outer = new QVBoxLayout(this);
  auto* choice = new QHBoxLayout;
  HeadingRadio = new QRadioButton(ToQString("die \xDC" "berschrift ..."), this);
  HeadingRadio->setObjectName("HeadingRadio");
  DataRadio = new QRadioButton(ToQString("die erste Daten-Zelle ..."), this);
  DataRadio->setObjectName("DataRadio");
  NothingRadio = new QRadioButton(ToQString("nichts wichtiges"), this);
  NothingRadio->setObjectName("NothingRadio");
  HeadingRadio->setChecked(true);
  auto* label = new QLabel(ToQString("Die aktive Zelle enth\xE4lt"), this);
  outer->addWidget(label);
  choice->addWidget(HeadingRadio);
  choice->addWidget(DataRadio);
  choice->addWidget(NothingRadio);
  outer->addLayout(choice);
  auto* boxes = new QHBoxLayout;
  // Box1 takes the column fields and Box2 the row fields; Prepare fills them.
  Box1 = new QListWidget(this);
  Box1->setObjectName("Box1");
  Box2 = new QListWidget(this);
  Box2->setObjectName("Box2");
  // The field captions are filled in the user's language.
  SetNoTranslate(Box1);
  SetNoTranslate(Box2);
  boxes->addWidget(Box1);
  boxes->addWidget(Box2);
  outer->addLayout(boxes, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkBtn = new QPushButton(ToQString("\xDC" "bernehmen"), this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(ToQString("Abbrechen"), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  outer->addLayout(buttons);
  // A selection in one list clears the other, so at most one field is chosen across both lists.
  connect(Box1, &QListWidget::itemSelectionChanged, this, [this] {
    if (!Box1->selectedItems().isEmpty()) Box2->clearSelection();
  });
  connect(Box2, &QListWidget::itemSelectionChanged, this, [this] {
    if (!Box2->selectedItems().isEmpty()) Box1->clearSelection();
  });
  for (QRadioButton* r : {HeadingRadio, DataRadio, NothingRadio})
    connect(r, &QRadioButton::toggled, this, [this] { ChoiceChanged(); });
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, 420);
  TranslateForm(this);
}

// The grid is kept by pointer for OkBtnClick, so it must outlive the modal run. Each showing
// refills both lists with nothing selected and starts on the heading choice.
void TImportPlanDefForm::Prepare(const TImportTable* grid, int col, int row) {
  grid_ = grid;
  col_ = col;
  row_ = row;
  Box1->clear();
  Box2->clear();
  const std::vector<std::string> cols = PlanColumnFieldCaptions();
  for (size_t i = 0; i < cols.size(); ++i) {
    auto* item = new QListWidgetItem(ToQString(cols[i]), Box1);
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
  const std::vector<std::string> rows = PlanRowFieldCaptions();
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* item = new QListWidgetItem(ToQString(rows[i]), Box2);
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
  HeadingRadio->setChecked(true);
  ChoiceChanged();
}

// With "nothing important" chosen, the lists are greyed, disabled and emptied of any selection,
// since no field applies.
void TImportPlanDefForm::ChoiceChanged() {
  const bool nothing = NothingRadio->isChecked();
  for (QListWidget* box : {Box1, Box2}) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, palette().color(nothing ? QPalette::Window : QPalette::Base));
    box->setPalette(p);
    box->setEnabled(!nothing);
    if (nothing) box->clearSelection();
  }
}

// A heading or first-data choice needs a field, taken from Box1 as a column field or else from
// Box2 as a row field. Without one, text 22 is shown and the dialog stays open. A "nothing" choice
// passes kind and index 0. The definition goes into SharedPlanDefs for the cell at col_, row_.
void TImportPlanDefForm::OkBtnClick() {
  TCellDefChoice choice = TCellDefChoice::Nothing;
  if (HeadingRadio->isChecked()) choice = TCellDefChoice::Heading;
  if (DataRadio->isChecked()) choice = TCellDefChoice::FirstData;
  int32_t kind = 0;
  int32_t index = 0;
  if (choice != TCellDefChoice::Nothing) {
    if (!Box1->selectedItems().isEmpty()) {
      kind = pdkColumn;
      index = Box1->selectedItems().front()->data(Qt::UserRole).toInt();
    } else if (!Box2->selectedItems().isEmpty()) {
      kind = pdkRow;
      index = Box2->selectedItems().front()->data(Qt::UserRole).toInt();
    } else {
      ShowError(ImportPlanDefText(22));
      return;
    }
  }
  if (grid_) ApplyCellDefinition(SharedPlanDefs(), *grid_, col_, row_, choice, kind, index);
  accept();
}

// One dialog is reused across calls, parented to the window active at first use. True means a
// definition was applied, which tells the caller to recognise the plan again.
bool ImportPlanDefineCell(const TImportTable& grid, int col, int row) {
  static QPointer<TImportPlanDefForm> form;
  if (!form) form = new TImportPlanDefForm(QApplication::activeWindow());
  form->Prepare(&grid, col, row);
  return ExecModal(*form) == QDialog::Accepted;
}

// =======================================================================================
// The grid.

TPlanGridModel::TPlanGridModel(const TImportTable* grid, const TPlanRecognition* rec,
                               const TIndiDefList* defs, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rec_(rec), defs_(defs) {}

// A flat table: only the invisible root has rows, sized by grid_.
int TPlanGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_->RowCount();
}

int TPlanGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_->ColCount();
}

// Later rules override earlier ones: an automatically found title, then data, then the matrix, and
// a manual definition wins over all. Row 0 and column 0 are never coloured. Data is a cell at or
// below firstDataRow in a column listed in colField, or at or right of firstKeyCol in a row listed
// in rowField. With firstDataRow 3 and column 2 in colField, cell (2, 5) is data.
uint32_t TPlanGridModel::CellColour(int col, int row) const {
  if (col == 0 || row == 0) return kNone;
  uint32_t colour = kNone;
  for (const IndiDef& d : rec_->autoTitles.Items)
    if (d.titleCol == col && d.titleRow == row) colour = kAutoTitle;
  bool data = false;
  if (rec_->firstDataRow >= 1 && row >= rec_->firstDataRow)
    for (int32_t c : rec_->colField) data = data || c == col;
  if (rec_->firstKeyCol >= 1 && col >= rec_->firstKeyCol)
    for (int32_t r : rec_->rowField) data = data || r == row;
  if (data) colour = kData;
  const TPlanMatrix& m = rec_->matrix;
  // A left edge above 0 marks a matrix as present.
  if (m.left > 0 && col >= m.left && col <= m.right && row >= m.top && row <= m.bottom)
    colour = kMatrix;
  switch (GetCellDefKind(*defs_, col, row)) {
    case pdkColumn: colour = kManualColumn; break;
    case pdkRow: colour = kManualRow; break;
    default: break;
  }
  return colour;
}

// Starts with the manual definition's hint, adds one line per recognised field of the cell, using
// the captions SetFieldCaptions put into the model, and one line for the matrix. The last newline
// is then cut.
std::string TPlanGridModel::CellHint(int col, int row) const {
  std::string hint = GetCellDefHint(*defs_, col, row);
  if (rec_->firstDataRow >= 1 && row >= rec_->firstDataRow)
    for (int f = 0; f < kPlanColumnFieldCount; ++f)
      if (rec_->colField[f] == col && col >= 1) hint += "= " + ColumnCaptions[f] + "\n";
  if (rec_->firstKeyCol >= 1 && col >= rec_->firstKeyCol)
    for (int f = 0; f < kPlanRowFieldCount; ++f)
      if (rec_->rowField[f] == row && row >= 1) hint += "= " + RowCaptions[f] + "\n";
  const TPlanMatrix& m = rec_->matrix;
  if (m.left > 0 && col >= m.left && col <= m.right && row >= m.top && row <= m.bottom)
    hint += T(9) + "\n";
  if (!hint.empty()) hint.pop_back();
  return hint;
}

QVariant TPlanGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int col = index.column();
  const int row = index.row();
  switch (role) {
    case Qt::DisplayRole: {
      std::string text = grid_->Cell(col, row);
      // LoadPlanTable reads files with '\x0b' passed to ReadImportTextFile; such characters are
      // shown here as spaces.
      for (char& c : text)
        if (c == '\x0b') c = ' ';
      return ToQString(text);
    }
    case Qt::BackgroundRole: {
      // The header row and column take the button colour and centred text.
      if (col == 0 || row == 0) return QApplication::palette().color(QPalette::Button);
      const uint32_t colour = CellColour(col, row);
      return colour == kNone ? QVariant() : QVariant(ColorFromBgr(colour));
    }
    case Qt::ToolTipRole: {
      const std::string hint = CellHint(col, row);
      return hint.empty() ? QVariant() : QVariant(ToQString(hint));
    }
    case Qt::TextAlignmentRole:
      return (col == 0 || row == 0) ? QVariant(Qt::AlignCenter) : QVariant();
    default:
      return {};
  }
}

// A full reset, because grid_, rec_ and the definitions change in place and the view must reread
// every cell.
void TPlanGridModel::Refresh() {
  beginResetModel();
  endResetModel();
}

// =======================================================================================
// The dialog.

TImportPlanForm::TImportPlanForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ImportPlanForm");
  setWindowTitle(ToQString("Schlie\xDFplan importieren"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* menuBar = new QMenuBar(this);
  QMenu* fileMenu = menuBar->addMenu(ToQString("Datei"));
  // Proposes the last table's name; a chosen file is loaded and recognised.
  fileMenu->addAction(ToQString("Tabelle laden ..."), this, [this] {
    const std::string file = ChooseFile(false, T(4), "", TableFileName);
    if (!file.empty()) LoadPlanTable(file);
  });
  fileMenu->addAction(ToQString("aus Office einlesen (ge\xF6" "ffnetes Fenster) ..."), this,
                      [this] { ReadOpenOfficeSheet(); });
  fileMenu->addSeparator();
  fileMenu->addAction(ToQString("Bereichsdefinitionen laden ..."), this,
                      [this] { LoadDefinitions(); });
  fileMenu->addAction(ToQString("Bereichsdefinitionen speichern unter ..."), this,
                      [this] { SaveDefinitions(); });
  fileMenu->addAction(ToQString("Alle Bereichsdefinitionen entfernen"), this,
                      [this] { ClearDefinitions(); });
  fileMenu->addSeparator();
  fileMenu->addAction(ToQString("Fenster schlie\xDF" "en"), this, &QDialog::reject);
  QMenu* helpMenu = menuBar->addMenu(ToQString("Hilfe"));
  // F1 opens a page below the HelpAddress setting; with that setting empty, nothing opens.
  HelpAction = helpMenu->addAction(ToQString("Hilfe-Seite (Homepage)"), this, [this] {
    const std::string address = ReadSettingStr(0, "HelpAddress");
    if (!address.empty()) OpenInternetLinkFrom(this, address + "schliessplan-erfassen.html");
  });
  HelpAction->setShortcut(QKeySequence(Qt::Key_F1));
  outer->setMenuBar(menuBar);

  FilePanel = new QFrame(this);
  FilePanel->setObjectName("FilePanel");
  auto* fileRow = new QHBoxLayout(FilePanel);
  OpenFileBtn = new QPushButton(ToQString("Datei \xF6" "ffnen"), FilePanel);
  OpenFileBtn->setObjectName("OpenFileBtn");
  OfficeBtn = new QPushButton(
      ToQString(" Daten aus ge\xF6" "ffneter Excel-/OpenOffice-Tabelle \xFC" "bernehmen"),
      FilePanel);
  OfficeBtn->setObjectName("OfficeBtn");
  fileRow->addWidget(OpenFileBtn);
  fileRow->addWidget(OfficeBtn);
  fileRow->addStretch(1);
  outer->addWidget(FilePanel);

  InfoPanel = new QFrame(this);
  InfoPanel->setObjectName("InfoPanel");
  auto* infoRow = new QHBoxLayout(InfoPanel);
  InfoLabel = new QLabel(InfoPanel);
  InfoLabel->setObjectName("InfoLabel");
  SetNoTranslate(InfoLabel);  // set by the step, already translated
  ContinueBtn = new QPushButton(ToQString("Fortsetzen"), InfoPanel);
  ContinueBtn->setObjectName("ContinueBtn");
  infoRow->addWidget(InfoLabel, 1);
  infoRow->addWidget(ContinueBtn);
  outer->addWidget(InfoPanel);

  // The legend in rows of three: in one row it was wider than a small screen.
  auto* legend = new QGridLayout;
  legend->setContentsMargins(8, 4, 8, 4);
  legend->setHorizontalSpacing(12);
  const std::pair<uint32_t, const char*> legendItems[] = {
      {kManualColumn, "= manuelle Definition T\xFCren/Zyl./ES"},
      {kManualRow, "= manuelle Definition GS"},
      {kAutoTitle, "= automatisch erkannter Titel"},
      {kMatrix, "= Schlie\xDFmatrix (GS-Kreuztabelle)"},
      {kData, "= Daten"}};
  int item = 0;
  for (const auto& [colour, text] : legendItems) {
    auto* entry = new QHBoxLayout;
    entry->setSpacing(2);
    entry->addWidget(Swatch(this, colour));
    entry->addWidget(new QLabel(ToQString(text), this));
    entry->addStretch(1);
    // Five entries in rows of three: item 3 goes to row 1, column 0.
    legend->addLayout(entry, item / 3, item % 3);
    ++item;
  }
  legend->setColumnStretch(3, 1);
  outer->addLayout(legend);

  OptionsPanel = new QFrame(this);
  OptionsPanel->setObjectName("OptionsPanel");
  auto* options = new QVBoxLayout(OptionsPanel);
  auto* namingRow = new QHBoxLayout;
  namingRow->addWidget(new QLabel(ToQString("Zylinder-Benennung"), OptionsPanel));
  NamingCombo = new QComboBox(OptionsPanel);
  NamingCombo->setObjectName("NamingCombo");
  // The selected index becomes namingMode in ExecutePlanImport, so the order of these four items
  // matters.
  NamingCombo->addItem(ToQString("Schlie\xDFnummer + L\xE4nge"));
  NamingCombo->addItem(ToQString("wie die T\xFCrbezeichnung"));
  NamingCombo->addItem(ToQString("Schlie\xDFnummer + T\xFCrbezeichnung"));
  NamingCombo->addItem(ToQString("wie Spalte \"Zylinder\""));
  NamingCombo->setCurrentIndex(0);
  namingRow->addWidget(NamingCombo);
  namingRow->addSpacing(20);
  namingRow->addWidget(new QLabel(ToQString("Schlie\xDF" "anlage"), OptionsPanel));
  SystemCombo = new QComboBox(OptionsPanel);
  SystemCombo->setObjectName("SystemCombo");
  SetNoTranslate(SystemCombo);
  namingRow->addWidget(SystemCombo);
  namingRow->addWidget(new QLabel(ToQString("Geb\xE4ude"), OptionsPanel));
  BuildingCombo = new QComboBox(OptionsPanel);
  BuildingCombo->setObjectName("BuildingCombo");
  BuildingCombo->setToolTip(ToQString("nur T\xFCren am gew\xE4hlten Geb\xE4ude zeigen"));
  SetNoTranslate(BuildingCombo);
  namingRow->addWidget(BuildingCombo);
  namingRow->addStretch(1);
  options->addLayout(namingRow);
  AddCountsCheck = new QCheckBox(
      ToQString("Schl\xFCsselanzahl gleicher Schl\xFCssel aus allen Zeilen addieren"), OptionsPanel);
  AddCountsCheck->setObjectName("AddCountsCheck");
  AddCountsCheck->setChecked(true);
  IgnoreZeroCheck =
      new QCheckBox(ToQString("Schl\xFCssel und Zylinder mit Menge 0 ignorieren"), OptionsPanel);
  IgnoreZeroCheck->setObjectName("IgnoreZeroCheck");
  SeekByPositionCheck = new QCheckBox(
      ToQString("vorhandene Zylinder und T\xFCren nicht anhand ihrer Namen, sondern anhand der "
                "Positionen suchen"),
      OptionsPanel);
  SeekByPositionCheck->setObjectName("SeekByPositionCheck");
  ReportNewCheck = new QCheckBox(ToQString("neue Zylinder und T\xFCren melden"), OptionsPanel);
  ReportNewCheck->setObjectName("ReportNewCheck");
  for (QCheckBox* c : {AddCountsCheck, IgnoreZeroCheck, SeekByPositionCheck, ReportNewCheck})
    options->addWidget(c);
  auto* importRow = new QHBoxLayout;
  importRow->addStretch(1);
  ImportBtn = new QPushButton(ToQString("Import ausf\xFChren"), OptionsPanel);
  ImportBtn->setObjectName("ImportBtn");
  importRow->addWidget(ImportBtn);
  options->addLayout(importRow);
  // Taken while the panel is at full size; ShowPlanStep restores it as the minimum height at step
  // 2, after the panel was collapsed.
  optionsHeight_ = OptionsPanel->sizeHint().height();
  outer->addWidget(OptionsPanel);

  PlanGrid = new QTableView(this);
  PlanGrid->setObjectName("PlanGrid");
  // The model keeps pointers to grid_, rec_ and the shared definitions and reads them on every
  // paint, so Refresh is needed after they change.
  model_ = new TPlanGridModel(&grid_, &rec_, &SharedPlanDefs(), this);
  PlanGrid->setModel(model_);
  PlanGrid->horizontalHeader()->hide();
  PlanGrid->verticalHeader()->hide();
  PlanGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  PlanGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PlanGrid->setWordWrap(false);
  PlanGrid->setMouseTracking(true);
  PlanGrid->verticalHeader()->setDefaultSectionSize(20);
  PlanGrid->setStyleSheet(QString("QTableView::item:selected { background: %1; color: white; }")
                              .arg(ColorFromBgr(kSelected).name()));
  // The custom context menu and the viewport's event filter together make a right click act on the
  // cell under the mouse.
  PlanGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  PlanGrid->viewport()->installEventFilter(this);
  outer->addWidget(PlanGrid, 1);

  GridMenu = new QMenu(this);
  GridMenu->addAction(ToQString("aktive Zelle enth\xE4lt ... (Bereichsdefinition)"), this,
                      [this] { DefineCurrentCell(); });
  GridMenu->addAction(ToQString("Alle Bereichsdefinitionen entfernen"), this,
                      [this] { ClearDefinitions(); });
  GridMenu->addAction(ToQString("Zelle kopieren"), this, [this] { CopyCurrentCell(); });
  connect(PlanGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { GridMenu->popup(PlanGrid->viewport()->mapToGlobal(at)); });

  connect(OpenFileBtn, &QPushButton::clicked, this, [this] {
    const std::string file = ChooseFile(false, T(4), "", TableFileName);
    if (!file.empty()) LoadPlanTable(file);
  });
  connect(OfficeBtn, &QPushButton::clicked, this, [this] { ReadOpenOfficeSheet(); });
  // Continue moves from checking the areas to the options.
  connect(ContinueBtn, &QPushButton::clicked, this, [this] { ShowPlanStep(2); });
  connect(ImportBtn, &QPushButton::clicked, this, [this] { ExecutePlanImport(); });
  // Another locking system refills the building list.
  connect(SystemCombo, &QComboBox::currentIndexChanged, this,
          [this] { RefreshPlanBuildingCombo(); });
  TranslateForm(this);
}

TImportPlanForm::~TImportPlanForm() = default;

// A right press first makes the cell under the mouse current, so the context menu's actions work
// on that cell. Wheel events are swallowed while the current cell is in row 0.
bool TImportPlanForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PlanGrid->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::RightButton) {
        const QModelIndex at = PlanGrid->indexAt(me->position().toPoint());
        if (at.isValid()) PlanGrid->setCurrentIndex(at);
      }
    } else if (event->type() == QEvent::Wheel) {
      if (PlanGrid->currentIndex().isValid() && PlanGrid->currentIndex().row() == 0) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// With a filter given, the dialog offers that filter plus all files, with pis as the default
// suffix for definitions files; without one, it offers the table formats. An empty result means
// the dialog was cancelled.
std::string TImportPlanForm::ChooseFile(bool save, const std::string& title,
                                        const std::string& filter, const std::string& current) {
  QFileDialog dialog(this, ToQString(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!filter.empty()) {
    dialog.setNameFilters({ToQString(filter), QStringLiteral("all files (*)")});
    dialog.setDefaultSuffix("pis");
  } else {
    dialog.setNameFilters({ToQString(T(4)) + " (*.xls *.xlsx *.ods *.dbf *.csv *.txt)",
                           QStringLiteral("all files (*)")});
  }
  // A proposed file names its folder; without one, the folder of imports.
  ProposeFileIn(dialog, current, ProgramValues().ImportPath);
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return FromQString(dialog.selectedFiles().front());
}

// Collapses the options panel to 1 pixel, hiding it while it keeps its place in the layout.
void TImportPlanForm::ResetPlanFields() {
  rec_.Reset();
  OptionsPanel->setMaximumHeight(1);
}

// Starts over with an empty 6 by 40 grid, so the view shows blank cells before a file is loaded.
// It also clears the recognition, returns to step 0 and refills the combos. The import button
// stays off until a plan is recognised.
void TImportPlanForm::PreparePlanDialog() {
  grid_.Clear();
  grid_.SetColCount(6);
  grid_.SetRowCount(40);
  rec_ = TPlanRecognition();
  rec_.matrix = TPlanMatrix();
  model_->Refresh();
  ShowPlanStep(0);
  FillPlanSystemCombo();
  RefreshPlanBuildingCombo();
  ImportBtn->setEnabled(false);
  OfficeBtn->setFocus();
}

// Step 0 asks for a table, step 1 asks to check the areas and shows Continue, and step 2 shows the
// options. Light green marks the panel to act on, and the options panel is collapsed to 1 pixel
// outside step 2. activate applies the heights at once.
void TImportPlanForm::ShowPlanStep(int step) {
  step_ = step;
  InfoLabel->setText(ToQString(T(step == 0 ? 1 : step == 1 ? 2 : 3)));
  ContinueBtn->setVisible(step == 1);
  Paint(InfoPanel, step == 2 ? kNone : kLightGreen);
  Paint(FilePanel, kNone);
  Paint(OptionsPanel, step == 2 ? kLightGreen : kNone);
  OptionsPanel->setMaximumHeight(step == 2 ? QWIDGETSIZE_MAX : 1);
  OptionsPanel->setMinimumHeight(step == 2 ? optionsHeight_ : 0);
  if (layout()) layout()->activate();
}

// Copies the field captions into the model, where CellHint reads them.
void TImportPlanForm::SetFieldCaptions() {
  const std::vector<std::string> cols = PlanColumnFieldCaptions();
  const std::vector<std::string> rows = PlanRowFieldCaptions();
  for (int i = 0; i < kPlanColumnFieldCount; ++i) model_->ColumnCaptions[i] = cols[i];
  for (int i = 0; i < kPlanRowFieldCount; ++i) model_->RowCaptions[i] = rows[i];
}

// The list is built first when marked as unbuilt. Its first entry is dropped when others follow,
// and an empty list gets "-" with id 0, which ExecutePlanImport turns into system 1. The selected
// system is kept by id; failing that, the first entry is chosen.
void TImportPlanForm::FillPlanSystemCombo() {
  if (!WinGlue().LockingSystemsBuilt) BuildLockingSystemList();
  TQStringList list = LockingSystemList();
  if (list.Count() > 1) list.Delete(0);
  if (list.Count() == 0) list.AddObject("-", 0);
  RefillComboKeepId(SystemCombo, list);
  if (SystemCombo->currentIndex() < 0 && SystemCombo->count() > 0) SystemCombo->setCurrentIndex(0);
}

// With no system (id 0) the building list stays empty. Otherwise the chosen building is kept by
// id. When the plan has no building column and no building is chosen, the second entry is
// selected. When it has one, entry 0 is relabelled with text 10, "as in the table".
void TImportPlanForm::RefreshPlanBuildingCombo() {
  const int32_t system = GetComboObjectId(SystemCombo, 0);
  if (system == 0) {
    BuildingCombo->clear();
    return;
  }
  const int32_t keep = GetComboObjectId(BuildingCombo, 0);
  TItemList ids;
  if (TMiniDB* db = GlueDB()) db->ListClassValid(icBuilding, ids);
  FillListFromItemList(BuildingCombo, ids, true, keep);
  if (rec_.Col(pcfBuilding) < 1) {
    if (GetComboObjectId(BuildingCombo, 0) == 0 && BuildingCombo->count() > 1)
      BuildingCombo->setCurrentIndex(1);
  } else if (BuildingCombo->count() > 0) {
    BuildingCombo->setItemText(0, ToQString(T(10)));
    if (BuildingCombo->currentIndex() < 0) BuildingCombo->setCurrentIndex(0);
  }
}

void TImportPlanForm::SetWords(const TPlanWords& words) { words_ = words; }

// Spreadsheet formats are first converted to a temporary text file; other files are read as text
// directly. Any failure names the file and leaves the grid as it was. On success the original
// name, not the temporary one, is stored as the definitions' table and as TableFileName. The wait
// panel closes before recognition moves to step 1.
bool TImportPlanForm::LoadPlanTable(const std::string& fileName) {
  std::unique_ptr<TWaitPanel> wait(ShowWaitPanel(this, T(11)));
  QApplication::processEvents();
  std::string textFile = fileName;
  bool temporary = false;
  if (TableReaderKindOf(fileName) != TTableReaderKind::None) {
    if (!SpreadsheetReadable(fileName)) {
      ShowError(T(5) + "\r" + fileName);
      return false;
    }
    if (!ReadSpreadsheetFile(fileName, textFile)) textFile.clear();
    temporary = true;
  }
  if (textFile.empty()) {
    ShowError(T(5) + "\r" + fileName);
    return false;
  }
  std::vector<std::string> lines;
  const bool read = ReadImportTextFile(textFile, lines, '\x0b');
  // The temporary file is removed before the result is checked, so it goes on failure too.
  if (temporary) DeleteTempFile(textFile);
  if (!read) {
    ShowError(T(5) + "\r" + textFile);
    return false;
  }
  SharedPlanDefs().Table = fileName;
  TableFileName = fileName;
  CsvLinesToTabLines(lines);
  FillPlanGrid(grid_, lines);
  wait.reset();
  RecognisePlan();
  return true;
}

void TImportPlanForm::ReadOpenOfficeSheet() {
  OfficeBtn->setEnabled(false);
  // This program does not reach into a running office program: there is never a sheet.
  std::unique_ptr<TReadTable> reader = CreateTableReader();
  bool loaded = false;
  if (reader) {
    const std::string temp = CreateTempFile();
    const std::string previous = SharedPlanDefs().Table;
    if (reader->SaveAsText(temp)) {
      loaded = LoadPlanTable(temp);
      // LoadPlanTable recorded the temporary file as the table; the earlier name is put back,
      // since that file is deleted below.
      SharedPlanDefs().Table = previous;
    }
    reader->CloseFile(false);
    DeleteTempFile(temp);
  }
  if (!loaded) ShowError(ExcelReadText(1));
  OfficeBtn->setEnabled(true);
}

// Each recognition returns to step 1, so the options are hidden again until Continue. Only a
// recognised plan enables the import and refreshes the building list, which depends on whether a
// building column was found. Columns fit their contents, capped at 200 pixels.
void TImportPlanForm::RecognisePlan() {
  const bool recognised = RecognisePlanTable(grid_, SharedPlanDefs(), words_, rec_);
  ImportBtn->setEnabled(recognised);
  if (recognised) RefreshPlanBuildingCombo();
  model_->Refresh();
  PlanGrid->resizeColumnsToContents();
  for (int c = 0; c < grid_.ColCount(); ++c)
    if (PlanGrid->columnWidth(c) > 200) PlanGrid->setColumnWidth(c, 200);
  ShowPlanStep(1);
}

// Proposes the last opened definitions file, else the path of the current definitions. A list that
// fails to load leaves the current definitions untouched. Loaded ones keep the current table name,
// take the file as their path and are marked modified, so the save after the dialog closes sees a
// change. The save dialog then proposes the same file.
void TImportPlanForm::LoadDefinitions() {
  const std::string file =
      ChooseFile(false, T(12), "PIS (*.pis)", DefsOpenFileName.empty() ? SharedPlanDefs().Path
                                                                      : DefsOpenFileName);
  if (file.empty()) return;
  TIndiDefList loaded;
  if (!LoadIndiDefs(loaded, file)) {
    ShowError(T(5));
    return;
  }
  loaded.Path = file;
  loaded.Table = SharedPlanDefs().Table;
  loaded.Modified = true;
  SharedPlanDefs() = loaded;
  DefsSaveFileName = file;
  RecognisePlan();
}

// Path is set to the chosen file only when saving succeeds; the open dialog then proposes that
// file.
void TImportPlanForm::SaveDefinitions() {
  const std::string file = ChooseFile(true, T(13), "PIS (*.pis)", DefsSaveFileName);
  if (file.empty()) return;
  TIndiDefList& defs = SharedPlanDefs();
  defs.Path.clear();
  if (!SaveIndiDefs(defs, file)) {
    ShowError(T(6));
    return;
  }
  defs.Path = file;
  defs.Modified = true;  // the data folder's copy learns the new path
  DefsOpenFileName = file;
}

// Acts only after a yes. The emptied list is marked modified, so the save after the dialog closes
// sees a change.
void TImportPlanForm::ClearDefinitions() {
  if (AskYesCancel(T(7)) != mrYes) return;
  SharedPlanDefs().Clear();
  SharedPlanDefs().Modified = true;
  RecognisePlan();
}

// The plan is recognised again only when the cell dialog applied a definition.
void TImportPlanForm::DefineCurrentCell() {
  const QModelIndex at = PlanGrid->currentIndex();
  if (!at.isValid()) return;
  if (ImportPlanDefineCell(grid_, at.column(), at.row())) RecognisePlan();
}

void TImportPlanForm::CopyCurrentCell() {
  const QModelIndex at = PlanGrid->currentIndex();
  if (!at.isValid()) return;
  const std::string text = grid_.Cell(at.column(), at.row());
  // An empty cell leaves the clipboard as it was.
  if (!text.empty()) QApplication::clipboard()->setText(ToQString(text));
}

void TImportPlanForm::ExecutePlanImport() {
  TMiniDB* db = GlueDB();
  if (!db) return;
  TPlanImportOptions o;
  // A combo with nothing selected gives index -1, which is clamped to naming mode 0.
  o.namingMode = std::max(0, NamingCombo->currentIndex());
  o.addCounts = AddCountsCheck->isChecked();
  o.ignoreZero = IgnoreZeroCheck->isChecked();
  o.seekByPosition = SeekByPositionCheck->isChecked();
  o.reportNew = ReportNewCheck->isChecked();
  o.keySystem = GetComboObjectId(SystemCombo, 0);
  // A system id of 0, such as the "-" entry, becomes system 1. A building id of 0 is passed on as
  // it is.
  if (o.keySystem == 0) o.keySystem = 1;
  o.building = GetComboObjectId(BuildingCombo, 0);
  // The whole dialog is disabled and the page control hidden during the run. The panel's cancel
  // makes the progress callback return false, asking RunPlanImportRows to stop.
  setEnabled(false);
  std::unique_ptr<TWaitPanel> wait(ShowWaitPanel(PlanGrid, T(11), T(14)));
  TWaitPanel* panel = wait.get();
  if (WinGlue().PageControl) WinGlue().PageControl->setVisible(false);
  const TPlanImportReport report =
      RunPlanImportRows(*db, grid_, rec_, o, [panel](int64_t done, int64_t total) {
        panel->SetMax(static_cast<int>(total));
        panel->SetPosition(static_cast<int>(done));
        QApplication::processEvents();
        return !panel->Cancelled();
      });
  wait.reset();
  if (WinGlue().PageControl) WinGlue().PageControl->setVisible(true);
  setEnabled(true);
  // Only a finished import refreshes the frames and closes the dialog; otherwise the dialog stays
  // open with its table.
  if (report.result == TPlanSheetResult::Done) {
    RefreshAllFrames();
    accept();
  }
}

// =======================================================================================
// Entry points.

bool LoadPlanWords(TPlanWords& words) {
  // The words are loaded once per program run, from the program's System folder in the current
  // language, and copied to each caller. A failed load is shown and tried again on the next call.
  static bool loaded = false;
  static TPlanWords shared;
  if (!loaded) {
    const std::string file = GetProgramFolder() + "System/LockingPlan.lng";
    if (!shared.LoadFile(file, MLSystem().CurrentLanguage())) {
      ShowError(T(8) + "\r" + file);
      return false;
    }
    loaded = true;
  }
  words = shared;
  return true;
}

// The definitions come from PlanDefsOfClient, the same object as SharedPlanDefs, so what the
// dialog changes is what gets saved after it closes. The dialog is created once and reused.
bool RunPlanImport() {
  TPlanWords words;
  if (!LoadPlanWords(words)) return false;
  TIndiDefList& defs = PlanDefsOfClient();
  static QPointer<TImportPlanForm> form;
  if (!form) form = new TImportPlanForm(QApplication::activeWindow());
  form->SetWords(words);
  // The help page lives below the maker's address, a program setting; without it, no help.
  form->HelpAction->setEnabled(!ReadSettingStr(0, "HelpAddress").empty());
  // The file dialogs propose the definitions' path and the last table.
  form->DefsOpenFileName = defs.Path;
  form->TableFileName = defs.Table;
  form->PreparePlanDialog();
  form->SetFieldCaptions();
  form->setWindowState(form->windowState() | Qt::WindowMaximized);
  const bool ran = ExecModal(*form) == QDialog::Accepted;
  // Definitions changed in the dialog go to the client's file, with the client's read-only mode
  // passed along.
  SaveIndiDefsWhenModified(defs, DefsFileOfClient(), MandantState().ReadOnlyMode);
  // The grid is emptied and the options panel collapsed after each run, so the next opening starts
  // at step 0 without the old table.
  form->PreparePlanDialog();
  form->ResetPlanFields();
  return ran;
}

TImportXmlForm::TImportXmlForm(QWidget* parent)
    : QFileDialog(parent, ToQString(ImportXmlText(8))) {
  setObjectName("ImportXmlForm");
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilters({QStringLiteral("XML  (*.xml)"), QStringLiteral("all files (*)")});
  StartFileDialogIn(*this, ProgramValues().ImportPath);
}

// chooseSystem picks the locking system; without one, system 1 is used. A 0 from it cancels before
// the file is read.
bool ExecuteXmlImport(const std::function<int32_t()>& chooseSystem) {
  TMiniDB* db = GlueDB();
  if (!db) return false;
  TImportXmlForm dialog(QApplication::activeWindow());
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const std::string file = FromQString(dialog.selectedFiles().front());
  const int32_t code = chooseSystem ? chooseSystem() : 1;
  if (code == 0) return false;
  // At most kMaxTextBytes + 1 bytes are read. An empty result, from an empty or unreadable file,
  // shows text 2.
  const std::string bytes = ReadFirstBytes(file, TMerivanXmlFile::kMaxTextBytes + 1);
  if (bytes.empty()) {
    ShowError(ImportXmlText(2));
    return false;
  }
  QWidget* host = WinGlue().MainWindow ? WinGlue().MainWindow.data() : QApplication::activeWindow();
  // The panel hangs on the main window, or else on the active window. With neither there is no
  // panel, and the callbacks then only process events and never cancel.
  std::unique_ptr<TWaitPanel> wait(host ? ShowWaitPanel(host, ImportXmlText(1), T(14)) : nullptr);
  TWaitPanel* panel = wait.get();
  if (WinGlue().PageControl) WinGlue().PageControl->setVisible(false);
  // The empty name selects the client's journal folder for a saved import.
  const std::string journalFolder;
  const bool ran = ImportXmlBytes(
      *db, bytes, code,
      [panel](const std::string& text) {
        if (panel) panel->TextLabel()->setText(ToQString(text));
        QApplication::processEvents();
      },
      [panel](int64_t done, int64_t total) {
        if (panel) {
          panel->SetMax(static_cast<int>(total));
          panel->SetPosition(static_cast<int>(done));
        }
        QApplication::processEvents();
        return !panel || !panel->Cancelled();
      },
      &journalFolder);
  wait.reset();
  if (WinGlue().PageControl) WinGlue().PageControl->setVisible(true);
  // Frames are refreshed after every run, whether the file was imported or not.
  RefreshAllFrames();
  return ran;
}
