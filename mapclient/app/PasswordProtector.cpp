/*
 * Seals a short text in a secret box and writes it as printable text, and opens it again. Both
 * directions hold m_mutex while they use the key, which key() reads from the store once and then
 * serves from m_key. Sealing may create a key, opening may not. Checking a form's shape and
 * decoding the older format need neither key nor lock.
 */
#include "app/PasswordProtector.h"

#include <sodium.h>

#include <QString>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::string_view kPrefix = "sb1.";
constexpr int kBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// The header writes the size of m_key as a plain 32, while libsodium reads and writes the key
// through a bare pointer; this ties the two together.
static_assert(crypto_secretbox_KEYBYTES == 32);

}  // namespace

PasswordProtector::PasswordProtector(std::unique_ptr<platform::CredentialStore> store) : m_store(std::move(store)) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium can't be initialised");
}

PasswordProtector::~PasswordProtector() { sodium_memzero(m_key.data(), m_key.size()); }

// The caller holds m_mutex. The pointer leads into m_key, so it lasts as long as the object.
const unsigned char* PasswordProtector::key(bool create) {
    if (m_haveKey) return m_key.data();
    const platform::StoredSecret stored = m_store->load(KEY_NAME);
    if (!stored.status.ok()) {
        console.line("The preference key can't be read: " + stored.status.message());
        return nullptr;
    }
    if (stored.secret) {
        // A key of the wrong size is refused even when create is set: replacing it would overwrite
        // what the store holds.
        if (stored.secret->size() != m_key.size()) {
            console.line("The preference key in " + m_store->location() + " is damaged");
            return nullptr;
        }
        std::copy(stored.secret->begin(), stored.secret->end(), m_key.begin());
        m_haveKey = true;
        return m_key.data();
    }
    if (!create) return nullptr;
    crypto_secretbox_keygen(m_key.data());
    const platform::Status saved = m_store->store(KEY_NAME, m_key);
    if (!saved.ok()) {
        // A key that was not stored is wiped, since nothing sealed with it could be opened after a
        // restart.
        sodium_memzero(m_key.data(), m_key.size());
        console.line("The preference key can't be stored: " + saved.message());
        return nullptr;
    }
    m_haveKey = true;
    return m_key.data();
}

std::optional<std::string> PasswordProtector::protect(std::string_view password) {
    std::lock_guard lock(m_mutex);
    const unsigned char* k = key(true);
    if (!k) return std::nullopt;
    // Nonce, authentication tag and encrypted text in one block: 24 + 16 + 8 = 48 bytes for an
    // 8-byte password, which gives 64 Base64 characters.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(password.data()),
                          password.size(), box.data(), k);
    std::string text(sodium_base64_encoded_len(box.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64);
    // The encoded length counts the closing zero, which must not enter the text.
    text.resize(text.find('\0'));
    return std::string(kPrefix) + text;
}

std::optional<std::string> PasswordProtector::unprotect(std::string_view form) {
    if (!isProtectedForm(form)) return std::nullopt;
    form.remove_prefix(kPrefix.size());
    std::vector<unsigned char> box(form.size());
    std::size_t length = 0;
    if (sodium_base642bin(box.data(), box.size(), form.data(), form.size(), nullptr, &length, nullptr, kBase64) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const unsigned char* k = key(false);
    if (!k) return std::nullopt;
    std::string password(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Fails when the tag does not match, so a changed form or another key gives nothing.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()), box.data() + crypto_secretbox_NONCEBYTES,
                                   length - crypto_secretbox_NONCEBYTES, box.data(), k) != 0)
        return std::nullopt;
    return password;
}

bool PasswordProtector::isProtectedForm(std::string_view text) { return text.starts_with(kPrefix) && text.size() > kPrefix.size(); }

std::optional<std::string> PasswordProtector::decodeOlderForm(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    QString password;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Adding 256 first keeps the difference from going below zero: "8c" is 140, and (140 + 256
        // - 43) % 256 is 97, "a".
        const unsigned code = (static_cast<unsigned>(hi * 16 + lo) + 256 - OLDER_FORM_OFFSET) % 256;
        password += QChar(static_cast<char16_t>(code));
    }
    return password.toStdString();
}
