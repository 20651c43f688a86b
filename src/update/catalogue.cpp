/*
 * Turns the service's answer for the tool chosen in the product selector into the rows of the
 * update list, and keeps the lookup tables that the page and the update job use afterwards.
 * RefreshCatalogue clears the old state and asks the service. It then calls ProcessItems, which
 * drops what the card already holds and fills entries_, cardFolders_ and entryIndex_, and
 * BuildRows, which groups entries by card folder into one row each. OnVersionChosen,
 * BuildUpdateInfoText, RowAddresses and RemoveRow address rows by index, so rowFolders_ must stay
 * aligned with the list's rows. ChooseTickMode then decides how rows may be ticked.
 */
#include "update/catalogue.h"

#include "config/config.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/url.h"
#include "service/requests.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/catalogue_view.h"
#include "update/self_update.h"
#include "update/update_list.h"
#include "update/version_number.h"
#include "version/client_version.h"

namespace {

const QString kCaption = QStringLiteral("Torvane");
const QString kOsSoftware = QStringLiteral("OS-SOFTWARE");
const QString kClientVersion = QString::fromLatin1(ClientVersionText());

// Returns the text after the last backslash, or the whole path if there is none: "A\\B\\FORD"
// gives "FORD", and "FORD" stays "FORD".
QString AfterLastBackslash(const QString& path) {
  const qsizetype cut = path.lastIndexOf(u'\\');
  return cut < 0 ? path : path.mid(cut + 1);
}

}  // namespace

Catalogue::Catalogue(ICatalogueView& page, IUpdateList& list, ICatalogueService& service)
    : page_(page), list_(list), service_(service) {}

// No separator is put between the parts: Key("Ford", "V1.2", "en") is "FORDV1.2EN".
QString Catalogue::Key(const QString& sdPath, const QString& version, const QString& language) {
  // Rows know their folder upper-cased while the service may send any case: the index is
  // looked up without regard to case.
  return (sdPath + version + language).toUpper();
}

// Gives empty text when nothing valid is selected, for example after Clear has set lastIndex_ to
// -1.
QString Catalogue::SelectedModel() const {
  if (lastIndex_ < 0 || lastIndex_ >= static_cast<int>(products_.models.size())) return {};
  return products_.models[lastIndex_];
}

QString Catalogue::SelectedSerial() const {
  if (lastIndex_ < 0 || lastIndex_ >= static_cast<int>(products_.serials.size())) return {};
  return products_.serials[lastIndex_].trimmed();
}

// folderNames_, products_, installed_, confirmBeforeUpdate_ and refreshed_ are left as they are.
void Catalogue::Clear() {
  lastIndex_ = -1;
  list_.DeleteAllRows();
  entries_.clear();
  cardFolders_.clear();
  entryIndex_.clear();
  rowFolders_.clear();
  rowNames_.clear();
  rowOrder_.clear();
  clientUpdateListed_ = false;
}

// An index outside the selector disables the update button, forgets the selection and counts as a
// successful refresh, without clearing the list. False comes back only after a message box has
// shown why the service gave nothing usable.
bool Catalogue::RefreshCatalogue(int selectorIndex, bool force, const QString& loginName) {
  if (selectorIndex < 0 || selectorIndex >= static_cast<int>(products_.serials.size())) {
    page_.SetUpdateButtonEnabled(false);
    lastIndex_ = -1;
    refreshed_ = true;
    return true;
  }
  page_.SetUpdateButtonEnabled(true);
  // Without force, choosing the same position again keeps the current rows and makes no service
  // call.
  if (!force && selectorIndex == lastIndex_) return true;

  page_.SetStatusText(QString());
  page_.SetDescription(QString());
  // Clear resets lastIndex_ to -1, so the new index is stored only after it.
  Clear();
  lastIndex_ = selectorIndex;

  const QString login = loginName.isEmpty() ? page_.LoginName() : loginName;
  const QString serial = SelectedSerial();
  const auto id = products_.serialIds.find(serial);
  // A serial missing from serialIds is sent to the service as id 0.
  const int serialId = id == products_.serialIds.end() ? 0 : id->second;

  const ICatalogueService::Answer answer = service_.ProductUpdateInfro(login.trimmed(), serialId);
  // -1 means no usable answer, so a fixed text is shown. Any other code except 1 shows the
  // service's own text.
  if (answer.msgCode == -1) {
    platform::MessageBoxes().Show(Tx(text_keys::kUpdateServiceUnreachable), kCaption,
                                  platform::MB_OK);
    return false;
  }
  if (answer.msgCode != 1) {
    platform::MessageBoxes().Show(answer.message, kCaption, platform::MB_OK);
    return false;
  }

  // The order matters: BuildRows reads the entries and folders that ProcessItems has just filled.
  ProcessItems(ReadUpgradeItems(answer.message));
  BuildRows();
  page_.FocusList();

  // When filtering has left no rows, the card already holds everything the service offers.
  if (list_.RowCount() == 0) {
    page_.SetStatusText(Tx(text_keys::kCardUpToDate));
  } else {
    ChooseTickMode();
  }
  refreshed_ = true;
  return true;
}

