/*
 * Builds the plugins preference page as a two-view stack: a notice with a refresh button, and the
 * arranger with counts, a coloured status, an error line, a refusal line and four arrange buttons.
 * Every button calls into Controls (scanPlugins, arrangeAAXPlugins, arrangeLogicPlugins). redraw
 * reads one PluginsView snapshot from controls_ and pushes it into every widget, including which
 * view is shown. redraw runs when the binder reports a plugins change and right after each arrange
 * call. Count rows are made lazily and cached in countLabels_, keyed by their label text.
 */
#include "ui/preferences/PluginsPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "ui/preferences/PageParts.h"

namespace fadewell {

using namespace page_parts;
using What = ControlsChange::What;

namespace {

// Labels that file a count under the "Plugins:" form; any other reported label lands under
// "Folders:". The match is an exact text comparison.
constexpr std::array<const char*, 3> pluginCountLabels{
    "Total Plugins:", "Available Plugins:", "Unavailable Plugins:"};

// Maps the colour name from the snapshot to a fixed colour; any name other than the two tested
// ones gets the last colour.
QColor statusColour(const std::string& name) {
    if (name == "green")
        return {0x1e, 0x84, 0x49};
    if (name == "orange")
        return {0xd3, 0x54, 0x00};
    return {0xc0, 0x39, 0x2b};
}

// Both rows have buttons with the same visible text, so the row name goes into the accessible
// description to tell them apart. autoDefault is off so Enter elsewhere on the page never presses
// one.
QPushButton* button(const QString& text, const QString& objectName, const QString& row,
                    QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    b->setAccessibleDescription(row);
    return b;
}

}  // namespace

// views_ is initialised before notice_ and arranger_, and arranger_ before the labels and buttons
// parented to it, because members initialise in header declaration order; reordering the header
// would hand them a not-yet-built parent.
PluginsPage::PluginsPage(ControlBinder& binder, QWidget* parent)
    : QWidget(parent),
      controls_(binder.controls()),
      views_(new QStackedWidget(this)),
      notice_(new QWidget(views_)),
      arranger_(new QWidget(views_)),
      pluginCounts_(compactForm()),
      folderCounts_(compactForm()),
      status_(new QLabel(arranger_)),
      error_(new QLabel(arranger_)),
      refusal_(new QLabel(arranger_)),
      aaxArrange_(button("Arrange", "aaxArrange", "AAX", arranger_)),
      aaxPutBack_(button("Put All Back", "aaxPutBack", "AAX", arranger_)),
      logicArrange_(button("Arrange", "logicArrange", "Logic Pro", arranger_)),
      logicPutBack_(button("Put All Back", "logicPutBack", "Logic Pro", arranger_)) {
    setObjectName("Plugins");

    // ---- without a DSP device ----
    notice_->setObjectName("notice");
    auto* noticeText =
        new QLabel("This feature is only available when a UA Device is connected", notice_);
    auto* noticeRefresh = new QToolButton(notice_);
    noticeRefresh->setObjectName("noticeRefresh");
    noticeRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    noticeRefresh->setAccessibleName("Refresh");
    noticeRefresh->setToolTip("Refresh");
    // The lambda ignores anything scanPlugins returns; the page changes only when redraw runs.
    connect(noticeRefresh, &QToolButton::clicked, this, [this] { controls_.scanPlugins(); });
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->addStretch();
    noticeRow->addWidget(noticeText);
    noticeRow->addWidget(noticeRefresh);
    noticeRow->addStretch();

    // ---- the arranger ----
    arranger_->setObjectName("arranger");
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(2);
    titleRow->addWidget(heading("Plugins Arranger", arranger_));
    titleRow->addWidget(helpButton(
        "Help: Plugins Arranger",
        "Pro Tools and Logic Pro list every installed UAD plug-in, also those you cannot use.\n"
        "\"Arrange\" moves the AAX bundles of unavailable plug-ins to the \"Plug-Ins (Unused)\"\n"
        "folder (Pro Tools must not be running) or unticks them in Logic Pro's Plug-in\n"
        "Manager; \"Put All Back\" undoes it. Rescan after connecting a device or changing\n"
        "licences.",
        arranger_));
    titleRow->addStretch();

    auto* counts = new QHBoxLayout;
    counts->setSpacing(24);
    pluginCounts_->addRow(groupHeading("Plugins:", arranger_));
    folderCounts_->addRow(groupHeading("Folders:", arranger_));
    counts->addLayout(pluginCounts_);
    counts->addLayout(folderCounts_);
    counts->addStretch();

    status_->setObjectName("status");
    error_->setObjectName("error");
    error_->setWordWrap(true);
    refusal_->setObjectName("refusal");
    refusal_->setWordWrap(true);
    auto* rescan = new QPushButton("Rescan", arranger_);
    rescan->setObjectName("rescan");
    rescan->setAutoDefault(false);
    // The old refusal is cleared first, so an arrange failure does not stay on screen across a new
    // scan.
    connect(rescan, &QPushButton::clicked, this, [this] {
        refusal_->clear();
        controls_.scanPlugins();
    });
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(status_);
    statusRow->addStretch();
    statusRow->addWidget(rescan);

    auto* rows = new QGridLayout;
    rows->setVerticalSpacing(3);
    rows->addWidget(new QLabel("AAX", arranger_), 0, 0);
    rows->addWidget(aaxArrange_, 0, 1);
    rows->addWidget(aaxPutBack_, 0, 2);
    rows->addWidget(new QLabel("Logic Pro", arranger_), 1, 0);
    rows->addWidget(logicArrange_, 1, 1);
    rows->addWidget(logicPutBack_, 1, 2);
    rows->setColumnStretch(3, 1);
    // true arranges and false puts back. The Result goes to arranged, which shows or clears the
    // refusal and redraws at once instead of waiting for a change notification.
    connect(aaxArrange_, &QPushButton::clicked, this,
            [this] { arranged(controls_.arrangeAAXPlugins(true)); });
    connect(aaxPutBack_, &QPushButton::clicked, this,
            [this] { arranged(controls_.arrangeAAXPlugins(false)); });
    connect(logicArrange_, &QPushButton::clicked, this,
            [this] { arranged(controls_.arrangeLogicPlugins(true)); });
    connect(logicPutBack_, &QPushButton::clicked, this,
            [this] { arranged(controls_.arrangeLogicPlugins(false)); });

    // Top to bottom: title, counts, status with Rescan, error, the two button rows, refusal; the
    // final stretch keeps them packed at the top.
    auto* arrangerLayout = new QVBoxLayout(arranger_);
    arrangerLayout->setContentsMargins(0, 0, 0, 0);
    arrangerLayout->setSpacing(4);
    arrangerLayout->addLayout(titleRow);
    arrangerLayout->addLayout(counts);
    arrangerLayout->addLayout(statusRow);
    arrangerLayout->addWidget(error_);
    arrangerLayout->addLayout(rows);
    arrangerLayout->addWidget(refusal_);
    arrangerLayout->addStretch();

    // The stack order does not matter for selection, because redraw picks the view with
    // setCurrentWidget.
    views_->addWidget(notice_);
    views_->addWidget(arranger_);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 6, 10, 6);
    page->addWidget(views_);

