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

// --- 03 main window ---

// --- 04 update page ---
// Installation (keys from 0x40 on).
inline constexpr char kInstallArchiveDamaged[] = "FFEE04000040";  // + blank line + archive path

// --- 05 installed-software page ---

// --- 06 user information ---

// --- 07 feedback ---

// --- 08 print ---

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

}  // namespace text_keys
