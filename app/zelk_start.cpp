/*
 * Walks the command line once against a fixed table of option names, leaving for the program's
 * parser whatever the table does not claim. Two of the claimed values, platform and display, are
 * kept in StartArguments, where DisplayNamed weighs them together with the environment, so the
 * split has to come first. Nothing is printed here: a problem or the no-display message goes back
 * to the caller as text.
 */
#include "app/zelk_start.h"

#include <QtGlobal>

#include <array>

namespace zelk {
namespace {

// The options the toolkit documents for every widget program (QApplication,
// QGuiApplication, and the X11 ones), without their leading dash; Kind says
// how each takes its value.
enum class Kind {
    Flag,  // -reverse
    Value,  // -platform xcb
    ValueOrEquals,  // -style Fusion, -style=Fusion
};

struct ToolkitOption {
    const char* name;
    Kind kind;
};

// The order is free: names are compared whole or up to the "=", so "stylesheet=x" does not match
// "style".
constexpr std::array kToolkitOptions{
    ToolkitOption{"platform", Kind::Value},
    ToolkitOption{"platformpluginpath", Kind::Value},
    ToolkitOption{"platformtheme", Kind::Value},
    ToolkitOption{"plugin", Kind::Value},
    ToolkitOption{"qwindowgeometry", Kind::Value},
    ToolkitOption{"qwindowicon", Kind::Value},
    ToolkitOption{"qwindowtitle", Kind::Value},
    ToolkitOption{"session", Kind::Value},
    ToolkitOption{"display", Kind::Value},
    ToolkitOption{"geometry", Kind::Value},
    ToolkitOption{"style", Kind::ValueOrEquals},
    ToolkitOption{"stylesheet", Kind::ValueOrEquals},
    ToolkitOption{"qmljsdebugger", Kind::ValueOrEquals},
    ToolkitOption{"reverse", Kind::Flag},
    ToolkitOption{"widgetcount", Kind::Flag},
    ToolkitOption{"nograb", Kind::Flag},
    ToolkitOption{"dograb", Kind::Flag},
};

// The option an argument names, without its dashes ("--style=x" → "style=x");
// empty for an argument that is no option of the toolkit's form.
QString OptionText(const QString& argument)
{
    // Two dashes are tested first, since "--style" also starts with one and would come out as
    // "-style".
    if (argument.startsWith(QLatin1String("--")))
        return argument.mid(2);
    if (argument.startsWith(QLatin1Char('-')))
        return argument.mid(1);
    // Empty text equals no name in the table, so a plain argument such as "d" stays with the
    // program.
    return {};
}

}  // namespace

StartArguments SplitToolkitOptions(const QStringList& arguments)
{
    StartArguments start;
    if (!arguments.isEmpty())
        start.own << arguments.constFirst();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const QString text = OptionText(argument);
        const ToolkitOption* found = nullptr;
        bool withEquals = false;
        for (const ToolkitOption& option : kToolkitOptions) {
            const QLatin1String name(option.name);
            if (text == name) {
                found = &option;
                break;
            }
            if (option.kind == Kind::ValueOrEquals && text.startsWith(name + QLatin1Char('='))) {
                found = &option;
                withEquals = true;
                break;
            }
        }
        if (found == nullptr) {
            start.own << argument;
            continue;
        }
        // Complete in this one argument, so the next one is still looked at for itself.
        if (found->kind == Kind::Flag || withEquals)
            continue;
        if (i + 1 == arguments.size()) {
            start.problem = QStringLiteral("Missing value after '%1'.").arg(argument);
            continue;
        }
        // Stepping i past the value keeps it from being read as an option: "-platform --folder d"
        // makes "--folder" the platform and leaves "d" to the program. When an option is repeated,
        // the last value stands.
        const QString& value = arguments.at(++i);
        if (text == QLatin1String("platform"))
            start.platform = value;
        else if (text == QLatin1String("display"))
            start.display = value;
    }
    return start;
}

bool DisplayNamed(const StartArguments& start)
{
    // A variable that is set but empty counts as not set.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !start.platform.isEmpty() || !start.display.isEmpty();
}

QString NoDisplayText()
{
    return QStringLiteral(
        "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
        "zelk-cli evaluates formulas without one");
}

}  // namespace zelk