    // The constructor never calls redraw itself, so the widgets keep their empty state until the
    // binder first calls it.
    binder.follow({What::plugins, {}}, this, [this] { redraw(); });
}

void PluginsPage::redraw() {
    const PluginsView view = controls_.plugins();
    views_->setCurrentWidget(view.hardwareAvailable ? arranger_ : notice_);

    // Example: the first snapshot carrying ("Total Plugins:", 12) adds a row under "Plugins:" with
    // a label named "count:Total Plugins:" showing 12; later snapshots only change that text. A
    // label that stops being reported keeps its row and last number.
    for (const auto& [label, count] : view.counts) {
        const QString text = QString::fromStdString(label);
        // operator[] inserts a null pointer for a new key, and since number is a reference into
        // the hash, assigning it stores the new label there.
        QLabel*& number = countLabels_[text];
        if (number == nullptr) {
            // Rows are made once, the first time a count is reported, and then only updated.
            number = new QLabel(arranger_);
            number->setObjectName("count:" + text);
            const bool aboutPlugins = std::find(pluginCountLabels.begin(), pluginCountLabels.end(),
                                                label) != pluginCountLabels.end();
            (aboutPlugins ? pluginCounts_ : folderCounts_)
                ->addRow(new QLabel(text, arranger_), number);
        }
        number->setText(QString::number(count));
    }

    // One palette, copied from status_, colours both status_ and error_, so the error reads in the
    // status colour.
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText, statusColour(view.statusColour));
    status_->setPalette(palette);
    error_->setPalette(palette);
    status_->setText(QString::fromStdString(view.statusText));
    error_->setText(QString::fromStdString(view.errorDescription));
    // Hidden when empty so the blank line takes no space in the layout.
    error_->setVisible(!view.errorDescription.empty());

    // All four buttons follow the single canArrange flag; there is no per-row enabling.
    for (QPushButton* b : {aaxArrange_, aaxPutBack_, logicArrange_, logicPutBack_})
        b->setEnabled(view.canArrange);
}

// On success the refusal is emptied, on failure it shows the error text; the redraw then picks up
// whatever the arrange call changed.
void PluginsPage::arranged(const Result<bool>& result) {
    refusal_->setText(result.ok() ? QString() : QString::fromStdString(result.error()));
    redraw();
}

}  // namespace fadewell
