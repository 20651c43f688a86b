/*
 * Builds the account-details page from a fixed table of eleven fields, each with a label, an edit
 * and, when required, a marker drawn by paintEvent. A show started by the program calls Fill,
 * which sets the account name, asks the service for the stored details, copies them into the edits
 * and rewrites the print file. Save reads the editable fields back and lets CheckUserInfo reject
 * them with a message. It then sends them with the context's credentials and, on success, rewrites
 * the print file from what was sent.
 */
#include "ui/pages/userinfo_page.h"

#include <QPainter>
#include <QShowEvent>

#include "service/form_checks.h"
#include "service/my_soap.h"
#include "service/requests.h"
#include "service/user_details.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/fonts.h"
#include "ui/message_box_qt.h"
#include "ui/layout_direction.h"
#include "ui/service_answer.h"

namespace {

enum : int {
  kAccount = 1038,
  kFirst = 1039,
  kMiddle = 1040,
  kLast = 1041,
  kEmail = CUserinfoDlg::kEmailField,
  kTelephone = 1043,
  kAddress = 1044,
  kCountry = 1046,
  kState = 1047,
  kCity = 1048,
  kZip = 1049,
};

// One field's place: column picks an entry of kColumnLeft (0 or 1), and row counts kRowStep steps
// down from kTop.
struct FieldPlace {
  int id;
  const char* label;
  bool required;
  int column;
  int row;
};

constexpr FieldPlace kFields[] = {
    {kAccount, text_keys::kUserAccount, false, 0, 0},
    {kFirst, text_keys::kUserFirstName, true, 0, 1},
    {kMiddle, text_keys::kUserMiddleName, false, 0, 2},
    {kLast, text_keys::kUserLastName, true, 0, 3},
    {kEmail, text_keys::kUserEmail, false, 0, 4},
    {kTelephone, text_keys::kUserTelephone, true, 1, 0},
    {kAddress, text_keys::kUserAddress, true, 1, 1},
    {kCountry, text_keys::kUserCountry, true, 1, 2},
    {kState, text_keys::kUserState, true, 1, 3},
    {kCity, text_keys::kUserCity, false, 1, 4},
    {kZip, text_keys::kUserZip, false, 1, 5},
};

// Layout of the two columns: marker, label, field.
constexpr int kColumnLeft[2] = {40, 490};
constexpr int kTop = 80;
constexpr int kRowStep = 50;
constexpr int kFieldHeight = 30;
constexpr int kLabelOffset = 22;
constexpr int kLabelWidth = 150;
constexpr int kEditOffset = 175;
constexpr int kEditWidth = 250;
constexpr int kMarkerSize = 16;

// Top-left of a field's marker; the label and edit sit kLabelOffset and kEditOffset to its right.
// Example: kZip, column 1 row 5, gives (490, 80 + 5 × 50) = (490, 330), so its edit spans x 665 to
// 915.
QPoint FieldOrigin(const FieldPlace& item) {
  return QPoint(kColumnLeft[item.column], kTop + item.row * kRowStep);
}

}  // namespace

CUserinfoDlg::CUserinfoDlg(MainContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  // paintEvent fills the whole rect itself, so Qt need not clear the background before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  for (const FieldPlace& item : kFields) {
    const QPoint origin = FieldOrigin(item);
    auto* label = new CStaticEx(Tx(item.label), this);
    label->setFont(UiFont16());
    label->SetTextColor(skin::Ink());
    ui::Place(label, origin.x() + kLabelOffset, origin.y(), kLabelWidth, kFieldHeight);
    auto* edit = new CSkinEdit(this);
    edit->setFont(UiFont16());
    ui::Place(edit, origin.x() + kEditOffset, origin.y(), kEditWidth, kFieldHeight);
    // The account name is the sign-in's; the e-mail is never sent, so it is not offered for
    // editing either.
    if (item.id == kAccount || item.id == kEmail) {
      edit->setReadOnly(true);
      edit->setFocusPolicy(Qt::ClickFocus);  // the tab order starts at the first name
    }
    // Slots keep kFields order; Field searches them linearly and returns null for an id not in the
    // table.
    fields_.push_back(FieldSlot{item.id, edit, item.required});
  }
  save_ = new ClrButton(Tx(text_keys::kUserSave), this);
  save_->SetStripImage(skin::kButtonDark);
  // Right-aligned with the second column's edits (490 + 175 + 250 − 140 = 775), at y = 80 + 6 × 50
  // + 10 = 390, below that column's sixth and last row.
  ui::Place(save_, kColumnLeft[1] + kEditOffset + kEditWidth - 140, kTop + 6 * kRowStep + 10,
                     140, 36);
  connect(save_, &QPushButton::clicked, this, &CUserinfoDlg::Save);
}

