// The manual made from a folder of help pages: its chapters in the order of the overview's
// links, a folder's overview bringing its pages as sections, a page nobody links to at the
// end; the contents name the page each chapter begins on; the screen's navigation stays out,
// a link in the text names its chapter. A broken link stops the build, never a half manual.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include "output/ManualPdfUnit.h"
#include "output/PdfTextSupport.h"
#include "platform/PlatformFileAccess.h"
#include "support/TestSupport.h"

namespace {

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\r\n<html lang=\"de\">\r\n<head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\r\n<body>\r\n" + body + "\r\n</body>\r\n</html>\r\n";
}

// The text of every page of the PDF, as pdftotext lays it out (rows of a table on one line).
std::vector<std::string> PdfPages(const std::string& file) {
  QProcess reader;
  reader.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
  if (!reader.waitForFinished(30000) || reader.exitCode() != 0) return {};
  const std::string text = reader.readAllStandardOutput().toStdString();
  std::vector<std::string> pages;
  size_t from = 0;
  for (size_t feed = text.find('\f'); feed != std::string::npos; feed = text.find('\f', from)) {
    pages.push_back(text.substr(from, feed - from));
    from = feed + 1;
  }
  return pages;
}

// Blanks and line breaks as one blank: what the page says, whatever its layout.
std::string Words(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

struct ManualPdfTest : ::testing::Test {
  TTempDir dir;
  std::string Help() const { return dir.Dir() + "help/"; }
  void Write(const std::string& page, const std::string& html) {
    const std::string file = Help() + page;
    PfMakeFolders(file.substr(0, file.rfind('/') + 1));
    WriteAllBytes(file, html);
  }
  // An overview with a folder of its own, a long page and one that nobody links to.
  void WriteHelp() {
    Write("index.html",
          Page("Hilfe", "<h2>Hilfe</h2>\r\n<p>Willkommen in der Hilfe.</p>\r\n"
                        "<ul class=\"nav\"><li><a href=\"a.html\">Anfang</a></li>"
                        "<li><a href=\"sub/index.html\">Unterteil</a></li>"
                        "<li><a href=\"b.html#mitte\">Langer Teil</a></li>"
                        "<li><a href=\"a.html\">noch einmal</a></li>"
                        "<li><a href=\"mailto:info@example.org\">Post</a></li></ul>"));
    Write("a.html", Page("Anfang (Titel)",
                         "<h2>Anfang</h2>\r\n<p>Weiter geht es im <a href=\"b.html\">langen "
                         "Teil</a>.</p>\r\n<p class=\"nav\"><a href=\"index.html\">zur\xC3\xBC"
                         "ck zur \xC3\x9C"
                         "bersicht</a></p>"));
    Write("sub/index.html", Page("Unterteil", "<h2>Unterteil</h2>\r\n<p>Zwei Schritte.</p>\r\n<ol>"
                                              "<li><a href=\"y.html\">Schritt Y</a></li>"
                                              "<li><a href=\"x.html\">Schritt X</a></li>"
                                              "<li><a href=\"../a.html\">Anfang</a></li></ol>"));
    Write("sub/x.html", Page("Schritt X", "<h2>Schritt X</h2>\r\n<p>Text von X.</p>"));
    Write("sub/y.html", Page("Schritt Y", "<h3>Schritt Y</h3>\r\n<p>Text von Y.</p>"));
    std::string paragraphs;
    for (int i = 1; i <= 120; ++i)
      paragraphs += "<p>Absatz " + std::to_string(i) + " des langen Teils.</p>\r\n";
    Write("b.html",
          Page("Langer Teil", "<h2>Langer Teil</h2>\r\n<a name=\"mitte\"></a>" + paragraphs));
    Write("z.html", Page("Vergessen", "<p>Diese Seite verlinkt niemand.</p>"));
  }
};

TEST_F(ManualPdfTest, ChaptersFollowTheOverviewsLinks) {
  WriteHelp();
  std::vector<TManualChapter> chapters;
  std::string error;
  ASSERT_TRUE(ManualChapters(Help(), chapters, error)) << error;
  std::vector<std::string> seen;
  for (const TManualChapter& c : chapters) seen.push_back(c.number + " " + c.title + " " + c.page);
  EXPECT_EQ(seen, (std::vector<std::string>{"1 Anfang a.html", "2 Unterteil sub/index.html",
                                            "2.1 Schritt Y sub/y.html", "2.2 Schritt X sub/x.html",
                                            "3 Langer Teil b.html", "4 Vergessen z.html"}));
}

TEST_F(ManualPdfTest, TheContentsNameThePageOfEveryChapter) {
  if (!PdfToTextAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  WriteHelp();
  const std::string pdf = dir.File("Anleitung.pdf");
  std::string error;
  ASSERT_TRUE(WriteManualPdf(Help(), pdf, error)) << error;
  EXPECT_FALSE(std::filesystem::exists(pdf + ".tmp"));
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_GE(pages.size(), 7u);

  // The title page carries the overview's text, not its list of pages.
  const std::string title = Words(pages[0]);
  EXPECT_NE(title.find("Tessaro Anleitung"), std::string::npos) << title;
  EXPECT_NE(title.find("Willkommen in der Hilfe."), std::string::npos) << title;
  EXPECT_EQ(title.find("noch einmal"), std::string::npos) << title;

  // The contents: every chapter once, with the page its heading stands on.
  const std::string contents = pages[1];
  EXPECT_NE(contents.find("Inhalt"), std::string::npos);
  const std::regex row("^\\s*(\\d+(\\.\\d+)?)\\s+(\\S.*\\S)\\s+(\\d+)\\s*$");
  std::vector<std::string> listed;
  size_t from = 0;
  while (from < contents.size()) {
    size_t end = contents.find('\n', from);
    if (end == std::string::npos) end = contents.size();
    const std::string line = contents.substr(from, end - from);
    from = end + 1;
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    const std::string heading = m[1].str() + " " + m[3].str();
    listed.push_back(heading);
    const size_t page = std::stoul(m[4].str());
    ASSERT_GE(page, 3u) << line;
    ASSERT_LE(page, pages.size()) << line;
    EXPECT_NE(Words(pages[page - 1]).find(heading), std::string::npos)
        << heading << " is not on page " << page;
    EXPECT_NE(pages[page - 1].find("Seite " + std::to_string(page)), std::string::npos) << page;
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"1 Anfang", "2 Unterteil", "2.1 Schritt Y",
                                              "2.2 Schritt X", "3 Langer Teil", "4 Vergessen"}));

  // The screen's way back is left out; a link in the text names its chapter.
  std::string all;
  for (const std::string& p : pages) all += Words(p) + " ";
  EXPECT_EQ(all.find("zur\xC3\xBC"
                     "ck zur"),
            std::string::npos);
  EXPECT_NE(all.find("im langen Teil (Kapitel 3)."), std::string::npos);
  EXPECT_NE(all.find("Absatz 120 des langen Teils."), std::string::npos);
}

