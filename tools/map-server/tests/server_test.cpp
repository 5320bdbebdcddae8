// The map-server program on a loopback port, with a small geography made
// here: request strings as the log records them, the documents a request
// gets, authentication, uploads and the fault modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <QString>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "PntFixture.h"
#include "parser/OrvessaParser.h"
#include "render/DrawingDataList.h"
#include "render/ExecData.h"
#include "render/ProcessList.h"
#include "util/ShiftJis.h"

// Checks the server program from outside: the fixture starts it as a child process for each test,
// and the tests talk to it over HTTP. The fixture writes the geography and the user file, spawns
// the server, learns its port from the first line it prints, and stops it with SIGTERM at the end.
// A test compares reply text directly, feeds the decoded reply to OrvessaParser and looks at the
// lists it fills, or opens the reply as an Archive. Each test gets a new folder and process, so
// nothing carries over between tests. Within a test the order of requests counts where the server
// remembers earlier ones, as with uploads and exec documents that repeat themselves.
extern char** environ;

namespace fs = std::filesystem;
using mapserver::fixture::pntRecords;

namespace {

constexpr const char* kUser = "mapuser";
// Holds a colon, which is also the separator in the auth file, and a percent escape:
// authentication succeeds only if the server splits the line at the first colon and takes the rest
// literally, without URL-decoding it.
constexpr const char* kPassword = "p@ss:w/rd%41";

// Replies are in Shift_JIS while the expected texts in this source are UTF-8, so a reply goes
// through UTF-16 to UTF-8 before it is searched.
std::string utf8(const std::string& shiftJis) {
    return QString::fromStdU16String(mcutil::decodeShiftJis(shiftJis)).toUtf8().toStdString();
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits. The bytes 50 4B 03 (hex)
// give the values 20, 4, 44 and 3, so "UEsD". When the last group is short, the missing bytes
// count as zero bits and their digits become '=': a lone 50 gives "UA==". Empty input gives an
// empty string.
std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char matters where char is signed: a byte from 0x80 up would
        // otherwise widen to a negative number and set bits above its own eight.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// A small world: an island around Tokyo, a stretch of coast, a lake, a
// river and a border, each in its own file.
void writeGeography(const fs::path& folder) {
    fs::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so each file is complete on disk
    // before the server is started. Binary mode keeps the record bytes unchanged.
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    // Read as latitude and longitude in minutes, 2100, 8340 is 35 N, 139 E, and the ring reaches
    // 36.5 N, 141 E. The box from 139.5,35.5 to 140,36 that several tests ask for therefore lies
    // inside the island. The last point repeats the first to close the ring.
    write("PISLAND.PNT", pntRecords({{5001, 2100, 8340},
                                     {1, 2100, 8460},
                                     {1, 2190, 8460},
                                     {1, 2190, 8340},
                                     {1, 2100, 8340}}));
    write("PCOAST.PNT",
          pntRecords({{1001, 2400, 7800}, {1, 2400, 7900}, {1, 2500, 7900}, {1, 2400, 7800}}));
    write("PLAKE.PNT",
          pntRecords({{6001, 2130, 8380}, {1, 2130, 8390}, {1, 2140, 8390}, {1, 2130, 8380}}));
    write("RIVER.PNT", pntRecords({{7001, 2110, 8350}, {2, 2150, 8400}, {3, 2180, 8450}}));
    write("PDIFFBORDER.PNT", pntRecords({{9001, 2400, 7700}, {1, 2500, 7800}}));
}

// A zip archive in memory, read with libzip as a client reads it.
struct Archive {
    // The libzip source refers to the bytes in data without copying them, so data has to stay in
    // place and unchanged while the archive is open. Build the struct in place and don't copy it:
    // two owners of one zip_t pointer would both discard it. Bytes that libzip can't open as a zip
    // leave archive null, which tests use as the sign of a broken package.
    explicit Archive(const std::string& bytes) : data(bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
        archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        // A successful open takes ownership of the source; a failed one leaves it with the caller,
        // who has to free it.
        if (archive == nullptr && source) zip_source_free(source);
        zip_error_fini(&error);
    }
    ~Archive() {
        // Discarding closes the archive without writing anything back. It runs before data is
        // destroyed, as the source still points there.
        if (archive) zip_discard(archive);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // A null archive yields an empty list. Names are fetched raw, without conversion of their
        // encoding, so that tests compare the stored bytes, including odd paths and duplicates.
        for (zip_int64_t i = 0; archive && i < zip_get_num_entries(archive, 0); ++i) {
            out.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
        }
        return out;
    }
    // The entry's bytes, or the libzip error code that reading it ended with.
    std::pair<std::string, int> read(zip_uint64_t index) const {
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (file == nullptr) return {"", zip_error_code_zip(zip_get_error(archive))};
        std::string out;
        char buffer[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        // The error belongs to the open entry, so its code is taken before zip_fclose releases it.
        const int code = n < 0 ? zip_error_code_zip(zip_file_get_error(file)) : ZIP_ER_OK;
        zip_fclose(file);
        return {out, code};
    }
    // The bytes the entry inflates to, counted up to limit.
    std::size_t inflated(zip_uint64_t index, std::size_t limit) const {
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (file == nullptr) return 0;
        std::vector<char> buffer(1 << 16);
        std::size_t total = 0;
        zip_int64_t n = 0;
        while (total < limit && (n = zip_fread(file, buffer.data(), buffer.size())) > 0)
            total += static_cast<std::size_t>(n);
        zip_fclose(file);
        return total;
    }
    // Gives the size that the archive's directory declares, which need not be what the entry
    // inflates to. The bomb check depends on comparing this figure with inflated().
    zip_uint64_t size(zip_uint64_t index) const {
        zip_stat_t st;
        zip_stat_index(archive, index, 0, &st);
        return st.size;
    }
    std::string data;
    zip_t* archive = nullptr;
};

// Owns one server process, the folder it reads and the pipe from its standard output. SetUp leaves
// port and host filled in, which every request and expected address builds on. If start fails
// there, googletest skips the test body but still runs TearDown, so the members' initial values
// must be fit for cleaning up.
class MapServerProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test programs that run side by side apart. Removing the
        // folder first clears what an earlier run with the same id may have left.
        folder = fs::temp_directory_path() / ("map-server-test-" + std::to_string(getpid()));
        fs::remove_all(folder);
        writeGeography(folder / "data");
        std::ofstream(folder / "auth") << kUser << ":" << kPassword << "\n";
        // Port 0 lets the system pick a free port, so parallel runs don't collide; start() reads
        // the chosen number from the server's output.
        start({"--port", "0", "--data", (folder / "data").string(), "--auth-file",
               (folder / "auth").string()});
    }

    void TearDown() override {
        // The guard matters: pid is -1 when no server was spawned or it has already been reaped,
        // and kill with -1 would signal every process this user may signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Collects the ended child, so that no zombie remains, and lets the server finish with
            // its files before the folder is removed.
            waitFor(std::chrono::seconds(5));
        }
        if (out >= 0) close(out);
        fs::remove_all(folder);
    }

