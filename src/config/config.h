#pragma once
// The three configuration files beside the program: Dovalink.cfg, link.cfg, upload.cfg.
// Every read goes to the file again; nothing is cached.
#include <QString>

#include "platform/program_folder.h"

// Full paths of the configuration files, Windows form: ProgramFolder + "\" + name.
QString DovalinkCfgPath();
QString LinkCfgPath();
QString UploadCfgPath();

int ReadLanguageIndex();   // Dovalink.cfg [Setting] Language, default 0
int IsLoggingEnabled();    // Dovalink.cfg [LogFile] CurrentSet, default 0

// link.cfg: accelerate, else Server (built-in default); always ends in "/".
void LoadDownloadMirror();
QString DownloadMirrorBase();
void SetDownloadMirrorBase(const QString& base);
QString DefaultMirrorServer();

// upload.cfg [Setting] DownloadLink, default ends in "/Update/download/".
QString ReadDownloadLink();
// upload.cfg [Upload] Server and Object, kept by the update page; empty by default.
QString ReadUploadServer();
QString ReadUploadObject();

// Dovalink.cfg [Verification] Existed, written (never read) after a password reset.
bool WriteVerificationExisted(int value);

// Dovalink.cfg [Service] Endpoint: the SOAP endpoint. Never empty (gSOAP would write the
// request to standard output).
QString ReadServiceEndpoint();
QString DefaultServiceEndpoint();
// Dovalink.cfg [Service] CAFile: a file of trusted certificates (PEM) for a private service,
// trusted beside the system's store by the service client and the downloads. Native path; a
// relative name is taken in the program folder. Empty when none is named.
QString ReadServiceCaFile();

// Dovalink.cfg [Distributor] Telephone, Email, Website: the support contact lines of the
// feedback page; the distributor's own values when missing.
QString ReadDistributorTelephone();
QString ReadDistributorEmail();
QString ReadDistributorWebsite();
