// The list readers and the text helpers of the service client.
#include <gtest/gtest.h>

#include "service/my_soap.h"
#include "service/records.h"

namespace {

// The name is expected only when it is the first member: a name placed after is_right comes back
// empty, as does a missing name. Any of three texts counts as unverified here: lower-case
// is_right:false, and also upper-case IS_RIGHT with an unquoted False.
TEST(LoginDataTest, DisplayNameAndVerificationAreReadByPosition) {
  EXPECT_EQ(DisplayNameFromLoginData(R"({"User_reName":"Dana M","is_right":true})"), "Dana M");
  EXPECT_EQ(DisplayNameFromLoginData(R"({"User_reName":"","is_right":true})"), "");
  EXPECT_EQ(DisplayNameFromLoginData(R"({"is_right":true})"), "");  // no name: nothing, no crash
  EXPECT_EQ(DisplayNameFromLoginData(R"({"is_right":true,"User_reName":"x"})"), "");
  EXPECT_TRUE(LoginDataUnverified(R"({"User_reName":"a","is_right":false})"));
  EXPECT_TRUE(LoginDataUnverified(R"({"User_reName":"a","IS_RIGHT":False})"));
  EXPECT_FALSE(LoginDataUnverified(R"({"User_reName":"a","is_right":true})"));
}

// The service escapes the name as JSON; the client keeps the name itself.
TEST(LoginDataTest, DisplayNameIsDecodedFromItsJsonEscapes) {
  // Inputs are UTF-8 raw strings with their JSON escapes left in, and expected names are UTF-16,
  // so the check compares decoded text rather than bytes.
  const struct {
    const char* data;
    const char16_t* name;
  } cases[] = {
      {R"({"User_reName":"o\"neil\\x","is_right":true})", u"o\"neil\\x"},
      {R"({"User_reName":"a\/b\tc","is_right":true})", u"a/b\tc"},
      {R"({"User_reName":"Citro\u00ebn \ud83d\ude97","is_right":true})", u"Citro\u00ebn \U0001F697"},
      {R"({"User_reName":"J\u00fcrgen","is_right":true})", u"J\u00fcrgen"},
      // Not a JSON string (a service that does not escape): kept as cut.
      {R"({"User_reName":"a"b","is_right":true})", u"a\"b"},
      {R"({"User_reName":"back\","is_right":true})", u"back\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(DisplayNameFromLoginData(QString::fromUtf8(c.data)), QString::fromUtf16(c.name));
  }
}

// Both an empty text and an empty separator give an empty list, not a list with one empty piece.
// Adjacent or trailing separators each yield an empty piece, and a separator may be several
// characters long, such as "},{".
TEST(SplitTest, Pieces) {
  struct Case {
    const char* text;
    const char* separator;
    QStringList pieces;
  };
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"abc", ",", {"abc"}},
      {"", ",", {}},
      {"abc", "", {}},
      {"a},{b", "},{", {"a", "b"}},
      {"a,,b,", ",", {"a", "", "b", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Split(c.text, c.separator), c.pieces);
  }
}

// The three separators split records, then pairs, then key from value. The quotes around keys and
// values are dropped.
TEST(ReadRecordListTest, ThreeSeparators) {
  std::vector<std::map<QString, QString>> maps;
  // The return value is the number of records read, here two from one "},{" split.
  const int n = ReadRecordList(
      R"("a":"1","b":"x"},{"a":"2","a":"3","url":"http://h")", {"},{", ",", ":"}, maps);
  ASSERT_EQ(n, 2);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].at("a"), "1");
  EXPECT_EQ(maps[0].at("b"), "x");
  EXPECT_EQ(maps[1].at("a"), "3") << "a later equal key replaces the earlier value";
  EXPECT_EQ(maps[1].at("url"), "http") << "a colon in a value cuts it";
}

// With only two separators each record holds a single pair, so k2 lands in the second map rather
// than beside k1.
TEST(ReadRecordListTest, TwoSeparatorsMakeOnePairPerRecord) {
  std::vector<std::map<QString, QString>> maps;
  EXPECT_EQ(ReadRecordList(R"("k1"="v1";"k2"="v2")", {";", "="}, maps), 2);
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].at("k1"), "v1");
  EXPECT_EQ(maps[1].at("k2"), "v2");
}

// The vector starts with one map, yet the call returns 1, which shows that the count covers only
// the records this call appends. An empty text appends nothing and returns 0.
TEST(ReadRecordListTest, AppendsToWhatIsThere) {
  std::vector<std::map<QString, QString>> maps(1);
  EXPECT_EQ(ReadRecordList("a:1", {"},{", ",", ":"}, maps), 1);
  EXPECT_EQ(maps.size(), 2u);
  EXPECT_EQ(ReadRecordList("", {"},{", ",", ":"}, maps), 0);
}

