/*
 * Turns the bytes of an update package into the two lists the updater works from. readPackage
 * loads the whole file into memory and hands it to parsePackage, which first walks the header and
 * then cuts the payloads out of the bytes that follow. Both steps share one position that only
 * moves forward, so the order of the offered records decides which bytes each one gets. A failure
 * returns its status with empty lists, and packageMessage gives the text for it.
 */
#include "pMain.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace pMain {

namespace {

constexpr unsigned char decode(unsigned char stored) {
    return static_cast<unsigned char>(255 - stored);
}

constexpr std::size_t kFieldCount = 5;

TVersionData makeRecord(const std::array<std::string, kFieldCount>& fields) {
    TVersionData record;
    record.VersionName = fields[0];
    record.SaveName = fields[1];
    // -1 stands for a missing or invalid size; parsePackage refuses it only in a record of Kind 0.
    record.DataSize = fieldInteger(fields[2]).value_or(-1);
    record.AuxValue = fieldInteger(fields[3]).value_or(-1);
    // The default must not be 0, or a record without a readable kind would be offered and claim
    // payload bytes.
    record.Kind = fieldInteger(fields[4]).value_or(7);
    return record;
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

std::optional<std::int32_t> fieldInteger(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches both empty text and a sign with no digit behind it.
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the most negative value fits.
    constexpr std::int64_t lowest = INT32_MIN;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 - (c - '0');
        // Checking after each digit keeps the 64-bit value from overflowing, however long the text
        // is.
        if (value < lowest) return std::nullopt;
    }
    if (!negative) {
        // "2147483648" passes the lower limit as -2147483648, but has no positive 32-bit
        // counterpart.
        if (-value > INT32_MAX) return std::nullopt;
        return static_cast<std::int32_t>(-value);
    }
    return static_cast<std::int32_t>(value);
}

PackageResult parsePackage(std::span<const unsigned char> file) {
    PackageResult result;
    PackageLists& lists = result.lists;

    // Header: records end at a line feed, fields are separated by "%", and a
    // stored 0xFF (text byte 0) ends the header. A fifth or later "%" is
    // dropped and the text behind it continues the fifth field. Text behind
    // the last line feed forms no record.
    std::array<std::string, kFieldCount> fields;
    std::size_t f = 0;
    std::size_t pos = 0;
    while (pos < file.size()) {
        const unsigned char byte = decode(file[pos++]);
        if (byte == 0) break;
        // Splitting by single bytes cannot cut a Shift-JIS character: its second byte is 0x40 or
        // higher, above both "%" (0x25) and the line feed.
        if (byte == '%') {
            f = std::min(f + 1, kFieldCount - 1);
        } else if (byte == '\n') {
            TVersionData record = makeRecord(fields);
            if (record.Kind == 0) {
                TOutputData offered;
                // Copies the header fields only; Payload is filled below. This must come before
                // the record is moved into VersionList.
                static_cast<TVersionData&>(offered) = record;
                lists.OutputList.push_back(std::move(offered));
            }
            lists.VersionList.push_back(std::move(record));
            for (std::string& field : fields) field.clear();
            f = 0;
        } else {
            fields[f].push_back(static_cast<char>(byte));
        }
    }

    // Payloads follow the terminator back to back, in header order.
    for (TOutputData& offered : lists.OutputList) {
        if (offered.DataSize < 0) return {PackageStatus::Damaged, {}};
        const auto size = static_cast<std::size_t>(offered.DataSize);
        // pos never passes the end of the file, so the subtraction cannot wrap.
        if (size > file.size() - pos) return {PackageStatus::Truncated, {}};
        offered.Payload.resize(size);
        std::transform(file.begin() + static_cast<std::ptrdiff_t>(pos),
                       file.begin() + static_cast<std::ptrdiff_t>(pos + size),
                       offered.Payload.begin(), decode);
        pos += size;
    }
    return result;
}

PackageResult readPackage(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {PackageStatus::CannotOpen, {}};
    std::vector<unsigned char> bytes;
    std::array<unsigned char, 64 * 1024> block{};
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        // A short block means end of file or a read error; ferror below tells them apart.
        if (got < block.size()) break;
    }
    if (std::ferror(file.get())) return {PackageStatus::CannotOpen, {}};
    return parsePackage(bytes);
}

const char* packageMessage(PackageStatus status) {
    switch (status) {
        case PackageStatus::Ok:
            return "";
        case PackageStatus::CannotOpen:
        case PackageStatus::Truncated:
            return "アップデートデータファイルを開けませんでした";
        case PackageStatus::Damaged:
            return "アップデートデータファイルが壊れています";
    }
    return "";
}

}  // namespace pMain
