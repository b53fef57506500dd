#pragma once
// The uninstaller. At the end of a full run the installer writes a copy of its program
// image as "uninstall" beside the installed program, with the language text and the
// compressed list of everything it created appended as sections, registers it in the
// registry stand-in and puts a menu entry ("Tessaro entfernen") beside the program's.
// Started under the name "uninstall", or with the argument "/uninst", the same program
// removes what the list names.
//
// The uninstall list (one entry a line): "UninstallKey=" + the registry key name, "Lng=",
// "DataPath=" and "Exec=" (the data folder and the installed program), then "file=" + full
// name per written file in the order of writing, then "dir=" + folder per folder the
// installer created, deepest first.
//
// The uninstaller keeps the user's data: files ending in ".ada", ".alg" or ".bdb" (any
// case), everything inside the data folder (the one installed, and the one the program's
// settings file names now) and inside the program folder's "Data/" and "Backup/" (when
// there), folders that still hold something, folders that existed before the installation,
// and the program's own registry key with its values. It removes nothing of an installation
// that is not its account's to change (UnchangeableEntries): another account cannot remove
// root's installation.

#include <string>
#include <vector>

#include "basic/SLUnit.h"

inline constexpr const char* kUninstallerFileName = "uninstall";
// Below the scope's root (the user's; the machine's for root): one subkey per installation.
inline constexpr const char* kUninstallRegistryKey = "\\Software\\Uninstall";

// The uninst command: the bare uninstaller, the registry entry and the menu entry.
bool ExecuteUninstCommand(const TQStringList& cmd);
// Writes the uninstaller with the current list (replacing the bare one); false when there
// is no uninstaller name or image, or the write failed.
bool WriteUninstaller();
std::vector<std::string> BuildUninstallList();

// The uninstall list carried in a file's bytes; false when it has none or it is damaged.
bool ReadUninstallListFrom(const std::string& fileBytes, std::vector<std::string>& list);
// The running program's list; reports "uninstall information not found" when it has none.
std::vector<std::string> ReadUninstallList();
// The same without a report; false when there is none.
bool ReadOwnUninstallList(std::vector<std::string>& list);

// The program folder of the installation a list belongs to: the folder of its "Exec" (the
// installed program), else the running uninstaller's own (it lies beside the program).
std::string UninstallProgramFolder(const std::vector<std::string>& list);

// ".ada", ".alg", ".bdb" in any case.
bool KeptOnUninstall(const std::string& fileName);
// The own file is named "uninstall" or an argument is "/uninst" (any case).
bool IsUninstallMode(const std::string& ownFile, const std::vector<std::string>& args);
// The value of "UninstallKey=" among the arguments.
std::string UninstallKeyArgument(const std::vector<std::string>& args);
// One key name below the uninstall key: more than 2 characters, no "/", "\", "..", control
// characters, and not ".".
bool ValidUninstallKeyName(const std::string& name);
// The folders whose contents an uninstall never deletes (see above), with trailing "/".
std::vector<std::string> ProtectedDataFolders(const TQStringList& listValues);
// The files of an installation's list that this account may not delete or replace: those of
// another account, or in a folder it cannot write. Files it keeps anyway (data) do not count;
// root may change everything. Empty: the installation is this account's to change.
std::vector<std::string> UnchangeableEntries(const std::vector<std::string>& list);

struct TUninstallResult {
  bool refused = false;    // the program runs: nothing was done
  bool notPermitted = false;         // another account's installation: nothing was done
  std::vector<std::string> blocked;  // why: the files this account may not remove
  bool listFound = false;  // the uninstall list was there
  std::vector<std::string> failed;  // files and folders that could not be deleted
  std::vector<std::string> keptData;  // installed files left in a data folder
  std::vector<std::string> dataFolders;  // the protected folders
};

// The removal. `args` are the program's arguments (for "UninstallKey").
TUninstallResult RunUninstall(const std::vector<std::string>& args);
