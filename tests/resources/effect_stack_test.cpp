// The effect collection: loading a list, lookups by name, and the messages
// and early exits of begin and end.
#include "support/show_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using show_test::effectSource;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StrEq;

// Every test runs on its own EffectStack and the fixture's recorder; effect files go to the
// scratch folder and their paths are kept in the inherited paths vector.
class EffectStackTest : public show_test::ShowFixture {
  protected:
    // An effect file of `passes` passes in the scratch folder.
    const char* effectFile(const std::string& name, int passes = 1) {
        // The pointer returned points into paths.back(), so a later push_back that reallocates
        // would leave it dangling; this is why each test reserves paths before making files.
        paths.push_back(write(name + ".fx", effectSource({"float alpha;"}, passes)));
        return paths.back().c_str();
    }
    const char* brokenFile(const std::string& name) {
        // The pass sets a state the effect compiler refuses, so loading this file gives a
        // compilation message whose compiler text names Unheard.
        paths.push_back(write(name + ".fx", "technique T { pass P { Unheard = 1; } }\n"));
        return paths.back().c_str();
    }

    EffectStack stack;

    void TearDown() override {
        show_test::emptyStack(stack);
        ShowFixture::TearDown();
    }
};

// Paths and names alternate in the list and a null path ends it; each pair becomes one entry, in
// list order, and each effect is created from its file with D3DXSHADER_DEBUG. The recorder names
// an effect by its file's stem.
TEST_F(EffectStackTest, LoadsPairsInOrder) {
    paths.reserve(8); // the list keeps pointers to these strings
    const char* first = effectFile("first");
    const char* second = effectFile("second", 3);
    const char* list[] = {first, "one", second, "two", nullptr};
    stack.load(list);
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_THAT(stack.names, ElementsAre(StrEq("one"), StrEq("two")));
    EXPECT_EQ(stack.resources[0], recorder.effect("first"));
    EXPECT_EQ(stack.resources[1], recorder.effect("second"));
    // Names are kept as given, not copied.
    EXPECT_EQ(stack.names[0], list[1]);
    EXPECT_THAT(
        recorder.only({"D3DXCreateEffectFromFileA"}),
        ElementsAre(std::string("D3DXCreateEffectFromFileA(") + first + ", D3DXSHADER_DEBUG)",
                    std::string("D3DXCreateEffectFromFileA(") + second + ", D3DXSHADER_DEBUG)"));
}

// Loading stops at the first entry it cannot take: entries before it stay, and later ones are not
// attempted.
TEST_F(EffectStackTest, ListsThatStopEarly) {
    paths.reserve(8);
    const char* a = effectFile("a");
    const char* b = effectFile("b");
    const char* c = effectFile("c");
    const char* broken = brokenFile("broken");
    const std::string brokenCaption = std::string("Shader Compilation Error In [") + broken + "]";
    struct Case {
        const char* what;
        std::vector<const char*> list;
        std::vector<std::string> names;
        std::size_t attempts; // effect creations tried
        std::vector<std::string> captions;
    };
    // Worked case: for the broken third effect, a and b are created and named, the third creation
    // fails with one compilation box, and c is never created, giving 3 attempts and names a, b. A
    // path followed by a null name fails before any creation, hence 1 attempt in the second case.
    const Case cases[] = {
        {"empty", {nullptr}, {}, 0, {}},
        {"a path without a name", {a, "a", b, nullptr}, {"a"}, 1, {"Error"}},
        {"a broken first effect", {broken, "x", a, "a", nullptr}, {}, 1, {brokenCaption}},
        // The rest of the list is not even tried.
        {"a broken third effect",
         {a, "a", b, "b", broken, "x", c, "c", nullptr},
         {"a", "b"},
         3,
         {brokenCaption}},
        {"a missing file",
         {a, "a", "no/such.fx", "missing", b, "b", nullptr},
         {"a"},
         2,
         {"Shader Compilation Error In [no/such.fx]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty stack, no boxes and no recorded calls, so the counts
        // below cover only this load.
        show_test::emptyStack(stack);
        boxes.clear();
        recorder.calls.clear();
        stack.load(c.list.data());
        std::vector<std::string> names(stack.names.begin(), stack.names.end());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(recorder.only({"D3DXCreateEffectFromFileA"}).size(), c.attempts);
        std::vector<std::string> captions;
        for (const std::string& box : boxes) {
            // Boxes are kept as caption, then ": ", then text; only the caption is compared, and
            // the compiler's text is left out.
            captions.push_back(box.substr(0, box.find(": ")));
        }
        EXPECT_EQ(captions, c.captions);
        // Every error buffer is given back.
        for (const std::string& object : recorder.liveObjects()) {
            // rfind at position 0 matches only a prefix, so this fails for any live object whose
            // name starts with errors.
            EXPECT_EQ(object.rfind("errors", 0), std::string::npos) << object;
        }
    }
}

// A named broken path shows the compiler's text, while an unnamed one shows only the list error,
// because the name is checked before the file is compiled.
TEST_F(EffectStackTest, CompilationMessages) {
    paths.reserve(4);
    const char* broken = brokenFile("broken");
    const char* list[] = {broken, "x", nullptr};
    stack.load(list);
    // The compiler's own text under a caption naming the path.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0], ::testing::StartsWith(std::string("Shader Compilation Error In [") +
                                                broken + "]: "));
    EXPECT_THAT(boxes[0], ::testing::HasSubstr("Unheard"));

    boxes.clear();
    const char* parameterList[] = {broken, nullptr};
    stack.load(parameterList);
    EXPECT_THAT(boxes, ElementsAre("Error: Check Your Effect ParamenterList\n"));
}

