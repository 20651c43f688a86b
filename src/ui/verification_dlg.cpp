/*
 * Sends the verification code for a login name and, once the service accepts it, deletes the
 * registration draft. The opener sets the name with SetLoginName, which also rewrites the intro
 * text; the constructor starts with an empty name. OnSubmit, reached from the button and from
 * Enter, refuses an empty code, sends the name and the code, and on acceptance removes the draft
 * file named in register_dlg.h and closes with accept.
 */
#include "ui/verification_dlg.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/paths.h"
#include "service/my_soap.h"
#include "service/requests.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/message_box_qt.h"
#include "ui/service_answer.h"
#include "ui/register_dlg.h"
#include "ui/layout_direction.h"

namespace tk = text_keys;

CSubmitVerificationDlg::CSubmitVerificationDlg(QWidget* parent)
    : CSkinDialog(parent, QSize(520, 340), false) {
  SetTitleText(Tx(tk::kVerifyHeading));

  auto* panel = new CFormPanel(this);
  ui::Place(panel, 20, kTitleBarHeight + 20, width() - 40, height() - kTitleBarHeight - 40);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(32, 26, 32, 26);
  layout->setSpacing(6);
  intro_ = form::Note(panel, QString());
  intro_->setMinimumHeight(44);
  layout->addWidget(intro_);
  layout->addSpacing(10);
  layout->addWidget(form::Label(panel, Tx(tk::kVerifyCode)));
  code_ = form::Edit(panel);
  code_->setObjectName(QStringLiteral("1040"));
  layout->addWidget(code_);
  layout->addStretch(1);

  submit_ = form::Button(panel, Tx(tk::kVerifySubmit));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(submit_);
  layout->addLayout(buttons);
  connect(submit_, &QPushButton::clicked, this, [this] { OnSubmit(); });

  SetLoginName(QString());
  code_->setFocus();
}

void CSubmitVerificationDlg::SetLoginName(const QString& loginName) {
  loginName_ = loginName;
  intro_->setText(TxArg(tk::kVerifyIntro, loginName));
}

void CSubmitVerificationDlg::OnSubmit() {
  // Both values are trimmed only for sending; the stored login name keeps any spaces.
  const QString name = loginName_.trimmed();
  const QString code = code_->text().trimmed();
  if (code.isEmpty()) {
    ShowMessage(Tx(tk::kEnterVerificationCode));
    return;
  }
  CMySoap soap;
  soap.OEM_UserVerification(ToUtf8(VerificationRequest(name, code)));
  if (ServiceAccepted(soap)) {
    // With the draft gone, the next registration form opens with its fields as built.
    QFile::remove(platform::NativePath(QString::fromLatin1(kRegisterDraftFileName)));
    ShowMessage(Tx(tk::kEmailVerified), platform::MB_OK | platform::MB_ICONINFORMATION);
    accept();
  }
}

void CSubmitVerificationDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Return and Enter both submit, whichever widget has focus.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnSubmit();
      event->accept();
      return;
    case Qt::Key_Escape:  // ignored: the close button closes it
      event->accept();
      return;
    default:
      CSkinDialog::keyPressEvent(event);
  }
}
