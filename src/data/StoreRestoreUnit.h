#pragma once
// Restoring the store from a copy of it (a backup, the store's ".bak") when its file is
// missing, so that what the copy lacks is told before, and nothing of the past is mixed
// into the present after.
//
// The question names the copy's age and what the change log recorded after it
// (InspectStoreCopy). The copy then takes the store file's place carrying the header
// kRestorePendingHeader (RestoreStoreFromCopy), and the first station that opens the store
// with a change log completes the restore (CompleteStoreRestore), in one holding of the
// reservation and before anything else of the store is saved:
//  - Time travel starts afresh from the restored store. The month's copy, when the month
//    had none yet, is the store as it was before the restore (rebuilt from the latest
//    earlier month), and the restored store becomes the base of a restore line in the
//    month's change log: a moment after the restore shows the restored store plus the
//    changes made since, a moment before it what there was then.
//  - Receipt numbers and record IDs continue after the highest the change log recorded
//    after the copy: the changes the restore dropped handed them out, and their receipts
//    and history lines name them.
//  - The header goes with the save of those numbers.
// A station killed on the way leaves the header, and the next one does it again (a second
// restore line with the same base changes nothing).
//
// A data folder without month copies has no past to keep: the copy is put in place as it
// is, and the month's first copy is the restored store.

#include <cstdint>
#include <string>

class TMiniDB;
class TTimebackLog;

// The store header of a restored store whose restore is not complete yet: the moment the
// copy's content was saved (DoubleToHex32, UTC; "0" when unknown).
inline constexpr char kRestorePendingHeader[] = "RestorePending";

// What a copy of the store is behind.
struct TStoreCopyFacts {
  // When the copy's content was saved (UTC): the save its change-log header names, else
  // the file's modification time; 0 when the file cannot be read.
  double savedUtc = 0;
  // Saves the change log recorded after that (the lines of one save share their time and
  // user); -1 when the time-travel folder holds no change log.
  int newerChanges = -1;
  // The highest "FormSeqNo" of the settings record among them (0: none).
  int64_t highestReceiptNo = 0;
  // The highest record ID among them (0: none).
  int32_t highestID = 0;
  // The time-travel folder holds a month copy: time travel has a past to keep.
  bool monthCopies = false;
};

// When the content of the store file `copyFile` was saved (see TStoreCopyFacts).
double StoreCopySavedTime(const std::string& copyFile);
// What the change logs of `timeTravelFolder` recorded after `savedUtc` (0: everything);
// only the months from that of `savedUtc` on are read.
void ScanChangesAfter(const std::string& timeTravelFolder, double savedUtc, TStoreCopyFacts& facts);
// Both for the copy `copyFile` and the client's time-travel folder.
TStoreCopyFacts InspectStoreCopy(const std::string& copyFile, const std::string& timeTravelFolder);

// Puts the copy in the store file's place (the file is at no moment partly written; the
// copy stays as it is). With month copies (facts.monthCopies) it carries
// kRestorePendingHeader. False when the copy is no store file or cannot be written there:
// the store file is then as it was.
bool RestoreStoreFromCopy(const std::string& copyFile, const std::string& storeFile,
                          const TStoreCopyFacts& facts);

// Right after a store was opened for writing with its change log hooked in, before
// anything else is changed or saved (MonthlyCopy comes after): completes a pending restore
// (see the top). True when none is pending or it is complete; false when it could not be
// done now: the store is then what its file holds (the header stays, the next opening
// tries again).
bool CompleteStoreRestore(TMiniDB& db, TTimebackLog& log);
