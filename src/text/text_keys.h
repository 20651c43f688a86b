#pragma once
// Free text keys for the labels, headings and captions of the windows and the command line.
// Keys of the form FF EE <area> 00 00 <n>; each area keeps its own block. The English texts
// are in language/en_text.txt under the same area headings.

namespace text_keys {

// --- 01 general / application ---
inline constexpr char kProductName[] = "FFEE01000001";     // caption of message boxes
inline constexpr char kOk[] = "FFEE01000002";
inline constexpr char kCancel[] = "FFEE01000003";
inline constexpr char kYes[] = "FFEE01000004";
inline constexpr char kNo[] = "FFEE01000005";
inline constexpr char kClose[] = "FFEE01000006";

// --- 02 login, forgotten password, registration ---
inline constexpr char kLoginHeading[] = "FFEE02000001";
inline constexpr char kLoginIntro[] = "FFEE02000002";
inline constexpr char kLoginName[] = "FFEE02000003";
inline constexpr char kLoginPassword[] = "FFEE02000004";
inline constexpr char kLoginRemember[] = "FFEE02000005";
inline constexpr char kLoginRegister[] = "FFEE02000006";
inline constexpr char kLoginForgot[] = "FFEE02000007";
inline constexpr char kLoginNoAccount[] = "FFEE02000008";
inline constexpr char kForgetHeading[] = "FFEE02000010";
inline constexpr char kForgetStep0[] = "FFEE02000011";
inline constexpr char kForgetStep1[] = "FFEE02000012";
inline constexpr char kForgetSend[] = "FFEE02000013";
inline constexpr char kForgetNewPassword[] = "FFEE02000014";
inline constexpr char kForgetPasswordHint[] = "FFEE02000015";
inline constexpr char kForgetCode[] = "FFEE02000016";
inline constexpr char kForgetConfirm[] = "FFEE02000017";
inline constexpr char kRegisterHeading[] = "FFEE02000020";
inline constexpr char kRegisterIntro[] = "FFEE02000021";
inline constexpr char kRegisterPasswordAgain[] = "FFEE02000022";
inline constexpr char kRegisterFirstName[] = "FFEE02000023";
inline constexpr char kRegisterMiddleName[] = "FFEE02000024";
inline constexpr char kRegisterLastName[] = "FFEE02000025";
inline constexpr char kRegisterAddress[] = "FFEE02000026";
inline constexpr char kRegisterCountry[] = "FFEE02000027";
inline constexpr char kRegisterState[] = "FFEE02000028";
inline constexpr char kRegisterCity[] = "FFEE02000029";
inline constexpr char kRegisterZip[] = "FFEE0200002A";
inline constexpr char kRegisterNameHint[] = "FFEE0200002B";
inline constexpr char kRegisterPasswordHint[] = "FFEE0200002C";
inline constexpr char kRegisterPasswordAgainHint[] = "FFEE0200002D";
inline constexpr char kRegisterTelephoneHint[] = "FFEE0200002E";
inline constexpr char kRegisterButton[] = "FFEE0200002F";
inline constexpr char kRegisterReset[] = "FFEE02000030";
inline constexpr char kRegisterTerms[] = "FFEE02000031";
inline constexpr char kRegisterRequired[] = "FFEE02000032";
inline constexpr char kRegisterTermsNote[] = "FFEE02000033";
inline constexpr char kRegisterAccountSection[] = "FFEE02000034";
inline constexpr char kRegisterContactSection[] = "FFEE02000035";
inline constexpr char kVerifyHeading[] = "FFEE02000040";
inline constexpr char kVerifyIntro[] = "FFEE02000041";
inline constexpr char kVerifyCode[] = "FFEE02000042";
inline constexpr char kVerifySubmit[] = "FFEE02000043";

// --- 03 main window ---
inline constexpr char kMainUpdatesSubTab[] = "FFEE03000001";
inline constexpr char kMainInstalledSubTab[] = "FFEE03000002";

// --- 04 update page ---
// Installation (keys from 0x40 on).
inline constexpr char kInstallArchiveDamaged[] = "FFEE04000040";  // + blank line + archive path

// --- 05 installed-software page ---

// --- 06 user information ---
// Field labels, also the labels of the user block of a printed job.
inline constexpr char kUserAccount[] = "FFEE06000001";
inline constexpr char kUserFirstName[] = "FFEE06000002";
inline constexpr char kUserMiddleName[] = "FFEE06000003";
inline constexpr char kUserLastName[] = "FFEE06000004";
inline constexpr char kUserEmail[] = "FFEE06000005";
inline constexpr char kUserTelephone[] = "FFEE06000006";
inline constexpr char kUserAddress[] = "FFEE06000007";
inline constexpr char kUserCountry[] = "FFEE06000008";
inline constexpr char kUserState[] = "FFEE06000009";
inline constexpr char kUserCity[] = "FFEE0600000A";
inline constexpr char kUserZip[] = "FFEE0600000B";
inline constexpr char kUserSave[] = "FFEE0600000C";       // save button
inline constexpr char kUserHeading[] = "FFEE0600000D";    // page heading
inline constexpr char kUserRequiredNote[] = "FFEE0600000E";  // beside the marker legend

// --- 07 feedback ---
inline constexpr char kFeedbackHeading[] = "FFEE07000001";
inline constexpr char kFeedbackTitle[] = "FFEE07000002";
inline constexpr char kFeedbackProduct[] = "FFEE07000003";
inline constexpr char kFeedbackSerial[] = "FFEE07000004";
inline constexpr char kFeedbackSoftware[] = "FFEE07000005";
inline constexpr char kFeedbackVersion[] = "FFEE07000006";
inline constexpr char kFeedbackVin[] = "FFEE07000007";
inline constexpr char kFeedbackYear[] = "FFEE07000008";
inline constexpr char kFeedbackEngine[] = "FFEE07000009";
inline constexpr char kFeedbackProblem[] = "FFEE0700000A";
inline constexpr char kFeedbackSend[] = "FFEE0700000B";      // send button
inline constexpr char kFeedbackContact[] = "FFEE0700000C";   // heading of the contact lines

// --- 08 print ---
inline constexpr char kPrintHeading[] = "FFEE08000001";
inline constexpr char kPrintNumber[] = "FFEE08000002";    // list columns
inline constexpr char kPrintName[] = "FFEE08000003";
inline constexpr char kPrintVersion[] = "FFEE08000004";
inline constexpr char kPrintSize[] = "FFEE08000005";
inline constexpr char kPrintButton[] = "FFEE08000006";
inline constexpr char kPrintView[] = "FFEE08000007";      // opens the report on screen
inline constexpr char kPrintPrevious[] = "FFEE08000008";  // report viewer
inline constexpr char kPrintNext[] = "FFEE08000009";
inline constexpr char kPrintNoReports[] = "FFEE0800000A"; // empty list
inline constexpr char kPrintCustomer[] = "FFEE0800000B";  // heading of the user block
inline constexpr char kPrintUnreadable[] = "FFEE0800000C";  // viewer: the file is not a report

// --- 09 torvane-cli ---
inline constexpr char kCliDescription[] = "FFEE09000001";
inline constexpr char kCliUsage[] = "FFEE09000002";
inline constexpr char kCliHomeOption[] = "FFEE09000003";
inline constexpr char kCliCommandsHeading[] = "FFEE09000004";
inline constexpr char kCliUnknownCommand[] = "FFEE09000005";  // %s: the command
inline constexpr char kCliTextSummary[] = "FFEE09000006";
inline constexpr char kCliTextKeyArgument[] = "FFEE09000007";
inline constexpr char kCliTextUsage[] = "FFEE09000008";
inline constexpr char kCliBadKey[] = "FFEE09000009";
inline constexpr char kCliNoText[] = "FFEE0900000A";         // %s: the key

// --- 0A self-update ---
inline constexpr char kSelfUpdateInstallerFailed[] = "FFEE0A000001";

}  // namespace text_keys
