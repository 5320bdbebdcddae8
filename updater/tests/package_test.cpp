// Reading update packages: byte-level cases of the header, the terminator
// and the payloads.
#include <gtest/gtest.h>

#include "pMain.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using pMain::PackageStatus;

namespace {

using Bytes = std::vector<unsigned char>;

// Stores text as the package does: every byte complemented.
Bytes stored(const std::string& text) {
    // The inner cast matters where char is signed: without it, 0x83 would enter the subtraction as
    // a negative number.
    Bytes bytes;
    for (const char c : text)
        bytes.push_back(static_cast<unsigned char>(255 - static_cast<unsigned char>(c)));
    return bytes;
}

// A package: the header text, the terminator (when `terminated`), then the
// payload text, each stored complemented.
Bytes package(const std::string& header, bool terminated = true, const std::string& payloads = "") {
    Bytes bytes = stored(header);
    // 0xFF is the stored form of text byte 0. Without it, parsePackage reads on to the end of the
    // file as header, so payload text would be taken for records.
    if (terminated) bytes.push_back(0xFF);
    const Bytes tail = stored(payloads);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Puts further stored bytes behind a finished package, as in the case where a second record
// follows the terminator and must not be read as header.
Bytes operator+(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Takes the values in the order of the header fields, while TVersionData declares both numbers
// before SaveName. The braces fill by position, so a change to the order of its members must be
// repeated here.
pMain::TVersionData record(std::string name, std::string save, int size, int aux, int kind) {
    return {std::move(name), size, aux, std::move(save), kind};
}

// The expected name and payload text of one offered version. Its other header fields are compared
// through the version list.
struct Offered {
    std::string name;
    std::string payload;
};

// One package and what parsePackage must make of it. Both lists are empty in the cases that fail,
// because a failure returns no partial lists. A record of a kind other than 0 appears in versions
// but not in offered.
struct Case {
    const char* name;
    Bytes file;
    PackageStatus status;
    std::vector<pMain::TVersionData> versions;
    std::vector<Offered> offered;
};

// Runs each package through parsePackage and compares the status and both lists. In the first case
// the payload bytes are "xyzpq": A takes the 3 bytes "xyz", Doc has kind 1 and takes none, so B's
// 2 bytes are "pq". Joined text spoils a kind rather than the record: "0%x" leaves "0x" in the
// fifth field, which is no number, so the kind becomes 7 and the version is listed but not
// offered. A carriage return behind the 0 has the same effect.
TEST(PackageTest, ReadsHeaderRecordsAndPayloads) {
    // Where two versions are bad, the earlier one sets the status: A wants 5 bytes and finds 1, so
    // the result is Truncated before B's size of -3 is looked at. The payload of bytes 0 and 255
    // needs the explicit length 2, since a plain literal would end at its zero byte; stored, that
    // zero is 0xFF like the terminator, which shows that payloads are cut by size and not searched
    // for an end mark.
    const Case cases[] = {
        {"versions in header order around a record of another kind",
         package("A%a.prc%3%5%0\nDoc%d.txt%%%1\nB%b.prc%2%%0\n", true, "xyzpq"),
         PackageStatus::Ok,
         {record("A", "a.prc", 3, 5, 0), record("Doc", "d.txt", -1, -1, 1),
          record("B", "b.prc", 2, -1, 0)},
         {{"A", "xyz"}, {"B", "pq"}}},
        {"bytes behind the last payload are ignored",
         package("A%a%2%%0\n", true, "okJUNK\n%%%0\n"),
         PackageStatus::Ok,
         {record("A", "a", 2, -1, 0)},
         {{"A", "ok"}}},
        {"empty file", {}, PackageStatus::Ok, {}, {}},
        {"terminator only", package(""), PackageStatus::Ok, {}, {}},
        {"header ends at end of file, nothing to read",
         package("A%a%0%%0\nB%b\n", false),
         PackageStatus::Ok,
         {record("A", "a", 0, -1, 0), record("B", "b", -1, -1, 7)},
         {{"A", ""}}},
        {"header ends at end of file, a payload is due",
         package("A%a%2%%0\n", false),
         PackageStatus::Truncated,
         {},
         {}},
        {"two fields take the defaults",
         package("Name%file.prc\n"),
         PackageStatus::Ok,
         {record("Name", "file.prc", -1, -1, 7)},
         {}},
        {"one field", package("Only\n"), PackageStatus::Ok, {record("Only", "", -1, -1, 7)}, {}},
        {"empty line", package("\n"), PackageStatus::Ok, {record("", "", -1, -1, 7)}, {}},
        {"sixth part joins the fifth field",
         package("A%a%1%2%0%x\n", true, "p"),
         PackageStatus::Ok,
         {record("A", "a", 1, 2, 7)},
         {}},
        {"a fifth % alone is dropped",
         package("A%a%1%2%0%\n", true, "p"),
         PackageStatus::Ok,
         {record("A", "a", 1, 2, 0)},
         {{"A", "p"}}},
        {"carriage return stays in the fifth field",
         package("A%a%1%%0\r\n", true, "p"),
         PackageStatus::Ok,
         {record("A", "a", 1, -1, 7)},
         {}},
        {"carriage return stays in the name",
         package("A\r%a%1%%0\n", true, "p"),
         PackageStatus::Ok,
         {record("A\r", "a", 1, -1, 0)},
         {{"A\r", "p"}}},
        {"text behind the last line feed is discarded",
         package("A%a%1%%0\nB%b%1%%0", true, "pq"),
         PackageStatus::Ok,
         {record("A", "a", 1, -1, 0)},
         {{"A", "p"}}},
        {"the terminator ends the header early",
         package("A%a%1%%0\n", true, "p") + stored("B%b%1%%0\n"),
         PackageStatus::Ok,
         {record("A", "a", 1, -1, 0)},
         {{"A", "p"}}},
        {"Shift-JIS bytes pass through",
         package("\x83\x5c\x83\x74\x83\x67%\x95\xb6.prc%1%%+0\n", true, "s"),
         PackageStatus::Ok,
         {record("\x83\x5c\x83\x74\x83\x67", "\x95\xb6.prc", 1, -1, 0)},
         {{"\x83\x5c\x83\x74\x83\x67", "s"}}},
        {"payload bytes 0 and 255 decode",
         package("A%a%2%%0\n", true, std::string("\0\xff", 2)),
         PackageStatus::Ok,
         {record("A", "a", 2, -1, 0)},
         {{"A", std::string("\0\xff", 2)}}},
        {"invalid numbers take the defaults",
         package("A%a% 1%0x10%7 \nB%b%2147483648%-2147483648%-1\n"),
         PackageStatus::Ok,
         {record("A", "a", -1, -1, 7), record("B", "b", -1, INT32_MIN, -1)},
         {}},
        {"payload shorter than its size",
         package("A%a%1%%0\nB%b%3%%0\n", true, "pqr"),
         PackageStatus::Truncated,
         {},
         {}},
        {"a huge size is refused before anything is allocated",
         package("A%a%2147483647%%0\n", true, "p"),
         PackageStatus::Truncated,
         {},
         {}},
        {"offered version without a size",
         package("A%a%%%0\n", true, "p"),
         PackageStatus::Damaged,
         {},
         {}},
        {"offered version with a size that is no number",
         package("A%a%12k%%0\n", true, "p"),
         PackageStatus::Damaged,
         {},
         {}},
        {"offered version with a negative size",
         package("A%a%-1%%0\n", true, "p"),
         PackageStatus::Damaged,
         {},
         {}},
        {"the first bad version decides",
         package("A%a%5%%0\nB%b%-3%%0\n", true, "p"),
         PackageStatus::Truncated,
         {},
         {}},
        {"a bad size in a record not offered is no failure",
         package("A%a%-5%%1\n"),
         PackageStatus::Ok,
         {record("A", "a", -5, -1, 1)},
         {}},
    };
    for (const Case& c : cases) {
        // Adds the case name to failure messages, which would otherwise point to the same lines
        // for every case.
        SCOPED_TRACE(c.name);
        const pMain::PackageResult result = pMain::parsePackage(c.file);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.lists.VersionList, c.versions);
        // Has to stop the test on a mismatch, because the loop below indexes OutputList by the
        // expected count.
        ASSERT_EQ(result.lists.OutputList.size(), c.offered.size());
        for (std::size_t i = 0; i < c.offered.size(); ++i) {
            const pMain::TOutputData& got = result.lists.OutputList[i];
            EXPECT_EQ(got.VersionName, c.offered[i].name);
            // Building the string from both iterators keeps zero bytes, so they take part in the
            // comparison.
            EXPECT_EQ(std::string(got.Payload.begin(), got.Payload.end()), c.offered[i].payload);
            EXPECT_EQ(got.Payload.size(), static_cast<std::size_t>(got.DataSize));
        }
    }
}

// Covers both ends of the 32-bit range and the first value beyond each. 2147483648 is valid only
// with a minus sign, and the twenty nines are refused at the tenth digit, where -9999999999 falls
// below the lower limit.
TEST(PackageTest, IntegerFieldsAreSignedDecimalOnly) {
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x1", std::nullopt},
        {"1e3", std::nullopt},
        {"+-1", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // The quotes make empty text and blanks visible in a failure message.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(pMain::fieldInteger(text), expected) << '"' << text << '"';
}

// Takes a package through a real file, then tries two paths that cannot be read: a missing file
// and a folder.
TEST(PackageTest, ReadsFilesAndReportsTheOnesItCannotOpen) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("package-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const Bytes bytes = package("A%a%3%%0\n", true, "abc");
    {
        // Binary mode keeps the stored bytes unchanged on every platform. The stream closes at the
        // end of this block, which puts the bytes in the file before readPackage opens it.
        std::ofstream out(folder / "Quelvane.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    const pMain::PackageResult read = pMain::readPackage((folder / "Quelvane.dat").string());
    EXPECT_EQ(read.status, PackageStatus::Ok);
    // Guards the access to the first element below.
    ASSERT_EQ(read.lists.OutputList.size(), 1u);
    EXPECT_EQ(read.lists.OutputList[0].Payload, (Bytes{'a', 'b', 'c'}));

    EXPECT_EQ(pMain::readPackage((folder / "missing.dat").string()).status,
              PackageStatus::CannotOpen);
    // On Linux a folder can be opened for reading and fails only at the first read, so this
    // reaches the ferror check in readPackage and not the failed open.
    EXPECT_EQ(pMain::readPackage(folder.string()).status, PackageStatus::CannotOpen);
    fs::remove_all(folder);

    EXPECT_STREQ(pMain::packageMessage(PackageStatus::CannotOpen),
                 "アップデートデータファイルを開けませんでした");
    // Truncated shares its text with CannotOpen, so only the status tells the two apart.
    EXPECT_STREQ(pMain::packageMessage(PackageStatus::Truncated),
                 "アップデートデータファイルを開けませんでした");
    EXPECT_STREQ(pMain::packageMessage(PackageStatus::Damaged),
                 "アップデートデータファイルが壊れています");
}

}  // namespace
