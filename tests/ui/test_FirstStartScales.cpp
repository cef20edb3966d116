// Every window, opened for the first time in a fresh folder, lies inside the
// available screen with its frame. ctest runs this file on a 1920x1080 screen
// at the scales 1.0, 1.25, 1.5 and 2.0 and on a 1366x768 screen; the screen
// comes from the platform, so the windows see what they see on such a machine.
#include "EngineRig.h"
#include "Lanx1.h"
#include "RecordingMessages.h"
#include "UiTestSupport.h"
#include "fAbout.h"
#include "fCertificateImport.h"
#include "fDeviceScan.h"
#include "fExchangeStatistics.h"
#include "fGraph.h"
#include "fLanx1.h"
#include "fLanx1Par.h"
#include "fMain.h"
#include "fMqttSettings.h"
#include "fSelectCMD.h"
#include "fTaraEditor.h"
#include "fTransmitterSetup.h"
#include "uLanx1Instance.h"
#include "uLanx1Windows.h"
#include "uParamStr.h"
#include "uScreenFit.h"
#include "uTextFile.h"
#include "uWindows.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Describe(const QRect &R) {
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

// The frame as the window manager will draw it: the real one where the platform
// tells it, else a title bar and borders around the client area.
QRect FrameOf(const QWidget *W) {
    return W->frameGeometry() != W->geometry() ? W->frameGeometry()
                                               : W->geometry().marginsAdded(WindowFrameMargins(W));
}

void ExpectInside(const QWidget *W, const char *Name) {
    ASSERT_NE(W, nullptr) << Name;
    QCoreApplication::processEvents();
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect Frame = FrameOf(W);
    EXPECT_TRUE(W->isVisible()) << Name;
    EXPECT_TRUE(Area.contains(Frame)) << Name << " at " << Describe(Frame).toStdString() << " on "
                                      << Describe(Area).toStdString();
    // Nothing is cut: the window is no smaller than its layout needs.
    if (W->layout()) {
        EXPECT_TRUE(W->size().expandedTo(W->minimumSizeHint()) == W->size())
            << Name << " " << W->width() << "x" << W->height() << " needs " << W->minimumSizeHint().width() << "x"
            << W->minimumSizeHint().height();
    }
}

} // namespace

TEST(FirstStartScales, EveryWindowOpensInsideTheScreen) {
    const QSize Screen = QGuiApplication::primaryScreen()->size();
    SCOPED_TRACE(testing::Message() << Screen.width() << "x" << Screen.height() << " at scale "
                                    << QGuiApplication::primaryScreen()->devicePixelRatio());
    InstallScreenFit();
    TRecordingMessages Messages;
    SetFullMode(false);
    WindowHooks() = TWindowHooks();
    TEngineRig Rig;
    RegisterLanx1Windows();
    RegisterTaraEditor();
    RegisterGraphWindow();
    {
        TFormMain Main;
        Main.show();
        ASSERT_TRUE(WaitFor([&] { return Main.isVisible() && FormLanx1 && FormLanx1Par && FormSelectCMD; }));
        ExpectInside(&Main, "main");
        ExpectInside(FormLanx1, "readings");
        ExpectInside(FormLanx1Par, "parameters");
        ExpectInside(FormSelectCMD, "commands");
        // The first-start layout: where they can stand side by side (from 1280
        // pixels across), none covers another.
        const QWidget *Row[] = {&Main, FormLanx1, FormLanx1Par, FormSelectCMD};
        const bool Room = QGuiApplication::primaryScreen()->availableGeometry().width() >= 1280;
        for (int i = 0; Room && i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                EXPECT_FALSE(FrameOf(Row[i]).intersects(FrameOf(Row[j]))) << i << " covers " << j;

        Main.actExchangeStatistics->trigger();
        ExpectInside(TFormExchangeStatistics::Instance(), "exchange statistics");
        if (QWidget *W = TFormExchangeStatistics::Instance())
            W->close();
        {
            TFormDeviceScan Scan(TScanOptions{}, &Main);
            Scan.show();
            ExpectInside(&Scan, "device search");
        }
        {
            TFormMqttSettings Mqtt(TMqttSettings{}, &Main);
            Mqtt.show();
            ExpectInside(&Mqtt, "MQTT settings");
        }
        {
            TFormTransmitterSetup Port(TPortSettings{}, &Main);
            Port.show();
            ExpectInside(&Port, "port");
        }
        {
            TFormAbout About(&Main);
            About.show();
            ExpectInside(&About, "about");
        }
        ShowTaraEditor();
        ExpectInside(FormTaraEditor, "table editor");
        if (FormTaraEditor) {
            const QString Csv = Rig.Folder().File(QStringLiteral("cert.csv"));
            QString Text = QStringLiteral("Уровень, мм;Объем, л\r\n");
            for (int i = 0; i <= 50; ++i)
                Text += QStringLiteral("%1;%2\r\n").arg(i * 10).arg(i * i * 3);
            WriteAll(Csv, Text.toUtf8());
            {
                TFormCertificateImport Import(Csv, FormTaraEditor);
                Import.show();
                ExpectInside(&Import, "certificate import");
            }
            FormTaraEditor->close();
        }
        {
            TFormGraph Graph;
            Graph.Open(QStringLiteral("aLevel"), &Lanx1->Level, QStringLiteral("График уровня"), Now() - 1.0 / 24,
                       Now());
            Graph.show();
            ExpectInside(&Graph, "graph");
        }
        DestroyLanx1Windows();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WindowHooks() = TWindowHooks();
}