    // Spawns the server and returns only once it has announced its address, so no request can
    // arrive before it listens. It returns void because the ASSERT macros leave a function with a
    // plain return.
    void start(const std::vector<std::string>& args) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, and the child closes the
        // read end, which belongs to the test alone.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        // Not the test's own standard error: a server left behind by a
        // failed test must not keep the test runner waiting for its end.
        const std::string errors = (folder / "server.err").string();
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<std::string> all = {MAP_SERVER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, which must not grow or change from here until
        // the spawn. The list ends with a null pointer, as the exec family of calls expects.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, MAP_SERVER_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // While the test held its own copy of the write end, the pipe would never report end of
        // file. With it closed, a server that dies at startup ends readLine at once and not after
        // the full ten seconds.
        close(pipeFds[1]);
        out = pipeFds[0];
        firstLine = readLine(std::chrono::seconds(10));
        const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
        std::smatch m;
        // The whole line has to match, not just a part of it. On a mismatch the message shows what
        // the server printed instead.
        ASSERT_TRUE(std::regex_match(firstLine, m, listening)) << firstLine;
        port = std::stoi(m[1]);
        host = "127.0.0.1:" + std::to_string(port);
    }

    // Reads byte by byte, so nothing after the newline is taken from the pipe. Timeout, end of
    // file and a read error all return what has arrived so far, without saying which it was; the
    // caller judges by the text. Polling in slices of 100 ms means the limit can be passed by
    // about that much.
    std::string readLine(std::chrono::milliseconds limit) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + limit;
        char c = 0;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(out, &c, 1) != 1 || c == '\n') break;
            line.push_back(c);
        }
        return line;
    }

    // The exit status once the server ended within the limit, or nothing.
    std::optional<int> waitFor(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // Once reaped, the process id may be given to another process, so it is forgotten
                // here and TearDown sends no signal. After a timeout it is kept, and TearDown
                // tries again.
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // Each call makes a new client with its own connection, so credentials and broken connections
    // don't pass from one request to the next. The read timeout is a parameter because the stall
    // test wants a short one and slow replies a long one.
    httplib::Client client(int readTimeoutSeconds = 10) const {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5);
        c.set_read_timeout(readTimeoutSeconds);
        return c;
    }

    // Redirects are not followed, as is httplib's default, so a 302 is seen as such. The result is
    // empty when the exchange itself failed, whatever status was on its way.
    httplib::Result get(const std::string& target) const { return client().Get(target); }

    // A failed request gives an empty string, which makes the searches for a logged line fail as
    // they should.
    std::string log() const {
        auto r = get("/log");
        return r ? r->body : "";
    }

    fs::path folder;
    pid_t pid = -1;
    int out = -1;
    std::string firstLine;
    int port = 0;
    std::string host;
};

