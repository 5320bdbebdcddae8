/*
 * Indexes a derived bundle's rows by key, answers lookups from that index, and picks the bundle
 * for a locale.
 */
#include "resources/ResourceBundle.h"

#include <QLocale>

#include "resources/Res_en.h"
#include "resources/Res_ja.h"
#include "util/MapException.h"

// The span and the map's keys are views into the caller's table, which must outlive the bundle;
// only the texts are copied.
ResourceBundle::ResourceBundle(std::span<const Row> rows) : m_rows(rows) {
    // Assigning row by row lets the later of two rows with one key win.
    for (const Row& row : rows)
        m_texts[row.key] = std::string(row.text);
}

ResourceBundle::~ResourceBundle() = default;

const std::string& ResourceBundle::getString(std::string_view key) const {
    const auto it = m_texts.find(key);
    if (it == m_texts.end())
        throw mcutil::MapException("Missing resource: " + std::string(key));
    return it->second;
}

std::unique_ptr<ResourceBundle> ResourceBundle::forLocale(const QLocale& locale) {
    if (locale.language() == QLocale::English)
        return std::make_unique<Res_en>();
    return std::make_unique<Res_ja>();
}
