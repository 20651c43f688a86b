/*
 * Builds the request texts with a chaining builder that appends "name":value members in call order
 * and closes the object only when the text is taken. String values go through JsonString, while
 * numbers and true are written bare. Registration and account updates share the contact and
 * mailing members through two helpers, so those members keep the same order in both requests.
 */
#include "service/requests.h"

namespace {

// Joins "name":value pairs into one flat object without white space, in the given order.
class JsonObject {
 public:
  // E.g. Str("a","x").Int("b",2).Text() gives {"a":"x","b":2}.
  JsonObject& Str(const char* name, const QString& value) {
    return Raw(name, JsonString(value));
  }
  JsonObject& Int(const char* name, int value) { return Raw(name, QString::number(value)); }
  JsonObject& True(const char* name) { return Raw(name, QStringLiteral("true")); }
  // The closing brace goes on a copy, so the object can still grow after Text is called.
  QString Text() const { return text_ + QLatin1Char('}'); }

 private:
  JsonObject& Raw(const char* name, const QString& value) {
    // A text of just "{" has no member yet, so no comma is added before the first one.
    text_ += text_.size() == 1 ? QString() : QStringLiteral(",");
    text_ += QLatin1Char('"') + QLatin1String(name) + QStringLiteral("\":") + value;
    return *this;
  }
  QString text_ = QStringLiteral("{");
};

// From the nickname to the post code: the same run of fields in a registration and in a change
// of account details.
template <typename Fields>
JsonObject& ContactFields(JsonObject& object, const Fields& f) {
  // The nickname always goes out empty. The template takes any fields type with these members,
  // here RegistrationFields and UserInfoFields.
  return object.Str("nick_name", QString())
      .Str("telphone", f.telephone)
      .Str("address", f.address)
      .Str("address_two", f.addressTwo)
      .Str("city", f.city)
      .Str("country", f.country)
      .Str("state", f.state)
      .Str("zip", f.zip);
}

JsonObject& MailingChoices(JsonObject& object) {
  // All three mailing choices go out as true; these builders never send false.
  return object.True("is_receive_email").True("is_notified_update").True("is_receive_catalog");
}

}  // namespace

QString JsonString(const QString& value) {
  QString out;
  // The 2 is for the quotes; escapes can still make the string grow past this.
  out.reserve(value.size() + 2);
  out += QLatin1Char('"');
  for (QChar c : value) {
    const char16_t u = c.unicode();
    switch (u) {
      case u'"': out += QStringLiteral("\\\""); break;
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'\b': out += QStringLiteral("\\b"); break;
      case u'\f': out += QStringLiteral("\\f"); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      default:
        if (u < 0x20) {
          out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        } else {
          // Characters from 0x20 upward pass unchanged, non-ASCII and surrogate halves included;
          // conversion to UTF-8 happens only when the text is sent.
          out += c;
        }
    }
  }
  out += QLatin1Char('"');
  return out;
}

QString LoginRequest(const QString& loginName, const QString& passwordDigest) {
  // The digest is placed in the text as given; no hashing happens here.
  return JsonObject()
      .Str("KesUserLoginName", loginName)
      .Str("KesUserPassWods", passwordDigest)
      .Text();
}

QString ProductUpdateInfoRequest(const QString& loginName, int serialId) {
  return JsonObject().Str("login_name", loginName).Int("serialid", serialId).Text();
}

QString UserProductInfoRequest(const QString& userName) {
  return JsonObject().Str("user_name", userName).Text();
}

QString GetUserInfoRequest(const QString& loginName) {
  return JsonObject().Str("login_name", loginName).Text();
}

QString RegisterRequest(const RegistrationFields& f) {
  JsonObject object;
  object.Str("OEM_serial", QLatin1String(kServiceProductName))
      .Str("first_name", f.firstName)
      .Str("middle_name", f.middleName)
      .Str("last_name", f.lastName)
      .Str("login_name", f.loginName)
      .Str("pwd", f.password)
      .Str("email", f.email);
  // reg_ip comes after the contact fields and before the mailing choices.
  ContactFields(object, f).Str("reg_ip", QLatin1String(kRegistrationAddress));
  return MailingChoices(object).Text();
}

QString VerificationRequest(const QString& userName, const QString& code) {
  return JsonObject()
      .Str("OEM_serial", QLatin1String(kServiceProductName))
      .Str("user_name", userName)
      .Str("code", code)
      .Text();
}

QString FindPasswordRequest(const QString& userName) {
  return JsonObject()
      .Str("user_name", userName)
      .Str("OEM_serial", QLatin1String(kServiceProductName))
      .Text();
}

QString ResetPasswordRequest(const QString& userName, const QString& newPassword,
                             const QString& code) {
  return JsonObject()
      .Str("OEM_serial", QLatin1String(kServiceProductName))
      .Str("user_name", userName)
      .Str("password", newPassword)
      .Str("code", code)
      .Text();
}

QString UpdateUserInfoRequest(const UserInfoFields& f) {
  JsonObject object;
  object.Str("first_name", f.firstName)
      .Str("middle_name", f.middleName)
      .Str("last_name", f.lastName)
      .Str("login_name", f.loginName)
      .Str("login_pwd", f.password);
  // Unlike registration, the password goes out as login_pwd, and neither email nor reg_ip is sent.
  return MailingChoices(ContactFields(object, f)).Text();
}

QString ComplaintRequest(const ComplaintFields& f) {
  // vech, car_m and part_number default to the text "null", which goes out as the quoted string
  // "null", not a JSON null.
  return JsonObject()
      .Str("user_name", f.userName)
      .Str("title", f.title)
      .Str("product_name", f.productName)
      .Str("software_name", f.softwareName)
      .Str("version", f.version)
      .Str("vin", f.vin)
      .Str("vech", f.vech)
      .Str("car_m", f.carModel)
      .Str("years", f.years)
      .Str("engine", f.engine)
      .Str("part_number", f.partNumber)
      .Str("problem", f.problem)
      .Text();
}

QString SoftwareInfoRequest(int productId) {
  // product_id is a bare number, so 7 gives {"product_id":7}.
  return JsonObject().Int("product_id", productId).Text();
}

QString PostBackRequest(const QString& loginName, int serialId, const QString& software) {
  return JsonObject()
      .Str("login_name", loginName)
      .Int("serialid", serialId)
      .Str("software", software)
      .Text();
}

QString AutoUpdateRequest(const QString& toolName, const QString& toolVersion) {
  return JsonObject()
      .Str("tool_name", toolName)
      .Str("tool_version", toolVersion)
      .Text();
}
