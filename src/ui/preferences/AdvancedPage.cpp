/*
 * Builds the Advanced page as two equal columns: one tick box per audio device on the left, and on
 * the right a picker of script examples showing the chosen script, its terminal command and a copy
 * button. The device rows follow the audioDevices topic through the binder and are redrawn from
 * Controls each time, while ticking a box writes straight back with setAudioDeviceChecked. The
 * examples are read once into examples_, and the picker's index selects into that vector, so both
 * must keep the same order.
 */
#include "ui/preferences/AdvancedPage.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "ui/preferences/PageParts.h"

namespace fadewell {

using namespace page_parts;
using What = ControlsChange::What;

namespace {
// How long the copy button reads copiedText() before going back to copyText(); a later click
// restarts the wait through copyGeneration_.
constexpr int copiedForMilliseconds = 1500;
}

AdvancedPage::AdvancedPage(ControlBinder& binder, QWidget* parent)
    : QWidget(parent),
      controls_(binder.controls()),
      deviceRows_(new QVBoxLayout),
      examplePicker_(new QComboBox(this)),
      exampleText_(new QLabel(this)),
      ctlText_(new QLabel(this)),
      copy_(new QPushButton(copyText(), this)) {
    setObjectName("Advanced");

    // ---- devices ----
    auto* devicesHeading = heading("Virtual Interfaces and Aggregate Devices", this);
    auto* explanation = new QLabel(
        "Select additional devices that include your UA Device (Usually Aggregate Audio "
        "Devices):",
        this);
    explanation->setWordWrap(true);
    auto* refresh = new QToolButton(this);
    refresh->setObjectName("refreshAllAudioDevices");
    refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh->setAccessibleName("Refresh devices");
    refresh->setToolTip("Refresh devices");
    refresh->setAutoRaise(true);
    // The click only calls Controls; the rows on this page change only through the audioDevices
    // topic followed below.
    connect(refresh, &QToolButton::clicked, this, [this] { controls_.refreshAllAudioDevices(); });
    auto* explanationRow = new QHBoxLayout;
    explanationRow->addWidget(explanation, 1);
    explanationRow->addWidget(refresh, 0, Qt::AlignTop);
    deviceRows_->setSpacing(1);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(devicesHeading);
    left->addLayout(explanationRow);
    left->addLayout(deviceRows_);
    left->addStretch();
    // follow calls redrawDevices at once, filling the first rows while devices_ is still empty;
    // the empty key follows every device announcement.
    binder.follow({What::audioDevices, {}}, this, [this] { redrawDevices(); });

    // ---- script examples ----
    auto* scriptsHeading = heading("Execute actions using AppleScript", this);
    scriptsHeading->setBuddy(examplePicker_);
    examplePicker_->setObjectName("focusedScript");
    examplePicker_->setAccessibleName(scriptsHeading->text());
    examplePicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    examplePicker_->setMinimumContentsLength(20);
    exampleText_->setObjectName("exampleText");
    exampleText_->setWordWrap(true);
    exampleText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ctlText_->setObjectName("ctlText");
    ctlText_->setWordWrap(true);
    ctlText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ctlText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ctlText_->setToolTip("The same command from a terminal (AppleScript does not exist here)");
    copy_->setObjectName("copyExample");
    copy_->setAutoDefault(false);
    copy_->setIcon(QIcon::fromTheme("edit-copy", style()->standardIcon(QStyle::SP_FileIcon)));
    connect(copy_, &QPushButton::clicked, this, &AdvancedPage::copyExample);
    // Connected before the items are added, so inserting the first item, which makes index 0
    // current, already calls showExample; the explicit call below also covers an empty list, where
    // index -1 clears both texts.
    connect(examplePicker_, &QComboBox::currentIndexChanged, this, &AdvancedPage::showExample);
    examples_ = controls_.scriptExamples();
    for (const ScriptExampleRow& row : examples_)
        examplePicker_->addItem(QString::fromStdString(row.title));
    showExample(examplePicker_->currentIndex());

    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(copy_);
    copyRow->addStretch();
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(scriptsHeading);
    right->addWidget(examplePicker_);
    right->addWidget(exampleText_);
    right->addWidget(ctlText_);
    right->addLayout(copyRow);
    right->addStretch();

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(10, 6, 10, 6);
    page->setSpacing(16);
    page->addLayout(left, 1);
    page->addLayout(right, 1);
}

void AdvancedPage::redrawDevices() {
    const std::vector<AudioDeviceRow> rows = controls_.audioDevices();
    // Boxes are kept only if the uids match position by position; any difference in count, order
    // or id rebuilds every box.
    bool sameDevices = rows.size() == devices_.size();
    for (std::size_t i = 0; sameDevices && i < rows.size(); ++i)
        sameDevices = rows[i].uid == devices_[i].uid;
    if (!sameDevices) {
        // Rebuilt only when the devices themselves change, so a tick keeps its focus.
        for (DeviceRow& row : devices_)
            delete row.box;
        devices_.clear();
        for (const AudioDeviceRow& row : rows) {
            auto* box = new QCheckBox(this);
            box->setObjectName("device:" + QString::fromStdString(row.uid));
            connect(box, &QCheckBox::toggled, this,
                    [this, uid = row.uid](bool on) { controls_.setAudioDeviceChecked(uid, on); });
            deviceRows_->addWidget(box);
            devices_.push_back({row.uid, box});
        }
    }
    // After a rebuild devices_ holds one box per row in the same order, so devices_[i] lines up
    // with rows[i]; the blocker stops setChecked from firing toggled and writing the value back to
    // Controls.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCheckBox* box = devices_[i].box;
        const QSignalBlocker quiet(box);
        box->setText(QString::fromStdString(rows[i].name));
        box->setChecked(rows[i].checked);
        box->setEnabled(rows[i].enabled);
    }
}

void AdvancedPage::showExample(int index) {
    // Index -1 (an empty picker) or one past the examples leaves both texts empty.
    if (index < 0 || static_cast<std::size_t>(index) >= examples_.size()) {
        exampleText_->clear();
        ctlText_->clear();
        return;
    }
    const ScriptExampleRow& row = examples_[static_cast<std::size_t>(index)];
    exampleText_->setText(QString::fromStdString(row.script));
    QString ctl = QString::fromStdString(row.ctlCommand);
    // Commands that already start with the tool name are shown unchanged; others get it prefixed,
    // so "mute" would show as "fadewell-ctl mute".
    if (!ctl.startsWith("fadewell-ctl"))
        ctl = "fadewell-ctl " + ctl;
    ctlText_->setText(ctl);
}

void AdvancedPage::copyExample() {
    QApplication::clipboard()->setText(exampleText_->text(), QClipboard::Clipboard);
    copy_->setText(copiedText());
    // Each click raises the generation; a timer left from an earlier click sees a newer number and
    // leaves the label alone, so two clicks 1 s apart keep "Copied!" until 1.5 s after the second.
    const int generation = ++copyGeneration_;
    QTimer::singleShot(copiedForMilliseconds, this, [this, generation] {
        if (generation == copyGeneration_)
            copy_->setText(copyText());
    });
}

}  // namespace fadewell
