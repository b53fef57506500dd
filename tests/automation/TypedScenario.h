#pragma once
// The end-to-end driver's careless and hostile input (TessaroAutomated.cpp), by real input
// only (the hand of ClicksScenario.h: clicks at what the windows show, key clicks, the
// clipboard): TABs and line breaks pasted into single-line fields of the persons and
// buildings views and of the issue page; impossible dates typed into the issue page, the
// holding editor and the retirement dialog; the keys view's cuts field without and with the
// locksmith store, once kept and once blocked by another station; totals and passwords the
// cylinders and users views refuse; a key issued twice from a cabinet holding one piece.
//
// TESSARO_AUTOMATION_TYPED (any value) runs it on the records the test made: the persons
// "Becker" and "Alt", the keys "Tor", "Kasten", "Keller" and "Garage", the cylinder "Anker"
// and the user "Bodo". Each step says what it saw ("... refused" only when the driver could
// not do what a hand does) and what the program told; the test reads the store back.

#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ClicksScenario.h"
#include "app/Unit1.h"
#include "app/UnitTR100Win.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/QtGlue.h"
#include "data/MiniDBUnit.h"
#include "data/StockUnit.h"
#include "data/TransferUnit.h"
#include "views/FrameBuildings2Unit.h"
#include "views/FrameCylsUnit.h"
#include "views/FrameKeysUnit.h"
#include "views/FrameLimitsUnit.h"
#include "views/FramePersons2Unit.h"
#include "views/FrameTransferUnit.h"
#include "views/FrameUsersUnit.h"

namespace typed {

using hand::Click;
using hand::ClickRow;
using hand::ClickTab;
using hand::PickFromCombo;
using hand::Settle;

// The field's text selected and deleted, as before typing.
inline void Empty(QWidget* field) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Delete);
}

// Typed key by key, any character (QTest's own typing knows Latin-1 only).
inline void Type(QWidget* field, const QString& text) {
  Empty(field);
  for (int i = 0; i < text.size(); ++i) {
    const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, n);
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, character, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, character, Qt::NoModifier);
    i += n - 1;
  }
  Settle();
}

// Copied somewhere else and pasted into the field with Ctrl+V.
inline void Paste(QWidget* field, const QString& text) {
  Empty(field);
  QApplication::clipboard()->setText(text);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  Settle();
}

inline std::string Text(const QLineEdit* field) { return FromQString(field->text()); }

// A message box read and closed with its first button; every text it shows goes to `told`.
inline TDialogDriver Told(std::string& told) {
  return [&told](QDialog& box) {
    std::string text;
    for (const QLabel* label : box.findChildren<QLabel*>())
      if (!label->text().isEmpty()) text += FromQString(label->text().replace('\n', ' '));
    told += (told.empty() ? "" : " | ") + text;
    const QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
    if (!buttons.isEmpty()) QTest::mouseClick(buttons.first(), Qt::LeftButton);
  };
}

// A right click at the point and the entry of the menu that opens clicked.
inline bool ChooseFromContextMenu(QWidget* widget, const QPoint& at, const std::string& entry) {
  QTest::mousePress(widget, Qt::RightButton, {}, at);
  QTest::mouseRelease(widget, Qt::RightButton, {}, at);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
  QMenu* menu = nullptr;
  if (!QTest::qWaitFor(
          [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 2000))
    return false;
  for (QAction* action : menu->actions())
    if (FromQString(action->text()) == entry && action->isEnabled()) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      Settle();
      return true;
    }
  menu->close();
  return false;
}

// The record's row of the view's list clicked.
inline bool Pick(TFrameMother* view, int32_t id) {
  const int row = id ? view->ListingFrame->Model->RowOfId(id) : -1;
  if (row < 0) return false;
  ClickRow(view->ListingFrame->ListBox, view->ListingFrame->Model->index(row));
  return view->CurrentId == id;
}

}  // namespace typed

