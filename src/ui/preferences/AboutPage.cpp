/*
 * Builds the static About page: a centred icon, the name in a bold font twice the normal size, and
 * a selectable version line, with a stretch above and below so the group sits in the vertical
 * middle. The version is read once from the binder's Controls here and is not followed for later
 * changes.
 */
#include "ui/preferences/AboutPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/TrayIcon.h"

namespace fadewell {
namespace {

constexpr int iconSize = 72;

// Our application icon (the desktop theme's, else the one bundled in the resources).
QPixmap logoPixmap(qreal ratio) {
    // The pixmap is requested at the widget's device pixel ratio, so the 72 by 72 logical size
    // stays sharp on high-density screens.
    return applicationIcon().pixmap(QSize(iconSize, iconSize), ratio);
}

}  // namespace

AboutPage::AboutPage(ControlBinder& binder, QWidget* parent) : QWidget(parent) {
    setObjectName("About");

    auto* logo = new QLabel(this);
    logo->setObjectName("logo");
    logo->setPixmap(logoPixmap(devicePixelRatioF()));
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
