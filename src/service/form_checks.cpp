#include "service/form_checks.h"

#include <initializer_list>

namespace {

bool AnyBlank(std::initializer_list<const QString*> fields) {
  for (const QString* field : fields) {
    if (IsBlank(*field)) return true;
  }
  return false;
}

}  // namespace

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

std::optional<RegistrationFailure> CheckRegistration(const RegistrationFields& f,
                                                     const QString& passwordAgain) {
  using Field = RegistrationField;
  if (IsBlank(f.loginName)) return RegistrationFailure{"FF0200000017", Field::kLoginName};
  if (IsBlank(f.password)) return RegistrationFailure{"FF0200000018", Field::kPassword};
  if (IsBlank(passwordAgain)) return RegistrationFailure{"FF0200000019", Field::kPasswordAgain};
  if (IsBlank(f.telephone)) return RegistrationFailure{"FF020000001A", Field::kTelephone};
  if (AnyBlank({&f.firstName, &f.lastName, &f.email, &f.country})) {
    return RegistrationFailure{"FFFF02000000"};
  }
  if (f.loginName.size() > 100) return RegistrationFailure{"FFFF02000004"};
  if (passwordAgain != f.password) return RegistrationFailure{"FFFF02000003"};
  if (f.password.size() < 6 || f.password.size() > 16) return RegistrationFailure{"FFFF02000005"};
  if (!f.email.contains(u'@') || !f.email.contains(u'.')) return RegistrationFailure{"FFFF02000001"};
  return std::nullopt;
}

void TrimRegistrationFields(RegistrationFields& f) {
  for (QString* field : {&f.firstName, &f.middleName, &f.lastName, &f.loginName, &f.password,
                         &f.email, &f.telephone, &f.address, &f.addressTwo, &f.city, &f.country,
                         &f.state, &f.zip}) {
    *field = field->trimmed();
  }
}

std::optional<const char*> CheckUserInfo(const UserInfoFields& f) {
  if (AnyBlank({&f.firstName, &f.lastName, &f.telephone, &f.country})) return "FFFF02000000";
  if (IsBlank(f.address)) return "FFFF05000001";
  if (IsBlank(f.state)) return "FFFF05000002";
  return std::nullopt;
}

std::optional<const char*> CheckComplaintTexts(const ComplaintFields& f) {
  if (AnyBlank({&f.title, &f.version, &f.vin, &f.years, &f.engine, &f.problem})) {
    return "FFFF06000000";
  }
  return std::nullopt;
}
