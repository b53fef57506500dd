// The virtual signature pad: a driver library "SOPad.so" with the entry points the program
// binds (output/PadDriverApi.h), for machines without a pad and for the end-to-end test.
// It lives in the program's process and uses the program's application object: on
// startCapture it opens a window "Signatur-Pad" with the display lines and a writing area;
// the mouse, a touch screen or a tablet pen writes, "OK" is the pad's big button and
// "Abbrechen" its small one.
//
// The program runs its signature dialog modally, which blocks every other window. So the
// pad places itself from the event loop as a child window of the modal window of the
// moment (QApplication::activeModalWidget), and moves along when that changes. It stands
// beside that window, never over it: its writing area is as large as the screen leaves
// room for (down to a least size), and where the room is wide rather than high the display
// text stands left of the writing area instead of above it.
//
// Samples are 20 bytes as TFrames (data/SigPadUnit.h): x and y on the part of the pad's
// range that the program's signature frame shows, the level and the pressure from the pen
// (a fixed middle value for the mouse), and a stroke tag that changes with every stroke.
// The entry points the program binds but does not call do nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "data/SigDrawUnit.h"
#include "data/SigPadUnit.h"
#include "output/PadDriverApi.h"
#include "platform/OsText.h"

#define PAD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Mouse and touch without pressure: a middle level and pressure.
constexpr int kMouseLevel = 80;
constexpr std::uint32_t kMousePressure = 1024;

// The writing area keeps the proportions of the signature's picture: one and a half times
// its size where the screen has room, down to three fifths of it.
constexpr int kFullWritingWidth = kSigImageWidth * 3 / 2;
constexpr int kLeastWritingWidth = kSigImageWidth * 3 / 5;
constexpr int kWritingStep = 8;
int WritingHeight(int width) { return width * kSigImageHeight / kSigImageWidth; }

QString PadLineText(const std::string& padLine) {
  const std::string ansi = UnmapPadLine(padLine);
  QString text;
  for (unsigned char c : ansi) text += QChar(static_cast<char16_t>(CodePointOf1252(c)));
  return text;
}

class TPadWriting;

struct TPadState {
  std::map<int, std::string> lines;  // display line (from 1) -> text in the pad's characters
  std::string language;
  TPadButtonHandler big = nullptr;
  TPadButtonHandler small = nullptr;
  std::vector<TFrames> samples;
  std::uint8_t strokeTag = 0;
  bool capturing = false;
  QPointer<QWidget> window;
  QPointer<TPadWriting> writing;
  QPointer<QLabel> topText, bottomText, languageLabel;
  QPointer<QWidget> display;
  QPointer<QObject> watcher;
  QStringList top, bottom;  // the display's lines above and below the signature's place
  bool textBeside = false;  // the display text left of the writing area, without its blanks
  bool placing = false;
  // Which of the frames of the pad and of its window were known when the pad was placed:
  // when the window manager has drawn another one since, the pad is placed again.
  std::pair<bool, bool> framesKnown{true, true};
};

TPadState& Pad() {
  static TPadState state;
  return state;
}

void PlacePadWindow(bool again = false);
void ShowDisplayLines();
std::pair<bool, bool> FramesKnown();

