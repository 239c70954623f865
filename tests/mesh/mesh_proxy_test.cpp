// The mesh collection: its (path, name) list walk and lookups by name.
#include "mesh_fixtures.h"

#include "resources/mesh_proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using MeshCollection = RecordingDeviceTest;

TEST_F(MeshCollection, WalkStopsAtAPathWithoutAName) {
    const std::string first =
        files.write("first.mesh", encodeMeshFile(fixtureMesh(7, 32, 2, 4, 1)));
    const std::string absent = files.file("absent.mesh");
    const std::string unnamed =
        files.write("unnamed.mesh", encodeMeshFile(fixtureMesh(7, 32, 1, 3, 0)));
    const std::string later =
        files.write("later.mesh", encodeMeshFile(fixtureMesh(7, 32, 1, 3, 0)));
    // The third pair has a null name; the null after "later" would end the list but is never
    // reached.
    const char* const list[] = {first.c_str(), "first",         absent.c_str(),
                                "absent",      unnamed.c_str(), nullptr,
                                later.c_str(), "later",         nullptr};
    MeshProxy collection;
    collection.load(list);

    EXPECT_THAT(capture.boxes, ElementsAre(Box{"Failed To Open The MeshFile", absent},
                                           Box{"MeshProxy", "Check Your Parameter List"}));
    EXPECT_THAT(collection.names, ElementsAre(std::string("first"), std::string("absent")));
    // The names are the list's own pointers, not copies.
    EXPECT_EQ(collection.names[0], list[1]);

    // A missing file still has its (empty) record under its name.
    capture.boxes.clear();
    Mesh* missing = collection.find("absent");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->faceCount, 0u);
    EXPECT_EQ(missing->vertexBuffer, nullptr);
    // fixtureMesh(7, 32, 2, 4, 1) gives this file two triangles and one key, so a hit returns the
    // loaded record and not an empty one.
    Mesh* loaded = collection.find("first");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->faceCount, 2u);
    EXPECT_EQ(loaded->positionKeys.count, 1u);
    EXPECT_THAT(capture.boxes, IsEmpty());
}

TEST_F(MeshCollection, FindTakesTheFirstExactMatch) {
    const std::string one = files.write("one.mesh", encodeMeshFile(fixtureMesh(7, 32, 1, 3, 0)));
    const std::string two = files.write("two.mesh", encodeMeshFile(fixtureMesh(7, 32, 2, 4, 0)));
    const char* const list[] = {one.c_str(), "base2", two.c_str(), "base2", nullptr};
    MeshProxy collection;
    collection.load(list);
    ASSERT_EQ(collection.size(), 2u);

    // Both pairs carry the name "base2", and the record loaded first is returned.
    EXPECT_EQ(collection.find("base2"), collection.resources[0]);
    EXPECT_THAT(capture.boxes, IsEmpty());
    // Matching is exact and case-sensitive: a case change, a prefix, a longer name and the empty
    // string all miss, and each miss shows a "No Match" box carrying the name asked for.
    for (const char* miss : {"Base2", "base", "base22", ""}) {
        capture.boxes.clear();
        EXPECT_EQ(collection.find(miss), nullptr) << miss;
        EXPECT_THAT(capture.boxes, ElementsAre(Box{"No Match", miss}));
    }
}

TEST_F(MeshCollection, AnEmptyListLoadsNothing) {
    // Only the terminating null: no record, no box and no device call.
    const char* const list[] = {nullptr};
    MeshProxy collection;
    collection.load(list);
    EXPECT_EQ(collection.size(), 0u);
    EXPECT_THAT(capture.boxes, IsEmpty());
    EXPECT_THAT(recorder.calls, IsEmpty());
}

} // namespace