// The request strings of the map client's forms, and what each asks for.
TEST_F(MapServerProcess, RequestFormsReachTheLogAsSentAndAreAnswered) {
    // Commas and slashes are sent escaped. The same text is later looked for in the log, so a log
    // that decoded the request would fail the test.
    const std::string area = "bl=139.5%2C35.5&tr=140.0%2C36.0&cw=549&ch=344&unit=D%2FWGS84";
    struct Case {
        const char* what;
        std::string target;
        const char* inReply;  // UTF-8 text the reply holds
    };
    // The keyword of the query case is percent-escaped Shift_JIS, which the expected message shows
    // as 東京. The empty value is sent as two quotation marks, and the reply has to hold an empty
    // value element. For the archive, finding the letters PK, with which zip headers begin, is
    // enough.
    const std::vector<Case> cases = {
        {"map section", "/map/islands.ovsd?req=drawing&" + area, "<name>島</name>"},
        {"new connection", "/map/islands_ovsd?" + area, "<name>島</name>"},
        {"request list extra", "/map/islands.ovsd?req=drawing&" + area + "&theme=night",
         "fill:#2b2f36"},
        {"layer parameters", "/map/capitals.ovsd?req=drawing&" + area + "&names=romaji&marks=false",
         ">Tokyo</text>"},
        {"query", "/map/capitals.ovsd?req=query.search&" + area + "&keyword=%93%8C%8B%9E",
         "<message>「東京」: 1件 (東京・東京都)</message>"},
        {"query, empty value", "/map/capitals.ovsd?req=query.search&" + area + "&keyword=%22%22",
         "<value></value>"},
        {"position query", "/map/capitals.ovsd?req=query.near&" + area + "&point=130.4%2C33.6",
         "<message>(130.4,33.6) に最も近い県庁所在地: 福岡・福岡県</message>"},
        {"archive", "/map/coast.zip?req=drawing&" + area, "PK"},
        {"plain form", "/map/rivers.ovsd", "<name>河川</name>"},
    };
    for (const Case& c : cases) {
        auto r = get(c.target);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 200) << c.what;
        EXPECT_NE(utf8(r->body).find(c.inReply), std::string::npos)
            << c.what << ": " << utf8(r->body).substr(0, 400);
        // The newlines on both sides make this a match for the whole request line, so neither a
        // shortened nor an extended target passes.
        EXPECT_NE(log().find("\nGET " + c.target + "\n"), std::string::npos) << c.what;
    }
    // The empty keyword asked for nothing, so the reply has no message.
    auto empty = get(cases[5].target);
    EXPECT_EQ(utf8(empty->body).find("<message>"), std::string::npos);
    // Headers and bodies are logged too.
    httplib::Headers headers = {{"X-Probe", "one"}};
    ASSERT_TRUE(client().Post("/board/board.ovsd", headers, "plain body", "text/plain"));
    // The pattern wants X-Probe directly before the blank line, so it has to be the last header
    // logged; another one after it would break the match even with the body present.
    EXPECT_NE(log().find("X-Probe: one\n\nplain body\n"), std::string::npos) << log();
    // A refused method must be logged as well: the PUT gets 405 and its line still appears.
    EXPECT_EQ(client().Put("/map/coast.ovsd", "put body", "text/plain")->status, 405);
    EXPECT_NE(log().find("\nPUT /map/coast.ovsd\n"), std::string::npos);
}

TEST_F(MapServerProcess, MalformedRequestsAreRefusedWithTheReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/map/coast.ovsd?bl=1%2C2", "bl and tr come together"},
        {"/map/coast.ovsd?bl=1&tr=3%2C4", "bl and tr want two numbers each, as 139.5,35.5"},
        {"/map/coast.ovsd?bl=3%2C4&tr=1%2C2", "bl must lie left of and below tr"},
        {"/map/coast.ovsd?cw=0", "cw wants a whole number of pixels from 1 to 4096"},
        {"/map/coast.ovsd?unit=M%2FWGS84",
         "unit M/WGS84 is not served; this server's maps are in degrees (D/WGS84)"},
        {"/map/coast.ovsd?req=query.search", "layer coast answers req=drawing"},
    };
    for (const auto& [target, reason] : cases) {
        auto r = get(target);
        ASSERT_TRUE(r) << target;
        EXPECT_EQ(r->status, 400) << target;
        EXPECT_EQ(r->body, reason + "\n") << target;
    }
    EXPECT_EQ(get("/map/nowhere.ovsd")->status, 404);
    // The extension is part of the address: landsea is served as landsea.ovsa, which the japan
    // list names, but not under .ovsd.
    EXPECT_EQ(get("/map/landsea.ovsd")->status, 404);
}

