// torvane-powercut: installs packages onto a card folder as the install thread does, through a
// card that loses its unflushed writes at a chosen operation, as a pulled card or a power cut
// does; the folder is left as the medium would hold it. For the power-cut campaign.
//
//   torvane-powercut --card DIR [--letter T] [--cut-at N] [--seed S] 'FOLDER|ARCHIVE[|ARCHIVE...]'...
//
// FOLDER is the package folder in Windows form on the card's letter ("T:\Scan\Make\EOBD", "T:\"
// for the operating software). Prints "ops=<n>" and exits 0 when the power stayed on,
// prints "cut=<n>" and exits 3 when it went; 2 on bad arguments.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "platform/card_io.h"
#include "platform/paths.h"
#include "power_cut_card.h"
#include "update/install.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString card;
  QChar letter('T');
  unsigned long long cutAt = 0;
  unsigned seed = 1;
  QStringList packages;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--card" && hasValue) card = args[++i];
    else if (args[i] == "--letter" && hasValue) letter = args[++i].at(0).toUpper();
    else if (args[i] == "--cut-at" && hasValue) cutAt = args[++i].toULongLong();
    else if (args[i] == "--seed" && hasValue) seed = args[++i].toUInt();
    else if (!args[i].startsWith("--")) packages << args[i];
    else {
      std::fprintf(stderr, "unknown argument %s\n", qPrintable(args[i]));
      return 2;
    }
  }
  if (card.isEmpty() || packages.isEmpty()) {
    std::fprintf(stderr, "usage: torvane-powercut --card DIR [--letter T] [--cut-at N] [--seed S] "
                         "'FOLDER|ARCHIVE[|ARCHIVE...]'...\n");
    return 2;
  }
  while (card.size() > 1 && card.endsWith('/')) card.chop(1);
  platform::SetDriveRoot(letter, card);
  PowerCutCard medium(card.toStdString(), cutAt, seed);
  platform::SetCardIo(&medium);
  for (const QString& package : packages) {
    QStringList parts = package.split('|');
    const QString folder = parts.takeFirst();
    const int result = InstallPackageArchives(nullptr, folder, false, 0, parts);
    std::printf("installed %s %d\n", qPrintable(folder), result);
  }
  platform::SetCardIo(nullptr);
  std::printf("ops=%llu\n", static_cast<unsigned long long>(medium.Operations()));
  return 0;
}
