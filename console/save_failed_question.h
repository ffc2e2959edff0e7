#pragma once
// The question when the console cannot be saved as the user closes the
// window: try again, quit without saving, or keep the window open.

#include <QString>

class QWidget;

namespace zelk {

enum class AfterFailedSave { Retry, QuitWithoutSaving, Cancel };

// A modal box over `parent` that names the failure (`reason`, the save's own
// message) and where the text is kept when the user quits anyway
// (`keptIn`). Escape and closing the box count as Cancel. The box's object
// name is "SaveFailedQuestion"; its buttons are "Retry",
// "QuitWithoutSaving" and "Cancel".
AfterFailedSave AskAfterFailedSave(QWidget* parent, const QString& reason, const QString& keptIn);

}  // namespace zelk
