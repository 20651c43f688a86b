/*
 * Builds the feedback form, fills its product, serial and software lists, and sends a complaint.
 * The constructor places the labelled rows top down, then the problem box, the send button and
 * three contact lines, and finally loads the context's products. Choosing a product
 * (OnProductChanged) fills the serial list from tools_ and asks the service for that product's
 * software. Send checks the fields, builds the complaint and, if the service accepts it, clears
 * the form. lastProduct_ keeps a re-chosen product from querying again, and is set back to -1
 * whenever the lists are rebuilt.
 */
#include "ui/pages/feedback_page.h"

#include <QComboBox>
#include <QPainter>

#include "config/config.h"
#include "service/form_checks.h"
#include "service/my_soap.h"
#include "service/records.h"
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
#include "ui/layout_direction.h"
#include "ui/service_answer.h"

namespace {

// Control ids that Edit and List map to their widgets; here they serve only as lookup keys.
enum : int {
  kTitle = 1038,
  kVersion = 1041,
  kVin = 1042,
  kYear = 1044,
  kEngine = 1045,
  kProblem = 1047,
  kProduct = 1090,
  kSoftware = 1091,
  kSerial = 1092,
};

// Send rejects any VIN whose length differs from this.
constexpr int kVinLength = 17;

// Form layout: label column, field column; the contact panel on the right.
constexpr int kLeft = 40;
constexpr int kTop = 66;
constexpr int kRowStep = 38;
constexpr int kFieldHeight = 28;
constexpr int kLabelWidth = 165;
// Fields start 5 pixels right of the label column: 40 + 165 + 5 = 210.
constexpr int kFieldLeft = kLeft + kLabelWidth + 5;
constexpr int kFieldWidth = 370;
constexpr int kProblemHeight = 90;
constexpr int kPanelLeft = 650;
constexpr int kPanelWidth = 256;

}  // namespace

CFeedbackDlg::CFeedbackDlg(MainContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Each edit or list call takes the next row, so the order of calls below sets the visual order.
  // For example, serial is the third call and lands at y = 66 + 2 * 38 = 142.
  int row = 0;
  auto label = [this](const char* key, int y) {
    auto* text = new CStaticEx(Tx(key), this);
    text->setFont(UiFont16());
    text->SetTextColor(skin::Ink());
    ui::Place(text, kLeft, y, kLabelWidth, kFieldHeight);
  };
  auto edit = [&](const char* key) {
    const int y = kTop + row++ * kRowStep;
    label(key, y);
    auto* field = new CSkinEdit(this);
    field->setFont(UiFont16());
    ui::Place(field, kFieldLeft, y, kFieldWidth, kFieldHeight);
    return field;
  };
  auto list = [&](const char* key) {
    const int y = kTop + row++ * kRowStep;
    label(key, y);
    auto* box = new QComboBox(this);
    ui::KeepItemsLeftToRight(box);
    box->setFont(UiFont16());
    ui::Place(box, kFieldLeft, y, kFieldWidth, kFieldHeight);
    // No entry is selected at first, so Send sees index -1 until the user picks one.
    box->setCurrentIndex(-1);
    return box;
  };
  title_ = edit(text_keys::kFeedbackTitle);
  product_ = list(text_keys::kFeedbackProduct);
  serial_ = list(text_keys::kFeedbackSerial);
  software_ = list(text_keys::kFeedbackSoftware);
  version_ = edit(text_keys::kFeedbackVersion);
  vin_ = edit(text_keys::kFeedbackVin);
  year_ = edit(text_keys::kFeedbackYear);
  engine_ = edit(text_keys::kFeedbackEngine);

  // After the eight rows, row is 8, so the problem box starts at 66 + 8 * 38 = 370.
  const int problemTop = kTop + row * kRowStep;
  label(text_keys::kFeedbackProblem, problemTop);
  problem_ = new CSkinTextBox(this);
  problem_->setFont(UiFont16());
  problem_->setReadOnly(false);
  ui::Place(problem_, kFieldLeft, problemTop, kFieldWidth, kProblemHeight);

  send_ = new ClrButton(Tx(text_keys::kFeedbackSend), this);
  send_->SetStripImage(skin::kButtonDark);
  // Right-aligned with the fields and 12 pixels below the problem box: x = 210 + 370 - 140 = 440,
  // y = 370 + 90 + 12 = 472.
  ui::Place(send_, kFieldLeft + kFieldWidth - 140, problemTop + kProblemHeight + 12, 140, 36);

  // Contact lines: label, " : ", the distributor's value.
  const QString lines[3] = {
      LabelledValue(Tx(text_keys::kTelephone), ReadDistributorTelephone()),
      LabelledValue(Tx(text_keys::kEmail), ReadDistributorEmail()),
      LabelledValue(Tx(text_keys::kWebsite), ReadDistributorWebsite()),
  };
  for (int i = 0; i < 3; ++i) {
    auto* line = new CStaticEx(lines[i], this);
    line->setFont(UiFont16());
    line->SetTextColor(skin::Ink());
    ui::Place(line, kPanelLeft + 16, kTop + 44 + i * 44, kPanelWidth - 32, 40);
    contact_.push_back(line);
  }

  // activated is emitted only on the user's choice, so the setCurrentIndex calls in SetProducts
  // and Reset do not start a service query.
  connect(product_, &QComboBox::activated, this, [this](int) { OnProductChanged(); });
  connect(send_, &QPushButton::clicked, this, &CFeedbackDlg::Send);
  SetProducts(context_.products);
}

CSkinEdit* CFeedbackDlg::Edit(int id) const {
  switch (id) {
    case kTitle: return title_;
    case kVersion: return version_;
    case kVin: return vin_;
    case kYear: return year_;
    case kEngine: return engine_;
    default: return nullptr;
  }
}

