/*
 * Tests conversion between QString and code-page bytes. It round-trips real text in each code page
 * the language table uses and checks fixed byte results. Unencodable characters must become '?'
 * and invalid bytes U+FFFD. Code page 0 is the locale's encoding, and conversion must work from
 * several threads at once.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <langinfo.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "text/language.h"

namespace {

// Pairs a code page with a sentence, given as UTF-8 source text, that the page can encode
// completely.
struct RealText {
  unsigned codePage;
  const char* utf8;
};

// One real sentence per code page of the language table.
const RealText kTexts[] = {
    {1252, "Atualização concluída. Über die Straße, à bientôt, año, Bjørn, øæå"},
    {28592, "Frissítés kész: árvíztűrő tükörfúrógép; Zażółć gęślą jaźń"},
    {950, "更新已完成，請重新啟動診斷設備。"},
    {1251, "Обновление завершено. Съешь же ещё этих мягких булок."},
    {932, "更新が完了しました。カードを挿入してください。ｶﾀｶﾅ"},
    {936, "更新已完成，请重新启动诊断设备。"},
    {949, "업데이트가 완료되었습니다. 카드를 넣어 주세요."},
    {874, "การปรับปรุงเสร็จสมบูรณ์แล้ว กรุณาใส่การ์ด"},
    {1255, "העדכון הושלם בהצלחה. נא להכניס את הכרטיס."},
    {1256, "اكتمل التحديث بنجاح. يرجى إدخال البطاقة."},
};

TEST(CodePage, RealTextsRoundTripInEveryCodePageOfTheTable) {
  for (const auto& t : kTexts) {
    const QString wide = QString::fromUtf8(t.utf8);
    ASSERT_TRUE(platform::IsKnownCodePage(t.codePage)) << t.codePage;
    EXPECT_TRUE(platform::CanEncode(wide, t.codePage)) << t.codePage;
    const std::string narrow = platform::FromWide(wide, t.codePage);
    // Every sentence has non-ASCII characters, so the narrow bytes must differ from the UTF-8
    // input; a conversion that silently returns UTF-8 fails here.
    EXPECT_NE(narrow, std::string(t.utf8)) << "not converted for " << t.codePage;
    EXPECT_EQ(platform::ToWide(narrow, t.codePage), wide) << t.codePage;
  }
  // Every code page of the table is covered above (0 is the locale's own).
  for (int i = 0; i < kLanguageCount; ++i) {
    const unsigned cp = LanguageTable()[i].codePage;
    if (cp == 0) continue;
    bool covered = false;
    for (const auto& t : kTexts) covered = covered || t.codePage == cp;
    EXPECT_TRUE(covered) << cp;
  }
}

TEST(CodePage, KnownBytes) {
  // The expected bytes are fixed per code page, so a wrong table lookup fails even where a round
  // trip might still succeed.
  EXPECT_EQ(platform::FromWide(QStringLiteral("\u00E9\u20AC"), 1252), "\xE9\x80");
  EXPECT_EQ(platform::FromWide(QStringLiteral("\u0151"), 28592), "\xF5");
  EXPECT_EQ(platform::FromWide(QStringLiteral("\u4E2D"), 936), "\xD6\xD0");
  EXPECT_EQ(platform::FromWide(QStringLiteral("\u4E2D"), 950), "\xA4\xA4");
  EXPECT_EQ(platform::FromWide(QStringLiteral("\u3042"), 932), "\x82\xA0");
  EXPECT_EQ(platform::FromWide(QStringLiteral("\u0416"), 1251), "\xC6");
}

TEST(CodePage, UnencodableCharactersBecomeQuestionMarks) {
  // The text mixes a character outside 1252 inside the basic plane with one outside it, which
  // QString holds as a surrogate pair; each becomes a single '?', so a pair is not replaced by
  // two.
  const QString text = QStringLiteral("A\u4E2D B\U0001F600C");
  EXPECT_FALSE(platform::CanEncode(text, 1252));
  EXPECT_EQ(platform::FromWide(text, 1252), "A? B?C");
  EXPECT_EQ(platform::FromWide(QStringLiteral("\u0416"), 28592), "?");
}

TEST(CodePage, InvalidBytesBecomeReplacementCharacters) {
  // A lone lead byte of a double-byte code page, then plain text.
  EXPECT_EQ(platform::ToWide(std::string("\x82" "A", 2), 932).front(), QChar(0xFFFD));
  // A trailing lead byte with no second byte keeps the decoded prefix and ends in a replacement
  // character.
  EXPECT_TRUE(platform::ToWide(std::string("ab\x81", 3), 936).startsWith(QStringLiteral("ab")));
  EXPECT_TRUE(platform::ToWide(std::string("ab\x81", 3), 936).endsWith(QChar(0xFFFD)));
  EXPECT_EQ(platform::ToWide(std::string(), 1252), QString());
}

TEST(CodePage, ZeroIsTheLocaleEncoding) {
  // The accented checks below run only for these two codesets, where code page 0 is expected to
  // yield UTF-8 bytes.
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8Locale = std::strcmp(codeset, "UTF-8") == 0 ||
                          std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
  const QString text = QStringLiteral("plain ASCII text");
  // Plain ASCII must pass through unchanged whatever the locale.
  EXPECT_EQ(platform::FromWide(text, 0), "plain ASCII text");
  EXPECT_EQ(platform::ToWide("plain ASCII text", 0), text);
  if (utf8Locale) {
    const QString accented = QStringLiteral("Größe \u4E2D");
    EXPECT_EQ(platform::FromWide(accented, 0), accented.toUtf8().toStdString());
    EXPECT_TRUE(platform::CanEncode(accented, 0));
  }
  EXPECT_TRUE(platform::IsKnownCodePage(0));
  EXPECT_FALSE(platform::IsKnownCodePage(12345));
}

TEST(CodePage, ConversionFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Atomic because all four threads increment it; each thread round-trips every sample 200 times,
  // so shared converter state would show up as mismatches.
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        for (const auto& text : kTexts) {
          const QString wide = QString::fromUtf8(text.utf8);
          if (platform::ToWide(platform::FromWide(wide, text.codePage), text.codePage) != wide)
            ++failures;
        }
    });
  }
  // Joining before reading the counter ensures every increment is seen.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
