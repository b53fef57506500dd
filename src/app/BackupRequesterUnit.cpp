/*
 * Shows a modal dialog that asks whether to make a backup now, with a box to stop the question and
 * a settings button that opens an embedded backup frame below it. One dialog per process is made
 * on first use and kept until FreeBackupRequesterForm. AskBeforeBackup resets the dialog to the
 * plain question and sets its text from the last backup date. It then runs the dialog modally and
 * hands the answer and the box's state to ApplyBackupQuestionAnswer, which writes any change to
 * the settings. BackupHourglass switches the wait cursor on and off.
 */
#include "app/BackupRequesterUnit.h"

#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/BackupFrameUnit.h"
#include "app/BackupUnit.h"
#include "basic/DateClock.h"
#include "basic/MsgDlgUnit.h"
#include "basic/UserInteraction.h"
#include "basic/widgets/DialogRunner.h"
#include "basic/widgets/MultiLinguaForms.h"
#include "basic/widgets/QtGlue.h"

// With no settings given, the dialog and its embedded frame both work on the session's
// BackupSettings.
TBackupRequesterForm::TBackupRequesterForm(QWidget* parent, TBackupSettings* settings)
    : QDialog(parent), settings_(settings != nullptr ? settings : &BackupSettings()) {
  FormCreate();
}

void TBackupRequesterForm::FormCreate() {
  setObjectName("BackupRequesterForm");
  setWindowTitle(ToQString("Sicherungskopie durchf\xFC" "hren?"));

  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size));
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  auto* question = new QLabel(ToQString("M\xF6" "chten Sie jetzt ein Backup durchf\xFC" "hren?"), this);
  NotAgainCheck = new QCheckBox(ToQString("Diese Frage bitte nicht wieder anzeigen."), this);
  NotAgainCheck->setObjectName("NotAgainCheck");
  YesBtn = new QPushButton(ToQString(MsgDlgSourceText(mdtYes)), this);
  // Being the default button, Yes is the answer when Enter is pressed.
  YesBtn->setDefault(true);
  NoBtn = new QPushButton(ToQString(MsgDlgSourceText(mdtNo)), this);
  SettingsBtn = new QPushButton(ToQString("Einstellungen ..."), this);
  SettingsBtn->setObjectName("SettingsBtn");
  BackupFrame = new TBackupFrame(this, settings_);
  BackupFrame->GroupBox->setTitle(ToQString(" " + BackupQuestionText(1) + " "));

  auto* texts = new QVBoxLayout;
  texts->addWidget(Label1);
  texts->addWidget(question);
  texts->addWidget(NotAgainCheck);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(YesBtn);
  buttons->addWidget(NoBtn);
  buttons->addStretch();
  buttons->addWidget(SettingsBtn);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addLayout(buttons);
  outer->addWidget(BackupFrame);
  // As small as its contents, and no smaller, but free to be as wide as its title needs.
  outer->setSizeConstraint(QLayout::SetMinimumSize);

  // The results mrYes and mrNo are the only answers ApplyBackupQuestionAnswer acts on; any other
  // result of the dialog leaves the settings unchanged.
  connect(YesBtn, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(NoBtn, &QPushButton::clicked, this, [this] { done(mrNo); });
  connect(SettingsBtn, &QPushButton::clicked, this, [this] { SettingsBtnClick(); });

  TranslateForm(this);
  ShowQuestionOnly();
}

// Because the layout's size constraint is SetMinimumSize, adjustSize shrinks the dialog back once
// the frame is hidden.
void TBackupRequesterForm::ShowQuestionOnly() {
  BackupFrame->hide();
  SettingsBtn->setEnabled(true);
  NotAgainCheck->show();
  adjustSize();
}

// Resetting the box from the stored Requester drops any tick made before Settings was pressed.
// With Requester on, the box is unchecked and the answer then leaves Requester as it is.
void TBackupRequesterForm::SettingsBtnClick() {
  SettingsBtn->setEnabled(false);
  NotAgainCheck->setChecked(!settings_->Requester);
  NotAgainCheck->hide();
  BackupFrame->FillIntervalCombo();
  BackupFrame->LoadSettings();
  BackupFrame->show();
  adjustSize();
}

namespace {

// A single static holder, so every caller shares the same dialog and its state between questions.
std::unique_ptr<TBackupRequesterForm>& FormHolder() {
  static std::unique_ptr<TBackupRequesterForm> form;
  return form;
}

}  // namespace

TBackupRequesterForm* BackupRequesterForm() {
  std::unique_ptr<TBackupRequesterForm>& form = FormHolder();
  // Made on first use with no parent and the session's settings.
  if (!form) form = std::make_unique<TBackupRequesterForm>();
  return form.get();
}

// After this, the next BackupRequesterForm call makes a new dialog.
void FreeBackupRequesterForm() { FormHolder().reset(); }

int AskBeforeBackup() {
  TBackupRequesterForm* form = BackupRequesterForm();
  TBackupSettings& settings = form->Settings();
  // Each question starts as the question alone, whatever the previous one showed.
  form->ShowQuestionOnly();
  // With empty date text, text 2 is shown; otherwise text 3 is shown with the date in place of %1.
  const std::string last = PackedDateToStr(settings.LastDate);
  form->Label1->setText(ToQString(last.empty() ? BackupQuestionText(2)
                                               : BackupQuestionTextFmt(3, last)));
  // The box starts ticked exactly when the question is already switched off.
  form->NotAgainCheck->setChecked(!settings.Requester);
  const int result = ExecModal(*form);
  ApplyBackupQuestionAnswer(settings, result, form->NotAgainCheck->isChecked());
  return result;
}

// Qt keeps override cursors on a stack, so each call with true needs its own call with false.
void BackupHourglass(bool on) {
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}
