#pragma once
// The minimum stock of keys by real input (TessaroAutomated.cpp), as ClicksScenario.h drives
// the windows: clicks at what the windows show and keys typed into their fields.
//
// TESSARO_AUTOMATION_MINSTOCK="tick": the settings opened from the menu, "bei Schlüsseln
// jeweils einen Mindest-Bestand speichern und ggf. warnen" ticked, the dialog closed; the
// key "Tor" (2 pieces, both in stock) gets the minimum 2 typed into its "min." field; one
// piece issued to "Erika Muster" on the issue page, whose warning is read; the stock list's
// "nur Schlüssel unter Mindestbestand" ticked. Then the driver logs out and in again and
// the keys view is looked at once more ("after login").
// TESSARO_AUTOMATION_MINSTOCK="look": only that look, for a restart or a second station.
// Each step says what it saw ("... refused" when it failed) and takes a picture.

#include <cstdlib>
#include <functional>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QtTest/QTest>

#include "ClicksScenario.h"
#include "views/KeyBoxUnit.h"
#include "views/SettingsUnit.h"

namespace hand {

// A click on the box's indicator, where a hand ticks it.
inline bool Tick(QCheckBox* box) {
  if (!box || !box->isVisible() || !box->isEnabled()) return false;
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
  Settle();
  return true;
}

// The texts of a message box, one after the other.
inline std::string BoxText(QDialog& box) {
  std::string text;
  for (QLabel* label : box.findChildren<QLabel*>())
    if (!label->text().isEmpty()) text += FromQString(label->text()) + "\n";
  return text;
}

// The main window on a screen of 800 x 600, as the pictures show it.
inline void AtSmallScreen(QWidget& window) {
  window.setMinimumSize(0, 0);
  window.resize(800, 600);
  Settle();
}

// A menu entry of the main window's menu bar by its command name, chosen by clicks.
inline bool ChooseCommand(TTessaroForm& form, const char* name) {
  auto* entry = form.findChild<QAction*>(QString::fromLatin1(name));
  auto* menu = entry ? qobject_cast<QMenu*>(entry->parent()) : nullptr;
  return ChooseMenuEntry(form.MainMenu1, menu, entry);
}

}  // namespace hand

