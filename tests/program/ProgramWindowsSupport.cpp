/*
 * Test helpers that drive the whole program's windows. A window's bounds, its visible buttons and
 * its title width are checked against its screen's work area and reported as lines of text. The
 * main window is built on a data folder holding an administrator, and a subclass logs that
 * administrator in and makes every page's view. A registry by class name lists the windows that
 * translate themselves, with a maker for each window a test can build alone. Helpers choose a
 * language by hand through the menu and list the texts a form still shows in the language being
 * left.
 */
#include "program/ProgramWindowsSupport.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/BackupRequesterUnit.h"
#include "app/BackupUnit.h"
#include "app/FrameLoginUnit.h"
#include "app/GlueStateUnit.h"
#include "app/LoginTestSupport.h"
#include "app/LoginUnit.h"
#include "app/MainFormUnit.h"
#include "app/SigFormUnit.h"
#include "app/TessaroMain.h"
#include "app/TextSettingsUnit.h"
#include "app/Unit1.h"
#include "automation/ClicksScenario.h"
#include "basic/Cp1252.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "basic/widgets/ScreenPlaceUnit.h"
#include "data/ChangeLogRowsUnit.h"
#include "data/FieldCatalogueUnit.h"
#include "data/HistoryTableUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TransferRulesUnit.h"
#include "data/TransferUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "import/ExcelReadUnit.h"
#include "import/ImportDoorsUnit.h"
#include "import/ImportEngineUnit.h"
#include "import/ImportKeysUnit.h"
#include "import/ImportKwdUnit.h"
#include "import/ImportPlanDefUnit.h"
#include "import/ImportPlanUnit.h"
#include "import/ImportProfileUnit.h"
#include "import/ImportXmlUnit.h"
#include "import/widgets/BookingForm.h"
#include "import/widgets/ConcatCellsForm.h"
#include "import/widgets/FixedImportForm.h"
#include "import/widgets/ImportPlanFormUnit.h"
#include "import/widgets/ImportUnit.h"
#include "output/CsvOrExcelUnit.h"
#include "output/MailUnit.h"
#include "output/PrintPreviewUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintUnit.h"
#include "output/RtfEditorUnit.h"
#include "output/WordDocumentUnit.h"
#include "program/ProgramRoot.h"
#include "program/WindowManagerSupport.h"
#include "views/AuthorisationsFormUnit.h"
#include "views/CabInFrameUnit.h"
#include "views/CategFormUnit.h"
#include "views/ChangeLogUnit.h"
#include "views/ContactUnit.h"
#include "views/DBExportUnit.h"
#include "views/DemoDataUnit.h"
#include "views/FindFormUnit.h"
#include "views/FloorPlanUnit.h"
#include "views/FrameBuildings2Unit.h"
#include "views/FrameCabinetUnit.h"
#include "views/FrameCylsUnit.h"
#include "views/FrameDoorsUnit.h"
#include "views/FrameGroupsUnit.h"
#include "views/FrameKeysUnit.h"
#include "views/FrameLimitsUnit.h"
#include "views/FramePersons2Unit.h"
#include "views/FrameUsersUnit.h"
#include "views/KeyBoxUnit.h"
#include "views/KsToolFormUnit.h"
#include "views/ListExportUnit.h"
#include "views/MemFormUnit.h"
#include "views/NaviUnit.h"
#include "views/PinningFormUnit.h"
#include "views/PlanUnit.h"
#include "views/RelationsUnit.h"
#include "views/RenameUnit.h"
#include "views/SettingsUnit.h"
#include "views/SpecialDeleteUnit.h"
#include "views/SplitUnit.h"
#include "views/TourUnit.h"

namespace {

// Formats a rectangle as "x,y wxh"; QRect(10, 20, 300, 200) gives "10,20 300x200", the form used
// in every message OffScreen writes.
std::string RectText(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// Whether the widget is shown inside a scroll area, which brings it into sight.
bool InScrollArea(const QWidget* w, const QWidget* window) {
  // Starts at the widget's parent and climbs towards `window` without testing the window itself. A
  // widget counts only when some ancestor is the viewport of the scroll area above it, so children
  // of a scroll area that sit outside its viewport are still checked.
  for (const QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget()))
      if (area->viewport() == up) return true;
  return false;
}

}  // namespace

