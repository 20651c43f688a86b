#pragma once
// Free text keys for the labels, headings and captions of the windows and the command line.
// Keys of the form FF EE <area> 00 00 <n>; each area keeps its own block. The English texts
// are in language/en_text.txt under the same area headings.

namespace text_keys {

// --- 01 general / application ---

// --- 02 login, forgotten password, registration ---

// --- 03 main window ---

// --- 04 update page ---

// --- 05 installed-software page ---

// --- 06 user information ---

// --- 07 feedback ---

// --- 08 print ---

// --- 09 torvane-cli ---

// --- 0A self-update ---

}  // namespace text_keys
