#pragma once
// The download-base check run when an update job starts: fetches the link file "kestrin.bin"
// from the download folder of upload.cfg, stores it as link.cfg and takes the download mirror
// from it.
#include <QString>

// The download folder's address (upload.cfg [Setting] DownloadLink). Sets DownloadMirrorBase()
// from the fetched link.cfg when that gives a base. An offline system or a link file that
// cannot be fetched shows the connection message box and leaves link.cfg as it was.
QString RefreshDownloadBase();
