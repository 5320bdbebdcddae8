// Runs the mapclient-render program on small Shift_JIS fixtures and checks
// its exit codes, messages and a few pixels of the pictures it writes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <thread>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ZipFixture.h"

namespace {

const QString kData = QStringLiteral(RENDER_TEST_DATA);

struct Result {
    int exitCode = -1;
    QString err;
    QString out;
};

// Runs the tool as a script would, without a per-user runtime folder named.
// withoutDisplay asks for an X display that is not there.
Result runTool(const QStringList& args, bool withoutDisplay = false) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The map servers of the tests are on this machine.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        env.remove(QString::fromLatin1(name));
    }
    if (withoutDisplay) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MAPCLIENT_RENDER_EXE), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
}

QString data(const char* name) {
    return kData + QLatin1Char('/') + QLatin1String(name);
}

struct Pixel {
    int x;
    int y;
    QRgb colour;
};

class RenderToolTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString out() const { return dir.filePath(QStringLiteral("out.png")); }

    QImage render(const QStringList& args) {
        const Result r = runTool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QImage(out());
    }

    static void expectPixels(const QImage& image, std::initializer_list<Pixel> pixels) {
        ASSERT_FALSE(image.isNull());
        for (const Pixel& p : pixels) {
            EXPECT_EQ(QColor(image.pixel(p.x, p.y)).name().toStdString(), QColor(p.colour).name().toStdString())
                << "at " << p.x << "," << p.y;
        }
    }
};

constexpr QRgb kWhite = 0xffffff;
constexpr QRgb kRed = 0xff0000;
constexpr QRgb kBlue = 0x0000ff;
constexpr QRgb kGreen = 0x00ff00;

// The document's data area (0..100 square, local grid 0..1000 with y down)
// fills a square canvas: local points show at a tenth of their value.
TEST_F(RenderToolTest, DocumentShowsItsDataArea) {
    const QImage image = render({data("map.ovsd"), out(), QStringLiteral("--size"), QStringLiteral("100x100")});
    ASSERT_EQ(image.size(), QSize(100, 100));
    expectPixels(image, {{25, 25, kRed}, {9, 25, kWhite}, {41, 25, kWhite},   // filled square 10..40
                         {70, 70, kBlue}, {45, 70, kWhite},                    // road at y 70 from x 50
                         {70, 25, kGreen}, {70, 35, kWhite},                   // disc of radius 8
                         {95, 5, kWhite}});
    // The copyright line starts at x 5 on the baseline 5 pixels above the bottom.
    bool inked = false;
    for (int x = 5; x < 40 && !inked; ++x) {
        for (int y = 82; y < 95 && !inked; ++y) {
            inked = QColor(image.pixel(x, y)).lightness() < 100;
        }
    }
    EXPECT_TRUE(inked);
}

// The area is widened to the canvas proportions about its centre, not
// stretched: on a 200x100 canvas the 100-unit square spans x 50..150.
TEST_F(RenderToolTest, AreaIsWidenedToCanvas) {
    const QImage image = render({data("map.ovsd"), out(), QStringLiteral("--size"), QStringLiteral("200x100")});
    ASSERT_EQ(image.size(), QSize(200, 100));
    expectPixels(image, {{75, 25, kRed}, {55, 25, kWhite}, {25, 25, kWhite}, {120, 25, kGreen}});
}

// The MRL's common area (0,50..50,100: the upper left quarter) and --view
// choose what is shown; both double the scale here.
TEST_F(RenderToolTest, MrlAreaAndViewOption) {
    const QImage fromMrl = render({data("map.mrl"), out(), QStringLiteral("--size"), QStringLiteral("100x100")});
    expectPixels(fromMrl, {{50, 50, kRed}, {15, 50, kWhite}, {85, 50, kWhite}});
    const QImage fromView = render({data("map.ovsd"), out(), QStringLiteral("--size"), QStringLiteral("100x100"),
                                    QStringLiteral("--view"), QStringLiteral("0,50,50,100")});
    EXPECT_EQ(fromView, fromMrl);
}

