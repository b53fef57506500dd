/*
 * Runs the simple print engine. PrintBegin picks a canvas by mode: a caller's target, a print job,
 * a preview page canvas or a measuring canvas. It stores the page metrics in the TSimplePrint and
 * takes the single process-wide run flag. PrintLine, PrintWrapped and PrintTabTable then move ps.y
 * down and call PrintNewPage when the next line would reach the page height. PrintEnd or
 * PrintAbort releases the canvas, the printer and the flag. Drawing goes through Draw and
 * PrintCell, which skip the canvas in count mode, so one layout code yields both page counts and
 * output. TAB files are streamed from disk for each measuring pass and once more for printing.
 */
#include "output/PrintProcsUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPageLayout>
#include <QPrinter>

#include "basic/Cp1252.h"
#include "basic/DateClock.h"
#include "basic/FileCtrl2.h"
#include "output/PrinterServicesUnit.h"
#include "platform/PlatformFiles.h"

namespace {

// Set by PrintBegin and cleared only by Release of the state that set it (holdsRun), so any
// further PrintBegin is refused until then.
bool gRunActive = false;
// Installed by SetPrintTerminationCheck; while empty, no termination is ever reported.
std::function<bool()> gTerminated;

constexpr std::size_t kReadBuffer = 32 * 1024;

// The rows of a TAB print file, read through a buffer of 32 KB and read again for every
// pass instead of being held in memory.
class TTabFileReader {
 public:
  ~TTabFileReader() {
    if (fd_ >= 0) PfClose(fd_);
  }
  // Refuses an empty name, a path that cannot be stat'ed and anything that is not a plain file.
  // Rewind must run before the first Next, because only Rewind creates the splitter.
  bool Open(const std::string& fileName) {
    TPfInfo info;
    if (fileName.empty() || PfStat(fileName, info) != 0 || info.kind != TPfKind::File) return false;
    return PfOpenRead(fileName, fd_) == 0;
  }
  // Restarts at file offset 0 with a fresh splitter, so a pass never sees lines or partial line
  // state left over from the previous pass.
  void Rewind() {
    offset_ = 0;
    lines_.clear();
    next_ = 0;
    eof_ = false;
    splitter_ = std::make_unique<TTextLineSplitter>(lines_);
  }
  // The next line; false at the end or on a read error (error() tells).
  bool Next(std::string& line) {
    // Reads blocks until the splitter has produced a line; a block can end in the middle of a line
    // and yield none, so the loop reads on. A read of 0 bytes flushes the splitter's last
    // unterminated line and marks the end.
    while (next_ >= lines_.size()) {
      if (eof_) return false;
      lines_.clear();
      next_ = 0;
      std::size_t got = 0;
      if (PfReadAt(fd_, buffer_.data(), buffer_.size(), offset_, got) != 0) {
        error_ = true;
        return false;
      }
      offset_ += static_cast<std::int64_t>(got);
      if (got == 0) {
        splitter_->Finish();
        eof_ = true;
      } else {
        splitter_->Feed(buffer_.data(), got);
      }
    }
    // The swap hands the line over without copying it; the buffer slot is cleared before the next
    // fill.
    line.swap(lines_[next_++]);
    return true;
  }
  bool error() const { return error_; }

