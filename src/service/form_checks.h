#pragma once
// The checks the account forms make before anything is sent, shared by the desktop dialogs and
// torvane-cli so that both refuse the same input with the same first message. Each answers the
// text key of the first failed rule, or nothing when every rule holds. A required field that
// holds only blanks counts as empty: the request would carry it trimmed, as an empty value.
#include <QString>

#include <optional>

#include "service/requests.h"

bool IsBlank(const QString& text);

// The registration field a failure is about (the dialog puts the focus there).
enum class RegistrationField { kNone, kLoginName, kPassword, kPasswordAgain, kTelephone };
struct RegistrationFailure {
  const char* key;
  RegistrationField field = RegistrationField::kNone;
};
// f and passwordAgain as typed, before trimming.
std::optional<RegistrationFailure> CheckRegistration(const RegistrationFields& f,
                                                     const QString& passwordAgain);
// Every field of a checked registration trimmed, as it is sent.
void TrimRegistrationFields(RegistrationFields& f);

// The account details: first name, last name, telephone and country; then address; then state.
std::optional<const char*> CheckUserInfo(const UserInfoFields& f);

// The typed texts of the feedback form: title, version, VIN, year, engine and problem.
std::optional<const char*> CheckComplaintTexts(const ComplaintFields& f);