// When the client's own update is listed, or the model is none of the five named below, every row
// is ticked and the OS-SOFTWARE row is locked. The four MX31/MX32 models allow one ticked row and
// ask for confirmation before updating. MX90PRO only shows a message and ticks nothing.
void Catalogue::ChooseTickMode() {
  const QString model = SelectedModel().toUpper();
  const bool singleTickModel = model == u"MX31" || model == u"MX31PRO" || model == u"MX32" ||
                               model == u"MX32PRO";
  const bool noticeModel = model == u"MX90PRO";
  if (clientUpdateListed_ || (!singleTickModel && !noticeModel)) {
    confirmBeforeUpdate_ = false;
    list_.SetSingleCheck(false);
    for (int row = 0; row < list_.RowCount(); ++row) {
      list_.SetChecked(row, true);
      if (list_.ItemText(row, kColumnName) == kOsSoftware) list_.LockCheck(row);
    }
    return;
  }
  if (singleTickModel) {
    confirmBeforeUpdate_ = true;
    list_.SetSingleCheck(true);
    platform::MessageBoxes().Show(Tx(text_keys::kOneMakeAtATime), kCaption,
                                  platform::MB_ICONINFORMATION);
  } else {
    confirmBeforeUpdate_ = false;
    platform::MessageBoxes().Show(Tx(text_keys::kTickPackages), kCaption,
                                  platform::MB_ICONINFORMATION);
  }
}

// Each item is trimmed, its version upper-cased and its folder's slashes turned into backslashes
// before any check. For one model, when LeadingInt of the serial's last five characters is at most
// 20000, items naming the listed makes are dropped.
void Catalogue::ProcessItems(const std::vector<UpgradeItem>& items) {
  const QString model = SelectedModel().toUpper();
  const QString serial = SelectedSerial();
  const bool makeRuleTool =
      model == u"VUR_AVARURI_7868VED" && LeadingInt(serial.right(5)) <= 20000;
  const double clientVersion = VersionNumber(kClientVersion);

  for (const auto& item : items) {
    UpdateEntry entry;
    entry.software = item.software.trimmed();
    entry.version = item.version.trimmed().toUpper();
    entry.language = item.language.trimmed();
    entry.release = item.release.trimmed();
    entry.file_path = item.filePath.trimmed();
    entry.sd_path = item.sdPath.trimmed().replace(u'/', u'\\');
    entry.update_info = item.updateInfo.trimmed();

    const QString software = entry.software.toUpper();
    if (makeRuleTool && (software.contains(u"CHRYSLER") || software.contains(u"FIAT") ||
                         (software.contains(u"LAND") && software.contains(u"ROVER")))) {
      continue;
    }

    // An UPDATETOOLS item no newer than the running client is skipped. A newer one ends the loop:
    // either the package-manager notice takes it and nothing is listed for it, or it becomes the
    // last entry. No item after it is read.
    if (entry.software.contains(u"UPDATETOOLS")) {
      if (VersionNumber(entry.version) <= clientVersion) continue;
      if (RouteClientArchives() == ClientArchiveRoute::PackageManager) {
        // The package manager updates an installed copy; offering the archive would loop.
        NoticeClientUpdateForPackage(entry.version);
        break;
      }
      clientUpdateListed_ = true;
      entry.folder.clear();
      // Its row goes by the software name, whatever card folder the service gives: the
      // package is handed to the updater program, never written to the card, and its
      // archives must be found under the row's folder.
      entry.sd_path = entry.software;
      entries_.push_back(entry);
      cardFolders_.insert(entry.software);
      entryIndex_[Key(entry.sd_path, entry.version, entry.language)] = entry;
      break;  // nothing after the client's own update is offered
    }

    // The name is recorded before the installed check, so items already on the card still give the
    // update job their folder name.
    folderNames_[entry.sd_path] = AfterLastBackslash(entry.sd_path);

    const bool os = entry.software == kOsSoftware;
    // OS-SOFTWARE is looked up among installed packages by that name, not by its folder. Its
    // folder is then emptied, so all its entries share one empty folder and form one row.
    if (IsInstalled(os ? kOsSoftware : entry.sd_path, entry.version, entry.language)) continue;
    if (os) entry.sd_path.clear();

    entry.folder = AfterLastBackslash(entry.sd_path);
    entries_.push_back(entry);
    // Folders that differ only in case collapse into one upper-cased folder. A later item with the
    // same key replaces the earlier one in entryIndex_.
    cardFolders_.insert(entry.sd_path.toUpper());
    entryIndex_[Key(entry.sd_path, entry.version, entry.language)] = entry;
  }
}

