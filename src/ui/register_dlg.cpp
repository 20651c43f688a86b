/*
 * Builds the registration form, checks and sends what was typed, and keeps a draft of it between
 * openings. The constructor lays out two columns of labelled edits through AddField, which files
 * each edit in edits_ under its Field value; every other method reaches the controls through Edit.
 * ReadDraft fills the edits from the draft file at the end of the constructor, and WriteDraft
 * writes it back both on reject and after a registration the service accepted. OnRegister gathers
 * the typed text, lets CheckRegistration refuse it with a field to focus, trims it and sends it,
 * and ServiceAccepted shows any refusal.
 */
#include "ui/register_dlg.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "config/config.h"
#include "config/program_location.h"
#include "platform/paths.h"
#include "platform/private_file.h"
#include "platform/shell.h"
#include "service/form_checks.h"
#include "service/my_soap.h"
#include "service/requests.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"
#include "ui/message_box_qt.h"
#include "ui/service_answer.h"
#include "update/self_update.h"
#include "ui/layout_direction.h"

namespace tk = text_keys;

namespace {

// The draft's lines, in file order.
constexpr CRegisterDlg::Field kDraftOrder[] = {
    CRegisterDlg::kLoginName, CRegisterDlg::kFirstName, CRegisterDlg::kMiddleName,
    CRegisterDlg::kLastName,  CRegisterDlg::kEmail,     CRegisterDlg::kTelephone,
    CRegisterDlg::kAddress,   CRegisterDlg::kCity,      CRegisterDlg::kState,
    CRegisterDlg::kCountry,   CRegisterDlg::kZip,
};

// The same expression in the verification dialog removes this file, so reading, writing and
// removing all meet on one path.
QString DraftPath() { return platform::NativePath(QString::fromLatin1(kRegisterDraftFileName)); }

}  // namespace

