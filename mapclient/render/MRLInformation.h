#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trans/Coordinates.h"
#include "util/Console.h"

class XlinkInformation;
class ExecData;

// One map request list: the common area a new connection shows (the four
// inherited edges, in the list's unit), the addresses of the map layers, the
// scheme they are reached by, the unit and datum, and extra request
// parameters. Owned by the layer manager; each history entry holds its own
// copy. Not thread-safe: the owner's lock guards it.
//
// Errors in settings (a "bl", "tr" or "unit" value with one part, a number
// that does not read) are mcutil::MapException; the object then holds what
// was applied before the faulty setting.
class MRLInformation : public Coordinates {
  public:
    static constexpr int UNIT_D = 0;
    static constexpr int UNIT_M = 1;
    static constexpr int UNIT_KM = 2;
    static constexpr int UNIT_MM = 3;

    // How many bytes of an MRL file are read; the rest is ignored.
    static constexpr std::size_t READ_LIMIT = 4096;

    // Code of the last recognised unit text.
    int UNIT_TYPE = UNIT_D;
    // The unit text as given (D, M, KM, MM or any other text).
    std::u16string UNIT_TYPE_STRING;
    // The datum after the unit, such as WGS84.
    std::u16string UNIT_POINT_STRING;
    // Extra request parameters, each "&key=value", in the order given.
    std::u16string RequestOption;
    // Scheme of the addresses: "http://" or "file://".
    std::u16string Protocol;

    MRLInformation();
    // Copies unit, datum, scheme, edges and addresses; RequestOption starts
    // empty. The coordinate separator choice is copied too.
    MRLInformation(const MRLInformation& other);
    MRLInformation& operator=(const MRLInformation& other);
    MRLInformation(MRLInformation&&) noexcept = default;
    MRLInformation& operator=(MRLInformation&&) noexcept = default;
    ~MRLInformation() override = default;

    // The coordinate separator of "bl" and "tr" values: "," when true (the
    // default, the preference UseXML), "/" when false. The owner passes the
    // preference in before reading or rewriting.
    void setUseXML(bool useXML) { m_useXML = useXML; }
    bool isUseXML() const { return m_useXML; }

    // Where the "bl = ", "tr = ", "unit = " and address lines go (standard
    // output unless set). Copies write there too.
    void setConsole(mcutil::Console console) { m_console = std::move(console); }

    // Fills the object from an MRL file: at most READ_LIMIT bytes of the
    // stream are read and decoded as Shift_JIS; RequestOption is emptied,
    // every other field keeps what the file does not set. Throws
    // mcutil::MapException for malformed settings.
    void read(std::istream& stream);

    // Applies settings "key=value=key=value...": bl and tr set the edges
    // (single precision, widened), unit goes to setUnit, anything else is
    // appended to RequestOption. Throws mcutil::MapException when a bl, tr
    // or unit value is malformed.
    void setCommon(std::u16string_view text);

    // A unit value "TYPE/DATUM" such as "D/WGS84". Throws
    // mcutil::MapException without a datum.
    void setUnit(std::u16string_view text);

    // Appends the entries of a comma-separated list, each trimmed and
    // without a leading "http://". Empty entries are kept (they make no
    // layer but hold their place).
    void setURLParameter(std::u16string_view list);

    // Rewrites addresses and settings for a map hyperlink of the layer
    // link.layerIndex (single or extended link).
    void setXlinkInformation(const XlinkInformation& link);

    // Rewrites addresses and settings for an exec entry that names several
    // layers (TYPE_LINK 1); other entries leave the object unchanged.
    void setExecData(const ExecData& entry);

    // Copies the fields of the copy constructor from other and appends
    // other's addresses to this list.
    void setMRLInformation(const MRLInformation& other);

    void addLayer(std::u16string_view url);
    // Removes entry index; an index outside the list changes nothing.
    void removeLayer(int index);
    // Empties the address list.
    void reset();

    // The address list itself; callers may append to it.
    std::vector<std::u16string>& getURLList() { return m_urls; }
    const std::vector<std::u16string>& getURLList() const { return m_urls; }
    int size() const { return static_cast<int>(m_urls.size()); }
    int getHostCount() const { return size(); }

    // True when both the unit text and the datum are set.
    bool isSetCommon() const { return !UNIT_TYPE_STRING.empty() && !UNIT_POINT_STRING.empty(); }

    // Releases the address list.
    void destructor();

  private:
    void copyFields(const MRLInformation& other);
    void setEdgePair(std::u16string_view key, std::u16string_view value, double& first,
                     double& second);
    // Applies "&"-separated settings, skipping empty parts.
    void applySettings(std::u16string_view settings);
    // The settings of a link's or entry's common text: the text after its
    // first "?" (trimmed, "&" in front) when it has one, else the whole text.
    void applyCommonText(std::u16string_view common);
    // The addresses of a layer list: the text after "file://" or else
    // "http://"; relative ones ("/", ".") joined to their base.
    std::vector<std::u16string> collectLayerPaths(
        const std::vector<std::u16string>& layerList) const;

    std::vector<std::u16string> m_urls;
    bool m_useXML = true;
    mcutil::Console m_console;
};
