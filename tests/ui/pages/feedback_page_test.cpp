// The feedback page against the devserver: products, serial numbers and software lists, the
// send checks in their order, the report as the service stored it, the reset, the contact lines.
#include "ui/pages/feedback_page.h"

#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "account_pages_fixture.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "ui/controls/skin_edit.h"
#include "ui/screenshot.h"

namespace {

// Control ids that the page's Edit and List accessors take for the form's fields and lists.
enum : int {
  kTitle = 1038, kVersion = 1041, kVin = 1042, kYear = 1044, kEngine = 1045,
  kProduct = 1090, kSoftware = 1091, kSerial = 1092,
};

// Seventeen characters long; the length cases build 16 with left(16) and 18 by appending "1".
const QString kVin17 = QStringLiteral("WBA3A5C55CF256985");

class FeedbackPageTest : public pages_test::AccountPagesTest {
 protected:
  void SetUp() override {
    AccountPagesTest::SetUp();
    // If the base set-up hit a fatal assertion, no page is made, and TearDown's reset of an empty
    // pointer does nothing.
    if (HasFatalFailure()) return;
    page_ = std::make_unique<CFeedbackDlg>(context_, nullptr);
    page_->resize(946, 540);
  }
  void TearDown() override { page_.reset(); }

  // Returns the item texts of one list, in list order.
  QStringList Items(int list) const {
    QStringList items;
    for (int i = 0; i < page_->List(list)->count(); ++i) items << page_->List(list)->itemText(i);
    return items;
  }
  // Picks a product as the user does: the list's activation.
  void ChooseProduct(const QString& name) {
    QComboBox* product = page_->List(kProduct);
    const int index = product->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    // Qt emits activated only on user interaction, not on setCurrentIndex, so the signal is
    // emitted by hand to run the page's product handler.
    product->setCurrentIndex(index);
    emit product->activated(index);
  }
  // Fills every field with a valid value. The serial and software lists are chosen only after
  // ChooseProduct, because the product's activation fills them. Each send case then changes one
  // thing.
  void FillForm() {
    page_->Edit(kTitle)->setText("ABS light stays on");
    page_->Edit(kVersion)->setText("V10.23");
    page_->Edit(kVin)->setText(kVin17);
    page_->Edit(kYear)->setText("2012");
    page_->Edit(kEngine)->setText("N20 2.0");
    page_->Problem()->setPlainText("Reading the ABS unit stops at 40 %.");
    ChooseProduct("MX31");
    page_->List(kSerial)->setCurrentIndex(0);
    page_->List(kSoftware)->setCurrentIndex(0);
  }

