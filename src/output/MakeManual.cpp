// MakeManual: our build tool that makes the manual from the help pages (output/ManualPdfUnit.h).
//
//   MakeManual <help folder> <PDF file>
//
// Runs without a display (Qt's offscreen platform unless another is named).
#include <cstdio>
#include <string>

#include <QGuiApplication>

#include "output/ManualPdfUnit.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: MakeManual <help folder> <PDF file>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::string error;
  if (!WriteManualPdf(argv[1], argv[2], error)) {
    std::fprintf(stderr, "MakeManual: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
