// Initialisation files: the input read as a configuration file, then one key written into it
// and read back.
#include "fuzz_support.h"
#include "platform/ini_file.h"

// Creating the folder here keeps that one-time cost out of the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ProgramFolder();
  return 0;
}

// Every section and key pair is read, including empty names and a case variant; a value longer
// than 255 characters fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString file = fuzz::ProgramFolder() + QStringLiteral("/fuzz.cfg");
  if (!fuzz::WriteFile(QStringLiteral("fuzz.cfg"), fuzz::Bytes(data, size))) return 0;
  static const char* const kSections[] = {"Setting", "setting", "Service", "", "download"};
  static const char* const kKeys[] = {"Language", "Endpoint", "Server", "", "a"};
  for (const char* section : kSections) {
    for (const char* key : kKeys) {
      const QString value = platform::GetPrivateProfileString(
          QLatin1String(section), QLatin1String(key), QStringLiteral("dflt"), file);
      if (value.size() > 255) fuzz::Fail("value longer than 255", value.left(40));
      (void)platform::GetPrivateProfileInt(QLatin1String(section), QLatin1String(key), 7, file);
    }
  }
  const QString written = QStringLiteral("V1.23 written");
  if (platform::WritePrivateProfileString(QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"),
                                          written, file)) {
    // Written under FuzzSection/FuzzKey and read back under lower-case names, so lookup must
    // ignore case; it is only checked when the write succeeded.
    const QString back = platform::GetPrivateProfileString(
        QStringLiteral("fuzzsection"), QStringLiteral("fuzzkey"), QString(), file);
    if (back != written) fuzz::Fail("written key not read back", back);
  }
  return 0;
}
