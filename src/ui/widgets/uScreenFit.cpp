#include "uScreenFit.h"

#include "uWindowPosition.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

QMargins RealFrame(const QWidget *W) {
    const QRect F = W->frameGeometry();
    const QRect G = W->geometry();
    return {G.left() - F.left(), G.top() - F.top(), F.right() - G.right(), F.bottom() - G.bottom()};
}

bool HasFrame(const QWidget *W) {
    return W && W->isVisible() && W->frameGeometry() != W->geometry();
}

const QScreen *ScreenOf(const QWidget *W) {
    if (const QScreen *S = QGuiApplication::screenAt(W->frameGeometry().center()))
        return S;
    if (const QWidget *Parent = W->parentWidget())
        if (const QScreen *S = QGuiApplication::screenAt(Parent->window()->frameGeometry().center()))
            return S;
    return QGuiApplication::primaryScreen();
}

// Windows proper and dialogs; menus, lists, tool tips and splash screens
// place themselves.
bool IsFitted(const QWidget *W) {
    if (!W->isWindow())
        return false;
    const Qt::WindowType Type = W->windowType();
    return Type == Qt::Window || Type == Qt::Dialog || Type == Qt::Sheet || Type == Qt::Tool;
}

class TScreenFitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override {
        // Show comes before the window is mapped, so the window appears where it
        // ends up, not first off-screen.
        if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
            auto *W = static_cast<QWidget *>(Watched);
            if (IsFitted(W) && !W->property(kFitted).toBool()) {
                W->setProperty(kFitted, true);
                if (!HasSavedWindowPosition(W))
                    FitOnScreen(W);
            }
        }
        return false;
    }

private:
    static constexpr const char *kFitted = "lanx1ScreenFitted";
};

} // namespace

QRect FitFrameInto(const QRect &Frame, const QRect &Area) {
    const QSize Size = Frame.size().boundedTo(Area.size());
    const int X = std::max(Area.left(), std::min(Frame.left(), Area.right() + 1 - Size.width()));
    const int Y = std::max(Area.top(), std::min(Frame.top(), Area.bottom() + 1 - Size.height()));
    return {QPoint(X, Y), Size};
}

QMargins WindowFrameMargins(const QWidget *Window) {
    if (HasFrame(Window))
        return RealFrame(Window);
    for (const QWidget *Other : QApplication::topLevelWidgets())
        if (Other != Window && IsFitted(Other) && HasFrame(Other))
            return RealFrame(Other);
    return {2, 30, 2, 2};
}

void FitOnScreen(QWidget *Window) {
    const QScreen *Screen = ScreenOf(Window);
    if (!Screen || Window->isMaximized() || Window->isFullScreen())
        return;
    const QMargins Margins = WindowFrameMargins(Window);
    const QRect Frame = HasFrame(Window) ? Window->frameGeometry() : Window->geometry().marginsAdded(Margins);
    const QRect Fitted = FitFrameInto(Frame, Screen->availableGeometry());
    if (Fitted == Frame)
        return;
    const QSize Client = Fitted.size().shrunkBy(Margins).expandedTo(Window->minimumSize());
    if (Client != Window->size())
        Window->resize(Client);
    Window->move(Fitted.topLeft()); // a window's position is that of its frame
}

void InstallScreenFit() {
    static TScreenFitFilter *Filter = nullptr;
    if (!Filter) {
        Filter = new TScreenFitFilter(qApp);
        qApp->installEventFilter(Filter);
    }
}
