#include "uFirstStartLayout.h"

#include "uWindowPosition.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace {

QSize WithFrame(QSize Client, const QMargins &Frame) {
    return Client.grownBy(Frame);
}

// A title bar and thin borders, as most window managers draw them; a window
// that is on screen already tells its real frame.
QMargins FrameOf(const QWidget *W) {
    if (W && W->isVisible() && W->frameGeometry() != W->geometry()) {
        const QRect F = W->frameGeometry();
        const QRect G = W->geometry();
        return {G.left() - F.left(), G.top() - F.top(), F.right() - G.right(), F.bottom() - G.bottom()};
    }
    return {2, 30, 2, 2};
}

} // namespace

TFirstStartLayout FirstStartLayout(const QRect &Screen, const std::array<QSize, fsWindowCount> &Sizes,
                                   const QMargins &Frame, int Gap) {
    TFirstStartLayout Result;
    std::array<QSize, fsWindowCount> F;
    for (int i = 0; i < fsWindowCount; ++i)
        F[i] = WithFrame(Sizes[i], Frame);
    // The row along the bottom: readings, command selection and parameters
    // side by side, else the command selection under the readings.
    for (const bool Stacked : {false, true}) {
        const int FirstWidth = Stacked ? std::max(F[fsReadings].width(), F[fsCommands].width())
                                       : F[fsReadings].width() + Gap + F[fsCommands].width();
        const int FirstHeight = Stacked ? F[fsReadings].height() + Gap + F[fsCommands].height()
                                        : std::max(F[fsReadings].height(), F[fsCommands].height());
        const int RowWidth = FirstWidth + Gap + F[fsParameters].width();
        const int RowHeight = std::max(FirstHeight, F[fsParameters].height());
        const int MainHeight = Screen.height() - RowHeight - Gap;
        if (RowWidth > Screen.width() || MainHeight - Frame.top() - Frame.bottom() < kMinMainHeight)
            continue;
        const int Top = Screen.bottom() + 1 - RowHeight;
        Result.Fits = true;
        Result.Frames[fsMain] = QRect(Screen.left(), Screen.top(), Screen.width(), MainHeight);
        Result.Frames[fsReadings] = QRect(QPoint(Screen.left(), Top), F[fsReadings]);
        Result.Frames[fsCommands] =
            Stacked ? QRect(QPoint(Screen.left(), Top + F[fsReadings].height() + Gap), F[fsCommands])
                    : QRect(QPoint(Screen.left() + F[fsReadings].width() + Gap, Top), F[fsCommands]);
        Result.Frames[fsParameters] = QRect(QPoint(Screen.left() + FirstWidth + Gap, Top), F[fsParameters]);
        return Result;
    }
    // Too small a screen for all of them: a cascade keeps every title bar in reach.
    const int Step = Frame.top() > 0 ? Frame.top() : 30;
    const TFirstStartWindow Order[] = {fsMain, fsParameters, fsReadings, fsCommands};
    int Offset = 0;
    for (TFirstStartWindow W : Order) {
        const QSize Size = F[W].boundedTo(Screen.size());
        QPoint At = Screen.topLeft() + QPoint(Offset, Offset);
        At.setX(std::min(At.x(), Screen.right() + 1 - Size.width()));
        At.setY(std::min(At.y(), Screen.bottom() + 1 - Size.height()));
        Result.Frames[W] = QRect(At, Size);
        Offset += Step;
    }
    return Result;
}

namespace {

// Places the windows by a layout made for the frame Frame.
void Apply(const std::array<QPointer<QWidget>, fsWindowCount> &Windows, const std::array<QSize, fsWindowCount> &Sizes,
           const QRect &Screen, const QMargins &Frame, std::array<QPoint, fsWindowCount> *Placed) {
    const TFirstStartLayout Layout = FirstStartLayout(Screen, Sizes, Frame);
    for (int i = 0; i < fsWindowCount; ++i) {
        QWidget *W = Windows[i];
        if (!W)
            continue;
        const QRect F = Layout.Frames[i];
        W->move(F.topLeft()); // a window's position is that of its frame
        if (i == fsMain)
            W->resize(F.size().shrunkBy(Frame));
        (*Placed)[i] = F.topLeft();
    }
}

// Until the window manager has framed the main window, its frame is a guess;
// once the real one is known and differs, the windows the user has not moved
// yet are placed again, so that no title bar starts inside another frame.
class TFrameWatch : public QObject {
public:
    TFrameWatch(const std::array<QPointer<QWidget>, fsWindowCount> &Windows, const std::array<QSize, fsWindowCount> &Sizes,
                const QRect &Screen, const QMargins &Guess, const std::array<QPoint, fsWindowCount> &Placed)
        : QObject(Windows[fsMain]), FWindows(Windows), FSizes(Sizes), FScreen(Screen), FGuess(Guess), FPlaced(Placed) {
        FTimer.setInterval(50);
        connect(&FTimer, &QTimer::timeout, this, &TFrameWatch::Check);
        FTimer.start();
        FSince.start();
    }

private:
    void Check() {
        QWidget *Main = FWindows[fsMain];
        if (!Main || FSince.elapsed() > 5000) {
            deleteLater();
            return;
        }
        if (!Main->isVisible() || Main->frameGeometry() == Main->geometry())
            return; // not framed yet
        const QMargins Real = FrameOf(Main);
        FTimer.stop();
        if (Real != FGuess) {
            std::array<QPointer<QWidget>, fsWindowCount> Unmoved = FWindows;
            for (int i = 0; i < fsWindowCount; ++i)
                if (Unmoved[i] && Unmoved[i]->pos() != FPlaced[i])
                    Unmoved[i] = nullptr; // moved by the user meanwhile
            std::array<QPoint, fsWindowCount> Placed;
            Apply(Unmoved, FSizes, FScreen, Real, &Placed);
        }
        deleteLater();
    }

    std::array<QPointer<QWidget>, fsWindowCount> FWindows;
    std::array<QSize, fsWindowCount> FSizes;
    QRect FScreen;
    QMargins FGuess;
    std::array<QPoint, fsWindowCount> FPlaced;
    QTimer FTimer;
    QElapsedTimer FSince;
};

} // namespace

void ArrangeFirstStart(const std::array<QWidget *, fsWindowCount> &Windows) {
    const QScreen *Screen = QGuiApplication::primaryScreen();
    if (!Screen)
        return;
    std::array<QSize, fsWindowCount> Sizes;
    std::array<QPointer<QWidget>, fsWindowCount> Placed;
    for (int i = 0; i < fsWindowCount; ++i) {
        // The sizes the windows take once their contents are laid out, not
        // those they had when they were made.
        if (Windows[i] && Windows[i]->layout())
            Windows[i]->layout()->activate();
        Sizes[i] = Windows[i] ? Windows[i]->size() : QSize(0, 0);
        if (Windows[i] && !HasSavedWindowPosition(Windows[i]))
            Placed[i] = Windows[i];
    }
    const QMargins Frame = FrameOf(Windows[fsMain]);
    const bool Known = Windows[fsMain] && Windows[fsMain]->isVisible() &&
                       Windows[fsMain]->frameGeometry() != Windows[fsMain]->geometry();
    std::array<QPoint, fsWindowCount> At;
    Apply(Placed, Sizes, Screen->availableGeometry(), Frame, &At);
    if (!Known && Placed[fsMain])
        new TFrameWatch(Placed, Sizes, Screen->availableGeometry(), Frame, At);
}