// Each folder's row name is the sorted, distinct, upper-cased software names of its entries,
// joined by '/': "Ford" and "Lincoln" in one folder give "FORD/LINCOLN". The OS-SOFTWARE row is
// moved to the front.
void Catalogue::BuildRows() {
  for (const QString& folder : cardFolders_) {
    std::set<QString> names;
    for (const UpdateEntry& entry : entries_) {
      if (entry.sd_path.compare(folder, Qt::CaseInsensitive) == 0) names.insert(entry.software.toUpper());
    }
    QString name = QStringList(names.begin(), names.end()).join(u'/');
    while (name.endsWith(u'/')) name.chop(1);
    rowNames_[name] = folder;
    // Each row keeps its own folder, so two folders served under one name stay two rows.
    if (name == kOsSoftware) rowOrder_.insert(rowOrder_.begin(), {name, folder});
    else rowOrder_.push_back({name, folder});
  }

  // Versions are kept in order of first appearance. The chosen one has the highest VersionNumber,
  // and a version scoring 0 or less is never chosen, so chosen stays empty if every version scores
  // that way.
  for (const auto& [name, folder] : rowOrder_) {
    rowFolders_.append(folder);

    QStringList versions;
    QString chosen;
    double best = 0.0;
    for (const UpdateEntry& entry : entries_) {
      if (entry.sd_path.compare(folder, Qt::CaseInsensitive) != 0) continue;
      if (!versions.contains(entry.version)) versions.append(entry.version);
      const double number = VersionNumber(entry.version);
      if (number > best) {
        best = number;
        chosen = entry.version;
      }
    }
    std::set<QString> languages;
    for (const UpdateEntry& entry : entries_) {
      if (entry.sd_path.compare(folder, Qt::CaseInsensitive) == 0 && entry.version == chosen) {
        languages.insert(entry.language);
      }
    }
    const QStringList languageList(languages.begin(), languages.end());
    // The release comes from the last language in sorted order: for languages {DE, EN} it is EN's
    // release.
    const QString lastLanguage = languageList.isEmpty() ? QString() : languageList.last();

    QStringList columns;
    // "%.3d" numbers rows 001, 002 and so on. The column order here must match the kColumn indices
    // that other methods read.
    columns << QString::asprintf("%.3d", list_.RowCount() + 1) << name << chosen
            << languageList.join(u'|') << FindEntry(folder, chosen, lastLanguage).release
            << QString() << Tx(text_keys::kStatusReady);
    const int row = list_.AppendRow(columns);
    list_.SetChoices(row, kColumnVersion, versions);
  }
}

// A missing key gives a default entry, whose empty file_path makes RowAddresses skip that
// language.
UpdateEntry Catalogue::FindEntry(const QString& sdPath, const QString& version,
                                 const QString& language) const {
  const auto it = entryIndex_.find(Key(sdPath, version, language));
  return it == entryIndex_.end() ? UpdateEntry{} : it->second;
}

// A package matches when its path ends with sdPath, ignoring case, its version is at least the
// listed one and, except for OS-SOFTWARE, its language text contains the language. An empty sdPath
// or language matches any package.
bool Catalogue::IsInstalled(const QString& sdPath, const QString& version,
                            const QString& language) const {
  const QString upperPath = sdPath.toUpper();
  const double listed = VersionNumber(version);
  for (const CardPackage& package : installed_.Snapshot()) {
    if (package.path.toUpper().right(upperPath.size()) != upperPath) continue;
    if (listed > VersionNumber(package.version)) continue;
    if (sdPath == kOsSoftware) return true;
    if (package.languages.toUpper().contains(language.toUpper())) return true;
  }
  return false;
}

// Gives empty text when the languages column has at most one character. Languages without update
// info are skipped, and newlines become CRLF.
QString Catalogue::BuildUpdateInfoText(int row) const {
  const QString version = list_.ItemText(row, kColumnVersion);
  const QString languages = list_.ItemText(row, kColumnLanguages);
  if (languages.size() <= 1) return QString();
  const QString folder = RowFolder(row);
  QString text;
  for (const QString& part : languages.split(u'|')) {
    const QString language = part.trimmed();
    QString info = FindEntry(folder, version, language).update_info;
    if (info.isEmpty()) continue;
    info.replace(u'\n', QStringLiteral("\r\n"));
    text += language + QStringLiteral(" : ") + info + QStringLiteral("\r\n");
  }
  // With a single language the first five characters are cut: for EN that is "EN : ".
  if (!languages.contains(u'|')) text.remove(0, 5);
  return text;
}

