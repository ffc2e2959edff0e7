#pragma once
// Window geometry is designed in twips (1/1440 inch). At 96 dots an inch a
// device-independent pixel is 15 twips, so sizes stay the same on screens of
// any density.
//
// Both windows lay out their controls by the size of their client area, in
// twips, whenever it changes and whenever the window becomes active; a client
// area below kMinLayoutWidth x kMinLayoutHeight twips (a window made that
// small, or minimized) moves nothing.

#include <functional>

#include <QObject>

class QWidget;

namespace zelk {

inline constexpr int kTwipsPerPixel = 15;
// To the nearest pixel: a designed 10 twips is 1 pixel, not 0.
constexpr int TwipsToPx(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }
constexpr int PxToTwips(int px) { return px * kTwipsPerPixel; }

inline constexpr int kMinLayoutWidth = 2800;   // twips
inline constexpr int kMinLayoutHeight = 1000;  // twips

// Places a control, in twips: its position, or its position and size.
void PlaceInTwips(QWidget* control, int left, int top);
void PlaceInTwips(QWidget* control, int left, int top, int width, int height);

// Calls `arrange` with the window's client width and height in twips, after
// each resize of the window and each time it becomes active, when the client
// area is at least kMinLayoutWidth x kMinLayoutHeight. A child of the window.
class TwipsLayout : public QObject {
    Q_OBJECT

public:
    using Arrange = std::function<void(int width, int height)>;
    TwipsLayout(QWidget* window, Arrange arrange);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Arrange arrange_;
};

}  // namespace zelk
