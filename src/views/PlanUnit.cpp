/*
 * Shows the locking plan, a grid of rows (a cylinder and its door) against one narrow column per
 * key, with a mark wherever a row and a key meet. TPlanForm fills the system and building combos,
 * has BuildPlanGrid build a TPlanGrid into its own plan_, and hands the grid widget a pointer to
 * it. TPlanGridWidget measures the plan, paints only the visible cells, and reports clicks through
 * OnClick and OnContextMenu, from which the form derives the door, cylinder and key to open. The
 * dialog's result code selects one of those IDs; ShowLockingPlan returns it and RunPlanCommand
 * goes there. The form is created once and reused. Its column and sort choices are read from and
 * saved to the database per user, and exports go to CSV or a spreadsheet row by row.
 */
#include "views/PlanUnit.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/DesktopLinksUnit.h"
#include "app/GlueStateUnit.h"
#include "app/ListFillUnit.h"
#include "app/UnitTR100Win.h"
#include "basic/BasicsUnit.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/TempFilesUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/MiniDBUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "output/CsvOrExcelUnit.h"
#include "platform/PlatformFiles.h"
#include "views/FindFormUnit.h"

// Built once on first use and kept for the rest of the program; PlanText looks entries up by the
// numbers given here.
const TMLStringList* PlanTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("PlanUnit", 0);
    t->Add255Obj("L\xE4nge", 1);
    t->Add255Obj("Stk", 2);
    t->Add255Obj("Pos", 3);
    t->Add255Obj("keine Zuordnungen zu dieser Schlie\xDF"
                 "anlage gefunden",
                 4);
    t->Add255Obj("Schlie\xDF"
                 "ung",
                 5);
    t->Add255Obj("ZYA", 6);
    t->Add255Obj("SLA", 7);
    t->Add255Obj("Typ", 8);
    t->Add255Obj("F\xE4rbung", 9);
    t->Add255Obj("In dieser Ansicht wurde kein Zentralzylinder gefunden.", 10);
    t->Add255Obj("Der Schl\xFCssel ist in dieser Ansicht nicht vorhanden.", 11);
    t->Add255Obj("Der Zylinder ist in dieser Ansicht nicht vorhanden.", 12);
    t->Add255Obj("In dieser Ansicht wurde keine Mitschlie\xDF"
                 "ung gefunden.",
                 13);
    return t;
  }();
  return table;
}

// PlanText(4) is the no-results text, 2 the separator caption, 10 to 13 the go-to messages.
std::string PlanText(int number) { return GetMLText(PlanTexts(), number); }

