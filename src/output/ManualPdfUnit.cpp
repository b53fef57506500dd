#include "output/ManualPdfUnit.h"

#include <algorithm>
#include <map>
#include <set>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include "basic/widgets/QtGlue.h"
#include "output/PrintCanvasUnit.h"

namespace {

// The manual's own words; the pages bring everything else.
const char* const kManualTitle = "Anleitung";
const char* const kContents = "Inhalt";
const char* const kPage = "Seite";
const char* const kChapter = "Kapitel";
const char* const kOverview = "index.html";

constexpr int kResolution = 300;    // pixels per inch of the PDF's pages
constexpr double kMarginMm = 20.0;  // around the text of every page
constexpr double kBodyPointSize = 10.0;

const QRegularExpression::PatternOptions kHtmlOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

struct TPage {
  QString html;                // the whole file
  QString title;               // first heading, else <title>
  std::vector<QString> links;  // the pages it links to, in order
};

QString FolderPath(const std::string& folder) {
  QString path = QFile::decodeName(QByteArray::fromStdString(folder));
  if (!path.endsWith('/')) path += '/';
  return path;
}

// The folder of a page below the help folder, with a trailing "/"; empty at the top.
QString FolderOf(const QString& page) {
  const QString folder = QFileInfo(page).path();
  return folder == "." ? QString() : folder + "/";
}

bool ReadPage(const QString& file, QString& html) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = in.readAll();
  // The pages name their encoding in their head (UTF-8); the decoder reads it there.
  QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
  html = decoder.isValid() ? QString(decoder(bytes)) : QString::fromUtf8(bytes);
  return true;
}

