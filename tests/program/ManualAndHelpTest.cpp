// The manual and the help pages as the program ships and shows them: the build puts the
// manual made from the German help pages beside the program, and "Hilfe | Anleitung als
// PDF-Datei" opens it; every German page has its English page, the two languages link the same
// pages, and every page is reached from the overview; an English user gets the English pages
// on the help page, in the issue-and-return view's help panel and in the import dialog, and
// the German ones when the English folder is missing.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/CommandNames.h"
#include "app/ListingFrameUnit.h"
#include "app/ManualUnit.h"
#include "automation/ClicksScenario.h"
#include "basic/ParamsUnit.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "data/UnitTR100.h"
#include "import/widgets/FixedImportForm.h"
#include "output/AWebBrowserUnit.h"
#include "output/ManualPdfUnit.h"
#include "program/ProgramWindowsSupport.h"
#include "support/TestSupport.h"
#include "views/FrameKeysUnit.h"
#include "views/FrameTransferUnit.h"

namespace fs = std::filesystem;

namespace {

const std::string kHelp = std::string(TESSARO_RESOURCE_DIR) + "/Help/";

// The pages of a language's folder, by their paths below it.
std::set<std::string> PagesOf(const std::string& language) {
  std::set<std::string> pages;
  const fs::path root = kHelp + language;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".html")
      pages.insert(fs::relative(entry.path(), root).generic_string());
  return pages;
}

// The local pages a page links to, as paths below its language's folder, in order.
std::vector<std::string> LinksOf(const std::string& language, const std::string& page) {
  const std::string html = ReadAllBytes(kHelp + language + "/" + page);
  const std::string folder = fs::path(page).parent_path().generic_string();
  std::vector<std::string> links;
  const std::regex href("href=\"([^\":#]+\\.html)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator();
       ++it)
    links.push_back((fs::path(folder) / (*it)[1].str()).lexically_normal().generic_string());
  return links;
}

// The text of a PDF as pdftotext reads it (UTF-8), empty when it cannot be read.
std::string PdfText(const std::string& file) {
  QProcess reader;
  reader.start("pdftotext", {QString::fromStdString(file), "-"});
  if (!reader.waitForFinished(30000) || reader.exitCode() != 0) return {};
  return std::regex_replace(reader.readAllStandardOutput().toStdString(), std::regex("\\s+"), " ");
}

TEST(HelpPages, EveryGermanPageHasItsEnglishPageWithTheSameLinks) {
  const std::set<std::string> german = PagesOf("de");
  ASSERT_GE(german.size(), 25u);
  EXPECT_EQ(PagesOf("en"), german);
  for (const std::string& page : german) {
    const std::string de = ReadAllBytes(kHelp + "de/" + page);
    const std::string en = ReadAllBytes(kHelp + "en/" + page);
    EXPECT_NE(de.find("<html lang=\"de\">"), std::string::npos) << page;
    EXPECT_NE(en.find("<html lang=\"en\">"), std::string::npos) << page;
    EXPECT_NE(en, de) << page << " is not translated";
    EXPECT_EQ(LinksOf("en", page), LinksOf("de", page)) << page;
  }
  // New pages are the ones a newcomer looked for and did not find.
  for (const char* page : {"remember.html", "backup.html", "user.html", "signature.html"})
    EXPECT_TRUE(german.count(page)) << page;
}