QComboBox* CFeedbackDlg::List(int id) const {
  switch (id) {
    case kProduct: return product_;
    case kSerial: return serial_;
    case kSoftware: return software_;
    default: return nullptr;
  }
}

QStringList CFeedbackDlg::ContactLines() const {
  QStringList lines;
  for (const CStaticEx* line : contact_) lines << line->text();
  return lines;
}

void CFeedbackDlg::SetProducts(const std::vector<ProductRecord>& products) {
  tools_.clear();
  product_->clear();
  for (const ProductRecord& p : products) {
    tools_.emplace_back(p.productName, p.serialNumber);
    // A product with several serials is listed once, while tools_ keeps every (name, serial) pair.
    if (product_->findText(p.productName, Qt::MatchExactly) < 0) product_->addItem(p.productName);
  }
  product_->setCurrentIndex(-1);
  serial_->clear();
  software_->clear();
  // After a rebuild, choosing any index counts as a change, even the one chosen before.
  lastProduct_ = -1;
}

void CFeedbackDlg::OnProductChanged() {
  const int index = product_->currentIndex();
  // Nothing is selected, or the current product was chosen again: no new query.
  if (index < 0 || index == lastProduct_) return;
  lastProduct_ = index;

  const QString name = product_->currentText();
  serial_->clear();
  for (const auto& [product, serial] : tools_) {
    if (product == name && serial_->findText(serial, Qt::MatchExactly) < 0) serial_->addItem(serial);
  }
  // A lone serial is selected for the user; with several the user must choose.
  serial_->setCurrentIndex(serial_->count() == 1 ? 0 : -1);

  // The id comes from the main window when there is one, else from the context's productIds map.
  // An unknown name returns before the software list is touched.
  std::optional<int> id;
  if (context_.main) {
    id = context_.main->ProductIdOf(name);
  } else if (const auto it = context_.productIds.find(name); it != context_.productIds.end()) {
    id = it->second;
  }
  if (!id) return;

  software_->clear();
  CMySoap soap;
  soap.SoftwareInfo(ToLanguageCodePage(SoftwareInfoRequest(*id)));
  // If ServiceAccepted refuses the answer, the software list stays empty. An accepted but empty
  // message shows the unreachable notice.
  if (!ServiceAccepted(soap)) return;
  if (soap.GetMessage().isEmpty()) {
    ShowMessage(Tx(text_keys::kServiceUnreachable));
    return;
  }
  for (const SoftwareRecord& software : ReadSoftwareList(soap.GetMessage()))
    software_->addItem(software.name);
  software_->setCurrentIndex(-1);
}

void CFeedbackDlg::Send() {
  ComplaintFields f;
  f.title = title_->text();
  f.version = version_->text();
  f.vin = vin_->text();
  f.years = year_->text();
  f.engine = engine_->text();
  f.problem = problem_->toPlainText();
  // The order of checks is texts, then the three selections, then VIN length; the first failure
  // shows its message and stops.
  if (const auto key = CheckComplaintTexts(f)) {
    ShowMessage(Tx(*key));
    return;
  }
  if (product_->currentIndex() < 0 || serial_->currentIndex() < 0 ||
      software_->currentIndex() < 0) {
    ShowMessage(Tx(text_keys::kFeedbackFillEveryField));
    return;
  }
  if (f.vin.size() != kVinLength) {
    ShowMessage(Tx(text_keys::kVinLength));
    return;
  }
  f.userName = context_.accountName;
  // Sent as name, serial in parentheses and a trailing space, e.g. "X (123) ".
  f.productName = product_->currentText() + QStringLiteral(" (") + serial_->currentText() +
                  QStringLiteral(") ");
  f.softwareName = software_->currentText();

  CMySoap soap;
  // This request is encoded as UTF-8, while the software query used the language code page.
  soap.UserComplaint(ToUtf8(ComplaintRequest(f)));
  if (ServiceAccepted(soap)) {
    ShowMessage(Tx(text_keys::kFeedbackSent), platform::MB_OK | platform::MB_ICONINFORMATION);
    // The form is cleared only on acceptance; after a refusal the entries stay for another try.
    Reset();
  }
}

// The product list keeps its items; only its selection goes. Setting lastProduct_ to -1 lets the
// same product be chosen again with effect.
void CFeedbackDlg::Reset() {
  for (CSkinEdit* edit : {title_, version_, vin_, year_, engine_}) edit->clear();
  problem_->clear();
  product_->setCurrentIndex(-1);
  software_->clear();
  serial_->clear();
  lastProduct_ = -1;
}

void CFeedbackDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), skin::Page());
  painter.setFont(UiFont24());
  painter.setPen(skin::Ink());
  painter.drawText(ui::Visual(this, QRect(kLeft, 22, kPanelLeft - kLeft, 36)),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   Tx(text_keys::kFeedbackHeading));
  // The contact panel.
  const QRect panel = ui::Visual(this, QRect(kPanelLeft, kTop, kPanelWidth, 44 + 3 * 44 + 8));
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(skin::Line());
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  // A 4-pixel amber strip just inside the border, spanning the panel's height less 2, placed
  // through ui::Visual relative to the panel.
  painter.fillRect(ui::Visual(this, panel, QRect(panel.left() + 1, panel.top() + 1, 4,
                                                 panel.height() - 2)),
                   skin::Amber());
  painter.setFont(UiFont20());
  painter.setPen(skin::Ink());
  // panel was already passed through ui::Visual, so the heading rectangle is built from it
  // directly.
  painter.drawText(QRect(panel.left() + 16, panel.top() + 8, panel.width() - 32, 30),
                   Qt::AlignLeft | Qt::AlignVCenter, Tx(text_keys::kFeedbackContact));
}
