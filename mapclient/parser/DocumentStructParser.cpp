#include "parser/DocumentStructParser.h"

#include <algorithm>
#include <utility>

#include "parser/NameHash.h"

std::u16string DocumentStructParser::EndTag::name() const {
    std::u16string n;
    n.reserve(base.size() + 2);
    n.push_back(u'/');
    n.append(base);
    if (closed) n.push_back(u'/');
    return n;
}

DocumentStructParser::DocumentStructParser(ChunkList& readData, NodeList& nodeList)
    : readData(readData), nodeList(nodeList) {}

namespace {

// Numbers distinct names in the order they first come: an open-addressing
// table of views, looked up once per tag. A map document has a few dozen
// names, so the table stays in the cache; it grows as usual for more.
class NameNumbers {
public:
    NameNumbers() : m_slots(64) {}

    // The number of the name, and whether it is new (it then gets the next
    // number).
    std::pair<std::uint32_t, bool> number(std::u16string_view name) {
        if (2 * (m_count + 1) > m_slots.size()) grow();
        Slot& slot = find(m_slots, name);
        if (slot.data != nullptr) return {slot.id, false};
        slot = Slot{name.data() ? name.data() : u"", name.size(), m_count++};
        return {slot.id, true};
    }

private:
    struct Slot {
        const char16_t* data = nullptr;  // nullptr: empty
        std::size_t size = 0;
        std::uint32_t id = 0;
    };
    std::vector<Slot> m_slots;  // a power of two in size, at most half full
    std::uint32_t m_count = 0;

    static Slot& find(std::vector<Slot>& slots, std::u16string_view name) {
        const std::size_t mask = slots.size() - 1;
        const std::size_t h = NameHash{}(name);
        for (std::size_t i = (h ^ h >> 17) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.data == nullptr || std::u16string_view(slot.data, slot.size) == name) return slot;
        }
    }

    void grow() {
        std::vector<Slot> bigger(2 * m_slots.size());
        for (const Slot& slot : m_slots)
            if (slot.data != nullptr) find(bigger, std::u16string_view(slot.data, slot.size)) = slot;
        m_slots.swap(bigger);
    }
};

}  // namespace

const UTParse& DocumentStructParser::utilOrDefault() const {
    static const UTParse shared;
    return util ? *util : shared;
}

void DocumentStructParser::readDocument() {
    const UTParse& u = utilOrDefault();
    // A chunk holds at most one start tag and one end tag. Map documents
    // have a start tag in about six chunks of ten (the rest are end tags and
    // texts), so room for three in four keeps the element list from being
    // moved while it fills without holding much more than it needs; a
    // document of start tags only makes it grow once. The end list gets
    // room for one per chunk, so it is never moved either; what stays unused
    // is never touched.
    nodeList.reserve(nodeList.size() + readData.size() / 4 * 3 + 16);
    endNodeList.reserve(endNodeList.size() + readData.size());

    // Names are numbered here, while their chunk is in the cache; the
    // tables hold one entry per distinct name, a few dozen in a map document.
    m_endsByBase.clear();
    m_names.clear();
    m_nameOf.clear();
    m_nameOf.reserve(nodeList.capacity());
    NameNumbers baseNumbers, nameNumbers;
    const auto baseOf = [&](std::u16string_view base) {
        const auto [id, inserted] = baseNumbers.number(base);
        if (inserted) m_endsByBase.emplace_back();
        return id;
    };
    const auto nameOf = [&](std::u16string_view name) {
        const auto [id, inserted] = nameNumbers.number(name);
        if (inserted) {
            std::u16string_view base = name;
            if (!base.empty() && base[0] == u'?') base.remove_prefix(1);
            const bool marked = !base.empty() && base.back() == u'/';
            if (marked) base.remove_suffix(1);
            m_names.push_back(ElementName{baseOf(base), marked});
        }
        return id;
    };
    const auto fileEnd = [&](const EndTag& e) {
        EndsOfBase& ends = m_endsByBase[baseOf(e.base)];
        ends.any.push_back(e.end);
        if (e.closed) ends.closed.push_back(e.end);
    };
    // Objects the lists already hold (of an earlier readDocument) count too.
    for (const NodeInformation& node : nodeList) m_nameOf.push_back(nameOf(node.name));
    for (const EndTag& e : endNodeList) fileEnd(e);

    for (std::size_t k = 0; k < readData.size(); ++k) {
        const std::u16string_view chunk = readData[k];
        const int startAt = u.isStartOfTag(chunk);
        const int endAt = u.isEndOfTag(chunk);
        if (startAt >= 0) {
            // A start tag's name is marked only when nothing but blanks
            // stands between "<" and ">"; the name is then "/" alone.
            if (const std::optional<UTParse::TagName> name = u.getTagNameParts(chunk, startAt)) {
                NodeInformation& node = nodeList.emplace_back();
                node.name = name->marked ? std::u16string_view(u"/") : name->text;
                node.start = static_cast<int>(k);
                if (endAt >= 0) node.end = static_cast<int>(k);
                node.readData = &readData;
                node.util = &u;
                m_nameOf.push_back(nameOf(node.name));
            }
        }
        if (endAt >= 0) {
            if (const std::optional<UTParse::TagName> name = u.getTagNameParts(chunk, endAt)) {
                fileEnd(endNodeList.emplace_back(EndTag{name->text, name->marked, static_cast<int>(k)}));
            }
        }
    }
}