namespace {

// Colours (blue-green-red).
constexpr uint32_t kGrey = 0x808080;
// All colour constants are passed through ColorFromBgr before painting.
constexpr uint32_t kLightGreen = 0x7CDCBC;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kDarkGreen = 0x004000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kHeader = 0xE0E0DF;
constexpr uint32_t kLines = 0xC0C0C0;

// Cap, in pixels, on the turned text that sets a key header row's height.
constexpr int kKeyHeaderMax = 200;

// The "Spalten" menu's captions, in grid order.
const char* const kColumnMenuCaptions[kPlanColumnCount] = {"Position",
                                                           "T\xFCr",
                                                           "Raum",
                                                           "Zylinder",
                                                           "Schlie\xDF"
                                                           "ung",
                                                           "Zylinderanzahl (ZYA)",
                                                           "Typ",
                                                           "F\xE4rbung",
                                                           "Zylinderl\xE4nge",
                                                           "Einzelschl\xFCssel",
                                                           "Schl\xFCsselanzahl (SLA)"};

// The code or record ID of the chosen entry; `none` without one.
int32_t ComboCode(const QComboBox* combo, int32_t none) {
  // An empty combo, or an entry without data, gives `none`.
  const QVariant data = combo->currentData();
  return data.isValid() ? data.toInt() : none;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TPlanGridWidget

TPlanGridWidget::TPlanGridWidget(QWidget* parent) : QAbstractScrollArea(parent) {
  // Strong focus lets the grid take keyboard focus; the background is not auto-filled because
  // paintEvent fills the whole viewport itself.
  setObjectName("Grid");
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  horizontalScrollBar()->setSingleStep(20);
}

// Only the pointer is kept, so the plan must stay valid and unchanged while set; BuildGrid sets
// nullptr before it replaces plan_. The selection resets to none and scrolling to the origin.
void TPlanGridWidget::SetPlan(const TPlanGrid* plan, const TPlanView& view,
                              const std::array<std::string, kPlanColumnCount>& captions,
                              const std::string& separatorCaption) {
  plan_ = plan;
  textColumns_.clear();
  for (int c = 0; c < kPlanColumnCount; ++c)
    if (view.shown[static_cast<size_t>(c)]) textColumns_.push_back(c);
  captions_ = captions;
  separatorCaption_ = separatorCaption;
  SelectedRow = -1;
  SelectedKey = -1;
  Remeasure();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

// Each column as wide as its widest text plus 8 pixels (text columns at most 300); the key
// columns one turned line wide, their header rows as high as the longest turned text (at
// most 200) plus 8.
void TPlanGridWidget::Remeasure() {
  const QFontMetrics fm(font());
  // Row height is the font height plus 4; a key column is as wide as one turned line (height + 6)
  // or an "M" plus 8, whichever is larger.
  rowHeight_ = fm.height() + 4;
  keyWidth_ = std::max(fm.height() + 6, fm.horizontalAdvance(QLatin1Char('M')) + 8);
  // One slot per shown text column plus a last slot for the separator column.
  fixedWidths_.assign(textColumns_.size() + 1, 0);
  for (size_t i = 0; i < textColumns_.size(); ++i) {
    int widest =
        fm.horizontalAdvance(ToQString(" " + captions_[static_cast<size_t>(textColumns_[i])]));
    if (plan_)
      for (const TPlanRow& row : plan_->rows) {
        const std::string& text = row.texts[static_cast<size_t>(textColumns_[i])];
        if (!text.empty()) widest = std::max(widest, fm.horizontalAdvance(ToQString(text)));
      }
    // A column whose widest text is 120 pixels gets 128, capped at kPlanTextColumnMax.
    fixedWidths_[i] = std::min(widest + 8, kPlanTextColumnMax);
  }
  fixedWidths_.back() = fm.horizontalAdvance(ToQString(separatorCaption_)) + 8;
  int ident = 0, name = 0;
  if (plan_)
    for (const TPlanKey& key : plan_->keys) {
      ident = std::max(ident, fm.horizontalAdvance(ToQString(key.ident)));
      name = std::max(name, fm.horizontalAdvance(ToQString(key.name)));
    }
  // Header rows are ident, name, captions; for a longest name of 250 pixels the name row is
  // min(250, 200) + 8 = 208, and never lower than a data row.
  headerHeights_ = {std::max(rowHeight_, std::min(ident, kKeyHeaderMax) + 8),
                    std::max(rowHeight_, std::min(name, kKeyHeaderMax) + 8), rowHeight_};
  UpdateScrollBars();
  viewport()->update();
}

int TPlanGridWidget::ColumnCount() const {
  return FixedColumnCount() + (plan_ ? static_cast<int>(plan_->keys.size()) : 0);
}

int TPlanGridWidget::RowCount() const {
  // Three header rows (ident, name, captions) come before the data rows.
  return 3 + (plan_ ? static_cast<int>(plan_->rows.size()) : 0);
}

// -1 for the fixed columns and for anything past the last key.
int TPlanGridWidget::KeyOfColumn(int column) const {
  const int key = column - FixedColumnCount();
  return plan_ && key >= 0 && key < static_cast<int>(plan_->keys.size()) ? key : -1;
}

int TPlanGridWidget::RowOfGridRow(int row) const {
  return plan_ && row >= 3 && row < RowCount() ? row - 3 : -1;
}

// Text columns give their caption (with a leading space) in row 2 and the row's text below. The
// separator column shows its caption in row 0 only. Key columns give ident in row 0, name in row
// 1, and a data row's mark as one character.
std::string TPlanGridWidget::CellText(int column, int row) const {
  if (!plan_ || column < 0 || column >= ColumnCount() || row < 0 || row >= RowCount()) return "";
  const int key = KeyOfColumn(column);
  const int planRow = RowOfGridRow(row);
  if (column < TextColumnCount()) {
    const size_t c = static_cast<size_t>(textColumns_[static_cast<size_t>(column)]);
    if (row == 2) return " " + captions_[c];
    return planRow >= 0 ? plan_->rows[static_cast<size_t>(planRow)].texts[c] : "";
  }
  if (key < 0) return row == 0 ? separatorCaption_ : "";
  if (row == 0) return plan_->keys[static_cast<size_t>(key)].ident;
  if (row == 1) return plan_->keys[static_cast<size_t>(key)].name;
  if (planRow < 0) return "";
  const char mark = plan_->rows[static_cast<size_t>(planRow)].MarkAt(key);
  return mark ? std::string(1, mark) : "";
}

// Text headers are grey with light green captions; selected data rows are yellow. Key headers turn
// yellow for the selected key, and any marked cell is dark green whatever the selection.
uint32_t TPlanGridWidget::CellColor(int column, int row) const {
  const int key = KeyOfColumn(column);
  const int planRow = RowOfGridRow(row);
  if (column < TextColumnCount()) {
    if (row < 2) return kGrey;
    if (row == 2) return kLightGreen;
    return planRow == SelectedRow ? kYellow : kWhite;
  }
  if (key < 0) return row < 3 ? kLightGreen : kGrey;
  if (row < 2) return key == SelectedKey ? kYellow : kHeader;
  if (row == 2) return kGrey;
  if (plan_ && plan_->rows[static_cast<size_t>(planRow)].MarkAt(key)) return kDarkGreen;
  return planRow == SelectedRow || key == SelectedKey ? kYellow : kWhite;
}

int TPlanGridWidget::ColumnWidth(int column) const {
  if (column < 0 || column >= ColumnCount()) return 0;
  // Every key column has the same width, keyWidth_.
  return column < FixedColumnCount() ? fixedWidths_[static_cast<size_t>(column)] : keyWidth_;
}

int TPlanGridWidget::RowHeight(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  return row < 3 ? headerHeights_[static_cast<size_t>(row)] : rowHeight_;
}

int TPlanGridWidget::FixedWidth() const {
  int width = 0;
  for (int w : fixedWidths_) width += w;
  return width;
}

int TPlanGridWidget::HeaderHeight() const {
  return headerHeights_[0] + headerHeights_[1] + headerHeights_[2];
}

// Index of the key column at offset x into the scrolling key area; for example, x = 95 with
// 20-pixel keys gives 4.
int TPlanGridWidget::FirstKeyAt(int x) const { return std::max(0, x / keyWidth_); }

// Only the scrolling parts count: with 50 keys of 20 pixels and 600 pixels left beside the fixed
// columns, the horizontal range is 0 to 400. Page steps stay at least 1 for a tiny viewport.
void TPlanGridWidget::UpdateScrollBars() {
  const int keys = plan_ ? static_cast<int>(plan_->keys.size()) : 0;
  const int rows = plan_ ? static_cast<int>(plan_->rows.size()) : 0;
  const int areaWidth = std::max(0, viewport()->width() - FixedWidth());
  const int areaHeight = std::max(0, viewport()->height() - HeaderHeight());
  horizontalScrollBar()->setRange(0, std::max(0, keys * keyWidth_ - areaWidth));
  horizontalScrollBar()->setPageStep(std::max(1, areaWidth));
  horizontalScrollBar()->setSingleStep(keyWidth_);
  verticalScrollBar()->setRange(0, std::max(0, rows * rowHeight_ - areaHeight));
  verticalScrollBar()->setPageStep(std::max(1, areaHeight));
  verticalScrollBar()->setSingleStep(rowHeight_);
}

// Fixed columns ignore horizontal scrolling and header rows ignore vertical scrolling; key columns
// and data rows subtract the scroll value. Out-of-range cells give an empty QRect.
QRect TPlanGridWidget::CellRect(int column, int row) const {
  if (column < 0 || column >= ColumnCount() || row < 0 || row >= RowCount()) return QRect();
  int x = 0;
  if (column < FixedColumnCount()) {
    for (int c = 0; c < column; ++c) x += fixedWidths_[static_cast<size_t>(c)];
  } else {
    x = FixedWidth() + KeyOfColumn(column) * keyWidth_ - horizontalScrollBar()->value();
  }
  int y = 0;
  if (row < 3) {
    for (int r = 0; r < row; ++r) y += headerHeights_[static_cast<size_t>(r)];
  } else {
    y = HeaderHeight() + (row - 3) * rowHeight_ - verticalScrollBar()->value();
  }
  return QRect(x, y, ColumnWidth(column), RowHeight(row));
}

// Inverse of CellRect: fixed columns are found by summing widths, key columns by dividing the
// scrolled offset by keyWidth_, header rows by the three heights. Returns false when the point
// lies past the last column or row.
bool TPlanGridWidget::CellAt(const QPoint& point, int& column, int& row) const {
  if (!plan_ || point.x() < 0 || point.y() < 0) return false;
  const int fixedWidth = FixedWidth();
  if (point.x() < fixedWidth) {
    int x = 0;
    column = 0;
    while (column < FixedColumnCount() &&
           x + fixedWidths_[static_cast<size_t>(column)] <= point.x())
      x += fixedWidths_[static_cast<size_t>(column++)];
  } else {
    column =
        FixedColumnCount() + (point.x() - fixedWidth + horizontalScrollBar()->value()) / keyWidth_;
  }
  const int headerHeight = HeaderHeight();
  if (point.y() < headerHeight) {
    row = point.y() < headerHeights_[0]                       ? 0
          : point.y() < headerHeights_[0] + headerHeights_[1] ? 1
                                                              : 2;
  } else {
    row = 3 + (point.y() - headerHeight + verticalScrollBar()->value()) / rowHeight_;
  }
  return column < ColumnCount() && row < RowCount();
}

// Out-of-range row or key becomes -1. Scrolling moves only as far as needed: key 10 at x 200 with
// the bar at 300 sets 200; with the bar at 50 and a 100-pixel area it sets 200 + 20 - 100 = 120.
void TPlanGridWidget::Select(int row, int key, bool scrollTo) {
  SelectedRow = plan_ && row >= 0 && row < static_cast<int>(plan_->rows.size()) ? row : -1;
  SelectedKey = plan_ && key >= 0 && key < static_cast<int>(plan_->keys.size()) ? key : -1;
  if (scrollTo) {
    const int areaWidth = std::max(0, viewport()->width() - FixedWidth());
    const int areaHeight = std::max(0, viewport()->height() - HeaderHeight());
    if (SelectedKey >= 0) {
      QScrollBar* bar = horizontalScrollBar();
      const int x = SelectedKey * keyWidth_;
      if (x < bar->value())
        bar->setValue(x);
      else if (x + keyWidth_ > bar->value() + areaWidth)
        bar->setValue(x + keyWidth_ - areaWidth);
    }
    if (SelectedRow >= 0) {
      QScrollBar* bar = verticalScrollBar();
      const int y = SelectedRow * rowHeight_;
      if (y < bar->value())
        bar->setValue(y);
      else if (y + rowHeight_ > bar->value() + areaHeight)
        bar->setValue(y + rowHeight_ - areaHeight);
    }
  }
  viewport()->update();
}

void TPlanGridWidget::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  // PaintedCells counts filled cells for this paint only.
  PaintedCells = 0;
  const int width = viewport()->width();
  const int height = viewport()->height();
  p.fillRect(0, 0, width, height, ColorFromBgr(kHeader));
  if (!plan_) return;
  const QFontMetrics fm(font());
  const int fixedWidth = FixedWidth();
  const int headerHeight = HeaderHeight();
  const int hx = horizontalScrollBar()->value();
  const int vy = verticalScrollBar()->value();
  const int keys = static_cast<int>(plan_->keys.size());
  const int rows = static_cast<int>(plan_->rows.size());
  // With hx = 95, 20-pixel keys and 300 pixels of key area, keys 4 up to (not including) min(keys,
  // 395 / 20 + 1 = 20) are painted.
  const int firstKey = std::min(keys, FirstKeyAt(hx));
  const int lastKey = std::min(keys, (hx + std::max(0, width - fixedWidth)) / keyWidth_ + 1);
  const int firstRow = std::min(rows, vy / rowHeight_);
  const int lastRow = std::min(rows, (vy + std::max(0, height - headerHeight)) / rowHeight_ + 1);
  const QColor lines = ColorFromBgr(kLines);
  const QColor white = ColorFromBgr(kWhite);
  const QColor yellow = ColorFromBgr(kYellow);
  const QColor dark = ColorFromBgr(kDarkGreen);
  auto keyX = [&](int key) { return fixedWidth + key * keyWidth_ - hx; };
  auto rowY = [&](int row) { return headerHeight + row * rowHeight_ - vy; };

  // One cell of the fixed parts (headers and text columns): colour, then its text, key
  // names turned upright.
  auto drawCell = [&](int column, int row) {
    const QRect rect = CellRect(column, row);
    // One pixel at the right and bottom stays unfilled and shows as the grid line.
    p.fillRect(rect.adjusted(0, 0, -1, -1), ColorFromBgr(CellColor(column, row)));
    ++PaintedCells;
    const std::string text = CellText(column, row);
    if (text.empty()) return;
    p.setPen(Qt::black);
    if (KeyOfColumn(column) >= 0 && row < 2) {
      p.save();
      p.setClipRect(rect.adjusted(0, 0, -1, -1), Qt::IntersectClip);
      // Centres the turned baseline across the column and starts 4 pixels above its bottom; after
      // rotating by -90 degrees the text runs upward.
      p.translate(rect.left() + (rect.width() + fm.ascent() - fm.descent()) / 2, rect.bottom() - 4);
      p.rotate(-90);
      p.drawText(0, 0, ToQString(text));
      p.restore();
      return;
    }
    p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               ToQString(text));
  };

  // The key cells of the data rows: white, the cross-hair, the marks, then the lines.
  const QRect dataArea(fixedWidth, headerHeight, std::max(0, width - fixedWidth),
                       std::max(0, height - headerHeight));
  p.setClipRect(dataArea);
  // Nothing is drawn when no key column or data row is visible.
  if (firstKey < lastKey && firstRow < lastRow) {
    const int left = keyX(firstKey);
    const int right = keyX(lastKey);
    const int top = rowY(firstRow);
    const int bottom = rowY(lastRow);
    // One white block for all visible cells, then the selected row and key as yellow bands forming
    // a cross-hair.
    p.fillRect(QRect(left, top, right - left, bottom - top), white);
    if (SelectedRow >= firstRow && SelectedRow < lastRow)
      p.fillRect(QRect(left, rowY(SelectedRow), right - left, rowHeight_), yellow);
    if (SelectedKey >= firstKey && SelectedKey < lastKey)
      p.fillRect(QRect(keyX(SelectedKey), top, keyWidth_, bottom - top), yellow);
    p.setPen(Qt::white);
    for (int r = firstRow; r < lastRow; ++r) {
      const auto& marks = plan_->rows[static_cast<size_t>(r)].marks;
      // Needs each row's marks sorted by key column; pairing firstKey with '\0' finds that key's
      // first mark.
      auto it = std::lower_bound(marks.begin(), marks.end(), std::make_pair(firstKey, '\0'));
      for (; it != marks.end() && it->first < lastKey; ++it) {
        const QRect cell(keyX(it->first), rowY(r), keyWidth_, rowHeight_);
        p.fillRect(cell, dark);
        // Marks equal to kMarkLocks show only as a dark cell, without a character.
        if (it->second != kMarkLocks)
          p.drawText(cell, Qt::AlignCenter, QString(QLatin1Char(it->second)));
      }
    }
    p.setPen(lines);
    // Lines are drawn last so fills do not cover them, each one pixel inside the next cell's
    // start.
    for (int k = firstKey; k < lastKey; ++k)
      p.drawLine(keyX(k + 1) - 1, top, keyX(k + 1) - 1, bottom);
    for (int r = firstRow; r < lastRow; ++r)
      p.drawLine(left, rowY(r + 1) - 1, right, rowY(r + 1) - 1);
    PaintedCells += (lastKey - firstKey) * (lastRow - firstRow);
  }

  // The text columns and the separator of the data rows (they scroll only up and down).
  p.setClipRect(QRect(0, headerHeight, fixedWidth, std::max(0, height - headerHeight)));
  // Data rows are grid rows 3 onward.
  for (int r = firstRow; r < lastRow; ++r)
    for (int c = 0; c < FixedColumnCount(); ++c) drawCell(c, r + 3);
  // The key headers (they scroll only sideways).
  p.setClipRect(QRect(fixedWidth, 0, std::max(0, width - fixedWidth), headerHeight));
  for (int k = firstKey; k < lastKey; ++k)
    for (int r = 0; r < 3; ++r) drawCell(FixedColumnCount() + k, r);
  // The corner stays.
  p.setClipRect(QRect(0, 0, fixedWidth, headerHeight));
  // Drawn last so scrolled key headers and text cells never cover the corner.
  for (int c = 0; c < FixedColumnCount(); ++c)
    for (int r = 0; r < 3; ++r) drawCell(c, r);
}

void TPlanGridWidget::mousePressEvent(QMouseEvent* event) {
  int column = 0, row = 0;
  // Clicks outside the cells are left to the scroll area.
  if (!CellAt(event->position().toPoint(), column, row)) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const int key = KeyOfColumn(column);
  const int planRow = RowOfGridRow(row);
  const bool right = event->button() == Qt::RightButton;
  int newKey = SelectedKey;
  int newRow = SelectedRow;
  // A header cell chooses its key, a data cell its row (and its key, as a grid's cell does);
  // the right button always chooses the key under it.
  if (key >= 0 && (row < 3 || right || planRow >= 0)) newKey = key;
  // A header click keeps the selected row.
  if (planRow >= 0) newRow = planRow;
  Select(newRow, newKey, false);
  // OnClick runs after Select, so the handler sees the new selection; the context menu opens after
  // it.
  if (OnClick) OnClick();
  if (right && OnContextMenu) OnContextMenu(event->globalPosition().toPoint());
}

void TPlanGridWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The scroll ranges depend on the viewport size.
  UpdateScrollBars();
}

