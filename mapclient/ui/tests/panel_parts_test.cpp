// The parts of the main panel offscreen: image buttons, the progress bar,
// the message and information dialogs, and the program's arguments.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "base/ButtonClickHandler.h"
#include "render/LayerDataList.h"
#include "render/LayerManager.h"
#include "resources/ResourceBundle.h"
#include "ui/DialogInfo.h"
#include "ui/DialogMessage.h"
#include "ui/ImageButton.h"
#include "ui/MapClientStart.h"
#include "ui/PanelStatus.h"
#include "util/Mutex.h"

namespace {

// A fixed locale keeps the expected button texts and titles independent of the machine's language.
std::unique_ptr<ResourceBundle> english() {
    return ResourceBundle::forLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Records which button caused each click. clickSource has to be read inside OnClicked, because it
// is null again once the handler has returned.
class Clicks : public ButtonClickHandler {
  public:
    std::vector<ImageButton*> sources;
    void OnClicked(QMouseEvent*) override { sources.push_back(ImageButton::clickSource()); }
};

// A strip whose enabled row is red and disabled row blue.
QImage strip() {
    QImage image(812, 44, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Rows 0 to 21 stay red for the enabled icons, rows 22 to 43 turn blue for the disabled ones,
    // so one pixel tells which half was drawn.
    for (int y = 22; y < 44; ++y)
        for (int x = 0; x < 812; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

TEST(ImageButton, LooksAndClicks) {
    Clicks clicks;
    ImageButton button;
    button.setImage(&clicks, strip(), 24, 24, 44, 0, 1.5);
    button.show();
    ASSERT_EQ(button.size(), QSize(24, 24));
    // Grabs the button afresh on each call, so every check sees the look of that moment.
    const auto pixel = [&button](int x, int y) { return button.grab().toImage().pixel(x, y); };
    EXPECT_EQ(pixel(5, 5), qRgb(255, 0, 0)) << "enabled icon";
    EXPECT_EQ(pixel(0, 0), qRgb(198, 198, 198)) << "flat";

    // No real pointer moves over an offscreen widget, so the enter event is sent by hand.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.look(), ImageButton::Look::Raised);
    EXPECT_EQ(pixel(0, 0), qRgb(255, 255, 255)) << "raised: white top left";
    // Press and release are sent separately because the sunken look exists only between them.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button.look(), ImageButton::Look::Sunken);
    EXPECT_EQ(pixel(0, 0), qRgb(128, 128, 128)) << "sunken: grey top left";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(clicks.sources.size(), 1u);
    EXPECT_EQ(clicks.sources[0], &button) << "the handler learns which button";
    // The source is cleared after the handler, so it cannot be taken for the source of a later
    // call.
    EXPECT_EQ(ImageButton::clickSource(), nullptr);

    button.setEnabled(false);
    EXPECT_EQ(pixel(5, 5), qRgb(0, 0, 255)) << "disabled icon, 22 rows down";
    // The disabled crop passes the strip's bottom by two rows: the face
    // shows there, not black.
    EXPECT_EQ(pixel(5, 23), qRgb(198, 198, 198));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.sources.size(), 1u) << "a disabled button does not click";

    ImageButton bare;
    // A null image means no icon at all. The click must still reach the handler, which brings the
    // count from 1 to 2.
    bare.setImage(&clicks, QImage(), 24, 24, 0, 0, 1.5);
    bare.show();
    EXPECT_FALSE(bare.hasIcon());
    QTest::mouseClick(&bare, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.sources.size(), 2u) << "without icons it still works";
}

TEST(ProgressBar, ScrollCycleAndBlocks) {
    ProgressBar bar;
    bar.resize(98, 20);
    bar.startScroll();
    EXPECT_TRUE(bar.isAnimating());
    // The steps are made by hand, so the position is known without waiting for the animation.
    for (int i = 0; i < 3; ++i) bar.step();
    const QImage three = bar.grab().toImage();
    // Integer division: 98 / 20 gives cells 4 pixels wide, so the cells are sampled at x = 4, 8
    // and 12 and the empty one at 16.
    const int cell = 98 / 20;
    for (int i = 0; i < 3; ++i) {
        // Each cell is 8 darker than the one before: 152, 144, 136.
        const int grey = 152 - 8 * i;
        EXPECT_EQ(three.pixel(4 + i * cell, 10), qRgb(grey, grey, grey)) << "cell " << i;
    }
    EXPECT_EQ(three.pixel(4 + 3 * cell, 10), qRgb(198, 198, 198)) << "cell 3 empty";
    // Nineteen more steps bring the position from 3 to 22, which lies in the second half of the 40
    // step cycle.
    for (int i = 3; i < 22; ++i) bar.step();
    EXPECT_EQ(bar.position(), 22);
    // 98 - 4 - 4 = 90, a point in a cell at the right end, which carries the first shade again.
    const int right = 98 - 1 * cell - 4;
    EXPECT_EQ(bar.grab().toImage().pixel(right, 10), qRgb(152, 152, 152))
        << "second half fills from the right";
    for (int i = 22; i < 40; ++i) bar.step();
    EXPECT_EQ(bar.position(), 40);
    // Step 41 leads to 1, not 0, so the cycle runs from 1 to 40 and shows no empty bar in between.
    bar.step();
    EXPECT_EQ(bar.position(), 1) << "the cycle starts again";

    bar.setBlockMode();
    EXPECT_FALSE(bar.isAnimating());
    // Ten blocks are the full bar; the eleventh call empties it and does not count as a first
    // block.
    for (int i = 0; i < 10; ++i) bar.addBlock();
    EXPECT_EQ(bar.blockCount(), 10);
    bar.addBlock();
    EXPECT_EQ(bar.blockCount(), 0) << "after 10 it starts again at 0";
    bar.addBlock();
    EXPECT_EQ(bar.grab().toImage().pixel(5, 10), qRgb(0, 0, 0));
    bar.reset();
    EXPECT_EQ(bar.grab().toImage().pixel(5, 10), qRgb(198, 198, 198));
}

TEST(DialogMessage, ButtonsByTypeAndResults) {
    const auto bundle = english();
    // The labels include their padding blanks, and their order matters: the checks further down
    // pick buttons by index, 0 for OK and 1 for Cancel.
    struct Case {
        int type;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {ButtonClickHandler::DLG_ALERT, {"    OK    "}},
        {ButtonClickHandler::DLG_YESNO, {"  Yes  ", "    No    "}},
        {ButtonClickHandler::DLG_OKCANCEL, {"    OK    ", "   Cancel   "}},
    };
    for (const Case& c : cases) {
        DialogMessage dialog(*bundle);
        dialog.setParam(c.type, QStringLiteral("  Title  "), QStringLiteral("text"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Title"));
        std::vector<std::string> labels;
        for (QPushButton* b : dialog.buttons()) labels.push_back(b->text().toStdString());
        EXPECT_EQ(labels, c.labels) << c.type;
        EXPECT_EQ(dialog.width(), 450);
    }
    // The second button of OK/Cancel, and the close box.
    DialogMessage confirm(*bundle);
    confirm.setParam(ButtonClickHandler::DLG_OKCANCEL, QString(), QStringLiteral("sure?"));
    // exec blocks in an event loop of its own, so the click has to be queued before it; the timer
    // fires once that loop runs.
    QTimer::singleShot(0, &confirm, [&confirm] { confirm.buttons().at(1)->click(); });
    confirm.exec();
    EXPECT_EQ(confirm.getModalResult(), ButtonClickHandler::MODAL_CANCEL);
    // The same dialog is used three times, so each run must replace the result of the run before:
    // CANCEL, then OK, then CANCEL from closing the window.
    QTimer::singleShot(0, &confirm, [&confirm] { confirm.buttons().at(0)->click(); });
    confirm.exec();
    EXPECT_EQ(confirm.getModalResult(), ButtonClickHandler::MODAL_OK);
    QTimer::singleShot(0, &confirm, [&confirm] { confirm.close(); });
    confirm.exec();
    EXPECT_EQ(confirm.getModalResult(), ButtonClickHandler::MODAL_CANCEL);
}

TEST(DialogMessage, LinesAndHeight) {
    const auto bundle = english();
    DialogMessage one(*bundle);
    one.setParam(ButtonClickHandler::DLG_ALERT, QString(), QStringLiteral("one line"));
    EXPECT_EQ(one.canvas()->lines().size(), 1);
    const int singleHeight = one.height();

    // Lines stay narrower than the area less four font sizes; each line is
    // 24 pixels of height.
    const QString longText = QString(200, QLatin1Char('x'));
    const QFontMetrics metrics(one.canvas()->font());
    const QStringList lines = CanvasMessage::breakLines(longText, 450, metrics);
    ASSERT_GT(lines.size(), 1);
    // Joining the pieces gives the text back, so breaking a long line drops and adds no character.
    EXPECT_EQ(lines.join(QString()), longText);
    // The limit is 450 - 48 = 402 pixels, and a line must stay below it, not just reach it.
    for (const QString& l : lines) EXPECT_LT(metrics.horizontalAdvance(l), 450 - 48);
    // A newline in the text always ends a line and is itself not kept.
    EXPECT_EQ(CanvasMessage::breakLines(QStringLiteral("a\nb"), 450, metrics),
              QStringList({"a", "b"}));
    DialogMessage three(*bundle);
    three.setParam(ButtonClickHandler::DLG_ALERT, QString(), QStringLiteral("a\nb\nc"));
    // Two lines more than the single line dialog, so 48 pixels more.
    EXPECT_EQ(three.height() - singleHeight, 2 * 24);

    // A message longer than the screen: the dialog stays within the screen,
    // the text scrolls and OK stays inside the dialog.
    QStringList many;
    // At 24 pixels a line, 400 lines ask for 9600 pixels, far more than the screen has room for.
    for (int i = 0; i < 400; ++i) many << QStringLiteral("line %1").arg(i);
    DialogMessage huge(*bundle);
    huge.setParam(ButtonClickHandler::DLG_ALERT, QString(), many.join(QLatin1Char('\n')));
    huge.show();
    const int room = QApplication::primaryScreen()->availableGeometry().height();
    EXPECT_LE(huge.height(), room);
    EXPECT_GT(huge.scrollArea()->verticalScrollBar()->maximum(), 0) << "the text scrolls";
    QPushButton* ok = huge.buttons().at(0);
    // The button may sit in a nested widget, so its corner is first turned into dialog
    // coordinates.
    EXPECT_TRUE(huge.rect().contains(QRect(ok->mapTo(&huge, QPoint(0, 0)), ok->size())));
    huge.hide();
}

TEST(DialogInfo, CornersOfTheFirstMapLayer) {
    const auto bundle = english();
    LayerManager manager;
    {
        const mcutil::MutexLock held(manager.mutex());
        // Layer 0 gets corners of its own so that a dialog reading the wrong layer would show 2
        // and 1 instead of the values of layer 1.
        manager.addLayer(0, 0).layerTrans.getViewCoordinates() = Coordinates(1, 2, 3, 4);
        manager.addLayer(1, 1).layerTrans.getViewCoordinates() = Coordinates(135.5, 33.25, 140, 36);
    }
    DialogInfo info(*bundle, manager, nullptr);
    EXPECT_EQ(info.size(), QSize(407, 76));
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Information Dialog"));
    info.refresh();
    // The y value comes first: the corners 135.5, 33.25 are shown as "33.25, 135.5".
    EXPECT_EQ(info.bottomLeft(), QStringLiteral("33.25, 135.5"));
    EXPECT_EQ(info.topRight(), QStringLiteral("36.0, 140.0"));
    int closed = 0;
    info.onClose = [&closed] { ++closed; };
    auto* close = info.findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_EQ(close->geometry(), QRect(182, 50, 64, 21));
    close->click();
    EXPECT_EQ(closed, 1);
}

TEST(MapClientStart, Arguments) {
    using mapclientstart::parseArguments;
    EXPECT_TRUE(parseArguments({"-HELP"}).help);
    EXPECT_TRUE(parseArguments({"-?"}).help);
    EXPECT_TRUE(parseArguments({"-Help", "-PALM"}).help);
    EXPECT_FALSE(parseArguments({"-palm", "-x"}).help) << "others are ignored";
    // "--snapshot" takes the argument after it as its value. Of the two remaining names the first
    // becomes the request list and the second is ignored.
    const mapclientstart::Options o =
        parseArguments({"-palm", "--snapshot", "out.png", "a.mrl", "b.mrl"});
    EXPECT_EQ(o.snapshot, QStringLiteral("out.png"));
    EXPECT_EQ(o.requestList, QStringLiteral("a.mrl"));
    // An option that needs a value throws when it is the last argument.
    EXPECT_THROW(parseArguments({"--snapshot"}), std::invalid_argument);
    EXPECT_EQ(parseArguments({"--page", "host.html"}).page, QStringLiteral("host.html"));
    EXPECT_THROW(parseArguments({"--page"}), std::invalid_argument);

    std::ostringstream out;
    // The return value tells whether the arguments asked for information and the answer was
    // written; "--help" counts at any position.
    EXPECT_TRUE(mapclientstart::answerInformation({"x", "--help"}, out));
    EXPECT_NE(out.str().find("Usage: mapclient"), std::string::npos);
    std::ostringstream version;
    EXPECT_TRUE(mapclientstart::answerInformation({"--version"}, version));
    // rfind with start 0 can only match at the beginning, so this checks the prefix and leaves the
    // version open.
    EXPECT_EQ(version.str().rfind("mapclient ", 0), 0u);
    std::ostringstream none;
    EXPECT_FALSE(mapclientstart::answerInformation({"-help"}, none))
        << "the console help is the window's";
}

}  // namespace
