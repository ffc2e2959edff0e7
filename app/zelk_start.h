// The first look at zelk's command line and environment, before the toolkit
// starts: the toolkit's own options are told from the program's, and a
// session without any display is told before the toolkit would abort in it.
#pragma once

#include <QString>
#include <QStringList>

namespace zelk {

// The command line split into the options the toolkit takes off for itself
// (-platform xcb, -style=Fusion, --reverse, ...) and the rest, which is the
// program's own.
struct StartArguments {
    QStringList own;  // the program name, then every argument that is not the toolkit's
    QString platform;  // the value of -platform, when given
    QString display;  // the value of -display, when given
    QString problem;  // a toolkit option without its value, as the usage error to say
};

// Splits the command line as the toolkit will: its documented options, with
// one dash or two, and their values. "-platform offscreen --folder d" →
// own {"zelk", "--folder", "d"}, platform "offscreen"; "-style=Fusion" is
// the toolkit's; "-platform=xcb" and "-bogus" are left to the program, whose
// parser calls them unknown.
StartArguments SplitToolkitOptions(const QStringList& arguments);

// Whether the toolkit has somewhere to start: DISPLAY or WAYLAND_DISPLAY set
// to a value, a platform chosen by a non-empty QT_QPA_PLATFORM or by
// -platform, or a display named with -display.
bool DisplayNamed(const StartArguments& start);

// The one line said when no display is named, which points to the program
// that needs none.
QString NoDisplayText();

}  // namespace zelk
