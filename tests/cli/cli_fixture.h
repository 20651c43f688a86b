#pragma once
// torvane-cli as a user runs it: the built program as a child process, on a program folder of
// its own that points at the devserver on a free loopback port, with a demo card registered as
// the simulated removable drive T:.
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <map>
#include <memory>

#include "card_builder.h"
#include "support/devserver_process.h"

namespace cli_test {

inline constexpr char kDemoSerial[] = "MX80800654321";

// The demo card of scripts/demo: older system software, EOBD and BENZ in older versions.
inline constexpr char kDemoCard[] =
    "device MX80800654321 MX808\n"
    "system V9.00 EN\n"
    "language EN DE\n"
    "make Make\\EOBD V10.00 EN\n"
    "make Make\\BENZ V11.50 EN\n";

struct CliRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// What a folder tree holds: relative path -> size and modification time (folders: -1).
using TreeSnapshot = std::map<QString, std::pair<qint64, qint64>>;

inline TreeSnapshot Snapshot(const QString& folder) {
  TreeSnapshot tree;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    tree[QDir(folder).relativeFilePath(info.filePath())] = {
        info.isDir() ? -1 : info.size(), info.lastModified().toMSecsSinceEpoch()};
  }
  return tree;
}

class CliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<test_support::DevserverProcess>();
    ASSERT_TRUE(server_->Start()) << server_->Error().toStdString();
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_ && server_->IsRunning());
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.path() + "/home";
    card_ = dir_.path() + "/card";
    const QString program = QStringLiteral(TORVANE_PROGRAM_DIR);
    ASSERT_TRUE(QFileInfo::exists(Program())) << "build the torvane-cli target";
    ASSERT_TRUE(QDir().mkpath(home_ + "/language"));
    for (const QString& name : QDir(program + "/language").entryList({"*.cbf"}, QDir::Files)) {
      ASSERT_TRUE(QFile::copy(program + "/language/" + name, home_ + "/language/" + name));
    }
    for (const char* cfg : {"Dovalink.cfg", "link.cfg", "upload.cfg"}) {
      ASSERT_TRUE(QFile::copy(program + "/" + cfg, home_ + "/" + cfg)) << cfg;
      QFile::setPermissions(home_ + "/" + cfg, QFile::permissions(home_ + "/" + cfg) |
                                                   QFileDevice::WriteOwner);
    }
    ASSERT_TRUE(server_->ConfigureProgramFolder(home_));
    BuildCard(kDemoCard);
    server_->ClearFaults();
  }

  void BuildCard(const QString& description) {
    QString error;
    ASSERT_TRUE(cardbuilder::BuildCard(description, card_, &error)) << error.toStdString();
    ASSERT_TRUE(cardbuilder::AddSimulatedCard(home_ + "/cards.cfg", 'T', card_));
  }

  // The card in T: replaced by the card of another tool (the card decides the tool).
  void ReplaceCard(const QString& description) {
    ASSERT_TRUE(QDir(card_).removeRecursively());
    BuildCard(description);
  }

  static QString Program() { return QStringLiteral(TORVANE_PROGRAM_DIR "/torvane-cli"); }

  // Runs torvane-cli --home HOME args, with input on its standard input. during, when given,
  // is called with the running process each time it prints something; it may signal it.
  CliRun Run(const QStringList& args, const QByteArray& input = {},
             const std::function<void(QProcess&, const QString&)>& during = {}) {
    QProcess process;
    process.start(Program(), QStringList{"--home", home_} + args);
    EXPECT_TRUE(process.waitForStarted(30000));
    process.write(input);
    process.closeWriteChannel();
    CliRun run;
    QByteArray out;
    const QDeadlineTimer deadline(300000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
      process.waitForReadyRead(200);
      const QByteArray more = process.readAllStandardOutput();
      out += more;
      if (during && !more.isEmpty()) during(process, QString::fromUtf8(out));
    }
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "torvane-cli did not end: " << args.join(' ').toStdString();
    }
    out += process.readAllStandardOutput();
    run.out = QString::fromUtf8(out);
    run.err = QString::fromUtf8(process.readAllStandardError());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
  }

 public:
  // The text of a library key in the program's language, as torvane-cli prints it.
  QString Text(const char* key) {
    auto it = texts_.find(key);
    if (it != texts_.end()) return it->second;
    const CliRun run = Run({"text", key});
    EXPECT_EQ(run.exitCode, 0) << key;
    return texts_[key] = run.out.trimmed();
  }

 protected:
  void Login() {
    const CliRun run = Run({"login", test_support::kDemoLogin},
                           QByteArray(test_support::kDemoPassword) + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  }

  static QJsonDocument Json(const CliRun& run) { return QJsonDocument::fromJson(run.out.toUtf8()); }

  QJsonArray MirrorRequests() { return server_->Requests("/mirror/"); }

  static std::unique_ptr<test_support::DevserverProcess> server_;
  QTemporaryDir dir_;
  QString home_;
  QString card_;
  std::map<QString, QString> texts_;
};

inline std::unique_ptr<test_support::DevserverProcess> CliTest::server_;

}  // namespace cli_test