TEST_F(MapServerProcess, IndexLinksRequestListsThatNameTheirLayersOnThisHost) {
    auto index = get("/");
    ASSERT_TRUE(index);
    const std::regex link("href=\"(/mrl/[a-z0-9-]+\\.mrl)\"");
    // Counts the links so that the test can't pass on an index in which the pattern finds nothing.
    int lists = 0;
    for (std::sregex_iterator it(index->body.begin(), index->body.end(), link), end; it != end;
         ++it) {
        auto r = get((*it)[1]);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << (*it)[1];
        // rfind with position 0 looks at the start only, so a result of 0 means "begins with".
        EXPECT_EQ(r->body.rfind("http://{" + host + "/", 0), 0u) << r->body;
        ++lists;
    }
    EXPECT_GE(lists, 16);
    EXPECT_EQ(get("/mrl/japan.mrl")->body,
              "http://{" + host + "/map/capitals.ovsd; " + host + "/map/borders.ovsd; " + host +
                  "/map/rivers.ovsd; " + host + "/map/lakes.ovsd; " + host + "/map/islands.ovsd; " +
                  host + "/map/coast.ovsd; " + host +
                  "/map/landsea.ovsa}{&bl=128,30&tr=146,46&unit=D/WGS84}\n");
    const std::string page = utf8(get("/host/japan.html")->body);
    EXPECT_NE(page.find("<object type=\"application/x-orvessa\""), std::string::npos);
    // The numbers follow the order of the request list: landsea is the seventh address in
    // japan.mrl, hence url7.
    EXPECT_NE(page.find("<param name=\"url7\" value=\"" + host + "/map/landsea.ovsa\">"),
              std::string::npos);
    // The common part is the same as in the request list, with each & escaped for the HTML
    // attribute.
    EXPECT_NE(
        page.find(
            "<param name=\"Common\" value=\"&amp;bl=128,30&amp;tr=146,46&amp;unit=D/WGS84\">"),
        std::string::npos);
}

TEST_F(MapServerProcess, AuthenticatedAddressesWantTheUsersPassword) {
    auto none = get("/auth/mrl/japan.mrl");
    EXPECT_EQ(none->status, 401);
    EXPECT_EQ(none->get_header_value("WWW-Authenticate"), "Basic realm=\"map-server\"");
    auto c = client();
    // The password has twelve characters, so this one lacks only the last: a comparison that
    // stopped at the shorter length would let it in.
    c.set_basic_auth(kUser, std::string(kPassword).substr(0, 11));
    EXPECT_EQ(c.Get("/auth/mrl/japan.mrl")->status, 401);
    c.set_basic_auth(kUser, kPassword);
    auto ok = c.Get("/auth/mrl/japan.mrl");
    EXPECT_EQ(ok->status, 200);
    // The list names its layers under /auth too, so a client that follows it meets the same check
    // for each document.
    EXPECT_EQ(ok->body.rfind("http://{" + host + "/auth/map/capitals.ovsd;", 0), 0u) << ok->body;
    EXPECT_EQ(c.Get("/auth/map/coast.ovsd")->status, 200);
}

// The regions' boxes link to the islands over each region: the builder finds
// one link per box, its area the box, and every target is served.
TEST_F(MapServerProcess, LinksDocumentLinksEachRegionToTheIslandsThere) {
    EXPECT_EQ(get("/mrl/links.mrl")->body,
              "http://{" + host + "/map/links.ovsd; " + host +
                  "/map/islands.ovsd}{&bl=128,30&tr=146,46&unit=D/WGS84}\n");
    auto r = get("/map/links.ovsd?bl=128%2C30&tr=146%2C46&width=600&height=400");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    ProcessList process;
    DrawingDataList drawing;
    OrvessaParser parser;
    // The parser writes into these two lists through plain pointers. They are declared before it
    // and so outlive it. It takes UTF-16, hence the decoding of the reply.
    parser.processList = &process;
    parser.drawingList = &drawing;
    parser.parse(mcutil::decodeShiftJis(r->body));
    const std::string islands = "http://" + host + "/map/islands.ovsd?";
    const std::vector<std::string> areas = {
        "bl=139.4,41.3&tr=145.9,45.6", "bl=132,32.7&tr=134.8,34.5", "bl=129.5,30.9&tr=132.1,34"};
    ASSERT_EQ(drawing.getXlinkSize(), static_cast<int>(areas.size()));
    for (int i = 0; i < drawing.getXlinkSize(); ++i) {
        const XlinkInformation& link = *drawing.getXlinkInformation(i);
        const std::string href = QString::fromStdU16String(link.xlinkhref).toStdString();
        EXPECT_EQ(href, islands + areas[static_cast<std::size_t>(i)] + "&unit=D/WGS84");
        // Four corners and the first one again, to close the box.
        EXPECT_EQ(link.LocalPolygon.npoints, 5) << href;
        EXPECT_FALSE(link.LocalPolygon.getBounds().isEmpty()) << href;
        // The client is already bound to the server's address, so scheme and host are cut off and
        // the path with its query is sent.
        auto target = get(href.substr(href.find("/map/")));
        ASSERT_TRUE(target);
        EXPECT_EQ(target->status, 200) << href;
    }
}