// A large picture is deflated in bands on several threads and joined into
// one stream; every band must decode to its own rows.
TEST_F(RenderToolTest, LargePictureDecodesWhole) {
    const QImage image = render({data("map.ovsd"), out(), QStringLiteral("--size"), QStringLiteral("1600x1600")});
    ASSERT_EQ(image.size(), QSize(1600, 1600));
    expectPixels(image, {{400, 400, kRed}, {150, 400, kWhite}, {639, 639, kRed}, {641, 641, kWhite},
                         {1120, 400, kGreen}, {1120, 420, kWhite}, {1100, 1120, kBlue}, {1100, 1130, kWhite},
                         {1590, 10, kWhite}});
}

// Standard output stays free for the scripts that run the tool: the
// request list's console lines go to standard error, and Qt's start-up
// notes (the runtime folder, the application's thread) do not appear.
TEST_F(RenderToolTest, StandardOutputStaysEmpty) {
    for (const char* input : {"map.mrl", "map.ovsd"}) {
        const Result r = runTool({data(input), out(), QStringLiteral("--size"), QStringLiteral("50x50")});
        EXPECT_EQ(r.exitCode, 0) << input;
        EXPECT_EQ(r.out.toStdString(), "") << input;
        EXPECT_TRUE(r.err.contains(QLatin1String("unit = "))) << input << ": " << r.err.toStdString();
        for (const QString& line : r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(line.startsWith(QLatin1String("bl = ")) || line.startsWith(QLatin1String("tr = ")) ||
                        line.startsWith(QLatin1String("unit = ")))
                << input << ": " << line.toStdString();
        }
    }
}

TEST_F(RenderToolTest, DefaultSize) {
    const QImage image = render({data("map.mrl"), out()});
    EXPECT_EQ(image.size(), QSize(614, 320));
}

TEST_F(RenderToolTest, FailuresExitWithMessageAndWriteNothing) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    const QString o = out();
    const Case cases[] = {
        {{}, 2, "usage: mapclient-render INPUT OUT.png"},
        {{data("map.ovsd")}, 2, "wants an input file and an output PNG"},
        {{data("map.ovsd"), o, QStringLiteral("--size"), QStringLiteral("0x10")}, 2, "--size wants WxH"},
        {{data("map.ovsd"), o, QStringLiteral("--size"), QStringLiteral("100")}, 2, "--size wants WxH"},
        {{data("map.ovsd"), o, QStringLiteral("--view"), QStringLiteral("1,2,3")}, 2, "--view wants L,B,R,T"},
        {{data("map.ovsd"), o, QStringLiteral("--view"), QStringLiteral("5,0,1,9")}, 2, "--view wants L,B,R,T"},
        {{data("map.ovsd"), o, QStringLiteral("--zoom")}, 2, "unknown option --zoom"},
        {{data("nothing.ovsd"), o}, 1, "nothing.ovsd: no such file"},
        {{kData, o}, 1, "data: is a folder, not a request list or map document"},
        {{data("ftp.mrl"), o}, 1, "only file:// and http:// lists can be read"},
        {{data("http.mrl"), o}, 1, "http://127.0.0.1:1/map.ovsd?bl="},
        {{data("http.mrl"), o}, 1, " not found!    (Failed to connect to 127.0.0.1 port 1"},
        {{data("archive.mrl"), o}, 1, "maps/base.ovsa: cannot read"},
        {{data("missing.mrl"), o}, 1, "missing.ovsd: cannot read"},
        {{data("noarea.ovsd"), o}, 1, "the document gives no data area; give one with --view"},
        {{data("map.ovsd"), dir.filePath(QStringLiteral("no/such/dir/out.png"))}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        const Result r = runTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_FALSE(std::filesystem::exists(o.toStdString())) << c.message;
    }
}

