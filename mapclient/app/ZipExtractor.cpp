/*
 * Turns a ZIP held in memory into a list of named byte arrays. The extraction opens the archive
 * over the caller's bytes, walks its entries in order, decodes and upper-cases each name, filters
 * by ending and inflates what passes in small pieces while counting against the limits. Any
 * failure leaves by exception, and the two handle wrappers close what is open. Results gather in a
 * local list that replaces the member list only at the end. Pointers from the getters hold until
 * the next extraction or release.
 */
#include "app/ZipExtractor.h"

#include <array>
#include <utility>

#include <QStringDecoder>
#include <zip.h>

#include "base/MessageHandler.h"
#include "render/ValueText.h"
#include "util/MapException.h"
#include "util/ShiftJis.h"

namespace {

[[noreturn]] void fail(const std::string& reason) {
    throw mcutil::MapException("The archive can't be read: " + reason);
}

// Owns an open archive; read-only, so it is discarded, never written back.
class ZipArchive {
public:
    explicit ZipArchive(QByteArrayView bytes) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to take ownership of the buffer. It reads straight from the
        // caller's bytes, which must therefore outlive this object.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
        if (source != nullptr) {
            // Without ZIP_CHECKCONS: its checks would refuse an archive that
            // holds two entries of one name, where the later entry counts;
            // sizes and CRCs are checked as the entries are read.
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (m_zip == nullptr) {
                // A successful open hands the source to the archive, which frees it when
                // discarded. After a failed open it still belongs to us.
                zip_source_free(source);
            }
        }
        if (m_zip == nullptr) {
            // The text belongs to the error object, so it is copied before zip_error_fini releases
            // it.
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            fail(reason);
        }
        zip_error_fini(&error);
    }
    ~ZipArchive() noexcept {
        if (m_zip != nullptr) {
            zip_discard(m_zip);
        }
    }
    ZipArchive(ZipArchive&& other) noexcept : m_zip(std::exchange(other.m_zip, nullptr)) {}
    ZipArchive& operator=(ZipArchive&& other) noexcept {
        // The handle held so far moves to the other object and is closed when that one is
        // destroyed.
        std::swap(m_zip, other.m_zip);
        return *this;
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    zip_t* get() const { return m_zip; }

private:
    zip_t* m_zip = nullptr;
};

// Owns one entry opened for reading.
class ZipEntryReader {
public:
    // Must be destroyed before its archive; in extract the later declaration sees to that.
    ZipEntryReader(zip_t* archive, zip_uint64_t index) : m_file(zip_fopen_index(archive, index, 0)) {
        if (m_file == nullptr) {
            fail(zip_strerror(archive));
        }
    }
    ~ZipEntryReader() noexcept {
        if (m_file != nullptr) {
            zip_fclose(m_file);
        }
    }
    ZipEntryReader(ZipEntryReader&& other) noexcept : m_file(std::exchange(other.m_file, nullptr)) {}
    ZipEntryReader& operator=(ZipEntryReader&& other) noexcept {
        std::swap(m_file, other.m_file);
        return *this;
    }
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;
    zip_file_t* get() const { return m_file; }

private:
    zip_file_t* m_file;
};

// Entry names carry no reliable mark of their encoding: UTF-8 when they
// are valid UTF-8, else Shift_JIS, as the documents themselves.
std::u16string decodeName(const char* raw) {
    const QByteArrayView bytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // UTF-8 is tried first because its byte patterns are strict, so Shift_JIS text seldom passes
    // for it. Plain ASCII names read the same either way.
    if (!utf8.hasError()) {
        return text.toStdU16String();
    }
    return mcutil::decodeShiftJis(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
}

bool isKept(const std::u16string& upper) {
    static constexpr std::array<std::u16string_view, 8> kEnds = {u".OVSD", u".OVSL", u".XML", u".SVG",
                                                                   u".HTM",  u".HTML", u".JPG", u".GIF"};
    for (const std::u16string_view end : kEnds) {
        // The size test comes first because the subtraction is unsigned and would wrap for a
        // shorter name. For "A.SVG" and ".SVG" it compares from position 5 - 4 = 1. The endings
        // are upper case, so the name must be too.
        if (upper.size() >= end.size() && std::u16string_view(upper).substr(upper.size() - end.size()) == end) {
            return true;
        }
    }
    return false;
}

}  // namespace

ZipExtractor::ZipExtractor(MessageHandler* message, mcutil::Console console, Limits limits)
    : m_message(message), m_console(std::move(console)), m_limits(limits) {}

const std::u16string* ZipExtractor::getName(int i) const {
    if (i < 0 || i >= getListCount()) {
        return nullptr;
    }
    return &m_entries[static_cast<size_t>(i)].name;
}

const QByteArray* ZipExtractor::getBytes(int i) const {
    if (i < 0 || i >= getListCount()) {
        return nullptr;
    }
    return &m_entries[static_cast<size_t>(i)].bytes;
}

void ZipExtractor::extract(QByteArrayView archive) {
    // The old list goes before anything can throw, so a failed extraction never shows the previous
    // archive's entries.
    m_entries.clear();
    std::vector<Entry> entries;
    entries.reserve(20);
    if (archive.isEmpty()) {
        // libzip would take it for an archive without entries.
        fail("the reply is empty");
    }
    const ZipArchive zip(archive);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // The negative test must precede the cast, which would turn -1 into a huge count. With the
    // default limit 1024 entries pass and 1025 fail.
    if (count < 0 || static_cast<std::uint64_t>(count) > m_limits.entries) {
        fail("it has more than " + std::to_string(m_limits.entries) + " entries");
    }
    std::uint64_t total = 0;
    std::array<char, 1024> piece{};
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(zip.get(), i, ZIP_FL_ENC_RAW);
        if (raw == nullptr) {
            fail(zip_strerror(zip.get()));
        }
        const std::u16string name = valuetext::toUpper(decodeName(raw));
        // Tested on the decoded name, since the second byte of a Shift_JIS character can equal a
        // backslash. Folders still count towards the entry limit.
        if (!name.empty() && (name.back() == u'/' || name.back() == u'\\')) {
            continue;  // a folder
        }
        m_console.line("\"" + valuetext::toUtf8(name) + "\" in ovsa.");
        if (!isKept(name)) {
            continue;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), i, 0, &stat) != 0) {
            fail(zip_strerror(zip.get()));
        }
        ZipEntryReader reader(zip.get(), i);
        Entry entry{name, {}};
        std::uint64_t size = 0;
        for (;;) {
            // Reading goes on until 0 comes back, because libzip compares the CRC only at the end
            // of the data and reports a mismatch as a negative result.
            const zip_int64_t n = zip_fread(reader.get(), piece.data(), piece.size());
            if (n < 0) {
                fail(valuetext::toUtf8(name) + ": " + zip_file_strerror(reader.get()));
            }
            if (n == 0) {
                break;
            }
            size += static_cast<std::uint64_t>(n);
            total += static_cast<std::uint64_t>(n);
            // The limits count bytes really inflated, not the size the archive names, and are
            // tested before the piece is stored. At the default of 134217728 bytes, 131072 full
            // pieces just pass and one more byte fails.
            if (size > m_limits.entryBytes) {
                fail(valuetext::toUtf8(name) + " inflates to more than " + std::to_string(m_limits.entryBytes) +
                     " bytes");
            }
            if (total > m_limits.totalBytes) {
                fail("it inflates to more than " + std::to_string(m_limits.totalBytes) + " bytes");
            }
            if (m_message != nullptr) {
                m_message->processForward();
            }
            entry.bytes.append(piece.data(), static_cast<qsizetype>(n));
        }
        // The size is compared only when libzip marks it as known.
        if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size != size) {
            fail(valuetext::toUtf8(name) + " holds " + std::to_string(size) + " bytes, not the " +
                 std::to_string(stat.size) + " it names");
        }
        entries.push_back(std::move(entry));
    }
    // Reached only when every kept entry was read whole.
    m_entries = std::move(entries);
}