// What of a window lies off its screen's work area, one line each: the window (a
// maximised one by its own bounds, any other with its frame), a button, and a title the
// window is too narrow for.
std::string OffScreen(QWidget& window, const std::string& where) {
  std::string found;
  // SettleFrame runs before any geometry is read, so the frame bounds used below are the ones the
  // window has after settling.
  SettleFrame(window);
  // The available geometry leaves out the parts of the screen the platform reserves, so a window
  // under a panel counts as off the screen.
  const QRect area = window.screen()->availableGeometry();
  // Full screen is treated like maximised, so both are judged by their own bounds when no window
  // manager runs.
  const bool maximised = window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
  // A window manager frames a maximised window too; offscreen it has its own bounds only.
  const QRect bounds =
      maximised && !UnderWindowManager() ? window.geometry() : FrameOnScreen(window);
  // QRect::contains with a rectangle needs the whole of it inside; one pixel past the edge is
  // reported.
  if (!area.contains(bounds))
    found += "\n  " + where + ": the window at " + RectText(bounds) + " lies outside the screen";
  // The title's need is capped at the screen's width. A title needing 900 on an 800-wide area asks
  // for 800, so a window as wide as the screen passes.
  const int title = std::min(TitleBarWidth(&window), area.width());
  if (bounds.width() < title)
    found += "\n  " + where + ": the title \"" + FromQString(window.windowTitle()) + "\" needs " +
             std::to_string(title) + ", has " + std::to_string(bounds.width());
  // Buttons are skipped when they are hidden or empty, when they belong to another top-level
  // window nested in this one, or when they lie in a scroll area.
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    // A window of its own inside this one (the pad in the signing dialog) is checked alone.
    if (!button->isVisible() || button->size().isEmpty() || button->window() != &window ||
        InScrollArea(button, &window))
      continue;
    // The button's global rectangle, built from its top-left corner mapped to the screen and its
    // own size.
    const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
    // A button must lie inside both the screen area and the window's geometry. The message below
    // says "window" when it is on the screen but outside the window, otherwise "screen".
    if (area.contains(at) && window.geometry().contains(at)) continue;
    // An unnamed button is named by its class, so the line still says which kind of button it is.
    const std::string name = button->objectName().isEmpty()
                                 ? std::string(button->metaObject()->className())
                                 : FromQString(button->objectName());
    found += "\n  " + where + ": button " + name + " \"" + FromQString(button->text()) + "\" at " +
             RectText(at) + " lies outside the " + (area.contains(at) ? "window" : "screen");
  }
  // Empty when nothing lies off the screen, which lets tests compare the result with "".
  return found;
}

std::string ShippedLanguageFile() {
  // Built from the resource folder the build defines, with the ".lng" file under its "System"
  // folder.
  return (std::filesystem::path(TESSARO_RESOURCE_DIR) / "System" / "Tessaro.lng").string();
}

TShippedLanguage::TShippedLanguage() {
  // EXPECT rather than ASSERT: a file that fails to load fails the test but still leaves the
  // object constructed, and the message names the path.
  EXPECT_TRUE(ml.LoadLanguageFile(ShippedLanguageFile(), false)) << ShippedLanguageFile();
}

// The braces end the maker's life before the registries are reset and the form is made. `fill`
// runs after Admin is committed, so it can find Admin by name, as TSmallWorld does.
TStartingWindow::TStartingWindow(const std::function<void(TStoreMaker&)>& fill) {
  {
    TStoreMaker maker(env.Data());
    const int32_t admin = maker.User("Admin", "A");
    maker.db.SetField(admin, fkRights, maker.Rights(admin, "2222222222222"));
    maker.db.Commit();
    if (fill) fill(maker);
  }
  // Registries are emptied and the program units installed before the form is made, so the form
  // registers into fresh tables.
  ResetMainFormRegistries();
  InstallProgramUnits();
  form = std::make_unique<TTessaroForm>();
}

// Teardown runs in the reverse order of setup: the form goes first, then the registries it used,
// then the glue state.
TStartingWindow::~TStartingWindow() {
  form.reset();
  ResetMainFormRegistries();
  ResetWinGlue();
}