TEST_F(MapServerProcess, UploadedDrawingIsServedBackAsALayer) {
    Archive before(get("/board/latest.ovsa")->body);
    EXPECT_EQ(before.names(), std::vector<std::string>{"README.TXT"});

    // A drawing package as the client sends it: the address, then the
    // request string's pieces one to a line, the drawing URL-encoded Base64.
    const std::string package = get("/map/capitals.ovsa")->body;
    const std::string text = base64(package);
    std::string encoded;
    for (char ch : text) {
        // In form data a bare '+' stands for a space, and '/' and '=' have meanings of their own
        // in addresses, so these three Base64 characters are escaped; the others can go as they
        // are.
        encoded += ch == '+' ? "%2B" : ch == '/' ? "%2F" : ch == '=' ? "%3D" : std::string(1, ch);
    }
    const std::string target = "/board/board.ovsd?req=query.post&bl=139.5%2C35.5&tr=140.0%2C36.0";
    const std::string body = "http://" + host + target +
                             "req=query.post&\rbl=139.5%2C35.5&\rtr=140.0%2C36.0&\r" +
                             "author=me&\rdrawing=" + encoded + "\r";
    auto posted = client().Post(target, body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200) << posted->body;
    // The upload replaces the README package, byte for byte and without being packed again.
    EXPECT_EQ(get("/board/latest.ovsa")->body, package);
    EXPECT_EQ(client().Post(target, "drawing=bm90IGEgemlw\r", "text/plain")->status, 400);
}

// The board's request lists and host pages in both languages: each names
// its board layer, whose queries are the upload and the drawing tools,
// titled as the client's bundle names them; both layers take the upload.
TEST_F(MapServerProcess, BoardOffersTheDrawingToolsInTheClientsLanguage) {
    const struct {
        std::string mrl, page, layer;
        std::u16string drawTool;
    } cases[] = {
        {"board.mrl", "board.html", "/board/board.ovsd", u"ドローツール"},
        {"board-en.mrl", "board-en.html", "/board/board-en.ovsd", u"Draw Tool"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get("/mrl/" + c.mrl)->body, "http://{" + host + "/board/latest.ovsa; " + host +
                                                  c.layer + "; " + host +
                                                  "/map/landsea.ovsa}{&bl=128,30&tr=146,46&unit=D/WGS84}\n");
        const std::string page = utf8(get("/host/" + c.page)->body);
        // The board layer stands second in the request list, between the latest drawing and the
        // land and sea, hence url2.
        EXPECT_NE(page.find("<param name=\"url2\" value=\"" + host + c.layer + "\">"),
                  std::string::npos)
            << page;

        auto r = get(c.layer + "?bl=139%2C35&tr=141%2C37&unit=D%2FWGS84");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        ProcessList process;
        DrawingDataList drawing;
        OrvessaParser parser;
        parser.processList = &process;
        parser.drawingList = &drawing;
        parser.parse(mcutil::decodeShiftJis(r->body));
        std::vector<std::u16string> titles;
        // The order of the queries counts: the upload comes first, then the drawing tools. The
        // first title is the same on both boards, and only the second follows the language.
        for (int q = 0; q < process.getQueryListSize(); ++q)
            titles.push_back(process.getQueryDataList(q)->Guititle);
        EXPECT_EQ(titles, (std::vector<std::u16string>{u"図形の投稿", c.drawTool})) << c.mrl;
        std::string upload;
        for (char ch : base64(get("/map/capitals.ovsa")->body))
            upload += ch == '+' ? "%2B" : ch == '/' ? "%2F" : ch == '=' ? "%3D" : std::string(1, ch);
        // The drawing field alone is enough for an upload: no area, no author and no form content
        // type are sent here.
        EXPECT_EQ(client().Post(c.layer, "drawing=" + upload + "\r", "text/plain")->status, 200)
            << c.layer;
    }
    EXPECT_EQ(get("/host/nothing.html")->status, 404);
}

