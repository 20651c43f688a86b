#pragma once
// Request JSON texts of the web service, one builder per operation. Members come in the order
// the service expects; every string value goes through JsonString, so a typed quote or
// backslash stays part of its value. Texts are wide; send them as ToUtf8(...).
#include <QString>

// value escaped as JSON requires and enclosed in double quotes.
QString JsonString(const QString& value);

// Product name sent as "OEM_serial" and "tool_name".
inline constexpr const char* kServiceProductName = "Torvane";
// Sent as "reg_ip": the client never reports its real address.
inline constexpr const char* kRegistrationAddress = "127.0.0.1";

QString LoginRequest(const QString& loginName, const QString& passwordDigest);
QString ProductUpdateInfoRequest(const QString& loginName, int serialId);
QString UserProductInfoRequest(const QString& userName);
QString GetUserInfoRequest(const QString& loginName);

struct RegistrationFields {
  QString firstName, middleName, lastName, loginName, password, email, telephone, address,
      addressTwo, city, country, state, zip;
};
QString RegisterRequest(const RegistrationFields& f);

QString VerificationRequest(const QString& userName, const QString& code);
QString FindPasswordRequest(const QString& userName);
QString ResetPasswordRequest(const QString& userName, const QString& newPassword,
                             const QString& code);

struct UserInfoFields {
  QString firstName, middleName, lastName, loginName, password, telephone, address, addressTwo,
      city, country, state, zip;
};
QString UpdateUserInfoRequest(const UserInfoFields& f);

struct ComplaintFields {
  QString userName, title, productName, softwareName, version, vin, vech = "null",
      carModel = "null", years, engine, partNumber = "null", problem;
};
QString ComplaintRequest(const ComplaintFields& f);

QString SoftwareInfoRequest(int productId);
QString PostBackRequest(const QString& loginName, int serialId, const QString& software);
QString AutoUpdateRequest(const QString& toolName, const QString& toolVersion);
