/*
 * Builds the print selection dialogs and turns their answers into print settings. Views queue
 * options with AddPrintChoice into a shared static list. RunPrintSelect copies and clears that
 * list, then shows TPrintSelectForm with one radio button per option and the field check list. On
 * OK it writes preview, landscape, printer, copy count and field ticks back. The result is a
 * TPrintSelection whose lifetime scopes a file target: Answered redirects the spreadsheet target
 * or opens a PDF job file scope, and its destructor restores the earlier target. TPdfPageForm
 * edits a printer's paper size.
 */
#include "output/PrintSelectUnit.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "basic/BasicsUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "output/PrintSettingsUnit.h"
#include "output/PrinterServicesUnit.h"

const TMLStringList* PrintSelectTexts() {
  // Built once on first use and kept for the process; PrintSelectText looks up entries 1 to 5 by
  // number.
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("PrintSelectUnit", 0);
    t->Add255Obj("nur der angezeigte Datensatz", 1);
    t->Add255Obj("die in der Liste angezeigten Datens\xE4tze", 2);
    t->Add255Obj("kein Drucker verf\xFCgbar", 3);
    t->Add255Obj("In eine Datei drucken", 4);
    t->Add255Obj("Schl\xFCssel am Bund:", 5);
    return t;
  }();
  return table;
}

namespace {

constexpr int kFirstOptionTop = 24;
constexpr int kOptionStep = 24;
constexpr int kOptionLeft = 12;
constexpr int kOptionWidth = 280;
// Codes keep their low 10 bits, both when queued and when read back from a button.
constexpr int kCodeMask = 0x3FF;

// nextTop only grows as options are queued; RunPrintSelect reads the start value as "no option
// queued".
struct TChoices {
  std::vector<TPrintChoice> list;
  int nextTop = kFirstOptionTop;
};

TChoices& Choices() {
  static TChoices choices;
  return choices;
}

}  // namespace

std::string PrintSelectText(int number) { return GetMLText(PrintSelectTexts(), number); }

// Resets both the list and nextTop, so the next dialog with nothing queued gets the two default
// options.
void ClearPrintChoices() { Choices() = TChoices(); }

void AddPrintChoice(const std::string& caption, int code, bool enabled, bool checked,
                    bool showsFields, bool form) {
  Choices().list.push_back({caption, code & kCodeMask, enabled, checked, showsFields, form});
  Choices().nextTop += kOptionStep;
}

const std::vector<TPrintChoice>& PrintChoices() { return Choices().list; }

// ---------------------------------------------------------------------------------------

void FillPrintersCombo(QComboBox* combo, QLineEdit* copies, const std::string& noPrinterText) {
  // Without printers, the given text is the only entry, and the combo and copies field are
  // disabled; TakePrinterChoice reads that disabled state as "no printer". Otherwise each entry
  // carries its device name as data, and the chosen printer is preselected, or the first entry
  // when it is not listed.
  combo->clear();
  const std::vector<TPrinterDevice> printers = PrinterDevices();
  const bool any = !printers.empty();
  combo->setEnabled(any);
  if (copies) copies->setEnabled(any);
  if (!any) {
    combo->addItem(ToQString(noPrinterText));
    return;
  }
  const std::string chosen = ChosenPrinter();
  int selected = 0;
  for (const TPrinterDevice& p : printers) {
    if (p.device == chosen) selected = combo->count();
    combo->addItem(ToQString(p.Caption()), ToQString(p.device));
  }
  combo->setCurrentIndex(selected);
}

int TakePrinterChoice(QComboBox* combo, QLineEdit* copies) {
  // No printer: one copy, and nothing is stored.
  if (!combo->isEnabled()) return 1;
  std::string name;
  // The device name held as item data, not the caption, becomes the printer name.
  if (combo->currentIndex() >= 0) name = FromQString(combo->currentData().toString());
  if (!name.empty()) PrintSettings().printerName = name;
  int32_t count = 0;
  // An empty, non-numeric or below-1 entry counts as 1, and 1 is written back to the field.
  if (!copies || !TryStrToInt(FromQString(copies->text().trimmed()), count) || count < 1) {
    count = 1;
    if (copies) copies->setText(QStringLiteral("1"));
  }
  // The copy count goes to the device of the selected name, else of the chosen printer; without a
  // device only the count is returned.
  if (QPrinter* device = PrinterServices().Device(name.empty() ? ChosenPrinter() : name))
    device->setCopyCount(count);
  return count;
}

// ---------------------------------------------------------------------------------------

