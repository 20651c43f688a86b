#pragma once
// A real card folder tree in a temporary folder, mounted under a drive letter.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/paths.h"

namespace update_test {

class CardTree {
 public:
  explicit CardTree(QChar letter) : letter_(letter) {
    platform::SetDriveRoot(letter_, dir_.path());
    QDir(dir_.path()).mkpath("Scan/Make");
    QDir(dir_.path()).mkpath("Scan/Language");
    Write("Scan/Language/EN.txt", "en");
  }
  ~CardTree() { platform::RemoveDriveRoot(letter_); }
  CardTree(const CardTree&) = delete;
  CardTree& operator=(const CardTree&) = delete;

  QString Root() const { return QString(letter_) + ":\\"; }  // "J:\"
  QString Native(const QString& relative) const { return dir_.path() + "/" + relative; }

  void Write(const QString& relative, const QByteArray& content) const {
    QDir().mkpath(QFileInfo(Native(relative)).absolutePath());
    QFile f(Native(relative));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
  }
  QByteArray Read(const QString& relative) const {
    QFile f(Native(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  bool Exists(const QString& relative) const { return QFileInfo::exists(Native(relative)); }

  // The operating software: Scan\version.txt and its language files.
  void Os(const QByteArray& version, const QStringList& languages = {"EN"}) const {
    Write("Scan/version.txt", version + "\r\n");
    for (const QString& code : languages) Write("Scan/" + code + ".cfg", "cfg");
  }
  // A package folder (relative, '/' separated) with its marker, version and language files.
  void Package(const QString& folder, const QByteArray& version,
               const QStringList& languages = {"EN"}) const {
    Write(folder + "/car.bmp", "BM");
    Write(folder + "/version.txt", version + "\r\n");
    for (const QString& code : languages) Write(folder + "/" + code + ".cfg", "cfg");
  }

 private:
  QChar letter_;
  QTemporaryDir dir_;
};

}  // namespace update_test
