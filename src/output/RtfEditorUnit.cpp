/*
 * Edits rich text (RTF) or plain text in a modal dialog with a menu, a toolbar of font and
 * paragraph controls, a ruler with three indent markers above a QTextEdit, and a status bar
 * showing the cursor position and a modified mark. SelectionChanged sets the controls from the
 * cursor with the updating_ flag raised, so the controls' own change signals do not write back
 * into the text. Changing a control merges a format into the selection. Files load and save
 * through the RtfTextUnit conversions, which pick plain text by a ".txt" ending. QuerySave guards
 * the actions that would drop unsaved changes. Printing lays a clone of the document out on the
 * chosen printer's device, or continues the PDF file of an enclosing TJobFileScope.
 */
#include "output/RtfEditorUnit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "basic/Cp1252.h"
#include "basic/FileCtrl2.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/FileDialogFolderUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "output/PrinterServicesUnit.h"
#include "output/RtfTextUnit.h"
#include "platform/OsText.h"
#include "platform/PlatformFiles.h"

// Built on the first call as a function-local static and kept for the run; TextFmt and
// RtfEditorText look up the entries by these numbers, and entry 0 holds the string "TRtfForm".
const TMLStringList* RtfEditorTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("TRtfForm", 0);
    t->Add255Obj("\xC4nderungen speichern in %1?", 1);
    t->Add255Obj("\xDC" "berschreiben von %1", 2);
    t->Add255Obj("ge\xE4ndert", 3);
    t->Add255Obj("Zeile", 4);
    t->Add255Obj("Spalte", 5);
    t->Add255Obj("Die Datei %1 konnte nicht gelesen werden.", 6);
    t->Add255Obj("Die Datei %1 konnte nicht gespeichert werden.", 7);
    t->Add255Obj("Es ist kein Drucker installiert.", 8);
    t->Add255Obj("Schreibgesch\xFCtzt \xF6" "ffnen", 9);
    return t;
  }();
  return table;
}

namespace {

// Looks up text `number` and fills its %1 with `argument`, as TextFmt(6, fileName) does for the
// read error in OpenFile.
std::string TextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(RtfEditorTexts(), number, argument);
}

// kGutter is also the document margin (see CreateControls), so pixel 0 of the text lines up with
// pixel kGutter of the ruler. kPixelsPerPoint is 96 pixels per inch over 72 points per inch, so 12
// pt gives 16 px.
constexpr int kGutter = 6;  // ruler pixels left and right of the text
constexpr double kPixelsPerPoint = 4.0 / 3.0;

// The folders the open and save dialogs started in, for the run.
std::string& LastOpenFolder() {
  // A static, so it is shared by every form of the run; it stays empty until the first successful
  // open.
  static std::string folder;
  return folder;
}
std::string& LastSaveFolder() {
  static std::string folder;
  return folder;
}

// A path from a dialog (the system's) as the program spells it (1252).
std::string ProgramPath(const QString& path) { return OsToAnsi(QFile::encodeName(path).toStdString()); }
// Does the reverse of ProgramPath: the program's path goes through PfOsPath into the system's
// spelling, then through Qt's file-name decoding.
QString QtPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(PfOsPath(path)));
}

// Keeps the trailing slash, so "/a/b.rtf" gives "/a/"; a name without a slash gives an empty
// folder.
std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}
// "/a/b.rtf" gives "b.rtf"; a name without a slash comes back whole.
std::string NameOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}
// Returns false for an empty name, a failed stat, or anything other than a regular file such as a
// folder, so OpenFile turns these away without an error message.
bool FileThere(const std::string& name) {
  TPfInfo info;
  return !name.empty() && PfStat(name, info) == 0 && info.kind == TPfKind::File;
}
// Only the last dot counts and case is ignored: "x.TXT" is text, while "x.txt.rtf" and a name
// without a dot are RTF.
bool IsTextName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && AnsiLowerCase(name.substr(dot)) == ".txt";
}

// Small icons of our own for the buttons the style has none for.
QIcon DrawnIcon(char kind) {
  // Draws on a transparent 16×16 pixmap, the toolbar's icon size; an unknown kind gives an empty
  // icon.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  switch (kind) {
    case 'c':  // copy: two sheets
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 1.5, 8, 10));
      p.drawRect(QRectF(6.5, 4.5, 8, 10));
      break;
    case 'v':  // paste: a clipboard
      p.setBrush(QColor(200, 160, 100));
      p.drawRect(QRectF(2.5, 2.5, 11, 12));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 1.5, 5, 3));
      break;
    case 'x':  // cut: scissors
      p.drawEllipse(QRectF(2, 10, 4, 4));
      p.drawEllipse(QRectF(10, 10, 4, 4));
      p.drawLine(QPointF(5, 10), QPointF(11, 1));
      p.drawLine(QPointF(11, 10), QPointF(5, 1));
      break;
    case 'p':  // print: a printer with its sheet
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 6));
      p.setBrush(QColor(150, 150, 150));
      p.drawRect(QRectF(1.5, 7.5, 13, 5));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 11.5, 7, 3));
      break;
    case 'C':  // centred lines
    case 'R':  // right-aligned lines
      for (int i = 0; i < 4; ++i) {
        const double w = i % 2 ? 8 : 12;
        const double x = kind == 'C' ? (16 - w) / 2 : 14 - w;
        p.drawLine(QPointF(x, 3.5 + 3 * i), QPointF(x + w, 3.5 + 3 * i));
      }
      break;
    default:
      break;
  }
  p.end();
  return QIcon(pixmap);
}

