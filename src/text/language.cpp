/*
 * Maps the language index read from the configuration to a table row, caches the result for the
 * run and converts text through that row's code page. Language() reads the index once, under a
 * mutex. ReloadLanguage clears the flag so the next read refreshes the same global object, which
 * every returned reference points at. The card conversions use the same code page but put 1252 in
 * place of 0.
 */
#include "text/language.h"

#include <mutex>

#include "config/config.h"
#include "platform/code_page.h"

namespace {

constexpr LanguageRow kTable[kLanguageCount] = {
    {"EN", 0, nullptr, "en_"},          {"PT", 1252, nullptr, "pt_"},
    {"HU", 28592, nullptr, "hu_"},      {"HK", 950, "MingLiU-ExtB", "hk_"},
    {"RU", 1251, nullptr, "ru_"},       {"JP", 932, "MS Mincho", "jp_"},
    {"PL", 28592, nullptr, "pl_"},      {"IT", 1252, nullptr, "it_"},
    {"CN", 936, "KaiTi", "cn_"},        {"KR", 949, "Malgun Gothic", "kr_"},
    {"ES", 1252, nullptr, "es_"},       {"DE", 1252, nullptr, "de_"},
    {"FR", 1252, nullptr, "fr_"},       {"NL", 1252, nullptr, "nl_"},
    {"SE", 1252, nullptr, "se_"},       {"TH", 874, "Leelawadee", "th_"},
    {"HE", 1255, "Miriam", "he_"},      {"AR", 1256, nullptr, "ar_"},
};

std::mutex g_mutex;
LanguageInfo g_language;
bool g_loaded = false;

}  // namespace

const LanguageRow* LanguageTable() { return kTable; }

bool IsRightToLeft(const LanguageInfo& language) {
  // Indices 16 and 17 are the "HE" and "AR" rows of kTable, so reordering the table means changing
  // them.
  return language.index == 16 || language.index == 17;
}

QString KeepOwnDirection(const QString& value) {
  // An empty value gets no isolate marks, so an empty field stays empty.
  if (!IsRightToLeft(Language()) || value.isEmpty()) return value;
  return QChar(0x2068) + value + QChar(0x2069);  // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE
}

QString LabelledValue(const QString& label, const QString& value) {
  return label + QStringLiteral(" : ") + KeepOwnDirection(value);
}

LanguageInfo LanguageForIndex(int index) {
  LanguageInfo info;
  info.index = index;
  // An unknown index, for example 20, keeps every default of LanguageInfo (code "EN", code page 0,
  // "Arial") but records 20, so IsRightToLeft stays false.
  if (index < 0 || index >= kLanguageCount) return info;  // English, index kept
  const LanguageRow& row = kTable[index];
  info.code = QString::fromLatin1(row.code);
  info.codePage = row.codePage;
  if (row.fontFace) info.fontFace = QString::fromLatin1(row.fontFace);
  info.prefix = row.prefix;
  return info;
}

const LanguageInfo& Language() {
  std::lock_guard lock(g_mutex);
  if (!g_loaded) {
    g_language = LanguageForIndex(ReadLanguageIndex());
    g_loaded = true;
  }
  return g_language;
}

const LanguageInfo& ReloadLanguage() {
  ResetLanguageForTests();
  return Language();
}

void ResetLanguageForTests() {
  std::lock_guard lock(g_mutex);
  g_loaded = false;
}

std::string NarrowFromWide(const QString& text) {
  return platform::FromWide(text, Language().codePage);
}

QString WideFromNarrow(const std::string& text) {
  return platform::ToWide(text, Language().codePage);
}

unsigned CardCodePage() {
  constexpr unsigned kWesternEuropean = 1252;
  const unsigned codePage = Language().codePage;
  // Row "EN" has code page 0; every other row keeps its own, for example "RU" keeps 1251.
  return codePage == 0 ? kWesternEuropean : codePage;
}

std::string CardNarrowFromWide(const QString& text) {
  return platform::FromWide(text, CardCodePage());
}

QString WideFromCardNarrow(const std::string& text) {
  return platform::ToWide(text, CardCodePage());
}

// Independent of the language setting, unlike NarrowFromWide.
std::string Utf8FromWide(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

QString WideFromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

UiFontDescription UiFontFor(int height) {
  UiFontDescription item;
  item.face = Language().fontFace;
  item.height = height;
  return item;
}