// Painting reads the scroll values itself, so only a repaint is needed and nothing is moved.
void TPlanGridWidget::scrollContentsBy(int, int) { viewport()->update(); }

// ---------------------------------------------------------------------------------------
// TPlanForm

TPlanForm::TPlanForm(QWidget* parent) : QDialog(parent) {
  setObjectName("PlanForm");
  setWindowTitle(ToQString(" Schlie\xDF"
                           "plan"));
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  resize(1000, 700);
  auto* layout = new QVBoxLayout(this);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  QMenu* file = MainMenu->addMenu(ToQString("Datei"));
  ExportCsvItem = file->addAction(ToQString("Exportieren als CSV ..."));
  ExportExcelItem = file->addAction(ToQString("Exportieren nach Excel ..."));
  file->addSeparator();
  CloseItem = file->addAction(ToQString("Fenster schlie\xDF"
                                        "en"));
  QMenu* columns = MainMenu->addMenu(ToQString("Spalten"));
  for (int c = 0; c < kPlanColumnCount; ++c) {
    QAction* item = columns->addAction(ToQString(kColumnMenuCaptions[c]));
    item->setCheckable(true);
    ColumnItems[static_cast<size_t>(c)] = item;
    // Each action captures its column index c, which ToggleColumn flips in View.
    connect(item, &QAction::triggered, this, [this, c] { ToggleColumn(c); });
  }
  ColumnItems[pcType]->setToolTip(ToQString("Zylindergruppe"));
  ColumnItems[pcFinish]->setToolTip(ToQString("Oberfl\xE4"
                                              "che"));
  columns->setToolTipsVisible(true);
  QMenu* sort = MainMenu->addMenu(ToQString("Sortierung"));
  SortPositionItem = sort->addAction(ToQString("nach Position (Zylinder, T\xFCr)"));
  SortDoorItem = sort->addAction(ToQString("T\xFCr-Bezeichnung"));
  // The group makes the two sort actions exclusive.
  auto* sortGroup = new QActionGroup(sort);
  for (QAction* item : {SortPositionItem, SortDoorItem}) {
    item->setCheckable(true);
    sortGroup->addAction(item);
  }
  QMenu* gotoMenu = MainMenu->addMenu(ToQString("Gehe zu"));
  GotoCoLockItem = gotoMenu->addAction(ToQString("Mitschlie\xDF"
                                                 "ung"));
  GotoCentralItem = gotoMenu->addAction(ToQString("Zentralzylinder"));
  GotoSearchItem = gotoMenu->addAction(ToQString("Suche ..."));
  layout->setMenuBar(MainMenu);

  auto* top = new QHBoxLayout();
  KeysystemCombo = new QComboBox(this);
  KeysystemCombo->setObjectName("KeysystemCombo");
  KeysystemCombo->setMinimumWidth(160);
  // Combo entries are data names and are kept out of TranslateForm.
  SetNoTranslate(KeysystemCombo);
  HouseCombo = new QComboBox(this);
  HouseCombo->setObjectName("HouseCombo");
  HouseCombo->setMinimumWidth(160);
  HouseCombo->setToolTip(ToQString("nur T\xFCren am gew\xE4hlten Geb\xE4ude zeigen"));
  SetNoTranslate(HouseCombo);
  UnusedKeysCheck = new QCheckBox(ToQString("unbenutzte Schl\xFCssel"), this);
  UnusedKeysCheck->setObjectName("UnusedKeysCheck");
  UnusedKeysCheck->setToolTip(ToQString("Schl\xFCssel ohne Schlie\xDF-Zuordnung zeigen"));
  ESKeysCheck = new QCheckBox(ToQString("Einzelschl\xFCssel"), this);
  ESKeysCheck->setObjectName("ESKeysCheck");
  ESKeysCheck->setToolTip(ToQString("Schl\xFCssel mit Einzelschlie\xDF"
                                    "ungen zeigen"));
  top->addWidget(KeysystemCombo);
  top->addWidget(HouseCombo);
  top->addWidget(UnusedKeysCheck);
  top->addWidget(ESKeysCheck);
  top->addStretch(1);
  layout->addLayout(top);

  auto* gridHost = new QWidget(this);
  gridHost->setObjectName("GridHost");
  auto* hostLayout = new QVBoxLayout(gridHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  Grid = new TPlanGridWidget(gridHost);
  hostLayout->addWidget(Grid);
  // Shares the host with the grid, is placed by hand in PlaceNoResultsPanel, and is shown in its
  // place when there is nothing to show.
  noResultsPanel = new QLabel(ToQString(PlanText(4)), gridHost);
  noResultsPanel->setObjectName("noResultsPanel");
  noResultsPanel->setAlignment(Qt::AlignCenter);
  noResultsPanel->setAutoFillBackground(true);
  noResultsPanel->hide();
  layout->addWidget(gridHost, 1);

  auto* foot = new QHBoxLayout();
  EscBtn = new QPushButton(ToQString("Schlie\xDF"
                                     "en"),
                           this);
  EscBtn->setObjectName("EscBtn");
  ExportBtn = new QPushButton(ToQString("Exportieren"), this);
  ExportBtn->setObjectName("ExportBtn");
  ExportBtn->setToolTip(ToQString("Exportieren als CSV"));
  ExcelBtn = new QPushButton(ToQString("Excel"), this);
  ExcelBtn->setObjectName("ExcelBtn");
  ExcelBtn->setToolTip(ToQString("Exportieren nach Excel"));
  GotoDoorBtn = new QPushButton(ToQString("T\xFCr aufrufen"), this);
  GotoDoorBtn->setObjectName("GotoDoorBtn");
  GotoCylBtn = new QPushButton(ToQString("Zylinder aufrufen"), this);
  GotoCylBtn->setObjectName("GotoCylBtn");
  GotoKeyBtn = new QPushButton(ToQString("Schl\xFCssel aufrufen"), this);
  GotoKeyBtn->setObjectName("GotoKeyBtn");
  foot->addWidget(EscBtn);
  foot->addWidget(ExportBtn);
  foot->addWidget(ExcelBtn);
  foot->addStretch(1);
  foot->addWidget(GotoDoorBtn);
  foot->addWidget(GotoCylBtn);
  foot->addWidget(GotoKeyBtn);
  layout->addLayout(foot);
  // None of these buttons becomes the dialog's default button when focused, so Enter does not
  // press them.
  for (QPushButton* b : {EscBtn, ExportBtn, ExcelBtn, GotoDoorBtn, GotoCylBtn, GotoKeyBtn})
    b->setAutoDefault(false);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  RemoveLockItem = PopupMenu->addAction(ToQString("Einzelne Schlie\xDF"
                                                  "ung entfernen"));
  RemoveLockItem->setEnabled(false);
  PopupMenu->addSeparator();
  PopDoorItem = PopupMenu->addAction(ToQString("T\xFCr aufrufen"));
  PopCylItem = PopupMenu->addAction(ToQString("Zylinder aufrufen"));
  PopKeyItem = PopupMenu->addAction(ToQString("Schl\xFCssel aufrufen"));

  connect(ExportCsvItem, &QAction::triggered, this, [this] { ExportBtnClick(false); });
  connect(ExportExcelItem, &QAction::triggered, this, [this] { ExportBtnClick(true); });
  connect(CloseItem, &QAction::triggered, this, [this] { reject(); });
  connect(SortPositionItem, &QAction::triggered, this, [this] { SetSortByDoor(false); });
  connect(SortDoorItem, &QAction::triggered, this, [this] { SetSortByDoor(true); });
  connect(GotoCoLockItem, &QAction::triggered, this, [this] { GotoCoLockClick(); });
  connect(GotoCentralItem, &QAction::triggered, this, [this] { GotoCentralClick(); });
  connect(GotoSearchItem, &QAction::triggered, this, [this] { GotoSearchClick(); });
  // filling_ keeps FillCombos' own changes from rebuilding; a new system refills the combos before
  // the grid is built.
  connect(KeysystemCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (filling_) return;
    FillCombos();
    BuildGrid();
  });
  connect(HouseCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) BuildGrid();
  });
  connect(ESKeysCheck, &QCheckBox::clicked, this, [this] { BuildGrid(); });
  connect(UnusedKeysCheck, &QCheckBox::clicked, this, [this] { UnusedKeysClick(); });
  connect(EscBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(false); });
  connect(ExcelBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(true); });
  // The result code closes the dialog; ResultId maps it to the matching ID.
  connect(GotoDoorBtn, &QPushButton::clicked, this, [this] { done(kPlanGotoDoor); });
  connect(GotoCylBtn, &QPushButton::clicked, this, [this] { done(kPlanGotoCylinder); });
  connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { done(kPlanGotoKey); });
  connect(PopDoorItem, &QAction::triggered, this, [this] { done(kPlanGotoDoor); });
  connect(PopCylItem, &QAction::triggered, this, [this] { done(kPlanGotoCylinder); });
  connect(PopKeyItem, &QAction::triggered, this, [this] { done(kPlanGotoKey); });
  Grid->OnClick = [this] { GridClick(); };
  // PopupMenu is parented to the form, so it lives as long as the form.
  Grid->OnContextMenu = [this](const QPoint& at) { PopupMenu->popup(at); };

  // Sets the initial disabled state of the buttons and actions while plan_ is still empty.
  GridClick();
  TranslateForm(this);
}

