/*
 * Gives the catalogue tests a scripted ICatalogueService and a builder for upgrade-list text.
 * Tests describe rows as ItemSpec values, and UpgradeData turns them into a compact JSON array for
 * a canned answer. CannedService records every call under one mutex, so a test can check
 * afterwards what was asked and in which order.
 */
#pragma once
// Canned service answers and reply builders for the catalogue tests.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <deque>
#include <mutex>

#include <QDir>
#include <QFile>

#include "support/program_folder.h"
#include "text/text_library.h"
#include "update/catalogue.h"

namespace update_test {

struct ItemSpec {
  QString software{}, version{}, language{}, sdPath{}, filePath{}, release{}, info{};
};

inline QString UpgradeData(const std::vector<ItemSpec>& items) {
  QJsonArray array;
  for (const ItemSpec& i : items) {
    // Every row is marked is_update "1"; only the fields taken from ItemSpec vary.
    array.append(QJsonObject{{"software", i.software},
                             {"version", i.version},
                             {"is_update", "1"},
                             {"file_path", i.filePath},
                             {"sd_path", i.sdPath},
                             {"update_info", i.info},
                             {"language", i.language},
                             {"release", i.release}});
  }
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

class CannedService : public ICatalogueService {
 public:
  Answer catalogue{1, QString()};
  std::deque<Answer> postBackAnswers;  // one per call; an empty queue answers no connection

  Answer ProductUpdateInfro(const QString& loginName, int serialId) override {
    std::lock_guard lock(mutex_);
    catalogueCalls.push_back({loginName, serialId});
    return catalogue;
  }
  Answer PostBackServer(const QString& requestJson) override {
    std::lock_guard lock(mutex_);
    postBackRequests.push_back(requestJson);
    // The request is recorded before the queue is checked, so calls made after the answers ran out
    // still show in postBackRequests.
    if (postBackAnswers.empty()) return {-1, QString()};
    Answer a = postBackAnswers.front();
    postBackAnswers.pop_front();
    return a;
  }

  std::vector<std::pair<QString, int>> catalogueCalls;
  QStringList postBackRequests;

 private:
  std::mutex mutex_;
};

}  // namespace update_test
