// torvane-cli drives, identify, inventory, delete: the card as the update page and the
// installed-software page see it.
#include <QJsonArray>
#include <QJsonObject>

#include "card/card_drives.h"
#include "card/inventory.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "platform/paths.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/list_view.h"
#include "update/make_aliases.h"
#include "update/package_deletion.h"

namespace cli {
namespace {

// The --json flag shared by drives, identify and inventory.
const QCommandLineOption kJsonOption(QStringLiteral("json"), QString());

// Gives the localised yes or no text for the card column.
QString Yes(bool value) { return Tx(value ? text_keys::kCliYes : text_keys::kCliNo); }

// Where the inventory record lives on the card; the operating software is in Scan.
QString RecordFolder(const CardPackage& package, const QString& root) {
  // A drive root ends in a backslash, as DriveRootFromText builds it. So for the
  // operating-software record, "E:\" gives "E:\Scan"; every other package keeps its own path.
  return package.path == kOperatingSoftware ? root + QStringLiteral("Scan") : package.path;
}

}  // namespace

int RunDrives(const QStringList& args) {
  QCommandLineParser parser;
  parser.addOption(kJsonOption);
  if (auto done = ParseCommand(parser, args, text_keys::kCliDrivesHelp, 0, 0)) return *done;

  CardDrives drives;
  drives.ScanDrives();
  QJsonArray json;
  std::vector<QStringList> rows;
  // One pass fills both the JSON array and the table rows, and the output form is chosen
  // afterwards.
  for (const QString& root : drives.Drives()) {
    const bool card = HasCardSignature(root);
    const QString free = FreeSpaceText(root).trimmed();
    const QString folder = platform::NativePath(root);
    json.append(QJsonObject{{QStringLiteral("drive"), root},
                            {QStringLiteral("card"), card},
                            {QStringLiteral("freeSpace"), free},
                            {QStringLiteral("folder"), folder}});
    rows.push_back({root, free, Yes(card), folder});
  }
  // JSON output prints the array even when no drives were found, while text output prints a
  // message instead of an empty table.
  if (parser.isSet(kJsonOption)) {
    PrintJson(json);
  } else if (rows.empty()) {
    PrintLine(Tx(text_keys::kCliNoDrives));
  } else {
    PrintTable({Tx(text_keys::kCliColumnDrive), Tx(text_keys::kCliColumnFreeSpace),
                Tx(text_keys::kCliColumnCard), Tx(text_keys::kCliColumnFolder)},
               rows);
  }
  return kExitOk;
}

int RunIdentify(const QStringList& args) {
  QCommandLineParser parser;
  parser.addOption(kJsonOption);
  if (auto done = ParseCommand(parser, args, text_keys::kCliIdentifyHelp, 1, 1)) return *done;

  CardDrives drives;
  const QString root = ResolveDrive(drives, parser.positionalArguments().front());
  // ResolveDrive has already reported an unknown drive.
  if (root.isEmpty()) return kExitUsage;
  SerialSource source = SerialSource::None;
  // IdentifyCard also records through source which file the serial came from.
  const QString serial = drives.IdentifyCard(root, &source);
  if (parser.isSet(kJsonOption)) {
    // "fromSnFile" is the run's own flag, kept for existing scripts: it is also set when an
    // SN.txt lies beside the device file that gave the serial. "serialFile" names the file.
    const QString file = source == SerialSource::DeviceFile ? QStringLiteral("Scan\\") + kDeviceFileName
                         : source == SerialSource::SnFile   ? QStringLiteral("SN.txt")
                                                            : QString();
    PrintJson(QJsonObject{{QStringLiteral("drive"), root},
                          {QStringLiteral("serial"), serial},
                          {QStringLiteral("serialFile"), file},
                          {QStringLiteral("fromSnFile"), serial.isEmpty() ? false : SerialFileFound.load()}});
    // The JSON is printed even when no serial was found, but the exit code still signals the
    // failure.
    return serial.isEmpty() ? kExitFailure : kExitOk;
  }
  if (serial.isEmpty()) {
    PrintError(TxArg(text_keys::kCliNoSerial, root));
    return kExitFailure;
  }
  PrintLine(serial);
  return kExitOk;
}

int RunInventory(const QStringList& args) {
  QCommandLineParser parser;
  parser.addOption(kJsonOption);
  if (auto done = ParseCommand(parser, args, text_keys::kCliInventoryHelp, 1, 1)) return *done;

  CardDrives drives;
  const QString root = ResolveDrive(drives, parser.positionalArguments().front());
  if (root.isEmpty()) return kExitUsage;
  const CardInventory inventory = ReadInventory(root);

  QJsonArray json;
  std::vector<QStringList> rows;
  for (const CardPackage& package : inventory.packages) {
    const QString folder = RecordFolder(package, root);
    QJsonObject object{{QStringLiteral("name"), package.name},
                       {QStringLiteral("version"), package.version},
                       {QStringLiteral("languages"),
                        QJsonArray::fromStringList(package.languages.split(u'|', Qt::SkipEmptyParts))},
                       {QStringLiteral("folder"), folder}};
    // The link is left out for the operating software and for packages that have none.
    if (!package.link.isEmpty() && package.path != kOperatingSoftware)
      object.insert(QStringLiteral("link"), package.link);
    json.append(object);
    rows.push_back({package.name, package.version, package.languages, folder});
  }
  if (parser.isSet(kJsonOption)) {
    PrintJson(json);
  } else {
    PrintTable({Tx(text_keys::kUpdateColumnPackage), Tx(text_keys::kUpdateColumnVersion),
                Tx(text_keys::kUpdateColumnLanguages), Tx(text_keys::kCliColumnFolder)},
               rows);
  }
  return kExitOk;
}

int RunDelete(const QStringList& args) {
  QCommandLineParser parser;
  // The first positional argument is the drive and the rest are package names; at least one name
  // is required and there is no upper limit.
  if (auto done = ParseCommand(parser, args, text_keys::kCliDeleteHelp, 2, -1)) return *done;
  QStringList names = parser.positionalArguments();
  const QString driveText = names.takeFirst();

  CardDrives drives;
  const QString root = ResolveDrive(drives, driveText);
  if (root.isEmpty()) return kExitUsage;

  const std::vector<InstalledRecord> records = InstalledRecords(ReadInventory(root).packages);
  // The installed list as the page shows it; the named rows are ticked.
  ListCellTable list;
  for (const InstalledRecord& record : records) {
    // Rows are numbered from one and padded to three digits, so the first row is "001".
    list.AppendRow({QString::asprintf("%.3d", list.RowCount() + 1), record.name, record.version,
                    record.languages});
  }
  // Each name is matched after trimming and without regard to letter case, and the first matching
  // record wins. An unknown name or a non-deletable folder stops the command before anything is
  // deleted.
  for (const QString& name : names) {
    int found = -1;
    for (size_t row = 0; row < records.size() && found < 0; ++row) {
      if (records[row].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
        found = static_cast<int>(row);
    }
    if (found < 0) {
      return BadInput(TxArg(text_keys::kCliUnknownInstalled, name, driveText));
    }
    if (!IsDeletablePackageFolder(records[static_cast<size_t>(found)].folder)) {
      return BadInput(Tx(text_keys::kCliCannotDeleteOs));
    }
    list.SetChecked(found, true);
  }

  // RowsToDelete works out the rows to remove from the ticked rows, the records and the make
  // aliases read from car_ini.txt.
  const std::vector<int> rows =
      RowsToDelete(records, CheckedRows(list), ReadMakeAliases(QStringLiteral("car_ini.txt")));
  std::vector<QString> folders;
  std::vector<int> deleting;
  QStringList deleted;
  for (int row : rows) {
    const InstalledRecord& record = records[static_cast<size_t>(row)];
    // A related row the page could not delete either (the operating software) stays.
    if (!IsDeletablePackageFolder(record.folder)) continue;
    // Rows the user did not name are announced before they are ticked.
    if (!list.IsChecked(row)) PrintLine(TxArg(text_keys::kCliAlsoDeleting, record.name));
    list.SetChecked(row, true);
    // folders, deleting and deleted stay parallel by index; result.kept refers to positions in
    // them.
    folders.push_back(record.folder);
    deleting.push_back(row);
    deleted << record.name;
  }

  int files = 0;
  const DeletionResult result = DeletePackageFolders(folders, deleting, &list, [&files] {
    // Called once per file; every twentieth file refreshes the live line, for example at 20 and at
    // 40.
    if (++files % 20 == 0) PrintLive(QStringLiteral("%1 ...").arg(files));
  });
  // The live line is cleared before the final messages so they do not land on top of it.
  ClearLive();
  if (!result.AllRemoved()) {
    QStringList kept;
    // Each kept index is mapped back to the package name at the same position.
    for (size_t i : result.kept) kept << deleted[static_cast<qsizetype>(i)];
    PrintError(TxArg(text_keys::kInstalledNotDeleted, kept.join(QStringLiteral(", "))));
    PrintError(TxArg(text_keys::kCliNotRemoved, result.failures, root));
    return kExitFailure;
  }
  PrintLine(Tx(text_keys::kSoftwareDeleted));
  PrintLine(deleted.join(QStringLiteral(", ")));
  return kExitOk;
}

}  // namespace cli
