#pragma once
// Folder rights of an installation. Only the data is shared: the data folder and the default
// backup folder of an installation made by root serve every account of the machine (whoever
// made a file there, any local account may change and delete it, also in files and folders
// that come into being later). Everything else Setup creates belongs to the installing
// account and no other account may write it.
//
// The means of sharing is an access list for all local users rather than a group: not every
// system puts new accounts into one common group, while "others" always means every local
// account. A shared folder gets the mode 0777 (no sticky bit, so one account may delete or
// replace another's file: the record store is saved through a new file renamed over the old
// one) and the default access list "u::rwx,g::rwx,o::rwx", which every file and folder made
// inside it inherits in place of the creator's umask: a program that creates its file with
// 0666 gives it read and write for all, a new folder again 0777 with the same default.

#include <string>

// Grants every local account full access to `folder` and to what is made in it later.
// True when the mode and the default access list were set (false on a file system
// without access lists: the mode is set all the same).
bool GrantUsersFullAccess(const std::string& folder);

// Takes back what GrantUsersFullAccess gave, or any other write access of other accounts:
// the folder loses its default and extended access lists and gets `mode`. True when done.
bool WithdrawUsersAccess(const std::string& folder, unsigned mode);

// The folder's default access list in its short text form ("u::rwx,g::rwx,o::rwx"); empty
// when it has none or it cannot be read.
std::string DefaultAccessListText(const std::string& folder);
// The folder's or file's access list beyond its mode bits (named users or groups, a mask) in
// the same form; empty when it has none.
std::string ExtendedAccessListText(const std::string& path);
