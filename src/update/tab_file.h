#pragma once
// The program's tab-separated lists ("car_ini.txt", "Update\Update.db"): narrow text in the
// language code page, one record a line; only lines holding a tab count.
#include <QString>
#include <QStringList>
#include <vector>

// The upper-cased fields of every line holding a tab, in file order. A file that cannot be
// opened gives none. `file` is a Windows-form path.
std::vector<QStringList> ReadTabFile(const QString& file);