CRegisterDlg::CRegisterDlg(QWidget* parent) : CSkinDialog(parent, QSize(950, 700), false) {
  // The dialog is 950 by 700 with no minimise button; its title is the tool name and the client
  // version, two spaces apart.
  SetTitleText(SelfUpdateToolName() + QStringLiteral("  ") + OwnClientVersion());
  SetBand(Tx(tk::kRegisterHeading), Tx(tk::kRegisterIntro));

  auto* panel = new CFormPanel(this);
  // The panel starts 20 pixels below the band: with the 40-pixel title bar and the 100-pixel band
  // that is y = 160, and its height is 700 - 160 - 20 = 520.
  const int top = kTitleBarHeight + kBandHeight + 20;
  ui::Place(panel, 40, top, width() - 80, height() - top - 20);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(40, 24, 40, 24);
  layout->setSpacing(6);

  // Two columns: sign-in details on the left, contact details on the right.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  // Columns 0 to 2 hold the left rows' marker, label and edit, column 3 is a gap at least 36
  // pixels wide, and columns 4 to 6 hold the right rows; only the two edit columns, 2 and 6, take
  // extra width.
  grid->setColumnMinimumWidth(3, 36);
  grid->setColumnStretch(2, 1);
  grid->setColumnStretch(6, 1);
  // Each heading sits on grid row 0 and spans the three columns of its side, which is why the
  // field rows start at row 1.
  auto section = [&](int column, const char* key) {
    auto* heading = form::Label(panel, Tx(key));
    QFont font = UiFont20();
    heading->setFont(font);
    grid->addWidget(heading, 0, column, 1, 3);
  };
  section(0, tk::kRegisterAccountSection);
  section(4, tk::kRegisterContactSection);

  // A maxLength of 0 leaves the edit unlimited, since form::Edit only sets a limit above zero; the
  // login name stops at 100 characters and both passwords at 16.
  struct Row {
    Field field;
    QString label;
    bool required;
    int maxLength;
  };
  const Row left[] = {
      {kLoginName, Tx(tk::kLoginName), true, 100},
      {kPassword, Tx(tk::kLoginPassword), true, 16},
      {kPasswordAgain, Tx(tk::kRegisterPasswordAgain), true, 16},
      {kEmail, Tx(tk::kEmail), true, 0},
      {kTelephone, Tx(tk::kTelephone), true, 0},
  };
  const Row right[] = {
      {kFirstName, Tx(tk::kRegisterFirstName), true, 0},
      {kMiddleName, Tx(tk::kRegisterMiddleName), false, 0},
      {kLastName, Tx(tk::kRegisterLastName), true, 0},
      {kAddress, Tx(tk::kRegisterAddress), false, 0},
      {kCity, Tx(tk::kRegisterCity), false, 0},
      {kState, Tx(tk::kRegisterState), false, 0},
      {kZip, Tx(tk::kRegisterZip), false, 0},
      {kCountry, Tx(tk::kRegisterCountry), true, 0},
  };
  // The marker is placed only for required rows, so optional rows leave their first cell empty;
  // AddField makes the edit with the dialog as parent, and it is then moved onto the panel so the
  // grid can hold it.
  auto place = [&](const Row& row, int line, int column) {
    if (row.required) grid->addWidget(form::Marker(panel), line, column, Qt::AlignVCenter);
    grid->addWidget(form::Label(panel, row.label), line, column + 1);
    CSkinEdit* edit = AddField(row.field, row.maxLength);
    edit->setParent(panel);
    grid->addWidget(edit, line, column + 2);
  };
  // Row i of a table goes on grid row i + 1: the left column fills rows 1 to 5, the right one rows
  // 1 to 8.
  for (int i = 0; i < int(std::size(left)); ++i) place(left[i], i + 1, 0);
  for (int i = 0; i < int(std::size(right)); ++i) place(right[i], i + 1, 4);
  layout->addLayout(grid);
  layout->addStretch(1);

  // Edit finds these in edits_, so these calls must come after the place calls that filled it.
  Edit(kPassword)->SetPassword(true);
  Edit(kPasswordAgain)->SetPassword(true);
  Edit(kLoginName)->SetHintText(Tx(tk::kRegisterNameHint));
  Edit(kPassword)->SetHintText(Tx(tk::kRegisterPasswordHint));
  Edit(kPasswordAgain)->SetHintText(Tx(tk::kRegisterPasswordAgainHint));
  Edit(kTelephone)->SetHintText(Tx(tk::kRegisterTelephoneHint));

  // Foot: the legend and the terms on the left, the buttons on the right.
  auto* foot = new QHBoxLayout;
  foot->setSpacing(8);
  auto* notes = new QVBoxLayout;
  notes->setSpacing(4);
  auto* legend = new QHBoxLayout;
  legend->setSpacing(6);
  legend->addWidget(form::Marker(panel));
  legend->addWidget(form::Note(panel, Tx(tk::kRegisterRequired)));
  legend->addStretch(1);
  notes->addLayout(legend);
  auto* termsLine = new QHBoxLayout;
  termsLine->setSpacing(4);
  auto* termsNote = form::Note(panel, Tx(tk::kRegisterTermsNote));
  termsNote->setWordWrap(false);
  termsLine->addWidget(termsNote);
  // The terms link takes the shared hyperlink style and is then given ink colour instead of the
  // slate form::Link sets.
  terms_ = form::Link(panel, Tx(tk::kRegisterTerms));
  terms_->SetTextColor(skin::Ink());
  termsLine->addWidget(terms_);
  termsLine->addStretch(1);
  notes->addLayout(termsLine);
  foot->addLayout(notes, 1);

  reset_ = form::Button(panel, Tx(tk::kRegisterReset));
  cancel_ = form::Button(panel, Tx(tk::kCancel));
  register_ = form::Button(panel, Tx(tk::kRegisterButton));
  // As the default button, Register is the one Enter triggers while focus is in the form.
  register_->setDefault(true);
  register_->setAutoDefault(true);
  foot->addWidget(reset_);
  foot->addWidget(cancel_);
  foot->addWidget(register_);
  layout->addLayout(foot);

  connect(register_, &QPushButton::clicked, this, [this] { OnRegister(); });
  connect(reset_, &QPushButton::clicked, this, [this] { OnReset(); });
  // Cancel goes through the overridden reject, so it also writes the draft.
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(terms_, &CLabelEx::Clicked, this, [this] { OpenTerms(); });

  // The tab order follows the columns.
  QWidget* previous = nullptr;
  // Walks the left table, then the right, chaining each edit to the one before: Tab goes down the
  // left column and from its last edit (telephone) on to the first edit on the right (first name).
  // The pointer comparison picks each table's own length.
  for (const Row* rows : {static_cast<const Row*>(left), static_cast<const Row*>(right)}) {
    const int count = rows == left ? int(std::size(left)) : int(std::size(right));
    for (int i = 0; i < count; ++i) {
      if (previous) setTabOrder(previous, Edit(rows[i].field));
      previous = Edit(rows[i].field);
    }
  }

  // ReadDraft runs once every edit exists, because it writes through Edit without a null check.
  ReadDraft();
  Edit(kLoginName)->setFocus();
}

// Names the edit after its Field value, for example "1000" for the login name, and files it under
// that value; a second call for the same field would replace the earlier entry in edits_.
CSkinEdit* CRegisterDlg::AddField(Field field, int maxLength) {
  CSkinEdit* edit = form::Edit(this, maxLength);
  edit->setObjectName(QString::number(int(field)));
  edits_[int(field)] = edit;
  return edit;
}

// Null for a value never passed to AddField; the two password fields are absent from the draft
// order but are still found here.
CSkinEdit* CRegisterDlg::Edit(Field field) const {
  const auto it = edits_.find(int(field));
  return it != edits_.end() ? it->second : nullptr;
}

