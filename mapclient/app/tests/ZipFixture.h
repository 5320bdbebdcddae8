/*
 * Writes the given entries through libzip into a growable memory buffer and returns the finished
 * archive as a byte array. Each libzip step that fails while building throws std::runtime_error,
 * which ends the test that asked for it.
 */
#pragma once

// Builds ZIP archives in memory for the tests, with libzip.
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <zip.h>

namespace zipfixture {

struct Entry {
    std::string name;
    QByteArray bytes;
    // Stored as it is instead of deflated.
    bool stored = false;
};

inline QByteArray makeZip(const std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (out == nullptr) throw std::runtime_error("zip_source_buffer_create");
    // Closing the archive drops its reference to the buffer; this extra one keeps the written
    // bytes readable afterwards.
    zip_source_keep(out);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
    for (const Entry& e : entries) {
        // The data is not copied, so the entries must stay unchanged until zip_close, which does
        // the compressing and writing.
        zip_source_t* data = zip_source_buffer(archive, e.bytes.constData(), static_cast<zip_uint64_t>(e.bytes.size()), 0);
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_RAW);
        // A name already in the archive also ends here, as libzip refuses duplicates without its
        // overwrite flag.
        if (index < 0) throw std::runtime_error("zip_file_add " + e.name + ": " + zip_strerror(archive));
        if (e.stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    QByteArray bytes;
    if (zip_source_open(out) == 0) {
        // The position at the end is the archive's size; the read then needs the start again.
        zip_source_seek(out, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(out);
        zip_source_seek(out, 0, SEEK_SET);
        bytes.resize(static_cast<qsizetype>(size));
        zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
        zip_source_close(out);
    }
    zip_source_free(out);
    return bytes;
}

}  // namespace zipfixture
