#pragma once
// The program's windows as the tests of the whole program meet them: the shipped language
// file loaded, the main window logged in with every page's view made, and every other window
// that translates itself, each made alone. The language file test keeps these lists complete
// (a window the sources translate and the list lacks fails there by its name); the caption
// test opens each of them.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/LoginTestSupport.h"
#include "app/Unit1.h"
#include "basic/MultiLingua.h"

class QString;
class QWidget;

// "System/Tessaro.lng" as the program ships it.
std::string ShippedLanguageFile();

// The shipped language file loaded into a language system of the test's own.
struct TShippedLanguage {
  TScopedMLSystem scoped;
  tMLSystem& ml = scoped.System();
  TShippedLanguage();
};

// The main window of a workstation whose data folder has an administrator ("Admin", password
// "A"), made as the program makes it and not shown yet: shown, its start timer brings the
// login page. `fill` adds records to the data folder before the program opens it.
struct TStartingWindow {
  TLoginEnv env;
  std::unique_ptr<TTessaroForm> form;
  explicit TStartingWindow(const std::function<void(TStoreMaker&)>& fill = nullptr);
  ~TStartingWindow();
};

// The main window after an administrator's login, every page's view made.
struct TLoggedInWindow : TStartingWindow {
  explicit TLoggedInWindow(const std::function<void(TStoreMaker&)>& fill = nullptr);
};

// What of a shown window lies off its screen's work area, one line each, named `where`:
// the window (a maximised one by its own bounds, any other with its frame; under a window
// manager every window with the frame it drew, once it drew it), a button of it (one inside
// a scroll area is brought into sight by scrolling), and a title the window is too narrow
// for. Empty when all is on the screen.
std::string OffScreen(QWidget& window, const std::string& where);

// The windows that translate themselves (TranslateForm(this) in their constructor), by
// class: made on their own here, or shown by the main window (no maker).
using TFormMaker = std::function<std::unique_ptr<QWidget>()>;
const std::map<std::string, TFormMaker>& KnownForms();

// Chooses a language in the "Sprache" menu as a hand does: a click on the menu's title in
// the menu bar, then on the language's entry ("English", "Deutsch (German)") in the menu
// that opened.
void ChooseLanguage(TTessaroForm& form, const QString& caption);

// True when `text` holds a letter (a text without one needs no translation).
bool HasLetter(const std::u16string& text);
// The texts `form` shows (captions, the column titles of its lists and grids, the items of
// its choice boxes) that are texts in `from` (and not in `to`) that the language file has
// another text in `to` for, one line each: what a language `to` still shows of `from`.
std::string NotYetIn(const tMLSystem& ml, QWidget* form, const char* from, const char* to);
