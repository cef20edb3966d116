// The transducer reached through an Ethernet-serial converter: a real ser2net
// on 127.0.0.1 in front of the simulator's pseudo-terminal, passing the bytes
// through (RTU over TCP). The same exchanges as on the serial line, the same
// guards, and a converter that goes away handled like a pulled adapter.
#include "Lanx1.h"
#include "Ser2NetFixture.h"
#include "SimulatorFixture.h"
#include "TLanx1DeviceModel.h"
#include "TestEnvironment.h"
#include "uBDE.h"
#include "uDataCtrl.h"
#include "uLanx1Instance.h"
#include "uRequestDevices.h"
#include "uTransmitter.h"
#include "uWin1251.h"

#include <QDeadlineTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using TModel = TLanx1DeviceModel;

namespace {

// The polling engine on a port name of the network, in a fresh folder.
class TNetworkRig {
public:
    explicit TNetworkRig(bool Rfc2217 = false) : FNet(FSim.PortName()) {
        QString Error;
        FStarted = FNet.Start(&Error);
        EXPECT_TRUE(FStarted) << Error.toStdString();
        FPort = Rfc2217 ? FNet.Rfc2217Url() : FNet.TcpUrl();
        WriteAll(FFolder.File(QStringLiteral("INI/ComPort.ini")),
                 ToWin1251(QStringLiteral("[Transmitter]\r\nPort=%1\r\n").arg(FPort)));
        SetDbPath(FFolder.File(QStringLiteral("DATA")));
        CreateLanx1();
        PollSet.Clear();
        FEngine = std::make_unique<TRequestDevices>();
        RequestDevices = FEngine.get();
    }
    ~TNetworkRig() {
        RequestDevices = nullptr;
        FEngine.reset();
        DestroyLanx1();
        PollSet.Clear();
    }
    bool Started() const { return FStarted; }
    TRequestDevices &Engine() { return *FEngine; }
    TLanx1Simulator &Sim() { return FSim.Sim(); }
    TSer2Net &Net() { return FNet; }
    QString Port() const { return FPort; }

private:
    TTestFolder FFolder;
    TSimulatorFixture FSim;
    TSer2Net FNet;
    bool FStarted = false;
    QString FPort;
    std::unique_ptr<TRequestDevices> FEngine;
};

} // namespace

TEST(NetworkLine, EveryRequestKindIsAnsweredThroughRawTcp) {
    TNetworkRig Rig;
    ASSERT_TRUE(Rig.Started());
    ASSERT_TRUE(Rig.Engine().Transmitter->IsOpen()) << Rig.Port().toStdString();
    Rig.Sim().SetLevel(40.0);
    Rig.Sim().SetRegister(TModel::rgPlantNumber, 4321);
    Rig.Sim().SetRegister(TModel::rgKKalman, 7);
    Rig.Sim().SetFloat(TModel::rgValue20mA, 80.0f);
    for (int Kind = 0; Kind <= 14; ++Kind)
        EXPECT_EQ(Rig.Engine().ExecuteRequest(static_cast<std::uint8_t>(Kind)), 0) << "kind " << Kind;
    EXPECT_EQ(Lanx1->PlantNumber(), 4321);
    EXPECT_EQ(Lanx1->KKalman(), 7);
    EXPECT_DOUBLE_EQ(Lanx1->Value20mA(), 80.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Lanx1->Level.AsDouble()), 40.0f);
    // Writes arrive in the device's registers.
    Lanx1->SetKKalman(12);
    EXPECT_EQ(Rig.Engine().ExecuteRequest(rkWriteKKalman), 0);
    EXPECT_EQ(Rig.Sim().Register(TModel::rgKKalman), 12);
    const TExchangeCounts C = Rig.Engine().SettledStatistics();
    EXPECT_EQ(C.NoAnswer, 0u);
    EXPECT_EQ(C.Corrupt, 0u);
}

// ser2net stops under polling and starts again: the loss is said once, the
// link comes back by itself, and no value of a broken exchange is taken.
TEST(NetworkLine, AConverterRestartIsALostPortThatComesBack) {
    TNetworkRig Rig;
    ASSERT_TRUE(Rig.Started());
    TTransmitter &T = *Rig.Engine().Transmitter;
    ASSERT_TRUE(T.IsOpen());
    QStringList States;
    T.OnPortState = [&](TTransmitter *, bool Available, const QString &Port) {
        States << (Available ? QStringLiteral("back ") : QStringLiteral("lost ")) + Port;
    };
    Rig.Sim().SetLevel(25.0);
    PollSet.Include(rkReadAll);
    ASSERT_TRUE(Rig.Engine().PollCycle().Ok());
    EXPECT_FLOAT_EQ(static_cast<float>(Lanx1->Level.AsDouble()), 25.0f);

    Rig.Net().Stop();
    Rig.Sim().SetLevel(60.0);
    for (int i = 0; i < 3; ++i) {
        const TPollCycleResult R = Rig.Engine().PollCycle();
        ASSERT_EQ(R.Failed.size(), 1u) << i;
        EXPECT_EQ(R.Failed[0].Outcome, TExchangeOutcome::PortLost) << i;
        EXPECT_EQ(R.Failed[0].Text, QStringLiteral("Порт недоступен: ") + Rig.Port());
    }
    EXPECT_TRUE(T.IsLost());
    EXPECT_FLOAT_EQ(static_cast<float>(Lanx1->Level.AsDouble()), 25.0f) << "nothing taken from a broken exchange";

    QString Error;
    ASSERT_TRUE(Rig.Net().Start(&Error)) << Error.toStdString();
    bool Back = false;
    for (QDeadlineTimer Deadline(10000); !Back && !Deadline.hasExpired();) {
        Back = Rig.Engine().PollCycle().Ok();
        if (!Back)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(Back);
    EXPECT_EQ(States, (QStringList{"lost " + Rig.Port(), "back " + Rig.Port()}));
    EXPECT_FLOAT_EQ(static_cast<float>(Lanx1->Level.AsDouble()), 60.0f);
    EXPECT_EQ(Rig.Engine().SettledStatistics().NoAnswer, 0u);
}

// A converter that is not there: refused at once, said once, tried again at
// most once a second.
TEST(NetworkLine, ARefusedConnectionIsALostPort) {
    TTestFolder Folder;
    TTransmitter T;
    TPortSettings S = T.GetSettings();
    TSer2Net Unstarted(QStringLiteral("/dev/null"));
    S.Port = Unstarted.TcpUrl(); // a free port: nothing listens there
    T.SetSettings(S);
    QString Reason;
    EXPECT_FALSE(T.OpenQuietly(Reason));
    EXPECT_FALSE(Reason.isEmpty());
    EXPECT_FALSE(T.IsOpen());
}
