// The installer's dialogs as built from the resource table: pixel geometry of
// every control, captions, first visibility, artwork, and what buttons, the
// close box and Escape report. Saves a screenshot of every dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <vector>

#include "dialog_resources.h"
#include "installer_dialog.h"

namespace installer::ui {
namespace {

// The widget is rendered by Qt into a pixmap, so it need not be on a screen. The results of mkpath
// and save are not checked: the pictures are for looking at, and no test depends on them.
void saveScreenshot(QWidget& widget, const QString& name) {
    QDir().mkpath(SCREENSHOT_DIR);
    widget.grab().save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name));
}

// With this font a dialog unit is 6/4 pixel across and 13/8 pixel down. Each of the four numbers
// is converted on its own and rounded to the nearest, halves up: 74 units down are 120.25, so 120
// pixels, and 14 are 22.75, so 23.
TEST(DialogUnits, ConvertAsWindowsDoesForMsSansSerif8) {
    struct Case {
        DialogRect units;
        DialogRect pixels;
    };
    const Case cases[] = {
        {{202, 74, 50, 14}, {303, 120, 75, 23}},   // the standard button
        {{0, 0, 259, 95}, {0, 0, 389, 154}},       // 388.5 and 154.375 rounded
        {{0, 0, 259, 175}, {0, 0, 389, 284}},
        {{7, 9, 119, 80}, {11, 15, 179, 130}},     // 10.5 rounds up, 14.625 too
        {{11, 61, 135, 10}, {17, 99, 203, 16}},
    };
    for (const Case& c : cases) EXPECT_EQ(toPixels(c.units), c.pixels);
}

TEST(InstallerDialogs, EveryDialogIsBuiltFromItsTemplate) {
    ASSERT_EQ(dialogResources().size(), 7u);
    for (const DialogResource& resource : dialogResources()) {
        SCOPED_TRACE(resource.id);
        std::unique_ptr<InstallerDialog> dialog = InstallerDialog::create(resource.id);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle().toStdString(), resource.caption);
        EXPECT_EQ(dialog->size(), QSize(horizontalPixels(resource.width), verticalPixels(resource.height)));
        // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        EXPECT_FALSE(dialog->isModal());
        EXPECT_FALSE(dialog->windowIcon().isNull());
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        const QPoint offCentre = dialog->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 2);
        // A child widget counts as visible only while its window is shown, so this must come
        // before the visibility checks below.
        dialog->show();
        for (const ControlResource& control : resource.controls) {
            // Controls that carry kNoId cannot be told apart by id, so they are not looked up.
            if (control.id == kNoId) continue;
            SCOPED_TRACE(control.id);
            QWidget* widget = dialog->control(control.id);
            ASSERT_TRUE(widget);
            const DialogRect place = toPixels(control.place);
            EXPECT_EQ(widget->geometry(), QRect(place.x, place.y, place.width, place.height));
            EXPECT_EQ(widget->isVisible(), !(control.style & kHidden));
            // A check box is no QPushButton, so the cast lets just the push buttons through to the
            // caption and default checks.
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                EXPECT_EQ(button->text().toStdString(), control.text);
                EXPECT_EQ(button->isDefault(), control.kind == ControlKind::DefaultButton);
            }
        }
        saveScreenshot(*dialog, QStringLiteral("dialog%1").arg(resource.id));
    }
    EXPECT_FALSE(InstallerDialog::create(117));
}

TEST(InstallerDialogs, StartupDialogShowsBitmap103InItsPlace) {
    std::unique_ptr<InstallerDialog> dialog = InstallerDialog::create(kStartupDialog);
    const QImage bitmap = bitmapResource(kStartupBitmap).toImage();
    ASSERT_EQ(bitmap.size(), QSize(348, 85));
    const QImage shot = dialog->grab().toImage();
    // 232 by 52 units are 348 by 84.5 pixels, the latter rounded up to 85: exactly the bitmap's
    // size, so it is drawn unscaled and its pixels can be compared one to one.
    const DialogRect place = toPixels({14, 9, 232, 52});
    // Points near two opposite corners and in the middle, so that a shifted or stretched picture
    // is likely to show.
    for (const QPoint at : {QPoint(5, 5), QPoint(200, 40), QPoint(340, 80)}) {
        EXPECT_EQ(shot.pixelColor(place.x + at.x(), place.y + at.y()).rgb(), bitmap.pixelColor(at).rgb())
            << at.x() << "," << at.y();
    }
}

TEST(InstallerDialogs, ButtonsAndCloseBoxReportAndEscapeDoesNothing) {
    std::unique_ptr<InstallerDialog> dialog = InstallerDialog::create(kLicenseDialog);
    std::vector<int> commands;
    int closeBoxes = 0;
    dialog->onCommand = [&](int id) { commands.push_back(id); };
    dialog->onCloseBox = [&] { ++closeBoxes; };
    dialog->show();

    QTest::mouseClick(dialog->control(kButton1011), Qt::LeftButton);
    QTest::mouseClick(dialog->control(kButton1012), Qt::LeftButton);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // Return presses the default button, which is why the expected commands end with a second
    // kButton1011. Escape before it adds no entry.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // close() returns whether the widget really closed, so false means that the close event was
    // refused.
    EXPECT_FALSE(dialog->close());  // the close box: reported, the dialog stays
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(commands, (std::vector<int>{kButton1011, kButton1012, kButton1011}));
    EXPECT_EQ(closeBoxes, 1);
}

TEST(InstallerDialogs, AppendTextAddsLinesAndScrollsToTheTop) {
    std::unique_ptr<InstallerDialog> dialog = InstallerDialog::create(kReadmeDialog);
    auto* edit = dialog->control<QPlainTextEdit>(kTextBox);
    ASSERT_TRUE(edit);
    std::string text;
    // Sixty lines are meant to overflow the box, which the check of the scroll bar's maximum
    // confirms; without an overflow a scroll position of 0 would prove nothing.
    for (int i = 1; i <= 60; ++i) text += "Line " + std::to_string(i) + " of the readme.\r\n";
    dialog->show();
    appendText(edit, QString::fromStdString(text));
    appendText(edit, QStringLiteral("More.\r\n"));
    EXPECT_TRUE(edit->isReadOnly());
    // The edit control turns each carriage return and line feed into one line break, so
    // toPlainText gives bare line feeds.
    EXPECT_TRUE(edit->toPlainText().startsWith("Line 1 of the readme.\nLine 2 "));
    EXPECT_TRUE(edit->toPlainText().endsWith("Line 60 of the readme.\nMore.\n"));
    EXPECT_EQ(edit->verticalScrollBar()->value(), 0);
    EXPECT_GT(edit->verticalScrollBar()->maximum(), 0);
    saveScreenshot(*dialog, "dialog115-text");
}

}  // namespace
}  // namespace installer::ui
