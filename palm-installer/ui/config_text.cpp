/*
 * Decides how the raw bytes of a configuration become dialog text. The whole remaining content is
 * tested once as UTF-8, and the resulting encoding is then handed back in with each piece of text
 * to decode. UTF-8 goes through Qt and windows-31j through ICU, and neither path reports an error
 * to the caller: undecodable input shows up as replacement characters.
 */
#include "config_text.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

namespace installer::ui {

namespace {

bool isUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// When the converter can't be opened or the conversion fails, the result is one U+FFFD per input
// byte, so the dialog shows damaged text instead of an empty box.
QString decodeWindows31J(const std::string& bytes) {
    if (bytes.empty()) return QString();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-31j", &status), ucnv_close);
    if (U_FAILURE(status)) return QString(static_cast<qsizetype>(bytes.size()), QChar::ReplacementCharacter);
    // Every byte gives at most one UTF-16 unit.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    // A text that fills the buffer exactly, as plain ASCII does, leaves no room for a terminator;
    // ICU reports that as a warning, which U_FAILURE doesn't count as a failure.
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return QString(static_cast<qsizetype>(bytes.size()), QChar::ReplacementCharacter);
    text.truncate(length);
    return text;
}

}  // namespace

ConfigEncoding detectConfigEncoding(ConfigStream& config) {
    const std::uint64_t start = config.tell();
    std::string all;
    while (std::optional<std::string> line = config.ReadConfigLine(kTextLineLimit)) all += *line;
    config.seek(start);
    return isUtf8(all) ? ConfigEncoding::Utf8 : ConfigEncoding::Windows31J;
}

QString decodeConfigText(const std::string& bytes, ConfigEncoding encoding) {
    if (encoding == ConfigEncoding::Utf8) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return decodeWindows31J(bytes);
}

}  // namespace installer::ui
