#pragma once

#include <string_view>
#include <vector>

class NodeInformation;

// The chunk list of a scanned document and its element list.
using ChunkList = std::vector<std::u16string_view>;
using NodeList = std::vector<NodeInformation>;