// What the map client's builder reads from each exec document: the kind,
// behaviour, link kind, target or layers, time and area of every entry.
TEST_F(MapServerProcess, ExecDocumentsCarryEveryBehaviour) {
    const std::string h = "http://" + host;
    // One expected exec entry. An area of four zeros stands for an entry without one, and a pause
    // has an empty target.
    struct Entry {
        int kind;      // 0 access, 1 pause
        int behavior;  // the BH_ codes
        int time;
        std::string target;            // one target, or the layers joined by " "
        std::array<double, 4> area{};  // L, B, R, T
    };
    // The entries are listed in document order. The first case reads: a pause with time 3, then an
    // access with behaviour 2 (replace) to the document's own address, for the area from 132,32.7
    // to 134.8,34.5.
    const std::vector<std::pair<std::string, std::vector<Entry>>> cases = {
        {"pause-replace",
         {{1, 0, 3, "", {}}, {0, 2, 0, h + "/exec/pause-replace.ovsd", {132, 32.7, 134.8, 34.5}}}},
        {"stay", {{0, 0, 0, h + "/exec/stay.ovsd", {}}}},
        {"stay-area", {{0, 0, 0, h + "/exec/stay-area.ovsd", {134, 33.5, 137, 35.8}}}},
        {"replace-all", {{0, 1, 0, h + "/map/islands.ovsd", {129.3, 30.9, 132.2, 34}}}},
        {"replace-all-zero", {{0, 1, 0, h + "/map/islands.ovsd", {}}}},
        {"replace-all-list",
         {{0,
           1,
           0,
           h + "/map/landsea.ovsa " + h + "/map/islands.ovsd " + h + "/map/capitals.ovsd",
           {128, 30, 146, 46}}}},
        {"reload", {{1, 0, 1, "", {}}, {0, 6, 0, h + "/exec/reload.ovsd", {}}}},
        {"add", {{0, 3, 0, h + "/map/rivers.ovsd", {}}}},
        {"add-list", {{0, 3, 0, h + "/map/borders.ovsd " + h + "/map/capitals.ovsd", {}}}},
        {"skipped",
         {{0, 4, 0, h + "/map/rivers.ovsd", {}},
          {0, 7, 0, h + "/map/rivers.ovsd", {}},
          {0, 3, 0, h + "/map/capitals.ovsd", {}}}},
        {"chain-3", {{0, 2, 0, h + "/exec/chain-3.ovsd", {129.7, 31.4, 131.3, 32.6}}}},
        {"chain-0", {}},
        {"pause-only", {{1, 0, 2, "", {}}}},
    };
    for (const auto& [name, expected] : cases) {
        auto r = get("/exec/" + name + ".ovsd?bl=139%2C35&tr=141%2C37");
        ASSERT_TRUE(r) << name;
        ASSERT_EQ(r->status, 200) << name;
        ProcessList process;
        DrawingDataList drawing;
        OrvessaParser parser;
        parser.processList = &process;
        parser.drawingList = &drawing;
        parser.parse(mcutil::decodeShiftJis(r->body));
        // Fatal on a mismatch, so the loop below asks only for entries that exist.
        ASSERT_EQ(process.getExecListSize(), static_cast<int>(expected.size())) << name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const ExecData& e = *process.getExecData(static_cast<int>(i));
            const Entry& x = expected[i];
            EXPECT_EQ(e.TYPE_EXEC, x.kind) << name << " " << i;
            EXPECT_EQ(e.TYPE_BEHAVIOR, x.behavior) << name << " " << i;
            EXPECT_EQ(e.Time, x.time) << name << " " << i;
            std::string target;
            if (e.layerList) {
                // (An empty layer, which the document holds, is left out:
                // its body is checked below.)
                for (const std::u16string& layer : *e.layerList) {
                    if (layer.empty()) continue;
                    target += (target.empty() ? "" : " ") +
                              QString::fromStdU16String(layer).toStdString();
                }
            } else if (e.access_url) {
                target = QString::fromStdU16String(*e.access_url).toStdString();
            }
            EXPECT_EQ(target, x.target) << name << " " << i;
            // The link kind is 1 for an entry with a list of layers and 0 otherwise, pauses
            // included.
            EXPECT_EQ(e.TYPE_LINK, e.layerList ? 1 : 0) << name << " " << i;
            const Coordinates& a = e.CommonCoord;
            EXPECT_EQ((std::array<double, 4>{a.L, a.B, a.R, a.T}), x.area) << name << " " << i;
        }
    }
    EXPECT_NE(get("/exec/add-list.ovsd")->body.find("<mrl xlink:href=\"\"/>"), std::string::npos);
    // The documents that ask for themselves again stop doing so.
    int rounds = 0;
    // The loop stops at the first reply without an exec element. The bound of 10 keeps a document
    // that never stops from hanging the test; it then fails the check below.
    while (rounds < 10 && get("/exec/reload.ovsd")->body.find("<exec>") != std::string::npos)
        ++rounds;
    EXPECT_LT(rounds, 4);
}

// The client answers a "replace" by asking for the same document again for
// the entry's area, widened to its canvas about the centre: followed that
// way, each replacing document ends after its steps.
TEST_F(MapServerProcess, ReplacingDocumentsEndWhenAskedAsTheClientDoes) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"chain-0", 0}, {"chain-1", 1}, {"chain-3", 3}, {"chain-20", 20}, {"pause-replace", 1}};
    for (const auto& [name, steps] : cases) {
        std::string query = "?bl=128%2C30&tr=146%2C46";
        int replaces = 0;
        // Allows one request more than the expected steps. For chain-1 the first reply replaces,
        // the second is empty and breaks the loop with replaces at 1. A document that goes on too
        // long leaves the count at steps + 1, and one that ends early leaves it below steps.
        for (; replaces <= steps; ++replaces) {
            auto r = get("/exec/" + name + ".ovsd" + query);
            ASSERT_TRUE(r && r->status == 200) << name;
            ProcessList process;
            DrawingDataList drawing;
            OrvessaParser parser;
            parser.processList = &process;
            parser.drawingList = &drawing;
            parser.parse(mcutil::decodeShiftJis(r->body));
            const int size = process.getExecListSize();
            if (size == 0) break;
            // The last entry is taken because a pause may come before the replacement, as in
            // pause-replace.
            const ExecData& e = *process.getExecData(size - 1);
            ASSERT_EQ(e.TYPE_BEHAVIOR, ProcessList::BH_REPLACE) << name;
            // A canvas three times as wide as the area's height.
            const Coordinates& a = e.CommonCoord;
            // Half the width is one and a half times the height. The area from 129.7,31.4 to
            // 131.3,32.6 has its centre at 130.5 and a height of 1.2, so the next request spans
            // 128.7 to 132.3 with the same bottom and top.
            const double cx = (a.L + a.R) / 2, half = (a.T - a.B) * 1.5;
            query = "?bl=" + std::to_string(cx - half) + "%2C" + std::to_string(a.B) +
                    "&tr=" + std::to_string(cx + half) + "%2C" + std::to_string(a.T);
        }
        EXPECT_EQ(replaces, steps) << name;
    }
}