// The writing area: turns pointer positions into samples and shows the strokes.
class TPadWriting : public QWidget {
 public:
  explicit TPadWriting(QWidget* parent) : QWidget(parent) {
    setObjectName("PadWriting");
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_StaticContents);
    SetWidth(kFullWritingWidth);
    setCursor(Qt::CrossCursor);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
  }

  void ClearStrokes() {
    strokes_.clear();
    down_ = false;
    update();
  }

  // The area that wide, in the picture's proportions; what is written keeps its place in it.
  void SetWidth(int width) { setFixedSize(width, WritingHeight(width)); }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    Begin(e->position(), kMouseLevel, kMousePressure);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (down_ && (e->buttons() & Qt::LeftButton)) Add(e->position(), kMouseLevel, kMousePressure);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) down_ = false;
  }
  void tabletEvent(QTabletEvent* e) override {
    const double p = std::clamp(static_cast<double>(e->pressure()), 0.0, 1.0);
    const int level = static_cast<int>(std::lround(35 + p * 93));
    const auto pressure = static_cast<std::uint32_t>(std::lround(p * 2047));
    switch (e->type()) {
      case QEvent::TabletPress: Begin(e->position(), level, pressure); break;
      case QEvent::TabletMove:
        if (down_) Add(e->position(), level, pressure);
        break;
      case QEvent::TabletRelease: down_ = false; break;
      default: break;
    }
    e->accept();
  }
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(e);
        if (touch->points().isEmpty()) return true;
        const QEventPoint& point = touch->points().first();
        const double p = point.pressure();
        const bool measured = p > 0 && p < 1;
        const int level = measured ? static_cast<int>(std::lround(35 + p * 93)) : kMouseLevel;
        const std::uint32_t pressure =
            measured ? static_cast<std::uint32_t>(std::lround(p * 2047)) : kMousePressure;
        if (e->type() == QEvent::TouchBegin) Begin(point.position(), level, pressure);
        else if (e->type() == QEvent::TouchUpdate && down_) Add(point.position(), level, pressure);
        else down_ = false;
        e->accept();
        return true;
      }
      default: return QWidget::event(e);
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QTransform toArea = QTransform::fromScale(width(), height());
    for (const QPolygonF& stroke : strokes_) {
      const QPolygonF shown = toArea.map(stroke);
      if (shown.size() == 1)
        painter.drawPoint(shown.first());
      else
        painter.drawPolyline(shown);
    }
  }

 private:
  void Begin(const QPointF& at, int level, std::uint32_t pressure) {
    if (!Pad().capturing) return;
    down_ = true;
    Pad().strokeTag ^= 1;
    strokes_.append(QPolygonF());
    Add(at, level, pressure);
  }
  void Add(const QPointF& at, int level, std::uint32_t pressure) {
    if (!Pad().capturing || strokes_.isEmpty()) return;
    const TPadBox box = SignatureVisibleBox(kSigImageWidth, kSigImageHeight);
    const double fx = std::clamp(at.x() / std::max(1, width()), 0.0, 1.0);
    const double fy = std::clamp(at.y() / std::max(1, height()), 0.0, 1.0);
    TFrames sample;
    sample.x = static_cast<std::uint16_t>(std::lround(box.x0 + fx * (box.x1 - box.x0)));
    sample.y = static_cast<std::uint16_t>(std::lround(box.y0 + fy * (box.y1 - box.y0)));
    sample.level = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
    sample.strokeTag = Pad().strokeTag;
    sample.pressure = pressure;
    Pad().samples.push_back(sample);
    strokes_.last().append(QPointF(fx, fy));
    update();
  }

  QList<QPolygonF> strokes_;  // in fractions of the area's width and height
  bool down_ = false;
};

// Watches windows coming and going while a capture runs, so the pad follows the modal one.
class TModalWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    if (!object->isWidgetType() || !static_cast<QWidget*>(object)->isWindow()) return false;
    TPadState& pad = Pad();
    if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && object != pad.window.data())
      QMetaObject::invokeMethod(this, [] { PlacePadWindow(); }, Qt::QueuedConnection);
    // A window manager that frames the pad or its window moves them: with the frames known
    // now, the two are placed again.
    if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && !pad.placing && pad.window &&
        (object == pad.window.data() || object == pad.window->parentWidget()) &&
        FramesKnown() != pad.framesKnown)
      QMetaObject::invokeMethod(
          this, [] { PlacePadWindow(true); }, Qt::QueuedConnection);
    return false;
  }
};

// Closing the window while a capture runs is the small button: the capture ends, and the
// program's dialog offers to ask again.
class TPadWindow : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (Pad().capturing && Pad().small) Pad().small();
    e->accept();
  }
};

// The display's lines as the arrangement shows them: beside the writing area, where the
// room is short of height, without the blank lines between them.
void ShowDisplayTexts() {
  TPadState& pad = Pad();
  if (!pad.topText) return;
  const auto shown = [&](const QStringList& lines) {
    if (!pad.textBeside) return lines.join(QLatin1Char('\n'));
    QStringList filled;
    for (const QString& line : lines)
      if (!line.isEmpty()) filled << line;
    return filled.join(QLatin1Char('\n'));
  };
  pad.topText->setText(shown(pad.top));
  pad.bottomText->setText(shown(pad.bottom));
  pad.bottomText->setVisible(!pad.bottom.isEmpty());
}