// Indexed by column number, the same order as View.shown and the column menu.
std::array<std::string, kPlanColumnCount> TPlanForm::Captions() const {
  return {PlanText(3),  ClassCaption(icDoor, false),
          CoreText(87), ClassCaption(icCylinder, false),
          PlanText(5),  PlanText(6),
          PlanText(8),  PlanText(9),
          PlanText(1),  MLTranslate("Einzelschl\xFCssel"),
          PlanText(7)};
}

void TPlanForm::FillCombos() {
  filling_ = true;
  TMiniDB* db = GlueDB();
  // The current choices are read before clearing so they can be selected again afterwards; a
  // vanished entry falls back to index 0.
  const int32_t system = ComboCode(KeysystemCombo, ksNone);
  const int32_t house = ComboCode(HouseCombo, 0);
  // The locking systems in use: without the leading "-" when there are several, a single
  // "-" for none.
  if (db && !WinGlue().LockingSystemsBuilt) BuildLockingSystemList();
  TQStringList systems = LockingSystemList();
  // A list of "-", A, B becomes A, B; a list holding only "-" keeps it.
  if (systems.Count() > 1) systems.Delete(0);
  if (systems.Count() == 0) systems.AddObject("-", ksNone);
  KeysystemCombo->clear();
  for (const TStringItem& item : systems.Items())
    KeysystemCombo->addItem(ToQString(item.text), static_cast<int>(item.object));
  const int at = KeysystemCombo->findData(static_cast<int>(system));
  KeysystemCombo->setCurrentIndex(at >= 0 ? at : 0);
  // Every building, whatever its system.
  TQStringList buildings;
  if (db) {
    db->FillStringsByClass(buildings, icBuilding);
    buildings.Sort();
  }
  HouseCombo->clear();
  // The "-" entry carries 0, which ComboCode passes as building 0.
  HouseCombo->addItem(QStringLiteral("-"), 0);
  for (const TStringItem& item : buildings.Items())
    HouseCombo->addItem(ToQString(item.text), static_cast<int>(item.object));
  const int houseAt = HouseCombo->findData(static_cast<int>(house));
  HouseCombo->setCurrentIndex(houseAt >= 0 ? houseAt : 0);
  filling_ = false;
}