TLoggedInWindow::TLoggedInWindow(const std::function<void(TStoreMaker&)>& fill)
    : TStartingWindow(fill) {
  // Calls the start timer's handler directly, which brings the login page without the window being
  // shown.
  form->GuiStartTimerTimer();
  TFrameLogin& login = *form->FrameLogin;
  // The name and password are the ones the base constructor stored for Admin.
  login.LoginNameCombo->setCurrentIndex(login.LoginNameCombo->findText("Admin"));
  login.LoginPWEd->setText("A");
  login.LoginOkBtnClick();
  // Each page from 0 to kPageCount - 1 has its lazily made view built, so tests can look up any
  // page's frame right away.
  for (int page = 0; page < kPageCount; ++page) form->EnsureLazyFrame(page);
}

const std::map<std::string, TFormMaker>& KnownForms() {
  // Built once on first call. A null maker marks a window or frame that the main window makes and
  // shows; tests cannot build those alone.
  static const std::map<std::string, TFormMaker> forms = {
      {"TTessaroForm", nullptr},
      {"TFrameMother", nullptr},
      {"TFrameUsers", nullptr},
      {"TFramePersons2", nullptr},
      {"TFrameLimits", nullptr},
      {"TFrameHistory", nullptr},
      {"TFrameBuildings2", nullptr},
      {"TFrameDoors", nullptr},
      {"TFrameKeys", nullptr},
      {"TCabInFrame", nullptr},  // inside TFrameKeys
      {"TFrameTransfer", nullptr},
      {"TFrameCyls", nullptr},
      {"TFrameGroups", nullptr},
      {"TFrameCabinet", nullptr},
      {"TDefectCylForm", [] { return std::make_unique<TDefectCylForm>(nullptr); }},
      {"TPinningForm", [] { return std::make_unique<TPinningForm>(nullptr); }},
      {"TFloorPlanFrame", [] { return std::make_unique<TFloorPlanFrame>(nullptr); }},
      {"TCategForm", [] { return std::make_unique<TCategForm>(); }},
      {"TContactForm", [] { return std::make_unique<TContactForm>(); }},
      {"TDemoDataForm", [] { return std::make_unique<TDemoDataForm>(); }},
      {"TMemForm", [] { return std::make_unique<TMemForm>(); }},
      {"TRenameForm", [] { return std::make_unique<TRenameForm>(); }},
      {"TImportForm", [] { return std::make_unique<TImportForm>(); }},
      {"TKsSelForm", [] { return std::make_unique<TKsSelForm>(); }},
      {"TImportPlanDefForm", [] { return std::make_unique<TImportPlanDefForm>(); }},
      {"TImportPlanForm", [] { return std::make_unique<TImportPlanForm>(); }},
      {"TKsToolForm", [] { return std::make_unique<TKsToolForm>(); }},
      {"TCabinetToolForm", [] { return std::make_unique<TCabinetToolForm>(); }},
      {"TSpecialDeleteForm", [] { return std::make_unique<TSpecialDeleteForm>(); }},
      {"TRelationsForm", [] { return std::make_unique<TRelationsForm>(); }},
      {"TNaviForm", [] { return std::make_unique<TNaviForm>(); }},
      {"TDBExportForm", [] { return std::make_unique<TDBExportForm>(); }},
      {"TDirSelForm", [] { return std::make_unique<TDirSelForm>(); }},
      {"TKeySystemsForm", [] { return std::make_unique<TKeySystemsForm>(); }},
      {"TMandantForm", [] { return std::make_unique<TMandantForm>(); }},
      {"TSettingsForm", [] { return std::make_unique<TSettingsForm>(); }},
      {"TAuthorisationsForm", [] { return std::make_unique<TAuthorisationsForm>(); }},
      {"TKeyBoxForm", [] { return std::make_unique<TKeyBoxForm>(); }},
      {"TFristEdForm", [] { return std::make_unique<TFristEdForm>(); }},
      {"TFindForm", [] { return std::make_unique<TFindForm>(nullptr); }},
      {"TObjectSelWin", [] { return std::make_unique<TObjectSelWin>(nullptr); }},
      {"TSplitForm", [] { return std::make_unique<TSplitForm>(); }},
      {"TSplitRebookForm", [] { return std::make_unique<TSplitRebookForm>(); }},
      {"TIventurForm", [] { return std::make_unique<TIventurForm>(); }},
      {"TChangeLogForm", [] { return std::make_unique<TChangeLogForm>(nullptr); }},
      {"TPlanForm", [] { return std::make_unique<TPlanForm>(nullptr); }},
      {"TTextSettingsForm", [] { return std::make_unique<TTextSettingsForm>(); }},
      {"TSigForm", [] { return std::make_unique<TSigForm>(); }},
      {"TBackupRequesterForm", [] { return std::make_unique<TBackupRequesterForm>(); }},
      {"TSigFrame", nullptr},  // inside TSigForm
      {"TPrintSelectForm", [] { return std::make_unique<TPrintSelectForm>(); }},
      {"TPdfPageForm", [] { return std::make_unique<TPdfPageForm>(); }},
      {"TPrintPreviewForm",
       [] {
         // One static printer serves every preview made here and outlives each of them. The render
         // callback returns no pages.
         static QPrinter printer;
         return std::make_unique<TPrintPreviewForm>(&printer,
                                                    [](QPrinter*) { return std::vector<QImage>(); });
       }},
      {"TRtfForm", [] { return std::make_unique<TRtfForm>(); }},
      {"TFixedImportForm", [] { return std::make_unique<TImportDoorsForm>(); }},
      {"TBookingForm", [] { return std::make_unique<TBookingForm>(); }},
      {"TConcatCellsForm", [] { return std::make_unique<TConcatCellsForm>(); }},
  };
  return forms;
}

