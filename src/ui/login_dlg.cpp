/*
 * Runs the sign-in window: the constructor builds a centred form panel, fills it from the remember
 * file when one is read, and wires the button and links. StartLogin checks the fields, copies them
 * into members and starts one worker thread; RunLogin calls the service there and posts its result
 * code back as a window message. event turns that message into OnLoginResult on the GUI thread,
 * which joins the worker and then reports the error, offers e-mail verification, or stores or
 * deletes the remembered credentials and accepts. The members the worker writes are read only
 * after that message arrives.
 */
#include "ui/login_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/window_message.h"
#include "service/my_soap.h"
#include "service/records.h"
#include "service/sign_in.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"
#include "ui/forget_dlg.h"
#include "ui/message_box_qt.h"
#include "ui/modal.h"
#include "ui/register_dlg.h"
#include "service/remember_file.h"
#include "ui/verification_dlg.h"
#include "update/self_update.h"
#include "ui/layout_direction.h"

namespace tk = text_keys;

// The panel is centred in the 950-wide window: (950 - 420) / 2 = 265 on each side, so mirroring
// under a right-to-left parent leaves it in the same place.
CLoginDlg::CLoginDlg(QWidget* parent) : CSkinDialog(parent, QSize(950, 700), true) {
  SetTitleText(SelfUpdateToolName() + QStringLiteral("  ") + OwnClientVersion());

  SetBand(Tx(tk::kLoginHeading), Tx(tk::kLoginIntro));

  auto* panel = new CFormPanel(this);
  ui::Place(panel, 265, kTitleBarHeight + kBandHeight + 60, 420, 380);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(40, 34, 40, 28);
  layout->setSpacing(6);

  layout->addWidget(form::Label(panel, Tx(tk::kLoginName)));
  name_ = form::Edit(panel, 100);
  name_->setObjectName(QStringLiteral("1000"));
  layout->addWidget(name_);
  layout->addSpacing(10);

  layout->addWidget(form::Label(panel, Tx(tk::kLoginPassword)));
  passwordEdit_ = form::Edit(panel, 16);
  passwordEdit_->setObjectName(QStringLiteral("1001"));
  passwordEdit_->SetPassword(true);
  layout->addWidget(passwordEdit_);
  layout->addSpacing(10);

  remember_ = new QCheckBox(Tx(tk::kLoginRemember), panel);
  remember_->setObjectName(QStringLiteral("1005"));
  remember_->setFont(UiFont16());
  layout->addWidget(remember_);
  layout->addSpacing(18);

  login_ = form::Button(panel, Tx(tk::kSignIn));
  login_->setFixedHeight(40);
  login_->setDefault(true);
  login_->setAutoDefault(true);
  layout->addWidget(login_);
  layout->addStretch(1);

  auto* links = new QHBoxLayout;
  links->setSpacing(6);
  forgot_ = form::Link(panel, Tx(tk::kLoginForgot));
  links->addWidget(forgot_);
  links->addStretch(1);
  links->addWidget(form::Note(panel, Tx(tk::kLoginNoAccount)));
  register_ = form::Link(panel, Tx(tk::kLoginRegister));
  links->addWidget(register_);
  layout->addLayout(links);

  connect(login_, &QPushButton::clicked, this, [this] { StartLogin(); });
  connect(register_, &CLabelEx::Clicked, this, [this] { OpenRegistration(); });
  connect(forgot_, &CLabelEx::Clicked, this, [this] { OpenForgotPassword(); });

  // A readable remember file fills both fields and ticks the box; without one the box starts
  // cleared, so a later success deletes any stale file.
  if (const auto remembered = ReadRememberFile()) {
    name_->setText(QString::fromUtf8(remembered->nameUtf8));
    passwordEdit_->setText(WideFromNarrow(remembered->password.toStdString()));
    remember_->setChecked(true);
  } else {
    remember_->setChecked(false);
  }
  // Tab runs name, password, remember, sign-in; the links are left out of this chain.
  setTabOrder(name_, passwordEdit_);
  setTabOrder(passwordEdit_, remember_);
  setTabOrder(remember_, login_);
  name_->setFocus();
}

// The worker writes members of this dialog and posts to it, so the dialog may not be destroyed
// while it runs.
CLoginDlg::~CLoginDlg() {
  if (worker_.joinable()) worker_.join();
}

