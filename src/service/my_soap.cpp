/*
 * Performs one SOAP request per operation against the configured service and parses the reply text
 * by position. Each public CMySoap method builds or passes on the request text and calls Call.
 * Call makes a fresh gSOAP context, sets timeouts and TLS, and runs the generated stub for the
 * operation. On success it stores the reply, and ReadReply pulls out MSG_CODE, the data block or a
 * result code. On failure the fault text goes into replyText, soapFailed is set and a one-line
 * trace is logged. The helpers at the end convert text, hash passwords and split delimited records
 * into maps.
 */
#include "service/my_soap.h"

#include <QCryptographicHash>
#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "config/config.h"
#include "log/log.h"
#include "service/requests.h"
#include "service/service_tls.h"
#include "soapH.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "text/text_library.h"

namespace {

using Operation = CMySoap::Operation;

// CString::Mid semantics: a negative start or count is treated as 0, a range past the end is
// cut at the end.
QString Mid(const QString& text, qsizetype start, qsizetype count) {
  if (start < 0) start = 0;
  if (count < 0) count = 0;
  // For example, Mid("abc", 1, 9) gives "bc", and Mid("abc", 5, 1) gives an empty string.
  if (start >= text.size()) return QString();
  return text.mid(start, std::min(count, text.size() - start));
}

// The data key of each operation's reply; nullptr where success carries no data.
const char* DataKey(Operation operation) {
  // ReadReply looks for this key after a MSG_CODE of 1. The operations mapped to nullptr stop
  // after the code.
  switch (operation) {
    case Operation::UserLogin: return "User_Info";
    case Operation::OEM_UserVerification:
    case Operation::OEM_UserFindPassword:
    case Operation::OEM_UserResetPassword:
    case Operation::GetUserInfor: return "RESULT";
    case Operation::SoftwareInfo: return "SOFTWARE_INFO";
    case Operation::UserProductInfo: return "PRODUCT_INFO";
    case Operation::ProductUpdateInfro: return "UPGRADE";
    case Operation::PostBackServer: return "MSG_INFO";
    case Operation::AutoUpdate: return "VERSION_INFO";
    case Operation::OEM_UserReg:
    case Operation::UpdateUserInfo:
    case Operation::UserComplaint: return nullptr;
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}

// Owns one gSOAP context for a single call. The destructor releases deserialized objects,
// temporary data and then the context itself.
struct SoapContext {
  SoapContext() : soap(soap_new1(SOAP_C_UTFSTRING)) {}
  ~SoapContext() {
    // soap_new1 returns null when it cannot allocate, and then there is nothing to release.
    if (soap == nullptr) return;
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);  // also closes the connection
  }
  SoapContext(const SoapContext&) = delete;
  SoapContext& operator=(const SoapContext&) = delete;
  struct soap* soap;
};

// One generated call: request element with one string child, response element with one
// optional string child. A missing result element reads as an empty reply.
template <typename Request, typename Response>
int Exchange(struct soap* soap, const char* endpoint,
             int (*call)(struct soap*, const char*, const char*, Request*, Response*),
             std::string* Request::*child, std::string* Response::*result,
             std::string& requestText, std::string& replyText) {
  // The request holds only a pointer to requestText, so requestText must stay alive until call
  // returns; Dispatch passes Call's local string.
  Request request;
  request.*child = &requestText;
  Response response;
  const int error = call(soap, endpoint, nullptr, &request, &response);
  // When the result element is absent, replyText keeps what it held; Call passes a fresh, empty
  // string.
  if (error == SOAP_OK && response.*result != nullptr) replyText = *(response.*result);
  return error;
}

int Dispatch(struct soap* soap, const char* endpoint, Operation operation,
             std::string& request, std::string& reply) {
// The names are built from op. For example, UserLogin gives soap_call___tempuri__UserLogin,
// _tempuri__UserLogin::information and _tempuri__UserLoginResponse::UserLoginResult.
#define TORVANE_SOAP_EXCHANGE(op, child)                                                     \
  Exchange(soap, endpoint, &soap_call___tempuri__##op, &_tempuri__##op::child,               \
           &_tempuri__##op##Response::op##Result, request, reply)
  switch (operation) {
    case Operation::UserLogin: return TORVANE_SOAP_EXCHANGE(UserLogin, information);
    // gSOAP writes an underscore inside an element name as _USCORE, so OEM_UserReg becomes
    // OEM_USCOREUserReg.
    case Operation::OEM_UserReg: return TORVANE_SOAP_EXCHANGE(OEM_USCOREUserReg, information);
    case Operation::OEM_UserVerification:
      return TORVANE_SOAP_EXCHANGE(OEM_USCOREUserVerification, information);
    case Operation::OEM_UserFindPassword:
      return TORVANE_SOAP_EXCHANGE(OEM_USCOREUserFindPassword, information);
    case Operation::OEM_UserResetPassword:
      return TORVANE_SOAP_EXCHANGE(OEM_USCOREUserResetPassword, information);
    case Operation::GetUserInfor: return TORVANE_SOAP_EXCHANGE(GetUserInfor, information);
    case Operation::UpdateUserInfo: return TORVANE_SOAP_EXCHANGE(UpdateUserInfo, information);
    // UserComplaint carries its text in a child named contents; every other operation uses
    // information.
    case Operation::UserComplaint: return TORVANE_SOAP_EXCHANGE(UserComplaint, contents);
    case Operation::SoftwareInfo: return TORVANE_SOAP_EXCHANGE(SoftwareInfo, information);
    case Operation::UserProductInfo: return TORVANE_SOAP_EXCHANGE(UserProductInfo, information);
    case Operation::ProductUpdateInfro:
      return TORVANE_SOAP_EXCHANGE(ProductUpdateInfro, information);
    case Operation::PostBackServer: return TORVANE_SOAP_EXCHANGE(PostBackServer, information);
    case Operation::AutoUpdate: return TORVANE_SOAP_EXCHANGE(AutoUpdate, information);
  }
#undef TORVANE_SOAP_EXCHANGE
  // Reached only for an operation value outside the enumerators.
  return SOAP_ERR;
}

// Fault code and string of a failed exchange ("" when absent). A SOAP 1.2 fault gives its first
// subcode when it has one, else its code.
std::pair<const char*, const char*> FaultParts(struct soap* soap) {
  const char* code = nullptr;
  const char* text = nullptr;
  if (soap != nullptr && soap->fault != nullptr) {
    code = soap_fault_subcode(soap);
    if (code == nullptr) {
      const char** c = soap_faultcode(soap);
      code = c != nullptr ? *c : nullptr;
    }
    text = soap_fault_string(soap);
  }
  // Null parts become "", so both can be printed with %s directly.
  return {code != nullptr ? code : "", text != nullptr ? text : ""};
}

// "soap error:%d,soap faultcode:%s,soap faultstring:%s/n" ("/n" is literal), at most 1023 bytes.
QString FaultText(struct soap* soap, int error) {
  const auto [code, text] = FaultParts(soap);
  char buffer[1024];
  // snprintf cuts the text at 1023 bytes plus the terminator, however long the fault string is.
  std::snprintf(buffer, sizeof buffer, "soap error:%d,soap faultcode:%s,soap faultstring:%s/n",
                error, code, text);
  return QString::fromUtf8(buffer);
}

}  // namespace

// Gives the name printed at the start of each no-result trace.
const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::UserLogin: return "UserLogin";
    case Operation::OEM_UserReg: return "OEM_UserReg";
    case Operation::OEM_UserVerification: return "OEM_UserVerification";
    case Operation::OEM_UserFindPassword: return "OEM_UserFindPassword";
    case Operation::OEM_UserResetPassword: return "OEM_UserResetPassword";
    case Operation::GetUserInfor: return "GetUserInfor";
    case Operation::UpdateUserInfo: return "UpdateUserInfo";
    case Operation::UserComplaint: return "UserComplaint";
    case Operation::SoftwareInfo: return "SoftwareInfo";
    case Operation::UserProductInfo: return "UserProductInfo";
    case Operation::ProductUpdateInfro: return "ProductUpdateInfro";
    case Operation::PostBackServer: return "PostBackServer";
    case Operation::AutoUpdate: return "AutoUpdate";
  }
  return "";
}