TEST_F(ManualPdfTest, ABrokenLinkMakesNoManual) {
  struct TCase {
    const char* link;
    const char* said;
  } cases[] = {{"fehlt.html", "index.html: the link \"fehlt.html\" leads to a missing page"},
               {"../draussen.html", "index.html: the link \"../draussen.html\" leads out of"}};
  for (const TCase& c : cases) {
    WriteHelp();
    Write("index.html", Page("Hilfe", std::string("<p><a href=\"") + c.link + "\">x</a></p>"));
    const std::string pdf = dir.File("Anleitung.pdf");
    WriteAllBytes(pdf, "the manual of the last build");
    std::string error;
    EXPECT_FALSE(WriteManualPdf(Help(), pdf, error)) << c.link;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(ReadAllBytes(pdf), "the manual of the last build") << c.link;
  }
  // A folder without its overview.
  const std::string alone = dir.Dir() + "alone/";
  PfMakeFolders(alone);
  WriteAllBytes(alone + "z.html", Page("Vergessen", "<p>Nur diese Seite.</p>"));
  std::string error;
  std::vector<TManualChapter> chapters;
  EXPECT_FALSE(ManualChapters(alone, chapters, error));
  EXPECT_NE(error.find("no index.html"), std::string::npos) << error;
}

}  // namespace
