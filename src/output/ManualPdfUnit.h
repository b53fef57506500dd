#pragma once
// The manual "Anleitung_TESSARO.pdf": one PDF made at build time (the tool MakeManual) from
// the program's help pages, so the manual and the help never say different things. A title
// page with the overview's own text, the contents with the page of every chapter, then the
// help pages, each chapter on a page of its own.
//
// The order is the help's own: the chapters are the pages that the overview "index.html"
// links to, in the order of its links; a chapter that is the overview of a folder of its own
// ("transfer/index.html") brings the pages of that folder it links to as its sections. A page
// that no overview reaches follows at the end, so none is left out. Parts of a page marked
// class="nav" (the links from page to page, the overview's list of pages) are for the screen
// only; a link in a page's text names the chapter it leads to.
//
// Needs a QGuiApplication (the fonts). Pictures in the pages are not carried over.

#include <string>
#include <vector>

struct TManualChapter {
  std::string page;    // below the help folder, "/" between folders: "transfer/issue.html"
  std::string title;   // the page's first heading, else its <title>; Windows-1252
  std::string number;  // "3", or "6.2" for a section
};

// The chapters of the manual made from the help folder. False, with `error` naming the page
// and the link, when a page links to a page that is not there or leads out of the folder, or
// when the folder has no overview.
bool ManualChapters(const std::string& helpFolder, std::vector<TManualChapter>& chapters,
                    std::string& error);

// Writes the manual of the help folder to `pdfFile`, through a temporary file beside it, so a
// failed run never leaves a half-written manual. False with `error` saying why.
bool WriteManualPdf(const std::string& helpFolder, const std::string& pdfFile, std::string& error);