// False when the scenario does not run.
inline bool RunMinStockScenario(TTessaroForm& form,
                                const std::function<void(QWidget&, const std::string&)>& shot,
                                const std::function<void(const std::string&)>& say) {
  const char* modeText = std::getenv("TESSARO_AUTOMATION_MINSTOCK");
  if (!modeText) return false;
  static int round = 0;
  ++round;
  const bool look = std::string(modeText) == "look" || round > 1;
  const std::string when = round > 1 ? "after login" : look ? "at start" : "before";

  hand::AtSmallScreen(form);
  TMiniDB* db = GlueDB();
  IView* page = ViewOf(pgKeys);
  auto* keys = page ? dynamic_cast<TFrameKeys*>(page->RecordFlow()) : nullptr;
  const int32_t key = db ? db->FindByName("Tor", icKey, 0) : 0;
  if (!keys || !key) {
    say("minstock refused: no keys view or no key");
    return true;
  }
  // What the keys view shows beside the total, with the key "Tor" clicked.
  auto keysLook = [&](const std::string& moment) {
    if (!hand::ClickTab(form, pgKeys)) return say("minstock refused: no keys tab");
    TListingFrame* listing = keys->ListingFrame;
    hand::ClickRow(listing->ListBox, listing->Model->index(listing->Model->RowOfId(key)));
    const bool min = keys->MinStockLabel->isVisible() && keys->MinStockEd->isVisible() &&
                     !keys->PcsLabel->isVisible();
    say(moment + " the keys view shows [" + FromQString(keys->OfTotalLabel->text()) + "] " +
        (min ? "and min. [" + FromQString(keys->MinStockEd->text()) + "]" : "and no min."));
  };
  // The stock list (F6) with "nur Schlüssel unter Mindestbestand" ticked: the keys listed.
  auto stockList = [&](const std::string& name) {
    std::string listed = "not opened";
    QueueDialogDriver([&](QDialog& dialog) {
      auto* list = dynamic_cast<TKeyBoxForm*>(&dialog);
      if (!list) return;
      if (!hand::Tick(list->onlySubMinCheck)) {
        listed = "no box to tick";
      } else {
        listed.clear();
        for (int row = 0; row < list->Model->rowCount(); ++row)
          listed += "[" + db->GetName(list->Model->IdAt(row)) + "]";
      }
      shot(dialog, name);
      hand::Click(list->CloseBtn);
    });
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, Qt::Key_F6);
    if (listed == "not opened") ClearDialogDrivers();
    say("below their minimum: " + listed);
  };

  if (look) {
    keysLook(when);
    shot(form, "minstock-keys-" + std::string(round > 1 ? "relogin" : "start"));
    stockList("minstock-list-" + std::string(round > 1 ? "relogin" : "start"));
    return true;
  }

  keysLook(when);
  shot(form, "minstock-keys-before");
  // The settings: the first page, the box ticked, closed.
  bool ticked = false;
  QueueDialogDriver([&](QDialog& dialog) {
    auto* settings = dynamic_cast<TSettingsForm*>(&dialog);
    if (!settings) return;
    QListWidget* pages = settings->ListBox;
    QTest::mouseClick(pages->viewport(), Qt::LeftButton, {},
                      pages->visualItemRect(pages->item(0)).center());
    hand::Tick(settings->MinStoreKeysCheck);
    ticked = settings->MinStoreKeysCheck->isChecked();
    shot(dialog, "minstock-settings");
    hand::Click(settings->CloseBtn);
  });
  if (!hand::ChooseCommand(form, "Settings1")) ClearDialogDrivers();
  say(ticked ? "minimum stock ticked" : "minimum stock refused");
  keysLook("after the settings");
  shot(form, "minstock-keys");

  // The key's minimum typed into its field.
  hand::Click(keys->EdBtn);
  hand::TypeInto(keys->MinStockEd, "2");
  shot(form, "minstock-edit");
  hand::Click(keys->SaveBtn);
  say("minimum stored [" + db->GetField(key, fkMinimum) + "]");

  // One piece issued: the issue page warns.
  hand::Click(keys->TransferBtn);
  TFrameTransfer* transfer = FrameTransfer();
  if (!transfer || form.PageControl->currentIndex() != pgIssueReturn) {
    say("issue refused: no issue page");
    return true;
  }
  if (!hand::PickFromCombo(transfer->TransferNewOwnerEd, "Erika Muster")) {
    say("issue refused: the person cannot be picked");
    return true;
  }
  for (QCheckBox* box : {transfer->getSignatureCheck, transfer->PrintCheck, transfer->BestandCheck})
    if (box->isVisible() && box->isEnabled() && box->isChecked()) hand::Tick(box);
  std::string warning;
  QueueDialogDriver([&](QDialog& box) {
    warning = hand::BoxText(box);
    shot(box, "minstock-warning");
    if (QAbstractButton* ok = FindDialogButton(box, QStringLiteral("OK")))
      QTest::mouseClick(ok, Qt::LeftButton);
  });
  hand::Click(transfer->TransferApplyBtn);
  if (PendingDialogDrivers() > 0) ClearDialogDrivers();
  std::string oneLine;
  for (char c : warning) oneLine += c == '\n' || c == '\r' ? '|' : c;
  say("issued, stock [" + db->GetField(key, fkStock) + "], the warning: " + oneLine);
  shot(form, "minstock-issued");

  stockList("minstock-list");
  // The driver logs out, logs in again and comes back here.
  hand::LoginAgain = true;
  return true;
}
