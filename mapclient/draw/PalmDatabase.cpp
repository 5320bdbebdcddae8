/*
 * Builds a Palm OS database in memory: a header, an index of record offsets, then the documents
 * cut into records of one fixed size. build counts the records first, because the header, the
 * index and the offsets all depend on that number. The helpers prepare the name and time that its
 * header takes.
 */
#include "draw/PalmDatabase.h"

#include <QtEndian>

#include "util/ShiftJis.h"

namespace palmdb {

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kPalmEpochOffset = 2082844800;

// Palm OS databases store numbers with the high byte first, whatever the host's order.
void putU32(QByteArray& out, uint32_t v) {
    char bytes[4];
    qToBigEndian(v, bytes);
    out.append(bytes, 4);
}

void putU16(QByteArray& out, uint16_t v) {
    char bytes[2];
    qToBigEndian(v, bytes);
    out.append(bytes, 2);
}

// An empty document still takes one record. A length of exactly RECORD_SIZE gives 1, one byte more
// gives 2.
int64_t recordsOf(qsizetype length) {
    return length <= RECORD_SIZE ? 1
                                 : (static_cast<int64_t>(length) + RECORD_SIZE - 1) / RECORD_SIZE;
}

}  // namespace

QByteArray databaseName(const QString& fileName) {
    QString base = fileName;
    if (base.endsWith(QLatin1String(".pdb"), Qt::CaseInsensitive)) base.chop(4);
    QByteArray name;
    for (qsizetype i = 0; i < base.size();) {
        // One character: a surrogate pair stays whole.
        const qsizetype n = base[i].isHighSurrogate() && i + 1 < base.size() ? 2 : 1;
        const QString c = base.mid(i, n);
        const std::string bytes = mcutil::encodeShiftJis(c.toStdU16String());
        // Stops before a character that would not fit whole, so a two-byte character is never cut
        // in half; the name may then end one byte short of the limit.
        if (name.size() + static_cast<qsizetype>(bytes.size()) > NAME_BYTES) break;
        name.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
        i += n;
    }
    return name;
}

QString pdbFileName(const QString& chosen) {
    // Trimmed first, so that a blank at the end cannot hide the suffix.
    QString name = chosen.trimmed();
    if (!name.endsWith(QLatin1String(".PDB"))) name += QLatin1String(".PDB");
    return name;
}

uint32_t palmTime(std::chrono::system_clock::time_point t) {
    const int64_t unix =
        std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return static_cast<uint32_t>(unix + kPalmEpochOffset);
}

std::optional<QByteArray> build(const QByteArray& name, uint32_t time,
                                const std::vector<QByteArray>& documents) {
    int64_t total = 0;
    for (const QByteArray& d : documents) total += recordsOf(d.size());
    // The count must fit the 16-bit field in the header, and the name must leave room for its
    // zeros.
    if (total > MAX_RECORDS || name.size() > NAME_BYTES) return std::nullopt;
    const auto n = static_cast<uint32_t>(total);

    QByteArray out;
    out.reserve(HEADER_SIZE + 8 * static_cast<qsizetype>(n) +
                RECORD_SIZE * static_cast<qsizetype>(n));
    out.append(name);
    out.append(36 - name.size(), '\0');  // the name's zeros, attributes, version
    putU32(out, time);                   // creation
    putU32(out, time);                   // modification
    out.append(16, '\0');                // backup date, modification number, app and sort info
    out.append("TmpD", 4);
    out.append("OvSd", 4);
    out.append(8, '\0');  // unique identifier seed, next record list
    putU16(out, static_cast<uint16_t>(n));
    // The first record follows the header and 8 index bytes per record: with 3 records it starts
    // at HEADER_SIZE + 24. The fields written above take 78 bytes, which HEADER_SIZE must match.
    const uint32_t first = HEADER_SIZE + 8 * (n <= 1 ? 1 : n);
    for (uint32_t j = 0; j < n; ++j) {
        putU32(out, first + RECORD_SIZE * j);
        putU32(out, 0);  // attributes and unique identifier
    }
    for (const QByteArray& d : documents) {
        out.append(d);
        // Zeros fill up the last record, so the next document starts where the index says.
        out.append(static_cast<qsizetype>(recordsOf(d.size()) * RECORD_SIZE) - d.size(), '\0');
    }
    return out;
}

}  // namespace palmdb
