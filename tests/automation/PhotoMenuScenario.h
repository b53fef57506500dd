#pragma once
// A person's photo by real input (TessaroAutomated.cpp), as ClicksScenario.h drives the
// windows. TESSARO_AUTOMATION_PHOTOMENU="first|second" names two picture files. The person
// "Erika Muster" clicked in the persons list; a right click on the thumbnail opens the photo's
// menu, "Foto hinzufügen/ändern" takes the first picture; left clicks on the thumbnail hide
// and show the large photo; a right click on the large photo opens the menu again and the
// second picture replaces the first; a right click on the thumbnail and "Foto entfernen"
// remove it. Each file dialog says the folder it opened in; "Datenbank auswählen ..." is
// opened once for that and cancelled. The photo is read back from the photo store after
// each step by its colour.

#include <cstdlib>
#include <functional>
#include <string>

#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QtTest/QTest>

#include "ClicksScenario.h"
#include "MinStockScenario.h"
#include "views/FramePersons2Unit.h"
#include "views/PersonPhotoUnit.h"

namespace hand {

// A picture of the window with the open pop-up menu drawn where it stands on the screen.
inline void ShotWithMenu(const std::function<void(QWidget&, const std::string&)>& shot,
                         QWidget& window, QMenu* menu, const std::string& name) {
  QPixmap picture = window.grab();
  {
    QPainter painter(&picture);
    painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
  }
  QLabel canvas;
  canvas.setPixmap(picture);
  canvas.resize(picture.size());
  shot(canvas, name);
}

// A driver for a file dialog: notes the folder it opened in, then chooses the file (as the
// other scenarios' file drivers do) or, without one, closes the dialog as by Escape.
inline TDialogDriver ChooseFileNoting(const std::string& file, std::string* openedIn) {
  return [file, openedIn](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    if (!files) return;
    *openedIn = FromQString(files->directory().absolutePath());
    if (file.empty()) return;
    files->selectFile(ToQString(file));
    dialog.accept();
  };
}

}  // namespace hand

// False when the scenario does not run.
inline bool RunPhotoMenuScenario(TTessaroForm& form,
                                 const std::function<void(QWidget&, const std::string&)>& shot,
                                 const std::function<void(const std::string&)>& say) {
  const char* filesText = std::getenv("TESSARO_AUTOMATION_PHOTOMENU");
  if (!filesText) return false;
  const std::string files = filesText;
  const std::string first = files.substr(0, files.find('|'));
  const std::string second = files.substr(files.find('|') + 1);

  hand::AtSmallScreen(form);
  TMiniDB* db = GlueDB();
  IView* page = ViewOf(pgPersons);
  auto* persons = page ? dynamic_cast<TFramePersons2*>(page->RecordFlow()) : nullptr;
  const int32_t person = db ? db->FindByName("Erika Muster", icPerson, 0) : 0;
  if (!persons || !person || !hand::ClickTab(form, pgPersons)) {
    say("photo refused: no persons view or no person");
    return true;
  }
  TListingFrame* listing = persons->ListingFrame;
  hand::ClickRow(listing->ListBox, listing->Model->index(listing->Model->RowOfId(person)));
  if (persons->CurrentId != person) {
    say("photo refused: the person is not shown");
    return true;
  }
  // The photo as the store holds it: by the colour of its middle.
  auto stored = [&]() -> std::string {
    QImage image;
    if (!ReadPersonPhoto(*db, person, image)) return "none";
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return "red";
    if (c.blue() > 200 && c.red() < 60 && c.green() < 60) return "blue";
    return "other";
  };
  QMenu* menu = persons->PhotoPopup;
  // A right click on the widget: the menu must open; says which entries it offers.
  auto openMenu = [&](QWidget* where, const std::string& name) {
    QTest::mouseClick(where, Qt::RightButton, {}, where->rect().center());
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 2000)) {
      say("photo menu refused on " + name);
      return false;
    }
    hand::ShotWithMenu(shot, form, menu, "photo-menu-" + name);
    say("photo menu on " + name + ": add " +
        (persons->AddPhoto1->isEnabled() ? "offered" : "not offered") + ", remove " +
        (persons->DelPhoto1->isEnabled() ? "offered" : "not offered"));
    return true;
  };
  auto choose = [&](QAction* entry) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    hand::Settle();
    if (menu->isVisible()) menu->hide();
  };

  // Added through the thumbnail's menu.
  std::string openedIn;
  if (!openMenu(persons->PhotoThumb, "thumbnail")) return true;
  QueueDialogDriver(hand::ChooseFileNoting(first, &openedIn));
  choose(persons->AddPhoto1);
  say("photo added, the dialog opened in [" + openedIn + "], stored " + stored());
  shot(form, "photo-added");

  // Left clicks on the thumbnail hide and show the large photo.
  hand::Click(persons->PhotoThumb);
  const bool hidden = !persons->PhotoPanel->isVisible();
  hand::Click(persons->PhotoThumb);
  say(std::string("large photo ") + (hidden ? "hidden" : "still shown") + " then " +
      (persons->PhotoPanel->isVisible() ? "shown" : "still hidden"));
  shot(form, "photo-large");

  // Replaced through the large photo's menu.
  if (!openMenu(persons->Photo, "photo")) return true;
  openedIn.clear();
  QueueDialogDriver(hand::ChooseFileNoting(second, &openedIn));
  choose(persons->AddPhoto1);
  say("photo replaced, the dialog opened in [" + openedIn + "], stored " + stored());
  shot(form, "photo-replaced");

  // Removed through the thumbnail's menu.
  if (!openMenu(persons->PhotoThumb, "thumbnail-again")) return true;
  choose(persons->DelPhoto1);
  say("photo removed, stored " + stored() + ", large photo " +
      (persons->PhotoPanel->isVisible() ? "shown" : "hidden"));
  shot(form, "photo-removed");

  // A dialog whose folder is named: the database choice starts in the data folder.
  openedIn.clear();
  QueueDialogDriver(hand::ChooseFileNoting("", &openedIn));
  if (!hand::ChooseCommand(form, "SelDBFile1")) ClearDialogDrivers();
  say("the database dialog opened in [" + openedIn + "]");
  return true;
}
