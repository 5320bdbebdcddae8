// Helpers shared by the fuzz targets: the check that turns a broken rule into
// a finding, and a private folder for the parsers that read files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fuzzsupport {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// A folder of this process's own, in memory where the system offers one:
// several of the parsers write through a temporary file and a rename, and
// waiting for a disk would slow every run down. Removed at exit.
class WorkFolder {
public:
    static const std::filesystem::path& path() {
        static WorkFolder folder;
        return folder.m_path;
    }

private:
    WorkFolder() {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path();
        std::string name = (base / "suite-fuzz-XXXXXX").string();
        check(::mkdtemp(name.data()) != nullptr);
        m_path = name;
    }
    ~WorkFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    std::filesystem::path m_path;
};

inline std::filesystem::path workPath(std::string_view name) { return WorkFolder::path() / name; }

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out.flush()));
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzzsupport
