/*
 * Shows tab-separated lines, such as an import journal, in a read-only grid. ShowImportJournal
 * finds the file, asking for one in the journal folder when no name is given, and reads it through
 * ReadImportJournal. It hands the lines to ShowBookingList, which fills a maximised modal
 * TBookingForm through ShowLines.
 */
#include "import/widgets/BookingForm.h"

#include <algorithm>

#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/GlueStateUnit.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/ValueString.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/FileDialogFolderUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "import/ImportJournalUnit.h"
#include "platform/PlatformFiles.h"

// Entry 0 names the table; entries 1 to 4 are the dialog's title, messages and button caption,
// fetched through BookingText.
const TMLStringList* BookingTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("Booking", 0);
    t->Add255Obj("Buchungen", 1);
    t->Add255Obj("Keine Dateien gefunden.", 2);
    t->Add255Obj("Die Datei konnte nicht geladen werden.", 3);
    t->Add255Obj("Schlie\xDF" "en", 4);
    return t;
  }();
  return table;
}
std::string BookingText(int number) { return GetMLText(BookingTexts(), number); }

// Cells cannot be edited and whole rows are selected. Both headers are hidden, since ShowLines
// writes the row numbers into column 0 itself.
TBookingForm::TBookingForm(QWidget* parent) : QDialog(parent) {
  setObjectName("BookingForm");
  setWindowTitle(ToQString(BookingText(1)));
  auto* outer = new QVBoxLayout(this);
  Grid = new QTableWidget(this);
  Grid->setObjectName("Grid");
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  outer->addWidget(Grid, 1);
  auto* close = new QPushButton(ToQString(BookingText(4)), this);
  close->setObjectName("CloseBtn");
  outer->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  TranslateForm(this);
}

// Column 0 holds a row number and the fields start at column 1, so a line of 3 fields needs 4
// columns. columns is the widest such count and at least 1. Row 0 gets no number, and rows from 1
// on are numbered 1, 2 and so on.
void TBookingForm::ShowLines(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> cells;
  int columns = 1;
  for (const std::string& line : lines) {
    std::vector<std::string> fields;
    std::string rest = line;
    while (!rest.empty()) fields.push_back(FetchTabField(rest));
    // Splitting stops once nothing is left, so a line ending in a tab gets its last, empty field
    // here.
    if (!line.empty() && line.back() == '\t') fields.push_back("");
    columns = std::max(columns, static_cast<int>(fields.size()) + 1);
    cells.push_back(std::move(fields));
  }
  Grid->clear();
  Grid->setColumnCount(columns);
  // At least 2 rows are shown, even for a shorter list.
  Grid->setRowCount(std::max<int>(2, static_cast<int>(lines.size())));
  for (int r = 0; r < static_cast<int>(cells.size()); ++r) {
    if (r > 0) Grid->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    const auto& fields = cells[static_cast<size_t>(r)];
    for (int c = 0; c < static_cast<int>(fields.size()); ++c)
      Grid->setItem(r, c + 1, new QTableWidgetItem(ToQString(fields[static_cast<size_t>(c)])));
  }
  // Columns fit their contents but are capped at 300 pixels.
  Grid->resizeColumnsToContents();
  for (int c = 0; c < columns; ++c)
    if (Grid->columnWidth(c) > 300) Grid->setColumnWidth(c, 300);
}

void ShowBookingList(const std::vector<std::string>& lines) {
  TBookingForm form(WinGlue().MainWindow.data());
  form.ShowLines(lines);
  form.setWindowState(form.windowState() | Qt::WindowMaximized);
  ExecModal(form);
}

// An empty name means asking for a file in the journal folder. That folder must exist as a folder;
// otherwise text 2 is shown and nothing opens.
void ShowImportJournal(const std::string& fileName) {
  std::string file = fileName;
  if (file.empty()) {
    const std::string folder = ImportJournalFolder();
    TPfInfo info;
    if (PfStat(folder, info) != 0 || info.kind != TPfKind::Folder) {
      ShowInfo(BookingText(2));
      return;
    }
    QFileDialog dialog(WinGlue().MainWindow.data(), ToQString(BookingText(1)));
    StartFileDialogIn(dialog, folder);
    dialog.setObjectName("JournalOpenDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("ChangeLog (*.csv)"));
    // Cancelling, or choosing nothing, ends quietly.
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    file = FromQString(dialog.selectedFiles().first());
  }
  std::vector<std::string> lines;
  // A read failure names the file. An empty journal shows nothing.
  if (!ReadImportJournal(file, lines)) {
    ShowError(BookingText(3) + "\r" + file);
    return;
  }
  if (!lines.empty()) ShowBookingList(lines);
}