TEST_F(MapServerProcess, FaultModesBreakTheReplyAsNamed) {
    // (The test's client decodes a Location header's escapes: the query
    // is written without any.)
    const std::string doc = "/map/islands.ovsd?bl=139,35&tr=141,37";
    // The undisturbed reply, against which the broken ones are measured.
    const std::string whole = get(doc)->body;

    auto same = get("/fault/redirect-same" + doc);
    EXPECT_EQ(same->status, 302);
    EXPECT_EQ(same->get_header_value("Location"), "http://" + host + doc);
    // The other host is the same machine and port under a different name, so the target can be
    // reached although its host differs from the first.
    EXPECT_EQ(get("/fault/redirect-other" + doc)->get_header_value("Location"),
              "http://localhost:" + std::to_string(port) + doc);
    for (int status : {401, 403, 404, 500}) {
        EXPECT_EQ(get("/fault/" + std::to_string(status) + doc)->status, status);
    }
    auto page = get("/fault/html-error" + doc);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=UTF-8");

    // A dropped connection and a short body give the client less than it
    // was told; a stall gives half the body and then nothing.
    for (const char* mode : {"drop", "short-body"}) {
        std::string received;
        // The receiver keeps what arrives even though the request as a whole fails; without it the
        // partial body would be lost with the result.
        auto r =
            client().Get("/fault/" + std::string(mode) + doc, [&](const char* data, std::size_t n) {
                received.append(data, n);
                return true;
            });
        EXPECT_FALSE(r) << mode;
        // What arrived must be the beginning of the real document. Nothing at all also passes, so
        // the failed result above is what proves the fault.
        EXPECT_EQ(whole.compare(0, received.size(), received), 0) << mode;
        EXPECT_LE(received.size(), whole.size()) << mode;
    }
    const auto started = std::chrono::steady_clock::now();
    std::string stalled;
    // The client's read timeout of one second ends the wait. The check on elapsed time below shows
    // that it gave up by itself and was not held until the server moved.
    EXPECT_FALSE(client(1).Get("/fault/stall" + doc, [&](const char* data, std::size_t n) {
        stalled.append(data, n);
        return true;
    }));
    EXPECT_EQ(stalled, whole.substr(0, whole.size() / 2));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // Archives: each fault as a client's archive reader sees it.
    const std::string archive = "/map/capitals.ovsa";
    EXPECT_EQ(Archive(get("/fault/not-zip" + archive)->body).archive, nullptr);
    // A zip keeps its directory at the end, so cutting the end off leaves nothing that libzip can
    // open.
    EXPECT_EQ(Archive(get("/fault/truncated-zip" + archive)->body).archive, nullptr);
    Archive badCrc(get("/fault/bad-crc" + archive)->body);
    ASSERT_NE(badCrc.archive, nullptr);
    // The archive opens, as its directory is intact; only reading the first entry to its end
    // brings out the wrong checksum.
    EXPECT_EQ(badCrc.read(0).second, ZIP_ER_CRC);
    Archive traversal(get("/fault/traversal" + archive)->body);
    // One name twice, then paths that lead out of a target folder: by a parent step with slash or
    // backslash, and by an absolute path. Only the listing is examined and nothing is extracted.
    EXPECT_EQ(traversal.names(), (std::vector<std::string>{"CAPITALS.XML", "CAPITALS.XML",
                                                           "../CAPITALS.SVG", "/abs/CAPITALS.SVG",
                                                           "..\\CAPITALS.SVG", "../CAPITAL.GIF"}));
    Archive huge(get("/fault/huge-image/map/landsea.ovsa")->body);
    ASSERT_EQ(huge.names(), (std::vector<std::string>{"LANDSEA.XML", "LANDSEA.GIF"}));
    const std::string gif = huge.read(1).first;
    ASSERT_GE(gif.size(), 10u);
    // A GIF stores its logical width in bytes 6 and 7, low byte first: 0x30 and 0x75 make 0x7530,
    // which is 30000.
    EXPECT_EQ(static_cast<unsigned char>(gif[6]) | static_cast<unsigned char>(gif[7]) << 8, 30000);
    Archive cut(get("/fault/truncated-gif/map/landsea.ovsa")->body);
    const std::string cutGif = cut.read(1).first;
    EXPECT_EQ(cutGif.rfind("GIF89a", 0), 0u);
    EXPECT_NE(cutGif.back(), ';');  // the trailer is gone
    // The bomb is made on its first request (400 MiB deflated): slow in a
    // sanitizer build on a busy machine.
    const httplib::Result bombReply = client(120).Get("/fault/bomb" + archive);
    ASSERT_TRUE(bombReply) << httplib::to_string(bombReply.error());
    Archive bomb(bombReply->body);
    ASSERT_EQ(bomb.names().size(), 3u);
    EXPECT_LT(bomb.data.size(), std::size_t{1} << 20);
    EXPECT_EQ(bomb.size(1), 4096u);
    // The directory declares 4096 bytes while the data goes past 128 MiB. Counting stops at 129
    // MiB, just over the threshold, so the rest need not be inflated.
    EXPECT_GT(bomb.inflated(1, std::size_t{129} << 20), std::size_t{128} << 20);

    // A request list under a fault names its layers under it, and answers
    // itself normally for the archive faults only.
    auto list = get("/fault/bomb/mrl/japan.mrl");
    EXPECT_EQ(list->status, 200);
    EXPECT_EQ(list->body.rfind("http://{" + host + "/fault/bomb/map/capitals.ovsd;", 0), 0u)
        << list->body;
    EXPECT_EQ(get("/fault/404/mrl/japan.mrl")->status, 404);
    EXPECT_EQ(get("/fault/no-such-mode" + doc)->status, 404);
}