CMySoap::CMySoap() = default;
CMySoap::~CMySoap() = default;

// The password never goes out as typed, only as its hex MD5 digest. The login name is decoded from
// UTF-8 and built into the request text.
int CMySoap::UserLogin(const std::string& loginName, const std::string& password) {
  const QString request =
      LoginRequest(FromUtf8(loginName), QString::fromLatin1(PasswordDigest(password)));
  return Call(Operation::UserLogin, ToUtf8(request));
}

// This method and the next two build their request text here from plain arguments. The methods
// after them take request text the caller has already built.
int CMySoap::ProductUpdateInfro(const std::string& loginName, int serialId) {
  return Call(Operation::ProductUpdateInfro,
              ToUtf8(ProductUpdateInfoRequest(FromUtf8(loginName), serialId)));
}

int CMySoap::UserProductInfo(const std::string& userName) {
  return Call(Operation::UserProductInfo, ToUtf8(UserProductInfoRequest(FromUtf8(userName))));
}

int CMySoap::GetUserInfor(const std::string& loginName) {
  return Call(Operation::GetUserInfor, ToUtf8(GetUserInfoRequest(FromUtf8(loginName))));
}

// The caller's bytes go into the request element unchanged, so they must already be in the
// encoding the service expects.
int CMySoap::UpdateUserInfo(const std::string& r) { return Call(Operation::UpdateUserInfo, r); }
int CMySoap::UserComplaint(const std::string& r) { return Call(Operation::UserComplaint, r); }
int CMySoap::SoftwareInfo(const std::string& r) { return Call(Operation::SoftwareInfo, r); }
int CMySoap::PostBackServer(const std::string& r) { return Call(Operation::PostBackServer, r); }
int CMySoap::OEM_UserFindPassword(const std::string& r) {
  return Call(Operation::OEM_UserFindPassword, r);
}
int CMySoap::OEM_UserResetPassword(const std::string& r) {
  return Call(Operation::OEM_UserResetPassword, r);
}
int CMySoap::OEM_UserReg(const std::string& r) { return Call(Operation::OEM_UserReg, r); }
int CMySoap::OEM_UserVerification(const std::string& r) {
  return Call(Operation::OEM_UserVerification, r);
}
int CMySoap::AutoUpdate(const std::string& r) { return Call(Operation::AutoUpdate, r); }