QString PlainText(const QString& html) {
  return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

const QRegularExpression& HeadingPattern() {
  static const QRegularExpression pattern(QStringLiteral("<h([1-3])\\b[^>]*>(.*?)</h\\1\\s*>"),
                                          kHtmlOptions);
  return pattern;
}

QString TitleOf(const QString& html, const QString& fallback) {
  const QRegularExpressionMatch heading = HeadingPattern().match(html);
  if (heading.hasMatch()) return PlainText(heading.captured(2));
  static const QRegularExpression title(QStringLiteral("<title\\b[^>]*>(.*?)</title\\s*>"),
                                        kHtmlOptions);
  const QRegularExpressionMatch m = title.match(html);
  return m.hasMatch() ? PlainText(m.captured(1)) : fallback;
}

// The local pages a page links to, in the order of its links, as paths below the help
// folder; internet and mail addresses and anchors within the page are no pages.
bool LinksOf(const QString& page, const QString& html, const QString& root,
             std::vector<QString>& links, std::string& error) {
  static const QRegularExpression href(QStringLiteral("<a\\b[^>]*\\bhref\\s*=\\s*\"([^\"]*)\""),
                                       kHtmlOptions);
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  const QString folder = FolderOf(page);
  for (auto it = href.globalMatch(html); it.hasNext();) {
    QString target = it.next().captured(1);
    target = target.left(target.indexOf('#') < 0 ? target.size() : target.indexOf('#'));
    if (target.isEmpty() || scheme.match(target).hasMatch()) continue;
    const QString path = QDir::cleanPath(folder + target);
    if (path.startsWith("../") || path == ".." || path.startsWith('/')) {
      error = FromQString(page + ": the link \"" + target + "\" leads out of the help folder");
      return false;
    }
    if (!QFileInfo(root + path).isFile()) {
      error = FromQString(page + ": the link \"" + target + "\" leads to a missing page");
      return false;
    }
    if (path.endsWith(".html", Qt::CaseInsensitive) || path.endsWith(".htm", Qt::CaseInsensitive))
      links.push_back(path);
  }
  return true;
}

// Every page of the help folder by its path below it, read, with its links checked.
bool ReadAllPages(const QString& root, std::map<QString, TPage>& pages, std::string& error) {
  QDirIterator it(root, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString path = file.mid(root.size());
    TPage page;
    if (!ReadPage(file, page.html)) {
      error = FromQString("cannot read " + file);
      return false;
    }
    page.title = TitleOf(page.html, QFileInfo(path).completeBaseName());
    if (!LinksOf(path, page.html, root, page.links, error)) return false;
    pages[path] = page;
  }
  if (!pages.count(kOverview)) {
    error = FromQString("no " + QString(kOverview) + " in " + root);
    return false;
  }
  return true;
}

std::vector<TManualChapter> ChaptersOf(const std::map<QString, TPage>& pages) {
  std::vector<TManualChapter> chapters;
  std::set<QString> taken = {QString::fromLatin1(kOverview)};
  auto add = [&](const QString& path, const std::string& number) {
    taken.insert(path);
    chapters.push_back({FromQString(path), FromQString(pages.at(path).title), number});
  };
  int chapter = 0;
  for (const QString& link : pages.at(kOverview).links) {
    if (taken.count(link)) continue;
    const std::string number = std::to_string(++chapter);
    add(link, number);
    const QFileInfo info(link);
    if (info.fileName() != kOverview || info.path() == ".") continue;
    int section = 0;
    for (const QString& sub : pages.at(link).links)
      if (!taken.count(sub) && QFileInfo(sub).path() == info.path())
        add(sub, number + "." + std::to_string(++section));
  }
  for (const auto& [path, page] : pages)
    if (!taken.count(path)) add(path, std::to_string(++chapter));
  return chapters;
}

// The part of a page the manual shows: its body without the heading that became the
// chapter's, without the screen's navigation, and with each link to another page turned
// into the link's text and the chapter it leads to.
QString ManualBody(const QString& path, const QString& html,
                   const std::map<QString, std::string>& numbers) {
  static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>(.*)</body\\s*>"),
                                       kHtmlOptions);
  const QRegularExpressionMatch b = body.match(html);
  QString text = b.hasMatch() ? b.captured(1) : html;
  const QRegularExpressionMatch heading = HeadingPattern().match(text);
  if (heading.hasMatch()) text.remove(heading.capturedStart(), heading.capturedLength());
  static const QRegularExpression nav(
      QStringLiteral("<(p|ul|ol|div)\\b[^>]*\\bclass\\s*=\\s*\"nav\"[^>]*>.*?</\\1\\s*>"),
      kHtmlOptions);
  text.remove(nav);

  static const QRegularExpression link(
      QStringLiteral("<a\\b[^>]*\\bhref\\s*=\\s*\"([^\"#]*)[^\"]*\"[^>]*>(.*?)</a\\s*>"),
      kHtmlOptions);
  const QString folder = FolderOf(path);
  QString out;
  qsizetype from = 0;
  for (auto it = link.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(from, m.capturedStart() - from);
    out += m.captured(2);
    const auto target = numbers.find(QDir::cleanPath(folder + m.captured(1)));
    if (!m.captured(1).isEmpty() && target != numbers.end())
      out += " (" + ToQString(kChapter) + " " + ToQString(target->second) + ")";
    from = m.capturedEnd();
  }
  out += text.mid(from);
  return out;
}

QTextCharFormat Characters(double pointSize, bool bold) {
  QTextCharFormat format;
  format.setFontPointSize(pointSize);
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  return format;
}

// The page a block's first line stands on, counted from 0. A line moved to a new page may
// stand a fraction of a pixel above the page's top: the layout rounds to 1/64 pixel.
int PageOfBlock(const QTextDocument& doc, const QTextBlock& block) {
  double top = doc.documentLayout()->blockBoundingRect(block).top();
  if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
    top = layout->position().y() + layout->lineAt(0).y();
  return static_cast<int>((top + 1) / doc.pageSize().height());
}

