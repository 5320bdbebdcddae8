/*
 * Builds a ZIP archive in memory through libzip and returns its bytes. The loop only registers the
 * entries; libzip reads and compresses their data in zip_close, so the entries must stay alive and
 * unchanged until then. Only after the close does the buffer hold the finished archive, which is
 * then opened as a source and copied out.
 */
#include "Zip.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace mapserver {

namespace {

[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
    const std::string text = what + ": " + zip_error_strerror(error);
    throw std::runtime_error(text);
}

}  // namespace

std::string writeZip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr) {
        fail("zip buffer", &error);
    }
    // The archive closes into the buffer, which stays ours to read.
    zip_source_keep(buffer);
    // Releases the reference taken by zip_source_keep on every way out; the archive gives up the
    // other one when it is closed or discarded.
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> source(buffer, &zip_source_free);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        fail("zip open", &error);
    }
    for (const ZipEntry& entry : entries) {
        // The final 0 leaves ownership of the bytes with the entry; libzip neither copies nor
        // frees them.
        zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        if (data == nullptr) {
            zip_discard(archive);
            throw std::runtime_error("zip entry " + entry.name);
        }
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds, so a failure leaves it to
            // be freed here.
            zip_source_free(data);
            // The message belongs to the archive and has to be copied before zip_discard destroys
            // it.
            const std::string text = "zip entry " + entry.name + ": " + zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error(text);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) {
        const std::string text = std::string("zip close: ") + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(text);
    }
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) {
        fail("zip read", zip_source_error(buffer));
    }
    std::string out(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(buffer, out.data(), stat.size);
    zip_source_close(buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        throw std::runtime_error("zip read: short");
    }
    return out;
}

}  // namespace mapserver