// The display text above the writing area, or left of it.
void ArrangeDisplay(bool beside) {
  TPadState& pad = Pad();
  if (!pad.display || pad.textBeside == beside) return;
  pad.textBeside = beside;
  // The widgets stay; only the layout that holds them is made anew.
  delete pad.display->layout();
  if (!beside) {
    auto* column = new QVBoxLayout(pad.display);
    column->addWidget(pad.languageLabel, 0, Qt::AlignRight);
    column->addWidget(pad.topText);
    column->addWidget(pad.writing, 0, Qt::AlignHCenter);
    column->addWidget(pad.bottomText);
  } else {
    auto* row = new QHBoxLayout(pad.display);
    row->setContentsMargins(6, 6, 6, 6);
    auto* text = new QVBoxLayout;
    text->addWidget(pad.languageLabel, 0, Qt::AlignLeft);
    text->addWidget(pad.topText);
    text->addStretch();
    text->addWidget(pad.bottomText);
    row->addLayout(text);
    row->addWidget(pad.writing, 0, Qt::AlignVCenter);
  }
  ShowDisplayTexts();
}

QWidget* CreatePadWindow(QWidget* parent) {
  TPadState& pad = Pad();
  auto* window = new TPadWindow(parent, Qt::Window);
  window->setObjectName("SignaturPad");
  window->setWindowTitle(QStringLiteral("Signatur-Pad"));
  window->setAttribute(Qt::WA_DeleteOnClose, false);

  auto* lcd = new QWidget(window);
  lcd->setObjectName("PadDisplay");
  lcd->setAutoFillBackground(true);
  QPalette pal = lcd->palette();
  pal.setColor(QPalette::Window, QColor(0xD8, 0xE4, 0xD0));
  lcd->setPalette(pal);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  pad.topText = new QLabel(lcd);
  pad.topText->setObjectName("PadTextTop");
  pad.bottomText = new QLabel(lcd);
  pad.bottomText->setObjectName("PadTextBottom");
  pad.languageLabel = new QLabel(lcd);
  for (QLabel* label : {pad.topText.data(), pad.bottomText.data(), pad.languageLabel.data()})
    label->setFont(fixed);
  pad.writing = new TPadWriting(lcd);
  pad.display = lcd;
  pad.textBeside = true;
  ArrangeDisplay(false);

  auto* ok = new QPushButton(QStringLiteral("OK"), window);
  ok->setObjectName("PadBigButton");
  ok->setMinimumSize(160, 40);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), window);
  cancel->setObjectName("PadSmallButton");
  QObject::connect(ok, &QPushButton::clicked, [] {
    if (TPadButtonHandler handler = Pad().big) handler();
  });
  QObject::connect(cancel, &QPushButton::clicked, [] {
    if (TPadButtonHandler handler = Pad().small) handler();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel, 0, Qt::AlignBottom);
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* outer = new QVBoxLayout(window);
  outer->addWidget(lcd);
  outer->addLayout(buttons);
  return window;
}

// The display: the text above the longest run of empty lines (where the signature goes),
// the writing area there, the rest below.
void ShowDisplayLines() {
  TPadState& pad = Pad();
  if (!pad.topText) return;
  std::vector<QString> lines;
  const int last = pad.lines.empty() ? 0 : pad.lines.rbegin()->first;
  for (int i = 1; i <= last && i <= 200; ++i) {
    QString text;
    auto it = pad.lines.find(i);
    if (it != pad.lines.end()) text = PadLineText(it->second);
    if (text.trimmed().isEmpty()) text.clear();
    lines.push_back(text);
  }
  size_t bestStart = lines.size(), bestLength = 0;
  for (size_t i = 0; i < lines.size();) {
    if (!lines[i].isEmpty()) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < lines.size() && lines[j].isEmpty()) ++j;
    if (j - i > bestLength && i > 0) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  if (bestLength < 3) bestStart = lines.size(), bestLength = 0;
  QStringList top, bottom;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < bestStart) top << lines[i];
    else if (i >= bestStart + bestLength) bottom << lines[i];
  }
  // Empty lines at the edges say nothing on screen.
  while (!top.isEmpty() && top.first().isEmpty()) top.removeFirst();
  pad.top = top;
  pad.bottom = bottom;
  ShowDisplayTexts();
  pad.languageLabel->setText(QString::fromLatin1(pad.language.c_str()));
}

// `r` moved along one axis into `area` (only vertically for a place left or right of the
// window, only horizontally for one above or below it).
QRect ClampAlong(QRect r, const QRect& area, bool vertically) {
  if (vertically) {
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.top() < area.top()) r.moveTop(area.top());
  } else {
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.left() < area.left()) r.moveLeft(area.left());
  }
  return r;
}

