#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "install_reporter.h"

namespace installer::testing {

// Notes every call as one line of text and never waits.
class RecordingReporter : public InstallReporter {
public:
    void showStatus(const std::string& text) override { events.push_back("status: " + text); }
    void setCopyText(const std::string& text) override { events.push_back("copy: " + text); }
    void stepProgress() override { events.push_back("step"); }
    void showMessage(const std::string& text, const std::string& caption) override {
        events.push_back("message [" + caption + "]: " + text);
    }
    void pumpMessages() override { events.push_back("pump"); }
    void pause(std::chrono::milliseconds duration) override {
        events.push_back("pause " + std::to_string(duration.count()));
    }

    // The recorded events that begin with `prefix`.
    std::vector<std::string> only(const std::string& prefix) const;

    std::vector<std::string> events;
};

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// Little-endian bytes of a number.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);

// The bytes of one archive entry as the appender writes it.
std::string entryBytes(const std::string& content, const std::string& name);

}  // namespace installer::testing