// Serves both the open and the save dialog; RTF is listed first.
QStringList FileFilters() {
  return {QStringLiteral("Rich Text Files (*.RTF *.rtf)"), QStringLiteral("Text Files (*.TXT *.txt)")};
}

// The text edit: files dropped on it open in the editor instead of going into the text.
class TRtfEdit : public QTextEdit {
 public:
  explicit TRtfEdit(QWidget* parent) : QTextEdit(parent) {}
  std::function<void(const std::string&)> onFileDropped;

 protected:
  // Accepting every drag that carries URLs lets a dropped file reach insertFromMimeData instead of
  // being refused while it is still being dragged.
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
  }
  // Hands on only the first local file among the URLs. The drop ends there even when no
  // onFileDropped handler is set. Drops with only non-local URLs fall through to the normal
  // insert.
  void insertFromMimeData(const QMimeData* source) override {
    if (source->hasUrls()) {
      for (const QUrl& url : source->urls())
        if (url.isLocalFile()) {
          if (onFileDropped) onFileDropped(ProgramPath(url.toLocalFile()));
          return;
        }
    }
    QTextEdit::insertFromMimeData(source);
  }
};

}  // namespace

// =======================================================================================
// The ruler

class TRulerMarker : public QWidget {
 public:
  // A 9×8 triangle that is dragged along the ruler and tracked by its centre. Kind 0 is the
  // first-line marker, 1 the left indent and 2 the right indent, as RulerDrop reads them.
  TRulerMarker(QWidget* parent, int kind, const char* name) : QWidget(parent), kind_(kind) {
    setObjectName(name);
    setFixedSize(9, 8);
    setCursor(Qt::SizeHorCursor);
  }
  // Called once per drag, on release, with the final centre in ruler coordinates; the text changes
  // only then, not while the marker moves.
  std::function<void(int kind, int centreX)> onDrop;
  int Centre() const { return x() + width() / 2; }
  void SetCentre(int centre) { move(centre - width() / 2, y()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::WindowText));
    QPolygon triangle;
    if (kind_ == 0)  // the first line's marker hangs from the top
      triangle << QPoint(0, 0) << QPoint(8, 0) << QPoint(4, 7);
    else
      triangle << QPoint(4, 0) << QPoint(8, 7) << QPoint(0, 7);
    p.drawPolygon(triangle);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    // Keeps the grab point under the mouse. Pressing at x 6 of a marker 9 wide gives offset 4 − 6
    // = −2, so a move computes marker x + 6 − 2 = its centre, and the marker does not jump.
    dragOffset_ = width() / 2 - static_cast<int>(e->position().x());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    const int centre = mapToParent(e->position().toPoint()).x() + dragOffset_;
    // Keeps the centre on the ruler line, between kGutter and width − kGutter.
    SetCentre(std::clamp(centre, kGutter, parentWidget()->width() - kGutter));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    // Applies the release position as a last move, so the drop reports where the mouse was let go.
    mouseMoveEvent(e);
    dragging_ = false;
    if (onDrop) onDrop(kind_, Centre());
  }

 private:
  int kind_;
  bool dragging_ = false;
  int dragOffset_ = 0;
};

class TRtfRuler : public QWidget {
 public:
  // A strip 26 px high. The line lies at y 12, the first-line marker hangs above it at y 2, and
  // the left and right markers stand below it at y 16; Show sets their x.
  explicit TRtfRuler(QWidget* parent) : QWidget(parent) {
    setObjectName("Ruler");
    setFixedHeight(26);
    setAutoFillBackground(true);
    RulerLine = new QFrame(this);
    RulerLine->setObjectName("RulerLine");
    RulerLine->setFrameShape(QFrame::HLine);
    RulerLine->setGeometry(kGutter, 12, 100, 2);
    FirstInd = new TRulerMarker(this, 0, "FirstInd");
    LeftInd = new TRulerMarker(this, 1, "LeftInd");
    RightInd = new TRulerMarker(this, 2, "RightInd");
    FirstInd->move(0, 2);
    LeftInd->move(0, 16);
    RightInd->move(0, 16);
  }
  // The markers at the paragraph's indents (pixels of the document, which the ruler shares).
  void Show(double firstPx, double leftPx, double rightPx) {
    // The indents are kept so resizeEvent can place the markers again. The right marker is
    // measured from the ruler's right end: a 20 px right indent on a 500 px ruler puts its centre
    // at 500 − 6 − 20 = 474.
    first_ = firstPx;
    left_ = leftPx;
    right_ = rightPx;
    FirstInd->SetCentre(static_cast<int>(firstPx) + kGutter);
    LeftInd->SetCentre(static_cast<int>(leftPx) + kGutter);
    RightInd->SetCentre(width() - kGutter - static_cast<int>(rightPx));
  }

  QFrame* RulerLine;
  TRulerMarker* FirstInd;
  TRulerMarker* LeftInd;
  TRulerMarker* RightInd;

