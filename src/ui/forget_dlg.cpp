/*
 * Runs the forgotten-password dialog as two steps in one window. The constructor lays out every
 * field once, and ShowStep shows or hides the step-one fields, swaps the default button and
 * resizes the window. OnSend asks the service for a code for the login name and moves to step 1
 * only when the service accepts. OnConfirm checks the new password and the code before asking for
 * the reset, and the Enter key calls whichever of the two step_ selects.
 */
#include "ui/forget_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "config/config.h"
#include "service/my_soap.h"
#include "service/requests.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/message_box_qt.h"
#include "ui/layout_direction.h"
#include "ui/service_answer.h"

namespace tk = text_keys;

CForgetDlg::CForgetDlg(QWidget* parent) : CSkinDialog(parent, QSize(520, 470), false) {
  SetTitleText(Tx(tk::kForgetHeading));

  panel_ = new CFormPanel(this);
  auto* panel = panel_;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(32, 26, 32, 26);
  layout->setSpacing(6);

  note_ = form::Note(panel, QString());
  note_->setMinimumHeight(44);
  layout->addWidget(note_);
  layout->addSpacing(10);

  layout->addWidget(form::Label(panel, Tx(tk::kLoginName)));
  name_ = form::Edit(panel, 100);
  name_->setObjectName(QStringLiteral("1000"));
  layout->addWidget(name_);
  layout->addSpacing(8);

  auto* passwordLabel = form::Label(panel, Tx(tk::kForgetNewPassword));
  passwordLabel_ = passwordLabel;
  layout->addWidget(passwordLabel);
  password_ = form::Edit(panel, 16);
  password_->setObjectName(QStringLiteral("1039"));
  password_->SetPassword(true);
  password_->SetHintText(Tx(tk::kForgetPasswordHint));
  layout->addWidget(password_);
  layout->addSpacing(8);

  auto* codeLabel = form::Label(panel, Tx(tk::kForgetCode));
  codeLabel_ = codeLabel;
  layout->addWidget(codeLabel);
  code_ = form::Edit(panel);
  code_->setObjectName(QStringLiteral("1040"));
  layout->addWidget(code_);
  layout->addStretch(1);

  send_ = form::Button(panel, Tx(tk::kForgetSend));
  confirm_ = form::Button(panel, Tx(tk::kForgetConfirm));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(send_);
  buttons->addWidget(confirm_);
  layout->addLayout(buttons);

  connect(send_, &QPushButton::clicked, this, [this] { OnSend(); });
  connect(confirm_, &QPushButton::clicked, this, [this] { OnConfirm(); });
  // Step 0 hides the password and code rows and shrinks the window to 330 pixels high from the 470
  // given to the base class.
  ShowStep(0);
  name_->setFocus();
}

void CForgetDlg::ShowStep(int step) {
  step_ = step;
  const bool second = step == 1;
  note_->setText(Tx(second ? tk::kForgetStep1 : tk::kForgetStep0));
  for (QWidget* widget : {passwordLabel_, static_cast<QWidget*>(password_), codeLabel_,
                          static_cast<QWidget*>(code_), static_cast<QWidget*>(confirm_)}) {
    // Only step 1 shows the password and code rows and the confirm button; step 0 shows only the
    // send button.
    widget->setVisible(second);
  }
  send_->setVisible(!second);
  send_->setDefault(!second);
  confirm_->setDefault(second);
  // The name is read-only in step 1, so the reset goes out for the name the code was requested
  // for.
  name_->setReadOnly(second);
  if (second) code_->setFocus();
  // The window grows with the second step's fields.
  setFixedSize(520, second ? 470 : 330);
  // The panel and close button are placed after the resize because their positions come from
  // width() and height(); the 520-wide window puts the close button at x 474.
  ui::Place(panel_, 20, kTitleBarHeight + 20, width() - 40, height() - kTitleBarHeight - 40);
  ui::PlaceAt(CloseButton(), width() - 46, 2);
  update();
}

void CForgetDlg::OnSend() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    ShowMessage(Tx(tk::kEnterLoginName));
    return;
  }
  CMySoap soap;
  soap.OEM_UserFindPassword(ToUtf8(FindPasswordRequest(name)));
  // Only an accepted answer moves on; otherwise the dialog stays on step 0 with the name editable.
  if (ServiceAccepted(soap)) {
    ShowStep(1);
  }
}

void CForgetDlg::OnConfirm() {
  const QString name = name_->text().trimmed();
  const QString password = password_->text().trimmed();
  const QString code = code_->text().trimmed();
  // The hint counts as no password as well, since the hint is the field's text while it is shown.
  if (password.isEmpty() || password == password_->HintText()) {
    ShowMessage(Tx(tk::kEnterAPassword));
    password_->setFocus();
    return;
  }
  if (code.isEmpty()) {
    ShowMessage(Tx(tk::kEnterMailedCode));
    code_->setFocus();
    return;
  }
  // Length is checked on the trimmed text: "abc12" (5 characters) and any 17-character password
  // are refused.
  if (password.size() < 6 || password.size() > 16) {
    ShowMessage(Tx(tk::kPasswordLength));
    return;
  }
  CMySoap soap;
  soap.OEM_UserResetPassword(ToUtf8(ResetPasswordRequest(name, password, code)));
  if (ServiceAccepted(soap)) {
    ShowMessage(Tx(tk::kPasswordChanged), platform::MB_OK | platform::MB_ICONINFORMATION);
    WriteVerificationExisted(0);
    // The dialog closes as accepted only after the service has accepted the reset.
    accept();
  }
}

void CForgetDlg::keyPressEvent(QKeyEvent* event) {
  // Enter presses the button of the step shown.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Step 0 sends and any other step confirms; the event is consumed, so the base dialog does not
    // also act on Enter.
    step_ == 0 ? OnSend() : OnConfirm();
    event->accept();
    return;
  }
  CSkinDialog::keyPressEvent(event);
}