void TPlanForm::BuildGrid() {
  // Menu checks are set from View after NormalizePlanView, so they show what is actually built.
  NormalizePlanView(View);
  for (int c = 0; c < kPlanColumnCount; ++c)
    ColumnItems[static_cast<size_t>(c)]->setChecked(View.shown[static_cast<size_t>(c)]);
  (View.byDoorName ? SortDoorItem : SortPositionItem)->setChecked(true);
  // The selection follows its key and its row through the rebuild.
  const int32_t key =
      Grid->SelectedKey >= 0 ? plan_.keys[static_cast<size_t>(Grid->SelectedKey)].id : 0;
  std::pair<int32_t, int32_t> row{0, 0};
  if (Grid->SelectedRow >= 0)
    row = {plan_.rows[static_cast<size_t>(Grid->SelectedRow)].cylinder,
           plan_.rows[static_cast<size_t>(Grid->SelectedRow)].door};
  Grid->hide();
  // The grid holds no plan while plan_ is replaced.
  Grid->SetPlan(nullptr, View, Captions(), PlanText(2));
  plan_ = TPlanGrid();
  TMiniDB* db = GlueDB();
  const int32_t system = ComboCode(KeysystemCombo, ksNone);
  if (db && system != ksNone) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TPlanOptions options;
    options.system = system;
    options.building = ComboCode(HouseCombo, 0);
    options.byDoorName = View.byDoorName;
    options.singleKeys = ESKeysCheck->isChecked();
    options.unusedKeys = UnusedKeysCheck->isChecked();
    // The texts as the grid draws them, so that a cut one fits its column.
    const QFontMetrics fm(Grid->font());
    // Most texts are short: one that fits even in the font's widest glyphs needs no measure.
    const int widestGlyph = std::max(1, fm.maxWidth());
    options.textWidth = [fm, widestGlyph](const std::string& text) {
      // Length times the widest glyph bounds the width from above; 10 characters at 12 pixels
      // gives 120, used unmeasured when within kPlanTextWidthMax. The length cap of 2^20 keeps the
      // product small enough for an int.
      const int bound = static_cast<int>(std::min<size_t>(text.size(), 1 << 20)) * widestGlyph;
      if (bound <= kPlanTextWidthMax) return bound;
      return fm.horizontalAdvance(ToQString(text));
    };
    // Only the shown columns are fitted.
    options.fitted = View.shown;
    plan_ = BuildPlanGrid(*db, options);
    QApplication::restoreOverrideCursor();
  }
  Grid->SetPlan(&plan_, View, Captions(), PlanText(2));
  int selectedRow = -1;
  // Skipped when no row was selected; otherwise the first row with the same cylinder and door is
  // chosen again.
  for (size_t r = 0; r < plan_.rows.size() && (row.first || row.second); ++r)
    if (plan_.rows[r].cylinder == row.first && plan_.rows[r].door == row.second) {
      selectedRow = static_cast<int>(r);
      break;
    }
  // A key no longer in the plan gets no column and the selection falls to -1.
  Grid->Select(selectedRow, key ? plan_.KeyColumnOf(key) : -1, true);
  ShowGridOrPanel();
}

