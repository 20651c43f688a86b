// The account details read from a GetUserInfor reply by position, and the print file made
// of them.
#include "service/user_details.h"

#include <QFile>
#include <gtest/gtest.h>

#include "support/program_folder.h"

namespace {

const QString kFull = QStringLiteral(
    "{\"first\":\"Ada\",\"middle\":\"B.\",\"last\":\"Lovelace\",\"address\":\"1 Engine Row\","
    "\"email\":\"ada@example.org\",\"address_two\":\"\",\"country\":\"UK\",\"state\":\"London\","
    "\"city\":\"Marylebone\",\"zip\":\"NW1\",\"update\":\"2024-01-01\","
    "\"telephone\":\"+44 20 0000\",\"user_name\":\"Ada\"}");

TEST(UserDetailsTest, ReadsEveryValueByPosition) {
  const UserDetails d = ReadUserDetails(kFull);
  EXPECT_EQ(d.read, 12);  // user_name has no key after it and is not used
  EXPECT_EQ(d.first(), "Ada");
  EXPECT_EQ(d.middle(), "B.");
  EXPECT_EQ(d.last(), "Lovelace");
  EXPECT_EQ(d.address(), "1 Engine Row");
  EXPECT_EQ(d.email(), "ada@example.org");
  EXPECT_EQ(d.country(), "UK");
  EXPECT_EQ(d.state(), "London");
  EXPECT_EQ(d.city(), "Marylebone");
  EXPECT_EQ(d.zip(), "NW1");
  EXPECT_EQ(d.telephone(), "+44 20 0000");
  EXPECT_EQ(PrintFileLines(d), QStringList({"Ada", "B.", "Lovelace", "1 Engine Row",
                                            "ada@example.org", "Marylebone", "NW1",
                                            "+44 20 0000"}));
}

TEST(UserDetailsTest, MissingKeyStopsTheReading) {
  QString text = kFull;
  text.replace("\"city\"", "\"town\"");
  const UserDetails d = ReadUserDetails(text);
  // The value before the missing key has no end, so state is the last one read.
  EXPECT_EQ(d.read, 7);
  EXPECT_EQ(d.country(), "UK");
  EXPECT_TRUE(d.state().isEmpty());
  EXPECT_TRUE(d.telephone().isEmpty());
  EXPECT_EQ(PrintFileLines(d),
            QStringList({"Ada", "B.", "Lovelace", "1 Engine Row", "ada@example.org"}));
}

TEST(UserDetailsTest, ValueWhoseNextKeyStandsBeforeItIsEmpty) {
  const UserDetails d = ReadUserDetails(QStringLiteral(
      "{\"middle\":\"M\",\"first\":\"F\",\"last\":\"L\",\"address\":\"A\",\"email\":\"E\","
      "\"address_two\":\"\",\"country\":\"C\",\"state\":\"S\",\"city\":\"Y\",\"zip\":\"Z\","
      "\"update\":\"\",\"telephone\":\"T\",\"user_name\":\"U\"}"));
  EXPECT_EQ(d.read, 12);
  EXPECT_TRUE(d.first().isEmpty());
  EXPECT_EQ(d.middle(), "M\",\"first\":\"F");  // runs up to "last", as the positions say
  EXPECT_EQ(d.last(), "L");
  EXPECT_EQ(d.telephone(), "T");
}

TEST(UserDetailsTest, EscapedCharactersComeBackAsTyped) {
  QString text = kFull;
  text.replace("1 Engine Row", "Flat \\\"B\\\", 2\\\\3 \\u00e9");
  EXPECT_EQ(ReadUserDetails(text).address(), QString::fromUtf8("Flat \"B\", 2\\3 é"));
}

TEST(UserDetailsTest, PrintFileHasEightLinesTheFifthTheEmail) {
  test_support::TempProgramFolder program;
  ASSERT_TRUE(WritePrintFile(PrintFileLines(ReadUserDetails(kFull))));
  const QByteArray bytes = program.Read("info4print.tmp");
  EXPECT_EQ(bytes,
            "Ada\nB.\nLovelace\n1 Engine Row\nada@example.org\nMarylebone\nNW1\n+44 20 0000\n");
  const auto lines = ReadPrintFile();
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 8);
  EXPECT_EQ(lines->at(4), "ada@example.org");

  // Rewritten, not appended; a line break typed into a value does not add a line.
  ASSERT_TRUE(WritePrintFile({"One", "Two\nlines"}));
  EXPECT_EQ(program.Read("info4print.tmp"), "One\nTwo lines\n");
}

TEST(UserDetailsTest, PrintFileIsReadableByItsOwnerOnly) {
  test_support::TempProgramFolder program;
  const QString path = program.File("info4print.tmp");
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
  ASSERT_TRUE(WritePrintFile({"Ada", "B."}));
  EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
  EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);

  // A file left readable by others by an older version is narrowed when it is rewritten.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther));
  ASSERT_TRUE(WritePrintFile({"Ada"}));
  EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
  EXPECT_EQ(program.Read("info4print.tmp"), "Ada\n");
}

TEST(UserDetailsTest, PrintFileIsInTheLanguageCodePage) {
  test_support::TempProgramFolder program;
  program.WriteDovalink(1, 0);  // Portuguese: code page 1252
  ASSERT_TRUE(WritePrintFile({QString::fromUtf8("José")}));
  EXPECT_EQ(program.Read("info4print.tmp"), "Jos\xE9\n");
  EXPECT_EQ(ReadPrintFile()->at(0), QString::fromUtf8("José"));
}

TEST(UserDetailsTest, NoPrintFileReadsAsNone) {
  test_support::TempProgramFolder program;
  EXPECT_FALSE(ReadPrintFile());
}

}  // namespace