 private:
  double first_ = 0, left_ = 0, right_ = 0;

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The line spans the width less both gutters and is at least 1 px long. Show then moves the
    // right marker to the new width.
    RulerLine->setGeometry(kGutter, 12, std::max(width() - 2 * kGutter, 1), 2);
    Show(first_, left_, right_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // Draws a tick every half centimetre at 96 px per inch, about 18.9 px apart. Whole centimetres
    // (even i) start at y 8 and are longer than the half ones at y 10. Ticks stop before width −
    // kGutter.
    const double cm = 96.0 / 2.54;
    for (int i = 0;; ++i) {
      const int x = kGutter + static_cast<int>(i * cm / 2);
      if (x > width() - kGutter) break;
      p.drawLine(x, i % 2 ? 10 : 8, x, 12);
    }
  }
};

// =======================================================================================
// The form

std::string RtfEditorText(int number) { return GetMLText(RtfEditorTexts(), number); }

TRtfForm::TRtfForm(QWidget* parent) : QDialog(parent) {
  setObjectName("RtfForm");
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  // The controls must exist first, because the font, the translation and SelectionChanged all use
  // them.
  CreateControls();
  // Verdana 10 where it is installed, else the system's own font.
  QFont font = QApplication::font();
  if (QFontDatabase::families().contains(QStringLiteral("Verdana"), Qt::CaseInsensitive)) {
    font = QFont(QStringLiteral("Verdana"));
    font.setPointSize(10);
  }
  Editor->document()->setDefaultFont(font);
  Editor->setCurrentFont(font);
  const QScreen* screen = QApplication::primaryScreen();
  // The height is the primary screen's free height less 50, at most 800, and 600 when there is no
  // screen; the resize below keeps it at 300 or more.
  const int height = screen ? std::min(screen->availableGeometry().height() - 50, 800) : 600;
  resize(700, std::max(height, 300));
  TranslateForm(this);
  UpdateCaption();
  // Clears the modified flag after the default font has been set, so a fresh form starts
  // unmodified; SelectionChanged then fills the controls for the empty text.
  Editor->document()->setModified(false);
  SelectionChanged();
}

TRtfForm::~TRtfForm() = default;

