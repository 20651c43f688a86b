#pragma once
// The program folder (native path, no trailing separator): where the program keeps its settings,
// logs and Update folder. Start-up sets it; until then it is the program file's folder.
#include <QString>

QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// The folder of the running program file, links resolved.
QString ExecutableFolder();
