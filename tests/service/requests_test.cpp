// Request builders: member order and shapes as the service expects, values escaped so that any
// typed text survives a real JSON parser.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "service/my_soap.h"
#include "service/requests.h"

namespace {

// ordered_json keeps members in text order, so the result shows the order the builder wrote them.
// A request that is not valid JSON throws here and fails the test.
std::vector<std::string> Keys(const QString& request) {
  std::vector<std::string> keys;
  const auto json = nlohmann::ordered_json::parse(ToUtf8(request));
  for (const auto& item : json.items()) {
    keys.push_back(item.key());
  }
  return keys;
}

// Only the fields each builder needs are filled in. The default-constructed structs still have to
// produce every member.
TEST(RequestsTest, MemberOrderAndFixedValues) {
  RegistrationFields reg;
  reg.loginName = "neo";
  reg.password = "secret1";
  UserInfoFields info;
  info.loginName = "neo";
  ComplaintFields complaint;

  struct Case {
    const char* name;
    QString request;
    std::vector<std::string> keys;
  };
  // Each builder's expected member names are listed in the order they must appear. The
  // password-recovery request is the only one whose OEM_serial comes last rather than first.
  const Case cases[] = {
      {"login", LoginRequest("a", "d"), {"KesUserLoginName", "KesUserPassWods"}},
      {"register", RegisterRequest(reg),
       {"OEM_serial", "first_name", "middle_name", "last_name", "login_name", "pwd", "email",
        "nick_name", "telphone", "address", "address_two", "city", "country", "state", "zip",
        "reg_ip", "is_receive_email", "is_notified_update", "is_receive_catalog"}},
      {"verification", VerificationRequest("u", "c"), {"OEM_serial", "user_name", "code"}},
      {"find password", FindPasswordRequest("u"), {"user_name", "OEM_serial"}},
      {"reset password", ResetPasswordRequest("u", "p", "c"),
       {"OEM_serial", "user_name", "password", "code"}},
      {"user info", GetUserInfoRequest("u"), {"login_name"}},
      {"update user info", UpdateUserInfoRequest(info),
       {"first_name", "middle_name", "last_name", "login_name", "login_pwd", "nick_name",
        "telphone", "address", "address_two", "city", "country", "state", "zip",
        "is_receive_email", "is_notified_update", "is_receive_catalog"}},
      {"complaint", ComplaintRequest(complaint),
       {"user_name", "title", "product_name", "software_name", "version", "vin", "vech",
        "car_m", "years", "engine", "part_number", "problem"}},
      {"software", SoftwareInfoRequest(5), {"product_id"}},
      {"products", UserProductInfoRequest("u"), {"user_name"}},
      {"update info", ProductUpdateInfoRequest("u", 9), {"login_name", "serialid"}},
      {"post back", PostBackRequest("u", 9, "BMW"), {"login_name", "serialid", "software"}},
      {"auto update", AutoUpdateRequest("Torvane", "V8.72"), {"tool_name", "tool_version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Keys(c.request), c.keys) << c.request.toStdString();
    // The test values contain no spaces, so any space in a request can only come from separators
    // between members.
    EXPECT_FALSE(c.request.contains(u' ')) << "no white space between members";
  }
}

TEST(RequestsTest, ExactTextsOfTheFixedShapes) {
  RegistrationFields reg;
  reg.firstName = "Ann";
  reg.lastName = "Lee";
  reg.loginName = "ann";
  reg.password = "secret1";
  reg.email = "a@b.c";
  reg.telephone = "123";
  reg.country = "DE";
  EXPECT_EQ(RegisterRequest(reg),
            R"({"OEM_serial":"Torvane","first_name":"Ann","middle_name":"","last_name":"Lee",)"
            R"("login_name":"ann","pwd":"secret1","email":"a@b.c","nick_name":"","telphone":"123",)"
            R"("address":"","address_two":"","city":"","country":"DE","state":"","zip":"",)"
            R"("reg_ip":"127.0.0.1","is_receive_email":true,"is_notified_update":true,)"
            R"("is_receive_catalog":true})");
  // Numeric ids are written unquoted, so 31 is a JSON number and not a string.
  EXPECT_EQ(SoftwareInfoRequest(31), R"({"product_id":31})");
  EXPECT_EQ(PostBackRequest("ann", 7, "LAND_ROVER"),
            R"({"login_name":"ann","serialid":7,"software":"LAND_ROVER"})");
  EXPECT_EQ(AutoUpdateRequest("Torvane", "V8.72"),
            R"({"tool_name":"Torvane","tool_version":"V8.72"})");
  EXPECT_EQ(FindPasswordRequest("ann"), R"({"user_name":"ann","OEM_serial":"Torvane"})");
  // Three complaint fields default to the four-letter string "null", not to JSON null, so they
  // compare equal to "null" as strings.
  ComplaintFields complaint;
  const auto json = nlohmann::json::parse(ToUtf8(ComplaintRequest(complaint)));
  EXPECT_EQ(json["vech"], "null");
  EXPECT_EQ(json["car_m"], "null");
  EXPECT_EQ(json["part_number"], "null");
}

// Each value, used for all three user fields, must parse back unchanged. The size check of 4
// proves that a value containing quotes and a fake "pwd" member did not add a member. A null
// QString must come back as "".
TEST(RequestsTest, HostileValuesStayInsideTheirMember) {
  const QString values[] = {
      QStringLiteral("\""),
      QStringLiteral("\\"),
      QStringLiteral("x\",\"pwd\":\"owned"),
      QStringLiteral("tab\there\nnew\rline\b\f\x01\x1f end"),
      QStringLiteral("Größe 日本語 😀 \u2028"),
      QStringLiteral("trailing backslash\\"),
      QString(),
  };
  for (const QString& value : values) {
    SCOPED_TRACE(value.toStdString());
    const auto json = nlohmann::ordered_json::parse(ToUtf8(ResetPasswordRequest(value, value, value)));
    EXPECT_EQ(json.size(), 4u);
    EXPECT_EQ(json["OEM_serial"], "Torvane");
    EXPECT_EQ(json["user_name"], value.toStdString());
    EXPECT_EQ(json["password"], value.toStdString());
    EXPECT_EQ(json["code"], value.toStdString());
  }
}

TEST(RequestsTest, JsonStringEscapes) {
  EXPECT_EQ(JsonString("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(JsonString(QString(QChar(0x01))), R"("\u0001")");
  EXPECT_EQ(JsonString("\n\t"), R"("\n\t")");
  EXPECT_EQ(JsonString("/"), R"("/")");
  EXPECT_EQ(JsonString(""), R"("")");
}

// A 1000-character login name must reach the request intact, with no truncation.
TEST(RequestsTest, NoLengthLimit) {
  const QString longName(1000, u'x');
  const auto json = nlohmann::json::parse(ToUtf8(LoginRequest(longName, "d")));
  EXPECT_EQ(json["KesUserLoginName"].get<std::string>().size(), 1000u);
}

}  // namespace