// Neither a row nor a key: the text instead of the grid (nothing at all without a system).
void TPlanForm::ShowGridOrPanel() {
  const bool system = ComboCode(KeysystemCombo, ksNone) != ksNone;
  const bool empty = !system || plan_.Empty();
  Grid->setVisible(!empty);
  // The panel is shown only when a system is chosen but gives nothing.
  noResultsPanel->setVisible(empty && system);
  PlaceNoResultsPanel();
  GridClick();
}

void TPlanForm::UnusedKeysClick() {
  // Turning unused keys on needs a rebuild, because their columns are not in plan_.
  if (UnusedKeysCheck->isChecked()) {
    BuildGrid();
    return;
  }
  const int32_t key =
      Grid->SelectedKey >= 0 ? plan_.keys[static_cast<size_t>(Grid->SelectedKey)].id : 0;
  const int row = Grid->SelectedRow;
  RemoveUnusedKeyColumns(plan_);
  // Remeasure, not SetPlan, so textColumns_ and the row selection stay as they are.
  Grid->Remeasure();
  Grid->Select(row, key ? plan_.KeyColumnOf(key) : -1, false);
  ShowGridOrPanel();
}

void TPlanForm::GridClick() {
  const int key = Grid->SelectedKey;
  const int row = Grid->SelectedRow;
  // 0 means nothing to open, and every go-to button and popup item for it is disabled.
  GotoKeyId = key >= 0 ? plan_.keys[static_cast<size_t>(key)].id : 0;
  GotoDoorId = row >= 0 ? plan_.rows[static_cast<size_t>(row)].door : 0;
  GotoCylId = row >= 0 ? plan_.rows[static_cast<size_t>(row)].cylinder : 0;
  GotoKeyBtn->setEnabled(GotoKeyId != 0);
  GotoDoorBtn->setEnabled(GotoDoorId != 0);
  GotoCylBtn->setEnabled(GotoCylId != 0);
  PopKeyItem->setEnabled(GotoKeyId != 0);
  PopDoorItem->setEnabled(GotoDoorId != 0);
  PopCylItem->setEnabled(GotoCylId != 0);
  // Removing a single lock is never enabled here.
  RemoveLockItem->setEnabled(false);
  const bool cells = !plan_.Empty();
  ExportBtn->setEnabled(cells);
  ExcelBtn->setEnabled(cells);
  ExportCsvItem->setEnabled(cells);
  ExportExcelItem->setEnabled(cells);
  Grid->viewport()->update();
}

