/*
 * Turns command lines into update packages and prints what a package holds. run picks the command;
 * build checks the items, turns them into PackRecord values and hands them to buildPackage, and
 * the resulting bytes replace the output file in one step after all checks have passed. list goes
 * the other way through pMain::readPackage, so it shows a package as the updater sees it. Texts
 * cross between the locale's encoding and the package's code page at the edges, in headerField and
 * quoted. Messages go to the error stream, and the exit code travels back as the return value.
 */
#include "pack.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>

#include "pMain.h"
#include "platform/files.h"

namespace updater_pack {

namespace {

// Must stay the encoding that packageText in updater/VerUpMain.cpp decodes with, or names show up
// garbled in the wizard.
constexpr const char* kCodePage = "windows-31j";

// Printed on the error stream for a wrong command line and on the output stream for --help, where
// kHelpTail follows it.
const char* const kUsage =
    "usage: updater-pack build OUTPUT ITEM...\n"
    "       updater-pack list PACKAGE\n"
    "ITEM is one of\n"
    "  --version NAME SAVE-NAME PAYLOAD-FILE   a version on offer (kind 0) with its payload\n"
    "  --record NAME SAVE-NAME KIND            a listed record of another kind, without payload\n"
    "NAME and SAVE-NAME are stored in Shift-JIS; SAVE-NAME is a bare file name.\n";

const char* const kHelpTail =
    "Missing folders of OUTPUT are made; an existing OUTPUT is replaced as a whole.\n"
    "\n"
    "      --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the work failed, 2 a wrong command line.\n";

void appendText(std::vector<unsigned char>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Text from the command line (the locale's encoding) as package bytes.
std::optional<std::string> toPackageText(const std::string& arg) {
    // The encoder puts a substitute in place of a character the code page lacks and goes on, so
    // the error flag is the sign of a loss. It is read after the conversion, which runs when the
    // result becomes the QByteArray. The euro sign, for instance, ends here as nullopt.
    QStringEncoder encoder(kCodePage);
    const QByteArray bytes = encoder(QString::fromLocal8Bit(arg));
    if (encoder.hasError()) return std::nullopt;
    return bytes.toStdString();
}

std::string fromPackageText(const std::string& bytes) {
    QStringDecoder decoder(kCodePage);
    // The decoder returns a lazy object; wrapping it in QString makes the conversion happen, so
    // that toLocal8Bit has a string to work on.
    return QString(decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))))
        .toLocal8Bit()
        .toStdString();
}

// A field in double quotes, with control characters written as escapes so
// that a carriage return in a field can be seen.
std::string quoted(const std::string& bytes) {
    // Decoding comes before escaping, because the second byte of a Shift-JIS character can be
    // 0x5C, the backslash, and must not be escaped as one.
    std::string text = fromPackageText(bytes);
    std::string result = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of non-ASCII text are negative and would pass the test
        // for control characters below; the unsigned value keeps them out of it.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (c == '\r') {
            result += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            // The escape takes four characters and a closing zero, for example \x01, so eight
            // bytes are enough.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            result += escape;
        } else {
            result += c;
        }
    }
    return result + "\"";
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The old contents are replaced. An empty file gives an empty vector and success, which build
    // accepts as a payload of 0 bytes.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Checks a name given on the command line and converts it; writes the
// reason to `err` and returns nothing when it can't stand in a header line.
std::optional<std::string> headerField(const std::string& arg, const char* what, bool fileName,
                                       std::ostream& err) {
    // "%" parts the fields of a header line and a line break ends it, so either would shift the
    // fields after it. Checking before the conversion is enough: second bytes in Shift-JIS start
    // at 0x40, so the conversion can't bring in a "%" or a line break.
    if (arg.find_first_of("%\r\n") != std::string::npos) {
        err << "updater-pack: the " << what << " \"" << arg << "\" holds \"%\" or a line break\n";
        return std::nullopt;
    }
    // Separators of both Windows and Unix are refused on any system, and so is the colon, so
    // "C:a.prc" and "../a.prc" fail alike. A display name skips this test and may be empty or hold
    // a slash.
    if (fileName && (arg.empty() || arg.find_first_of("/\\:") != std::string::npos || arg == "." ||
                     arg == "..")) {
        err << "updater-pack: the " << what << " \"" << arg << "\" is not a bare file name\n";
        return std::nullopt;
    }
    std::optional<std::string> text = toPackageText(arg);
    if (!text)
        err << "updater-pack: the " << what << " \"" << arg << "\" can't be written in Shift-JIS\n";
    return text;
}

