#pragma once

#include <string_view>
#include <vector>

#include "util/LargeBlockAllocator.h"

class NodeInformation;

// The chunk list of a scanned document and its element list. Both are filled
// right after being reserved and can reach many MB, so their storage comes on
// large pages.
using ChunkList = std::vector<std::u16string_view, mcutil::LargeBlockAllocator<std::u16string_view>>;
using NodeList = std::vector<NodeInformation, mcutil::LargeBlockAllocator<NodeInformation>>;
