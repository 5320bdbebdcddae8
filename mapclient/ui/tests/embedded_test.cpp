/*
 * Checks the start-up of the map client inside a host page, in process and with a fake page. A
 * page's parameters are parsed into popup flag, map size and button label. startEmbedded takes
 * over the page, publishes its addresses in the static values of Main, logs them to the console,
 * and returns a page area. That area holds a start button for a popup page, otherwise a panel made
 * and connected through the callbacks of the window struct. As Main is shared by the whole
 * process, tests that start the client use the Embedded fixture, which clears those values
 * afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/AppPreference.h"
#include "app/Main.h"
#include "app/WebPageHost.h"
#include "ui/EmbeddedStart.h"
#include "ui/PageArea.h"
#include "util/Console.h"

namespace {

// Serves parameters from a map in memory. An absent name gives nullopt, while a parameter present
// with an empty value gives an empty string, so tests can tell the two apart.
class FakePage : public WebPageHost {
public:
    std::map<std::string, std::string> parameters;
    std::optional<std::string> getParameter(const std::string& name) const override {
        const auto it = parameters.find(name);
        if (it == parameters.end()) return std::nullopt;
        return it->second;
    }
    std::string getDocumentBase() const override { return "http://maps.example/pages/japan.html"; }
    std::string getCodeBase() const override { return "http://maps.example/pages/client/"; }
    void showDocument(const std::string&) override {}
};

// The shared start-up values are reset after each test.
class Embedded : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    // The callback appends to lines, so lines must stay declared above console: members are built
    // in order and destroyed in reverse.
    mcutil::Console console{[this](std::string_view line) { lines.emplace_back(line); }};

    void TearDown() override {
        // Runs after the test body's locals are gone, so the page area is already destroyed when
        // the shared values are dropped.
        Main::prefer.reset();
        Main::Parent.reset();
        Main::Resources.reset();
        Main::HelpURL.reset();
        Main::app_path.clear();
        Main::document_base.clear();
        Main::code_base.clear();
        Main::FSP.clear();
    }
};

// RGB32 makes pixels opaque, so they compare equal to qRgb values, whose alpha is 255.
QImage shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Every pixel of the border is the frame's red; the pixels just inside are
// not.
void expectRedFrame(const QImage& image) {
    const QRgb red = qRgb(255, 0, 0);
    const int w = image.width(), h = image.height();
    // ASSERT leaves this helper at the first wrong pixel, so a missing frame gives one failure
    // instead of hundreds; the calling test still goes on.
    for (int x = 0; x < w; ++x) {
        ASSERT_EQ(image.pixel(x, 0), red) << x;
        ASSERT_EQ(image.pixel(x, h - 1), red) << x;
    }
    for (int y = 0; y < h; ++y) {
        ASSERT_EQ(image.pixel(0, y), red) << y;
        ASSERT_EQ(image.pixel(w - 1, y), red) << y;
    }
    // These two points touch all four sides diagonally, (1, 1) and, for 600 by 400, (598, 398),
    // and so pin the frame to one pixel there.
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(w - 2, h - 2), qRgb(255, 255, 255));
}

}  // namespace

TEST(EmbeddedParameters, PopupSizeAndLabel) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> parameters;
        bool popup;
        int width, height;
        const char* label;
    };
    // Width and height count only if both parse as integers; otherwise both stay at 600 by 400.
    // Once both parse, each is judged alone: 800 and -5 give 800 by 400. The value 4294967296 is
    // 2^32, which would wrap to 0 in 32 bits and give 600 by 500; the expected 600 by 400 shows it
    // is rejected as unparsable.
    const std::vector<Case> cases = {
        {"none", {}, false, 600, 400, "Start : Orvessa"},
        {"popup TRUE", {{"popup", "TRUE"}}, true, 600, 400, "Start : Orvessa"},
        {"popup true", {{"popup", "true"}}, true, 600, 400, "Start : Orvessa"},
        {"popup yes", {{"popup", "yes"}}, false, 600, 400, "Start : Orvessa"},
        {"popup with a blank", {{"popup", "true "}}, false, 600, 400, "Start : Orvessa"},
        {"MapWidth without MapHeight", {{"MapWidth", "800"}}, false, 600, 400, "Start : Orvessa"},
        {"both", {{"MapWidth", "800"}, {"MapHeight", "500"}}, false, 800, 500, "Start : Orvessa"},
        {"a signed width", {{"MapWidth", "+640"}, {"MapHeight", "480"}}, false, 640, 480, "Start : Orvessa"},
        {"the positive one of both", {{"MapWidth", "800"}, {"MapHeight", "-5"}}, false, 800, 400, "Start : Orvessa"},
        {"zeros", {{"MapWidth", "0"}, {"MapHeight", "0"}}, false, 600, 400, "Start : Orvessa"},
        {"a height that is no integer", {{"MapWidth", "800"}, {"MapHeight", "5.5"}}, false, 600, 400,
         "Start : Orvessa"},
        {"blanks around a number", {{"MapWidth", " 800"}, {"MapHeight", "500"}}, false, 600, 400, "Start : Orvessa"},
        {"past the integer range", {{"MapWidth", "4294967296"}, {"MapHeight", "500"}}, false, 600, 400,
         "Start : Orvessa"},
        {"an empty label", {{"ButtonLabel", ""}}, false, 600, 400, "Start : Orvessa"},
        {"a label", {{"ButtonLabel", "地図を開く"}}, false, 600, 400, "地図を開く"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePage page;
        page.parameters = c.parameters;
        const EmbeddedParameters p = EmbeddedParameters::read(page);
        EXPECT_EQ(p.popup, c.popup);
        EXPECT_EQ(p.mapWidth, c.width);
        EXPECT_EQ(p.mapHeight, c.height);
        EXPECT_EQ(p.buttonLabel, QString::fromUtf8(c.label));
    }
}

TEST_F(Embedded, SharedValuesAndConsoleLines) {
    auto page = std::make_unique<FakePage>();
    page->parameters = {{"popup", "TRUE"}, {"ButtonLabel", "Open the map"}};
    // Taken before the move empties the pointer, to prove below that Main::Parent holds this very
    // object.
    const WebPageHost* host = page.get();
    bool started = false;
    EmbeddedWindow window;
    window.startApplet = [&] { started = true; };
    const std::unique_ptr<PageArea> area = startEmbedded(std::move(page), console, window);

    EXPECT_TRUE(Main::IsEmbedded);
    EXPECT_EQ(Main::Parent.get(), host);
    EXPECT_EQ(Main::document_base, "http://maps.example/pages/japan.html");
    EXPECT_EQ(Main::code_base, "http://maps.example/pages/client/");
    // The document base up to its last slash, without that slash.
    EXPECT_EQ(Main::app_path, "http://maps.example/pages");
    EXPECT_EQ(Main::FSP, "/");
    ASSERT_TRUE(Main::Resources);
    ASSERT_TRUE(Main::prefer);

    // ASSERT, because the indexing below needs all seven lines.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], std::string(53, '-'));
    // Only the prefix is compared, as the rest depends on the machine.
    EXPECT_EQ(lines[1].rfind("OS = ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("VM = ", 0), 0u);
    EXPECT_EQ(lines[3], std::string(53, '-'));
    EXPECT_EQ(lines[4], "document base = http://maps.example/pages/japan.html");
    EXPECT_EQ(lines[5], "code base = http://maps.example/pages/client/");
    EXPECT_EQ(lines[6], "app_path = http://maps.example/pages");

    // The start button, labelled from the page; it starts the main window.
    ASSERT_NE(area->startButton(), nullptr);
    EXPECT_EQ(area->startButton()->text(), QStringLiteral("Open the map"));
    EXPECT_EQ(area->panel(), nullptr);
    area->show();
    QTest::mouseClick(area->startButton(), Qt::LeftButton);
    EXPECT_TRUE(started);
}

TEST_F(Embedded, ThePanelFillsAnAreaOfTheMapSize) {
    auto page = std::make_unique<FakePage>();
    page->parameters = {{"MapWidth", "320"}, {"MapHeight", "200"}, {"HelpURL", "http://maps.example/help.html"}};
    std::vector<std::string> steps;
    // Created without a parent; startEmbedded puts it into the area, which then deletes it, so the
    // test must not.
    QWidget* panel = new QWidget;
    panel->setAutoFillBackground(true);
    panel->setPalette(QPalette(Qt::darkGreen));
    EmbeddedWindow window;
    window.createPanel = [&] {
        steps.emplace_back("createPanel");
        return panel;
    };
    // Records what is visible at the moment of the call: the help address must already be
    // published and the panel already made when connect runs. The page names no layers, hence
    // "none".
    window.connect = [&] {
        steps.push_back("connect, help " + Main::HelpURL.value_or("none") + ", url1 " +
                        (Main::prefer->getURLList().empty() ? "none" : Main::prefer->getURLList().front()));
    };
    const std::unique_ptr<PageArea> area = startEmbedded(std::move(page), console, window);
    EXPECT_EQ(steps, (std::vector<std::string>{"createPanel", "connect, help http://maps.example/help.html, url1 none"}));
    EXPECT_EQ(area->startButton(), nullptr);
    EXPECT_EQ(area->panel(), panel);
    EXPECT_EQ(panel->parentWidget(), area.get());
    // The panel starts at the origin and covers the full area, leaving no margin for the frame.
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 320, 200));
    EXPECT_EQ(area->size(), QSize(320, 200));
}

TEST(PageArea, WhiteWithARedFrameAndTheButtonInside) {
    for (const char* label : {"Start : Orvessa", "地図を開く"}) {
        SCOPED_TRACE(label);
        PageArea area;
        area.showStartButton(QString::fromUtf8(label));
        area.show();
        const QImage image = shot(area);
        expectRedFrame(image);
        const QRect button = area.startButton()->geometry();
        EXPECT_EQ(button.topLeft(), QPoint(PageArea::BUTTON_MARGIN, PageArea::BUTTON_MARGIN));
        // The area takes its size from the button plus a margin on both sides, so a longer label
        // widens it.
        EXPECT_EQ(area.size(), button.size() + QSize(2 * PageArea::BUTTON_MARGIN, 2 * PageArea::BUTTON_MARGIN));
        // Halfway into the left margin, between frame and button, the background must show.
        EXPECT_EQ(image.pixel(PageArea::BUTTON_MARGIN / 2, area.height() / 2), qRgb(255, 255, 255));
        EXPECT_GE(button.width(), area.startButton()->fontMetrics().horizontalAdvance(QString::fromUtf8(label)))
            << "the label fits";
        // The label's first byte picks the file name: 'S' for the English one, anything else for
        // the Japanese one.
        image.save(QDir(QStringLiteral(UI_TEST_OUTPUT)).filePath(QStringLiteral("page-area-%1.png").arg(label[0] == 'S' ? "en" : "ja")));
    }
    // Without a button or panel: the empty area of the map size.
    PageArea empty;
    empty.resize(600, 400);
    empty.show();
    expectRedFrame(shot(empty));
}

TEST_F(Embedded, TheHostPageFromAFile) {
    const QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("page.html")).toStdString();
    // The temporary stream closes at the end of this statement, so the page is fully written
    // before it is read.
    std::ofstream(path) << "<html><body><object type=\"application/x-orvessa\" width=\"600\" height=\"400\">"
                           "<param name=\"popup\" value=\"TRUE\"><param name=\"MapWidth\" value=\"800\">"
                           "</object></body></html>";
    // With popup set the button takes the panel's place, so the window's callbacks can stay unset.
    const std::unique_ptr<PageArea> area = startEmbeddedPage(path, console, {});
    EXPECT_NE(area->startButton(), nullptr);
    EXPECT_EQ(area->startButton()->text(), QStringLiteral("Start : Orvessa"));
    EXPECT_EQ(Main::document_base, "file://" + path);
    EXPECT_EQ(Main::app_path, "file://" + dir.path().toStdString());
    EXPECT_THROW(startEmbeddedPage(path + ".missing", console, {}), std::exception);
}
