/*
 * Gives every text of the program a fixed key: a string of twelve hexadecimal digits, six digit
 * pairs, naming one record in the language's text library. Callers pass a key to Tx or the other
 * getters in text_library.cpp. Tx hands it to TextKey and GetCStringText, which look the record up
 * in the current language's text.cbf and return its text, or an empty text when the record or file
 * is missing. Being inline constexpr arrays, each constant has one definition shared by every file
 * that includes this header. Keys noted with %s or %1, %2, ... hold placeholders that
 * FillPlaceholders fills from a list of values.
 */
#pragma once
// Names of the text keys the program uses. First the keys the program's design names, then the
// free keys for the labels, headings and captions of the windows and the command line, of the
// form FF EE <area> 00 00 <n>, each area in its own block. The English texts are in
// language/en_text.txt under the same headings.

namespace text_keys {

// --- keys named by the program's design ---
// Service and account: no answer, sign-in, registration, password, verification.
inline constexpr char kServiceUnreachable[] = "FFFF00000000";
// A constant finds its text only when the identifier made from it matches a key stored in the
// language's library file, byte for byte and in length; any other value gives an empty text, not
// an error.
inline constexpr char kCheckLoginAndConnection[] = "FFFF01000000";
inline constexpr char kEnterPassword[] = "FFFF01000001";
inline constexpr char kWrongLoginOrPassword[] = "FFFF01000002";
inline constexpr char kEmailNotVerified[] = "FFFF01000005";     // asks OK/Cancel
inline constexpr char kSignIn[] = "FF0100000004";               // the sign-in button
inline constexpr char kSigningIn[] = "FF0100000007";
inline constexpr char kNotSignedIn[] = "FF0100000008";          // in the window title
// The numbers in this area skip ...02 and ...06. The header names only keys the program uses, so a
// gap here does not show that the library file lacks a record under that number.
inline constexpr char kFillRequiredFields[] = "FFFF02000000";
inline constexpr char kEmailInvalid[] = "FFFF02000001";
inline constexpr char kPasswordsDiffer[] = "FFFF02000003";
inline constexpr char kLoginNameTooLong[] = "FFFF02000004";
inline constexpr char kPasswordLength[] = "FFFF02000005";
inline constexpr char kLoginNameTaken[] = "FFFF02000007";
inline constexpr char kEmailTaken[] = "FFFF02000008";
inline constexpr char kVerificationCodeWrong[] = "FFFF02000009";
// Numbers count in hexadecimal: after ...09 come ...0A, ...0B and ...0C, and ...10 follows ...0F.
// Letters are upper case here; IdentifierFromHex in text_library.cpp reads either case.
inline constexpr char kMailNotSent[] = "FFFF0200000A";
inline constexpr char kEmailVerified[] = "FFFF0200000B";
inline constexpr char kPasswordChanged[] = "FFFF0200000C";
// Stands with the account texts though its area is 09; the order of constants in this header has
// no effect on lookup, which compares key values only.
inline constexpr char kUserNotFound[] = "FFFF09000005";
// FF02 and FFFF02 are separate key ranges, so FF0200000005 and FFFF02000005 name two different
// records even though both end in area 02, number 05.
inline constexpr char kEmail[] = "FF0200000005";                // field label
inline constexpr char kTelephone[] = "FF0200000007";            // field label
inline constexpr char kCheckEnteredInformation[] = "FF0200000013";
inline constexpr char kEnterLoginName[] = "FF0200000017";
inline constexpr char kEnterAPassword[] = "FF0200000018";       // a new one
inline constexpr char kEnterPasswordAgain[] = "FF0200000019";
inline constexpr char kEnterTelephone[] = "FF020000001A";
inline constexpr char kAccountRegistered[] = "FF020000001B";
inline constexpr char kEnterMailedCode[] = "FF020000001E";
inline constexpr char kEnterVerificationCode[] = "FF0200000020";
// Main window.
inline constexpr char kTabUpdate[] = "FF0300000000";
// Tab captions use ...00, ...02, ...03 and ...04; no ...01 is named in this header.
inline constexpr char kTabUserInformation[] = "FF0300000002";
inline constexpr char kTabFeedback[] = "FF0300000003";
inline constexpr char kTabPrint[] = "FF0300000004";
// Area 03 of the FFFF keys holds only these two messages in this header.
inline constexpr char kCannotWatchCards[] = "FFFF03000000";
inline constexpr char kLookingForCard[] = "FFFF03000001";
inline constexpr char kToolsNotLoaded[] = "FFFF04000001";
inline constexpr char kNoToolRegistered[] = "FFFF04000002";
inline constexpr char kUpdateRunningQuit[] = "FFFF0400000A";    // asks Yes/No
// Update page, catalogue, job, downloads, installation, self-update.
inline constexpr char kUpdateColumnNumber[] = "FF0400000000";
// Seven column headings numbered ...00 to ...06 with no gap; the tool and card-drive labels start
// again at ...10.
inline constexpr char kUpdateColumnPackage[] = "FF0400000001";
inline constexpr char kUpdateColumnVersion[] = "FF0400000002";
inline constexpr char kUpdateColumnLanguages[] = "FF0400000003";
inline constexpr char kUpdateColumnRelease[] = "FF0400000004";
inline constexpr char kUpdateColumnSize[] = "FF0400000005";
inline constexpr char kUpdateColumnStatus[] = "FF0400000006";
inline constexpr char kUpdateTool[] = "FF0400000010";           // label of the tool choice
inline constexpr char kUpdateCardDrive[] = "FF0400000011";
inline constexpr char kUpdateButton[] = "FF0400000013";
inline constexpr char kStopButton[] = "FF0400000014";
// The seven status texts fill ...15 to ...1B without a gap, so a new status needs a number outside
// that run.
inline constexpr char kStatusReady[] = "FF0400000015";          // status column
inline constexpr char kStatusDownloading[] = "FF0400000016";
inline constexpr char kStatusDownloaded[] = "FF0400000017";
inline constexpr char kStatusDownloadFailed[] = "FF0400000018";
inline constexpr char kStatusInstalling[] = "FF0400000019";
inline constexpr char kStatusInstalled[] = "FF040000001A";
inline constexpr char kStatusInstallFailed[] = "FF040000001B";
// Numbered ...26; no FF04 key between ...1B and ...26 is named in this header.
inline constexpr char kUpdateCompletedPutCardBack[] = "FF0400000026";
inline constexpr char kTickOneItem[] = "FFFF04000000";
inline constexpr char kUpdateServiceUnreachable[] = "FFFF04000003";
inline constexpr char kUpdateCompleted[] = "FFFF04000004";
inline constexpr char kUpdateStopped[] = "FFFF04000005";
inline constexpr char kDownloadFailed[] = "FFFF04000006";
inline constexpr char kDownloadNotSaved[] = "FFFF04000007";
inline constexpr char kDownloadsFinished[] = "FFFF04000008";
inline constexpr char kCardRemoved[] = "FFFF04000009";
inline constexpr char kNoUpdate[] = "FFFF0400000B";
inline constexpr char kCardUpToDate[] = "FFFF0400000C";
inline constexpr char kFileNotWritten[] = "FFFF0400000D";       // + blank line + file path
// Area 07 of the FFFF keys has only this key in the header, and area 0D only the three below it.
inline constexpr char kChoiceNotRecorded[] = "FFFF07000006";
inline constexpr char kOneMakeAtATime[] = "FFFF0D000000";
inline constexpr char kConfirmMakeChange[] = "FFFF0D000001";
inline constexpr char kTickPackages[] = "FFFF0D000002";
// Installed software, user information, feedback, print.
inline constexpr char kSoftwareDeleted[] = "FFFF08000000";
// Area 05 of the FFFF keys runs ...00 to ...03; kSoftwareDeleted just above is the only FFFF key
// of area 08.
inline constexpr char kDetailsSaved[] = "FFFF05000000";
inline constexpr char kEnterAddress[] = "FFFF05000001";
inline constexpr char kEnterState[] = "FFFF05000002";
inline constexpr char kDetailsNotLoaded[] = "FFFF05000003";
// Area 06 of the FFFF keys, ...00 to ...03, covers the feedback checks and the support line.
inline constexpr char kFeedbackFillEveryField[] = "FFFF06000000";
inline constexpr char kVinLength[] = "FFFF06000001";
inline constexpr char kFeedbackSent[] = "FFFF06000002";
inline constexpr char kWebsite[] = "FFFF06000003";              // support contact line
// FF0B is the only use of area 0B in this header; the two report labels are ...06 and ...07.
inline constexpr char kReportVehicle[] = "FF0B00000006";        // report labels
inline constexpr char kReportName[] = "FF0B00000007";
// --- end of the design's keys ---

// --- 01 general / application ---
inline constexpr char kProductName[] = "FFEE01000001";     // caption of message boxes
// None of the FFEE keys in this header has number 00; each FFEE area shown starts at 01, or at 40
// in area 04.
inline constexpr char kOk[] = "FFEE01000002";
inline constexpr char kCancel[] = "FFEE01000003";
inline constexpr char kYes[] = "FFEE01000004";
inline constexpr char kNo[] = "FFEE01000005";
inline constexpr char kClose[] = "FFEE01000006";

// --- 02 login, forgotten password, registration ---
inline constexpr char kLoginHeading[] = "FFEE02000001";
// Each dialog starts at its own round number: login ...01 to ...08, forgotten password from ...10,
// registration from ...20, verification from ...40. One dialog can therefore gain keys without
// renumbering the next.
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
// Registration runs ...20 to ...35 unbroken in hexadecimal: ...29 is followed by ...2A to ...2F,
// then ...30.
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
// Only these two keys use area 03 of the FFEE keys; the tab captions come from the FF03 keys of
// the design block.
inline constexpr char kMainInstalledSubTab[] = "FFEE03000002";

// --- 04 update page ---
// Installation (keys from 0x40 on).
inline constexpr char kInstallArchiveDamaged[] = "FFEE04000040";  // + blank line + archive path
inline constexpr char kInstallReadBackMismatch[] = "FFEE04000041";  // + blank line + file path
// FillPlaceholders reads numbered placeholders by position: %2 takes the second value wherever a
// translation puts it, so texts may reorder them.
inline constexpr char kCardOfUnknownTool[] = "FFEE04000050";  // %1 drive, %2 the card's serial
// A text holding %3 that is filled with only two values keeps %3 as written, because
// FillPlaceholders replaces a number only when that many values are given.
inline constexpr char kCardOfOtherTool[] = "FFEE04000051";    // %1 drive, %2 card's, %3 chosen serial

// --- 05 installed-software page ---
inline constexpr char kInstalledColumnNumber[] = "FFEE05000001";
// Columns ...01 to ...04 of the installed list, then ...05 and ...06 for the delete button and its
// failure message.
inline constexpr char kInstalledColumnName[] = "FFEE05000002";
inline constexpr char kInstalledColumnVersion[] = "FFEE05000003";
inline constexpr char kInstalledColumnLanguages[] = "FFEE05000004";
inline constexpr char kInstalledDelete[] = "FFEE05000005";  // the delete button
inline constexpr char kInstalledNotDeleted[] = "FFEE05000006";  // %1: the packages that stayed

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
// Counting on past ...09 in hexadecimal, the user keys reach ...0E, with ...0A for the city.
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
// Area 09 is laid out in runs: general help ...01 to ...0D, messages from ...10, column headings
// and labels from ...40, command summaries from ...60 and command help from ...80.
inline constexpr char kCliUsage[] = "FFEE09000002";
inline constexpr char kCliHomeOption[] = "FFEE09000003";
inline constexpr char kCliCommandsHeading[] = "FFEE09000004";
// FillPlaceholders gives each %s the next value in order; when no value is left, the %s stays in
// the text.
inline constexpr char kCliUnknownCommand[] = "FFEE09000005";  // %s: the command
inline constexpr char kCliTextSummary[] = "FFEE09000006";
inline constexpr char kCliTextKeyArgument[] = "FFEE09000007";
inline constexpr char kCliTextUsage[] = "FFEE09000008";
inline constexpr char kCliBadKey[] = "FFEE09000009";
inline constexpr char kCliNoText[] = "FFEE0900000A";         // %s: the key
inline constexpr char kCliExitCodes[] = "FFEE0900000B";
inline constexpr char kCliHelpHint[] = "FFEE0900000C";
// Uses %1 where ...05 uses %s. A number placeholder directly followed by a digit is read as two
// digits, so %1 then 0 asks for the tenth value, and with fewer than ten values %10 stays as
// written.
inline constexpr char kCliWrongArguments[] = "FFEE0900000D";  // %1: the command
// Messages (%1, %2, ... are filled in).
inline constexpr char kCliNotSignedIn[] = "FFEE09000010";
// Every placeholder noted in this group is numbered, %1 upward, and takes the value at that
// position in the list passed to FillPlaceholders.
inline constexpr char kCliUnknownDrive[] = "FFEE09000011";     // %1 drive
inline constexpr char kCliNoSerial[] = "FFEE09000012";         // %1 drive
inline constexpr char kCliUnknownTool[] = "FFEE09000013";      // %1 serial
inline constexpr char kCliUnknownPackage[] = "FFEE09000014";   // %1 package, %2 offered
inline constexpr char kCliVersionNotOffered[] = "FFEE09000015";  // %1 version, %2 package, %3 offered
inline constexpr char kCliBadVersionOption[] = "FFEE09000016";  // %1 the option's value
inline constexpr char kCliConfirmNeedsYes[] = "FFEE09000017";
inline constexpr char kCliConfirmPrompt[] = "FFEE09000018";
inline constexpr char kCliStopping[] = "FFEE09000019";
inline constexpr char kCliLoginPrompt[] = "FFEE0900001A";
inline constexpr char kCliPasswordPrompt[] = "FFEE0900001B";
inline constexpr char kCliPasswordAgainPrompt[] = "FFEE0900001C";
inline constexpr char kCliNewPasswordPrompt[] = "FFEE0900001D";
inline constexpr char kCliSignedIn[] = "FFEE0900001E";          // %1 display name
inline constexpr char kCliSignedOut[] = "FFEE0900001F";
inline constexpr char kCliNotVerified[] = "FFEE09000020";
inline constexpr char kCliVerifyHint[] = "FFEE09000021";        // %1 login name
inline constexpr char kCliResetHint[] = "FFEE09000022";         // %1 login name
inline constexpr char kCliSessionNotSaved[] = "FFEE09000023";   // %1 file
inline constexpr char kCliCannotDeleteOs[] = "FFEE09000024";
inline constexpr char kCliUnknownInstalled[] = "FFEE09000025";  // %1 package, %2 drive
inline constexpr char kCliAlsoDeleting[] = "FFEE09000026";      // %1 package
// With values 3 and E:, a text reading "%1 left on %2" becomes "3 left on E:".
inline constexpr char kCliNotRemoved[] = "FFEE09000027";        // %1 count, %2 drive
inline constexpr char kCliNoNewerVersion[] = "FFEE09000028";    // %1 own version
inline constexpr char kCliNewerVersion[] = "FFEE09000029";      // %1 offered, %2 own, %3 address
inline constexpr char kCliUnknownSoftware[] = "FFEE0900002A";   // %1 software, %2 offered
inline constexpr char kCliClientUpdate[] = "FFEE0900002B";
inline constexpr char kCliSummaryHeading[] = "FFEE0900002C";
inline constexpr char kCliAlsoUpdating[] = "FFEE0900002D";      // %1 package
inline constexpr char kCliRefused[] = "FFEE0900002E";
inline constexpr char kCliDriveMissing[] = "FFEE0900002F";
inline constexpr char kCliNoDrives[] = "FFEE09000030";
// Column headings and labels.
inline constexpr char kCliColumnDrive[] = "FFEE09000040";
// The headings and labels fill ...40 to ...54 without a gap, with ...4A to ...4F lying between
// ...49 and ...50.
inline constexpr char kCliColumnFreeSpace[] = "FFEE09000041";
inline constexpr char kCliColumnCard[] = "FFEE09000042";
inline constexpr char kCliColumnFolder[] = "FFEE09000043";
inline constexpr char kCliColumnSerial[] = "FFEE09000044";
inline constexpr char kCliColumnProduct[] = "FFEE09000045";
inline constexpr char kCliColumnSerialId[] = "FFEE09000046";
inline constexpr char kCliColumnVersions[] = "FFEE09000047";
inline constexpr char kCliYes[] = "FFEE09000048";
inline constexpr char kCliNo[] = "FFEE09000049";
inline constexpr char kCliLabelAccount[] = "FFEE0900004A";
inline constexpr char kCliLabelFirstName[] = "FFEE0900004B";
inline constexpr char kCliLabelMiddleName[] = "FFEE0900004C";
inline constexpr char kCliLabelLastName[] = "FFEE0900004D";
inline constexpr char kCliLabelEmail[] = "FFEE0900004E";
inline constexpr char kCliLabelTelephone[] = "FFEE0900004F";
inline constexpr char kCliLabelAddress[] = "FFEE09000050";
inline constexpr char kCliLabelCountry[] = "FFEE09000051";
inline constexpr char kCliLabelState[] = "FFEE09000052";
inline constexpr char kCliLabelCity[] = "FFEE09000053";
inline constexpr char kCliLabelZip[] = "FFEE09000054";
// One-line summaries of the commands.
inline constexpr char kCliDrivesSummary[] = "FFEE09000060";
inline constexpr char kCliIdentifySummary[] = "FFEE09000061";
inline constexpr char kCliInventorySummary[] = "FFEE09000062";
inline constexpr char kCliLoginSummary[] = "FFEE09000063";
inline constexpr char kCliLogoutSummary[] = "FFEE09000064";
inline constexpr char kCliToolsSummary[] = "FFEE09000065";
inline constexpr char kCliCheckSummary[] = "FFEE09000066";
inline constexpr char kCliUpdateSummary[] = "FFEE09000067";
inline constexpr char kCliDeleteSummary[] = "FFEE09000068";
inline constexpr char kCliRegisterSummary[] = "FFEE09000069";
inline constexpr char kCliVerifySummary[] = "FFEE0900006A";
inline constexpr char kCliForgotSummary[] = "FFEE0900006B";
inline constexpr char kCliResetSummary[] = "FFEE0900006C";
inline constexpr char kCliAccountSummary[] = "FFEE0900006D";
inline constexpr char kCliAccountUpdateSummary[] = "FFEE0900006E";
inline constexpr char kCliFeedbackSummary[] = "FFEE0900006F";
inline constexpr char kCliSelfUpdateSummary[] = "FFEE09000070";
// The --help text of each command.
inline constexpr char kCliTextHelp[] = "FFEE09000080";
// kCliTextHelp just above is the one help text outside this pairing; its summary is
// kCliTextSummary at ...06.
inline constexpr char kCliDrivesHelp[] = "FFEE09000081";
inline constexpr char kCliIdentifyHelp[] = "FFEE09000082";
inline constexpr char kCliInventoryHelp[] = "FFEE09000083";
inline constexpr char kCliLoginHelp[] = "FFEE09000084";
inline constexpr char kCliLogoutHelp[] = "FFEE09000085";
inline constexpr char kCliToolsHelp[] = "FFEE09000086";
inline constexpr char kCliCheckHelp[] = "FFEE09000087";
inline constexpr char kCliUpdateHelp[] = "FFEE09000088";
inline constexpr char kCliDeleteHelp[] = "FFEE09000089";
inline constexpr char kCliRegisterHelp[] = "FFEE0900008A";
inline constexpr char kCliVerifyHelp[] = "FFEE0900008B";
inline constexpr char kCliForgotHelp[] = "FFEE0900008C";
inline constexpr char kCliResetHelp[] = "FFEE0900008D";
inline constexpr char kCliAccountHelp[] = "FFEE0900008E";
inline constexpr char kCliAccountUpdateHelp[] = "FFEE0900008F";
inline constexpr char kCliFeedbackHelp[] = "FFEE09000090";
inline constexpr char kCliSelfUpdateHelp[] = "FFEE09000091";
// A message placed after the help run at ...92. It is a different key from kCardOfOtherTool in
// area 04, so the two texts are translated separately.
inline constexpr char kCliCardOfAnotherTool[] = "FFEE09000092";  // %1 drive, %2 card's tool, %3 tool

// --- 0A self-update ---
inline constexpr char kSelfUpdateInstallerFailed[] = "FFEE0A000001";  // %s: the file
// Area 0A numbers jump: ...01, then ...11 and ...13 to ...15; ...12 is not named in this header.
inline constexpr char kSelfUpdateNotForThisSystem[] = "FFEE0A000011";  // %s: the file
inline constexpr char kSelfUpdatePackaged[] = "FFEE0A000013";          // %s: the version
// The %s markers are filled in order, so the caller passes the version first and the archive
// second.
inline constexpr char kSelfUpdateNotInPlace[] = "FFEE0A000014";        // %s version, %s archive
// Because each %s takes the next value, a translation cannot put the reason before the version;
// only numbered placeholders can be reordered.
inline constexpr char kSelfUpdateNotApplied[] = "FFEE0A000015";        // %s version, %s reason

}  // namespace text_keys
