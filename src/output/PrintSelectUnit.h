#pragma once
// The print selection dialog ("Stammdaten drucken"): what a view's list printout prints.
// A view lists its options (ClearPrintChoices, AddPrintChoice: its own captions and codes),
// hands its column list to ExecutePrintSelect, writes the TAB print file for the chosen code
// and columns, and prints it with PrintStringGrid (output/PrintPreviewUnit.h). The dialog
// also takes the printer, the copies, the preview flag and landscape into the print
// settings.
//
// "in Datei" names the file of the printout that follows the dialog, and of that printout
// alone: the answer (TPrintSelection) keeps the file in force while it lives, and the view
// holds it until its printout is done. A list goes into a spreadsheet file, a form (a
// receipt, the stock-control sheet) into a PDF file, written at once without a preview.
//
// The options are module state, like the dialog's radio buttons were: a view clears them,
// adds its own, and ExecutePrintSelect removes them again in every case.

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QPushButton;
class QRadioButton;
class QWidget;

// One column of a list printout: its caption and whether it is printed.
struct TPrintField {
  std::string caption;
  bool checked = false;
  bool operator==(const TPrintField&) const = default;
};
using TPrintFields = std::vector<TPrintField>;

// The unit's texts: 1 "nur der angezeigte Datensatz", 2 "die in der Liste angezeigten
// Datensätze", 3 "kein Drucker verfügbar", 4 "In eine Datei drucken", 5 "Schlüssel am Bund:".
std::string PrintSelectText(int number);

// Removes every option; the next one is placed at the top again.
void ClearPrintChoices();
// An option: `code` 0..1023 is what ExecutePrintSelect reports when it is chosen;
// `showsFields` shows the column list while it is checked; `form`: it prints a form (a
// receipt, the stock-control sheet), so "in Datei" asks for a PDF file, not a spreadsheet.
void AddPrintChoice(const std::string& caption, int code, bool enabled, bool checked,
                    bool showsFields, bool form = false);
// The options added since the last clearing (tests, the dialog).
struct TPrintChoice {
  std::string caption;
  int code = 0;
  bool enabled = true;
  bool checked = false;
  bool showsFields = false;
  bool form = false;
};
const std::vector<TPrintChoice>& PrintChoices();

class TJobFileScope;

// The print selection's answer, for the printout that follows it: whether to print, and the
// file "in Datei" named. While the answer lives its file is the printouts' target (a PDF
// file takes every print job, one after the other; a spreadsheet file the next list
// printout), and no printout after it finds the file. Hold it in a variable until the
// printout is done: the answer used as a bool right away would end with that expression, so
// that use does not compile.
class TPrintSelection {
 public:
  TPrintSelection();  // not to print
  // To print without a question asked: an answer from a dialog further out stays in force.
  static TPrintSelection WithoutDialog();
  // To print, as a dialog answered: `file` is a PDF file (`pdf`) or a spreadsheet file, in
  // force while the answer lives. Without a file (empty) an answer further out stays in
  // force: a form question asked again after a view's selection is answered without one.
  static TPrintSelection Answered(const std::string& file, bool pdf);
  TPrintSelection(TPrintSelection&& other) noexcept;
  TPrintSelection& operator=(TPrintSelection&&) = delete;
  ~TPrintSelection();

  explicit operator bool() const& { return print_; }
  explicit operator bool() && = delete;
  // The file named ("" none).
  const std::string& File() const { return file_; }

 private:
  bool print_ = false;
  std::string file_;
  bool holdsSheet_ = false;  // put the spreadsheet target in force, gives back the earlier
  bool earlierPrintToFile_ = false;
  std::string earlierTarget_;
  std::unique_ptr<TJobFileScope> pdf_;
};

// The dialog, modal through ExecModal. Without options since the last clearing it offers
// the two standard ones (code 0 text 1, code 1 text 2 preselected, both with the columns).
// To print when confirmed with an option chosen and, with "in Datei", a file chosen (a PDF
// file for a form's option, else a spreadsheet file): `code` is the option's code, the
// fields' marks follow the column list, and the print settings take the preview flag,
// landscape and the printer with its copies. A cancelled save dialog: not to print. The
// options are removed afterwards in every case.
TPrintSelection ExecutePrintSelect(TPrintFields& fields, int& code);
// The dialog with the one option `caption` (code 0, preselected) and no columns, before a
// form (a receipt, the stock-control sheet): to print when confirmed (the printer, copies
// and flags taken as above); "in Datei" names a PDF file.
TPrintSelection PrintSelectSimple(const std::string& caption);

// ---------------------------------------------------------------------------------------
// Shared by the selection dialog and the preview.

// Fills the combo with the installed printers (data: the printer's name) and selects the
// printer printouts go to (ChosenPrinter: the chosen one, else the default printer, else
// the first). Without printers the combo shows `noPrinterText` and it and the copies field
// are disabled.
void FillPrintersCombo(QComboBox* combo, QLineEdit* copies, const std::string& noPrinterText);
// Takes the combo's printer as the chosen printer of the print settings and the copies as
// its copy count: the trimmed text as a number, anything below 1 (or no number) becomes 1
// and the field shows "1". Nothing while the combo is disabled. The copies taken.
int TakePrinterChoice(QComboBox* combo, QLineEdit* copies);

// The dialog itself (made per call of ExecutePrintSelect).
class TPrintSelectForm : public QDialog {
 public:
  explicit TPrintSelectForm(QWidget* parent = nullptr);

  QGroupBox* WhatBox;
  QGroupBox* Box1;
  QListWidget* FieldsCheckListBox;
  QGroupBox* Box2;
  QComboBox* PrintersCombo;
  QPushButton* PrinterSettingsBtn;
  QLabel* Label1;
  QLineEdit* CopiesEd;
  QCheckBox* PreviewCheck;
  QCheckBox* QuerCheck;
  QCheckBox* ToFileCheck;
  QWidget* Box3;
  QPushButton* OkBtn;
  QPushButton* EscBtn;
  std::vector<QRadioButton*> Options;  // in the order of PrintChoices(), code in "code"

  // The save dialog of "in Datei" (through ExecModal); empty when cancelled.
  std::string AskTargetFile();
  // One radio button per option of PrintChoices(); `withFields`: there is a column list.
  void AddOptions(bool withFields);

 private:
  void UpdateFieldsBox();
  void Arrange();
  bool hasFields_ = false;
};

// The properties of "PDF-Datei" ("Eigenschaften"): its paper size. Each printout asks for
// its own file and takes its orientation from "Quer", so neither is offered here.
class TPdfPageForm : public QDialog {
 public:
  explicit TPdfPageForm(QWidget* parent = nullptr);

  QLabel* PaperLabel;
  QComboBox* PaperCombo;  // data: the QPageSize::PageSizeId
  QPushButton* OkBtn;
  QPushButton* EscBtn;

  // Shows the printer's paper size (one not offered is added).
  void ShowPage(const QPrinter& printer);
  // Gives the printer the paper size chosen.
  void Apply(QPrinter& printer) const;
};

class TMLStringList;
// The unit's message table (its German texts by number), made on first use.
const TMLStringList* PrintSelectTexts();