void TPlanForm::ToggleColumn(int column) {
  if (column < 0 || column >= kPlanColumnCount) return;
  View.shown[static_cast<size_t>(column)] = !View.shown[static_cast<size_t>(column)];
  BuildGrid();
}

void TPlanForm::SetSortByDoor(bool byDoor) {
  View.byDoorName = byDoor;
  // Sorting by door name also shows the door column.
  if (byDoor) View.shown[pcDoor] = true;
  BuildGrid();
}

void TPlanForm::GotoCoLockClick() {
  // Picks the first row, in grid order, holding a kMarkCoLockI mark, and selects that mark's key
  // column.
  for (size_t r = 0; r < plan_.rows.size(); ++r)
    for (const auto& [column, mark] : plan_.rows[r].marks)
      if (mark == kMarkCoLockI) {
        Grid->Select(static_cast<int>(r), column, true);
        GridClick();
        return;
      }
  ShowInfo(PlanText(13));
}

void TPlanForm::GotoCentralClick() {
  for (size_t r = 0; r < plan_.rows.size(); ++r)
    if (plan_.rows[r].cylinder != 0 && plan_.rows[r].rowMark == kMarkCentral) {
      Grid->Select(static_cast<int>(r), Grid->SelectedKey, true);
      GridClick();
      return;
    }
  ShowInfo(PlanText(10));
}

void TPlanForm::GotoSearchClick() {
  const int32_t id = ShowFindForm();
  TMiniDB* db = GlueDB();
  // Cancelling the search or having no database does nothing; found records other than keys and
  // cylinders are ignored silently.
  if (id <= 0 || !db) return;
  const int cls = db->GetClass(id);
  if (cls == icKey) {
    const int column = plan_.KeyColumnOf(id);
    if (column < 0) {
      ShowInfo(PlanText(11));
      return;
    }
    Grid->Select(Grid->SelectedRow, column, true);
  } else if (cls == icCylinder) {
    const int row = plan_.RowOfCylinder(id);
    if (row < 0) {
      ShowInfo(PlanText(12));
      return;
    }
    Grid->Select(row, Grid->SelectedKey, true);
  } else {
    return;
  }
  GridClick();
}

std::vector<std::vector<std::string>> TPlanForm::ExportCells() const {
  return PlanCells(plan_, View, Captions(), PlanText(2), FromQString(KeysystemCombo->currentText()),
                   FromQString(HouseCombo->currentText()));
}

bool WritePlanRows(const TPlanCellRows& rows, TCsvOrExcel& out) {
  std::vector<std::string> cells;
  for (size_t r = 0; r < rows.Count(); ++r) {
    // Row fills cells with one row's texts at a time.
    rows.Row(r, cells);
    // The key headers stand upright over their narrow columns.
    const bool written =
        r < 2 ? out.WriteCellsTurned(cells, rows.FirstKeyColumn()) : out.WriteCells(cells);
    if (!written) return false;
  }
  return true;
}

