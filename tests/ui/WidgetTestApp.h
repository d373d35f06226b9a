#pragma once

#include <QApplication>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <filesystem>

#include "ui/Eventually.h"

namespace fadewell::test {

// One QApplication for a widget test program: the offscreen platform unless the test chose a
// display itself.
inline void ensureWidgetApplication(const char* programName) {
    if (QApplication::instance() != nullptr)
        return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[64];
    std::snprintf(name, sizeof name, "%s", programName);
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Where the tests leave their pictures (build/screenshots).
inline QString screenshotPath(const QString& fileName) {
    std::filesystem::create_directories(FADEWELL_SCREENSHOT_DIR);
    return QStringLiteral(FADEWELL_SCREENSHOT_DIR "/") + fileName;
}

}  // namespace fadewell::test
