// The user-information page against the devserver: filling from GetUserInfor, the print file,
// the save checks in their order and UpdateUserInfo.
#include "ui/pages/userinfo_page.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include "account_pages_fixture.h"
#include "service/user_details.h"
#include "text/language.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin_edit.h"
#include "ui/screenshot.h"

namespace {

enum Field : int {
  kAccount = 1038, kFirst = 1039, kMiddle = 1040, kLast = 1041, kEmail = 1042,
  kTelephone = 1043, kAddress = 1044, kCountry = 1046, kState = 1047, kCity = 1048, kZip = 1049,
};

class UserinfoPageTest : public pages_test::AccountPagesTest {
 protected:
  void SetUp() override {
    AccountPagesTest::SetUp();
    if (HasFatalFailure()) return;
    page_ = std::make_unique<CUserinfoDlg>(context_, nullptr);
    page_->resize(946, 540);
  }
  void TearDown() override { page_.reset(); }

  void Set(int field, const QString& text) { page_->Field(field)->setText(text); }
  QString Get(int field) const { return page_->Field(field)->text(); }

  std::unique_ptr<CUserinfoDlg> page_;
};

TEST_F(UserinfoPageTest, ShowingThePageFillsItAndWritesTheEightLinesForPrinting) {
  page_->show();  // showing the page is what fills it
  EXPECT_TRUE(boxes_.Take().isEmpty());
  EXPECT_EQ(Get(kAccount), "demo");
  EXPECT_EQ(Get(kFirst), "Dana");
  EXPECT_EQ(Get(kLast), "Morgan");
  EXPECT_EQ(Get(kEmail), "demo@example.com");
  EXPECT_TRUE(page_->Field(kAccount)->isReadOnly());
  EXPECT_TRUE(page_->Field(kEmail)->isReadOnly());

  const QList<QByteArray> lines = program_.Read("info4print.tmp").split('\n');
  ASSERT_EQ(lines.size(), 9);  // eight lines, each ended by a line break
  EXPECT_TRUE(lines[8].isEmpty());
  EXPECT_EQ(lines[0], "Dana");
  EXPECT_EQ(lines[2], "Morgan");
  EXPECT_EQ(lines[4], "demo@example.com");
  EXPECT_EQ(QString::fromUtf8(lines[7]), Get(kTelephone));

  SaveScreenshot(page_.get(), QStringLiteral("userinfo_page"));
}

TEST_F(UserinfoPageTest, SaveChecksComeInOrderAndSendNothing) {
  page_->Fill();
  boxes_.Take();
  Set(kTelephone, "+1 555 0100");
  Set(kAddress, "1 Main Street");
  Set(kCountry, "US");
  Set(kState, "Ohio");
  const struct {
    const char* label;
    std::vector<int> emptied;
    const char* message;
  } cases[] = {
      {"first name", {kFirst}, "FFFF02000000"},
      {"last name", {kLast}, "FFFF02000000"},
      {"telephone", {kTelephone}, "FFFF02000000"},
      {"country", {kCountry}, "FFFF02000000"},
      {"address", {kAddress}, "FFFF05000001"},
      {"state", {kState}, "FFFF05000002"},
      {"address and state: address first", {kState, kAddress}, "FFFF05000001"},
      {"required fields before the address", {kAddress, kState, kCountry}, "FFFF02000000"},
  };
  ASSERT_TRUE(server_.ClearRequests());
  // A field holding only blanks is as empty as one holding nothing.
  for (const QString& emptied : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " as \"" + emptied.toStdString() + "\"");
      std::map<int, QString> kept;
      for (int field : c.emptied) {
        kept[field] = Get(field);
        Set(field, emptied);
      }
      page_->Save();
      EXPECT_EQ(boxes_.Take(), QStringList{Tx(c.message)});
      for (const auto& [field, text] : kept) Set(field, text);
    }
  }
  EXPECT_EQ(CountRequests("UpdateUserInfo"), 0);
}