  std::unique_ptr<CFeedbackDlg> page_;
};

TEST_F(FeedbackPageTest, ProductsSerialNumbersAndSoftware) {
  EXPECT_EQ(Items(kProduct), QStringList({"MX31", "MX808"}));
  // At the start no product is selected.
  EXPECT_EQ(page_->List(kProduct)->currentIndex(), -1);

  // The server's request log is cleared so that the SoftwareInfo counts below start from zero.
  ASSERT_TRUE(server_.ClearRequests());
  ChooseProduct("MX31");
  EXPECT_TRUE(boxes_.Take().isEmpty());
  EXPECT_EQ(Items(kSerial), QStringList{test_support::kDemoMx31Serial});
  EXPECT_EQ(page_->List(kSerial)->currentIndex(), 0);  // the only tool is selected
  const QStringList software = Items(kSoftware);
  ASSERT_FALSE(software.isEmpty());
  // The software list is expected in sorted order.
  QStringList sorted = software;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(software, sorted);
  EXPECT_EQ(page_->List(kSoftware)->currentIndex(), -1);
  EXPECT_EQ(CountRequests("SoftwareInfo"), 1);

  // The same product again asks nobody.
  ChooseProduct("MX31");
  // Still one request and one id query, so the page keeps the last product and skips the repeat.
  EXPECT_EQ(CountRequests("SoftwareInfo"), 1);
  EXPECT_EQ(main_.productIdQueries, 1);

  // A product with two tools offers both serial numbers and selects none.
  ASSERT_GT(server_.AddTool("demo", "MX31", "MX31000999999"), 0);
  // The reply is loaded again with the new tool, and SetProducts hands the new list to the page.
  LoadProducts();
  page_->SetProducts(context_.products);
  ChooseProduct("MX31");
  EXPECT_EQ(Items(kSerial), QStringList({test_support::kDemoMx31Serial, "MX31000999999"}));
  EXPECT_EQ(page_->List(kSerial)->currentIndex(), -1);
  EXPECT_EQ(Items(kProduct), QStringList({"MX31", "MX808"}));  // no duplicate product

  // A product the main window knows no id of: serials only, no service call.
  main_.ids.erase("MX808");
  // The count stays at 2: one from the first MX31, one from MX31 after SetProducts, and none for
  // MX808 without an id.
  ChooseProduct("MX808");
  EXPECT_EQ(Items(kSerial), QStringList{test_support::kDemoMx808Serial});
  EXPECT_EQ(CountRequests("SoftwareInfo"), 2);
}

TEST_F(FeedbackPageTest, SendChecksComeInOrderWithTheVinLast) {
  FillForm();
  // The product has only one tool, so its serial number is selected.
  ASSERT_EQ(page_->List(kSerial)->currentIndex(), 0);
  boxes_.Take();
  ASSERT_TRUE(server_.ClearRequests());

  const struct {
    const char* label;
    std::function<void(CFeedbackDlg&)> change;
    const char* message;
  } cases[] = {
      {"title empty", [](CFeedbackDlg& p) { p.Edit(kTitle)->clear(); }, "FFFF06000000"},
      {"version empty", [](CFeedbackDlg& p) { p.Edit(kVersion)->clear(); }, "FFFF06000000"},
      {"year empty", [](CFeedbackDlg& p) { p.Edit(kYear)->clear(); }, "FFFF06000000"},
      {"engine empty", [](CFeedbackDlg& p) { p.Edit(kEngine)->clear(); }, "FFFF06000000"},
      {"problem empty", [](CFeedbackDlg& p) { p.Problem()->clear(); }, "FFFF06000000"},
      {"VIN empty", [](CFeedbackDlg& p) { p.Edit(kVin)->clear(); }, "FFFF06000000"},
      // Blanks are no value: the request would carry nothing.
      {"title of blanks", [](CFeedbackDlg& p) { p.Edit(kTitle)->setText("   "); }, "FFFF06000000"},
      {"engine of blanks", [](CFeedbackDlg& p) { p.Edit(kEngine)->setText("\t "); },
       "FFFF06000000"},
      {"problem of blank lines", [](CFeedbackDlg& p) { p.Problem()->setPlainText("  \n \n"); },
       "FFFF06000000"},
      {"VIN of seventeen blanks", [](CFeedbackDlg& p) { p.Edit(kVin)->setText(QString(17, u' ')); },
       "FFFF06000000"},
      {"no software", [](CFeedbackDlg& p) { p.List(kSoftware)->setCurrentIndex(-1); },
       "FFFF06000000"},
      {"no serial number", [](CFeedbackDlg& p) { p.List(kSerial)->setCurrentIndex(-1); },
       "FFFF06000000"},
      {"VIN of 16", [](CFeedbackDlg& p) { p.Edit(kVin)->setText(kVin17.left(16)); },
       "FFFF06000001"},
      {"VIN of 18", [](CFeedbackDlg& p) { p.Edit(kVin)->setText(kVin17 + "1"); },
       "FFFF06000001"},
      {"VIN of 16 and no title: the VIN is checked last",
       [](CFeedbackDlg& p) {
         p.Edit(kVin)->setText(kVin17.left(16));
         p.Edit(kTitle)->clear();
       },
       "FFFF06000000"},
      {"VIN of 18 and no software",
       [](CFeedbackDlg& p) {
         p.Edit(kVin)->setText(kVin17 + "1");
         p.List(kSoftware)->setCurrentIndex(-1);
       },
       "FFFF06000000"},
  };
  // Each case starts from a full form and drops earlier boxes. It applies its one change and
  // expects exactly one box, showing the empty-field key or the VIN-length key. The combined cases
  // show that the VIN length is checked only after every field is filled.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FillForm();
    boxes_.Take();
    c.change(*page_);
    page_->Send();
    EXPECT_EQ(boxes_.Take(), QStringList{Tx(c.message)});
  }
  // No invalid form reached the service, since it saw no complaint request and stored nothing.
  EXPECT_EQ(CountRequests("UserComplaint"), 0);
  EXPECT_TRUE(server_.Feedback().isEmpty());
}