// A lone document without an area still renders when the view is given.
TEST_F(RenderToolTest, ViewRescuesDocumentWithoutArea) {
    const QImage image = render({data("noarea.ovsd"), out(), QStringLiteral("--size"), QStringLiteral("100x100"),
                                 QStringLiteral("--view"), QStringLiteral("0,0,100,100")});
    expectPixels(image, {{25, 25, kRed}, {70, 25, kGreen}});
}

// A malformed number in the process part ends the build there, as in the
// client: the data area was read, the drawing part was not. The picture is
// written, and the stop is reported rather than passed over in silence.
// The builder's console lines (a malformed number, an empty document) go
// to standard error too; the rest of the map is drawn.
TEST_F(RenderToolTest, BuilderLinesGoToStandardError) {
    const Result r = runTool({data("badnumber.ovsd"), out(), QStringLiteral("--size"), QStringLiteral("100x100")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.toStdString(), "");
    EXPECT_TRUE(r.err.contains(QLatin1String("read error at parsing <polyline>\n"))) << r.err.toStdString();
    expectPixels(QImage(out()), {{25, 25, kRed}});
    const Result empty = runTool({data("empty.ovsd"), out()});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out.toStdString(), "");
    EXPECT_TRUE(empty.err.startsWith(QLatin1String("Document is empty.\n"))) << empty.err.toStdString();
}