// Both folders make a manual: every link leads to a page that is there, and every page is
// a chapter reached from the overview, the transfer pages from theirs.
TEST(HelpPages, EveryPageIsReachedFromTheOverview) {
  for (const char* language : {"de", "en"}) {
    std::vector<TManualChapter> chapters;
    std::string error;
    ASSERT_TRUE(ManualChapters(kHelp + language, chapters, error)) << language << ": " << error;
    std::set<std::string> pages = PagesOf(language);
    pages.erase("index.html");
    EXPECT_EQ(chapters.size(), pages.size()) << language;
    const std::vector<std::string> overview = LinksOf(language, "index.html");
    for (const TManualChapter& c : chapters) {
      const std::string up =
          c.page.find('/') == std::string::npos || c.page.ends_with("/index.html")
              ? "index.html"
              : c.page.substr(0, c.page.find('/')) + "/index.html";
      const std::vector<std::string> links = LinksOf(language, up);
      EXPECT_NE(std::find(links.begin(), links.end(), c.page), links.end())
          << language << ": " << c.page << " is not linked from " << up;
    }
  }
}

// The manual beside the program is the one made from today's German pages: its contents name
// every chapter, in the help's order.
TEST(Manual, TheBuildPutsItBesideTheProgram) {
  const std::string manual = TESSARO_MANUAL_FILE;
  ASSERT_TRUE(fs::is_regular_file(manual)) << manual;
  EXPECT_EQ(fs::path(manual).filename().string(), CoreText(44));
  EXPECT_EQ(ReadAllBytes(manual).substr(0, 5), "%PDF-");
  EXPECT_EQ(ReadAllBytes(GetProgramFolder() + "Anleitung_TESSARO.pdf"), ReadAllBytes(manual))
      << "the tests' program folder holds the same manual";
  if (QProcess::execute("pdftotext", {"-v"}) < 0) GTEST_SKIP() << "pdftotext is not installed";
  std::vector<TManualChapter> chapters;
  std::string error;
  ASSERT_TRUE(ManualChapters(kHelp + "de", chapters, error)) << error;
  const std::string text = PdfText(manual);
  size_t at = text.find("Inhalt");
  ASSERT_NE(at, std::string::npos);
  for (const TManualChapter& c : chapters) {
    const std::string entry = c.number + " " + ToQString(c.title).toStdString();
    const size_t found = text.find(entry, at);
    EXPECT_NE(found, std::string::npos) << entry << " is missing or out of order";
    if (found != std::string::npos) at = found;
  }
}

// A key and a person, so that the keys page has a key to click.
struct THelpWorld {
  int32_t key = 0;
  void operator()(TStoreMaker& maker) {
    key = maker.db.NewNamedRecord(icKey, "Haupteingang", "");
    maker.db.SetField(key, fkStock, "1");
    maker.db.SetField(key, fkTotal, "1");
    maker.db.NewNamedRecord(icPerson, "Berg, Udo", "");
    ASSERT_TRUE(maker.db.Commit());
  }
};

struct ManualAndHelpWindow : ::testing::Test {
  TShippedLanguage shipped;
  THelpWorld world;
  std::unique_ptr<TLoggedInWindow> window;
  void SetUp() override {
    window = std::make_unique<TLoggedInWindow>(std::ref(world));
    form().resize(1000, 700);
    form().show();
    hand::Settle();
  }
  void TearDown() override {
    ClearDialogDrivers();
    SetDocumentOpener(nullptr);
    window.reset();
  }
  TTessaroForm& form() { return *window->form; }
  void Press(Qt::Key key) {
    form().activateWindow();
    hand::Settle();
    QTest::keyClick(&form(), key);
    hand::Settle();
  }
};

TEST_F(ManualAndHelpWindow, TheHelpMenuOpensTheManual) {
  std::vector<std::string> opened;
  SetDocumentOpener([&](const std::string& file) {
    opened.push_back(file);
    return true;
  });
  ASSERT_TRUE(hand::ChooseMenuEntry(form().MainMenu1, form().Menu("Help1"),
                                    form().MenuItem(kMenuHelpPDF1)));
  EXPECT_EQ(opened, (std::vector<std::string>{GetProgramFolder() + "Anleitung_TESSARO.pdf"}));
  EXPECT_EQ(window->env.ui.AllText(), "") << "nothing was missing";
}