TEST_F(FeedbackPageTest, SentReportIsStoredAndTheFormIsReset) {
  FillForm();
  // The software name is read before Send, because a successful send empties the lists.
  const QString software = page_->List(kSoftware)->currentText();
  boxes_.Take();
  page_->Send();
  // A successful send shows exactly one information box.
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, Tx("FFFF06000002"));
  EXPECT_EQ(boxes_.Shown()[0].caption, "Torvane");
  EXPECT_TRUE(boxes_.Shown()[0].flags & platform::MB_ICONINFORMATION);

  const QJsonArray stored = server_.Feedback();
  ASSERT_EQ(stored.size(), 1);
  const QJsonObject report = stored[0].toObject();
  EXPECT_EQ(report.value("user_name").toString(), "demo");
  EXPECT_EQ(report.value("title").toString(), "ABS light stays on");
  // The stored product name is the product, then its serial number in parentheses, then a trailing
  // space.
  EXPECT_EQ(report.value("product_name").toString(), "MX31 (MX31000123456) ");
  EXPECT_EQ(report.value("software_name").toString(), software);
  EXPECT_EQ(report.value("version").toString(), "V10.23");
  EXPECT_EQ(report.value("vin").toString(), kVin17);
  EXPECT_EQ(report.value("years").toString(), "2012");
  EXPECT_EQ(report.value("engine").toString(), "N20 2.0");
  EXPECT_EQ(report.value("problem").toString(), "Reading the ABS unit stops at 40 %.");
  // These three members, which the form does not fill, are stored as the string "null".
  for (const char* member : {"vech", "car_m", "part_number"})
    EXPECT_EQ(report.value(member).toString(), "null") << member;
  // The request itself: the members in the service's order, the three placeholders quoted.
  const QString request = report.value("request").toString();
  // These checks read the raw request text, so they check member order and quoting, not just
  // values.
  EXPECT_TRUE(request.startsWith("{\"user_name\":\"demo\",\"title\":")) << request.toStdString();
  EXPECT_TRUE(request.contains("\"vech\":\"null\",\"car_m\":\"null\",\"years\":\"2012\","
                               "\"engine\":\"N20 2.0\",\"part_number\":\"null\",\"problem\":"));

  // After success the form is reset: the fields and problem are emptied, no product is selected,
  // and both lists are empty.
  for (int id : {kTitle, kVersion, kVin, kYear, kEngine})
    EXPECT_TRUE(page_->Edit(id)->text().isEmpty()) << id;
  EXPECT_TRUE(page_->Problem()->toPlainText().isEmpty());
  EXPECT_EQ(page_->List(kProduct)->currentIndex(), -1);
  EXPECT_EQ(page_->List(kSerial)->count(), 0);
  EXPECT_EQ(page_->List(kSoftware)->count(), 0);
  // The page's last product is -1 after the reset, so choosing the same product again asks the
  // service anew.
  EXPECT_EQ(page_->LastProduct(), -1);
}

TEST_F(FeedbackPageTest, ServiceSilenceKeepsTheForm) {
  FillForm();
  boxes_.Take();
  // With the server stopped, the send shows the service's box and the form keeps every value.
  server_.Stop();
  page_->Send();
  EXPECT_EQ(boxes_.Take(), QStringList{Tx("FFFF00000000")});
  EXPECT_EQ(page_->Edit(kVin)->text(), kVin17);
  EXPECT_EQ(page_->List(kProduct)->currentText(), "MX31");

  // Choosing a product while the service is down shows the same box and leaves the software list
  // empty.
  page_->SetProducts(context_.products);
  ChooseProduct("MX808");
  EXPECT_EQ(boxes_.Take(), QStringList{Tx("FFFF00000000")});
  EXPECT_EQ(page_->List(kSoftware)->count(), 0);
}

TEST_F(FeedbackPageTest, ContactLinesShowTheDistributor) {
  // Label (in the page's language), " : ", the distributor's value; in Hebrew and Arabic the
  // value keeps its own direction inside the line (first-strong isolate marks around it).
  const bool rtl = IsRightToLeft(Language());
  // Only right-to-left languages get the isolate marks; in other languages the value is appended
  // unchanged.
  auto own = [rtl](const QString& value) {
    return rtl ? QChar(0x2068) + value + QChar(0x2069) : value;
  };
  auto contact = [&](const QString& telephone, const QString& email, const QString& website) {
    return QStringList({Tx(text_keys::kTelephone) + " : " + own(telephone),
                        Tx(text_keys::kEmail) + " : " + own(email),
                        Tx(text_keys::kWebsite) + " : " + own(website)});
  };
  EXPECT_EQ(page_->ContactLines(), contact("+1 555 0100 872", "support@torvane.example",
                                           "https://www.torvane.example"));
  FillForm();
  page_->List(kSoftware)->setCurrentIndex(-1);
  // The screenshot shows a full form with no software selected.
  SaveScreenshot(page_.get(), QStringLiteral("feedback_page"));

  // The configuration names another distributor.
  QFile cfg(program_.File("Dovalink.cfg"));
  // The section is appended with CRLF line endings after the existing configuration.
  ASSERT_TRUE(cfg.open(QIODevice::Append));
  cfg.write("\r\n[Distributor]\r\nTelephone=+49 30 000000\r\nEmail=hilfe@example.de\r\n"
            "Website=https://example.de\r\n");
  cfg.close();
  // A second page built after the write shows the new distributor's contact lines.
  CFeedbackDlg other(context_, nullptr);
  EXPECT_EQ(other.ContactLines(),
            contact("+49 30 000000", "hilfe@example.de", "https://example.de"));
}

}  // namespace
