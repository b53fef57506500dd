#include "output/PrinterServicesUnit.h"

#include <map>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "basic/Cp1252.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "data/UnitTR100.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "platform/PlatformFiles.h"

std::string TPrinterDevice::Caption() const {
  return port.empty() ? device : device + " at " + port;
}

std::unique_ptr<IPrintCanvas> IPrinterServices::NewCanvas(const std::string& name,
                                                          bool landscape,
                                                          const std::string& jobTitle, bool job) {
  QPrinter* device = Device(name);
  if (!device) return nullptr;
  device->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  device->setDocName(ToQString(jobTitle));
  auto canvas = std::make_unique<TPainterCanvas>(*device, job);
  if (job && !canvas->Started()) return nullptr;
  return canvas;
}

bool IPrinterServices::EditOptions(QWidget* owner, const std::string& name) {
  QPrinter* device = Device(name);
  if (!device) return false;
  QPrintDialog dialog(device, owner);
  return ExecModal(dialog) == QDialog::Accepted;
}

namespace {

// The window the file question belongs to. Right after another modal window has closed (the
// print selection, the question before) no window is active yet: an ownerless question
// would open wherever the window manager puts it, behind a main window kept in front, and
// the name typed would go nowhere. The program's shown main window owns it then.
QWidget* FileQuestionOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

}  // namespace

std::string AskPdfFileName(const std::string& proposal) {
  QFileDialog dialog(FileQuestionOwner(), ToQString(PrintSelectText(4)));
  dialog.setObjectName(QStringLiteral("PdfSaveDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
  if (!proposal.empty()) dialog.selectFile(ToQString(proposal));
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  std::string name = FromQString(dialog.selectedFiles().first());
  // A name typed without its extension still becomes a PDF file that opens as one.
  if (name.size() < 4 || !AnsiSameText(name.substr(name.size() - 4), ".pdf")) name += ".pdf";
  return name;
}

std::unique_ptr<QPrinter> NewPdfPrinter(const std::string& fileName) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setPageSize(QPageSize(QPageSize::A4));
  if (!fileName.empty())
    printer->setOutputFileName(QFile::decodeName(QByteArray::fromStdString(PfOsPath(fileName))));
  return printer;
}

namespace {

TJobFileScope*& InnermostJobFile() {
  static TJobFileScope* innermost = nullptr;
  return innermost;
}

// A job in the job file: drawn with the file's painter, which stays active for the next
// job; a job broken off leaves the file short.
class TJobFileCanvas : public TPainterCanvas {
 public:
  TJobFileCanvas(TJobFileScope& file, QPrinter& printer, QPainter& painter)
      : TPainterCanvas(printer, painter), file_(file) {}
  void Abort() override {
    if (Started()) file_.Failed();
    TPainterCanvas::Abort();
  }

 private:
  TJobFileScope& file_;
};

// The print system's printers through Qt (CUPS), and the PDF file printer after them.
class TSystemPrinters : public IPrinterServices {
 public:
  std::vector<TPrinterDevice> Printers() override {
    std::vector<TPrinterDevice> list;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
      list.push_back({FromQString(info.makeAndModel()), FromQString(info.printerName()), ""});
    list.push_back({"PDF", kPdfPrinterName, ""});
    return list;
  }

  std::string DefaultPrinter() override { return FromQString(QPrinterInfo::defaultPrinterName()); }

  QPrinter* Device(const std::string& name) override {
    const auto it = devices_.find(name);
    if (it != devices_.end()) return it->second.get();
    if (name == kPdfPrinterName) {
      QPrinter* raw = (devices_[name] = NewPdfPrinter("")).get();
      return raw;
    }
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
      if (FromQString(info.printerName()) != name) continue;
      auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
      QPrinter* raw = printer.get();
      devices_[name] = std::move(printer);
      return raw;
    }
    return nullptr;
  }

  bool PrepareJob(const std::string& name) override {
    if (name != kPdfPrinterName) return true;
    QPrinter* device = Device(name);
    const std::string file = AskPdfFileName(FromQString(device->docName()));
    if (file.empty()) return false;
    device->setOutputFileName(QFile::decodeName(QByteArray::fromStdString(PfOsPath(file))));
    return true;
  }

  bool EditOptions(QWidget* owner, const std::string& name) override {
    QPrinter* device = Device(name);
    if (!device) return false;
    if (name == kPdfPrinterName) {
      // Each printout asks for its own file, and its orientation is its "Quer": the
      // properties of a PDF file are its paper size, and no field here goes unused.
      TPdfPageForm form(owner);
      form.ShowPage(*device);
      if (ExecModal(form) != QDialog::Accepted) return false;
      form.Apply(*device);
      return true;
    }
    QPrintDialog dialog(device, owner);
    const bool ok = ExecModal(dialog) == QDialog::Accepted;
    // The dialog lets the user pick another printer: its options then belong to that one.
    const std::string picked = FromQString(device->printerName());
    if (picked != name && !picked.empty()) {
      devices_[picked] = std::move(devices_[name]);
      devices_.erase(name);
    }
    return ok;
  }

 private:
  std::map<std::string, std::unique_ptr<QPrinter>> devices_;
};

struct TServicesState {
  IPrinterServices* installed = nullptr;
  int installedKnown = -1;  // PrinterInstalled: -1 not asked yet
};

TServicesState& State() {
  static TServicesState state;
  return state;
}

IPrinterServices& SystemPrinters() {
  static TSystemPrinters printers;
  return printers;
}

}  // namespace