// Records are expected in reply order, each with a label built as serial_number followed by "( ",
// product_name and " )", for example "Z9( MX90PRO )".
TEST(ProductListTest, RecordsInReplyOrderWithLabels) {
  const auto products = ReadProductList(
      R"([{"product_name":"MX90PRO","serial_number":"Z9","serial_id":31},{"product_name":"MX31","serial_number":"A1","serial_id":7}])");
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0].productName, "MX90PRO");
  EXPECT_EQ(products[0].serialNumber, "Z9");
  EXPECT_EQ(products[0].serialId, 31);
  EXPECT_EQ(products[0].label, "Z9( MX90PRO )");
  EXPECT_EQ(products[1].label, "A1( MX31 )");
  EXPECT_EQ(products[1].serialId, 7);
}

// An empty object yields no record, while an object with only a name still yields one. There a
// non-numeric serial_id becomes 0 and the missing serial number leaves the label starting at "(".
TEST(ProductListTest, ShortOrOddTexts) {
  EXPECT_TRUE(ReadProductList("").empty());
  EXPECT_TRUE(ReadProductList("[]").empty());
  EXPECT_TRUE(ReadProductList("[{}]").empty());
  const auto odd = ReadProductList(R"([{"product_name":"MX31","serial_id":"x"}])");
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].serialId, 0);
  EXPECT_EQ(odd[0].label, "( MX31 )");
  // A comma inside a value cuts it.
  const auto cut = ReadProductList(R"([{"product_name":"MX31, new","serial_number":"A1","serial_id":7}])");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].productName, "MX31");
  EXPECT_EQ(cut[0].serialNumber, "A1");
}

// Sorting compares code units, so upper-case names come before lower-case ones: "Audi" < "BMW" <
// "bmw". Records with equal names keep their reply order, as the two "Audi" entries with ids 2 and
// 9 show.
TEST(SoftwareListTest, SortedByNameCaseSensitive) {
  const auto software = ReadSoftwareList(
      R"([{"software_name":"bmw","software_id":"4"},{"software_name":"Audi","software_id":"2"},{"software_name":"BMW","software_id":"3"},{"software_name":"Audi","software_id":"9"}])");
  ASSERT_EQ(software.size(), 4u);
  EXPECT_EQ(software[0].name, "Audi");
  EXPECT_EQ(software[0].id, "2");
  EXPECT_EQ(software[1].id, "9") << "equal names keep reply order";
  EXPECT_EQ(software[2].name, "BMW");
  EXPECT_EQ(software[3].name, "bmw");
}

// The same two objects are read both bare and wrapped in brackets. Unlike product lists, an
// update_info holding a comma and an escaped quote comes back whole, and is_update is kept as the
// text "true". A text cut off mid-member gives no items.
TEST(UpgradeItemsTest, ArrayOrBareObjects) {
  const QString objects =
      R"({"software":"BMW","version":"V10.2","language":"EN","release":"2024-01-02","file_path":"bmw/BMW_V10.2_20240102_EN.zip","sd_path":"Scan/VEHICLES/BMW","update_info":"Fixes: ABS, SRS \"x\"","is_update":true},)"
      R"({"software":"OS-SOFTWARE","version":"V2.0","language":"EN","release":"r","file_path":"os.zip","sd_path":"","update_info":"","is_update":false})";
  for (const QString& text : {objects, "[" + objects + "]"}) {
    const auto items = ReadUpgradeItems(text);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].software, "BMW");
    EXPECT_EQ(items[0].version, "V10.2");
    EXPECT_EQ(items[0].filePath, "bmw/BMW_V10.2_20240102_EN.zip");
    EXPECT_EQ(items[0].sdPath, "Scan/VEHICLES/BMW");
    EXPECT_EQ(items[0].updateInfo, "Fixes: ABS, SRS \"x\"");
    EXPECT_EQ(items[0].isUpdate, "true");
    EXPECT_EQ(items[1].software, "OS-SOFTWARE");
  }
  EXPECT_TRUE(ReadUpgradeItems("").empty());
  EXPECT_TRUE(ReadUpgradeItems("[{\"software\":").empty());
}

// The text mixes two- and three-byte characters with a four-byte one outside the basic plane.
// ToUtf8 must give the expected byte sequence, and FromUtf8 must restore the exact text.
TEST(TextHelpersTest, Utf8RoundTrip) {
  const QString text = QStringLiteral("Größe 日本語 😀");
  EXPECT_EQ(ToUtf8(text), "Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

// Leading spaces are skipped and reading stops at the first non-digit, so " 42abc" gives 42. No
// digits at all gives 0, and a value too large for int is clamped to 2147483647.
TEST(TextHelpersTest, LeadingInt) {
  EXPECT_EQ(LeadingInt("7"), 7);
  EXPECT_EQ(LeadingInt(" 42abc"), 42);
  EXPECT_EQ(LeadingInt("-3"), -3);
  EXPECT_EQ(LeadingInt("x1"), 0);
  EXPECT_EQ(LeadingInt(""), 0);
  EXPECT_EQ(LeadingInt("99999999999"), 2147483647);
}

}  // namespace
