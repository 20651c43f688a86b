/*
 * Test helpers for service-client tests. ProgramHome owns a temporary program folder, links the
 * build's language folder into it when there is one, and writes a config naming an endpoint and a
 * language. RunOperation calls one CMySoap operation with fixed arguments, and kAllOperations
 * lists the same operations so a test can loop over them. Construct ProgramHome before any CMySoap
 * call, then call UseEndpoint; the constructor and UseEndpoint each end with a test reset of text
 * or language state.
 */
#pragma once
// A temporary program folder whose Dovalink.cfg points the service client at a loopback
// endpoint; the compiled text library of the build is linked in when it exists.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "service/my_soap.h"
#include "support/program_folder.h"
#include "text/language.h"
#include "text/text_library.h"

namespace service_test {

class ProgramHome {
 public:
  ProgramHome() {
    const QString language = QStringLiteral(TORVANE_PROGRAM_DIR "/language");
    // The language folder is linked, not copied; without one in the build, the folder has none and
    // HasTextLibrary answers false.
    if (QDir(language).exists()) QFile::link(language, folder_.File("language"));
    ResetTextLibraryForTests();
  }
  void UseEndpoint(const std::string& endpoint, int language = 0) {
    folder_.Write("Dovalink.cfg", "[Setting]\r\nLanguage=" + QByteArray::number(language) +
                                      "\r\n[Service]\r\nEndpoint=" +
                                      QByteArray::fromStdString(endpoint) + "\r\n");
    ResetLanguageForTests();
  }
  // The build's text library is there, so Tx gives real texts.
  bool HasTextLibrary() const { return QFile::exists(folder_.File("language/en_text.cbf")); }
  QString Path() const { return folder_.Path(); }

 private:
  test_support::TempProgramFolder folder_;
};

// Runs one operation with fixed, harmless arguments.
inline int RunOperation(CMySoap& soap, CMySoap::Operation operation,
                        const std::string& request = "{\"k\":\"v\"}") {
  using Op = CMySoap::Operation;
  // Each case returns the operation's own result; the arguments that are not the request JSON are
  // fixed demo values.
  switch (operation) {
    case Op::UserLogin: return soap.UserLogin("demo", "demo123");
    case Op::OEM_UserReg: return soap.OEM_UserReg(request);
    case Op::OEM_UserVerification: return soap.OEM_UserVerification(request);
    case Op::OEM_UserFindPassword: return soap.OEM_UserFindPassword(request);
    case Op::OEM_UserResetPassword: return soap.OEM_UserResetPassword(request);
    case Op::GetUserInfor: return soap.GetUserInfor("demo");
    case Op::UpdateUserInfo: return soap.UpdateUserInfo(request);
    case Op::UserComplaint: return soap.UserComplaint(request);
    case Op::SoftwareInfo: return soap.SoftwareInfo(request);
    case Op::UserProductInfo: return soap.UserProductInfo("Demo");
    case Op::ProductUpdateInfro: return soap.ProductUpdateInfro("demo", 7);
    case Op::PostBackServer: return soap.PostBackServer(request);
    case Op::AutoUpdate: return soap.AutoUpdate(request);
  }
  // Reached only when operation matches none of the cases above.
  return -1;
}

// The same thirteen operations the switch in RunOperation handles, in the same order.
inline constexpr CMySoap::Operation kAllOperations[] = {
    CMySoap::Operation::UserLogin,          CMySoap::Operation::OEM_UserReg,
    CMySoap::Operation::OEM_UserVerification, CMySoap::Operation::OEM_UserFindPassword,
    CMySoap::Operation::OEM_UserResetPassword, CMySoap::Operation::GetUserInfor,
    CMySoap::Operation::UpdateUserInfo,     CMySoap::Operation::UserComplaint,
    CMySoap::Operation::SoftwareInfo,       CMySoap::Operation::UserProductInfo,
    CMySoap::Operation::ProductUpdateInfro, CMySoap::Operation::PostBackServer,
    CMySoap::Operation::AutoUpdate,
};

}  // namespace service_test
