/*
 * Shows the user records in the mother frame's list, one at a time in read-only fields, and edits
 * a user's login name, print name, remark, password and rights. ShowRecord loads the fields.
 * StartEdit (after a lock) and NewBtnClick switch to edit mode, with EditState 1 for an existing
 * record and 2 for a new one. AuthorisationsBtnClick keeps the chosen rights in editedRights_
 * until a save or discard. SaveBtnClick checks the input, writes everything in one TStoreWrite
 * with a history line, then updates the session's rights and may offer to copy the user into the
 * other clients' databases.
 */
#include "views/FrameUsersUnit.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/LoginUnit.h"
#include "basic/Cp1252.h"
#include "basic/MsgDlgUnit.h"
#include "basic/MultiLingua.h"
#include "basic/widgets/BasicsWinUnit.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"
#include "data/HistoryUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RemarkTextUnit.h"
#include "data/StoreWriteUnit.h"
#include "data/UnitTR100.h"
#include "data/UserRights.h"
#include "views/AuthorisationsFormUnit.h"

// Builds the text table on the first call and hands out the same table afterwards. Numbers 1 to 12
// are the view's messages. kUsersCopyQuestion and the four numbers after it are the lines of the
// copy question, and kUsersOwnRecord is the refusal to delete oneself.
const TMLStringList* FrameUsersTexts() {
  static const TMLStringList* table = [] {
    TMLStringList* t = NewMLStringList();
    t->Add255Obj("FrameUsers", 0);
    t->Add255Obj("Dieser Benutzer wurde zwischenzeitlich gel\xF6scht#13#und kann nicht mehr "
                 "bearbeitet werden.", 1);
    t->Add255Obj("Es gibt bereits einen Benutzer mit diesem Namen.", 2);
    t->Add255Obj("Passwort und Wiederholung m\xFCssen gleich sein.", 3);
    t->Add255Obj("Es kann kein neuer Benutzer angelegt werden.", 4);
    t->Add255Obj("Es ist keinem Benutzer das Recht zur \"Benutzer-\xC4nderung\" zugewiesen.", 5);
    t->Add255Obj("Es ist keinem Benutzer das Recht f\xFCr \"Programm-Einstellungen\" "
                 "zugewiesen.", 6);
    t->Add255Obj("Deshalb tritt solange ein Sonderrecht f\xFCr ALLE Benutzer in Kraft! "
                 "(unsicher)", 7);
    t->Add255Obj("Dieser Benutzer war bereits gel\xF6scht.", 8);
    t->Add255Obj("Benutzer \"%1\" wirklich l\xF6schen?", 9);
    // The literal is split after a hex escape that is followed by a letter a–f. Otherwise the
    // escape would take that letter as a further hex digit.
    t->Add255Obj("Bitte speichern Sie den neuen Benutzer zun\xE4" "chst#13#und klicken Sie "
                 "anschlie\xDF" "end diese Funktion nochmal an.", 10);
    t->Add255Obj("Alternativer Name f\xFCr Ausdrucke (falls vom Login-Namen abweichend)", 11);
    t->Add255Obj("Das Passwort enth\xE4lt Zeichen, die nicht gespeichert werden k\xF6nnen.#13#"
                 "Bitte nur Buchstaben, Ziffern und die \xFC"
                 "blichen Sonderzeichen verwenden.",
                 12);
    // The question after a save when other clients are registered, line by line.
    t->Add255Obj("\xC4nderungen gespeichert!", kUsersCopyQuestion);
    t->Add255Obj("FALLS dieser Benutzer in ALLEN Ihren Mandanten-Datenbanken",
                 kUsersCopyQuestion + 1);
    t->Add255Obj("verf\xFC" "gbar sein soll, k\xF6nnen Sie ihn automatisch kopieren lassen.",
                 kUsersCopyQuestion + 2);
    t->Add255Obj("BITTE GENAU LESEN: ... (im Zweifelsfall Nein w\xE4hlen)",
                 kUsersCopyQuestion + 3);
    t->Add255Obj("Soll dieser Benutzer jetzt in ALLE weiteren Mandanten-Datenbanken \xFC"
                 "bertragen werden?",
                 kUsersCopyQuestion + 4);
    t->Add255Obj("Sie k\xF6nnen Ihren eigenen Benutzer nicht l\xF6schen.", kUsersOwnRecord);
    return t;
  }();
  return table;
}

