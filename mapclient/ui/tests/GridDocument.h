#pragma once

#include <fstream>
#include <string>

// A map document whose local grid is the pixels of a 400 by 300 canvas: a
// black vertical line at x 100 and a horizontal one at y 200.
inline void writeGridDocument(const std::string& path) {
    std::ofstream(path) << R"(<?xml version="1.0" encoding="Shift_JIS"?>
<ovsd><ovsl><dataset>
  <unit>D/WGS84</unit>
  <requestarea><bl>139.0,35.0</bl><tr>140.0,35.75</tr></requestarea>
  <dataarea><bl>139.0,35.0</bl><tr>140.0,35.75</tr></dataarea>
  <translation style="diagonal">
    <localarea><bl>0,300</bl><tr>400,0</tr></localarea>
    <globalarea><bl>139.0,35.0</bl><tr>140.0,35.75</tr></globalarea>
  </translation>
</dataset></ovsl>
<svg width="400" height="300">
<g style="stroke:#000000;stroke-width:1;fill:none">
  <polyline points="100,0 100,300"/>
  <polyline points="0,200 400,200"/>
</g>
</svg></ovsd>
)";
}
