#include "uPrintPreviewZoom.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QToolBar>
#include <cmath>

namespace {

// The factors Qt's box offers, in per cent.
constexpr double kFactors[] = {12.5, 25, 50, 75, 100, 125, 150, 200, 400, 800};

QString PercentText(double Percent, int Decimals) {
    return QLocale().toString(Percent, 'f', Decimals) + QStringLiteral("\u00A0%");
}

// The factor written by Qt ("51.9%"), or NaN.
double FromQt(QString Text) {
    bool Ok = false;
    const double V = Text.remove(u'%').trimmed().toDouble(&Ok);
    return Ok ? V : std::nan("");
}

// The factor as a user types it: with the locale's decimal separator or a
// point, with or without the per cent sign.
double FromUser(QString Text) {
    Text.remove(u'%').remove(QChar(0x00A0)).remove(u' ');
    bool Ok = false;
    double V = QLocale().toDouble(Text, &Ok);
    if (!Ok)
        V = Text.replace(u',', u'.').toDouble(&Ok);
    return Ok ? V : std::nan("");
}

} // namespace

bool LocalizePrintPreviewZoom(QPrintPreviewDialog *Dialog) {
    auto *Bar = Dialog->findChild<QToolBar *>();
    QComboBox *QtBox = nullptr;
    for (QComboBox *Box : Dialog->findChildren<QComboBox *>())
        if (Box->isEditable() && Box->lineEdit())
            QtBox = Box;
    if (!Bar || !QtBox)
        return false;
    QAction *QtAction = nullptr;
    for (QAction *A : Bar->actions())
        if (Bar->widgetForAction(A) == QtBox)
            QtAction = A;
    if (!QtAction)
        return false;

    auto *Box = new QComboBox(Bar);
    Box->setObjectName(QStringLiteral("ZoomFactor"));
    Box->setEditable(true);
    Box->setInsertPolicy(QComboBox::NoInsert);
    Box->setMinimumContentsLength(8);
    Box->setToolTip(QtBox->toolTip());
    for (double F : kFactors)
        Box->addItem(PercentText(F, F == std::floor(F) ? 0 : 1), F);
    Bar->insertWidget(QtAction, Box);
    QtAction->setVisible(false);

    QLineEdit *QtEdit = QtBox->lineEdit();
    // What the preview shows, unless the user is typing over it.
    const auto Show = [Box, QtEdit](bool Typed = false) {
        const double V = FromQt(QtEdit->text());
        if (!std::isnan(V) && (Typed || !Box->lineEdit()->hasFocus()))
            Box->lineEdit()->setText(PercentText(V, 1));
    };
    // Qt's box stays the one that drives the preview: a factor chosen here is
    // handed to it as Qt writes it.
    const auto Apply = [Box, QtEdit, Show](double V) {
        if (!std::isnan(V) && V > 0) {
            QtEdit->setText(QString::number(V, 'f', 1) + u'%');
            emit QtEdit->editingFinished();
        }
        Show(true);
    };
    QObject::connect(QtEdit, &QLineEdit::textChanged, Box, [Show] { Show(); });
    QObject::connect(Box, &QComboBox::activated, Box, [Box, Apply](int Index) {
        Apply(Box->itemData(Index).toDouble());
    });
    QObject::connect(Box->lineEdit(), &QLineEdit::returnPressed, Box, [Box, Apply] {
        Apply(FromUser(Box->lineEdit()->text()));
    });
    QObject::connect(Box->lineEdit(), &QLineEdit::editingFinished, Box, [Show] { Show(true); });
    Show();
    return true;
}