int build(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        err << kUsage;
        return 2;
    }
    const std::string& output = args[1];
    std::vector<PackRecord> records;
    // An item is four arguments: the option and its three values. With "build OUT --version N S F"
    // there are six, so i = 2 and i + 3 = 5 is the last valid index; one argument fewer is refused
    // as a wrong command line. With no items the loop doesn't run, and the package is just the
    // terminator.
    for (std::size_t i = 2; i < args.size(); i += 4) {
        const std::string& item = args[i];
        if ((item != "--version" && item != "--record") || i + 3 >= args.size()) {
            err << "updater-pack: expected --version NAME SAVE-NAME PAYLOAD-FILE or --record NAME "
                   "SAVE-NAME KIND at \""
                << item << "\"\n"
                << kUsage;
            return 2;
        }
        PackRecord record;
        const std::optional<std::string> name = headerField(args[i + 1], "name", false, err);
        if (!name) return 1;
        const std::optional<std::string> saveName =
            headerField(args[i + 2], "save name", true, err);
        if (!saveName) return 1;
        record.VersionName = *name;
        record.SaveName = *saveName;
        if (item == "--version") {
            if (!readFile(args[i + 3], record.Payload)) {
                err << "updater-pack: can't read the payload file " << args[i + 3] << "\n";
                return 1;
            }
            // The size has to fit a signed 32-bit integer: 2147483647 bytes pass, one more is
            // refused.
            if (record.Payload.size() > static_cast<std::size_t>(INT32_MAX)) {
                err << "updater-pack: the payload file " << args[i + 3]
                    << " is larger than 2 GiB\n";
                return 1;
            }
            record.Kind = 0;
        } else {
            const std::optional<std::int32_t> kind = pMain::fieldInteger(args[i + 3]);
            if (!kind) {
                err << "updater-pack: the kind \"" << args[i + 3]
                    << "\" is not a decimal integer\n";
                return 1;
            }
            record.Kind = *kind;
            // buildPackage takes kind 0 as the sign that a payload follows. A record let through
            // here would be written with size 0 and be offered as a version with nothing in it.
            if (record.Kind == 0) {
                err << "updater-pack: a record of kind 0 is a version on offer: give it with "
                       "--version\n";
                return 1;
            }
        }
        records.push_back(std::move(record));
    }
    // From here on the items are known to be good; a refusal above returns before anything is
    // written, so an existing output stays as it was.
    const std::vector<unsigned char> package = buildPackage(records);
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    std::error_code made;
    // A bare file name has no parent folder and needs none made. create_directories returns false
    // also when there was nothing left to make, so the error code decides whether it failed.
    if (!folder.empty() && !std::filesystem::is_directory(folder) &&
        !std::filesystem::create_directories(folder, made) && made) {
        err << "updater-pack: can't make the folder " << folder.string() << ": " << made.message() << "\n";
        return 1;
    }
    const platform::Status status = platform::replaceFileContents(output, package);
    if (!status.ok()) {
        err << "updater-pack: " << status.message() << "\n";
        return 1;
    }
    out << "wrote " << output << ": " << records.size() << " records, " << package.size()
        << " bytes\n";
    return 0;
}

int list(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << kUsage;
        return 2;
    }
    // The argument goes from the locale's encoding through QString to the encoding Qt uses for
    // file names, the same form in which the wizard passes its path to readPackage.
    const pMain::PackageResult result =
        pMain::readPackage(QFile::encodeName(QString::fromLocal8Bit(args[1])).toStdString());
    if (result.status != pMain::PackageStatus::Ok) {
        err << "updater-pack: " << args[1] << ": "
            << QString::fromUtf8(pMain::packageMessage(result.status)).toLocal8Bit().toStdString()
            << "\n";
        return 1;
    }
    const pMain::PackageLists& lists = result.lists;
    // VersionList has the records of all kinds and OutputList the offered versions with their
    // payloads, each numbered from 1. The numbers can differ: an offered version after a record of
    // another kind may be record 3 but offer 2.
    out << "records: " << lists.VersionList.size() << "\n";
    for (std::size_t i = 0; i < lists.VersionList.size(); ++i) {
        const pMain::TVersionData& record = lists.VersionList[i];
        out << "  " << i + 1 << "  VersionName=" << quoted(record.VersionName)
            << " SaveName=" << quoted(record.SaveName) << " DataSize=" << record.DataSize
            << " AuxValue=" << record.AuxValue << " Kind=" << record.Kind << "\n";
    }
    out << "offered versions: " << lists.OutputList.size() << "\n";
    for (std::size_t i = 0; i < lists.OutputList.size(); ++i) {
        const pMain::TOutputData& offered = lists.OutputList[i];
        out << "  " << i + 1 << "  " << quoted(offered.VersionName) << " payload "
            << offered.Payload.size() << " bytes\n";
    }
    return 0;
}

}  // namespace

// Works in three passes: header lines, terminator and payloads in plain form, then the complement
// over the whole. A record "A", "a.prc" with 3 payload bytes becomes "A%a.prc%3%%0" and a line
// feed; a record "Note", "note.txt" of kind -3 becomes "Note%note.txt%%%-3". Texts are copied as
// they are, so the caller must keep "%" and line breaks out of them, as headerField does.
std::vector<unsigned char> buildPackage(const std::vector<PackRecord>& records) {
    std::vector<unsigned char> bytes;
    for (const PackRecord& record : records) {
        appendText(bytes, record.VersionName);
        bytes.push_back('%');
        appendText(bytes, record.SaveName);
        bytes.push_back('%');
        if (record.Kind == 0) appendText(bytes, std::to_string(record.Payload.size()));
        bytes.push_back('%');
        bytes.push_back('%');
        appendText(bytes, std::to_string(record.Kind));
        bytes.push_back('\n');
    }
    bytes.push_back(0);  // the terminator
    // Nothing in the package marks where a payload begins. The order of the records and the sizes
    // in their headers are all there is to split them by, so this loop must follow the same order
    // and the same Kind test as the one above.
    for (const PackRecord& record : records)
        if (record.Kind == 0)
            bytes.insert(bytes.end(), record.Payload.begin(), record.Payload.end());
    // Each byte b is stored as 255 - b: "A" (65) becomes 190 and the terminator 0 becomes 255.
    // Doing it twice gives the original back.
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(255 - byte);
    return bytes;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage << kHelpTail;
        return 0;
    }
    // --version asks for the tool's version only as the first argument; after "build OUTPUT" the
    // same word starts an item.
    if (!args.empty() && args[0] == "--version") {
        // SUITE_VERSION has to be a string literal, since it is joined to its neighbours at
        // compile time.
        out << "updater-pack " SUITE_VERSION "\n";
        return 0;
    }
    if (!args.empty() && args[0] == "build") return build(args, out, err);
    if (!args.empty() && args[0] == "list") return list(args, out, err);
    err << kUsage;
    return 2;
}

}  // namespace updater_pack