int CMySoap::Call(Operation operation, const std::string& requestText) {
  // A new context for every call means no connection or state carries over between calls. The
  // connection closes when the context leaves this function.
  SoapContext context;
  struct soap* soap = context.soap;
  // With no context there is no socket, and the out-of-memory case is reported through the same
  // replyText and soapFailed as any other failure.
  if (soap == nullptr) {
    replyText = FaultText(nullptr, SOAP_EOM);
    soapFailed = 1;
    return SOAP_EOM;
  }
  soap->connect_timeout = timeoutSeconds;
  soap->send_timeout = timeoutSeconds;
  soap->recv_timeout = timeoutSeconds;
  soap->socket_flags = MSG_NOSIGNAL;  // a peer closing early must not kill the process

  // An empty endpoint would make gSOAP write the request to standard output.
  QString endpoint = ReadServiceEndpoint().trimmed();
  // A blank configured endpoint falls back to the default. If that is empty too, the branch below
  // fails the call without using the network.
  if (endpoint.isEmpty()) endpoint = DefaultServiceEndpoint();
  const std::string endpointText = endpoint.toStdString();

  std::string request = requestText;
  std::string reply;
  int error = SOAP_ERR;
  if (endpointText.empty()) {
    // The error is recorded in the context so that FaultText and FaultParts can report it like any
    // other failure.
    soap_set_sender_error(soap, "no service endpoint", nullptr, SOAP_ERR);
  } else {
    const service_tls::SigpipeBlock sigpipeBlock;
    // Dispatch runs only after TLS preparation succeeds, and a failure at either step is logged
    // together with the endpoint.
    error = service_tls::Prepare(soap, endpointText, ReadServiceCaFile());
    if (error == SOAP_OK) error = Dispatch(soap, endpointText.c_str(), operation, request, reply);
    if (error != SOAP_OK) service_tls::LogFailure(soap, endpointText, error);
  }
  // A status of a response, not the method gSOAP keeps there while no answer came.
  httpStatus = soap->status >= 100 && soap->status < 600 ? soap->status : 0;
  if (error != SOAP_OK) {
    replyText = FaultText(soap, error);
    soapFailed = 1;
    // The trace depends on the status. With no status it reads "soap error N". When the error
    // equals the status, for example 500 and 500, it reads "no SOAP fault". Otherwise it shows the
    // fault code and fault string.
    const auto [code, text] = FaultParts(soap);
    // An HTTP error page carries no fault: what gSOAP puts in its place says nothing.
    NoteNoResult(operation, httpStatus == 0       ? QStringLiteral("soap error %1").arg(error)
                            : error == httpStatus ? QStringLiteral("no SOAP fault")
                                                  : QStringLiteral("faultcode %1, faultstring %2")
                                                        .arg(QString::fromUtf8(code), QString::fromUtf8(text)));
    return error;
  }
  // The reply is decoded from UTF-8 before ReadReply picks msgCode, message and resultCode out of
  // it by position.
  replyText = FromUtf8(reply);
  ReadReply(operation);
  // A msgCode of -1 is taken to mean that no MSG_CODE was read. The call still returns 0, because
  // the exchange itself succeeded.
  if (msgCode == -1) {
    NoteNoResult(operation, QLatin1String(replyText.isEmpty() ? "empty result" : "result without MSG_CODE"));
  }
  return 0;
}

