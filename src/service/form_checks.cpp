/*
 * Checks the account forms' fields in a fixed order and returns the text key of the first rule
 * that fails. Blankness is judged on trimmed text, but the length, equality and e-mail checks in
 * CheckRegistration look at the fields as typed. A caller then runs TrimRegistrationFields to trim
 * every registration field in place before sending.
 */
#include "service/form_checks.h"

#include <initializer_list>

#include "text/text_keys.h"

namespace {

// True as soon as one of the pointed-to fields is blank. The pointers are only read during the
// call, so brace lists of field addresses work.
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
  // The four single-field checks come first, and each names its field so the dialog can put the
  // focus there.
  if (IsBlank(f.loginName))
    return RegistrationFailure{text_keys::kEnterLoginName, Field::kLoginName};
  if (IsBlank(f.password)) return RegistrationFailure{text_keys::kEnterAPassword, Field::kPassword};
  if (IsBlank(passwordAgain))
    return RegistrationFailure{text_keys::kEnterPasswordAgain, Field::kPasswordAgain};
  if (IsBlank(f.telephone))
    return RegistrationFailure{text_keys::kEnterTelephone, Field::kTelephone};
  // These four share one message and have no field of their own to focus, so the failure keeps
  // kNone.
  if (AnyBlank({&f.firstName, &f.lastName, &f.email, &f.country})) {
    return RegistrationFailure{text_keys::kFillRequiredFields};
  }
  // Sizes count UTF-16 units of the untrimmed text. For example, a five-letter password with a
  // trailing blank has size 6 and passes the length rule.
  if (f.loginName.size() > 100) return RegistrationFailure{text_keys::kLoginNameTooLong};
  // The two passwords are compared exactly as typed, so a difference only in blanks is refused.
  if (passwordAgain != f.password) return RegistrationFailure{text_keys::kPasswordsDiffer};
  if (f.password.size() < 6 || f.password.size() > 16)
    return RegistrationFailure{text_keys::kPasswordLength};
  // Only the presence of '@' and '.' anywhere in the text is checked, so "a.b@c" passes.
  if (!f.email.contains(u'@') || !f.email.contains(u'.'))
    return RegistrationFailure{text_keys::kEmailInvalid};
  return std::nullopt;
}

void TrimRegistrationFields(RegistrationFields& f) {
  // middleName, address, addressTwo, city, state and zip are trimmed here too, although
  // CheckRegistration does not require them.
  for (QString* field : {&f.firstName, &f.middleName, &f.lastName, &f.loginName, &f.password,
                         &f.email, &f.telephone, &f.address, &f.addressTwo, &f.city, &f.country,
                         &f.state, &f.zip}) {
    *field = field->trimmed();
  }
}

std::optional<const char*> CheckUserInfo(const UserInfoFields& f) {
  if (AnyBlank({&f.firstName, &f.lastName, &f.telephone, &f.country}))
    return text_keys::kFillRequiredFields;
  if (IsBlank(f.address)) return text_keys::kEnterAddress;
  if (IsBlank(f.state)) return text_keys::kEnterState;
  return std::nullopt;
}

std::optional<const char*> CheckComplaintTexts(const ComplaintFields& f) {
  if (AnyBlank({&f.title, &f.version, &f.vin, &f.years, &f.engine, &f.problem})) {
    return text_keys::kFeedbackFillEveryField;
  }
  return std::nullopt;
}
