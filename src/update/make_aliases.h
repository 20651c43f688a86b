#pragma once
// Make-name aliases from "car_ini.txt": each line holding a tab is upper-cased and split at
// tabs; the first field is the canonical make, every further field an alias of it.
#include <QString>
#include <map>

// Reads an alias file (Windows-form path); a missing file gives an empty table. A later line
// overrides an earlier one for the same alias.
std::map<QString, QString> ReadMakeAliases(const QString& file);

// The process-wide table, loaded at the first start of a job ("car_ini.txt" in the current
// folder). A second call does nothing while the table holds anything.
void LoadMakeAliases();
QString CanonicalMakeName(const QString& name);  // empty when name is no known alias
void ResetMakeAliasesForTests();