TEST_F(RenderToolTest, PartlyBuiltDocumentWarns) {
    const Result r = runTool({data("broken.ovsd"), out(), QStringLiteral("--size"), QStringLiteral("100x100")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QLatin1String("warning: "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("\"x\" of num"))) << r.err.toStdString();
    expectPixels(QImage(out()), {{25, 25, kWhite}, {70, 25, kWhite}});
}

// The picture never replaces what it is painted from: the input, however
// it is spelt (another path, a link, a hard link), or a document that the
// request list names.
TEST_F(RenderToolTest, RefusesToReplaceItsInput) {
    const QString input = dir.filePath(QStringLiteral("in.ovsd"));
    ASSERT_TRUE(QFile::copy(data("map.ovsd"), input));
    ASSERT_TRUE(QFile::link(input, dir.filePath(QStringLiteral("link.png"))));
    std::filesystem::create_hard_link(input.toStdString(), dir.filePath(QStringLiteral("hard.png")).toStdString());
    QFile original(data("map.ovsd"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const auto unchanged = [&] {
        QFile f(input);
        return f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
    };
    for (const QString& output : {input, dir.path() + QStringLiteral("/./in.ovsd"), dir.filePath(QStringLiteral("link.png")),
                                  dir.filePath(QStringLiteral("hard.png"))}) {
        const Result r = runTool({input, output});
        EXPECT_EQ(r.exitCode, 2) << output.toStdString();
        EXPECT_TRUE(r.err.contains(output + QStringLiteral(" is the input file; the picture would replace it")))
            << r.err.toStdString();
        EXPECT_TRUE(unchanged()) << output.toStdString();
    }
    QFile list(dir.filePath(QStringLiteral("in.mrl")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("file://{in.ovsd}{&bl=0,0&tr=100,100&unit=M/WGS84}");
    list.close();
    const Result r = runTool({list.fileName(), dir.filePath(QStringLiteral("link.png"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("link.png is a map document of the input; the picture would replace it")))
        << r.err.toStdString();
    EXPECT_TRUE(unchanged());
}

// --help and --version answer on standard output, with or without other
// arguments, before any window system is asked for.
TEST_F(RenderToolTest, HelpAndVersion) {
    for (const bool withoutDisplay : {false, true}) {
        const Result help = runTool({data("map.ovsd"), QStringLiteral("--help"), QStringLiteral("--zoom")}, withoutDisplay);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith(QLatin1String("usage: mapclient-render INPUT OUT.png"))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QLatin1String("--view L,B,R,T"))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QLatin1String("Exit codes: 0 success, 1 a failed render, 2 bad arguments.")));
        EXPECT_EQ(help.err.toStdString(), "");
        const Result version = runTool({QStringLiteral("--version")}, withoutDisplay);
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^mapclient-render \\d+\\.\\d+\\.\\d+\\n$")).match(version.out).hasMatch())
            << version.out.toStdString();
        EXPECT_EQ(version.err.toStdString(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(out().toStdString()));
}

}  // namespace

namespace {

QByteArray readData(const char* name) {
    QFile file(data(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// map.ovsd as an archive: its process part as MAP.XML, its drawing part as
// MAP.SVG, which the process part names.
QByteArray mapArchive() {
    const QByteArray document = readData("map.ovsd");
    const QByteArray header = document.left(document.indexOf("?>") + 2);
    const qsizetype ovsl = document.indexOf("<ovsl>");
    const qsizetype ovslEnd = document.indexOf("</ovsl>") + 7;
    const qsizetype svg = document.indexOf("<svg");
    const qsizetype svgEnd = document.indexOf("</svg>") + 6;
    return zipfixture::makeZip({{"map.xml", header + document.mid(ovsl, ovslEnd - ovsl)},
                                {"Map.svg", header + document.mid(svg, svgEnd - svg)}});
}

// Serves the fixtures and an archive of map.ovsd under /maps/ on a loopback
// port, and a request list that names both documents by that address.
class MapServer {
public:
    httplib::Server server;
    int port = 0;

    MapServer() {
        const std::string document = readData("map.ovsd").toStdString();
        const std::string archive = mapArchive().toStdString();
        server.Get("/maps/map.ovsd", [document](const httplib::Request&, httplib::Response& r) {
            r.set_content(document, "application/orvessa");
        });
        server.Get("/maps/map.ovsa", [archive](const httplib::Request&, httplib::Response& r) {
            r.set_content(archive, "application/zip");
        });
        server.Get("/maps/web.mrl", [this](const httplib::Request&, httplib::Response& r) {
            const std::string host = "127.0.0.1:" + std::to_string(port);
            r.set_content("http://{" + host + "/maps/map.ovsd;" + host + "/maps/map.ovsa}{&bl=0,50&tr=50,100&unit=M/WGS84}",
                          "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~MapServer() {
        server.stop();
        m_thread.join();
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
    }

private:
    std::thread m_thread;
};

}  // namespace

// An archive paints as the document it was made from, from a file or from
// a map server; a request list from a map server paints as the same list
// read from a file.
TEST_F(RenderToolTest, ArchivesAndMapServers) {
    const QString archive = dir.filePath(QStringLiteral("map.ovsa"));
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mapArchive());
    }
    const QStringList square{QStringLiteral("--size"), QStringLiteral("100x100")};
    const QImage fromDocument = render(QStringList{data("map.ovsd"), out()} + square);
    expectPixels(fromDocument, {{25, 25, kRed}, {70, 25, kGreen}, {70, 70, kBlue}});
    EXPECT_EQ(render(QStringList{archive, out()} + square), fromDocument);

    MapServer server;
    ASSERT_GT(server.port, 0);
    EXPECT_EQ(render(QStringList{server.url("/maps/map.ovsd"), out()} + square), fromDocument);
    EXPECT_EQ(render(QStringList{server.url("/maps/map.ovsa"), out()} + square), fromDocument);
    const QImage fromList = render({data("map.mrl"), out()});
    expectPixels(fromList, {{307, 100, kRed}});
    EXPECT_EQ(render({server.url("/maps/web.mrl"), out()}), fromList);

    const Result missing = runTool({server.url("/maps/gone.ovsd"), out()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.endsWith(QStringLiteral("mapclient-render: ") + server.url("/maps/gone.ovsd") +
                                     QStringLiteral(" not found!    (HTTP status 404)\n")))
        << missing.err.toStdString();
}
