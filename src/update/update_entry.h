#pragma once
// One version of one package in one language, as the update catalogue keeps it.
#include <QString>

struct UpdateEntry {
  QString software;     // the service's name of the package ("OS-SOFTWARE", a make, ...)
  QString version;      // upper-cased version text
  QString language;     // language code of this archive
  QString release;      // release text shown in the list
  QString file_path;    // archive path below DownloadMirrorBase()
  QString sd_path;      // package folder on the card, relative to its root, '\' separated
  QString update_info;  // description of the changes
  QString folder;       // last component of sd_path

  bool IsEmpty() const { return software.isEmpty() && sd_path.isEmpty() && file_path.isEmpty(); }
};