TEST_F(ManualAndHelpWindow, AnEnglishUserGetsTheEnglishPagesAndGermanWithoutThem) {
  fs::copy(kHelp, window->env.Prog() + "Help", fs::copy_options::recursive);
  TTessaroForm& f = form();
  auto* keys = f.PageControl->widget(pgKeys)->findChild<TFrameKeys*>();
  ASSERT_NE(keys, nullptr);
  // F1 on the keys page, with the key clicked in the list; the help page says what it shows.
  auto keysHelp = [&](const std::string& language) {
    EXPECT_TRUE(hand::ClickTab(f, pgKeys)) << language;
    TListingFrame* list = keys->ListingFrame;
    EXPECT_TRUE(hand::ClickRow(list->ListBox, list->Model->index(list->Model->RowOfId(world.key))));
    Press(Qt::Key_F1);
    EXPECT_EQ(f.PageControl->currentIndex(), pgHelp) << language;
    EXPECT_EQ(f.HelpAddress(), "file://" + window->env.Prog() + "Help/" + language + "/key.html");
    return f.HelpBrowser ? f.HelpBrowser->toPlainText().toStdString() : std::string();
  };

  // A page on the screen follows a switch of the language at once.
  EXPECT_NE(keysHelp("de").find("Einen Schl\xC3\xBCssel anlegen"), std::string::npos);
  ChooseLanguage(f, "English");
  ASSERT_NE(f.HelpBrowser, nullptr);
  EXPECT_EQ(f.HelpBrowser->source().toLocalFile().toStdString(),
            window->env.Prog() + "Help/en/key.html");
  EXPECT_NE(f.HelpBrowser->toPlainText().indexOf("Creating a key"), -1);
  EXPECT_EQ(f.HelpAddress(), "file://" + window->env.Prog() + "Help/en/key.html");
  EXPECT_NE(keysHelp("en").find("Creating a key"), std::string::npos);
  // The issue-and-return view's help panel: "Return" there only says where a return starts,
  // and shows its page.
  ASSERT_TRUE(hand::ClickTab(f, pgIssueReturn));
  TFrameTransfer* transfer = FrameTransfer();
  ASSERT_NE(transfer, nullptr);
  ASSERT_TRUE(hand::Click(transfer->ReturnBtn));
  ASSERT_NE(transfer->HelpBrowser, nullptr);
  EXPECT_EQ(transfer->HelpBrowser->source().toLocalFile().toStdString(),
            window->env.Prog() + "Help/en/transfer/return.html");
  EXPECT_NE(transfer->HelpBrowser->toPlainText().indexOf("A person gives keys back."), -1);
  ChooseLanguage(f, "Deutsch (German)");
  EXPECT_EQ(transfer->HelpBrowser->source().toLocalFile().toStdString(),
            window->env.Prog() + "Help/de/transfer/return.html");
  ChooseLanguage(f, "English");
  EXPECT_EQ(transfer->HelpBrowser->source().toLocalFile().toStdString(),
            window->env.Prog() + "Help/en/transfer/return.html");
  // The key import's help beside its table.
  std::string importHelp;
  QueueDialogDriver([&](QDialog& dialog) {
    if (auto* import = dynamic_cast<TFixedImportForm*>(&dialog))
      importHelp = import->HelpView->toPlainText().toStdString();
    dialog.reject();
  });
  ASSERT_TRUE(hand::ChooseMenuEntry(f.MainMenu1, f.Menu("File1"), f.MenuItem(kMenuImportKeys1),
                                    f.Menu("Import1")));
  EXPECT_NE(importHelp.find("Open CSV file"), std::string::npos) << importHelp;

  // Without an English folder the German pages stand in.
  fs::remove_all(window->env.Prog() + "Help/en");
  ChooseLanguage(f, "Deutsch (German)");
  ChooseLanguage(f, "English");
  EXPECT_NE(keysHelp("de").find("Einen Schl\xC3\xBCssel anlegen"), std::string::npos);
}

}  // namespace
