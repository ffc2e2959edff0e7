#pragma once
// The questions when the console cannot be kept where it belongs as the
// window closes: the save that failed (try again, save to another file,
// quit without saving, or keep the window open), the close of a read-only
// window whose console holds text that is not in the save file, and the
// file dialog of "Save to another file…".

#include <optional>
#include <string>

#include <QString>

class QWidget;

namespace zelk {

enum class AfterFailedSave { Retry, SaveElsewhere, QuitWithoutSaving, Cancel };

// A modal box over `parent` that names the failure (`reason`, the save's own
// message) and says what is true at that moment (`kept`: where the console's
// text as it is now is kept when the user quits anyway, or that it is kept
// nowhere). Escape and closing the box count as Cancel. The box's object
// name is "SaveFailedQuestion"; its buttons are "Retry", "SaveElsewhere",
// "QuitWithoutSaving" and "Cancel".
AfterFailedSave AskAfterFailedSave(QWidget* parent, const QString& reason, const QString& kept);

enum class AtReadOnlyClose { SaveHere, SaveElsewhere, QuitWithoutSaving, Cancel };

// The close of a read-only window whose console holds text that is not in
// the folder's save file `saveFile` (in `folder`). With `lockFree` (the
// window that held the folder has gone) it also offers "Save here", which
// keeps the other window's last save as `backup`. `problem`, when not
// empty, is said first (a save that failed a moment ago). Escape counts as
// Cancel. The box is "ReadOnlyCloseQuestion"; its buttons "SaveHere",
// "SaveElsewhere", "QuitWithoutSaving" and "Cancel".
AtReadOnlyClose AskAtReadOnlyClose(QWidget* parent, const QString& folder, const QString& saveFile,
                                 const QString& backup, bool lockFree, const QString& problem);

// The file dialog of "Save to another file…": a file name chosen by the
// user, or nothing when the dialog was cancelled. The dialog is the
// toolkit's own widget dialog ("SaveElsewhereDialog"), starting in
// `startFolder`, and asks before it names a file that exists.
std::optional<std::string> AskFileToSaveTo(QWidget* parent, const QString& startFolder);

}  // namespace zelk