void TRtfForm::CreateControls() {
  // Builds one vertical layout without margins, top to bottom: menu bar, toolbar, a panel with the
  // ruler over the editor that takes the spare height, and the status bar. The signals are wired
  // afterwards.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  layout->setMenuBar(MainMenu);
  // Adds a menu entry whose caption goes through ToQString and connects its trigger to `slot`.
  auto action = [this](QMenu* menu, const char* name, const char* caption, auto slot) {
    QAction* a = menu->addAction(ToQString(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* file = MainMenu->addMenu(ToQString("Datei"));
  file->setObjectName("FileMenu");
  FileNewItem = action(file, "FileNewItem", "Neu", [this] { NewText(); });
  FileOpenItem = action(file, "FileOpenItem", "\xD6" "ffnen ...", [this] { OpenWithDialog(); });
  // Save and Save as both run SaveAs, so saving always shows the dialog, which starts on the
  // current file.
  FileSaveItem = action(file, "FileSaveItem", "Speichern", [this] { SaveAs(); });
  FileSaveAsItem = action(file, "FileSaveAsItem", "Speichern unter ...", [this] { SaveAs(); });
  FilePrintItem = action(file, "FilePrintItem", "Drucken", [this] { PrintText(); });
  file->addSeparator();
  FileExitItem = action(file, "FileExitItem", "Fenster schlie\xDF" "en", [this] { close(); });
  QMenu* edit = MainMenu->addMenu(ToQString("Bearbeiten"));
  edit->setObjectName("EditMenu");
  EditUndoItem = action(edit, "EditUndoItem", "R\xFC" "ckg\xE4ngig", [this] { Editor->undo(); });
  edit->addSeparator();
  EditCopyItem = action(edit, "EditCopyItem", "Kopieren", [this] { Editor->copy(); });
  EditCutItem = action(edit, "EditCutItem", "Ausschneiden", [this] { Editor->cut(); });
  EditPasteItem = action(edit, "EditPasteItem", "Einf\xFCgen", [this] { Editor->paste(); });
  edit->addSeparator();
  EditFontItem = action(edit, "EditFontItem", "Schriftart ...", [this] { ChooseFont(); });

  StandardToolBar = new QToolBar(this);
  StandardToolBar->setObjectName("StandardToolBar");
  StandardToolBar->setIconSize(QSize(16, 16));
  layout->addWidget(StandardToolBar);
  // Makes a toolbar button. It shows `text` when given; otherwise it takes the style's icon,
  // unless SP_CustomBase marks a button that gets a DrawnIcon afterwards. Checkable buttons act as
  // formatting toggles.
  auto tool = [this](const char* name, const char* hint, QStyle::StandardPixmap icon,
                     const char* text, bool checkable) {
    auto* b = new QToolButton(StandardToolBar);
    b->setObjectName(name);
    b->setToolTip(ToQString(hint));
    if (text)
      b->setText(ToQString(text));
    else if (icon != QStyle::SP_CustomBase)
      b->setIcon(style()->standardIcon(icon));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    StandardToolBar->addWidget(b);
    return b;
  };
  connect(tool("NewButton", "Neu", QStyle::SP_FileIcon, nullptr, false), &QToolButton::clicked,
          this, [this] { NewText(); });
  connect(tool("OpenButton", "\xD6" "ffnen", QStyle::SP_DialogOpenButton, nullptr, false),
          &QToolButton::clicked, this, [this] { OpenWithDialog(); });
  connect(tool("SaveButton", "Speichern", QStyle::SP_DialogSaveButton, nullptr, false),
          &QToolButton::clicked, this, [this] { SaveAs(); });
  QToolButton* print = tool("PrintButton", "Drucken", QStyle::SP_CustomBase, nullptr, false);
  print->setIcon(DrawnIcon('p'));
  connect(print, &QToolButton::clicked, this, [this] { PrintText(); });
  StandardToolBar->addSeparator();
  CutButton = tool("CutButton", "Ausschneiden", QStyle::SP_CustomBase, nullptr, false);
  CutButton->setIcon(DrawnIcon('x'));
  CopyButton = tool("CopyButton", "Kopieren", QStyle::SP_CustomBase, nullptr, false);
  CopyButton->setIcon(DrawnIcon('c'));
  connect(CutButton, &QToolButton::clicked, this, [this] { Editor->cut(); });
  connect(CopyButton, &QToolButton::clicked, this, [this] { Editor->copy(); });
  auto* paste = tool("PasteButton", "Einf\xFCgen", QStyle::SP_CustomBase, nullptr, false);
  paste->setIcon(DrawnIcon('v'));
  connect(paste, &QToolButton::clicked, this, [this] { Editor->paste(); });
  connect(tool("UndoButton", "R\xFC" "ckg\xE4ngig", QStyle::SP_ArrowBack, nullptr, false),
          &QToolButton::clicked, this, [this] { Editor->undo(); });
  StandardToolBar->addSeparator();

  FontName = new QComboBox(StandardToolBar);
  FontName->setObjectName("FontName");
  FontName->setToolTip(ToQString("Schriftart"));
  FontName->addItems(QFontDatabase::families());  // sorted
  // Editable: a font the text asks for but the system lacks still shows its name.
  FontName->setEditable(true);
  FontName->setInsertPolicy(QComboBox::NoInsert);
  FontName->setMinimumContentsLength(16);
  StandardToolBar->addWidget(FontName);
  FontSize = new QSpinBox(StandardToolBar);
  FontSize->setObjectName("FontSize");
  FontSize->setToolTip(ToQString("Schriftgr\xF6\xDF" "e"));
  // SelectionChanged writes the rounded point size here, and the spin box clamps anything outside
  // this range.
  FontSize->setRange(1, 1638);
  StandardToolBar->addWidget(FontSize);
  StandardToolBar->addSeparator();
  // Bold, italic and underline show their letters in their own style. Because of the updating_
  // checks below, only user toggles change the text.
  BoldButton = tool("BoldButton", "Fett", QStyle::SP_CustomBase, "F", true);
  QFont f = BoldButton->font();
  f.setBold(true);
  BoldButton->setFont(f);
  ItalicButton = tool("ItalicButton", "Kursiv", QStyle::SP_CustomBase, "K", true);
  f = ItalicButton->font();
  f.setItalic(true);
  ItalicButton->setFont(f);
  UnderlineButton = tool("UnderlineButton", "Unterstrichen", QStyle::SP_CustomBase, "U", true);
  f = UnderlineButton->font();
  f.setUnderline(true);
  UnderlineButton->setFont(f);
  StandardToolBar->addSeparator();
  CenterButton = tool("CenterButton", "Zentriert", QStyle::SP_CustomBase, nullptr, true);
  CenterButton->setIcon(DrawnIcon('C'));
  RightButton = tool("RightButton", "Rechtsb\xFCndig", QStyle::SP_CustomBase, nullptr, true);
  RightButton->setIcon(DrawnIcon('R'));

  EditPanel = new QWidget(this);
  EditPanel->setObjectName("EditPanel");
  auto* panel = new QVBoxLayout(EditPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(0);
  Ruler = new TRtfRuler(EditPanel);
  panel->addWidget(Ruler);
  auto* editor = new TRtfEdit(EditPanel);
  editor->onFileDropped = [this](const std::string& file) { FileDropped(file); };
  Editor = editor;
  Editor->setObjectName("Editor");
  Editor->setAcceptRichText(true);
  // With the document margin equal to kGutter, the text's left edge meets the ruler's zero.
  Editor->document()->setDocumentMargin(kGutter);
  panel->addWidget(Editor, 1);
  layout->addWidget(EditPanel, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  StatusPosition = new QLabel(StatusBar);
  StatusPosition->setObjectName("StatusPosition");
  SetNoTranslate(StatusPosition);  // made from the translated words at every cursor move
  StatusPosition->setMinimumWidth(200);
  StatusModified = new QLabel(StatusBar);
  StatusModified->setObjectName("StatusModified");
  StatusBar->addWidget(StatusPosition);
  // Stretch 1 lets the modified mark take the rest of the bar.
  StatusBar->addWidget(StatusModified, 1);
  layout->addWidget(StatusBar);

  // Controls follow the selection; changing them changes the selection.
  connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] { SelectionChanged(); });
  // Both signals lead to SelectionChanged, so one cursor move can run it twice; it only reads the
  // text and sets the controls.
  connect(Editor, &QTextEdit::currentCharFormatChanged, this, [this] { SelectionChanged(); });
  // copyAvailable tells whether text is selected. Cut and copy in both the toolbar and the menu
  // follow it, and they start disabled at the end of this method.
  connect(Editor, &QTextEdit::copyAvailable, this, [this](bool yes) {
    CutButton->setEnabled(yes);
    CopyButton->setEnabled(yes);
    EditCutItem->setEnabled(yes);
    EditCopyItem->setEnabled(yes);
  });
  // Shows text 3 while the document has unsaved changes. The flag belongs to the document, and
  // Modified reads the same flag.
  connect(Editor->document(), &QTextDocument::modificationChanged, this, [this](bool changed) {
    StatusModified->setText(changed ? ToQString(RtfEditorText(3)) : QString());
  });
  // textActivated fires for a family picked from the list, and editingFinished covers a typed
  // name, which is ignored when blank. The updating_ check for both is inside ApplyCharFormat.
  connect(FontName, &QComboBox::textActivated, this, [this](const QString& family) {
    QTextCharFormat format;
    format.setFontFamilies({family});
    ApplyCharFormat(format);
  });
  connect(FontName->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    const QString family = FontName->currentText().trimmed();
    if (family.isEmpty()) return;
    QTextCharFormat format;
    format.setFontFamilies({family});
    ApplyCharFormat(format);
  });
  // valueChanged also fires when SelectionChanged sets the box, hence the updating_ check. Without
  // it, every cursor move would write the shown size back into the text.
  connect(FontSize, &QSpinBox::valueChanged, this, [this](int size) {
    if (updating_) return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    ApplyCharFormat(format);
  });
  // Unchecking sets the weight to Normal explicitly instead of removing the property.
  connect(BoldButton, &QToolButton::toggled, this, [this](bool on) {
    if (updating_) return;
    QTextCharFormat format;
    format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    ApplyCharFormat(format);
  });
  connect(ItalicButton, &QToolButton::toggled, this, [this](bool on) {
    if (updating_) return;
    QTextCharFormat format;
    format.setFontItalic(on);
    ApplyCharFormat(format);
  });
  connect(UnderlineButton, &QToolButton::toggled, this, [this](bool on) {
    if (updating_) return;
    QTextCharFormat format;
    format.setFontUnderline(on);
    ApplyCharFormat(format);
  });
  // Centre and right are two buttons for one setting, and unchecking either one goes back to left.
  // Checking one runs SelectionChanged through SetAlignment, which unchecks the other while
  // updating_ is raised.
  connect(CenterButton, &QToolButton::toggled, this, [this](bool on) {
    if (!updating_) SetAlignment(on ? Qt::AlignHCenter : Qt::AlignLeft);
  });
  connect(RightButton, &QToolButton::toggled, this, [this](bool on) {
    if (!updating_) SetAlignment(on ? Qt::AlignRight : Qt::AlignLeft);
  });
  // Each marker reports its kind and final centre to RulerDrop.
  for (TRulerMarker* m : {Ruler->FirstInd, Ruler->LeftInd, Ruler->RightInd})
    m->onDrop = [this](int kind, int centre) { RulerDrop(kind, centre); };

  CutButton->setEnabled(false);
  CopyButton->setEnabled(false);
  EditCutItem->setEnabled(false);
  EditCopyItem->setEnabled(false);
  setAcceptDrops(true);
}

void TRtfForm::SetBaseCaption(const std::string& caption) {
  // An empty caption falls back to "Editor". The caption is stored untranslated, because
  // UpdateCaption runs MLTranslate on it each time.
  baseCaption_ = caption.empty() ? "Editor" : caption;
  UpdateCaption();
}

void TRtfForm::UpdateCaption() {
  std::string caption = MLTranslate(baseCaption_);
  // Shows only the file's name, not its folder, so the title reads like "Editor - brief.rtf".
  if (!fileName_.empty()) caption += " - " + NameOf(fileName_);
  setWindowTitle(ToQString(caption));
}

void TRtfForm::ForgetFileName() {
  // The text and its modified state stay; the next save proposes no file name.
  fileName_.clear();
  UpdateCaption();
}

bool TRtfForm::Modified() const { return Editor->document()->isModified(); }

// The column and line text as the status bar shows it, converted back with FromQString.
std::string TRtfForm::StatusText() const { return FromQString(StatusPosition->text()); }

void TRtfForm::SelectionChanged() {
  const QTextCursor cursor = Editor->textCursor();
  const QTextCharFormat format = Editor->currentCharFormat();
  // Every control set below fires its change signal, and the handlers see updating_ and do
  // nothing. The flag is lowered before the status line is written.
  updating_ = true;
  // Properties the format leaves unset are filled in from the document's default font, so a fresh
  // text shows the default family and size.
  const QFont font = format.font().resolve(Editor->document()->defaultFont());
  const QStringList families = format.fontFamilies().toStringList();
  const QString family = families.isEmpty() ? font.family() : families.first();
  // The search ignores case. A family the system lacks gives −1, which clears the list selection,
  // and setEditText still shows the name in the editable box.
  const int index = FontName->findText(family, Qt::MatchFixedString);
  FontName->setCurrentIndex(index);
  FontName->setEditText(family);
  // A font sized in pixels has no point size (−1 or less), so 10 is shown instead. Fractions are
  // rounded half away from zero, so 10.5 pt shows as 11.
  FontSize->setValue(static_cast<int>(std::lround(font.pointSizeF() > 0 ? font.pointSizeF() : 10)));
  BoldButton->setChecked(font.bold());
  ItalicButton->setChecked(font.italic());
  UnderlineButton->setChecked(font.underline());
  // Only the horizontal part counts: left, justified and unset alignment leave both buttons
  // unchecked.
  const Qt::Alignment align = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
  CenterButton->setChecked(align & Qt::AlignHCenter);
  RightButton->setChecked(align & Qt::AlignRight);
  const QTextBlockFormat block = cursor.blockFormat();
  // The first-line marker sits at the left margin plus the text indent, which is negative for a
  // hanging indent. A left margin of 20 px with an indent of −20 px puts the first marker at 0 and
  // the left one at 20.
  Ruler->Show(block.leftMargin() + block.textIndent(), block.leftMargin(), block.rightMargin());
  updating_ = false;
  // Column (text 5) comes before line (text 4), and both are counted from 1.
  StatusPosition->setText(ToQString(RtfEditorText(5) + ": " +
                                    std::to_string(cursor.positionInBlock() + 1) + ", " +
                                    RtfEditorText(4) + ": " +
                                    std::to_string(cursor.blockNumber() + 1)));
}

void TRtfForm::ApplyCharFormat(const QTextCharFormat& format) {
  // Control changes are dropped while SelectionChanged is filling the controls. Focus returns to
  // the text, so typing continues in the new format.
  if (updating_) return;
  Editor->mergeCurrentCharFormat(format);
  Editor->setFocus();
}

void TRtfForm::SetAlignment(Qt::Alignment alignment) {
  Editor->setAlignment(alignment);
  // Sets the two alignment buttons to match the result.
  SelectionChanged();
}

void TRtfForm::ChooseFont() {
  QFontDialog dialog(this);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  // The dialog starts on the cursor's format resolved against the default font. The chosen font is
  // merged with all its properties, so family, size and style change together.
  dialog.setCurrentFont(Editor->currentCharFormat().font().resolve(Editor->document()->defaultFont()));
  if (ExecModal(dialog) != QDialog::Accepted) return;
  QTextCharFormat format;
  format.setFont(dialog.selectedFont(), QTextCharFormat::FontPropertiesAll);
  Editor->mergeCurrentCharFormat(format);
}

bool TRtfForm::LoadRtf(const std::string& rtf) {
  // Undo is switched on again after the load. The cursor goes to the start, and the loaded text
  // counts as unchanged.
  if (!LoadRtfIntoDocument(*Editor->document(), rtf)) return false;
  Editor->document()->setUndoRedoEnabled(true);
  Editor->moveCursor(QTextCursor::Start);
  Editor->document()->setModified(false);
  SelectionChanged();
  return true;
}

bool TRtfForm::OpenFile(const std::string& fileName) {
  // A missing name or a folder returns false without a message. A read or RTF error shows text 6.
  // An empty file is not read at all and loads as an empty text; loading plain text has no failure
  // path here.
  if (!FileThere(fileName)) return false;
  std::string bytes;
  TPfInfo info;
  bool ok = PfStat(fileName, info) == 0 && (info.size == 0 || ReadFileToString(fileName, bytes));
  if (ok) {
    if (IsTextName(fileName))
      LoadPlainTextIntoDocument(*Editor->document(), bytes);
    else
      ok = LoadRtfIntoDocument(*Editor->document(), bytes);
  }
  if (!ok) {
    ShowError(TextFmt(6, fileName));
    return false;
  }
  // The open folder, the file name and the caption change only after a successful load. The
  // modified flag is cleared after the load, so the load itself is no change.
  Editor->document()->setUndoRedoEnabled(true);
  Editor->moveCursor(QTextCursor::Start);
  LastOpenFolder() = FolderOf(fileName);
  fileName_ = fileName;
  UpdateCaption();
  Editor->setFocus();
  Editor->document()->setModified(false);
  SelectionChanged();
  return true;
}

bool TRtfForm::SaveFile(const std::string& fileName) {
  // The format follows the target's ending, not the loaded file: ".txt" gets plain text, anything
  // else RTF.
  const std::string bytes = IsTextName(fileName) ? DocumentToPlainText(*Editor->document())
                                                 : DocumentToRtf(*Editor->document());
  // SaveTextFile writes beside the target and renames: the old file stays whole until then.
  if (!SaveTextFile(SplitTextLines(bytes), fileName)) {
    // On failure, text 7 is shown. The file name and the modified flag are left to the caller in
    // either case.
    ShowError(TextFmt(7, fileName));
    return false;
  }
  return true;
}

bool TRtfForm::SaveAs() {
  QFileDialog dialog(this);
  dialog.setObjectName("SaveDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(FileFilters());
  dialog.setDefaultSuffix(QStringLiteral("rtf"));
  // The dialog starts in the run's last save folder, otherwise in the current file's folder, with
  // the current name proposed. "rtf" is added to a name without a suffix.
  const std::string start = !LastSaveFolder().empty() ? LastSaveFolder() : FolderOf(fileName_);
  StartFileDialogIn(dialog, start);
  if (!fileName_.empty()) dialog.selectFile(QtPath(NameOf(fileName_)));
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const std::string name = ProgramPath(dialog.selectedFiles().first());
  // Overwriting is asked about here with text 2, since the dialog itself does not ask; any answer
  // but the first button returns false.
  if (FileThere(name) &&
      AskButtons(TextFmt(2, name), MsgDlgText(mdtYes), MsgDlgText(mdtNo), true, "") != 1)
    return false;
  // Only a successful write takes the new name and clears the modified flag.
  if (!SaveFile(name)) return false;
  LastSaveFolder() = FolderOf(name);
  fileName_ = name;
  UpdateCaption();
  Editor->document()->setModified(false);
  return true;
}

bool TRtfForm::QuerySave() {
  // Returns true when the text may be dropped: it is unchanged, the user answers No, or the user
  // answers Yes and SaveAs succeeds. Any other answer, or a cancelled save dialog, returns false
  // and the caller stops. Without a file, the question names the window title.
  if (!Modified()) return true;
  const std::string name = fileName_.empty() ? FromQString(windowTitle()) : fileName_;
  switch (AskButtons(TextFmt(1, name), MsgDlgText(mdtYes), MsgDlgText(mdtNo), true, "")) {
    case 1:
      return SaveAs();
    case 2:
      return true;
    default:
      return false;
  }
}

void TRtfForm::NewText() {
  if (!QuerySave()) return;
  // The current font goes back to the default, read-only mode ends, and the text has no file name.
  Editor->clear();
  Editor->setCurrentFont(Editor->document()->defaultFont());
  Editor->setReadOnly(false);
  fileName_.clear();
  UpdateCaption();
  Editor->document()->setModified(false);
  SelectionChanged();
}

void TRtfForm::OpenWithDialog() {
  if (!QuerySave()) return;
  QFileDialog dialog(this);
  dialog.setObjectName("OpenDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(FileFilters());
  StartFileDialogIn(dialog, LastOpenFolder());
  // The read-only check box is added to the dialog's grid layout when the dialog has one.
  auto* readOnly = new QCheckBox(ToQString(RtfEditorText(9)), &dialog);
  readOnly->setObjectName("ReadOnlyCheck");
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The check applies only when the file opened; after a failure the editor keeps its earlier
  // read-only state.
  if (OpenFile(ProgramPath(dialog.selectedFiles().first())))
    Editor->setReadOnly(readOnly->isChecked());
}

void TRtfForm::FileDropped(const std::string& fileName) {
  // A dropped file replaces the text as an open does, after QuerySave; the read-only state stays
  // as it was.
  if (!QuerySave()) return;
  OpenFile(fileName);
}

bool TRtfForm::PrintText() {
  // The job title is the window title, such as "Editor - brief.rtf".
  return PrintText(*Editor->document(), FromQString(windowTitle()));
}

void TRtfForm::RulerDrop(int marker, int centreX) {
  const QTextBlockFormat current = Editor->textCursor().blockFormat();
  // Whole points, as the ruler's pixels give them.
  auto points = [](int pixels) { return std::trunc(pixels * 3.0 / 4.0); };
  // Works in points. `first` is the first line's position and `left` is the other lines' offset
  // from it. Dropping marker 0 moves the first line and keeps the offset, so the other lines move
  // along with it; marker 1 moves only the other lines. Pixels are truncated to whole points: 41
  // px gives 30.75, so 30 pt.
  double first = (current.leftMargin() + current.textIndent()) / kPixelsPerPoint;
  double left = -current.textIndent() / kPixelsPerPoint;  // the other lines, from the first
  double right = current.rightMargin() / kPixelsPerPoint;
  switch (marker) {
    case 0:
      first = points(centreX - kGutter);
      break;
    case 1:
      // For example, with margin and indent 0, dropping the left marker at centre 46 gives
      // trunc(40 × 0.75) = 30, so left is 30. That writes a left margin of 40 px and an indent of
      // −40 px, a hanging indent.
      left = points(centreX - kGutter) - first;
      break;
    case 2:
      right = points(Ruler->width() - kGutter - centreX);
      break;
    default:
      return;
  }
  QTextBlockFormat format;
  format.setLeftMargin(std::max(first + left, 0.0) * kPixelsPerPoint);
  format.setTextIndent(-left * kPixelsPerPoint);
  // The right margin is never negative.
  format.setRightMargin(std::max(right, 0.0) * kPixelsPerPoint);
  QTextCursor cursor = Editor->textCursor();
  // The format is merged into each paragraph the selection touches, and their other block
  // properties stay.
  cursor.mergeBlockFormat(format);
  Editor->setTextCursor(cursor);
  SelectionChanged();
}

TRtfForm::TIndents TRtfForm::ParagraphIndents() const {
  // Returns points: the first line's position, then the left margin itself (not RulerDrop's
  // offset), then the right margin.
  const QTextBlockFormat f = Editor->textCursor().blockFormat();
  TIndents i;
  i.first = (f.leftMargin() + f.textIndent()) / kPixelsPerPoint;
  i.left = f.leftMargin() / kPixelsPerPoint;
  i.right = f.rightMargin() / kPixelsPerPoint;
  return i;
}

void TRtfForm::reject() {
  // Escape and other rejects go through QuerySave first; the dialog stays open when it returns
  // false.
  if (!QuerySave()) return;
  QDialog::reject();
}

void TRtfForm::closeEvent(QCloseEvent* event) {
  // Closing the window or using the exit item asks the same question.
  if (!QuerySave()) {
    event->ignore();
    return;
  }
  // Leave with the text as it is now: the question is not asked a second time.
  Editor->document()->setModified(false);
  QDialog::closeEvent(event);
}

void TRtfForm::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Only a change into the minimised state is acted on; restoring is left alone.
  if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) return;
  // The editor is modal over the program: minimising it takes the whole program away.
  if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) owner->showMinimized();
}

bool TRtfForm::PrintText(const QTextDocument& document, const std::string& jobTitle,
                         const std::string& printer) {
  // A non-empty JobFile() means an enclosing TJobFileScope writes a file, so no printer is needed.
  // An empty `printer` means ChosenPrinter.
  if (!PrinterInstalled() && JobFile().empty()) {
    ShowError(RtfEditorText(8));
    return false;
  }
  const std::string name = printer.empty() ? ChosenPrinter() : printer;
  // Into the file named for the printout ("in Datei"), continuing it, or on the printer.
  TJobFileScope* file = JobFileScope();
  QPrinter* device = nullptr;
  QPainter own;
  QPainter* shared = nullptr;
  if (file) {
    // The scope supplies a device and painter that earlier jobs share; this job gets a new page in
    // portrait.
    if (!file->NextPage(false, jobTitle, device, shared)) return false;
  } else {
    // The title first: the PDF file printer proposes it as the file's name.
    if (QPrinter* named = PrinterServices().Device(name)) named->setDocName(ToQString(jobTitle));
    // JobDevice gives nullptr both for an unknown printer and for a cancelled file question; here
    // both end the printout with false and no message.
    device = JobDevice(name);
    if (!device) return false;
    // Beginning the painter starts the print job; if the printer refuses, false is returned.
    if (!own.begin(device)) return false;
  }
  // Both paths use one painter: either the scope's, which stays active for later jobs, or `own`,
  // which is ended below.
  QPainter& painter = shared ? *shared : own;

  // A copy laid out for the printer: its pages are the printable area less the margins
  // (in the document's units of 96 per inch; the layout scales them to the printer).
  std::unique_ptr<QTextDocument> copy(document.clone());
  QAbstractTextDocumentLayout* layout = copy->documentLayout();
  layout->setPaintDevice(device);
  QTextFrameFormat frame = copy->rootFrame()->frameFormat();
  // Sets 72 units, three quarters of an inch, left and right, and 48, half an inch, top and
  // bottom.
  frame.setLeftMargin(96 * 3 / 4);
  frame.setRightMargin(96 * 3 / 4);
  frame.setTopMargin(96 / 2);
  frame.setBottomMargin(96 / 2);
  copy->rootFrame()->setFrameFormat(frame);
  // The page size is the device's width and height, and each page is one band of that height in
  // the clone's layout.
  const QSizeF page(device->width(), device->height());
  copy->setPageSize(page);
  // An empty text still prints one page.
  const int pages = std::max(copy->pageCount(), 1);
  bool ok = true;
  // Page i shows the band from i × height to (i+1) × height: the painter is shifted up by that
  // amount and clipped to it. newPage comes before every page but the first, and a failing newPage
  // stops the loop.
  for (int i = 0; i < pages && ok; ++i) {
    if (i > 0) ok = device->newPage();
    if (!ok) break;
    painter.save();
    const QRectF view(0, i * page.height(), page.width(), page.height());
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // Text without its own colour prints black, whatever the palette; colours set in the text
    // stay.
    context.palette.setColor(QPalette::Text, Qt::black);
    layout->draw(&painter, context);
    painter.restore();
  }
  if (file) {
    // The shared painter stays active for the scope. A broken job marks the scope as failed, and
    // the scope reports that when it ends.
    if (!ok) file->Failed();
    return ok && device->printerState() != QPrinter::Error;
  }
  // abort discards the printer's job. end still runs so the painter is closed, and the result is
  // false either way.
  if (!ok) device->abort();
  return own.end() && ok && device->printerState() != QPrinter::Error;
}

// =======================================================================================

namespace {

// Returns the active window, so the modal editor sits over what the user is working in; nullptr
// when no window is active.
QWidget* Owner() { return QApplication::activeWindow(); }

}  // namespace

void EditRtfText(const std::string& caption, const std::string& fileName, bool keepName) {
  // A file that fails to open leaves an empty text; a read error also shows its message. With
  // keepName false, saving proposes no file name.
  TRtfForm form(Owner());
  form.SetBaseCaption(caption);
  // Without keepName the loaded text is a new one: saving asks for a name.
  if (!fileName.empty() && form.OpenFile(fileName) && !keepName) form.ForgetFileName();
  ExecModal(form);
}

void EditRtfFile(const std::string& caption, const std::string& rtf) {
  // `rtf` is RTF source, not a file name. The form has no file name, so saving asks for one, and
  // LoadRtf's result is not checked.
  TRtfForm form(Owner());
  form.SetBaseCaption(caption);
  form.LoadRtf(rtf);
  ExecModal(form);
}

bool PrintRichText(const QTextDocument& document, const std::string& jobTitle,
                   const std::string& printer) {
  // Prints without a form, through the static TRtfForm::PrintText.
  return TRtfForm::PrintText(document, jobTitle, printer);
}
