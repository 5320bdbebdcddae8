#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Geography.h"
#include "PntFixture.h"
#include "PntReader.h"

using namespace mapserver;

using mapserver::fixture::pntRecords;

TEST(PntReader, SplitsLinesAtFlagsAboveFiveAndReadsDegrees) {
    const auto lines = readPnt(pntRecords(
        {{5001, 2100, 8340}, {2, 2130, -30}, {5, -5400, 10800}, {7001, 60, -10800}, {1, 0, 0}}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].id, 5001);
    ASSERT_EQ(lines[0].points.size(), 3u);
    EXPECT_EQ(lines[0].points[0].level, 0);
    EXPECT_DOUBLE_EQ(lines[0].points[0].lat, 35.0);
    EXPECT_DOUBLE_EQ(lines[0].points[0].lon, 139.0);
    EXPECT_EQ(lines[0].points[1].level, 2);
    EXPECT_DOUBLE_EQ(lines[0].points[1].lon, -0.5);
    EXPECT_DOUBLE_EQ(lines[0].points[2].lat, -90.0);
    EXPECT_DOUBLE_EQ(lines[0].points[2].lon, 180.0);
    EXPECT_EQ(lines[1].id, 7001);
    EXPECT_EQ(lines[1].points.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[1].points[0].lon, -180.0);
}

TEST(PntReader, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"part of a record", pntRecords({{5001, 0, 0}}).substr(0, 5),
         "size 5 is not a multiple of 6 bytes"},
        {"no line started", pntRecords({{3, 0, 0}}), "the first record starts no line"},
        {"flag zero", pntRecords({{5001, 0, 0}, {0, 1, 1}}), "flag 0 in record 1"},
        {"latitude past the pole", pntRecords({{5001, 5401, 0}}),
         "point outside the globe in record 0"},
        {"longitude past the date line", pntRecords({{5001, 0, -10801}}),
         "point outside the globe in record 0"},
    };
    for (const Case& c : cases) {
        try {
            readPnt(c.bytes);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    EXPECT_TRUE(readPnt("").empty());
}

TEST(Geography, CutsLinesAtTheBoxAndClipsAreas) {
    Geography g;
    // A river from west to east across the box 0..10 x 0..10, leaving it
    // and coming back; and a square island that the box cuts in half.
    g.add(FeatureKind::Rivers, readPnt(pntRecords({{7001, 300, -300},
                                                   {1, 300, 60},
                                                   {1, 300, 300},
                                                   {1, 300, 900},
                                                   {1, 300, 1200},
                                                   {1, 300, 1500},
                                                   {1, 300, 300}})));
    g.add(FeatureKind::Islands,
          readPnt(pntRecords(
              {{5001, 60, 300}, {1, 60, 900}, {1, 540, 900}, {1, 540, 300}, {1, 60, 300}})));
    const Box box{0.0, 0.0, 10.0, 10.0};
    const auto rivers = g.cut(FeatureKind::Rivers, box, LonLat{0.0, 0.0});
    // In from -5 and out to 15, then back in from 25 to 5: two runs, each
    // reaching to the first point outside the box.
    ASSERT_EQ(rivers.size(), 2u);
    ASSERT_EQ(rivers[0].size(), 4u);
    EXPECT_DOUBLE_EQ(rivers[0].front().x, -5.0);
    EXPECT_DOUBLE_EQ(rivers[0].back().x, 15.0);
    ASSERT_EQ(rivers[1].size(), 2u);
    EXPECT_DOUBLE_EQ(rivers[1].front().x, 25.0);

    // Thinning at a step of 6 degrees drops the point 4 degrees from the
    // one kept before it, and keeps the ends.
    const auto thin = g.cut(FeatureKind::Rivers, box, LonLat{6.0, 6.0});
    ASSERT_EQ(thin.size(), 2u);
    ASSERT_EQ(thin[0].size(), 3u);
    EXPECT_DOUBLE_EQ(thin[0][1].x, 1.0);
    EXPECT_DOUBLE_EQ(thin[0].back().x, 15.0);

    const auto islands = g.cut(FeatureKind::Islands, box, LonLat{0.0, 0.0});
    ASSERT_EQ(islands.size(), 1u);
    double east = 0;
    for (const LonLat& p : islands[0]) east = std::max(east, p.x);
    EXPECT_DOUBLE_EQ(east, 10.0);
    EXPECT_DOUBLE_EQ(islands[0].front().x, islands[0].back().x);

    // A box inside the island gets the box's outline; a box away from it
    // nothing.
    EXPECT_EQ(g.cut(FeatureKind::Islands, Box{6.0, 2.0, 8.0, 4.0}, LonLat{}).size(), 1u);
    EXPECT_TRUE(g.cut(FeatureKind::Islands, Box{-50.0, -50.0, -40.0, -40.0}, LonLat{}).empty());
    EXPECT_TRUE(g.cut(FeatureKind::Rivers, Box{-50.0, -50.0, -40.0, -40.0}, LonLat{}).empty());
}

TEST(Geography, LinesAcrossTheDateLineRunOnAndShowFromBothEdges) {
    Geography g;
    // A border from 179 degrees east over the date line to 179 degrees west.
    g.add(FeatureKind::Borders, readPnt(pntRecords({{9001, 600, 179 * 60}, {1, 660, -179 * 60}})));
    const auto east = g.cut(FeatureKind::Borders, Box{170.0, 0.0, 190.0, 20.0}, LonLat{});
    ASSERT_EQ(east.size(), 1u);
    EXPECT_DOUBLE_EQ(east[0].back().x, 181.0);
    const auto west = g.cut(FeatureKind::Borders, Box{-190.0, 0.0, -170.0, 20.0}, LonLat{});
    ASSERT_EQ(west.size(), 1u);
    EXPECT_DOUBLE_EQ(west[0].front().x, -181.0);
    EXPECT_DOUBLE_EQ(west[0].back().x, -179.0);
    // Nothing spans the map from one edge to the other.
    for (const auto& run : g.cut(FeatureKind::Borders, Box{-180.0, -90.0, 180.0, 90.0}, LonLat{})) {
        EXPECT_LT(std::abs(run.front().x - run.back().x), 10.0);
    }
}
