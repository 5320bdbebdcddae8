#include "prcflag.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"

namespace prcflag {

namespace {

// Reports a failure that has a cause worth telling: the bare "ERROR" marker
// that scripts look for, then a line that says what happened.
int fail(std::FILE* err, const std::string& reason) {
    std::fprintf(err, "ERROR\nprcflag: %s\n", reason.c_str());
    return kExitFileError;
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* err) {
    if (argc < 3) {
        std::fprintf(err, "USAGE: %s filename filename2\n", argc > 0 && argv[0] ? argv[0] : "prcflag");
        return kExitUsage;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];

    std::FILE* in = platform::openReadWrite(input);
    if (!in) {
        std::fputs("ERROR", err);
        return kExitFileError;
    }

    std::vector<unsigned char> buffer;
    long length = -1;
    if (std::fseek(in, 0, SEEK_END) == 0) length = std::ftell(in);
    if (length < 0 || std::fseek(in, 0, SEEK_SET) != 0) {
        const int error = errno;
        std::fclose(in);
        return fail(err, "can't read " + input + ": " + std::strerror(error));
    }
    if (length <= kFlagOffset) {
        std::fclose(in);
        return fail(err, "input file is too short: " + input + " has " + std::to_string(length) +
                             " bytes, at least " + std::to_string(kFlagOffset + 1) + " are needed");
    }
    buffer.resize(static_cast<std::size_t>(length));
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (got != buffer.size()) {
        return fail(err, "can't read " + input + ": " +
                             (readError ? "read error" : "the file became shorter while it was read"));
    }

    buffer[kFlagOffset] = kFlagValue;

    const platform::Status written = platform::replaceFileContents(output, buffer);
    if (!written.ok()) {
        return fail(err, written.message());
    }
    return kExitOk;
}

}  // namespace prcflag