// False when the scenario does not run.
inline bool RunTypedScenario(TTessaroForm& form,
                             const std::function<void(QWidget&, const std::string&)>& shot,
                             const std::function<void(const std::string&)>& say) {
  if (!std::getenv("TESSARO_AUTOMATION_TYPED")) return false;
  using namespace typed;
  TMiniDB* db = GlueDB();
  auto viewOf = [](int page) { return ViewOf(page) ? ViewOf(page)->RecordFlow() : nullptr; };
  auto* keys = dynamic_cast<TFrameKeys*>(viewOf(pgKeys));
  auto* persons = dynamic_cast<TFramePersons2*>(viewOf(pgPersons));
  auto* buildings = dynamic_cast<TFrameBuildings2*>(viewOf(pgBuildings));
  if (!db || !keys || !persons || !buildings) {
    say("typed refused: no views");
    return true;
  }
  auto id = [db](int cls, const char* name) { return db->FindByName(name, cls, 0); };
  const int32_t alt = id(icPerson, "Alt");
  const int32_t tor = id(icKey, "Tor"), kasten = id(icKey, "Kasten");
  const int32_t keller = id(icKey, "Keller"), garage = id(icKey, "Garage");
  const int32_t anker = id(icCylinder, "Anker"), bodo = id(icUser, "Bodo");

  // ----- The keys view's cuts: without the locksmith store the field is not offered.
  if (!ClickTab(form, pgKeys) || !Click(keys->NewBtn)) return say("cuts refused: no Neu"), true;
  say(std::string("cuts without locksmith: ") + (keys->KeyCutEd->isVisible() ? "shown" : "hidden"));
  shot(form, "typed-cuts-hidden");
  Click(keys->CancelBtn);
  // The locksmith functions switched on (the settings dialog's part is tested elsewhere).
  say(LocksmithStore().Open(*db, true) ? "locksmith on" : "locksmith refused");
  for (const auto& [key, cuts] : {std::pair{keller, "12-34-56"}, std::pair{garage, "99-88"}}) {
    const std::string name = db->GetName(key);
    if (!Pick(keys, key) || !Click(keys->EdBtn) || !keys->KeyCutEd->isVisible()) {
      say("cuts refused: " + name + " not editable with its cuts field");
      continue;
    }
    Type(keys->KeyCutEd, QString::fromLatin1(cuts));
    std::string told;
    // Blocked by another station, the store names it, then the view tells what was not kept.
    if (key == garage) {
      QueueDialogDriver(Told(told));
      QueueDialogDriver(Told(told));
    }
    Click(keys->SaveBtn);
    ClearDialogDrivers();
    say("cuts " + name + ": " + (keys->Editing ? "editing" : "saved") + " with [" +
        Text(keys->KeyCutEd) + "]" + (told.empty() ? "" : ", told: " + told));
    if (keys->Editing) {
      shot(form, "typed-cuts-kept");
      Click(keys->CancelBtn);
    }
  }

  // ----- Single-line fields: TABs and line breaks pasted.
  ClickTab(form, pgPersons);
  Click(persons->NewBtn);
  Paste(persons->MaNameEd, QStringLiteral("Muster,\tMax"));
  Paste(persons->MaAbtEd, QStringLiteral("Abt\tEinkauf"));
  Paste(persons->MaNrEd, QStringLiteral("P\r\n7"));
  // The TAB key in a memo writes a TAB, as the memo takes it.
  persons->MaRemMemo->setFocus();
  QTest::keyClicks(persons->MaRemMemo, QStringLiteral("Urlaub"));
  QTest::keyClick(persons->MaRemMemo, Qt::Key_Tab);
  QTest::keyClicks(persons->MaRemMemo, QStringLiteral("Juli"));
  shot(form, "typed-person");
  Click(persons->SaveBtn);
  say(persons->CurrentId && !persons->Editing
          ? "person saved [" + Text(persons->MaNameEd) + "][" + Text(persons->MaAbtEd) + "]"
          : "person refused");
  // A department stored with a TAB before is shown with a blank in its place.
  if (Pick(persons, alt)) say("stored department shown as [" + Text(persons->MaAbtEd) + "]");
  ClickTab(form, pgBuildings);
  Click(buildings->NewBtn);
  Paste(buildings->BuildingNameEd, QStringLiteral("Haus\tNord"));
  Paste(buildings->BuildingAdrEd, QStringLiteral("Ring 5\r\n12345 Ort"));
  Click(buildings->SaveBtn);
  say(buildings->CurrentId && !buildings->Editing ? "building saved" : "building refused");

  // ----- The issue page: an identifier and a remark with TABs, impossible dates.
  TFrameTransfer* transfer = FrameTransfer();
  auto startIssue = [&](int32_t key) {
    ClickTab(form, pgKeys);
    if (!Pick(keys, key) || !Click(keys->TransferBtn) || !transfer ||
        form.PageControl->currentIndex() != pgIssueReturn)
      return false;
    if (transfer->PrintCheck->isChecked()) Click(transfer->PrintCheck);
    return PickFromCombo(transfer->TransferNewOwnerEd, "Becker");
  };
  if (!startIssue(tor)) return say("issue refused: not started"), true;
  Paste(transfer->TransferKeyEmbossCombo->lineEdit(), QStringLiteral("A\t7"));
  Paste(transfer->TransferRemEd, QStringLiteral("Urlaub\tJuli"));
  struct TDateCase {
    QLineEdit* field;
    const char* text;
  };
  for (const TDateCase& c : {TDateCase{transfer->TransferDateEd, "31.02.2026"},
                             TDateCase{transfer->TransferDateEd, "00.01.2027"},
                             TDateCase{transfer->TransferLimitEd, "31.04.2026"}}) {
    if (c.field == transfer->TransferLimitEd)
      Type(transfer->TransferDateEd, QStringLiteral("01.03.2026"));
    Type(c.field, QString::fromLatin1(c.text));
    std::string told;
    QueueDialogDriver(Told(told));
    Click(transfer->TransferApplyBtn);
    ClearDialogDrivers();
    say(std::string("issue ") + (c.field == transfer->TransferDateEd ? "date " : "deadline ") +
        c.text + ": " + (TransferRec().Kind != tkNone ? "pending" : "booked") + ", told: " + told);
  }
  Type(transfer->TransferLimitEd, QStringLiteral("30.04.2026"));
  shot(form, "typed-issue");
  Click(transfer->TransferApplyBtn);
  say(TransferRec().Kind == tkNone ? "issue booked" : "issue refused");

  // ----- The holding editor: an impossible deadline, then a real one.
  ClickTab(form, pgKeys);
  const int holderRow = Pick(keys, tor) ? hand::HolderRow(keys->OwnersGrid, "Becker") : -1;
  if (holderRow >= 0) {
    const QModelIndex row = keys->OwnersGrid->model()->index(holderRow, 0);
    ClickRow(keys->OwnersGrid, row);
    std::string told, kept;
    QueueDialogDriver([&](QDialog& dialog) {
      auto* editor = dynamic_cast<TFristEdForm*>(&dialog);
      if (!editor) return;
      Type(editor->FristEd, QStringLiteral("31.04.2026"));
      Click(editor->SaveBtn);  // told, the editor stays
      kept = dialog.isVisible() ? "stays" : "closed";
      Type(editor->FristEd, QStringLiteral("15.05.2026"));
      Click(editor->SaveBtn);
    });
    QueueDialogDriver(Told(told));
    const bool chosen =
        ChooseFromContextMenu(keys->OwnersGrid->viewport(),
                              keys->OwnersGrid->visualRect(row).center(), "Details bearbeiten ...");
    ClearDialogDrivers();
    say(chosen ? "holding deadline 31.04.2026: editor " + kept + ", told: " + told
               : "holding refused: no editor");
  } else {
    say("holding refused: Becker not in the holders grid");
  }

  // ----- A cabinet holding one piece, the key issued twice.
  for (int n = 1; n <= 2; ++n) {
    const std::string cabinet =
        startIssue(kasten) ? FromQString(transfer->TransferOldOwnerEd->currentText()) : "";
    Click(transfer->TransferApplyBtn);
    say("Kasten issue " + std::to_string(n) + " from [" + cabinet + "] " +
        (TransferRec().Kind == tkNone ? "booked" : "refused"));
  }

  // ----- The cylinders view: totals the keys view refuses, then a retirement date.
  auto* cylinders = dynamic_cast<TFrameCyls*>(viewOf(pgCylinders));
  if (!ClickTab(form, pgCylinders) || !cylinders || !Pick(cylinders, anker) ||
      !Click(cylinders->EdBtn))
    return say("cylinder refused: not editable"), true;
  for (const char* total : {"-1", "99999999999", "4"}) {
    Type(cylinders->TotalEd, QString::fromLatin1(total));
    std::string told;
    QueueDialogDriver(Told(told));
    Click(cylinders->SaveBtn);
    ClearDialogDrivers();
    say(std::string("cylinder total ") + total + ": " + (cylinders->Editing ? "editing" : "saved") +
        (told.empty() ? "" : ", told: " + told));
    if (std::string(total) == "-1") shot(form, "typed-cylinder-total");
  }
  {
    std::string told, kept;
    QueueDialogDriver([&](QDialog& dialog) {
      auto* retire = dynamic_cast<TDefectCylForm*>(&dialog);
      if (!retire) return;
      PickFromCombo(retire->ActionCombo, "Defekt/Vernichtung");
      Type(retire->CntEd, QStringLiteral("1"));
      if (retire->PrintCheck->isChecked()) Click(retire->PrintCheck);
      Type(retire->DateEd, QStringLiteral("29.02.2026"));
      Click(retire->SaveBtn);  // told, the dialog stays
      kept = dialog.isVisible() ? "stays" : "closed";
      Type(retire->DateEd, QStringLiteral("28.02.2026"));
      Click(retire->SaveBtn);
    });
    QueueDialogDriver(Told(told));
    const bool chosen = ChooseFromContextMenu(cylinders->OwnersGrid->viewport(),
                                              cylinders->OwnersGrid->viewport()->rect().center(),
                                              "Zylinder ausmustern ...");
    ClearDialogDrivers();
    say(chosen ? "retirement date 29.02.2026: dialog " + kept + ", told: " + told
               : "retirement refused: no dialog");
  }

  // ----- The users view: passwords the store cannot hold, then one it can.
  auto* users = dynamic_cast<TFrameUsers*>(viewOf(pgUsers));
  if (!ClickTab(form, pgUsers) || !users || !Pick(users, bodo) || !Click(users->EdBtn))
    return say("user refused: not editable"), true;
  const struct {
    const char* what;
    QString typed;
  } passwords[] = {{"with a check mark", QStringLiteral("pw\u2713\u00EB")},
                   {"with an emoji", QStringLiteral("pw\U0001F600\u00EB")},
                   {"pw\xEB", QStringLiteral("pw\u00EB")}};
  for (const auto& [what, password] : passwords) {
    Type(users->UserPW1Ed, password);
    Type(users->UserPW2Ed, password);
    std::string told;
    QueueDialogDriver(Told(told));
    Click(users->SaveBtn);
    ClearDialogDrivers();
    say(std::string("password ") + what + ": " + (users->Editing ? "editing" : "saved") +
        (told.empty() ? "" : ", told: " + told));
  }
  return true;
}