// Applies the same language and release rule as BuildRows, for the newly chosen version, then
// refreshes the description.
void Catalogue::OnVersionChosen(int row) {
  const QString folder = RowFolder(row);
  const QString version = list_.ItemText(row, kColumnVersion);
  std::set<QString> languages;
  for (const UpdateEntry& entry : entries_) {
    if (entry.sd_path.compare(folder, Qt::CaseInsensitive) == 0 && entry.version == version) {
      languages.insert(entry.language);
    }
  }
  const QStringList languageList(languages.begin(), languages.end());
  list_.SetItemText(row, kColumnLanguages, languageList.join(u'|'));
  list_.SetItemText(row, kColumnRelease,
                    FindEntry(folder, version, languageList.isEmpty() ? QString() : languageList.last())
                        .release);
  page_.SetDescription(BuildUpdateInfoText(row));
}

QString ArchiveAddress(const UpdateEntry& entry) {
  // File paths are names ("Make/LAND ROVER/..."); a blank, '#' or '?' would break the address.
  return DownloadMirrorBase() + platform::EncodeUrlPath(entry.file_path);
}

// Empty parts between '|' signs are skipped, so "EN||DE" gives at most two addresses.
QStringList Catalogue::RowAddresses(int row) const {
  QStringList addresses;
  const QString folder = RowFolder(row);
  const QString version = list_.ItemText(row, kColumnVersion);
  for (const QString& part : list_.ItemText(row, kColumnLanguages).split(u'|', Qt::SkipEmptyParts)) {
    const UpdateEntry entry = FindEntry(folder, version, part.trimmed());
    if (entry.file_path.isEmpty()) continue;  // nothing to fetch for an unknown language
    addresses.append(ArchiveAddress(entry));
  }
  return addresses;
}

// A row outside the table gives an empty folder.
QString Catalogue::RowFolder(int row) const {
  return row >= 0 && row < rowFolders_.size() ? rowFolders_[row] : QString();
}

// Later rows move down by one, matching the list's own removal. rowOrder_ and rowNames_ lose the
// entry only if rowOrder_ still has that index.
void Catalogue::RemoveRow(int row) {
  if (row < 0 || row >= rowFolders_.size()) return;
  rowFolders_.removeAt(row);
  if (row < static_cast<int>(rowOrder_.size())) {
    rowNames_.erase(rowOrder_[row].first);
    rowOrder_.erase(rowOrder_.begin() + row);
  }
}

// This is skipped, and softwareChanged_ reset, when the client update is listed or the serial has
// no non-zero change flag. With no ticked rows nothing happens. The make comes from the first
// ticked row's folder: "X\\LANDROVER" gives "LAND_ROVER".
void Catalogue::RequestSoftwareChange(const QString& serialText, std::vector<int>& tickedRows) {
  const auto flag = products_.changeSoftware.find(serialText);
  if (clientUpdateListed_ || flag == products_.changeSoftware.end() || flag->second == 0) {
    softwareChanged_ = 0;
    return;
  }
  if (tickedRows.empty()) return;

  QString folder = RowFolder(tickedRows.front());
  qsizetype cut = folder.lastIndexOf(u'\\');
  // This falls back to '/' for folders written with forward slashes.
  if (cut < 0) cut = folder.lastIndexOf(u'/');
  QString make = (cut < 0 ? folder : folder.mid(cut + 1)).toUpper();
  if (make == u"LANDROVER") make = QStringLiteral("LAND_ROVER");

  const auto id = products_.serialIds.find(serialText);
  const int serialId = id == products_.serialIds.end() ? 0 : id->second;
  const QString request = PostBackRequest(page_.LoginName(), serialId, make);

  // There are at most three attempts, with a 5 s wait after an answer whose code is not 1, except
  // after the last. A code-1 answer with another message is retried at once. After the third
  // failure softwareChanged_ keeps its old value.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ICatalogueService::Answer answer = service_.PostBackServer(request);
    if (answer.msgCode == 1 && answer.message == u"CHANGE_SUCCESS") {
      flag->second = 0;
      page_.ProductSoftwareChanged(serialText, make);
      // Only the first ticked row is kept once the change succeeds.
      tickedRows.resize(1);
      softwareChanged_ = 1;
      return;
    }
    if (answer.msgCode != 1 && attempt < 2) platform::Clock().Sleep(std::chrono::milliseconds(5000));
  }
  page_.ShowStartCaption();
  platform::MessageBoxes().Show(Tx(text_keys::kChoiceNotRecorded), kCaption, platform::MB_OK);
}