namespace {

// Strips spaces, tabs, CR and LF at both ends; empty or all-blank text gives "". Example: "  Ann
// \n" has b = 2 and its last kept character at 4, so substr(2, 3) gives "Ann".
std::string Trim(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

QLabel* FieldLabel(QWidget* parent, const char* caption) {
  auto* label = new QLabel(ToQString(caption), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

std::string FrameUsersText(int number) { return GetMLText(FrameUsersTexts(), number); }
std::string FrameUsersTextFmt(int number, const std::string& argument) {
  return GetMLTextFmt(FrameUsersTexts(), number, argument);
}

// The five lines are joined with "\r\r" between groups. The result reads: the first line, a blank
// line, lines two and three, a blank line, then lines four and five.
std::string UsersCopyQuestion() {
  const int n = kUsersCopyQuestion;
  return FrameUsersText(n) + "\r\r" + FrameUsersText(n + 1) + "\r" + FrameUsersText(n + 2) +
         "\r\r" + FrameUsersText(n + 3) + "\r" + FrameUsersText(n + 4);
}

// True as soon as one listed client, other than the current one and the database open now, has a
// store file (".ada" or ".adaX") on disk. The loop starts at the second entry, so the first entry
// is never counted.
bool OtherClientsRegistered(const TMiniDB& db) {
  const TMandantList& clients = LoginState().Clients;
  const TMandantState& state = MandantState();
  for (size_t i = 1; i < clients.size(); ++i) {
    const TMandantInfoRec& rec = clients[i];
    if (state.HasCurrentMandant && SameMandantKey(rec, state.CurrentMandant)) continue;
    const std::string folder = MandantDataFolder(&rec);
    const std::string title = MandantDataFolderName(rec.Name);
    // The open database matches when the folder is equal and the title is equal ignoring case.
    if (folder == db.DataPath && AnsiSameText(title, db.FileTitle)) continue;
    // The data root is offered as a client without being one; only a store makes it one.
    if (GetFileStamp(folder + title + ".ada").exists ||
        GetFileStamp(folder + title + ".adaX").exists)
      return true;
  }
  return false;
}

// Lays out the edit panel: captions in column 0, fields in column 1, which takes all the extra
// width. This frame is installed as event filter on the five text fields. Ending with ClearDisplay
// leaves the view in view mode with no record chosen.
TFrameUsers::TFrameUsers(QWidget* owner) : TFrameMother(owner, icUser, rtUsers) {
  setObjectName("FrameUsers");
  ListingFrame->SeekCombo->show();
  ListingFrame->FrameResize();
  JournalBtn->show();

  QWidget* panel = EdPanel->widget();
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(8, 8, 8, 8);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  UserNameEd = new QLineEdit(panel);
  UserNameEd->setObjectName("UserNameEd");
  RealNameLabel = FieldLabel(panel, "Ausgabename:");
  RealNameEd = new QLineEdit(panel);
  RealNameEd->setObjectName("RealNameEd");
  RealNameLabel->setToolTip(ToQString(FrameUsersText(11)));
  RealNameEd->setToolTip(ToQString(FrameUsersText(11)));
  UserRemMemo = new QPlainTextEdit(panel);
  UserRemMemo->setObjectName("UserRemMemo");
  UserRemMemo->setFixedHeight(70);
  UserPW1Ed = new QLineEdit(panel);
  UserPW1Ed->setObjectName("UserPW1Ed");
  UserPW2Ed = new QLineEdit(panel);
  UserPW2Ed->setObjectName("UserPW2Ed");
  // Both password entries are masked and cut to kMaxPasswordLength characters.
  for (QLineEdit* pw : {UserPW1Ed, UserPW2Ed}) {
    pw->setEchoMode(QLineEdit::Password);
    pw->setMaxLength(kMaxPasswordLength);
  }
  RemovePasswordCheck = new QCheckBox(ToQString("Passwort entfernen"), panel);
  RemovePasswordCheck->setObjectName("RemovePasswordCheck");
  AuthorisationsBtn = new QPushButton(ToQString("Berechtigungen ..."), panel);
  AuthorisationsBtn->setObjectName("AuthorisationsBtn");
  grid->addWidget(FieldLabel(panel, "Login-Name:"), 0, 0);
  grid->addWidget(UserNameEd, 0, 1);
  grid->addWidget(RealNameLabel, 1, 0);
  grid->addWidget(RealNameEd, 1, 1);
  grid->addWidget(FieldLabel(panel, "Bemerkung:"), 2, 0, Qt::AlignRight | Qt::AlignTop);
  grid->addWidget(UserRemMemo, 2, 1);
  grid->addWidget(FieldLabel(panel, "Passwort:"), 3, 0);
  grid->addWidget(UserPW1Ed, 3, 1);
  grid->addWidget(FieldLabel(panel, "Wiederholung:"), 4, 0);
  grid->addWidget(UserPW2Ed, 4, 1);
  grid->addWidget(RemovePasswordCheck, 5, 1);
  grid->addWidget(AuthorisationsBtn, 6, 1, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);
  outer->addStretch(1);

  connect(NewBtn, &QToolButton::clicked, this, [this] { NewBtnClick(); });
  connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
  connect(JournalBtn, &QToolButton::clicked, this, [this] {
    if (CurrentId != 0) ShowHistoryOf(CurrentId);
  });
  // The transfer button opens the issue and return page. ShowViewMode shows it only while a record
  // is chosen and picking_ is set.
  connect(TransferBtn, &QToolButton::clicked, this, [] { ShowPage(pgIssueReturn, true); });
  connect(AuthorisationsBtn, &QPushButton::clicked, this, [this] { AuthorisationsBtnClick(); });
  // Acts only in edit mode. Checking the box empties and disables both password entries;
  // unchecking enables them again but leaves them empty.
  connect(RemovePasswordCheck, &QCheckBox::toggled, this, [this](bool on) {
    if (!Editing) return;
    for (QLineEdit* pw : {UserPW1Ed, UserPW2Ed}) {
      if (on) pw->clear();
      ApplyControlLook(pw, on ? TControlLook::Disabled : TControlLook::Editable);
    }
  });
  // A double-click in the list works as the transfer button, but only while that button is
  // visible.
  connect(ListingFrame->ListBox, &QListView::doubleClicked, this, [this] {
    if (!TransferBtn->isHidden()) TransferBtn->click();
  });
  for (QWidget* field :
       std::initializer_list<QWidget*>{UserNameEd, RealNameEd, UserRemMemo, UserPW1Ed, UserPW2Ed})
    field->installEventFilter(this);
  TranslateForm(this);
  ClearDisplay();
}

// The password entries are emptied on every switch, so a stored password is never shown. Removing
// a password is offered only when editing an existing record, because EditState 2 is a new one.
void TFrameUsers::SetFieldsEditable(bool editable) {
  for (QWidget* field : std::initializer_list<QWidget*>{UserNameEd, RealNameEd, UserRemMemo})
    ApplyControlLook(field, editable ? TControlLook::Editable : TControlLook::ReadOnly);
  for (QLineEdit* pw : {UserPW1Ed, UserPW2Ed}) {
    pw->clear();
    ApplyControlLook(pw, editable ? TControlLook::Editable : TControlLook::Disabled);
  }
  RemovePasswordCheck->setChecked(false);
  RemovePasswordCheck->setEnabled(editable && EditState != 2);
}

// Also resets EditState to 0. The edit, delete, journal and transfer buttons depend on a chosen
// record. The journal button is enabled only when a history view exists.
void TFrameUsers::ShowViewMode() {
  Editing = false;
  EditState = 0;
  ListingFrame->setEnabled(true);
  const bool shown = CurrentId != 0;
  NewBtn->show();
  EdBtn->setVisible(shown);
  KillBtn->setVisible(shown);
  JournalBtn->setVisible(shown);
  JournalBtn->setEnabled(ViewOf(pgHistory) != nullptr);
  TransferBtn->setVisible(shown && picking_);
  SaveBtn->hide();
  CancelBtn->hide();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(false);
  AuthorisationsBtn->setEnabled(shown);
}

// Drops rights chosen in the authorisations dialog but not saved, then returns to view mode.
void TFrameUsers::DiscardEdit() {
  rightsEdited_ = false;
  editedRights_.clear();
  ShowViewMode();
}

// Keeps EditState 2 set by NewBtnClick, otherwise sets 1. The list is disabled so the selection
// cannot change under the edit.
void TFrameUsers::EnterEditMode() {
  Editing = true;
  if (EditState == 0) EditState = 1;
  ListingFrame->setEnabled(false);
  for (QWidget* b :
       std::initializer_list<QWidget*>{NewBtn, EdBtn, KillBtn, JournalBtn, TransferBtn})
    b->hide();
  SaveBtn->show();
  CancelBtn->show();
  ArrangeButtons(ButtonLayout);
  SetFieldsEditable(true);
  AuthorisationsBtn->setEnabled(true);
}

void TFrameUsers::ClearDisplay() {
  CurrentId = 0;
  rightsEdited_ = false;
  editedRights_.clear();
  ListingFrame->ClearSelection();
  UserNameEd->clear();
  RealNameEd->clear();
  UserRemMemo->clear();
  ShowViewMode();
}

// A missing, invalid or non-user record clears the display only if it is the one shown; a nameless
// record is ignored. Pending rights are dropped only when another record is chosen.
void TFrameUsers::ShowRecord(int32_t id) {
  TMiniDB* db = GlueDB();
  if (!db || id <= 0) return;
  if (!db->HasRecord(id) || !db->IsValid(id) || db->GetClass(id) != icUser) {
    if (CurrentId == id) ClearDisplay();
    return;
  }
  if (db->GetName(id).empty()) return;
  ListingFrame->SelectId(id);
  if (id != CurrentId) {
    rightsEdited_ = false;
    editedRights_.clear();
  }
  CurrentId = id;
  ShowViewMode();
  UserNameEd->setText(ToQString(db->GetName(id)));
  RealNameEd->setText(ToQString(db->ReadLineField(id, "nice")));
  UserRemMemo->setPlainText(ToQString(RemarkToText(db->ReadLineField(id, fkRemark))));
}

void TFrameUsers::RefreshView() {
  TFrameMother::RefreshView();
  if (!Editing && CurrentId == 0) ShowViewMode();
}

// Users without the rtUsers right may still edit their own record. The record is locked first, and
// text 1 is handed over as the message for a record deleted in the meantime. The pending rights
// are saved around the reload and put back afterwards.
bool TFrameUsers::StartEdit() {
  TMiniDB* db = GlueDB();
  if (!db || CurrentId == 0 || Editing) return false;
  // Every user may change his own record and password.
  if (CurrentId != Session().CurrentUserId && RightDenied(rtUsers)) return false;
  if (!LockCurrentForEdit(FrameUsersText(1))) return false;
  const bool keepRights = rightsEdited_;
  const std::string rights = editedRights_;
  ShowRecord(CurrentId);
  rightsEdited_ = keepRights;
  editedRights_ = rights;
  EditState = 1;
  EnterEditMode();
  FocusControlIfPossible(UserNameEd);
  return true;
}

// Nothing is locked here because no record exists yet. EditState 2 tells the later steps that the
// save creates a record.
void TFrameUsers::NewBtnClick() {
  if (Editing || RightDenied(rtUsers)) return;
  ClearDisplay();
  ReloadAndRefresh();
  EditState = 2;
  EnterEditMode();
  FocusControlIfPossible(UserNameEd);
}

// All checks on the input run before anything is written. When both password entries are empty and
// removal is not checked, setPassword stays false and the stored password is kept.
bool TFrameUsers::SaveBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db || !Editing) return false;
  const std::string name = Trim(FromQString(UserNameEd->text()));
  if (name.empty()) {
    ShowError(CoreText(31));
    FocusControlIfPossible(UserNameEd);
    return false;
  }
  // The password as the login compares it; both entries alike, or neither given (the
  // stored one stays). Refused before anything is written.
  const bool removePassword = RemovePasswordCheck->isChecked() && EditState != 2;
  // A character the store cannot hold would be kept as "?": a check mark and an emoji in
  // the same place would make the same password.
  if (!removePassword && !(Cp1252CanHold(UserPW1Ed->text()) && Cp1252CanHold(UserPW2Ed->text()))) {
    ShowError(FrameUsersText(12));
    FocusControlIfPossible(UserPW1Ed);
    return false;
  }
  // Both entries are compared in LoginCompareForm, the form the login compares. Entries differing
  // only in ways that form drops therefore count as equal.
  const std::string pw1 = LoginCompareForm(FromQString(UserPW1Ed->text()));
  const std::string pw2 = LoginCompareForm(FromQString(UserPW2Ed->text()));
  if (!removePassword && pw1 != pw2) {
    ShowError(FrameUsersText(3));
    FocusControlIfPossible(UserPW1Ed);
    return false;
  }
  const bool setPassword = removePassword || !pw1.empty();
  const std::string nice = Trim(FromQString(RealNameEd->text()));
  const std::string remark = RemarkToStored(FromQString(UserRemMemo->toPlainText()));
  const bool isNew = EditState == 2 || CurrentId == 0;
  const int32_t existing = isNew ? 0 : CurrentId;
  const bool rightsEdited = rightsEdited_;

  // The store is reloaded first, so the name check below also sees records other clients saved
  // meanwhile.
  ReloadAndRefresh();
  enum class TRefusal { None, Blocked, NameTaken, Gone, NotCreated, NotSaved };
  TRefusal refusal = TRefusal::None;
  std::string blocking;
  std::string oldName;
  int32_t saved = existing;
  {
    TStoreWrite write(*db, existing ? std::vector<int32_t>{existing} : std::vector<int32_t>{});
    if (!write.Ok()) {
      refusal = TRefusal::Blocked;
      // An empty blocker name is passed on as "*".
      blocking = write.Blocking().empty() ? "*" : write.Blocking();
    } else if (db->FindByName(name, icUser, existing) != 0) {
      refusal = TRefusal::NameTaken;
    } else if (existing && (!db->HasRecord(existing) || !db->IsValid(existing) ||
                            db->GetClass(existing) != icUser)) {
      refusal = TRefusal::Gone;
    } else {
      if (isNew) {
        // Every check passed: the record is made (and its ID claimed on disk) only now.
        saved = db->NewRecord(icUser);
        // A new ID that cannot be added to the write counts as "not created".
        if (saved != 0 && !write.Include({saved})) saved = 0;
        if (saved != 0) {
          db->SetField(saved, fkName, name);
          db->GetGUID(saved);
          // The new user takes over the "ini" field of the logged-in user. When nobody is logged
          // in, it comes from the record FindOrCreateSingleton(false) returns; an empty value is
          // not written.
          const int32_t source = Session().CurrentUserId > 0
                                     ? Session().CurrentUserId
                                     : db->FindOrCreateSingleton(false);
          const std::string ini = source > 0 ? db->ReadLineField(source, "ini") : "";
          if (!ini.empty()) db->SetField(saved, "ini", ini);
        }
      } else {
        oldName = db->GetName(existing);
      }
      if (saved == 0) {
        refusal = TRefusal::NotCreated;
      } else {
        db->SetField(saved, fkName, name);
        db->SetField(saved, fkRemark, remark);
        db->SetField(saved, "nice", nice);
        // Removal stores an empty password; otherwise the compare form of the entry is stored.
        if (setPassword) db->SetField(saved, "pw", removePassword ? std::string() : pw1);
        if (rightsEdited) db->SetField(saved, fkRights, editedRights_);
        // The history line is saved with the change, so a kill after the save loses none.
        if (isNew)
          write.AddHistoryLine(History().NewLine(icUser, saved, name, ""));
        else if (oldName != name)
          write.AddHistoryLine(History().RenLine(icUser, saved, name, oldName));
        // A failed commit returns false with no message of this view.
        if (!write.Commit()) refusal = TRefusal::NotSaved;
      }
    }
  }
  switch (refusal) {
    case TRefusal::None:
      break;
    case TRefusal::Blocked: TellSaveBlocked(blocking); return false;
    case TRefusal::NameTaken: TellNameTaken(FrameUsersText(2), UserNameEd); return false;
    case TRefusal::Gone: TellRecordGone(existing, FrameUsersText(1)); return false;
    case TRefusal::NotCreated:
      ShowError(FrameUsersText(4));
      return false;
    case TRefusal::NotSaved:
      return false;
  }

  std::string notes;
  // Only a positive ID counts, so a session with no user ID never matches.
  const bool ownRecord = saved == Session().CurrentUserId && saved > 0;
  // Any non-empty rights string marks that some user has rights, and the own session's levels are
  // recomputed. For rtUsers and rtSettings, if no user holds the right, the session gets rlYes and
  // the note is shown with text 7.
  if (rightsEdited) {
    if (!editedRights_.empty()) LoginState().SomeUserHasRights = true;
    if (ownRecord)
      Session().RightLevels = RightsAfterLogin(*db, saved, LoginState().SomeUserHasRights);
    // Nobody may change the users or the settings: the logged-in user may, until somebody
    // is given the right (as every user may at login meanwhile).
    for (const auto& [right, text] : {std::pair{rtUsers, 5}, std::pair{rtSettings, 6}}) {
      if (!UsersWithRightText(right).empty()) continue;
      Session().RightLevels[right] = rlYes;
      notes += FrameUsersText(text) + "\r";
    }
  }
  rightsEdited_ = false;
  editedRights_.clear();
  // Only an existing record was locked by StartEdit, so a new one is not unlocked.
  if (existing) db->UnlockItem(existing);
  if (ownRecord) Session().CurrentUserName = name;
  db->RefreshName(saved);
  CurrentId = saved;
  ShowViewMode();
  RefreshAllFrames();
  // The list is refreshed here directly when the view's glue is on no page.
  if (PageOfView(&GlueView()) < 0) ListingFrame->Refresh();
  ShowRecord(saved);
  FocusList();
  if (!notes.empty()) ShowInfo(notes + FrameUsersText(7));
  // The copy question is asked only when another client already has a store file.
  if (OtherClientsRegistered(*db) && AskYesNo(UsersCopyQuestion()) == mrYes)
    CopyUserToAllClients(saved, LoginState().Clients);
  return true;
}

// Refuses to delete the logged-in user's own record; every other record may be asked about.
bool TFrameUsers::CanDelete() {
  if (CurrentId != 0 && CurrentId == Session().CurrentUserId) {
    ShowError(FrameUsersText(kUsersOwnRecord));
    return false;
  }
  return true;
}

std::string TFrameUsers::DeleteQuestion(const std::string& name) {
  return FrameUsersTextFmt(9, name);
}

// In edit mode the buttons change at the next ShowViewMode.
void TFrameUsers::SetTransferPicking(bool on) {
  picking_ = on;
  if (!Editing) ShowViewMode();
}

// A new record must be saved first, because the dialog works on CurrentId. The dialog starts from
// the pending rights if there are any, otherwise from the stored ones. Accepting keeps the result
// pending until the save. Cancelling leaves edit mode only if this click started it.
void TFrameUsers::AuthorisationsBtnClick() {
  TMiniDB* db = GlueDB();
  if (!db) return;
  if (EditState == 2) {
    ShowInfo(FrameUsersText(10));
    return;
  }
  if (CurrentId == 0 || RightDenied(rtUsers)) return;
  const bool started = !Editing;
  if (started && !StartEdit()) return;
  std::string rights = rightsEdited_ ? editedRights_ : db->ReadLineField(CurrentId, fkRights);
  if (ExecuteAuthorisations(CurrentId, rights)) {
    editedRights_ = rights;
    rightsEdited_ = true;
  } else if (started) {
    CancelBtnClick();
  }
}

// The factory makes the view in its page, places it there and registers its glue for pgUsers.
void RegisterUsersView() {
  RegisterViewFactory(pgUsers, [](QWidget* page) {
    auto* view = new TFrameUsers(page);
    view->PlaceIn(page);
    RegisterView(pgUsers, &view->GlueView());
  });
}