QRect MoveInto(QRect r, const QRect& area) {
  return ClampAlong(ClampAlong(r, area, true), area, false);
}

constexpr int kGap = 8;

bool FrameKnown(const QWidget* window) { return window->frameGeometry() != window->geometry(); }

QMargins FrameOf(const QWidget* window) {
  const QRect outer = window->frameGeometry(), inner = window->geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// Moves the window so that its frame, `frame` wide where it is not known yet, begins at
// `at`. On X11 a shown window whose frame the window manager has yet to draw gets its own
// bounds inside that frame: Qt would move it by the frame it knows, none, and the title bar
// would go above the place.
void MoveFrame(QWidget* window, const QPoint& at, const QMargins& frame) {
  if (QGuiApplication::platformName() == QLatin1String("xcb") &&
      window->testAttribute(Qt::WA_WState_Created) && !FrameKnown(window)) {
    window->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), window->size()));
    return;
  }
  window->move(at);
}

// The pad's outer size with the display as it is arranged and a writing area that wide;
// measured while its layout leaves the window's size alone (MeasuringPad).
QSize PadSize(QWidget* window, int width, const QMargins& frame) {
  TPadState& pad = Pad();
  pad.writing->SetWidth(width);
  pad.display->layout()->invalidate();
  pad.display->updateGeometry();
  window->layout()->invalidate();
  window->layout()->activate();
  return window->sizeHint().expandedTo(window->minimumSizeHint()).grownBy(frame);
}

// While the pad is measured, its layout sets no minimum on the window: each size tried
// would otherwise reach the screen, and a window manager would answer every one of them.
class TMeasuringPad {
 public:
  explicit TMeasuringPad(QWidget* window) : layout_(window->layout()) {
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
  }
  ~TMeasuringPad() {
    layout_->setSizeConstraint(QLayout::SetDefaultConstraint);
    layout_->activate();
  }
  TMeasuringPad(const TMeasuringPad&) = delete;
  TMeasuringPad& operator=(const TMeasuringPad&) = delete;

 private:
  QLayout* layout_;
};

// Where the pad can stand: the room it may take, and where its window goes first (a window
// moved to one edge of the screen leaves the room at the other).
struct TPadPlace {
  QRect room;
  bool beside;    // the pad right or left of the window, else below or above it
  bool pair;      // the window moves too: the two centred on the screen together
  bool padFirst;  // the pad left of or above the window
};

