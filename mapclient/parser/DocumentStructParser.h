#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/NodeInformation.h"
#include "parser/UTParse.h"

// Turns a chunk list into the element list and pairs every start tag with its
// end tag. Borrows the chunk list and the element list: both belong to the
// caller and must outlive the parser, and the chunks' document must outlive
// the elements (their names are views into it). Usage: construct, set util
// (optional; a shared stateless instance is used otherwise), readDocument(),
// interrelateNamespace(), then any number of getNodeInfo lookups, finally
// destructor(). Linear in the number of chunks and their size.
class DocumentStructParser {
public:
    // One end tag: the name standing after "/" (for a self-closing tag, the
    // element's own name) as a view into its chunk, and its chunk number.
    struct EndTag {
        // The characters after the "/" of the end name.
        std::u16string_view base;
        // True for a self-closing tag: its end name carries a "/" at the end.
        bool closed = false;
        int end = -1;
        // The end name: "/" + base, and "/" once more when closed.
        std::u16string name() const;
    };

    DocumentStructParser(ChunkList& readData, NodeList& nodeList);

    const UTParse* util = nullptr;
    ChunkList& readData;
    // Start-tag elements in document order (the caller's list).
    NodeList& nodeList;
    // End tags in document order (owned here).
    using EndList = std::vector<EndTag>;
    EndList endNodeList;

    // Appends one element per start tag to nodeList and one entry per end
    // tag to endNodeList.
    void readDocument();
    // Numbers the elements, sets nest_id, and gives every element the end
    // chunk of its partner: the k-th start tag of a name pairs with the k-th
    // end tag of that name. Once, after readDocument.
    void interrelateNamespace();

    // The element at the position, or nullptr outside the list.
    NodeInformation* getNodeInfo(int index) const;
    // The first element with exactly that name, or nullptr.
    NodeInformation* getNodeInfo(std::u16string_view name) const;
    // The first element with that name in [from, to) (to limited to the list
    // length), or nullptr.
    NodeInformation* getNodeInfo(std::u16string_view name, int from, int to) const;

    // Releases every element and end tag and empties both lists.
    void destructor();

private:
    const UTParse& utilOrDefault() const;

    // What readDocument learns for the pairing while each chunk is at hand,
    // so that the pairing works on numbers alone and never goes back to the
    // document's characters. Released by interrelateNamespace.
    //
    // End names never hold "/" except the marking of a self-closing tag, and
    // element names hold it only as the name "/" of a tag without one. So an
    // element name (without a leading "?") x takes as candidates the end tags
    // after whose "/" stands x, plain or self-closing; and a name x + "/"
    // takes the self-closing end tags of x. "?xml" and "xml" thus share one
    // list of candidates.
    struct EndsOfBase {
        std::vector<int> any;     // chunk numbers of the end tags of the name
        std::vector<int> closed;  // those of them that are self-closing
    };
    struct ElementName {
        std::uint32_t base = 0;  // index into m_endsByBase
        bool marked = false;     // the name ends in "/": self-closing ends only
    };
    std::vector<EndsOfBase> m_endsByBase;
    std::vector<ElementName> m_names;
    // Per element of nodeList, the index of its name in m_names.
    std::vector<std::uint32_t> m_nameOf;
};