// One line without control characters, at most 300 characters: it is printed on terminals and
// written to the log.
void CMySoap::NoteNoResult(Operation operation, const QString& what) {
  // httpStatus has already been set by Call, so the trace shows whether any HTTP answer arrived.
  const QString answer = httpStatus == 0 ? QStringLiteral("no answer")
                                         : QStringLiteral("HTTP %1").arg(httpStatus);
  // For example, this gives "UserLogin: HTTP 500, no SOAP fault".
  noResultTrace = QStringLiteral("%1: %2, %3")
                      .arg(QLatin1String(OperationName(operation)), answer, what)
                      .left(300);
  // Control characters such as line ends become blanks, which keeps the trace on one line.
  for (QChar& c : noResultTrace) {
    if (c.category() == QChar::Other_Control) c = u' ';
  }
  // Passing the trace as the argument to "%s" means a '%' inside it is never read as a format.
  WriteLog(LOG_NORMAL, "%s", ToUtf8(noResultTrace).c_str());
}

void CMySoap::ReadReply(Operation operation) {
  // An empty reply leaves msgCode, message and resultCode as they were.
  if (replyText.isEmpty()) return;
  const QString& reply = replyText;
  const qsizetype length = reply.size();

  const qsizetype p = reply.indexOf(QLatin1String("MSG_CODE"));
  if (p >= 0) {
    // Only one character is read, 10 after the key's start: past its 8 letters and 2 more. A digit
    // gives 0 to 9 and anything else gives 0, so a reply with "12" reads as 1.
    const QString digit = Mid(reply, p + 10, 1);
    msgCode = (digit.size() == 1 && digit[0] >= u'0' && digit[0] <= u'9')
                  ? digit[0].unicode() - u'0'
                  : 0;
  }

  const char* key = DataKey(operation);
  // Only a code of 1 leads to the data block. Any other code, including 0 from an unreadable
  // character, goes to MSG_INFO below.
  if (msgCode == 1) {
    if (key == nullptr) return;
    const QString dataKey = QLatin1String(key);
    const qsizetype k = reply.indexOf(dataKey);
    // A success without its data key leaves message as it was.
    if (k < 0) return;
    const qsizetype n = dataKey.size();
    if (operation == Operation::PostBackServer) {
      // For example, with a reply of length 30 and "MSG_INFO" at index 10, the start is 21 and the
      // count is 30-10-8-5=7. That covers indexes 21 to 27 and leaves the last 2 characters.
      message = Mid(reply, k + n + 3, length - k - n - 5);
    } else {
      // For example, with a reply of length 30 and "RESULT" at index 10, the start is 18 and the
      // count is 30-10-6-3=11. That covers indexes 18 to 28 and drops only the last character.
      message = Mid(reply, k + n + 2, length - k - n - 3);
    }
    return;
  }

  const qsizetype i = reply.indexOf(QLatin1String("MSG_INFO"));
  if (i < 0) return;
  // The code starts 3 characters after "MSG_INFO" and stops 2 before the end. For example, with
  // length 40 and i 20, this gives Mid(reply, 31, 7), which is indexes 31 to 37.
  resultCode = Mid(reply, i + 11, length - i - 13);
  message = ResultCodeText(resultCode);
}