// The pad beside the window it belongs to, never over it: right of it, else left, below
// or above, each with the largest writing area that room allows; when none leaves room for
// the least one, the two are moved apart as a pair. Only on a screen too small even for
// that do they go to opposite corners. (A window manager would place the pad anywhere, a
// bare X server at the top left, over the dialog whose buttons the operator needs next.)
void PlaceBeside(QWidget* window, QWidget* owner) {
  TPadState& pad = Pad();
  QScreen* screen = owner ? owner->screen() : window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen || !pad.display || !pad.writing) return;
  const QRect area = screen->availableGeometry();
  // Until the window manager framed the pad, it frames it as it framed the dialog.
  const QMargins frame = FrameKnown(window)           ? FrameOf(window)
                         : owner && FrameKnown(owner) ? FrameOf(owner)
                                                      : QMargins();
  pad.framesKnown = FramesKnown();
  if (!owner) {
    QSize size;
    {
      TMeasuringPad measuring(window);
      ArrangeDisplay(false);
      size = PadSize(window, kFullWritingWidth, frame).boundedTo(area.size());
    }
    window->resize(size.shrunkBy(frame));
    MoveFrame(window,
              MoveInto(QRect(area.center() - QPoint(size.width(), size.height()) / 2, size), area)
                  .topLeft(),
              frame);
    return;
  }
  const QRect o = owner->frameGeometry();
  const std::vector<TPadPlace> places = {
      {QRect(QPoint(o.right() + 1 + kGap, area.top()), area.bottomRight()), true, false, false},
      {QRect(area.topLeft(), QPoint(o.left() - 1 - kGap, area.bottom())), true, false, true},
      {QRect(QPoint(area.left(), o.bottom() + 1 + kGap), area.bottomRight()), false, false, false},
      {QRect(area.topLeft(), QPoint(area.right(), o.top() - 1 - kGap)), false, false, true},
      {QRect(area.left(), area.top(), area.width(), area.height() - o.height() - kGap), false, true,
       false},
      {QRect(area.left(), area.top(), area.width() - o.width() - kGap, area.height()), true, true,
       false}};
  // The largest writing area in any place, the display text above it or beside it; at a
  // tie the first place (the window left where it is), and the text above.
  int bestWidth = 0;
  bool bestBeside = false;
  const TPadPlace* best = nullptr;
  QSize size;
  {
    TMeasuringPad measuring(window);
    for (const bool textBeside : {false, true}) {
      ArrangeDisplay(textBeside);
      std::vector<std::pair<int, QSize>> sizes;
      for (int width = kFullWritingWidth; width >= kLeastWritingWidth; width -= kWritingStep)
        sizes.emplace_back(width, PadSize(window, width, frame));
      for (const TPadPlace& place : places) {
        if (place.room.width() <= 0 || place.room.height() <= 0) continue;
        for (const auto& [width, fits] : sizes)
          if (width > bestWidth && !fits.isEmpty() && fits.width() <= place.room.width() &&
              fits.height() <= place.room.height()) {
            bestWidth = width;
            bestBeside = textBeside;
            best = &place;
            break;
          }
      }
    }
    ArrangeDisplay(bestBeside);
    size = PadSize(window, best ? bestWidth : kLeastWritingWidth, frame);
  }
  window->resize(size.shrunkBy(frame));
  if (!best) {
    // Too small a screen for both: the two in opposite corners, which covers the least of
    // the window, and that part at its top: its buttons at the bottom stay free.
    MoveFrame(owner,
              MoveInto(QRect(QPoint(area.left(), area.bottom() + 1 - o.height()), o.size()), area)
                  .topLeft(),
              frame);
    MoveFrame(
        window,
        MoveInto(QRect(QPoint(area.right() + 1 - size.width(), area.top()), size), area).topLeft(),
        frame);
    return;
  }
  if (!best->pair) {
    // Beside the window, level with it as far as the room allows.
    QRect r(o.topLeft(), size);
    if (best->beside)
      r.moveLeft(best->padFirst ? best->room.right() + 1 - size.width() : best->room.left());
    else
      r.moveTop(best->padFirst ? best->room.bottom() + 1 - size.height() : best->room.top());
    MoveFrame(window, MoveInto(r, best->room).topLeft(), frame);
    return;
  }
  // The window and the pad side by side or one above the other, centred on the screen.
  QRect ownerAt = MoveInto(o, area), padAt(ownerAt.topLeft(), size);
  if (best->beside) {
    const int left = area.left() + (area.width() - o.width() - kGap - size.width()) / 2;
    ownerAt.moveLeft(left);
    padAt.moveLeft(left + o.width() + kGap);
  } else {
    const int top = area.top() + (area.height() - o.height() - kGap - size.height()) / 2;
    ownerAt.moveTop(top);
    padAt.moveTop(top + o.height() + kGap);
  }
  MoveFrame(owner, ownerAt.topLeft(), frame);
  MoveFrame(window, MoveInto(padAt, area).topLeft(), frame);
}

std::pair<bool, bool> FramesKnown() {
  QWidget* window = Pad().window;
  if (!window) return {true, true};
  QWidget* owner = window->parentWidget();
  return {FrameKnown(window), !owner || FrameKnown(owner)};
}

void PlacePadWindow(bool again) {
  TPadState& pad = Pad();
  if (!pad.capturing || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QWidget* modal = QApplication::activeModalWidget();
  bool place = again && pad.window && FramesKnown() != pad.framesKnown;
  if (!pad.window) {
    pad.window = CreatePadWindow(modal);
    place = true;
  } else if (modal && pad.window->parentWidget() != modal) {
    pad.window->setParent(modal, Qt::Window);
    place = true;
  } else if (!modal && pad.window->parentWidget() && !pad.window->parentWidget()->isVisible()) {
    pad.window->setParent(nullptr, Qt::Window);
    place = true;
  }
  ShowDisplayLines();
  // Placed when it comes up or changes its window, and once more when the frames it was
  // placed with are drawn; where the operator moved it, it stays.
  if (place || !pad.window->isVisible()) {
    // Measuring the pad resizes it on the way: none of that is a window manager's doing.
    pad.placing = true;
    PlaceBeside(pad.window, modal);
    pad.window->show();
    pad.placing = false;
  }
  pad.window->raise();
}

void EndCapture() {
  TPadState& pad = Pad();
  pad.capturing = false;
  if (pad.watcher) {
    QCoreApplication::instance()->removeEventFilter(pad.watcher);
    pad.watcher->deleteLater();
  }
  // Only hidden: this may run inside a click on the window's own button.
  if (pad.window) pad.window->hide();
  // The next request sends its lines afresh.
  pad.lines.clear();
}

std::string Text(const char* text) {
  return text ? std::string(text, strnlen(text, kPadMaxText)) : std::string();
}

}  // namespace