// A delayed reply is the same reply, late; a request list under the prefix
// delays its documents too, so a whole connection is slow.
TEST_F(MapServerProcess, DelayPrefixAnswersLateWithTheSameReply) {
    using Clock = std::chrono::steady_clock;
    const std::string doc = "/map/coast.ovsd?bl=139%2C35&tr=141%2C37";
    const std::string whole = get(doc)->body;
    const auto started = Clock::now();
    auto late = get("/delay/400" + doc);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 200);
    EXPECT_EQ(late->body, whole);
    // Only the lower bound tests the delay. The upper one is wide, to leave room for a busy
    // machine.
    EXPECT_GE(took, std::chrono::milliseconds(400));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(log().find("\nGET /delay/400" + doc + "\n"), std::string::npos);

    EXPECT_EQ(get("/delay/0/mrl/coast.mrl")->body,
              "http://{" + host + "/delay/0/map/coast.ovsd}{&bl=128,30&tr=146,46&unit=D/WGS84}\n");
    const std::string eight = get("/delay/200/mrl/coast-8.mrl")->body;
    const std::regex layer(host + "/delay/200/map/coast\\.ovsd");
    // The distance between the iterators is the number of matches: eight layer addresses, each
    // with the delay prefix.
    EXPECT_EQ(std::distance(std::sregex_iterator(eight.begin(), eight.end(), layer),
                            std::sregex_iterator()),
              8)
        << eight;
    // With a fault: both prefixes stay on the documents' addresses, and the
    // fault's own answer comes late too.
    EXPECT_EQ(get("/delay/0/fault/bomb/mrl/coast.mrl")->body.rfind(
                  "http://{" + host + "/delay/0/fault/bomb/map/coast.ovsd}", 0),
              0u);
    EXPECT_EQ(get("/delay/10/fault/500" + doc)->status, 500);

    const std::string reason =
        "delay wants a whole number of milliseconds from 0 to 60000 (in all) and a path after "
        "it, as /delay/200/mrl/japan.mrl\n";
    // Signs, fractions, an empty number and a missing path are refused, as are 60001, one above
    // the limit, and a number too large for 32 bits. Nested prefixes are added up, so 40000 and
    // 30000 fail together though each is allowed. The refusal has to come before any waiting,
    // since the client gives up after 10 seconds.
    for (const char* bad : {"/delay/abc/mrl/coast.mrl", "/delay/-5/mrl/coast.mrl",
                            "/delay/+5/mrl/coast.mrl", "/delay/1.5/mrl/coast.mrl",
                            "/delay//mrl/coast.mrl", "/delay/60001/mrl/coast.mrl",
                            "/delay/99999999999/mrl/coast.mrl", "/delay/200",
                            "/delay/40000/delay/30000/mrl/coast.mrl"}) {
        auto r = get(bad);
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_EQ(r->body, reason) << bad;
    }
}

TEST_F(MapServerProcess, StopsOnSigtermEvenWithAStalledReply) {
    // Two requests hold replies open, one stalled and one waiting for its delay. Their timeouts
    // are far longer than the server is given to stop, so the clients don't end the connections
    // first.
    std::thread stalled([this] { client(30).Get("/fault/stall/map/coast.ovsd"); });
    std::thread delayed([this] { client(90).Get("/delay/60000/map/coast.ovsd"); });
    // Gives both requests time to reach the server before the signal; nothing else tells the test
    // that they have arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const auto status = waitFor(std::chrono::seconds(5));
    // Both threads are joined before the status is asserted: a failed ASSERT returns at once, and
    // destroying a thread that is still joinable ends the whole test program.
    stalled.join();
    delayed.join();
    ASSERT_TRUE(status);
    // The server has to end by its own exit with code 0; dying from the signal itself would make
    // WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
