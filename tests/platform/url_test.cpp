// Addresses encoded as a request must carry them, and never encoded twice.
#include <gtest/gtest.h>

#include "platform/url.h"

namespace {

// Each case is encoded once and compared with its expected text, then the result is encoded again.
// The second pass must return the same string, so an existing %XX escape survives untouched while
// a lone or malformed % becomes %25.
TEST(EncodeUrlTest, EncodesWhatAnAddressCannotCarryOnce) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h:8/mirror/Make/LAND ROVER/a b.zip", "http://h:8/mirror/Make/LAND%20ROVER/a%20b.zip"},
      {"http://h/Citro\xc3\xabn/x.zip", "http://h/Citro%C3%ABn/x.zip"},
      {"http://h/a#2/x.zip", "http://h/a%232/x.zip"},
      {"http://h/get.php?file=a b&v=1", "http://h/get.php?file=a%20b&v=1"},  // a query stays one
      {"http://h/ALFA%20ROMEO/x.zip", "http://h/ALFA%20ROMEO/x.zip"},
      {"http://h/100%/x%zz%2", "http://h/100%25/x%25zz%252"},
      {"http://h/\"<>^`{|}\t", "http://h/%22%3C%3E%5E%60%7B%7C%7D%09"},
      {"https://user:pw@h.example:443", "https://user:pw@h.example:443"},
      {"http://h/a/b.zip", "http://h/a/b.zip"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const QString once = platform::EncodeUrl(QString::fromUtf8(c.in));
    EXPECT_EQ(once.toStdString(), c.out);
    EXPECT_EQ(platform::EncodeUrl(once), once);
  }
}

// For a bare path, ? and # are part of file names and are encoded (Why? becomes Why%3F). In a full
// address a ? starts a query, whose & and = stay as they are.
TEST(EncodeUrlTest, AFilePathKeepsQuestionMarksInItsNames) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Make/LAND ROVER/LR_V1.00_EN.zip", "Make/LAND%20ROVER/LR_V1.00_EN.zip"},
      {"Make/Why?/#1.zip", "Make/Why%3F/%231.zip"},
      {"Make/ALFA%20ROMEO/A.zip", "Make/ALFA%20ROMEO/A.zip"},
      {"Make/\xc3\x9c" "ber/A.zip", "Make/%C3%9Cber/A.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const QString once = platform::EncodeUrlPath(QString::fromUtf8(c.in));
    EXPECT_EQ(once.toStdString(), c.out);
    EXPECT_EQ(platform::EncodeUrlPath(once), once);
  }
}

}  // namespace
