#pragma once
// Signing in: the password digest the service expects, whatever the program's language.
#include <QString>

class CMySoap;

// Calls UserLogin on soap with the MD5 of the password's UTF-8 bytes, the bytes registration
// and password reset send. Accounts whose service stored the digest of the code-page bytes
// still get in: when a password with non-ASCII letters is refused as wrong and its code-page
// bytes differ, a second call with those bytes decides when it gets an answer, and its results
// are left in soap.
// Answers the SOAP error number of the deciding call.
int SignIn(CMySoap& soap, const QString& loginName, const QString& password);
