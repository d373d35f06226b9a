#include "ui/preferences/AboutPage.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace fadewell {
namespace {

constexpr int iconSize = 72;

// The window icon the application set; a drawn speaker when it set none.
QPixmap applicationIcon(qreal ratio) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon.pixmap(QSize(iconSize, iconSize), ratio);
    QPixmap pixmap(QSize(iconSize, iconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2c, 0x3e, 0x50));
    painter.drawRoundedRect(QRectF(2, 2, iconSize - 4, iconSize - 4), 16, 16);
    painter.setBrush(QColor(0x2e, 0xcc, 0x71));
    QPainterPath speaker;
    speaker.moveTo(16, 29);
    speaker.lineTo(25, 29);
    speaker.lineTo(37, 18);
    speaker.lineTo(37, 54);
    speaker.lineTo(25, 43);
    speaker.lineTo(16, 43);
    speaker.closeSubpath();
    painter.drawPath(speaker);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x2e, 0xcc, 0x71), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(32, 24, 16, 24), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(30, 16, 28, 40), -50 * 16, 100 * 16);
    return pixmap;
}

}  // namespace

AboutPage::AboutPage(ControlBinder& binder, QWidget* parent) : QWidget(parent) {
    setObjectName("About");

    auto* logo = new QLabel(this);
    logo->setObjectName("logo");
    logo->setPixmap(applicationIcon(devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName("Fadewell icon");

    auto* name = new QLabel("Fadewell", this);
    name->setObjectName("name");
    QFont title = name->font();
    title.setPointSizeF(title.pointSizeF() * 2.0);
    title.setBold(true);
    name->setFont(title);
    name->setAlignment(Qt::AlignCenter);

    auto* version =
        new QLabel("Version: " + QString::fromStdString(binder.controls().version()), this);
    version->setObjectName("version");
    version->setAlignment(Qt::AlignCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* page = new QVBoxLayout(this);
    page->addStretch();
    page->addWidget(logo);
    page->addWidget(name);
    page->addWidget(version);
    page->addStretch();
}

}  // namespace fadewell