// The layout takes the lengths of formats (margins, padding) in pixels of the screen and
// scales them to the PDF's pixels itself; text and the page size are the PDF's pixels.
double ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchY() : 100.0;
}
double Points(double points) { return points * ScreenDpi() / 72.0; }

// The block the cursor stands in ends its page: what follows begins on a new one. (A break
// before the next block instead would leave that block's first line on the old page too, to
// the PDF's text, though it is drawn on the new one.)
void EndPage(QTextCursor& cursor) {
  QTextBlockFormat format = cursor.blockFormat();
  format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
  cursor.setBlockFormat(format);
}

}  // namespace

bool ManualChapters(const std::string& helpFolder, std::vector<TManualChapter>& chapters,
                    std::string& error) {
  chapters.clear();
  error.clear();
  const QString root = FolderPath(helpFolder);
  std::map<QString, TPage> pages;
  if (!ReadAllPages(root, pages, error)) return false;
  chapters = ChaptersOf(pages);
  return true;
}

bool WriteManualPdf(const std::string& helpFolder, const std::string& pdfFile, std::string& error) {
  error.clear();
  const QString root = FolderPath(helpFolder);
  std::map<QString, TPage> pages;
  if (!ReadAllPages(root, pages, error)) return false;
  const std::vector<TManualChapter> chapters = ChaptersOf(pages);
  std::map<QString, std::string> numbers;
  for (const TManualChapter& c : chapters) numbers[ToQString(c.page)] = c.number;

  const QString target = QFile::decodeName(QByteArray::fromStdString(pdfFile));
  const QString temporary = target + ".tmp";
  QFile::remove(temporary);
  QPdfWriter writer(temporary);
  writer.setResolution(kResolution);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  const QString title = ToQString(std::string("Tessaro \x96 ") + kManualTitle);
  writer.setTitle(title);
  writer.setCreator(QStringLiteral("Tessaro"));
  const double margin = kMarginMm / 25.4 * kResolution;
  const QSizeF body(writer.width() - 2 * margin, writer.height() - 2 * margin);

  QTextDocument doc;
  doc.documentLayout()->setPaintDevice(&writer);
  QFont font(ToQString(PrintFontFamily("Verdana")));
  font.setPointSizeF(kBodyPointSize);
  doc.setDefaultFont(font);
  doc.setPageSize(body);
  QTextFrameFormat frame = doc.rootFrame()->frameFormat();
  frame.setMargin(0);
  doc.rootFrame()->setFrameFormat(frame);

  QTextCursor cursor(&doc);
  // The title page: the program's name, the manual's, then what the overview says. (The
  // layout leaves out the top margin of a document's first block: an empty one goes first.)
  const double toScreen = ScreenDpi() / kResolution;
  QTextBlockFormat space;
  space.setBottomMargin(body.height() / 5 * toScreen);
  cursor.setBlockFormat(space);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.insertBlock(centred, Characters(28, true));
  cursor.insertText(QStringLiteral("Tessaro"));
  centred.setBottomMargin(body.height() / 8 * toScreen);
  cursor.insertBlock(centred, Characters(18, false));
  cursor.insertText(ToQString(kManualTitle));
  cursor.insertBlock(QTextBlockFormat(), Characters(kBodyPointSize, false));
  cursor.insertHtml(ManualBody(kOverview, pages.at(kOverview).html, numbers));
  EndPage(cursor);

  // The contents: number, title and page of every chapter and section.
  QTextBlockFormat heading;
  heading.setBottomMargin(Points(8));
  cursor.insertBlock(heading, Characters(16, true));
  cursor.insertText(ToQString(kContents));
  cursor.insertBlock(QTextBlockFormat(), Characters(kBodyPointSize, false));
  QTextTableFormat tableFormat;
  tableFormat.setBorder(0);
  tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_None);
  tableFormat.setCellPadding(Points(1.5));
  tableFormat.setCellSpacing(0);
  tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 10),
                                         QTextLength(QTextLength::PercentageLength, 80),
                                         QTextLength(QTextLength::PercentageLength, 10)});
  QTextTable* contents = cursor.insertTable(static_cast<int>(chapters.size()), 3, tableFormat);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  for (int row = 0; row < static_cast<int>(chapters.size()); ++row) {
    const TManualChapter& c = chapters[row];
    const bool section = c.number.find('.') != std::string::npos;
    const QTextCharFormat format = Characters(kBodyPointSize, !section);
    contents->cellAt(row, 0).firstCursorPosition().insertText(ToQString(c.number), format);
    contents->cellAt(row, 1).firstCursorPosition().insertText(ToQString(c.title), format);
    QTextCursor page = contents->cellAt(row, 2).firstCursorPosition();
    page.setBlockFormat(right);
    page.insertText(QStringLiteral("0"), format);
  }
  cursor.movePosition(QTextCursor::End);

  // The chapters, each from a new page; a section follows its chapter's text.
  std::vector<QTextCursor> headings;
  for (const TManualChapter& c : chapters) {
    const bool section = c.number.find('.') != std::string::npos;
    if (!section) EndPage(cursor);
    heading.setTopMargin(section ? Points(14) : 0);
    cursor.insertBlock(heading, Characters(section ? 13 : 16, true));
    cursor.insertText(ToQString(c.number + "  " + c.title));
    headings.emplace_back(cursor.block());
    cursor.insertBlock(QTextBlockFormat(), Characters(kBodyPointSize, false));
    const QString path = ToQString(c.page);
    cursor.insertHtml(ManualBody(path, pages.at(path).html, numbers));
  }

  // The page numbers of the contents, until they no longer move a chapter.
  for (int pass = 0; pass < 4; ++pass) {
    bool changed = false;
    for (int row = 0; row < static_cast<int>(headings.size()); ++row) {
      const QString number = QString::number(PageOfBlock(doc, headings[row].block()) + 1);
      QTextTableCell cell = contents->cellAt(row, 2);
      QTextCursor page = cell.firstCursorPosition();
      page.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      if (page.selectedText() == number) continue;
      page.insertText(number);
      changed = true;
    }
    if (!changed) break;
  }

  QPainter painter;
  if (!painter.begin(&writer)) {
    error = FromQString("cannot write " + temporary);
    return false;
  }
  QFont small = font;
  small.setPointSizeF(8);
  const int pageCount = doc.pageCount();
  for (int page = 0; page < pageCount; ++page) {
    if (page > 0) writer.newPage();
    painter.save();
    painter.translate(margin, margin - page * body.height());
    const QRectF view(0, page * body.height(), body.width(), body.height());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    // Without the fraction of the next page's first line that reaches up into this page: it
    // would not be seen, but it would be this page's text to a reader of the PDF.
    context.clip = view.adjusted(0, 0, 0, -1);
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
    if (page == 0) continue;
    // A running head and the page's number in the margins.
    painter.setFont(small);
    const double line = margin / 3;
    painter.drawText(QRectF(margin, margin - 2 * line, body.width(), line),
                     Qt::AlignLeft | Qt::AlignBottom, title);
    painter.drawLine(QPointF(margin, margin - line * 0.8),
                     QPointF(margin + body.width(), margin - line * 0.8));
    painter.drawText(QRectF(margin, margin + body.height() + line, body.width(), line),
                     Qt::AlignRight | Qt::AlignTop,
                     ToQString(kPage) + " " + QString::number(page + 1));
  }
  if (!painter.end() || QFileInfo(temporary).size() == 0) {
    error = FromQString("cannot write " + temporary);
    QFile::remove(temporary);
    return false;
  }
  QFile::remove(target);
  if (!QFile::rename(temporary, target)) {
    error = FromQString("cannot replace " + target);
    QFile::remove(temporary);
    return false;
  }
  return true;
}