 private:
  int fd_ = -1;
  std::int64_t offset_ = 0;
  std::vector<char> buffer_ = std::vector<char>(kReadBuffer);
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  bool eof_ = false;
  bool error_ = false;
  // Created by Rewind; Next needs it to exist.
  std::unique_ptr<TTextLineSplitter> splitter_;
};

// Always yields exactly `columns` cells. Cells past the last TAB stay empty, and the last cell
// stops at the next TAB, so surplus cells are dropped. Example: "a\tb" with 3 columns gives
// {"a","b",""}; "a\tb\tc" with 2 gives {"a","b"}.
void SplitCells(const std::string& line, int columns, std::vector<std::string>& cells) {
  cells.assign(static_cast<std::size_t>(columns), std::string());
  std::size_t start = 0;
  for (int c = 0; c < columns; ++c) {
    const std::size_t tab = line.find('\t', start);
    cells[c] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
}

// 0x01: column formats; 0x02..0x08: ignored; anything else a row.
bool IsFormatLine(const std::string& line) { return !line.empty() && line[0] == '\x01'; }
bool IsIgnoredLine(const std::string& line) {
  return !line.empty() && line[0] >= '\x02' && line[0] <= '\x08';
}

// The one drawing gate: in count mode nothing reaches the canvas, yet all measuring and every y
// movement still happen, so page breaks match a real printout.
void Draw(TSimplePrint& ps, int x, int y, const std::string& text) {
  if (ps.mode != kPrintModeCount) ps.canvas->DrawText(x, y, text);
}

// Without noHeader, y jumps to two lines after the header line; one more line follows in both
// cases. With lineHeight 40 the body starts at y 120, or at y 40 with noHeader.
void PageHeader(TSimplePrint& ps) {
  Draw(ps, 0, 0, ps.title);
  if (!ps.noHeader) {
    std::string s = ps.dateText + "   [" + std::to_string(ps.pageNumber);
    if (!ps.extraHeaderText.empty()) s += "/" + ps.extraHeaderText;
    s += "]";
    Draw(ps, ps.pageWidth - ps.canvas->TextWidth(s), 0, s);
    ps.y = 2 * ps.lineHeight;
  }
  ps.y += ps.lineHeight;
}

// The first page sets the default font, and so the line height, before the header is measured.
// Later pages first ask the canvas for a new page and keep the current font and line height.
bool StartPage(TSimplePrint& ps, bool first) {
  if (!first && !ps.canvas->NewPage()) return false;
  if (first) PrintSetDefaultFont(ps);
  ++ps.pageNumber;
  ps.y = 0;
  PageHeader(ps);
  // Keep the window painted; the user cannot start anything meanwhile.
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return true;
}

// Clears the flag only if this state took it, so releasing a state that never began leaves another
// run's flag alone.
void Release(TSimplePrint& ps) {
  ps.canvas = nullptr;
  ps.ownCanvas.reset();
  ps.ownPrinter.reset();
  ps.documentStarted = false;
  if (ps.holdsRun) gRunActive = false;
  ps.holdsRun = false;
}

// A canvas that measures on the printer's device, or on the page of the fallback printer
// when no printer is installed.
std::unique_ptr<IPrintCanvas> MeasuringCanvas(TSimplePrint& ps) {
  // Tried in order: a PDF job file, then the chosen installed printer's canvas, then a fallback
  // printer whose page size is set explicitly, with width and height swapped for landscape. No
  // document is started on it (documentStarted stays false), so End and Abort are never called on
  // it.
  if (!JobFile().empty()) {
    // The job goes into a PDF file: its pages are counted on that file's page.
    ps.ownPrinter = NewPdfPrinter("");
    ps.ownPrinter->setPageOrientation(ps.landscape ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
    return std::make_unique<TPainterCanvas>(*ps.ownPrinter, false);
  }
  if (PrinterInstalled()) {
    auto canvas = PrinterServices().NewCanvas(ChosenPrinter(), ps.landscape, ps.title, false);
    if (canvas) return canvas;
  }
  ps.ownPrinter = NewFallbackPrinter(ps.landscape, "");
  auto canvas = std::make_unique<TPainterCanvas>(*ps.ownPrinter, false);
  canvas->SetPageSize(ps.landscape ? kFallbackPageHeight : kFallbackPageWidth,
                      ps.landscape ? kFallbackPageWidth : kFallbackPageHeight);
  return canvas;
}

// The longest prefix of the text that is at most `width` wide.
std::size_t FittingLength(IPrintCanvas& canvas, const std::string& text, int width, int fullWidth) {
  // Starts from a proportional guess, then walks down while the prefix is too wide and up while
  // one more character still fits. Example: 40 characters measuring 800 into width 300 guess
  // 40*300/800 = 15, then measurement corrects the guess. A negative width guesses 0.
  std::size_t n = fullWidth > 0 ? text.size() * static_cast<std::size_t>(std::max(width, 0)) /
                                      static_cast<std::size_t>(fullWidth)
                                : 0;
  n = std::min(n, text.size());
  while (n > 0 && canvas.TextWidth(text.substr(0, n)) > width) --n;
  while (n < text.size() && canvas.TextWidth(text.substr(0, n + 1)) <= width) ++n;
  return n;
}

// A cell at its column: cut to the width (a cut after a letter shows "." within the width),
// right-aligned cells end at the column's right edge.
void PrintCell(TSimplePrint& ps, const std::string& text, int x, int width, bool right) {
  if (ps.mode == kPrintModeCount || text.empty()) return;
  IPrintCanvas& canvas = *ps.canvas;
  std::string s = text;
  int w = canvas.TextWidth(s);
  if (w > width) {
    s.resize(FittingLength(canvas, s, width, w));
    // A cut ending in a byte at 'A' or above gets a trailing '.', and more characters are dropped
    // until text plus dot fits. A cut after a digit, a blank or a lower sign shows no dot.
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 'A') {
      while (!s.empty() && canvas.TextWidth(s + ".") > width) s.pop_back();
      if (!s.empty() && static_cast<unsigned char>(s.back()) >= 'A') s += '.';
    }
    // Width of the cut text, so a right-aligned cell still ends exactly at x + width.
    w = canvas.TextWidth(s);
  }
  if (s.empty()) return;
  Draw(ps, right ? x + width - w : x, ps.y, s);
}

}  // namespace

TSimplePrint::~TSimplePrint() {
  // Keeps the global run flag from staying set when a state is destroyed in the middle of a run.
  if (holdsRun) PrintAbort(*this);
}

void SetPrintTerminationCheck(std::function<bool()> terminated) { gTerminated = std::move(terminated); }

bool PrintTerminationRequested() { return gTerminated && gTerminated(); }

bool PrintRunActive() { return gRunActive; }

// Outside a run (no canvas) nothing changes, including the line height.
void PrintSetDefaultFont(TSimplePrint& ps) {
  if (!ps.canvas) return;
  ps.canvas->SetFont(TPrintFont{});
  ps.lineHeight = ps.canvas->TextHeight();
}

bool PrintBegin(TSimplePrint& ps, const std::string& jobTitle) {
  // A run left open on this same state is aborted first, so only another state's run can block
  // this one.
  if (ps.holdsRun) PrintAbort(ps);
  if (gRunActive) return false;
  // With no target, no printer and no job file, printing has no device, so the run only counts.
  if (ps.mode == kPrintModePrinter && !ps.target && !PrinterInstalled() && JobFile().empty())
    ps.mode = kPrintModeCount;
  ps.pageNumber = 0;
  ps.y = 0;

  IPrintCanvas* canvas = nullptr;
  // A target takes precedence in modes 1 and 2; its document counts as started, so End or Abort
  // reaches it.
  if (ps.mode != kPrintModeCount && ps.target) {
    canvas = ps.target;
    ps.documentStarted = true;
  } else if (ps.mode == kPrintModePrinter) {
    ps.ownCanvas = NewJobCanvas(ChosenPrinter(), ps.landscape, jobTitle, &ps.cancelled);
    if (!ps.ownCanvas) return false;
    canvas = ps.ownCanvas.get();
    ps.documentStarted = true;
  } else if (ps.mode == kPrintModePreview && ps.previewPrinter) {
    ps.previewPages.clear();
    // Without an installed printer the preview lays its pages out at the fallback size, swapped
    // for landscape; otherwise it gets 0 for both sizes.
    const bool fallback = !PrinterInstalled();
    ps.ownCanvas = std::make_unique<TPreviewPageCanvas>(
        *ps.previewPrinter,
        fallback ? (ps.landscape ? kFallbackPageHeight : kFallbackPageWidth) : 0,
        fallback ? (ps.landscape ? kFallbackPageWidth : kFallbackPageHeight) : 0);
    canvas = ps.ownCanvas.get();
    ps.documentStarted = true;
  } else {
    // Mode 0, and mode 1 without a target or preview printer, get a measuring canvas with no
    // document, so nothing is drawn, ended or aborted.
    ps.ownCanvas = MeasuringCanvas(ps);
    canvas = ps.ownCanvas.get();
  }
  ps.canvas = canvas;
  ps.pageWidth = canvas->PageWidth();
  ps.pageHeight = canvas->PageHeight();
  ps.resolutionX = canvas->ResolutionX();
  ps.resolutionY = canvas->ResolutionY();
  // The flag is set before the first page, so when StartPage fails, PrintAbort's Release clears it
  // again.
  gRunActive = true;
  ps.holdsRun = true;
  if (!StartPage(ps, true)) {
    PrintAbort(ps);
    return false;
  }
  return true;
}

bool PrintNewPage(TSimplePrint& ps) {
  if (!ps.canvas) return false;
  if (PrintTerminationRequested()) return false;
  return StartPage(ps, false);
}

bool PrintEnd(TSimplePrint& ps) {
  bool ok = true;
  // Only started documents are ended; a measuring run reports true.
  if (ps.documentStarted && ps.canvas) ok = ps.canvas->End();
  // The preview's pages stay with the run's state until the preview takes them.
  if (auto* pages = dynamic_cast<TPreviewPageCanvas*>(ps.ownCanvas.get()))
    ps.previewPages = pages->TakePages();
  Release(ps);
  return ok;
}

void PrintAbort(TSimplePrint& ps) {
  if (ps.documentStarted && ps.canvas) ps.canvas->Abort();
  Release(ps);
}

bool PrintLine(TSimplePrint& ps, int x, const std::string& text) {
  if (!ps.canvas) return false;
  // A line must end strictly above the page height. With pageHeight 1000 and lineHeight 40, y 960
  // breaks the page (960 + 40 >= 1000), while y 959 still prints.
  if (ps.y + ps.lineHeight >= ps.pageHeight && !PrintNewPage(ps)) return false;
  Draw(ps, x, ps.y, text);
  ps.y += ps.lineHeight;
  return true;
}

int PrintWrapped(TSimplePrint& ps, int leftX, int rightMargin, bool countOnly,
                 const std::string& text) {
  if (!ps.canvas) return 0;
  IPrintCanvas& canvas = *ps.canvas;
  const int available = ps.pageWidth - leftX - rightMargin;
  int lines = 0;
  auto putLine = [&](const std::string& line) {
    ++lines;
    if (!countOnly) PrintLine(ps, leftX, line);
  };
  // Positions found in the upper-cased copy index the original text, so "<br>" and "<Br>" break
  // lines as well.
  const std::string upper = AnsiUpperCase(text);
  std::size_t start = 0;
  for (;;) {
    const std::size_t br = upper.find("<BR>", start);
    std::string paragraph =
        text.substr(start, br == std::string::npos ? std::string::npos : br - start);
    // A one-character paragraph is never split. The loop searches backwards from the
    // second-to-last character for the rightmost blank or '-' whose prefix, breaker included,
    // fits. Position 0 is never a break. When no break fits, the rest is printed whole even if it
    // is too wide.
    while (paragraph.size() > 1 && canvas.TextWidth(paragraph) > available) {
      bool cut = false;
      for (std::size_t i = paragraph.size() - 2; i >= 1; --i) {
        if (paragraph[i] != ' ' && paragraph[i] != '-') continue;
        const std::string prefix = paragraph.substr(0, i + 1);
        if (canvas.TextWidth(prefix) <= available) {
          putLine(prefix);
          paragraph.erase(0, i + 1);
          cut = true;
          break;
        }
      }
      if (!cut) break;
    }
    putLine(paragraph);
    if (br == std::string::npos) break;
    // Skips the four characters of the tag.
    start = br + 4;
  }
  return lines;
}

bool PrintTabTable(TSimplePrint& ps, const std::string& fileName, int columns, int leftMargin) {
  if (columns < 1 || !ps.canvas) return false;
  TTabFileReader reader;
  if (!reader.Open(fileName)) return false;
  IPrintCanvas& canvas = *ps.canvas;
  const std::size_t n = static_cast<std::size_t>(columns);

  // Measure, shrinking the font until the table fits or it reaches 6 points.
  TPrintFont font = canvas.Font();
  std::vector<int> maxima(n), averages(n);
  int gap = 0, lineHeight = 0;
  std::int64_t free = 0;
  std::string line;
  std::vector<std::string> cells;
  for (;;) {
    canvas.SetFont(font);
    gap = canvas.TextWidth("X");
    const int textHeight = canvas.TextHeight();
    // Rows are a fifth taller than the text: text height 50 gives line height 60.
    lineHeight = textHeight + textHeight / 5;
    std::vector<std::int64_t> sums(n, 0), counts(n, 0);
    std::fill(maxima.begin(), maxima.end(), 0);
    reader.Rewind();
    bool header = true;
    while (reader.Next(line)) {
      if (IsFormatLine(line) || IsIgnoredLine(line)) continue;
      SplitCells(line, columns, cells);
      for (std::size_t c = 0; c < n; ++c) {
        if (cells[c].empty()) continue;
        int w = canvas.TextWidth(cells[c]);
        if (header) w += w / 5;  // the header is printed bold
        maxima[c] = std::max(maxima[c], w);
        sums[c] += w;
        ++counts[c];
      }
      header = false;
    }
    if (reader.error()) return false;
    std::int64_t sumMax = 0;
    for (std::size_t c = 0; c < n; ++c) {
      averages[c] = counts[c] ? static_cast<int>(sums[c] / counts[c]) : 0;
      // A column whose mean exceeds 70% of its maximum is given its maximum. With max 100, a mean
      // of 80 becomes 100 and a mean of 60 stays 60; integer steps give 95/10*7 = 63.
      if (averages[c] > maxima[c] / 10 * 7) averages[c] = maxima[c];
      sumMax += maxima[c];
    }
    // Width left after the margin, the n-1 gaps of one "X" width each, and every column at its
    // widest.
    free = ps.pageWidth - leftMargin - static_cast<std::int64_t>(n - 1) * gap - sumMax;
    // Stops when the table fits, or once a size below 7 has been tried. From 10 points the sizes
    // tried are 10, 9, 8, 7 and 6.
    if (free >= 0 || font.size < 7) break;
    --font.size;
  }

  // Column widths and positions.
  std::vector<int> widths(n), xs(n);
  int start = 0;
  // A fitting table gets every column at its widest, and half the spare width as the start, so it
  // sits centred between the margin and the page edge.
  if (free >= 0) {
    widths = maxima;
    start = static_cast<int>(free / 2);
  } else {
    // A table that does not fit starts from the averaged widths. The remaining width is handed out
    // in rounds of rest/(2n) to each column still below its maximum, until rest is at most 2n or a
    // round adds nothing. Example: 3 columns with rest 600 get up to 100 each, then up to 50.
    widths = averages;
    std::int64_t rest = ps.pageWidth - leftMargin - static_cast<std::int64_t>(n - 1) * gap;
    for (int w : averages) rest -= w;
    rest = std::max<std::int64_t>(rest, 0);
    std::int64_t added;
    do {
      const std::int64_t share = rest / static_cast<std::int64_t>(2 * n);
      added = 0;
      for (std::size_t c = 0; c < n; ++c) {
        if (widths[c] >= maxima[c]) continue;
        const std::int64_t add = std::min<std::int64_t>(share, maxima[c] - widths[c]);
        widths[c] += static_cast<int>(add);
        rest -= add;
        added += add;
      }
    } while (static_cast<std::int64_t>(2 * n) < rest && added > 0);
  }
  // Positions accumulate from start, each column followed by one gap.
  for (std::size_t c = 0, x = static_cast<std::size_t>(start); c < n; ++c) {
    xs[c] = leftMargin + static_cast<int>(x);
    x += static_cast<std::size_t>(widths[c] + gap);
  }

  // Print.
  ps.lineHeight = lineHeight;
  std::vector<bool> right(n, false);
  std::vector<std::string> header;
  bool haveHeader = false;
  // The bold face is set only for the header row, and the measured font is restored afterwards, so
  // later rows keep the metrics the widths were computed with.
  auto printRow = [&](const std::vector<std::string>& row, bool bold) {
    if (bold) {
      TPrintFont b = font;
      b.bold = true;
      canvas.SetFont(b);
    }
    for (std::size_t c = 0; c < n; ++c) PrintCell(ps, row[c], xs[c], widths[c], right[c]);
    if (bold) canvas.SetFont(font);
  };
  auto printHeader = [&] {
    printRow(header, true);
    // The header is followed by an extra half line.
    ps.y += lineHeight + lineHeight / 2;
  };
  reader.Rewind();
  while (reader.Next(line)) {
    if (IsIgnoredLine(line)) continue;
    if (IsFormatLine(line)) {
      // A format line applies from that row on; the code for column c is byte c+1. A short line
      // leaves the remaining columns left-aligned. Example: "\x01" followed by "12" right-aligns
      // only the second column.
      for (std::size_t c = 0; c < n; ++c) right[c] = c + 1 < line.size() && line[c + 1] == '2';
      continue;
    }
    SplitCells(line, columns, cells);
    // The first row is the header. It is printed here and kept, so it can be repeated on top of
    // every later page.
    if (!haveHeader) {
      header = cells;
      haveHeader = true;
      if (ps.y + lineHeight >= ps.pageHeight && !PrintNewPage(ps)) return false;
      printHeader();
      continue;
    }
    if (ps.y + lineHeight >= ps.pageHeight) {
      if (!PrintNewPage(ps)) return false;
      printHeader();
    }
    printRow(cells, false);
    ps.y += lineHeight;
  }
  // A read error in the printing pass also fails the table, even after rows have been drawn.
  return !reader.error();
}

bool PrintTextFile(TSimplePrint& ps, const std::string& title, const std::string& fileName,
                   double leftCm, int columns) {
  // The date text is built only when empty, so a caller-set text is kept, and a second run on the
  // same state reuses the first run's time.
  ps.title = title.substr(0, 127);
  if (ps.dateText.empty()) {
    const TDateTimeParts t = DecodeDateTime(NowLocal());
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour,
                  t.minute);
    ps.dateText = text;
  }
  if (!PrintBegin(ps, ps.title)) return false;
  // Centimetres become pixels through inches: 2 cm at 600 dpi gives 2/2.54*600 = 472 pixels after
  // truncation.
  const int margin = static_cast<int>(leftCm / 2.54 * ps.resolutionX);
  // On a table failure the run is aborted, so a started printer job is broken off and not sent.
  if (!PrintTabTable(ps, fileName, columns, margin)) {
    PrintAbort(ps);
    return false;
  }
  return PrintEnd(ps);
}