// Maps known result codes to localized text through Tx. UPDATE_INFO_EMPTY maps to an empty text,
// and an unknown code comes back unchanged as its own message.
QString ResultCodeText(const QString& code) {
  static const struct {
    const char* code;
    const char* key;  // nullptr: no text
  } kCodes[] = {
      {"USER_NAME_REG", text_keys::kLoginNameTaken},
      {"USER_EMAIL_REG", text_keys::kEmailTaken},
      {"USER_LOGIN_ERROR", text_keys::kWrongLoginOrPassword},
      {"UPGRADE_EMPTY", text_keys::kNoUpdate},
      {"USER_NAME_NOT_FOUND", text_keys::kUserNotFound},
      {"USER_DOES_NOT_EXIST", text_keys::kUserNotFound},
      {"REG_FAILED_SEND_MAIL", text_keys::kEmailInvalid},
      {"CODE_DOES_NOT_MATCH", text_keys::kVerificationCodeWrong},
      {"SEND_MAIL_FAILED", text_keys::kMailNotSent},
      {"UPDATE_INFO_EMPTY", nullptr},
  };
  // The comparison is exact and case-sensitive. The first match wins, and two codes may share one
  // key.
  for (const auto& entry : kCodes) {
    if (code == QLatin1String(entry.code)) {
      return entry.key != nullptr ? Tx(entry.key) : QString();
    }
  }
  return code;
}

std::string PasswordDigest(const std::string& password) {
  // fromRawData wraps the string's bytes without copying them; they only need to live through the
  // hash call.
  const QByteArray digest = QCryptographicHash::hash(
      QByteArray::fromRawData(password.data(), qsizetype(password.size())),
      QCryptographicHash::Md5);
  // toHex gives lowercase digits, so the result is always 32 lowercase hex characters.
  return digest.toHex().toStdString();
}

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

std::string ToLanguageCodePage(const QString& text) { return NarrowFromWide(text); }

QString FromUtf8(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QStringList Split(const QString& text, const QString& separator) {
  // Empty text or an empty separator gives no parts at all rather than one empty part. Empty parts
  // between two separators are kept.
  if (text.isEmpty() || separator.isEmpty()) return {};
  return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

// Splits text into records on separators[0]. With three separators, each record splits into
// members on [1], and each member into a name and value on [2]. With two, a record is one
// name/value pair split on [1]. Returns the number of records appended to out, which is not
// cleared first.
int ReadRecordList(const QString& text, const QStringList& separators,
                   std::vector<std::map<QString, QString>>& out) {
  // With fewer than two separators nothing is read, and out is left unchanged.
  if (separators.size() < 2) return 0;
  // Strips every leading and trailing double quote while inner ones stay, so """ab"c"" gives ab"c.
  const auto unquote = [](QString s) {
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && s[start] == u'"') ++start;
    while (end > start && s[end - 1] == u'"') --end;
    return s.mid(start, end - start);
  };
  int count = 0;
  // An empty record between two separators still appends an empty map and counts.
  for (const QString& record : Split(text, separators[0])) {
    std::map<QString, QString> fields;
    if (separators.size() >= 3) {
      for (const QString& member : Split(record, separators[1])) {
        const QStringList pair = Split(member, separators[2]);
        if (pair.isEmpty()) continue;
        // A missing value reads as empty, and a repeated name keeps the value it was given last.
        fields[unquote(pair[0])] = pair.size() > 1 ? unquote(pair[1]) : QString();
      }
    } else {
      const QStringList pair = Split(record, separators[1]);
      // Only the first two parts are used, so with '=' as separators[1], "a=b=c" gives the name a
      // with the value b.
      if (!pair.isEmpty()) fields[unquote(pair[0])] = pair.size() > 1 ? unquote(pair[1]) : QString();
    }
    out.push_back(std::move(fields));
    ++count;
  }
  return count;
}