TPrintSelectForm::TPrintSelectForm(QWidget* parent) : QDialog(parent) {
  // Stacks the option box (filled later by AddOptions), the field list, the printer box and the
  // buttons vertically. The printer list and the preview and landscape ticks come from the shared
  // settings. TranslateForm runs last, so every caption exists when it is translated.
  setObjectName(QStringLiteral("PrintSelectForm"));
  setWindowTitle(ToQString("Stammdaten drucken"));

  WhatBox = new QGroupBox(ToQString(" Welche Datens\xE4tze drucken? "), this);
  WhatBox->setObjectName(QStringLiteral("WhatBox"));

  Box1 = new QGroupBox(ToQString(" Zu druckende Felder "), this);
  Box1->setObjectName(QStringLiteral("Box1"));
  FieldsCheckListBox = new QListWidget(Box1);
  FieldsCheckListBox->setObjectName(QStringLiteral("FieldsCheckListBox"));
  auto* fieldsLayout = new QVBoxLayout(Box1);
  fieldsLayout->addWidget(FieldsCheckListBox);

  Box2 = new QGroupBox(this);
  Box2->setObjectName(QStringLiteral("Box2"));
  PrintersCombo = new QComboBox(Box2);
  PrintersCombo->setObjectName(QStringLiteral("PrintersCombo"));
  PrinterSettingsBtn = new QPushButton(ToQString("Eigenschaften"), Box2);
  PrinterSettingsBtn->setObjectName(QStringLiteral("PrinterSettingsBtn"));
  Label1 = new QLabel(ToQString("Kopien"), Box2);
  CopiesEd = new QLineEdit(QStringLiteral("1"), Box2);
  CopiesEd->setObjectName(QStringLiteral("CopiesEd"));
  CopiesEd->setMaximumWidth(50);
  PreviewCheck = new QCheckBox(ToQString("Druckvorschau anzeigen"), Box2);
  PreviewCheck->setObjectName(QStringLiteral("PreviewCheck"));
  QuerCheck = new QCheckBox(ToQString("Quer"), Box2);
  QuerCheck->setObjectName(QStringLiteral("QuerCheck"));
  ToFileCheck = new QCheckBox(ToQString("in Datei"), Box2);
  ToFileCheck->setObjectName(QStringLiteral("ToFileCheck"));
  auto* grid = new QGridLayout(Box2);
  grid->addWidget(PrintersCombo, 0, 0, 1, 3);
  grid->addWidget(PrinterSettingsBtn, 0, 3);
  grid->addWidget(Label1, 1, 0);
  grid->addWidget(CopiesEd, 1, 1);
  auto* checks = new QHBoxLayout;
  checks->addWidget(PreviewCheck);
  checks->addWidget(QuerCheck);
  checks->addWidget(ToFileCheck);
  checks->addStretch(1);
  grid->addLayout(checks, 2, 0, 1, 4);
  grid->setColumnStretch(2, 1);

  Box3 = new QWidget(this);
  Box3->setObjectName(QStringLiteral("Box3"));
  OkBtn = new QPushButton(ToQString("OK"), Box3);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  EscBtn = new QPushButton(ToQString("Abbrechen"), Box3);
  EscBtn->setObjectName(QStringLiteral("EscBtn"));
  auto* buttons = new QHBoxLayout(Box3);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(EscBtn);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(16);
  layout->addWidget(WhatBox);
  layout->addWidget(Box1, 1);
  layout->addWidget(Box2);
  layout->addWidget(Box3);
  // A fixed size follows the layout's size hint, so the dialog resizes itself when the field box
  // is shown or hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(PrinterSettingsBtn, &QPushButton::clicked, this, [this] {
    // With the combo disabled (no printer) the button does nothing; the properties call gets the
    // combo's entry index.
    if (PrintersCombo->isEnabled()) ShowPrinterProperties(this, PrintersCombo->currentIndex());
  });

  FillPrintersCombo(PrintersCombo, CopiesEd, PrintSelectText(3));
  PreviewCheck->setChecked(PrintSettings().preview);
  QuerCheck->setChecked(PrintSettings().landscape);
  TranslateForm(this);
}

void TPrintSelectForm::AddOptions(bool withFields) {
  // Buttons are placed by hand inside WhatBox, one every 24 pixels starting at 24, so the box
  // height follows from the count: 3 options give 24 + 72 + 4 = 100 pixels. Each call appends
  // buttons for the queued list.
  hasFields_ = withFields;
  int width = kOptionWidth;
  for (const TPrintChoice& choice : PrintChoices()) {
    auto* button = new QRadioButton(ToQString(choice.caption), WhatBox);
    button->setObjectName(QStringLiteral("Option%1").arg(choice.code));
    button->setProperty("code", choice.code);
    button->setProperty("showsFields", choice.showsFields);
    // A caption wider than the usual width (a holder's name) widens the box, never cut.
    width = std::max(width, button->sizeHint().width());
    button->move(kOptionLeft, kFirstOptionTop + kOptionStep * static_cast<int>(Options.size()));
    button->setEnabled(choice.enabled);
    button->setChecked(choice.checked);
    // The captions are the views' own texts, translated by them.
    SetNoTranslate(button);
    // Any toggle refreshes the field box; both the button losing the check and the one gaining it
    // fire.
    connect(button, &QRadioButton::toggled, this, [this] { UpdateFieldsBox(); });
    Options.push_back(button);
  }
  // Every button takes the widest caption's width, and the box adds 12 pixels on each side.
  for (QRadioButton* b : Options) b->resize(width, kOptionStep - 2);
  WhatBox->setFixedSize(kOptionLeft * 2 + width,
                        kFirstOptionTop + kOptionStep * static_cast<int>(Options.size()) + 4);
  UpdateFieldsBox();
}

