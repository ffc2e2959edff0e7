/*
 * Places controls by twip coordinates and calls the window's arrange function again, with the size
 * in twips, when the window is resized or becomes active.
 */
#include "desktop/twips_layout.h"

#include <QEvent>
#include <QWidget>

namespace zelk {

void PlaceInTwips(QWidget* control, int left, int top) { control->move(TwipsToPx(left), TwipsToPx(top)); }

void PlaceInTwips(QWidget* control, int left, int top, int width, int height)
{
    // Each value is rounded by itself: 100 twips become (100 + 7) / 15 = 7 pixels.
    control->setGeometry(TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height));
}

TwipsLayout::TwipsLayout(QWidget* window, Arrange arrange)
    : QObject(window), window_(window), arrange_(std::move(arrange))
{
    window_->installEventFilter(this);
}

// The window's own handlers still see every event: this only watches.
bool TwipsLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ &&
        (event->type() == QEvent::Resize ||
         (event->type() == QEvent::ActivationChange && window_->isActiveWindow()))) {
        const int w = PxToTwips(window_->width());
        const int h = PxToTwips(window_->height());
        // Below either minimum the controls keep their last places, so arrange_ never sees a
        // smaller size.
        if (w >= kMinLayoutWidth && h >= kMinLayoutHeight)
            arrange_(w, h);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zelk