void DocumentStructParser::interrelateNamespace() {
    // The k-th start tag of a name pairs with the k-th end tag of that name:
    // one pass over the elements in document order with the numbers that
    // readDocument gathered, so the cost per element does not grow with the
    // document.
    struct Count {
        int seen = 0;    // elements of this name so far
        int first = -1;  // index of the first of them
    };
    std::vector<Count> counts(m_names.size());
    const std::size_t n = std::min(nodeList.size(), m_nameOf.size());
    for (std::size_t i = 0; i < n; ++i) {
        NodeInformation& node = nodeList[i];
        node.node_index = static_cast<int>(i);
        const std::uint32_t id = m_nameOf[i];
        Count& count = counts[id];
        if (count.seen == 0) count.first = static_cast<int>(i);
        const int occurrence = count.seen++;
        // Numbered from 0 when the name occurs more than once; a name seen
        // only once goes back to -1 below.
        node.nest_id = occurrence;
        const ElementName& name = m_names[id];
        const EndsOfBase& ends = m_endsByBase[name.base];
        const std::vector<int>& candidates = name.marked ? ends.closed : ends.any;
        if (candidates.empty())
            node.end = node.start;
        else if (static_cast<std::size_t>(occurrence) < candidates.size())
            node.end = candidates[static_cast<std::size_t>(occurrence)];
    }
    for (const Count& count : counts)
        if (count.seen == 1) nodeList[static_cast<std::size_t>(count.first)].nest_id = -1;
    // Only the pairing needs them.
    std::vector<EndsOfBase>().swap(m_endsByBase);
    std::vector<ElementName>().swap(m_names);
    std::vector<std::uint32_t>().swap(m_nameOf);
}

NodeInformation* DocumentStructParser::getNodeInfo(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= nodeList.size()) return nullptr;
    return &nodeList[static_cast<std::size_t>(index)];
}

NodeInformation* DocumentStructParser::getNodeInfo(std::u16string_view name) const {
    return getNodeInfo(name, 0, static_cast<int>(nodeList.size()));
}

NodeInformation* DocumentStructParser::getNodeInfo(std::u16string_view name, int from,
                                                   int to) const {
    to = std::min(to, static_cast<int>(nodeList.size()));
    for (int i = std::max(from, 0); i < to; ++i)
        if (nodeList[static_cast<std::size_t>(i)].name == name)
            return &nodeList[static_cast<std::size_t>(i)];
    return nullptr;
}

void DocumentStructParser::destructor() {
    nodeList.clear();
    endNodeList.clear();
    std::vector<EndsOfBase>().swap(m_endsByBase);
    std::vector<ElementName>().swap(m_names);
    std::vector<std::uint32_t>().swap(m_nameOf);
    // Give the memory back: the lists of a large document are large.
    nodeList.shrink_to_fit();
    endNodeList.shrink_to_fit();
}
