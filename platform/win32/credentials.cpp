/*
 * Keeps each secret in its own file, encrypted by DPAPI under the current user's account. store()
 * seals the bytes in memory and hands only the sealed form to replaceFileContents(), so an old key
 * stays until the new one is complete. load() reads the file back and unseals it. Both check the
 * name first, because it becomes part of the path.
 */
#include "platform/credentials.h"
#include "platform/files.h"
#include "platform/folders.h"

#include <windows.h>
#include <wincrypt.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// Secrets sealed with DPAPI for the current user, one file per name. Only
// that user on that machine can unseal them.
class DpapiFileStore final : public CredentialStore {
public:
    explicit DpapiFileStore(std::string folder) : m_folder(std::move(folder)) {}

    StoredSecret load(const std::string& name) override {
        if (!isValidSecretName(name)) return {Status::Error("invalid secret name: " + name), std::nullopt};
        const std::string path = pathOf(name);
        std::error_code error;
        // A name that was never stored is no failure: the result just holds no secret.
        if (!std::filesystem::exists(path, error)) return {};
        std::ifstream in(path, std::ios::binary);
        std::vector<char> sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return {Status::Error("can't read " + path), std::nullopt};
        DATA_BLOB input{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
        DATA_BLOB output{};
        // Forbidding UI makes the call fail where it would otherwise prompt, so programs without a
        // window don't hang.
        if (!::CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
            return {Status::Error(path + " can't be unsealed for this user"), std::nullopt};
        // Copied out first, since the buffer DPAPI allocated is wiped and freed next.
        std::vector<unsigned char> secret(output.pbData, output.pbData + output.cbData);
        ::SecureZeroMemory(output.pbData, output.cbData);
        ::LocalFree(output.pbData);
        return {Status::Ok(), std::move(secret)};
    }

    Status store(const std::string& name, std::span<const unsigned char> secret) override {
        if (!isValidSecretName(name)) return Status::Error("invalid secret name: " + name);
        std::error_code error;
        // A folder that already exists is not an error here.
        std::filesystem::create_directories(m_folder, error);
        if (error) return Status::Error("can't create " + m_folder + ": " + error.message());
        std::vector<unsigned char> clear(secret.begin(), secret.end());
        DATA_BLOB input{static_cast<DWORD>(clear.size()), clear.data()};
        DATA_BLOB output{};
        if (!::CryptProtectData(&input, L"Palm suite key", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
            return Status::Error("can't seal a key for this user");
        // The status is held until the sealed buffer is freed, so success and failure both release
        // it.
        const Status written =
            replaceFileContents(pathOf(name), {output.pbData, output.cbData}, FileAccess::OwnerOnly);
        ::LocalFree(output.pbData);
        return written;
    }

    std::string location() const override { return m_folder; }

private:
    // Doesn't check the name; callers do so first. "pref" becomes pref.key in the folder.
    std::string pathOf(const std::string& name) const { return (std::filesystem::path(m_folder) / (name + ".key")).string(); }

    std::string m_folder;
};


}  // namespace

std::unique_ptr<CredentialStore> systemCredentialStore() { return std::make_unique<DpapiFileStore>(userConfigFolder() + "\\keys"); }

std::unique_ptr<CredentialStore> fileCredentialStore(const std::string& folder) {
    return std::make_unique<DpapiFileStore>(folder);
}

}  // namespace platform
