/*
 * Turns person names written as "first last" into "last, first" across the whole store, and offers
 * a small dialog that starts the run. RenamedPersonName works out one new name. MassRenamePersons
 * walks the valid persons, writes each changed name with a history line and then commits or rolls
 * back the bulk write. The dialog asks for confirmation first, then closes as accepted only when
 * at least one rename was saved.
 */
#include "views/RenameUnit.h"

#include <utility>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/UnitTR100Win.h"
#include "basic/BasicsUnit.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/HistoryUnit.h"
#include "data/ItemList.h"
#include "data/MiniDBUnit.h"
#include "data/SampleDataUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"

// Example: "  Anna Maria Schmidt " is trimmed to "Anna Maria Schmidt". The first blank is at 4, so
// the last name is "Maria Schmidt" and the result is "Maria Schmidt, Anna". A name that already
// holds a comma is refused, so running the rename twice changes nothing the second time.
bool RenamedPersonName(const std::string& name, std::string& renamed) {
  const std::string trimmed = Trim(name);
  if (trimmed.find(',') != std::string::npos) return false;
  const size_t blank = trimmed.find(' ');
  if (blank == std::string::npos || blank == 0) return false;
  // The rest is trimmed again, so "Anna   Schmidt" yields "Schmidt", not "  Schmidt". A name that
  // ends in its only blank leaves an empty rest and stays.
  const std::string last = Trim(trimmed.substr(blank + 1));
  if (last.empty()) return false;
  renamed = last + ", " + trimmed.substr(0, blank);
  return true;
}

int MassRenamePersons(TMiniDB& db, bool quiet) {
  // The checks run in order: unsaved input (only when not quiet), then the right, then the bulk
  // reservation. Each refusal returns -1 before any field is touched.
  if (!quiet && CheckPendingInput()) return -1;
  if (RightDenied(rtPersons)) return -1;
  TBulkWrite run(db);
  if (!run.Ok()) {
    if (!quiet) TellBulkRefused(db, run.Blocking());
    return -1;
  }
  THistory& history = History();
  int count = 0;
  TItemList persons;
  db.ListClassValid(icPerson, persons);
  for (int32_t i = 0; i < persons.Count(); ++i) {
    const int32_t id = persons.Get(i);
    const std::string old = db.ReadLineField(id, fkName);
    std::string now;
    // Names that cannot be split, or whose result equals the stored name, are skipped without a
    // history line.
    if (!RenamedPersonName(old, now) || now == old) continue;
    db.SetField(id, fkName, now);
    run.AddHistoryLine(history.RenLine(icPerson, id, now, old));
    ++count;
  }
  // With nothing renamed the bulk write is rolled back, so no empty save happens and 0 is returned
  // rather than -1.
  if (count == 0) {
    run.Rollback();
    return 0;
  }
  db.Modified = true;
  // A commit that does not report Saved turns the whole run into -1, even though fields were
  // already set in memory.
  return run.Commit() == TBulkResult::Saved ? count : -1;
}

int MassRenamePersons(bool quiet) {
  TMiniDB* db = SessionDB();
  return db ? MassRenamePersons(*db, quiet) : -1;
}

TRenameForm::TRenameForm(QWidget* parent) : QDialog(parent) {
  setObjectName("RenameForm");
  setWindowTitle(ToQString("Massenumbenennung"));
  auto* outer = new QVBoxLayout(this);
  Label1 = new QLabel(ToQString("Personen"), this);
  Label1->setObjectName("Label1");
  outer->addWidget(Label1);
  RenamePersonsBtn = new QPushButton(ToQString("Vorname Nachname  >>  Nachname, Vorname"), this);
  RenamePersonsBtn->setObjectName("RenamePersonsBtn");
  outer->addWidget(RenamePersonsBtn);
  auto* foot = new QHBoxLayout;
  foot->addStretch();
  EscBtn = new QPushButton(ToQString("Abbrechen"), this);
  EscBtn->setObjectName("EscBtn");
  foot->addWidget(EscBtn);
  outer->addLayout(foot);
  connect(RenamePersonsBtn, &QPushButton::clicked, this, [this] { RenamePersonsBtnClick(); });
  connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
}

void TRenameForm::RenamePersonsBtnClick() {
  // Only the first "%1" is replaced by the current person term. A translation without "%1" is
  // asked as it stands.
  std::string question = MLTranslate("Alle Datens\xE4tze (%1) jetzt umbenennen?");
  const size_t at = question.find("%1");
  if (at != std::string::npos) question.replace(at, 2, PersonTerm());
  if (AskYesCancel(question) != mrYes) return;
  // Both 0 (nothing to rename) and -1 (refused or not saved) close the dialog as rejected.
  if (MassRenamePersons(false) < 1)
    reject();
  else
    accept();
}

// The form lives on the stack for the modal run only. The result is true only when the dialog was
// accepted, which happens only after a successful rename.
bool ShowRenameForm() {
  TRenameForm form;
  return ExecModal(form) == QDialog::Accepted;
}