// ---- the entry points the program calls ------------------------------------------------------

PAD_EXPORT void setLang(const char* language) { Pad().language = Text(language); }

PAD_EXPORT void RegisterBigButtonHandler(TPadButtonHandler handler) { Pad().big = handler; }

PAD_EXPORT void RegisterSmallButtonHandler(TPadButtonHandler handler) { Pad().small = handler; }

PAD_EXPORT void SetSignText(int line, const char* text) {
  if (line < 1 || line > 200) return;
  Pad().lines[line] = Text(text);
  ShowDisplayLines();
}

PAD_EXPORT void clearBioData() {
  Pad().samples.clear();
  if (Pad().writing) Pad().writing->ClearStrokes();
}

PAD_EXPORT int startCapture(const char*, int, int, int, int, const char*, int) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app)) return 0;
  TPadState& pad = Pad();
  pad.capturing = true;
  pad.samples.clear();
  if (pad.writing) pad.writing->ClearStrokes();
  if (!pad.watcher) {
    pad.watcher = new TModalWatcher(app);
    app->installEventFilter(pad.watcher);
  }
  QMetaObject::invokeMethod(app, [] { PlacePadWindow(); }, Qt::QueuedConnection);
  return 1;
}

PAD_EXPORT int stopRead(unsigned char* status1, unsigned char* status2) {
  const std::uint32_t count = static_cast<std::uint32_t>(Pad().samples.size());
  if (status1) std::memcpy(status1, "VPAD1", kPadStatus1Size);
  if (status2) {
    std::memset(status2, 0, kPadStatus2Size);
    std::memcpy(status2, &count, sizeof count);
  }
  EndCapture();
  return 1;
}

PAD_EXPORT int getBioDataArray(void** handle) {
  if (!handle) return 0;
  auto* copy = new std::vector<TFrames>(Pad().samples);
  *handle = copy;
  return static_cast<int>(copy->size());
}

PAD_EXPORT const unsigned char* getBioDataArrayItem(void* handle, int index) {
  auto* samples = static_cast<std::vector<TFrames>*>(handle);
  if (!samples || index < 0 || static_cast<size_t>(index) >= samples->size()) return nullptr;
  return reinterpret_cast<const unsigned char*>(&(*samples)[static_cast<size_t>(index)]);
}

PAD_EXPORT void freeBioDataArray(void* handle) { delete static_cast<std::vector<TFrames>*>(handle); }

// ---- the rest of the driver's names: present, and inert ------------------------------------------

PAD_EXPORT int enumPorts() { return 0; }
PAD_EXPORT int setCom() { return 0; }
PAD_EXPORT int startRead() { return 0; }
PAD_EXPORT int checkCom() { return 0; }
PAD_EXPORT int getPID() { return 0; }
PAD_EXPORT int setPID() { return 0; }
PAD_EXPORT int setPadType() { return 0; }
PAD_EXPORT int framesAvailable() { return 0; }
PAD_EXPORT int getFrame() { return 0; }
PAD_EXPORT int isPadavAvailable() { return 0; }
PAD_EXPORT int unRegisterCanvas() { return 0; }
PAD_EXPORT int registerCanvas() { return 0; }
PAD_EXPORT int getPadSettings() { return 0; }
PAD_EXPORT int setPadSettings() { return 0; }
PAD_EXPORT int useWintabDevices() { return 0; }
PAD_EXPORT int setWintabTabletPCRegion() { return 0; }
PAD_EXPORT int setWintabCorpLic() { return 0; }
PAD_EXPORT int SetSignImage() { return 0; }
PAD_EXPORT int SetLCDMode() { return 0; }
PAD_EXPORT int ClearLCD() { return 0; }
PAD_EXPORT int SetLCDDefaultPictureOptions() { return 0; }
PAD_EXPORT int configurePad() { return 0; }
PAD_EXPORT int checkConnectedPad() { return 0; }
PAD_EXPORT int Is256Pad() { return 0; }
PAD_EXPORT int SetDriverOptions() { return 0; }
