#pragma once
// The program's language at start: its language file and the language its setting names,
// found the same way by the program and by the start-up loader, which speaks the language
// the program will start in.

#include <string>

// Loads the program's language file into the process-wide language system:
// "System/Tessaro.lng" in the program folder, else the program file with ".lng" in place of
// its extension. The name of the file loaded; empty when neither could be read (the
// built-in German texts stay).
std::string LoadProgramLanguage(const std::string& programDir, const std::string& programFile);

// The code of a language as the setting "Lng" or the language menu names it ("en", "EN",
// "US"): its first three characters upper-cased and resolved (ResolveLangCode); empty for
// an empty text.
std::string RequestedLanguageCode(const std::string& requested);

// The second language beside `code`, where a text the language lacks is taken from:
// German for Hungarian, else English.
std::string SecondLanguageOf(const std::string& code);