bool TPlanForm::ExportTo(const std::string& fileName, bool workbook, std::string* refusal) const {
  // Row by row: the file holds the plan, memory one row of it.
  const std::array<std::string, kPlanColumnCount> captions = Captions();
  const std::string separator = PlanText(2);
  const std::string system = FromQString(KeysystemCombo->currentText());
  const std::string building = FromQString(HouseCombo->currentText());
  // TPlanCellRows gives the rows one at a time from plan_, so the whole table is never held in
  // memory.
  const TPlanCellRows rows(plan_, View, captions, separator, system, building);
  TCsvOrExcel out;
  // Keeps the writer's reason for the caller and discards the partial file.
  auto failed = [&] {
    if (refusal) *refusal = out.Refusal();
    out.Discard();
    return false;
  };
  if (!(workbook ? out.OpenExcel(fileName) : out.OpenCsv(fileName))) return failed();
  if (!WritePlanRows(rows, out)) return failed();
  // A failed Close still reports the writer's reason.
  if (out.Close()) return true;
  if (refusal) *refusal = out.Refusal();
  return false;
}

std::string TPlanForm::ExportProposal() const {
  std::string place = FromQString(HouseCombo->currentText());
  // Without a chosen building the system name is used, for example "-" and system "A" give
  // CoreText(73) + " A", then CleanFileName.
  if (place == "-") place = FromQString(KeysystemCombo->currentText());
  return CleanFileName(CoreText(73) + " " + place);
}

bool TPlanForm::ExportBtnClick(bool toSpreadsheet) {
  // Refused when the user lacks the right to print lists.
  if (RightDenied(rtPrintLists)) return false;
  if (toSpreadsheet) {
    std::string file;
    int fd = -1;
    // A unique temporary ".xlsx" is created and its descriptor closed at once, so ExportTo can
    // open it again by name.
    if (PfCreateUnique(PfTempFolder() + "/", "~Plan", ".xlsx", file, fd) != 0) {
      ShowError(CoreText(74));
      return false;
    }
    PfClose(fd);
    AddTempFile(file);  // the spreadsheet program may keep it open until we end
    if (!ExportTo(file, true)) {
      ShowError(CoreText(74));
      return false;
    }
    OpenSpreadsheet(file);
    return true;
  }
  QFileDialog dialog(this, ToQString(MLTranslate("Export")));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QString textFilter = QStringLiteral("Text / CSV (*.csv)");
  const QString excelFilter = QStringLiteral("Excel (*.xls *.xlsx)");
  dialog.setNameFilters({textFilter, excelFilter});
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.selectFile(ToQString(ExportProposal()));
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  std::string file = FromQString(dialog.selectedFiles().first());
  const size_t slash = file.find_last_of('/');
  // An extension is added only when the last path part has no dot; "/x.y/plan" with the Excel
  // filter becomes "/x.y/plan.xlsx".
  if (file.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
    file += dialog.selectedNameFilter() == excelFilter ? ".xlsx" : ".csv";
  std::string refusal;
  // The file kind follows the final name's extension, not the chosen filter.
  if (!ExportTo(file, SpreadsheetFileKind(file) == sfkSpreadsheet, &refusal)) {
    // A plan too wide for an ".xls", or a kind the program cannot write, is said as such.
    ShowError(refusal.empty() ? CoreText(74) : refusal);
    return false;
  }
  return true;
}

// Closing or cancelling gives 0.
int32_t TPlanForm::ResultId(int result) const {
  switch (result) {
    case kPlanGotoDoor: return GotoDoorId;
    case kPlanGotoCylinder: return GotoCylId;
    case kPlanGotoKey: return GotoKeyId;
    default: return 0;
  }
}

// Minimising the plan minimises the whole program.
void TPlanForm::changeEvent(QEvent* event) {
  // The base handler runs first.
  QDialog::changeEvent(event);
  MinimiseProgramWith(this, event);
}

void TPlanForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceNoResultsPanel();
}

// Centred over the grid, 2 pixels inside its left and right edges.
void TPlanForm::PlaceNoResultsPanel() {
  QWidget* host = noResultsPanel->parentWidget();
  // With a 400-pixel host and a 20-pixel hint the panel is 36 high and sits at y 182.
  const int height = noResultsPanel->sizeHint().height() + 16;
  noResultsPanel->setGeometry(2, std::max(0, (host->height() - height) / 2),
                              std::max(0, host->width() - 4), height);
}

// ---------------------------------------------------------------------------------------

namespace {
// Turns null when the form is deleted, so PlanForm builds a new one.
QPointer<TPlanForm> gPlanForm;

// Created once, parented to the main window when there is one.
TPlanForm& PlanForm() {
  if (!gPlanForm) {
    gPlanForm = new TPlanForm(WinGlue().MainWindow.data());
    // A form without the main window as its parent goes before the application does.
    if (!WinGlue().MainWindow) qAddPostRoutine(FreePlanForm);
  }
  return *gPlanForm;
}
}  // namespace

TPlanForm* PlanFormInstance() { return gPlanForm.data(); }
// Deleting a null pointer does nothing, so this is harmless once the form is gone.
void FreePlanForm() { delete gPlanForm.data(); }

int32_t ShowLockingPlan() {
  TMiniDB* db = GlueDB();
  // Returns 0 without a database.
  if (!db) return 0;
  db->Load();  // changes of other stations show
  TPlanForm& form = PlanForm();
  const int32_t user = Session().CurrentUserId;
  // View must be set before BuildGrid reads it, and the combos filled before BuildGrid reads their
  // choices.
  form.View = ReadPlanView(*db, user);
  form.FillCombos();
  form.BuildGrid();
  const int result = ExecModal(form);
  const int32_t chosen = form.ResultId(result);
  // The view is saved for a known user even when the dialog was cancelled.
  if (user > 0) SavePlanView(*db, user, form.View);
  return chosen;
}

void RunPlanCommand() {
  const int32_t chosen = ShowLockingPlan();
  // Data and pages are refreshed before going to the chosen record.
  ReloadAndRefresh();
  if (chosen > 0) GotoItem(chosen, true);
}