void ChooseLanguage(TTessaroForm& form, const QString& caption) {
  QAction* entry = nullptr;
  // Scans every language entry without stopping, so with duplicate captions the last match is
  // used.
  for (QAction* a : form.Language1->actions())
    if (a->text() == caption) entry = a;
  // ASSERT in a void function returns at once, so no menu click happens when the caption is
  // missing.
  ASSERT_NE(entry, nullptr) << FromQString(caption);
  ASSERT_TRUE(hand::ChooseMenuEntry(form.MainMenu1, form.Language1, entry));
}

// Counts ASCII letters and the code points U+00C0 to U+024F except × and ÷. "12:30" gives false
// and "Größe" gives true.
bool HasLetter(const std::u16string& text) {
  for (char16_t c : text)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
        (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
      return true;
  return false;
}

std::string NotYetIn(const tMLSystem& ml, QWidget* form, const char* from, const char* to) {
  std::string list;
  std::set<std::u16string> seen;
  // Starts from the captions FormShownTexts returns; list headers and combo items are added below.
  std::vector<std::u16string> texts = FormShownTexts(form);
  // Besides the captions: column titles of lists and the items of choice boxes.
  for (QAbstractItemView* view : form->findChildren<QAbstractItemView*>()) {
    const QAbstractItemModel* model = view->model();
    // A view with no model has no column titles to add.
    if (!model) continue;
    for (int column = 0; column < model->columnCount(); ++column)
      texts.push_back(model->headerData(column, Qt::Horizontal).toString().toStdU16String());
  }
  // A choice of codes kept out of the translation shows the codes in every language.
  for (QComboBox* box : form->findChildren<QComboBox*>()) {
    // Combo boxes marked with the "tessaroNoTranslate" property are left out entirely.
    if (box->property("tessaroNoTranslate").toBool()) continue;
    for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdU16String());
  }
  for (const std::u16string& text : texts) {
    // Texts without a letter are skipped, and `seen` reports each repeated text only once.
    if (!HasLetter(text) || !seen.insert(text).second) continue;
    int grade = mlgNone;
    const std::u16string translated = ml.TranslateText(text, from, to, grade);
    // Skipped when the file has no usable translation (grade below mlgNoCase), or when the
    // translation equals the text.
    if (grade < mlgNoCase || translated == text) continue;
    // A word both languages share ("Name", "Export") is right in either.
    ml.TranslateText(text, to, from, grade);
    // Converted to Cp1252 so the failure message stays readable as narrow text.
    if (grade < mlgNoCase) list += "\n  \"" + Utf16ToCp1252(text) + "\"";
  }
  return list;
}