IPrinterServices& PrinterServices() {
  return State().installed ? *State().installed : SystemPrinters();
}

IPrinterServices* SetPrinterServices(IPrinterServices* services) {
  IPrinterServices* previous = State().installed;
  State().installed = services;
  State().installedKnown = -1;
  return previous;
}

bool PrinterInstalled() {
  int& known = State().installedKnown;
  if (known < 0) known = PrinterServices().Printers().empty() ? 0 : 1;
  return known == 1;
}

std::vector<TPrinterDevice> PrinterDevices() {
  if (!PrinterInstalled()) return {};
  return PrinterServices().Printers();
}

bool PrinterExists(const std::string& name) {
  if (!PrinterInstalled() || name.empty()) return false;
  for (const TPrinterDevice& p : PrinterServices().Printers())
    if (AnsiSameText(p.device, name)) return true;
  return false;
}

std::string ChosenPrinter() {
  if (!PrinterInstalled()) return "";
  const std::vector<TPrinterDevice> printers = PrinterServices().Printers();
  if (printers.empty()) return "";
  auto find = [&printers](const std::string& name) -> std::string {
    for (const TPrinterDevice& p : printers)
      if (!name.empty() && AnsiSameText(p.device, name)) return p.device;
    return "";
  };
  const std::string& chosen = PrintSettings().printerName;
  // Nothing chosen yet: the print system's default printer is the one chosen.
  std::string name = find(chosen.empty() ? PrinterServices().DefaultPrinter() : chosen);
  if (!name.empty()) return name;
  // A chosen printer that is gone: the system's standard printer by its name, else the first.
  for (const TPrinterDevice& p : printers)
    if (p.device.find("Standard ") != std::string::npos) return p.device;
  return printers.front().device;
}

bool ShowPrinterProperties(QWidget* owner, int printerIndex) {
  const std::vector<TPrinterDevice> printers = PrinterDevices();
  if (printerIndex < 0 || printerIndex >= static_cast<int>(printers.size())) return false;
  return PrinterServices().EditOptions(owner, printers[printerIndex].device);
}

TJobFileScope::TJobFileScope(std::string fileName)
    : name_(std::move(fileName)), outer_(InnermostJobFile()) {
  InnermostJobFile() = this;
}

TJobFileScope::~TJobFileScope() {
  InnermostJobFile() = outer_;
  if (!painter_) {
    // Not one job came to write it: a file that could not even be started is said.
    if (failed_) UI().ShowMessage(TMsgKind::Error, CoreText(134) + "\r" + name_);
    return;
  }
  const bool ended = painter_->end();
  if (!ended || failed_ || printer_->printerState() == QPrinter::Error)
    UI().ShowMessage(TMsgKind::Error, CoreText(134) + "\r" + name_);
}

bool TJobFileScope::NextPage(bool landscape, const std::string& jobTitle, QPrinter*& printer,
                             QPainter*& painter) {
  if (name_.empty() || failed_) return false;
  const QPageLayout::Orientation orientation =
      landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  if (!painter_) {
    printer_ = NewPdfPrinter(name_);
    printer_->setPageOrientation(orientation);
    printer_->setDocName(ToQString(jobTitle));
    auto started = std::make_unique<QPainter>();
    if (!started->begin(printer_.get())) {
      failed_ = true;
      return false;
    }
    painter_ = std::move(started);
  } else {
    // A PDF file takes each page's orientation as it comes.
    printer_->setPageOrientation(orientation);
    if (!printer_->newPage()) {
      failed_ = true;
      return false;
    }
  }
  printer = printer_.get();
  painter = painter_.get();
  return true;
}

const std::string& JobFile() {
  static const std::string none;
  const TJobFileScope* scope = InnermostJobFile();
  return scope ? scope->File() : none;
}

TJobFileScope* JobFileScope() {
  TJobFileScope* scope = InnermostJobFile();
  return scope && !scope->File().empty() ? scope : nullptr;
}

QPrinter* JobDevice(const std::string& name, bool* cancelled) {
  QPrinter* device = PrinterServices().Device(name);
  if (!device) return nullptr;
  if (!PrinterServices().PrepareJob(name)) {
    if (cancelled) *cancelled = true;
    return nullptr;
  }
  return device;
}

std::unique_ptr<IPrintCanvas> NewJobCanvas(const std::string& name, bool landscape,
                                           const std::string& jobTitle, bool* cancelled) {
  if (TJobFileScope* file = JobFileScope()) {
    QPrinter* printer = nullptr;
    QPainter* painter = nullptr;
    if (!file->NextPage(landscape, jobTitle, printer, painter)) return nullptr;
    return std::make_unique<TJobFileCanvas>(*file, *printer, *painter);
  }
  // The title first: the PDF file printer proposes it as the file's name.
  if (QPrinter* device = PrinterServices().Device(name)) {
    device->setDocName(ToQString(jobTitle));
    if (!PrinterServices().PrepareJob(name)) {
      if (cancelled) *cancelled = true;
      return nullptr;
    }
  }
  return PrinterServices().NewCanvas(name, landscape, jobTitle, true);
}
