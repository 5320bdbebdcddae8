/*
 * Packs byte arrays into a ZIP archive in memory through libzip. writeZipPackage creates a buffer
 * source, opens an archive on it, adds the entries and closes the archive, which is when the data
 * is compressed and written; readAll then copies the finished bytes out of the same buffer. Owning
 * pointers release the buffer and the archive on an early return, and fail turns a library error
 * into an empty result with its text.
 */
#include "draw/ZipPackage.h"

#include <memory>

#include <zip.h>

namespace {

struct SourceFree {
    void operator()(zip_source_t* s) const noexcept { zip_source_free(s); }
};
// Closes without writing, for an archive given up halfway.
struct ArchiveDiscard {
    void operator()(zip_t* z) const noexcept { zip_discard(z); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

std::optional<QByteArray> fail(std::string* error, const char* reason) {
    if (error != nullptr) *error = reason;
    return std::nullopt;
}

// Everything the archive wrote into its buffer source.
std::optional<QByteArray> readAll(zip_source_t* source, std::string* error) {
    if (zip_source_open(source) < 0)
        return fail(error, zip_error_strerror(zip_source_error(source)));
    QByteArray out;
    char chunk[16384];
    zip_int64_t n = 0;
    // The loop ends on 0 at the end of the data and on a negative count after a read error; only
    // the first is a success.
    while ((n = zip_source_read(source, chunk, sizeof chunk)) > 0)
        out.append(chunk, static_cast<qsizetype>(n));
    const bool ok = n == 0;
    zip_source_close(source);
    if (!ok) return fail(error, zip_error_strerror(zip_source_error(source)));
    return out;
}

}  // namespace

std::optional<QByteArray> writeZipPackage(const std::vector<ZipEntry>& entries, std::time_t mtime,
                                          std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    Source buffer(zip_source_buffer_create(nullptr, 0, 0, &ze));
    if (!buffer) {
        // The reason is copied first, since zip_error_fini frees the text it points to.
        std::optional<QByteArray> r = fail(error, zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return r;
    }
    Archive archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &ze));
    if (!archive) {
        std::optional<QByteArray> r = fail(error, zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return r;
    }
    zip_error_fini(&ze);
    // The archive now holds the buffer; keep it for reading after the close.
    zip_source_keep(buffer.get());
    for (const ZipEntry& e : entries) {
        // The entry's bytes are borrowed until zip_close has written them.
        zip_source_t* data = zip_source_buffer(archive.get(), e.data.constData(),
                                               static_cast<zip_uint64_t>(e.data.size()), 0);
        if (data == nullptr) return fail(error, zip_strerror(archive.get()));
        const zip_int64_t index =
            zip_file_add(archive.get(), e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over a source only when adding succeeds, so a refused one is freed
            // here.
            zip_source_free(data);
            return fail(error, zip_strerror(archive.get()));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), i, ZIP_CM_DEFLATE, 0) < 0 ||
            zip_file_set_mtime(archive.get(), i, mtime, 0) < 0)
            return fail(error, zip_strerror(archive.get()));
    }
    // A failed close leaves the archive allocated, and its deleter then discards it.
    if (zip_close(archive.get()) < 0) return fail(error, zip_strerror(archive.get()));
    archive.release();  // zip_close freed it
    return readAll(buffer.get(), error);
}
