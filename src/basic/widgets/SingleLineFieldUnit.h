#pragma once
// Every single-line field of the program (each line edit, also the edit of an editable
// combo box, in every view and dialog) takes a TAB or a line break as a blank, whether it
// was typed through an input method, pasted or dropped. The program's lists split a row at
// a TAB, the key's issued identifiers and the print files end their entries with a TAB or
// a line break: one character there would split an entry in two.
//
// The rule is the field's own validator, installed on every line edit that has none when it
// is first polished (before it is shown); a field with a validator of its own (a spin box)
// keeps it. Values already stored are not touched: a field shows a stored TAB as a blank,
// and writes the blank only when its record is saved.

#include <QString>

// The text with every control character (codes below 32: TAB, CR, LF ...) as a blank; the
// length stays.
QString SingleLineText(const QString& text);

// Installs the rule for every line edit of the application; once is enough, a second call
// does nothing. Needs the application object.
void InstallSingleLineFields();