CSkinEdit* CUserinfoDlg::Field(int id) const {
  for (const FieldSlot& slot : fields_) {
    if (slot.id == id) return slot.edit;
  }
  return nullptr;
}

void CUserinfoDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window coming back from the task bar is no new visit of the page.
  if (!event->spontaneous()) Fill();
}

void CUserinfoDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), skin::Page());
  painter.setFont(UiFont24());
  painter.setPen(skin::Ink());
  painter.drawText(ui::Visual(this, QRect(kColumnLeft[0], 22, width() - 2 * kColumnLeft[0], 36)),
                   Qt::AlignLeft | Qt::AlignVCenter, Tx(text_keys::kUserHeading));
  const QPixmap marker = skin::Png(skin::kMarker);
  for (const FieldPlace& item : kFields) {
    if (!item.required) continue;
    const QPoint origin = FieldOrigin(item);
    // The 16-pixel marker is centred on the 30-pixel field: (30 − 16) / 2 = 7 pixels below the
    // row's top.
    painter.drawPixmap(ui::Visual(this, QRect(origin.x(), origin.y() + (kFieldHeight - kMarkerSize) / 2,
                                              kMarkerSize, kMarkerSize)),
                       marker);
  }
  // Legend of the marker, left of the save button.
  const int legendTop = save_->y() + (save_->height() - kMarkerSize) / 2;
  painter.drawPixmap(ui::Visual(this, QRect(kColumnLeft[0], legendTop, kMarkerSize, kMarkerSize)),
                     marker);
  painter.setFont(UiFont16());
  painter.setPen(skin::Slate());
  painter.drawText(ui::Visual(this, QRect(kColumnLeft[0] + kLabelOffset, save_->y(), 300,
                                          save_->height())),
                   Qt::AlignLeft | Qt::AlignVCenter, Tx(text_keys::kUserRequiredNote));
}

void CUserinfoDlg::Fill() {
  Field(kAccount)->setText(context_.accountName);
  const std::string loginName = context_.accountNameUtf8.isEmpty()
                                    ? ToUtf8(context_.accountName)
                                    : context_.accountNameUtf8.toStdString();
  CMySoap soap;
  soap.GetUserInfor(loginName);
  // On a refused request the account field is already set, the other edits keep their text and the
  // print file is not written.
  if (!ServiceAccepted(soap, text_keys::kDetailsNotLoaded)) return;

  const UserDetails details = ReadUserDetails(soap.GetMessage());
  // Fields of the values that were read; the others keep what they showed.
  static const int kShown[kUserDetailCount] = {kFirst, kMiddle, kLast, kAddress, kEmail, 0,
                                               kCountry, kState, kCity, kZip, 0, kTelephone, 0};
  // Value i goes to field kShown[i]; a zero entry has no field on this page, and only the first
  // details.read values are applied.
  for (int i = 0; i < details.read; ++i) {
    if (kShown[i] != 0) Field(kShown[i])->setText(details.values[i]);
  }
  WritePrintFile(PrintFileLines(details));
}

void CUserinfoDlg::Save() {
  UserInfoFields f;
  f.firstName = Field(kFirst)->text();
  f.middleName = Field(kMiddle)->text();
  f.lastName = Field(kLast)->text();
  f.telephone = Field(kTelephone)->text();
  f.address = Field(kAddress)->text();
  f.country = Field(kCountry)->text();
  f.state = Field(kState)->text();
  f.city = Field(kCity)->text();
  f.zip = Field(kZip)->text();
  // CheckUserInfo answers with a text key for the problem it finds; nothing is sent then.
  if (const auto key = CheckUserInfo(f)) {
    ShowMessage(Tx(*key));
    return;
  }
  f.loginName = context_.accountName;
  f.password = context_.accountPassword;

  CMySoap soap;
  // The read-only e-mail is not part of f; it is used only for the print file after success.
  soap.UpdateUserInfo(ToUtf8(UpdateUserInfoRequest(f)));
  if (ServiceAccepted(soap)) {
    // The printed customer block shows what the account now holds.
    WritePrintFile(PrintFileLines(f, Field(kEmail)->text()));
    ShowMessage(Tx(text_keys::kDetailsSaved), platform::MB_OK | platform::MB_ICONINFORMATION);
  }
}
