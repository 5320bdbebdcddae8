/*
 * Gives the tests their shared tools: a filter over recorded reporter events, a temporary folder
 * that cleans up after itself, whole-file reading and writing, and builders for little-endian
 * numbers and archive entries.
 */
#include "test_support.h"

#include <fstream>
#include <iterator>
#include <random>

#include "test_env.h"

namespace installer::testing {

std::vector<std::string> RecordingReporter::only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& event : events)
        if (event.starts_with(prefix)) out.push_back(event);
    return out;
}

TempFolder::TempFolder() {
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
             ("palm-installer-test-" + std::to_string(suite_test::processId()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code form doesn't report a failed removal by throwing; an exception leaving a
    // destructor would end the whole test program.
    std::filesystem::remove_all(m_path, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string le16(std::uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string le32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string entryBytes(const std::string& content, const std::string& name) {
    const auto size = static_cast<std::uint32_t>(content.size());
    const auto nameSize = static_cast<std::uint16_t>(name.size() + 1);
    // The last number counts everything in front of it: content, four size bytes, name with its
    // zero byte, two name-size bytes. For "A" and "a.prc" that is 1 + 6 + 6 = 13.
    return content + le32(size) + name + '\0' + le16(nameSize) + le32(size + nameSize + 6) + "ETag";
}

}  // namespace installer::testing
