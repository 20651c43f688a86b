#pragma once
// CMySoap: one object per exchange with the web service. A call sends one request, then leaves
// the result code, the message (data text or user text) and the raw reply in the object.
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

// Connect, send and receive give up after this long; a dead service then reads as no answer.
constexpr int kServiceTimeoutSeconds = 60;

class CMySoap {
 public:
  CMySoap();
  virtual ~CMySoap();
  CMySoap(const CMySoap&) = delete;
  CMySoap& operator=(const CMySoap&) = delete;

  int soapFailed = 0;   // 1 after a failed SOAP exchange
  int msgCode = -1;     // -1 no usable answer, 0 failure, 1 success, 2 third outcome (tools)
  QString message;      // data text on success, else the text of the result code
  QString replyText;    // the reply as received, or the fault text after a SOAP failure
  QString resultCode;   // MSG_INFO's code when the call did not succeed, e.g. "UPGRADE_EMPTY"
  int httpStatus = 0;   // the HTTP status of the service's answer; 0 when none came
  // Why a call left no usable result, for the log and support: "UserLogin: HTTP 500, faultcode
  // ..., faultstring ...", "...: HTTP 200, empty result" or "...: no answer, soap error 28".
  QString noResultTrace;
  int timeoutSeconds = kServiceTimeoutSeconds;

  QString GetMessage() const { return message; }

  // The calls return the SOAP layer's error number (0 when the exchange succeeded).
  // Requests built here: arguments are UTF-8, the password is in the language code page.
  int UserLogin(const std::string& loginName, const std::string& password);
  int ProductUpdateInfro(const std::string& loginName, int serialId);
  int UserProductInfo(const std::string& userName);
  int GetUserInfor(const std::string& loginName);

  // Requests built by the caller (see service/requests.h), sent unchanged.
  int UpdateUserInfo(const std::string& request);
  int UserComplaint(const std::string& request);
  int SoftwareInfo(const std::string& request);
  int PostBackServer(const std::string& request);
  int OEM_UserFindPassword(const std::string& request);
  int OEM_UserResetPassword(const std::string& request);
  int OEM_UserReg(const std::string& request);
  int OEM_UserVerification(const std::string& request);
  int AutoUpdate(const std::string& request);

  enum class Operation {
    UserLogin,
    OEM_UserReg,
    OEM_UserVerification,
    OEM_UserFindPassword,
    OEM_UserResetPassword,
    GetUserInfor,
    UpdateUserInfo,
    UserComplaint,
    SoftwareInfo,
    UserProductInfo,
    ProductUpdateInfro,
    PostBackServer,
    AutoUpdate,
  };

  // Reads replyText as a reply to operation into msgCode and message. Public so the reading
  // can be checked on replies no service would send.
  void ReadReply(Operation operation);

 private:
  int Call(Operation operation, const std::string& request);
  void NoteNoResult(Operation operation, const QString& what);
};

// The operation's name on the wire ("UserLogin", "OEM_UserReg", ...).
const char* OperationName(CMySoap::Operation operation);

// MD5 of the password bytes as 32 lower-case hexadecimal digits.
std::string PasswordDigest(const std::string& password);

// The user text for a result code of MSG_INFO; an unknown code is returned unchanged.
QString ResultCodeText(const QString& code);

std::string ToUtf8(const QString& text);
std::string ToLanguageCodePage(const QString& text);
QString FromUtf8(const std::string& bytes);

// Pieces of text between occurrences of separator; no separator gives the whole text as one
// piece; an empty text or separator gives none.
QStringList Split(const QString& text, const QString& separator);

// Splits a list text (already without its "[{" and "}]") into records of key/value maps, using
// separators[0] between records, separators[1] between members and separators[2] between key
// and value. Returns the number of records appended to out.
int ReadRecordList(const QString& text, const QStringList& separators,
                   std::vector<std::map<QString, QString>>& out);
