#include "service/sign_in.h"

#include "service/my_soap.h"

int SignIn(CMySoap& soap, const QString& loginName, const QString& password) {
  const std::string name = ToUtf8(loginName);
  const std::string utf8 = ToUtf8(password);
  const int error = soap.UserLogin(name, utf8);
  const std::string codePage = ToLanguageCodePage(password);
  if (soap.msgCode != 0 || soap.resultCode != QLatin1String("USER_LOGIN_ERROR") ||
      codePage == utf8) {
    return error;
  }
  // One object serves one call: the second sign-in gets its own and hands its results over.
  CMySoap legacy;
  legacy.timeoutSeconds = soap.timeoutSeconds;
  const int legacyError = legacy.UserLogin(name, codePage);
  if (legacy.msgCode == -1) return error;  // no answer: the refusal stands
  soap.soapFailed = legacy.soapFailed;
  soap.msgCode = legacy.msgCode;
  soap.message = legacy.message;
  soap.resultCode = legacy.resultCode;
  soap.replyText = legacy.replyText;
  return legacyError;
}
