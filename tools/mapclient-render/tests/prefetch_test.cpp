// The document read and scanned ahead while Qt starts is the one the build
// reads first, and it is handed over once.
#include <gtest/gtest.h>

#include <QDir>

#include "MapRender.h"

namespace {

QString data(const char* name) {
    return QDir(QStringLiteral(RENDER_TEST_DATA)).absoluteFilePath(QLatin1String(name));
}

maprender::Options optionsFor(const QString& input) {
    maprender::Options options;
    options.input = input;
    options.output = QStringLiteral("unused.png");
    return options;
}

TEST(DocumentPrefetchTest, ReadsTheFirstDocumentOnce) {
    const QString document = data("map.ovsd");
    for (const QString& input : {document, data("map.mrl")}) {
        SCOPED_TRACE(input.toStdString());
        maprender::DocumentPrefetch prefetch(optionsFor(input));
        EXPECT_FALSE(prefetch.take(data("broken.ovsd")));
        const std::unique_ptr<OrvessaParser> parser = prefetch.take(document);
        ASSERT_TRUE(parser);
        EXPECT_FALSE(parser->readData->empty());
        EXPECT_FALSE(prefetch.take(document));
    }
}

// Inputs that name no readable document, and a document with nothing to
// scan, leave the reading to the build, which reports what is wrong.
TEST(DocumentPrefetchTest, ReadsNothingWithoutADocument) {
    for (const char* input : {"http.mrl", "archive.mrl", "missing.mrl", "nothing-here.ovsd", "empty.ovsd"}) {
        SCOPED_TRACE(input);
        maprender::DocumentPrefetch prefetch(optionsFor(data(input)));
        EXPECT_FALSE(prefetch.take(data("missing.ovsd")));
        EXPECT_FALSE(prefetch.take(data("map.ovsd")));
        EXPECT_FALSE(prefetch.take(data("empty.ovsd")));
    }
}

}  // namespace