TEST_F(EffectStackTest, CompilationCaptionIsCutAt163Characters) {
    const std::string prefix = "Shader Compilation Error In [";
    // The prefix is 29 characters, so the whole caption is length + 30: 133 gives exactly 163 and
    // is kept whole, 134 gives 164 and loses the closing bracket, and 200 gives 230, cut to 163.
    // The path is never written, so each load ends in a compilation message.
    for (std::size_t length : {std::size_t{133}, std::size_t{134}, std::size_t{200}}) {
        SCOPED_TRACE(length);
        const std::string path = std::string(length - 3, 'p') + ".fx";
        const char* list[] = {path.c_str(), "long", nullptr};
        boxes.clear();
        stack.load(list);
        ASSERT_EQ(boxes.size(), 1u);
        const std::string caption = boxes[0].substr(0, boxes[0].find(": "));
        const std::string whole = prefix + path + "]";
        EXPECT_EQ(caption, whole.substr(0, 163));
        EXPECT_EQ(caption.size(), std::min<std::size_t>(whole.size(), 163));
    }
}

// find compares whole names, case and spaces included, and returns the first match, so the
// duplicate sky gives the effect from first; a miss returns null and shows one No Match box naming
// the text asked for.
TEST_F(EffectStackTest, FindTakesTheFirstExactName) {
    paths.reserve(4);
    const char* list[] = {effectFile("first"), "sky", effectFile("second"), "sky", nullptr};
    stack.load(list);
    struct Case {
        const char* name;
        ID3DXEffect* effect;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"sky", recorder.effect("first"), {}}, {"Sky", nullptr, {"No Match: Sky"}},
        {"sk", nullptr, {"No Match: sk"}},     {"sky ", nullptr, {"No Match: sky "}},
        {"", nullptr, {"No Match: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EXPECT_EQ(stack.find(c.name), c.effect);
        EXPECT_EQ(boxes, c.boxes);
    }
    // select checks nothing; current looks the name up.
    boxes.clear();
    stack.select("cloud");
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_EQ(stack.current(), nullptr);
    EXPECT_THAT(boxes, ElementsAre("No Match: cloud"));
    stack.select("sky");
    EXPECT_EQ(stack.current(), recorder.effect("first"));
}

// ---- begin and end ----

struct BeginCase {
    const char* what;
    const char* select; // null: nothing selected
    unsigned pass;
    const char* name;    // given to begin and end
    const char* failing; // a call made to fail, or null
    // calls is the recorder's log of begin and end, in order; boxes holds the messages shown by
    // both.
    std::vector<std::string> calls, boxes;
};

// Lets gtest print a case by its description in failure output.
std::ostream& operator<<(std::ostream& out, const BeginCase& c) {
    return out << c.what;
}

// Sixty characters: long enough, as a name, to push both begin messages past the 63-character cut.
const std::string longName(60, 'n');

// On effect three, with 3 passes, pass 2 runs BeginPass, while pass 3 equals the count, so begin
// shows MaxPasses[3] and calls no BeginPass. When begin stops early, end still calls EndPass and
// End, which the recorder logs as failed. With nothing selected or an unknown current name, begin
// and end each show one box and make no effect calls.
const BeginCase beginCases[] = {
    {"a pass below the count",
     "fx",
     2,
     nullptr,
     nullptr,
     {"three.GetCurrentTechnique()", "three.Begin(0)", "three.BeginPass(2)", "three.EndPass()",
      "three.End()"},
     {}},
    {"the pass count itself",
     "fx",
     3,
     nullptr,
     nullptr,
     {"three.GetCurrentTechnique()", "three.Begin(0)", "three.EndPass() -> FAILED 0x8876086c",
      "three.End()"},
     {"Effect Error [Begin]: Effect[fx] -  has MaxPasses[3] and cannot use Pass[3]\n"}},
    {"nothing selected",
     nullptr,
     0,
     nullptr,
     nullptr,
     {},
     {"Effect: CurrentRef & Ref == NULL", "Effect: CurrentRef & Ref == NULL"}},
    {"a name given instead of the current one",
     "missing",
     0,
     "fx",
     nullptr,
     {"three.GetCurrentTechnique()", "three.Begin(0)", "three.BeginPass(0)", "three.EndPass()",
      "three.End()"},
     {}},
    {"a current name that is not there",
     "missing",
     0,
     nullptr,
     nullptr,
     {},
     {"No Match: missing", "No Match: missing"}},
    {"no current technique",
     "fx",
     0,
     nullptr,
     "GetCurrentTechnique",
     {"three.GetCurrentTechnique() -> FAILED 0x80004005", "three.EndPass() -> FAILED 0x8876086c",
      "three.End() -> FAILED 0x8876086c"},
     {"Effect->Begin: Begin[Ref == fx] Doesn't Have An Current Technique"}},
    // Both messages are cut to 63 characters.
    {"no current technique, long name",
     longName.c_str(),
     0,
     nullptr,
     "GetCurrentTechnique",
     {"long.GetCurrentTechnique() -> FAILED 0x80004005", "long.EndPass() -> FAILED 0x8876086c",
      "long.End() -> FAILED 0x8876086c"},
     {"Effect->Begin: " + ("Begin[Ref == " + longName).substr(0, 63)}},
    {"the pass count, long name",
     longName.c_str(),
     1,
     nullptr,
     nullptr,
     {"long.GetCurrentTechnique()", "long.Begin(0)", "long.EndPass() -> FAILED 0x8876086c",
      "long.End()"},
     {"Effect Error [Begin]: " + ("Effect[" + longName + "] -  has MaxP").substr(0, 63)}},
};

class EffectBegin : public EffectStackTest, public ::testing::WithParamInterface<BeginCase> {};

TEST_P(EffectBegin, MessagesAndCalls) {
    const BeginCase& c = GetParam();
    paths.reserve(4);
    // Two effects: three with 3 passes named fx, and long with 1 pass named by longName; recorder
    // calls carry the file stems three and long.
    const char* list[] = {effectFile("three", 3), "fx", effectFile("long", 1), longName.c_str(),
                          nullptr};
    stack.load(list);
    ASSERT_EQ(stack.size(), 2u);
    if (c.select) {
        stack.select(c.select);
    }
    if (c.failing) {
        // From here the named call returns a failure, as the FAILED entries in the expected calls
        // show.
        recorder.failCall(c.failing);
    }
    // Loading's own calls are dropped so only begin and end are compared.
    recorder.calls.clear();
    stack.begin(c.pass, c.name);
    // end is called even when begin stopped, to see which calls it still makes.
    stack.end(c.name);
    EXPECT_THAT(recorder.calls, ElementsAreArray(c.calls));
    EXPECT_THAT(boxes, ElementsAreArray(c.boxes));
}

// Runs MessagesAndCalls once for each entry of beginCases.
INSTANTIATE_TEST_SUITE_P(Cases, EffectBegin, ::testing::ValuesIn(beginCases));

TEST_F(EffectStackTest, DestructionReleasesEveryEffect) {
    paths.reserve(4);
    {
        // Leaving this scope destroys local, which releases its effects in load order, a before b.
        EffectStack local;
        const char* list[] = {effectFile("a"), "a", effectFile("b"), "b", nullptr};
        local.load(list);
        recorder.calls.clear();
    }
    EXPECT_THAT(recorder.calls, ElementsAre("a.Release()", "b.Release()"));
}

} // namespace
