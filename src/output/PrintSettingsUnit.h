#pragma once
// The print settings every printout shares, for the run. The preview flag is also a
// per-user setting: the login sets it from the user's record and the main window stores it
// when the user changes it; this object is its one place in memory.

#include <string>

struct TPrintSettings {
  bool preview = true;             // show the preview before printing
  bool landscape = false;
  std::string printerName;         // empty: the default printer
  bool printerChosenInRun = false;  // the user confirmed the print selection in this run
  // The per-user "PrinterDialog" (the login sets it): 0 never offer the print selection
  // before a receipt, 1 until a printer was chosen in this run, 2 always.
  int printerDialog = 1;
  // "in Datei" of a list's print selection: the list printed next goes into this
  // spreadsheet file. Only while that selection lives (TPrintSelection), and once.
  bool printToFile = false;
  std::string targetFile;
};

TPrintSettings& PrintSettings();
// Back to the start of a run (tests).
void ResetPrintSettings();