void CLoginDlg::StartLogin() {
  // A running exchange makes a second click or Enter a no-op, so worker_ is never assigned while
  // it still holds a joinable thread.
  if (worker_.joinable()) return;
  // Trimmed as registration and password reset trim them, or blanks typed around the name or
  // password would never sign in.
  const QString name = name_->text().trimmed();
  const QString password = passwordEdit_->text().trimmed();
  if (name.isEmpty()) {
    ShowMessage(Tx(tk::kCheckLoginAndConnection));
    return;
  }
  if (password.isEmpty()) {
    ShowMessage(Tx(tk::kEnterPassword));
    return;
  }
  login_->setText(Tx(tk::kSigningIn));
  // Every input and link stays disabled until OnLoginResult, so the fields cannot change while the
  // worker reads its copies.
  SetControlsEnabled(false);

  // The name goes as UTF-8 and the password through the language code page for the byte getters;
  // passwordText_ keeps the typed text for letters that code page cannot hold.
  const std::string nameUtf8 = Utf8FromWide(name);
  const std::string passwordCp = NarrowFromWide(password);
  loginName_ = QByteArray::fromStdString(nameUtf8);
  password_ = QByteArray::fromStdString(passwordCp);
  passwordText_ = password;
  displayName_.clear();
  // The captured this is the reason the destructor and OnLoginResult join this thread.
  worker_ = std::thread([this] { RunLogin(); });
}

// Worker-thread body: it touches only members and the local CMySoap, and posts the code last, so
// everything it wrote is in place when the dialog handles the message.
void CLoginDlg::RunLogin() {
  CMySoap soap;
  SignIn(soap, QString::fromUtf8(loginName_), passwordText_);
  replyMessage_ = soap.message;
  // replyData_ is filled only on code 1, so a failed attempt never leaves an earlier success's
  // data for LoginDataUnverified.
  replyData_ = soap.msgCode == 1 ? soap.message : QString();
  if (soap.msgCode == 1) displayName_ = DisplayNameFromLoginData(replyData_).toUtf8();
  PostWindowMessage(this, msg::kLoginResult, soap.msgCode);
}

// The login-result message carries the service code in wParam; every other event goes to the base
// dialog.
bool CLoginDlg::event(QEvent* event) {
  if (const auto* message = WindowMessageEvent::From(event)) {
    if (message->message() == msg::kLoginResult) {
      OnLoginResult(int(message->wParam()));
      return true;
    }
  }
  return CSkinDialog::event(event);
}

void CLoginDlg::OnLoginResult(int msgCode) {
  // The worker posted this as its final act, so the join returns almost at once and frees worker_
  // for another attempt.
  if (worker_.joinable()) worker_.join();

  // Code -1 shows the unreachable-service text, 0 shows the service's own message and clears the
  // password, and 1 is a successful sign-in.
  if (msgCode == -1) {
    ShowMessage(Tx(tk::kServiceUnreachable));
  } else if (msgCode == 0) {
    ShowMessage(replyMessage_);
    passwordEdit_->clear();
  } else if (msgCode == 1) {
    if (LoginDataUnverified(replyData_) &&
        ShowMessage(Tx(tk::kEmailNotVerified), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) ==
            platform::IDOK) {
      // The sign-in stands whatever happens here.
      CSubmitVerificationDlg verify(this);
      verify.SetLoginName(QString::fromUtf8(displayName_));
      RunModal(verify);
    }
  }

  // Any code other than 1, including values none of the branches above handle, restores the form
  // for another attempt.
  if (msgCode != 1) {
    SetControlsEnabled(true);
    login_->setText(Tx(tk::kSignIn));
    login_->update();
    return;
  }

  // Only a successful sign-in writes or deletes the remember file, so a failed attempt keeps an
  // earlier remembered login.
  if (remember_->isChecked()) {
    WriteRememberFile({QByteArray::fromStdString(Utf8FromWide(name_->text())),
                       QByteArray::fromStdString(NarrowFromWide(passwordEdit_->text()))});
  } else {
    DeleteRememberFile();
  }
  accept();
}

void CLoginDlg::SetControlsEnabled(bool enabled) {
  for (QWidget* widget : std::initializer_list<QWidget*>{name_, passwordEdit_, remember_, login_,
                                                          register_, forgot_}) {
    widget->setEnabled(enabled);
  }
}

void CLoginDlg::keyPressEvent(QKeyEvent* event) {
  // Escape does not close the sign-in window; only its close button does.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  CSkinDialog::keyPressEvent(event);
}

// The verification dialog follows only an accepted registration and gets the name the registration
// reports.
void CLoginDlg::OpenRegistration() {
  CRegisterDlg registration(this);
  if (RunModal(registration) != QDialog::Accepted) return;
  CSubmitVerificationDlg verify(this);
  verify.SetLoginName(registration.RegisteredLoginName());
  RunModal(verify);
}

void CLoginDlg::OpenForgotPassword() {
  CForgetDlg forget(this);
  RunModal(forget);
}
