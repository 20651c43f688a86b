#pragma once
// Where a copy of the program keeps what. Three kinds of copy:
//  - portable: the binaries' folder holds a writable Dovalink.cfg; everything lives there
//    (the build's program folder is one);
//  - portable, versioned: <folder>/versions/<version>/ holds the binaries and read-only data,
//    <folder> the settings, logs and Update; torvane-updater switches versions by one rename;
//  - installed (the Debian package): binaries in <prefix>/bin, read-only data in
//    <prefix>/share/torvane, the program folder per user in $XDG_DATA_HOME/torvane.
// --home replaces the program folder of every kind.
#include <QString>

struct ProgramLocation {
  QString programFolder;   // settings, logs, Update, sessions
  QString dataFolder;      // text libraries, licence, default settings: read only
  bool installed = false;  // the binaries belong to the system's package
  bool versioned = false;  // a portable copy that torvane-updater can switch
};

struct LocationInputs {
  QString home;          // --home (or its environment variable); empty when not given
  QString binaryFolder;  // the folder of the running program file, links resolved
  QString xdgDataHome;   // $XDG_DATA_HOME
  QString userHome;      // $HOME
};

// Pure: decides from the folders as they are on disk now.
ProgramLocation LocateProgram(const LocationInputs& inputs);
// The same for this process (its program file and environment).
ProgramLocation LocateProgram(const QString& home);

// The per-user folder of an installed copy is made on first start and given the default
// configuration files; files already there are never replaced. False when the folder cannot be
// made.
bool PrepareProgramFolder(const ProgramLocation& location);

// The location this process started with (start-up sets it).
ProgramLocation CurrentLocation();
void SetCurrentLocation(const ProgramLocation& location);

// The read-only data folder: the started location's, or the program folder when start-up did
// not set one (tests on temporary program folders).
QString DataFolder();

// The names of a versioned copy.
inline constexpr char kVersionsFolder[] = "versions";
inline constexpr char kCurrentLink[] = "current";