// Line i of the draft goes to kDraftOrder[i]. A missing file leaves the form as built, a short
// file fills only its first fields, and extra lines are ignored. For example the lines "anna", "",
// "Lee" set the login name, skip the first name and put "Lee" in the middle name.
void CRegisterDlg::ReadDraft() {
  QFile file(DraftPath());
  if (!file.open(QIODevice::ReadOnly)) return;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (int i = 0; i < int(std::size(kDraftOrder)) && i < lines.size(); ++i) {
    QByteArray line = lines[i];
    // A file with CRLF endings splits on '\n' and leaves '\r' at the end of each line; dropping it
    // keeps it out of the field.
    if (line.endsWith('\r')) line.chop(1);
    // An empty line is skipped rather than applied, so that edit keeps whatever it already holds.
    if (line.isEmpty()) continue;
    Edit(kDraftOrder[i])->setText(WideFromNarrow(line.toStdString()));
  }
}

// Writes exactly one line per kDraftOrder field, each ending in '\n', so ReadDraft's line numbers
// match; the two passwords are not in that order and never reach the file.
void CRegisterDlg::WriteDraft() const {
  QByteArray bytes;
  for (Field field : kDraftOrder) {
    // A hint is no value: the hinted fields give their typed text only.
    bytes += QByteArray::fromStdString(NarrowFromWide(Edit(field)->TypedText()));
    bytes += '\n';
  }
  platform::WriteOwnerOnlyFile(DraftPath(), bytes);
}

void CRegisterDlg::OnRegister() {
  // Each value is read with TypedText, the same text WriteDraft stores.
  auto typed = [this](Field field) { return Edit(field)->TypedText(); };
  auto fail = [this](const QString& text, std::optional<Field> focus = std::nullopt) {
    ShowMessage(text);
    if (focus) Edit(*focus)->setFocus();
  };
  RegistrationFields fields;
  fields.loginName = typed(kLoginName);
  fields.password = typed(kPassword);
  fields.firstName = typed(kFirstName);
  fields.middleName = typed(kMiddleName);
  fields.lastName = typed(kLastName);
  fields.email = typed(kEmail);
  fields.telephone = typed(kTelephone);
  fields.address = typed(kAddress);
  fields.city = typed(kCity);
  fields.country = typed(kCountry);
  fields.state = typed(kState);
  fields.zip = typed(kZip);
  // Nothing is sent until CheckRegistration passes. On a failure the text for failure->key is
  // shown and the matching edit takes focus; kNone focuses nothing.
  if (const auto failure = CheckRegistration(fields, typed(kPasswordAgain))) {
    std::optional<Field> focus;
    switch (failure->field) {
      case RegistrationField::kLoginName: focus = kLoginName; break;
      case RegistrationField::kPassword: focus = kPassword; break;
      case RegistrationField::kPasswordAgain: focus = kPasswordAgain; break;
      case RegistrationField::kTelephone: focus = kTelephone; break;
      case RegistrationField::kNone: break;
    }
    return fail(Tx(failure->key), focus);
  }
  // The login name is copied before TrimRegistrationFields, so registeredName_ holds it untouched
  // by that call while the request carries the trimmed fields.
  const QString loginName = fields.loginName;
  TrimRegistrationFields(fields);

  CMySoap soap;
  soap.OEM_UserReg(ToUtf8(RegisterRequest(fields)));
  // On any other answer ServiceAccepted has already shown a message and the dialog stays open as
  // typed; on acceptance the draft is saved for the verification step before accept closes the
  // dialog.
  if (ServiceAccepted(soap)) {
    registeredName_ = loginName;
    WriteDraft();
    ShowMessage(Tx(tk::kAccountRegistered), platform::MB_OK | platform::MB_ICONINFORMATION);
    accept();
  }
}

void CRegisterDlg::OnReset() {
  // Every edit is handled, passwords included: one without hint text is emptied, one with a hint
  // shows that hint again; the draft file is left as it is until the next WriteDraft.
  for (const auto& [id, edit] : edits_) {
    if (edit->HintText().isEmpty()) {
      edit->clear();
    } else {
      edit->ShowHint();
    }
  }
  Edit(kLoginName)->setFocus();
}

void CRegisterDlg::OpenTerms() {
  // The licence is read-only data: an installed copy has it where the package put it.
  const QString data = DataFolder();
  // When the data folder is the program folder, the path is just "License\License.pdf"; otherwise
  // the data folder and a backslash come first.
  const QString folder =
      (data == ProgramFolder() ? QString() : data + QLatin1Char('\\')) + QStringLiteral("License\\");
  const QString document = folder + QStringLiteral("License.pdf");
  // The system's own handler for the PDF is tried first; only when that ShellExecute reports
  // failure is "PDF Reader.exe" from the same folder started, with the document path in quotes so
  // spaces in it survive.
  if (platform::ShellExecute(QStringLiteral("open"), document, QString(), QString(),
                             platform::SW_SHOWNORMAL)) {
    return;
  }
  platform::ShellExecute(QStringLiteral("open"), folder + QStringLiteral("PDF Reader.exe"),
                         QLatin1Char('"') + document + QLatin1Char('"'), QString(),
                         platform::SW_SHOWNORMAL);
}

void CRegisterDlg::reject() {
  // The draft is written before closing, so the next form that opens reads back what was typed.
  WriteDraft();
  CSkinDialog::reject();
}
