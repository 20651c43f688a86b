// Account operations: sign-in, registration with a mailed code, verification, password
// recovery, account details, feedback.
#include <QByteArray>
#include <QCryptographicHash>

#include "mail.h"
#include "operations_internal.h"

namespace devserver::ops {
namespace {

// Register, Verify, FindPassword and ResetPassword refuse any request whose OEM_serial differs
// from this exact, case-sensitive text; the other account operations do not check it.
constexpr const char* kProductName = "Torvane";

// Returns the MD5 digest as 32 lowercase hex characters, the form UserLogin compares against the
// client's hashed password.
std::string Md5Hex(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// Strips blanks, tabs, CR and LF from both ends; an empty or all-blank string gives an empty
// result, and "  ab " gives "ab".
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Stores a fresh code for the account and mails it.
bool MailCode(const ServiceContext& c, const Row& user, const std::string& purpose) {
  // The upsert keeps one code per account and purpose, so asking again replaces the stored code
  // and its created time and any earlier mailed code stops matching. The code is stored before
  // sending. Any purpose other than "verify" gets the reset wording, and the result is whatever
  // the outbox's Send returns.
  const std::string code = NewCode();
  c.store.Execute(
      "INSERT INTO codes(user_id, purpose, code) VALUES(?, ?, ?) "
      "ON CONFLICT(user_id, purpose) DO UPDATE SET code = excluded.code, created = datetime('now')",
      {user.Int("id"), purpose, code});
  Mail mail;
  mail.to = user.Text("email");
  mail.login = user.Text("login_name");
  mail.purpose = purpose;
  mail.code = code;
  if (purpose == "verify") {
    mail.subject = "Confirm your e-mail address for Torvane";
    mail.body = "Hello " + user.Text("first_name") + ",\r\n\r\nthank you for registering the account \"" +
                mail.login + "\".\r\nYour verification code is: " + code +
                "\r\n\r\nEnter it in Torvane to confirm your e-mail address.\r\n";
  } else {
    mail.subject = "Reset your Torvane password";
    mail.body = "Hello " + user.Text("first_name") +
                ",\r\n\r\na new password was requested for the account \"" + mail.login +
                "\".\r\nYour code is: " + code +
                "\r\n\r\nIf you did not ask for this, ignore this mail.\r\n";
  }
  return c.outbox.Send(std::move(mail));
}

// Only the submitted code is trimmed, not the stored one, and an empty submission never matches. A
// matching code is not consumed here; Verify and ResetPassword delete it once they succeed.
bool CodeMatches(const ServiceContext& c, const Row& user, const std::string& purpose,
                 const std::string& code) {
  auto row = c.store.QueryOne("SELECT code FROM codes WHERE user_id = ? AND purpose = ?",
                              {user.Int("id"), purpose});
  return row && !code.empty() && row->Text("code") == Trimmed(code);
}

// The client sends the MD5 hex of its password, so the stored password is hashed here and compared
// as text, case-sensitively, which makes uppercase hex fail. An unknown login and a wrong password
// give the same failure, and an unverified account still signs in, with is_right false.
std::string UserLogin(const ServiceContext& c, const Request& r) {
  auto user = c.store.QueryOne("SELECT * FROM users WHERE login_name = ?",
                               {r.Text("KesUserLoginName")});
  if (!user || Md5Hex(user->Text("password")) != r.Text("KesUserPassWods")) {
    return Failure("USER_LOGIN_ERROR");
  }
  Json info;
  info["User_reName"] = user->Text("display_name");
  info["is_right"] = user->Int("verified") != 0;
  return Data("User_Info", info);
}

// The checks run in this order: product text, non-empty login and password, free login, free
// e-mail, deliverable address. Only then is the row inserted, unverified, with the login also used
// as display name. The request key telphone feeds the telephone column.
std::string Register(const ServiceContext& c, const Request& r) {
  if (r.Text("OEM_serial") != kProductName) return Failure("OEM_SERIAL_ERROR");
  const std::string login = Trimmed(r.Text("login_name"));
  const std::string email = Trimmed(r.Text("email"));
  if (login.empty() || r.Text("pwd").empty()) return Failure("REG_FAILED");
  if (c.store.QueryOne("SELECT id FROM users WHERE login_name = ?", {login})) {
    return Failure("USER_NAME_REG");
  }
  if (c.store.QueryOne("SELECT id FROM users WHERE email = ?", {email})) {
    return Failure("USER_EMAIL_REG");
  }
  if (!IsDeliverable(email)) return Failure("REG_FAILED_SEND_MAIL");
  c.store.Execute(
      "INSERT INTO users(login_name, display_name, password, email, first_name, middle_name, "
      "last_name, nick_name, telephone, address, address_two, city, country, state, zip, "
      "reg_ip, receive_email, notified_update, receive_catalog, verified) "
      "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)",
      {login, login, r.Text("pwd"), email, r.Text("first_name"), r.Text("middle_name"),
       r.Text("last_name"), r.Text("nick_name"), r.Text("telphone"), r.Text("address"),
       r.Text("address_two"), r.Text("city"), r.Text("country"), r.Text("state"), r.Text("zip"),
       r.Text("reg_ip"), std::int64_t{r.Flag("is_receive_email")},
       std::int64_t{r.Flag("is_notified_update")}, std::int64_t{r.Flag("is_receive_catalog")}});
  // Reads the new row back by its id so that MailCode gets the id, address and names it needs.
  auto user = c.store.QueryOne("SELECT * FROM users WHERE id = ?", {c.store.LastInsertId()});
  // If the row cannot be read or the mail fails, the account is removed again by its login, which
  // the check above found free.
  if (!user || !MailCode(c, *user, "verify")) {
    // No account is kept for an address that cannot be mailed.
    c.store.Execute("DELETE FROM users WHERE login_name = ?", {login});
    return Failure("REG_FAILED_SEND_MAIL");
  }
  return Reply(1, "REG_SUCCESS");
}

// The trimmed user name must exist and its stored verify code must match. The account is then
// marked verified and the code deleted, so the same code cannot verify twice.
std::string Verify(const ServiceContext& c, const Request& r) {
  if (r.Text("OEM_serial") != kProductName) return Failure("OEM_SERIAL_ERROR");
  auto user = FindUser(c.store, Trimmed(r.Text("user_name")));
  if (!user) return Failure("USER_DOES_NOT_EXIST");
  if (!CodeMatches(c, *user, "verify", r.Text("code"))) return Failure("CODE_DOES_NOT_MATCH");
  c.store.Execute("UPDATE users SET verified = 1 WHERE id = ?", {user->Int("id")});
  c.store.Execute("DELETE FROM codes WHERE user_id = ? AND purpose = 'verify'", {user->Int("id")});
  return Data("RESULT", "VERIFY_SUCCESS");
}

// Mails a reset code to the account's stored address; each request replaces the previous reset
// code.
std::string FindPassword(const ServiceContext& c, const Request& r) {
  if (r.Text("OEM_serial") != kProductName) return Failure("OEM_SERIAL_ERROR");
  auto user = FindUser(c.store, Trimmed(r.Text("user_name")));
  if (!user) return Failure("USER_NAME_NOT_FOUND");
  if (!MailCode(c, *user, "reset")) return Failure("SEND_MAIL_FAILED");
  return Data("RESULT", "MAIL_SENT");
}

// The code is checked before the new password, so an empty password leaves the code stored and the
// request can be repeated. After success the reset code is deleted and the password is stored
// exactly as sent.
std::string ResetPassword(const ServiceContext& c, const Request& r) {
  if (r.Text("OEM_serial") != kProductName) return Failure("OEM_SERIAL_ERROR");
  auto user = FindUser(c.store, Trimmed(r.Text("user_name")));
  if (!user) return Failure("USER_DOES_NOT_EXIST");
  if (!CodeMatches(c, *user, "reset", r.Text("code"))) return Failure("CODE_DOES_NOT_MATCH");
  if (r.Text("password").empty()) return Failure("PASSWORD_EMPTY");
  c.store.Execute("UPDATE users SET password = ? WHERE id = ?", {r.Text("password"), user->Int("id")});
  c.store.Execute("DELETE FROM codes WHERE user_id = ? AND purpose = 'reset'", {user->Int("id")});
  return Data("RESULT", "RESET_SUCCESS");
}

std::string GetUserInfo(const ServiceContext& c, const Request& r) {
  // Looks the account up by login_name as sent, without trimming, and asks for no password.
  auto user = FindUser(c.store, r.Text("login_name"));
  if (!user) return Failure("USER_DOES_NOT_EXIST");
  // The client reads these by position: every value a string, in exactly this order.
  Json result;
  result["first"] = user->Text("first_name");
  result["middle"] = user->Text("middle_name");
  result["last"] = user->Text("last_name");
  result["address"] = user->Text("address");
  result["email"] = user->Text("email");
  result["address_two"] = user->Text("address_two");
  result["country"] = user->Text("country");
  result["state"] = user->Text("state");
  result["city"] = user->Text("city");
  result["zip"] = user->Text("zip");
  // Kept as text, not a JSON boolean: any nonzero notified_update gives "true".
  result["update"] = user->Int("notified_update") ? "true" : "false";
  result["telephone"] = user->Text("telephone");
  result["user_name"] = user->Text("login_name");
  return Data("RESULT", result);
}

// Unlike UserLogin, this compares login_pwd with the stored password directly, unhashed. Every
// listed field is overwritten from the request, while login, e-mail, password and the verified
// flag stay unchanged.
std::string UpdateUserInfo(const ServiceContext& c, const Request& r) {
  auto user = FindUser(c.store, r.Text("login_name"));
  if (!user) return Failure("USER_DOES_NOT_EXIST");
  if (user->Text("password") != r.Text("login_pwd")) return Failure("USER_LOGIN_ERROR");
  c.store.Execute(
      "UPDATE users SET first_name = ?, middle_name = ?, last_name = ?, nick_name = ?, "
      "telephone = ?, address = ?, address_two = ?, city = ?, country = ?, state = ?, zip = ?, "
      "receive_email = ?, notified_update = ?, receive_catalog = ? WHERE id = ?",
      {r.Text("first_name"), r.Text("middle_name"), r.Text("last_name"), r.Text("nick_name"),
       r.Text("telphone"), r.Text("address"), r.Text("address_two"), r.Text("city"),
       r.Text("country"), r.Text("state"), r.Text("zip"), std::int64_t{r.Flag("is_receive_email")},
       std::int64_t{r.Flag("is_notified_update")}, std::int64_t{r.Flag("is_receive_catalog")},
       user->Int("id")});
  return Reply(1, "UPDATE_SUCCESS");
}

// Files feedback only for an existing user name; the request column keeps the whole raw request as
// serialised by Dump.
std::string Complaint(const ServiceContext& c, const Request& r) {
  if (!FindUser(c.store, r.Text("user_name"))) return Failure("USER_DOES_NOT_EXIST");
  c.store.Execute(
      "INSERT INTO feedback(user_name, title, product_name, software_name, version, vin, vech, "
      "car_m, years, engine, part_number, problem, request) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
      {r.Text("user_name"), r.Text("title"), r.Text("product_name"), r.Text("software_name"),
       r.Text("version"), r.Text("vin"), r.Text("vech"), r.Text("car_m"), r.Text("years"),
       r.Text("engine"), r.Text("part_number"), r.Text("problem"), Dump(r.Raw())});
  return Reply(1, "COMPLAINT_SUCCESS");
}

}  // namespace

// Dispatches on the exact, case-sensitive operation name and returns an empty string for any name
// not listed here.
std::string AccountOperation(const ServiceContext& c, std::string_view op, const Request& r) {
  if (op == "UserLogin") return UserLogin(c, r);
  if (op == "OEM_UserReg") return Register(c, r);
  if (op == "OEM_UserVerification") return Verify(c, r);
  if (op == "OEM_UserFindPassword") return FindPassword(c, r);
  if (op == "OEM_UserResetPassword") return ResetPassword(c, r);
  if (op == "GetUserInfor") return GetUserInfo(c, r);
  if (op == "UpdateUserInfo") return UpdateUserInfo(c, r);
  if (op == "UserComplaint") return Complaint(c, r);
  return {};
}

}  // namespace devserver::ops
