/*
 * Finds and loads the program's language file from two places in turn, turns a requested language
 * name into a resolved code, and picks the fallback language for missing texts.
 */
#include "basic/ProgramLanguageUnit.h"

#include "basic/Cp1252.h"
#include "basic/MultiLingua.h"

std::string LoadProgramLanguage(const std::string& programDir, const std::string& programFile) {
  const std::string first = programDir + "System/Tessaro.lng";
  if (LoadLanguageFile(first, false)) return first;
  if (programFile.empty()) return std::string();
  const std::size_t slash = programFile.find_last_of('/');
  const std::size_t dot = programFile.find_last_of('.');
  // A dot counts only after the last slash, so "app.d/prog" becomes "app.d/prog.lng", not
  // "app.lng".
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string second = (hasExt ? programFile.substr(0, dot) : programFile) + ".lng";
  if (LoadLanguageFile(second, false)) return second;
  return std::string();
}

std::string RequestedLanguageCode(const std::string& requested) {
  // A text shorter than three characters is taken whole.
  const std::string code = requested.substr(0, 3);
  return code.empty() ? code : ResolveLangCode(AnsiUpperCase(code));
}

std::string SecondLanguageOf(const std::string& code) {
  return AnsiSameText(code, "HU") ? "DE" : "EN";
}