void TPrintSelectForm::UpdateFieldsBox() {
  // The field box shows only when the dialog has fields and the checked option shows fields; with
  // no option checked it stays hidden.
  bool show = false;
  for (QRadioButton* b : Options)
    if (b->isChecked()) show = b->property("showsFields").toBool();
  Box1->setVisible(hasFields_ && show);
}

std::string TPrintSelectForm::AskTargetFile() {
  // Uses Qt's own dialog, not the platform's, and suggests the .xls suffix. Cancel or an empty
  // selection returns an empty name, which RunPrintSelect treats as cancelled.
  QFileDialog dialog(this, ToQString(PrintSelectText(4)));
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("xls"));
  dialog.setNameFilter(QStringLiteral("Excel (*.xls)"));
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return FromQString(dialog.selectedFiles().first());
}

// ---------------------------------------------------------------------------------------

TPdfPageForm::TPdfPageForm(QWidget* parent) : QDialog(parent) {
  // Offers five common paper sizes; each entry holds the size id as data, which ShowPage and Apply
  // match against the printer.
  setObjectName(QStringLiteral("PdfPageForm"));
  setWindowTitle(ToQString("Eigenschaften"));
  PaperLabel = new QLabel(ToQString("Papierformat"), this);
  PaperLabel->setObjectName(QStringLiteral("PaperLabel"));
  PaperCombo = new QComboBox(this);
  PaperCombo->setObjectName(QStringLiteral("PaperCombo"));
  PaperLabel->setBuddy(PaperCombo);
  for (const QPageSize::PageSizeId id :
       {QPageSize::A4, QPageSize::A5, QPageSize::A3, QPageSize::Letter, QPageSize::Legal})
    PaperCombo->addItem(QPageSize::name(id), static_cast<int>(id));
  OkBtn = new QPushButton(ToQString("OK"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  EscBtn = new QPushButton(ToQString("Abbrechen"), this);
  EscBtn->setObjectName(QStringLiteral("EscBtn"));
  auto* row = new QHBoxLayout;
  row->addWidget(PaperLabel);
  row->addWidget(PaperCombo, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(EscBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addSpacing(12);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
}

void TPdfPageForm::ShowPage(const QPrinter& printer) {
  const QPageSize size = printer.pageLayout().pageSize();
  int index = PaperCombo->findData(static_cast<int>(size.id()));
  // A printer size not in the list is appended, so the current size can still be shown and kept.
  if (index < 0) {
    PaperCombo->addItem(size.name(), static_cast<int>(size.id()));
    index = PaperCombo->count() - 1;
  }
  PaperCombo->setCurrentIndex(index);
}

void TPdfPageForm::Apply(QPrinter& printer) const {
  const auto id = static_cast<QPageSize::PageSizeId>(PaperCombo->currentData().toInt());
  // Only a changed size is set, so accepting without a change leaves the printer's page layout as
  // it was.
  if (id != printer.pageLayout().pageSize().id()) printer.setPageSize(QPageSize(id));
}

// ---------------------------------------------------------------------------------------

namespace {

// The dialog for a list (`form` false: "in Datei" writes a spreadsheet, unless the option
// chosen prints a form) or for a form (a receipt or sheet: "in Datei" writes a PDF file).
TPrintSelection RunPrintSelect(TPrintFields& fields, int& code, bool form) {
  // Nothing queued since the last clear: two default options are added, the second one checked,
  // both showing fields.
  if (Choices().nextTop < kFirstOptionTop + 1) {
    AddPrintChoice(PrintSelectText(1), 0, true, false, true);
    AddPrintChoice(PrintSelectText(2), 1, true, true, true);
  }
  TPrintSelectForm dialog;
  for (const TPrintField& f : fields) {
    auto* item = new QListWidgetItem(ToQString(f.caption), dialog.FieldsCheckListBox);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(f.checked ? Qt::Checked : Qt::Unchecked);
  }
  if (!fields.empty()) {
    // As high as its entries, up to 12 rows; more scroll.
    QListWidget* list = dialog.FieldsCheckListBox;
    const int rows = std::min(list->count(), 12);
    // The height covers at most 12 rows of the first row's height, plus the frame and 4 pixels.
    list->setFixedHeight(rows * list->sizeHintForRow(0) + 2 * list->frameWidth() + 4);
  }
  dialog.AddOptions(!fields.empty());
  // The list is copied before the shared one is cleared, so each option's form flag can be read by
  // button index after the dialog. The clear happens even when the dialog is cancelled.
  const std::vector<TPrintChoice> choices = PrintChoices();
  ClearPrintChoices();

  // Cancel returns an empty selection and leaves the settings untouched.
  if (ExecModal(dialog) != QDialog::Accepted) return TPrintSelection();

  TPrintSettings& settings = PrintSettings();
  settings.printerChosenInRun = true;
  settings.preview = dialog.PreviewCheck->isChecked();
  settings.landscape = dialog.QuerCheck->isChecked();
  TakePrinterChoice(dialog.PrintersCombo, dialog.CopiesEd);
  // Ticks are copied back by position, only as far as both the list and the fields reach.
  for (int i = 0; i < dialog.FieldsCheckListBox->count() && i < static_cast<int>(fields.size());
       ++i)
    fields[static_cast<size_t>(i)].checked =
        dialog.FieldsCheckListBox->item(i)->checkState() == Qt::Checked;

  bool chosen = false;
  bool pdf = form;
  // Radio buttons sharing one parent allow a single check; its index maps back into the copied
  // choices for the form flag. A form dialog always writes PDF.
  for (size_t i = 0; i < dialog.Options.size(); ++i) {
    QRadioButton* b = dialog.Options[i];
    if (!b->isChecked()) continue;
    code = b->property("code").toInt() & kCodeMask;
    chosen = true;
    pdf = form || (i < choices.size() && choices[i].form);
  }
  // With no option checked, the result equals a cancel.
  if (!chosen) return TPrintSelection();
  std::string target;
  if (dialog.ToFileCheck->isChecked()) {
    // A cancelled file question cancels the whole selection.
    target = pdf ? AskPdfFileName("") : dialog.AskTargetFile();
    if (target.empty()) return TPrintSelection();
  }
  return TPrintSelection::Answered(target, pdf);
}

}  // namespace

TPrintSelection::TPrintSelection() = default;

// For printing without the dialog: a print answer that redirects no target.
TPrintSelection TPrintSelection::WithoutDialog() {
  TPrintSelection s;
  s.print_ = true;
  return s;
}

TPrintSelection TPrintSelection::Answered(const std::string& file, bool pdf) {
  TPrintSelection s;
  s.print_ = true;
  s.file_ = file;
  // Without a file the answer changes no target: a form question asked again after a
  // view's selection leaves the file named there for the printout it was named for.
  if (file.empty()) return s;
  // A file replaces both targets while the answer lives, the other kind as none.
  TPrintSettings& settings = PrintSettings();
  // The settings in force before the answer are saved here, and the destructor puts them back.
  s.holdsSheet_ = true;
  s.earlierPrintToFile_ = settings.printToFile;
  s.earlierTarget_ = settings.targetFile;
  // A spreadsheet answer turns printToFile on with the file as target. A PDF answer turns it off
  // with no target and opens the job file scope on the file; a spreadsheet gives the scope an
  // empty name.
  settings.printToFile = !pdf;
  settings.targetFile = pdf ? std::string() : file;
  s.pdf_ = std::make_unique<TJobFileScope>(pdf ? file : std::string());
  return s;
}

TPrintSelection::TPrintSelection(TPrintSelection&& other) noexcept
    : print_(other.print_),
      file_(std::move(other.file_)),
      holdsSheet_(other.holdsSheet_),
      earlierPrintToFile_(other.earlierPrintToFile_),
      earlierTarget_(std::move(other.earlierTarget_)),
      pdf_(std::move(other.pdf_)) {
  // The moved-from object gives up restoring, so only the last owner puts the settings back, and
  // only once.
  other.holdsSheet_ = false;
}

TPrintSelection::~TPrintSelection() {
  // The PDF file is finished (or its failure said) first, then the spreadsheet target
  // goes back to what was in force before.
  pdf_.reset();
  if (!holdsSheet_) return;
  PrintSettings().printToFile = earlierPrintToFile_;
  PrintSettings().targetFile = earlierTarget_;
}

TPrintSelection ExecutePrintSelect(TPrintFields& fields, int& code) {
  // List dialog: "in Datei" writes a spreadsheet unless the chosen option is a form.
  return RunPrintSelect(fields, code, false);
}

TPrintSelection PrintSelectSimple(const std::string& caption) {
  // Options queued before are dropped. The form dialog has one checked option and no field list,
  // and the code chosen is not passed on.
  ClearPrintChoices();
  AddPrintChoice(caption, 0, true, true, false);
  TPrintFields none;
  int code = 0;
  return RunPrintSelect(none, code, true);
}
