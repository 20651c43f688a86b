/*
 * Checks the configuration readers against files written into a temporary program folder: where
 * the three .cfg paths live, what each reader falls back to when a file or key is missing, and
 * whether each read sees the file's current contents. A TempProgramFolder makes ProgramFolder()
 * report its own path while it exists, so each test creates one before calling any reader. The
 * download mirror base is kept between calls, so tests clear it with
 * SetDownloadMirrorBase(QString()) before calling LoadDownloadMirror().
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include "support/program_folder.h"

namespace {

using test_support::TempProgramFolder;

TEST(Config, PathsAreInTheProgramFolder) {
  TempProgramFolder folder;
  EXPECT_EQ(ProgramFolder(), folder.Path());
  // The config paths are joined with a backslash, so the expected values spell out "\\" rather
  // than a forward slash.
  EXPECT_EQ(DovalinkCfgPath(), folder.Path() + QStringLiteral("\\Dovalink.cfg"));
  EXPECT_EQ(LinkCfgPath(), folder.Path() + QStringLiteral("\\link.cfg"));
  EXPECT_EQ(UploadCfgPath(), folder.Path() + QStringLiteral("\\upload.cfg"));
}

TEST(Config, DefaultsWithoutFiles) {
  TempProgramFolder folder;
  EXPECT_EQ(ReadLanguageIndex(), 0);
  EXPECT_EQ(IsLoggingEnabled(), 0);
  EXPECT_EQ(ReadDownloadLink(), QStringLiteral("https://www.torvane.example/Update/download/"));
  EXPECT_TRUE(ReadDownloadLink().endsWith(QStringLiteral("/Update/download/")));
  EXPECT_EQ(ReadServiceEndpoint(), DefaultServiceEndpoint());
  EXPECT_TRUE(DefaultServiceEndpoint().endsWith(QStringLiteral(":8001/webs/WebService.asmx")));
  // The mirror base persists across calls; clearing it first makes the default come from this
  // LoadDownloadMirror call rather than from an earlier test.
  SetDownloadMirrorBase(QString());
  LoadDownloadMirror();
  EXPECT_EQ(DownloadMirrorBase(), DefaultMirrorServer());
  EXPECT_TRUE(DefaultMirrorServer().startsWith(QStringLiteral("https://")));
  EXPECT_TRUE(DefaultMirrorServer().endsWith(QLatin1Char('/')));
}

TEST(Config, DovalinkValuesAreReadOnEveryCall) {
  TempProgramFolder folder;
  folder.Write(QStringLiteral("dovalink.CFG"), "[setting]\nlanguage=25\n[LogFile]\nCurrentSet=0\n");
  EXPECT_EQ(ReadLanguageIndex(), 25);  // the file's name case does not matter either
  EXPECT_EQ(IsLoggingEnabled(), 0);
  // Rewriting the file between calls shows that nothing is cached: each reader opens the file
  // again.
  folder.Write(QStringLiteral("dovalink.CFG"), "[LogFile]\nCurrentSet=1\n");
  EXPECT_EQ(IsLoggingEnabled(), 1);
  // A non-numeric CurrentSet reads as 0, not as enabled.
  folder.Write(QStringLiteral("dovalink.CFG"), "[LogFile]\nCurrentSet=on\n");
  EXPECT_EQ(IsLoggingEnabled(), 0);
}

TEST(Config, DownloadMirror) {
  struct Case {
    const char* linkCfg;  // nullptr: no file
    const char* expected;
  } cases[] = {
      {"[download]\naccelerate=http://fast.example/base\n", "http://fast.example/base/"},
      {"[download]\naccelerate=\nServer=http://mirror.example/files/\n",
       "http://mirror.example/files/"},
      {"[download]\nServer=http://mirror.example/files\n", "http://mirror.example/files/"},
      {"[Download]\nACCELERATE=http://a.example/\nServer=http://b.example/\n", "http://a.example/"},
      {"[other]\nServer=http://b.example/\n", "https://mirror.torvane.example/"},
      {nullptr, "https://mirror.torvane.example/"},
  };
  for (const auto& c : cases) {
    TempProgramFolder folder;
    if (c.linkCfg) folder.Write(QStringLiteral("link.cfg"), c.linkCfg);
    SetDownloadMirrorBase(QString());
    LoadDownloadMirror();
    EXPECT_EQ(DownloadMirrorBase(), QString::fromLatin1(c.expected))
        << (c.linkCfg ? c.linkCfg : "(no file)");
  }
}

TEST(Config, EmptyMirrorValueKeepsThePreviousBase) {
  TempProgramFolder folder;
  // With both keys empty, LoadDownloadMirror leaves a base that is already set untouched instead
  // of falling back to the default.
  folder.Write(QStringLiteral("link.cfg"), "[download]\naccelerate=\nServer=\n");
  SetDownloadMirrorBase(QStringLiteral("http://before.example/"));
  LoadDownloadMirror();
  EXPECT_EQ(DownloadMirrorBase(), QStringLiteral("http://before.example/"));
}

TEST(Config, ServiceEndpointAndDownloadLink) {
  TempProgramFolder folder;
  folder.Write(QStringLiteral("Dovalink.cfg"),
               "[Service]\nEndpoint=http://127.0.0.1:4567/webs/WebService.asmx\n");
  folder.Write(QStringLiteral("upload.cfg"),
               "[Setting]\nDownloadLink=http://127.0.0.1:4567/Update/download/\n");
  EXPECT_EQ(ReadServiceEndpoint(), QStringLiteral("http://127.0.0.1:4567/webs/WebService.asmx"));
  EXPECT_EQ(ReadDownloadLink(), QStringLiteral("http://127.0.0.1:4567/Update/download/"));
  // An empty endpoint would make the SOAP layer write to standard output: never empty.
  folder.Write(QStringLiteral("Dovalink.cfg"), "[Service]\nEndpoint=\n");
  EXPECT_EQ(ReadServiceEndpoint(), DefaultServiceEndpoint());
}

TEST(Config, ServiceCaFileIsNativeAndRelativeToTheProgramFolder) {
  TempProgramFolder folder;
  EXPECT_EQ(ReadServiceCaFile(), QString());
  // Blank or whitespace-only values give an empty string. Values are trimmed, absolute paths are
  // kept as they are, and relative ones are joined to the program folder with a forward slash, so
  // " ca.pem " becomes <folder>/ca.pem.
  const struct {
    const char* value;
    QString expected;
  } cases[] = {
      {"", QString()},
      {"  ", QString()},
      {"/etc/torvane/ca.pem", QStringLiteral("/etc/torvane/ca.pem")},
      {"certs/service ca.pem", folder.Path() + QStringLiteral("/certs/service ca.pem")},
      {" ca.pem ", folder.Path() + QStringLiteral("/ca.pem")},
  };
  for (const auto& c : cases) {
    folder.Write(QStringLiteral("Dovalink.cfg"), QByteArray("[Service]\nCAFile=") + c.value + "\n");
    EXPECT_EQ(ReadServiceCaFile(), c.expected) << c.value;
  }
}

TEST(Config, UploadEndpointAndVerificationFlag) {
  TempProgramFolder folder;
  EXPECT_EQ(ReadUploadServer(), QString());
  EXPECT_EQ(ReadUploadObject(), QString());
  // The file uses CRLF line endings and is parsed the same way as the LF files above.
  folder.Write(QStringLiteral("upload.cfg"),
               "[Setting]\r\nDownloadLink=http://x.example/Update/download/\r\n"
               "[Upload]\r\nServer=http://up.example/\r\nObject=logs\r\n");
  EXPECT_EQ(ReadUploadServer(), QStringLiteral("http://up.example/"));
  EXPECT_EQ(ReadUploadObject(), QStringLiteral("logs"));

  folder.Write(QStringLiteral("Dovalink.cfg"), "[Setting]\r\nLanguage=4\r\n");
  // WriteVerificationExisted appends a new [Verification] section after a blank CRLF line and
  // keeps the existing bytes unchanged; the Language read afterwards confirms the old section
  // still parses.
  ASSERT_TRUE(WriteVerificationExisted(0));
  EXPECT_EQ(folder.Read(QStringLiteral("Dovalink.cfg")),
            "[Setting]\r\nLanguage=4\r\n\r\n[Verification]\r\nExisted=0\r\n");
  EXPECT_EQ(ReadLanguageIndex(), 4);
}

}  // namespace
