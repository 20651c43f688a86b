#pragma once
// Shared set-up of the user-information, feedback and print page tests: a program folder with
// the build's text library, the devserver behind it, message boxes recorded instead of shown,
// and the signed-in demo account in a MainContext.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/message_box.h"
#include "service/my_soap.h"
#include "service/records.h"
#include "support/devserver_process.h"
#include "support/program_folder.h"
#include "text/text_library.h"
#include "ui/fonts.h"
#include "ui/main_context.h"
#include "support/recording_boxes.h"
#include "ui/test_language.h"

namespace pages_test {

using test_support::RecordingBoxes;



// The main window as the pages see it: only the product ids are asked for.
class FakeMainWindow final : public IMainWindow {
 public:
  void ReadCard(const QString&) override {}
  QString IdentifyCard(const QString&) override { return {}; }
  std::optional<int> ProductIdOf(const QString& productName) const override {
    ++productIdQueries;
    const auto it = ids.find(productName);
    return it == ids.end() ? std::nullopt : std::optional<int>(it->second);
  }
  CInstalledDlg* InstalledPage() override { return nullptr; }
  void ProductSoftwareChanged(const QString&, const QString&) override {}

  std::map<QString, int> ids;
  mutable int productIdQueries = 0;
};

class AccountPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::UseTestLanguage(program_.Path());

    ASSERT_TRUE(server_.Start()) << server_.Error().toStdString();
    ASSERT_TRUE(server_.ConfigureProgramFolder(program_.Path()));

    context_.signedIn = true;
    context_.accountName = QString::fromLatin1(test_support::kDemoLogin);
    context_.accountNameUtf8 = QByteArray(test_support::kDemoLogin);
    context_.accountPassword = QString::fromLatin1(test_support::kDemoPassword);
    context_.main = &main_;
    LoadProducts();
  }

  // The account's tools as the main window loads them, with the product ids of the reply.
  void LoadProducts() {
    CMySoap soap;
    soap.UserProductInfo(test_support::kDemoLogin);
    ASSERT_EQ(soap.msgCode, 1) << soap.replyText.toStdString();
    context_.products = ReadProductList(soap.GetMessage());
    const QJsonArray list = QJsonDocument::fromJson(soap.GetMessage().toUtf8()).array();
    for (const auto& value : list) {
      const QJsonObject tool = value.toObject();
      main_.ids[tool.value("product_name").toString()] = tool.value("product_id").toInt();
    }
  }

  // Requests of one operation the devserver has seen since the last ClearRequests.
  int CountRequests(const QString& operation) {
    return static_cast<int>(server_.ServiceOperations().count(operation));
  }

  test_support::TempProgramFolder program_;
  test_support::DevserverProcess server_;
  RecordingBoxes boxes_;
  FakeMainWindow main_;
  MainContext context_;
};

}  // namespace pages_test
