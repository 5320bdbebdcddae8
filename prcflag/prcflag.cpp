/*
 * Loads a whole file into memory, changes one byte and writes the result to the output path. run()
 * answers the two options first, then checks the argument count, and closes the input before the
 * output is touched, so both names may mean the same file. Failures with files go through fail(),
 * which gives them one message form and one exit code.
 */
#include "prcflag.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"

namespace prcflag {

namespace {

constexpr const char* kHelp =
    "Usage: prcflag INPUT OUTPUT\n"
    "Copies INPUT to OUTPUT with the byte at offset 575 (0x23F) set to 2.\n"
    "INPUT must be at least 576 bytes long and writable: it is opened for reading\n"
    "and writing, though only read. OUTPUT may be INPUT; an existing OUTPUT must be\n"
    "a regular file (or a link to one) that may be written, and is replaced as a\n"
    "whole. Arguments after OUTPUT are ignored.\n"
    "\n"
    "      --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written (\"ERROR\" and the\n"
    "reason on standard error), 2 fewer than two file names.\n";

// Reports a failure: the bare "ERROR" marker that scripts look for, then a
// line that says what happened.
int fail(std::FILE* err, const std::string& reason) {
    std::fprintf(err, "ERROR\nprcflag: %s\n", reason.c_str());
    return kExitFileError;
}

// Why the input could not be opened for reading and writing, told apart
// from a file that could at least be read.
std::string openFailure(const std::string& input, int error) {
    // EACCES doesn't say which right is missing. If a second open for reading works, only writing
    // was refused.
    if (error == EACCES) {
        if (std::FILE* readable = std::fopen(input.c_str(), "rb")) {
            std::fclose(readable);
            return "can't open " + input + " for writing: it is read-only (the input is opened for reading and writing)";
        }
    }
    return "can't open " + input + ": " + std::strerror(error);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // Options count only as the first argument; after a file name, "--help" is taken as the
    // output's name.
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, out);
        return kExitOk;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("prcflag " SUITE_VERSION "\n", out);
        return kExitOk;
    }
    if (argc < 3) {
        std::fprintf(err, "USAGE: %s filename filename2\n", argc > 0 && argv[0] ? argv[0] : "prcflag");
        return kExitUsage;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];

    std::FILE* in = platform::openReadWrite(input);
    // errno is read before openFailure makes its own fopen call, which may change it.
    if (!in) return fail(err, openFailure(input, errno));

    std::vector<unsigned char> buffer;
    // Stays -1 if the seek fails, so the test below covers a failed seek and a failed ftell alike.
    long length = -1;
    if (std::fseek(in, 0, SEEK_END) == 0) length = std::ftell(in);
    if (length < 0 || std::fseek(in, 0, SEEK_SET) != 0) {
        // Saved first, as fclose may change errno.
        const int error = errno;
        std::fclose(in);
        return fail(err, "can't read " + input + ": " + std::strerror(error));
    }
    // Offsets count from 0: a file of 575 bytes ends at offset 574, so 576 is the least that holds
    // the flag byte. This also keeps the index into buffer in range.
    if (length <= kFlagOffset) {
        std::fclose(in);
        return fail(err, "input file is too short: " + input + " has " + std::to_string(length) +
                             " bytes, at least " + std::to_string(kFlagOffset + 1) + " are needed");
    }
    buffer.resize(static_cast<std::size_t>(length));
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    // Fewer bytes without a stream error mean that the end of the file came earlier than measured.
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