TEST_F(UserinfoPageTest, SavingWithoutTheOptionalFieldsStoresTheDetails) {
  page_->Fill();
  Set(kFirst, "Dana");
  Set(kMiddle, QString());
  Set(kLast, "Morgan-Smith");
  Set(kTelephone, "+1 555 0199");
  Set(kAddress, "Flat \"B\", 2\\3 Rue Émile");  // a quote and a backslash stay as typed
  Set(kCountry, "France");
  Set(kState, "Île-de-France");
  Set(kCity, QString());
  Set(kZip, QString());
  boxes_.Take();
  ASSERT_TRUE(server_.ClearRequests());
  page_->Save();
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, Tx("FFFF05000000"));
  EXPECT_EQ(boxes_.Shown()[0].caption, "Torvane");
  EXPECT_TRUE(boxes_.Shown()[0].flags & platform::MB_ICONINFORMATION);
  boxes_.Take();

  // The printed customer block shows the saved details at once, not those of the last fill.
  // The print file holds the language's code page (in Arabic the É becomes a question mark).
  const QString printedAddress =
      WideFromNarrow(NarrowFromWide(QString::fromUtf8("Flat \"B\", 2\\3 Rue Émile")));
  if (ui_test::TestLanguageIndex() == 0) {
    EXPECT_EQ(printedAddress, QString::fromUtf8("Flat \"B\", 2\\3 Rue Émile"));
  }
  const auto saved = ReadPrintFile();
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, QStringList({"Dana", "", "Morgan-Smith", printedAddress,
                                 "demo@example.com", "", "", "+1 555 0199"}));

  // The request as sent: the password in clear, the empty members, the three flags.
  const QJsonArray requests = server_.Requests(QStringLiteral("/webs/"));
  ASSERT_EQ(requests.size(), 1);
  const QString body = requests[0].toObject().value("body").toString();
  EXPECT_TRUE(body.contains("\"login_name\":\"demo\",\"login_pwd\":\"demo123\",\"nick_name\":\"\""))
      << body.toStdString();
  EXPECT_TRUE(body.contains("\"is_receive_email\":true,\"is_notified_update\":true,"
                            "\"is_receive_catalog\":true}"));

  // What the service stored comes back on the next fill, exactly as typed.
  CUserinfoDlg fresh(context_, nullptr);
  fresh.Fill();
  EXPECT_TRUE(boxes_.Take().isEmpty());
  EXPECT_EQ(fresh.Field(kLast)->text(), "Morgan-Smith");
  EXPECT_EQ(fresh.Field(kTelephone)->text(), "+1 555 0199");
  EXPECT_EQ(fresh.Field(kAddress)->text(), QString::fromUtf8("Flat \"B\", 2\\3 Rue Émile"));
  EXPECT_EQ(fresh.Field(kState)->text(), QString::fromUtf8("Île-de-France"));
  EXPECT_TRUE(fresh.Field(kMiddle)->text().isEmpty());
  const auto lines = ReadPrintFile();
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 8);
  EXPECT_EQ(lines->at(3), printedAddress);
  EXPECT_EQ(lines->at(4), "demo@example.com");
}

TEST_F(UserinfoPageTest, ServiceRefusalAndSilenceAreShown) {
  page_->Fill();
  boxes_.Take();
  context_.accountPassword = "wrong";
  const QByteArray printed = program_.Read("info4print.tmp");
  Set(kLast, "Refused");
  page_->Save();
  const QStringList refused = boxes_.Take();
  ASSERT_EQ(refused.size(), 1);
  EXPECT_NE(refused[0], Tx("FFFF05000000"));
  EXPECT_FALSE(refused[0].isEmpty());
  EXPECT_EQ(program_.Read("info4print.tmp"), printed);  // nothing was saved

  const QString shown = Get(kFirst);
  server_.Stop();
  page_->Fill();
  EXPECT_EQ(boxes_.Take(), QStringList{Tx("FFFF05000003")});
  EXPECT_EQ(Get(kFirst), shown);  // the fields keep what they showed
  page_->Save();
  EXPECT_EQ(boxes_.Take(), QStringList{Tx("FFFF00000000")});
}

}  // namespace
