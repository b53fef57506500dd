#pragma once
// Where the program's file dialogs open. One rule for every open, save and folder dialog:
// in the folder its caller names (the data folder, a template's folder, the import folder,
// a folder the dialog kept) when that folder exists, else in the folder of the file or
// folder last chosen in a file dialog of this run, else in the user's home folder. Never in
// the working directory: the program started from a script stands in whatever folder the
// script changed into.
//
// ExecModal places every file dialog that no caller placed, and takes the folder of an
// accepted choice as the one last used, so a dialog made without a word about its folder
// still follows the rule.

#include <string>

class QFileDialog;

// Places the dialog by the rule; `folder` is the caller's (a path in the program's
// encoding, with or without its trailing "/"; "" names none). A file name proposed
// afterwards with selectFile (a bare name) goes into that folder.
void StartFileDialogIn(QFileDialog& dialog, const std::string& folder);
// Proposes a file: the dialog placed by the rule in the folder of `path` (a bare name, or an
// empty path, counts as lying in `folder`), its name in the name field.
void ProposeFileIn(QFileDialog& dialog, const std::string& path, const std::string& folder);

// For ExecModal: a dialog no caller placed (nor an earlier showing) is placed by the rule
// without a folder of its own.
void PlaceUnplacedFileDialog(QFileDialog& dialog);
// For ExecModal: the folder of the dialog's accepted choice (a chosen folder itself)
// becomes the folder last used.
void RememberFileDialogChoice(const QFileDialog& dialog);

// The folder last used, "/"-ended in the program's encoding; empty before the first choice.
std::string LastFileDialogFolder();
// Tests start from a run without a choice.
void ForgetLastFileDialogFolder();
