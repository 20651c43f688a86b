/*
 * Tests an INI reader and writer that behave like the Windows private-profile functions. Lookups
 * ignore case, values are trimmed and unquoted, and only the first repeated section or key is
 * read. Values are cut to 255 characters, integers are read from leading digits and the file
 * encoding is detected. Writes keep every other line and the file's own line ends.
 */
#include "platform/ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;

// Each test gets its own temporary folder; Path joins a file name onto it.
class IniFileTest : public ::testing::Test {
 protected:
  QString Path(const char* name = "test.cfg") const {
    return dir_.path() + QLatin1Char('/') + QString::fromLatin1(name);
  }
  void WriteFile(const QByteArray& bytes, const char* name = "test.cfg") const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  QByteArray ReadFile(const char* name = "test.cfg") const {
    QFile file(Path(name));
    // A missing file reads as empty bytes rather than failing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QTemporaryDir dir_;
};

TEST_F(IniFileTest, ReadsLikeTheWindowsReader) {
  WriteFile(
      "; comment line\r\n"
      "[Setting]\r\n"
      "Language = 8 \r\n"
      "Name=  spaced value  \r\n"
      "Quoted=\"in quotes\"\r\n"
      "Half=\"only one\r\n"
      "Empty=\r\n"
      "Name=second is ignored\r\n"
      "[download]\r\n"
      "accelerate=http://fast.example/base\r\n"
      "[Setting]\r\n"
      "Late=in a repeated section\r\n");
  // Half has only an opening quote, so it is returned as written; quotes are removed only when
  // they enclose the whole value.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Setting", "Language", "8"},
      {"SETTING", "language", "8"},
      {"setting", "NAME", "spaced value"},
      {"Setting", "Quoted", "in quotes"},
      {"Setting", "Half", "\"only one"},
      {"Setting", "Empty", ""},
      {"Download", "ACCELERATE", "http://fast.example/base"},
      {"Setting", "Missing", "default"},
      {"Missing", "Language", "default"},
      {"Setting", "Late", "default"},  // only the first section of a name is read
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileString(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                      QStringLiteral("default"), Path()),
              QString::fromLatin1(c.expected))
        << c.section << "/" << c.key;
  }
  // A missing file returns the default.
  EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Setting"), QStringLiteral("Language"),
                                    QStringLiteral("x"), Path("missing.cfg")),
            QStringLiteral("x"));
  // The reader drops the default's trailing blanks.
  EXPECT_EQ(GetPrivateProfileString(QStringLiteral("A"), QStringLiteral("B"),
                                    QStringLiteral("d  "), Path()),
            QStringLiteral("d"));
}

TEST_F(IniFileTest, LongValuesAreCutTo255Characters) {
  // A 300-character value is read back as its first 255 characters.
  const QByteArray value(300, 'v');
  WriteFile("[S]\nK=" + value + "\n");
  EXPECT_EQ(GetPrivateProfileString(QStringLiteral("S"), QStringLiteral("K"), QString(), Path()),
            QString(255, QLatin1Char('v')));
}

TEST_F(IniFileTest, IntegersReadLeadingDecimalDigits) {
  // Parsing skips leading blanks and takes an optional sign and the decimal digits that follow:
  // "12abc" gives 12, "1.5" gives 1, "0x10" gives 0, "abc" gives 0. Only the empty value falls
  // back to the default 99.
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {"25", 25}, {"  7", 7}, {"12abc", 12}, {"abc", 0}, {"-1", -1},
      {"+3", 3},  {"0x10", 0}, {"", 99},     {"1.5", 1},
  };
  for (const auto& c : cases) {
    WriteFile(QByteArray("[Setting]\nLanguage=") + c.value + "\n");
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("Setting"), QStringLiteral("language"), 99,
                                   Path()),
              c.expected)
        << '"' << c.value << '"';
  }
  // A missing file gives the default 5.
  EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("Setting"), QStringLiteral("Language"), 5,
                                 Path("missing.cfg")),
            5);
}

TEST_F(IniFileTest, NonUtf8FileIsReadInTheLocaleEncoding) {
  WriteFile("[S]\r\nK=caf\xE9\r\n");  // not UTF-8
  const QString value =
      GetPrivateProfileString(QStringLiteral("S"), QStringLiteral("K"), QString(), Path());
  // The non-UTF-8 byte decodes to exactly one character whose value depends on the locale, so only
  // the prefix and length are checked.
  EXPECT_TRUE(value.startsWith(QStringLiteral("caf")));
  EXPECT_EQ(value.size(), 4);
  // With a UTF-8 byte order mark the file is read as UTF-8, and the mark does not spoil the first
  // section name.
  WriteFile("\xEF\xBB\xBF[S]\r\nK=caf\xC3\xA9\r\n");
  EXPECT_EQ(GetPrivateProfileString(QStringLiteral("S"), QStringLiteral("K"), QString(), Path()),
            QStringLiteral("caf\u00E9"));
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLine) {
  WriteFile(
      "; keep me\r\n"
      "[Setting]\r\n"
      "Language=3\r\n"
      "\r\n"
      "[Verification]\r\n"
      "existed = 1\r\n"
      "Other=x\r\n");
  // Section and key match without case; the existing line is rewritten in place as key=value,
  // keeping the file's spelling of the key and dropping the blanks around '='.
  ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("verification"), QStringLiteral("Existed"),
                                        QStringLiteral("0"), Path()));
  EXPECT_EQ(ReadFile(),
            "; keep me\r\n"
            "[Setting]\r\n"
            "Language=3\r\n"
            "\r\n"
            "[Verification]\r\n"
            "existed=0\r\n"
            "Other=x\r\n");

  // A new key goes after the section's last line with content, before the blank line that ends it.
  ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Setting"), QStringLiteral("New"),
                                        QStringLiteral("v"), Path()));
  // A new section is appended after a blank separator line.
  ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("LogFile"), QStringLiteral("CurrentSet"),
                                        QStringLiteral("1"), Path()));
  EXPECT_EQ(ReadFile(),
            "; keep me\r\n"
            "[Setting]\r\n"
            "Language=3\r\n"
            "New=v\r\n"
            "\r\n"
            "[Verification]\r\n"
            "existed=0\r\n"
            "Other=x\r\n"
            "\r\n"
            "[LogFile]\r\n"
            "CurrentSet=1\r\n");
  EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("LogFile"), QStringLiteral("CurrentSet"), 0,
                                 Path()),
            1);
}

TEST_F(IniFileTest, WriteCreatesTheFileAndFailsWithoutFolder) {
  // Writing to a missing file creates it with just the section and key, using CRLF line ends.
  ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Verification"), QStringLiteral("Existed"),
                                        QStringLiteral("0"), Path("new.cfg")));
  EXPECT_EQ(ReadFile("new.cfg"), "[Verification]\r\nExisted=0\r\n");
  // A missing folder is not created; the write returns false.
  EXPECT_FALSE(WritePrivateProfileString(QStringLiteral("S"), QStringLiteral("K"),
                                         QStringLiteral("v"),
                                         dir_.path() + QStringLiteral("/no/such/dir/x.cfg")));
}

TEST_F(IniFileTest, WriteKeepsUnixLineEnds) {
  // A file with LF line ends gets LF on added lines too.
  WriteFile("[S]\nA=1\n");
  ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("S"), QStringLiteral("B"),
                                        QStringLiteral("2"), Path()));
  EXPECT_EQ(ReadFile(), "[S]\nA=1\nB=2\n");
}

}  // namespace
