#include "fTransmitterSetup.h"
#include "uInputLayout.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

Q_LOGGING_CATEGORY(lcTransmitterSetup, "lanx1.transmitter.setup")

namespace {
const QString kCustom = QStringLiteral("Custom");
constexpr int kMaxCustomBaudRate = 10000000;

// What the lists show for the values ComPort.ini keeps; values not named here
// (the speeds, the data bits) show as they are written.
QString Shown(const QString &Value) {
    static const QHash<QString, QString> Names{
        {QStringLiteral("Custom"), QStringLiteral("Своя")},   {QStringLiteral("None"), QStringLiteral("Нет")},
        {QStringLiteral("Odd"), QStringLiteral("Нечёт")},     {QStringLiteral("Even"), QStringLiteral("Чёт")},
        {QStringLiteral("Mark"), QStringLiteral("Маркер")},   {QStringLiteral("Space"), QStringLiteral("Пробел")},
        {QStringLiteral("Hardware"), QStringLiteral("Аппаратное")},
        {QStringLiteral("Software"), QStringLiteral("Программное (XON/XOFF)")},
        {QStringLiteral("1.5"), QLocale().toString(1.5)}};
    return Names.value(Value, Value);
}

// The flow control "Custom" is the line's own handshake lines, not a speed.
QString ShownFlowControl(const QString &Value) {
    return Value == kCustom ? QStringLiteral("Своё") : Shown(Value);
}

} // namespace

TFormTransmitterSetup::TFormTransmitterSetup(const TPortSettings &Settings, QWidget *Parent)
    : QDialog(Parent), FSettings(Settings) {
    setObjectName(QStringLiteral("FormTransmitterSetup"));
    setWindowTitle(QStringLiteral("Настройка СОМ-порта"));
    FSettings.Normalize();

    cmbPort = new QComboBox(this);
    cmbPort->setObjectName(QStringLiteral("cmbPort"));
    cmbPort->setEditable(true);
    cmbPort->setInsertPolicy(QComboBox::NoInsert);
    for (const QSerialPortInfo &Info : QSerialPortInfo::availablePorts())
        cmbPort->addItem(Info.systemLocation());
    cmbPort->setCurrentText(FSettings.Port); // kept even when the port is not present now

    cmbBaudRate = NewList(QStringLiteral("cmbBaudRate"), TPortSettings::BaudRateTexts(), FSettings.BaudRate);
    speCustomBaudRate = new QSpinBox(this);
    speCustomBaudRate->setObjectName(QStringLiteral("speCustomBaudRate"));
    speCustomBaudRate->setRange(1, kMaxCustomBaudRate);
    speCustomBaudRate->setValue(FSettings.CustomBaudRate);
    cmbDataBits = NewList(QStringLiteral("cmbDataBits"), TPortSettings::DataBitsTexts(), FSettings.DataBits);
    cmbStopBits = NewList(QStringLiteral("cmbStopBits"), TPortSettings::StopBitsTexts(), FSettings.StopBits);
    cmbParity = NewList(QStringLiteral("cmbParity"), TPortSettings::ParityTexts(), FSettings.Parity);
    cmbFlowControl =
        NewList(QStringLiteral("cmbFlowControl"), TPortSettings::FlowControlTexts(), FSettings.FlowControl);
    for (int i = 0; i < cmbFlowControl->count(); ++i)
        cmbFlowControl->setItemText(i, ShownFlowControl(cmbFlowControl->itemData(i).toString()));

    auto *Form = new QFormLayout;
    Form->addRow(QStringLiteral("Порт:"), cmbPort);
    Form->addRow(QStringLiteral("Скорость, бит/с:"), cmbBaudRate);
    Form->addRow(QStringLiteral("Своя скорость, бит/с:"), speCustomBaudRate);
    Form->addRow(QStringLiteral("Биты данных:"), cmbDataBits);
    Form->addRow(QStringLiteral("Стоповые биты:"), cmbStopBits);
    Form->addRow(QStringLiteral("Четность:"), cmbParity);
    Form->addRow(QStringLiteral("Управление потоком:"), cmbFlowControl);

    QBoxLayout *Buttons = DialogButtonRow(this, btnOK, btnCancel);

    auto *Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addLayout(Buttons);
    Layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmbBaudRate, &QComboBox::currentIndexChanged, this, &TFormTransmitterSetup::UpdateCustomBaudRate);
    UpdateCustomBaudRate();
}

QComboBox *TFormTransmitterSetup::NewList(const QString &Name, const QStringList &Items, const QString &Current) {
    auto *List = new QComboBox(this);
    List->setObjectName(Name);
    for (const QString &Value : Items)
        List->addItem(Shown(Value), Value); // the value stays what the file keeps
    List->setCurrentIndex(std::max(0, static_cast<int>(Items.indexOf(Current))));
    return List;
}

void TFormTransmitterSetup::UpdateCustomBaudRate() {
    speCustomBaudRate->setEnabled(cmbBaudRate->currentData().toString() == kCustom);
}

TPortSettings TFormTransmitterSetup::Settings() const {
    TPortSettings S = FSettings;
    const QString Port = cmbPort->currentText().trimmed();
    if (!Port.isEmpty()) // an emptied field keeps the port there was
        S.Port = Port;
    S.BaudRate = cmbBaudRate->currentData().toString();
    S.CustomBaudRate = speCustomBaudRate->value();
    S.DataBits = cmbDataBits->currentData().toString();
    S.StopBits = cmbStopBits->currentData().toString();
    S.Parity = cmbParity->currentData().toString();
    S.FlowControl = cmbFlowControl->currentData().toString();
    return S;
}

bool ShowTransmitterSetup(TTransmitter &Transmitter, QWidget *Parent) {
    try {
        TFormTransmitterSetup Form(Transmitter.GetSettings(), Parent);
        if (Form.exec() == QDialog::Accepted && !Transmitter.SetSettings(Form.Settings()))
            qCWarning(lcTransmitterSetup) << "the open port refused the new settings";
        return true;
    } catch (const std::exception &E) {
        qCWarning(lcTransmitterSetup) << "settings dialog:" << E.what();
    } catch (...) {
        qCWarning(lcTransmitterSetup) << "settings dialog failed";
    }
    return false;
}
